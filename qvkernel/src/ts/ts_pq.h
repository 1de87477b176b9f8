/*
 * A PostgreSQL connection of the ODBC back end may add rows in bulk through
 * libpq beside the driver: the rows of a bulk addition go to the server as
 * one COPY ... FROM STDIN in text, on a second session of the same user on
 * the same database.  Everything else, and every connection that cannot
 * take this way, goes through the driver.
 *
 * The way is taken only where it gives the same result as the driver's
 * array insert: the connection is in autocommit (each call's rows are
 * committed as they are added, as the array insert commits them), every
 * column's values travel as text the same way, and the table is seen from
 * the second session.  A call that cannot be made so, or that the server
 * refuses, adds no row: the caller then adds the rows through the driver,
 * which reports a refused row as it always does.
 */
#ifndef QVKERNEL_TS_PQ_H
#define QVKERNEL_TS_PQ_H

#include "ts/ts_internal.h"

#include <cstdint>

struct TSPqLink;
struct TSPqCopy;

/* The libpq settings of an ODBC connection string of PostgreSQL, or null
 * when the string holds keys libpq cannot follow (a data source name,
 * driver options) or names no server: such a connection does all its work
 * through the driver.  The session itself is opened on first use. */
TSPqLink *tsPqLinkOf(const QVChar *connstr, int64_t len);
void tsPqLinkFree(TSPqLink *link);

/* Adds the rows of one bulk addition of a cursor (its bound columns, its
 * row array) to the table named by QVTS_ATTR_BULK_TABLE.  True when every
 * row was added; false when none was, and the caller adds them its own
 * way.  *copy keeps what a statement's calls share (made on first use). */
bool tsPqCopyRows(TSPqLink *link, TSHandle *cursor, TSPqCopy **copy);
void tsPqCopyFree(TSPqCopy *copy);

#endif
