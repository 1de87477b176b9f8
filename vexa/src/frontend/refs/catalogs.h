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
#include "sema/symtab.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_CATALOG_NOCONN   0x817ff38fu /* (name) catalog without a usable connection */
#define VEXA_MSG_CATALOG_REFUSED  0x817ff381u /* (name) the connection refused the dialect attribute */
#define VEXA_MSG_CATALOG_UNREACHABLE 0x817ff3f9u /* (name) not the catalog of the connection */
#define VEXA_MSG_NO_DEFAULT_CAT   0x817ff30fu
#define VEXA_MSG_OUTPUT_TWICE     0x817ff303u /* (name) */

/* Catalog record: the connection through which its tables are read. */
typedef struct VexaCatalogInfo {
    void *conn;                 /* a table-services handle */
} VexaCatalogInfo;

/* Output roles of a table (VEXAC_TABLE_INT.role) */
#define VEXA_TROLE_OUTPUT  0x01u
#define VEXA_TROLE_ROWSET  0x04u
#define VEXA_TROLE_NULL    0x08u
#define VEXA_TROLE_ANY     (VEXA_TROLE_OUTPUT | VEXA_TROLE_ROWSET | VEXA_TROLE_NULL)

/* Output table record; the output-table services fill the rest when they
 * create the tables. */
typedef struct VEXAC_TABLE_INT {
    QVChar *name;               /* the table name; an SQL input's text */
    int64_t namelen;
    uint8_t role;               /* VEXA_TROLE_* */
    struct VEXAC_TABLE_INT *next; /* the instance's output tables */
    QVChar *partitionKey;
    int64_t partitionKeyLen;
    QVChar *createOpts;         /* NUL-terminated */
    int64_t createOptsLen;
    /* -- output tables -- */
    void *columns;              /* the column set (a qveavl tree of VexaColumnNode), or null */
    uint32_t ncolumns;          /* the columns counted into it */
    /* -- made by the output-table services, read by the row writer -- */
    void *connection;           /* table-services connection of the table's catalog */
    struct VEXA_INT *instance;
    uint32_t flags;             /* VEXA_OUTF_* */
    void *statement;            /* the bulk-insert statement, or null */
    void *bufgen;               /* the row-block generator (qvesqlb) */
    int64_t reclen;             /* bytes of one row */
    int32_t ncols;              /* columns of the row */
    struct VexaMove *moves;
    int32_t nmoves;
    int32_t (*writer)(struct VEXAC_TABLE_INT *t, struct VEXAC_EXEC *gcb, char *row);
    uint32_t *rowStatus;        /* one status a row of the last bulk insert */
    int32_t rowStatusCap;
    int64_t rowsStored;
    struct VexaOutSlot *slots;  /* one a thread */
    int32_t *users;
    QVChar *sqlName;            /* the qualified name as SQL text (NUL-terminated), for a drop */
    int64_t sqlNameLen;
    uint8_t writeFailed;        /* a bulk insert of this run failed */
    uint8_t complete;           /* an earlier run stored all of its rows */
} VEXAC_TABLE_INT;

/* Table information flags */
#define VEXA_TINFO_SQL      0x1u  /* the input is SQL text */
#define VEXA_TINFO_ONELEVEL 0x4u  /* the name had one level: the default catalog */

struct VexaTableOptions;

/* Table information, hung on a table symbol. */
typedef struct VexaTableInfo {
    uint32_t flags;             /* VEXA_TINFO_* */
    VEXAC_TABLE_INT *out;
    struct VexaTableInfo *next; /* the tables of one output list */
    void *spare;                /* the code generator: the table's handle name (ObjInfo) */
    Sym *catalog;
    Sym *schema;                /* or null */
    Sym *table;
    struct VexaTableOptions *options; /* table options, or null */
    /* -- SET and MERGE -- */
} VexaTableInfo;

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
/* The table information of a table symbol, or null. */
static inline VexaTableInfo *qved_tableInfo(const Sym *table)
{
    return table ? (VexaTableInfo *)table->info : (VexaTableInfo *)0;
}

#ifdef __cplusplus
}
#endif
#endif
