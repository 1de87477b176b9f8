/*
 * ODBC-style connection strings: "KEY=value;KEY={value;with;semicolons}".
 */
#ifndef QVKERNEL_TS_CONNSTR_H
#define QVKERNEL_TS_CONNSTR_H

#include <qvkernel/tables/ts.h>

#include <cstdint>

/* Value of a keyword (case-insensitive), braces removed; false when absent. */
bool tsConnStrValue(const QVChar *s, int64_t n, const char *key, const QVChar **value, int64_t *len);

/* True when every pair's key is one of keys (case-insensitive, a null
 * pointer ends the list). */
bool tsConnStrOnlyKeys(const QVChar *s, int64_t n, const char *const *keys);

/* True when the text holds no "KEY=" pair at all (a bare file name). */
bool tsConnStrIsBare(const QVChar *s, int64_t n);

/* Copies text with the value of every PWD= and PASSWORD= keyword replaced by
 * asterisks; returns the QVChars of the whole masked text (writes at most cap). */
int64_t tsMaskSecrets(const QVChar *s, int64_t n, QVChar *out, int64_t cap);

#endif
