/*
 * Inserts of many rows a statement: an INSERT of one VALUES row of plain
 * parameter markers, run for an array of parameter rows, is run as the
 * same INSERT with many VALUES rows, each row's markers bound to that
 * row's values (SQLite and PostgreSQL both take it), or as the same
 * INSERT reading its rows from a query (SQLite's table of the caller's
 * rows).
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

/* The text of the same INSERT taking its rows from the query
 * "SELECT c0, c1, ... FROM source(?)" of `columns` columns instead of its
 * VALUES row at `at`, NUL-terminated, from malloc; *len its length.  Null
 * when memory ran out. */
char *tsRowsFromText(const char *sql, int32_t at, int32_t columns, const char *source, size_t *len);

#endif
