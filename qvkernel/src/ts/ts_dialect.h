/*
 * Type names differ between databases: the system's SQL types as each
 * back end's DDL takes them, and declared SQLite column types back as SQL
 * type codes.
 */
#ifndef QVKERNEL_TS_DIALECT_H
#define QVKERNEL_TS_DIALECT_H

#include "ts/ts_internal.h"

/* DDL type name of an SQL type for a dialect (8-bit text); false when the
 * dialect has no type for it. */
bool tsDialectTypeName(int32_t dialect, int32_t sqltype, uint64_t colsize, int32_t digits, char *out, size_t cap);

/* SQL type, column size and digits of a declared SQLite column type (null
 * for an expression: text). */
void tsSqliteDeclType(const char *decl, int32_t *sqltype, uint64_t *colsize, int32_t *digits);

/* The SQL type a driver's type code stands for here: FLOAT, the ODBC name of
 * double precision, is described as DOUBLE. */
int32_t tsNormalSqlType(int32_t sqltype);

/* Size in characters (text), bytes (binary) or digits of a column type, for
 * DescribeCol when the database gives none. */
uint64_t tsDefaultColumnSize(int32_t sqltype);

/* Display size of a column of an SQL type and size. */
int64_t tsDisplaySize(int32_t sqltype, uint64_t colsize);

/* Name of an SQL type code ("INTEGER", "WVARCHAR", ...). */
const char *tsSqlTypeName(int32_t sqltype);

#endif
