/*
 * gppc.h - Greenplum's GPPC function interface, as generated functions use
 * it, mapped onto PostgreSQL's function manager (version 1 calling
 * convention).  Build with PostgreSQL's server headers on the include path
 * (pg_config --includedir-server); the unit then is a loadable module.
 * A unit that is not the module's only one defines GPPC_NO_MODULE_MAGIC.
 */
#ifndef GPPC_H
#define GPPC_H

/* The server headers need the POSIX and GNU declarations. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "postgres.h"
#include "fmgr.h"
#include "mb/pg_wchar.h"

typedef Datum GppcDatum;
typedef VarChar *GppcVarChar;
typedef text *GppcText;

#define GPPC_FUNCTION_ARGS PG_FUNCTION_ARGS
#define GPPC_FUNCTION_INFO(name) PG_FUNCTION_INFO_V1(name)
#define GPPC_ARGISNULL(n) PG_ARGISNULL(n)
#define GPPC_GETARG_FLOAT8(n) PG_GETARG_FLOAT8(n)
#define GPPC_GETARG_VARCHAR(n) PG_GETARG_VARCHAR_PP(n)
#define GPPC_RETURN_NULL() PG_RETURN_NULL()
#define GPPC_RETURN_FLOAT8(x) PG_RETURN_FLOAT8(x)
#define GPPC_RETURN_TEXT(x) PG_RETURN_TEXT_P(x)

#define GPPC_UTF8 PG_UTF8
#define GPPC_ERROR ERROR
/* Reports at the level; GPPC_ERROR ends the call. */
#define GppcReport(level, ...) ereport((level), errmsg(__VA_ARGS__))

static inline int GppcGetDatabaseEncoding(void) { return GetDatabaseEncoding(); }
static inline int GppcDatabaseEncodingMaxLength(void) { return pg_database_encoding_max_length(); }
static inline char *GppcGetVarCharPointer(GppcVarChar v) { return VARDATA_ANY(v); }
static inline size_t GppcGetVarCharLength(GppcVarChar v) { return VARSIZE_ANY_EXHDR(v); }
static inline void *GppcAlloc(size_t n) { return palloc(n); }
static inline GppcText GppcAllocText(size_t n)
{
    text *t = (text *)palloc(VARHDRSZ + n);
    SET_VARSIZE(t, VARHDRSZ + n);
    return t;
}
static inline char *GppcGetTextPointer(GppcText t) { return VARDATA(t); }

#ifndef GPPC_NO_MODULE_MAGIC
PG_MODULE_MAGIC;
#endif

#endif
