/*
 * Inserts of many rows a statement: an INSERT of one VALUES row of plain
 * parameter markers, run for an array of parameter rows, is run as the
 * same INSERT with many VALUES rows, each row's markers bound to that
 * row's values (SQLite and PostgreSQL both take it).
 */
#ifndef QVKERNEL_TS_MANY_ROWS_H
#define QVKERNEL_TS_MANY_ROWS_H

#include <cstddef>
#include <cstdint>

/* Finds the VALUES row of an INSERT whose text ends in one row of exactly
 * `markers` plain markers ("INSERT ... VALUES (?, ?)"): [*at, *end) is
 * that row.  False for any other text. */
bool tsFindValuesRow(const char *sql, int32_t markers, int32_t *at, int32_t *end);

/* The text of the same INSERT with `rows` copies of its VALUES row
 * [at, end), NUL-terminated, from malloc; *len its length.  Null when
 * memory ran out. */
char *tsManyRowsText(const char *sql, int32_t at, int32_t end, int32_t rows, size_t *len);

#endif
