/*
 * Entry points of the two back ends: each opens a connection and installs
 * its hooks and its own operation table on the connection handle.
 */
#ifndef QVKERNEL_TS_BACKENDS_H
#define QVKERNEL_TS_BACKENDS_H

#include "ts/ts_internal.h"

/* Opens an SQLite database file (UTF-8 path, ":memory:" for a private one). */
QVStatus tsSqliteConnect(TSHandle *conn, const char *path);

/* Connects through the ODBC driver manager with the whole connection string. */
QVStatus tsOdbcConnect(TSHandle *conn, const QVChar *connstr, int64_t len);

/* Releases the driver manager's environment of an environment handle. */
void tsOdbcReleaseEnv(TSHandle *env);

#endif
