/*
 * catalogs.h - catalogs, schemas and tables named by a program: their
 * symbols in comp's catalog, schema and table scopes, the records hung on
 * them, the default catalog of the caller's connection, and the program's
 * output tables.
 */
#ifndef VEXA_FRONTEND_CATALOGS_H
#define VEXA_FRONTEND_CATALOGS_H

#include "core/comp.h"
#include "core/qualified_name.h"
#include "core/table_records.h"
#include "sema/symtab.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_CATALOG_NOCONN   0x817ff38fu /* (name) catalog without a usable connection */
#define VEXA_MSG_CATALOG_REFUSED  0x817ff381u /* (name) the connection refused the dialect attribute */
#define VEXA_MSG_CATALOG_UNREACHABLE 0x817ff3f9u /* (name) not the catalog of the connection */
#define VEXA_MSG_NO_DEFAULT_CAT   0x817ff30fu
#define VEXA_MSG_OUTPUT_TWICE     0x817ff303u /* (name) */

/* Names of the predefined catalog and tables. */
extern const QVChar *const VEXA_QVTS_CATALOG;   /* "_qvts" */
extern const QVChar *const VEXA_RAWSQL_CATALOG; /* "_RAW_SQL_" */
extern const QVChar *const VEXA_ROWSET_TABLE;   /* "_ROWSET_" */
extern const QVChar *const VEXA_NULL_TABLE;     /* "_NULL_" */

/* The table key of a catalog symbol, a schema (may be null) and a table:
 * the parts joined with "_", an "_" or "\" inside a part escaped with "\",
 * so that no two names share a key.  NUL-terminated, compile pool. */
QVChar *qved_createTableName(comp *c, const Sym *catalog, const QVChar *schema, int64_t slen,
                             const QVChar *table, int64_t tlen, int64_t *keylen);

void GetDefaultCatalog(comp *c);
Sym *CatalogSym(comp *c, const QVChar *name);
Sym *CatalogSymL(comp *c, const QVChar *name, int64_t len);
Sym *TableSym(comp *c, Sym *catalog, const QVChar *schema, int64_t slen, const QVChar *table,
              int64_t tlen);
Sym *CompoundName(comp *c, const QualifiedName *name);
Sym *OneLevelName(comp *c, const QVChar *table, int64_t len);
/* A two- or three-level name through CompoundName, a one-level name
 * through OneLevelName (the compile then says ONELEVELNM). */
Sym *qved_resolveTableName(comp *c, const QualifiedName *name);
/* `_ROWSET_` or `_NULL_` of the predefined catalog. */
Sym *qved_predefinedTable(comp *c, const QVChar *table);
void AddOutputTables(comp *c, Sym *first);

#ifdef __cplusplus
}
#endif
#endif
