/*
 * qvedset.h - the statement object of one SET or MERGE statement: what the
 * compile hands it (BY keys, IN= variables, WHERE text, the inputs with
 * their catalogs and schemas) before its reader prepares the inputs.
 */
#ifndef VEXA_RUNTIME_QVEDSET_H
#define VEXA_RUNTIME_QVEDSET_H

#include "core/comp.h"

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statement tokens */
#define QVEDSET_TOKEN_SET   365u
#define QVEDSET_TOKEN_MERGE 327u

struct VexaTableInfo;

/* One BY key. */
typedef struct QVEDSET_BYKEY {
    struct QVEDSET_BYKEY *next;
    QVChar *name;
    int64_t namelen;
    uint32_t descending;
    Sym *first;                 /* FIRST. variable */
    Sym *last;                  /* LAST. variable */
    uint64_t vecOffset;         /* the sort thread's BY vector: where the key's bytes start */
    uint64_t vecLength;         /* and how many there are */
} QVEDSET_BYKEY;

/* The retain areas of one input that generated code fills (NCHAR, CHAR and
 * binary values). */
typedef struct QVEDSET_TAB_THIS {
    QVChar *sretain_area;
    char *cretain_area;
    uint8_t *bretain_area;
} QVEDSET_TAB_THIS;

/* How an option function hands a variable to the SET runtime: its type
 * code and the addresses of its indicator and value. */
typedef struct QVEDSET_DATA {
    int32_t type;
    int8_t *ind;
    void *data;
} QVEDSET_DATA;

/* One result column bound to a program variable: its number in the
 * reader's result and its place in the row the reader fills. */
typedef struct QVEDSET_COL {
    struct QVEDSET_COL *next;
    Sym *var;
    int32_t number;             /* 1..n */
    uint32_t indSize;           /* 1 (a flag byte) or 0 (an 8-byte length) */
    uint64_t dataLength;        /* bytes of the value's place */
    uint64_t dataOffset;
    uint64_t indOffset;
} QVEDSET_COL;

/* Input flags */
#define QVEDSET_TAB_SQL     0x1u /* the input is SQL text */

/* A generated column-scatter function: moves one row into the variables. */
typedef void (*QVEDSET_ColScatter)(struct VEXAC_EXEC *gcb, struct QVEDSET_TAB *tp, int tid, char *prior_base,
                                   char *base, int missfill);

/* One input: its data source as the compile gave it.  After the compile
 * the first input alone stands for the statement's result row. */
typedef struct QVEDSET_TAB {
    struct QVEDSET_TAB *next;
    Sym *catalog;
    void *conn;                 /* the catalog's table-services connection */
    Sym *schema;                /* or null */
    struct VexaTableInfo *table;
    QVEDSET_TAB_THIS *self;     /* generated code's "this": the retain areas */
    uint32_t flags;             /* QVEDSET_TAB_* */
    int32_t ncolumns;           /* result columns (first input) */
    QVEDSET_COL *columns;       /* in column order */
    uint32_t recordLength;      /* of the row, set by the code generator */
    char *colscatName;          /* "__colscat<n>", or null */
    QVEDSET_ColScatter colscat; /* found in the compiled module by name */
    /* -- copies in the statement's pool that outlive the compile (the
     * in-database run reads them) -- */
    QVChar *catalogName, *schemaName, *tableName; /* null when absent */
    int64_t catalogLen, schemaLen, tableLen;
    struct QVEDSET_OPTNAME *optNames; /* the input's KEEP, DROP and RENAME names */
} QVEDSET_TAB;

/* A KEEP (1), DROP (2) or RENAME (3) name of an input. */
typedef struct QVEDSET_OPTNAME {
    struct QVEDSET_OPTNAME *next;
    uint32_t kind;
    QVChar *name;               /* normalised */
    int64_t len;
    QVChar *newName;            /* RENAME: the new name */
    int64_t newLen;
} QVEDSET_OPTNAME;
#define QVEDSET_OPT_KEEP   1u
#define QVEDSET_OPT_DROP   2u
#define QVEDSET_OPT_RENAME 3u

/* Statement flags */
#define QVEDSET_LIVE        0x1u
#define QVEDSET_DECLAREDVAR 0x2u /* a result column is a variable the program declares */
#define QVEDSET_ONETABLE    0x4u /* exactly one input, a table */

struct QVEDSET_SHARED;
struct QVEDSET_CURSOR;

typedef struct QVEDSET {
    QVPool *pool;
    int32_t line;               /* source line of the statement */
    VEXA_INT *vexa;
    QVEDSET_BYKEY *byKeys;
    Sym *indsName;              /* INDSNAME= variable */
    Sym *indsNum;               /* INDSNUM= variable */
    QVChar *where;              /* WHERE text as written, or null */
    int64_t whereLen;
    uint32_t token;             /* QVEDSET_TOKEN_* */
    void *reader;               /* the reader instance, once made */
    QVEDSET_TAB *tables, *lastTable;
    QVEDSET_TAB pending;        /* the input being handed over */
    uint32_t flags;             /* QVEDSET_* */
    /* -- run time -- */
    struct QVEDSET_SHARED *shared;   /* the reader thread and its queues */
    struct QVEDSET_CURSOR *cursors;  /* one per reading thread */
    int64_t readers;                 /* reading threads still using the statement */
    int32_t ncursors;                /* the reading threads the cursors serve */
} QVEDSET;

/* A node of the instance's list of statement objects. */
typedef struct VexaSetList {
    struct VexaSetList *next;
    QVEDSET *set;
} VexaSetList;

QVEDSET *qvedsetCreate(comp *c, uint32_t token, QVPool *pool);
/* Readies the metadata cursors of a row block taken after old (or first,
 * when old is null): the previous-row slot carries on from the old block's
 * last row, or names the statement's first BY record. */
void resetMetadataPtrs(void *newBlock, void *oldBlock, QVEDSET *statement);
/* One BY key per name node (its flag: DESCENDING); 0 or QV_NOMEM. */
QVStatus qvedsetByVars(QVEDSET *set, VarnameNode *byList);
QVStatus qvedsetCatalog(QVEDSET *set, Sym *catalog, void *conn);
QVStatus qvedsetSchema(QVEDSET *set, Sym *schema);
QVStatus qvedsetTable(QVEDSET *set, struct VexaTableInfo *table);
/* Copies an input's catalog, schema and table names and its KEEP, DROP and
 * RENAME names into the statement's pool; 0 or QV_NOMEM. */
QVStatus qvedsetKeepNames(QVEDSET *set, QVEDSET_TAB *t);
/* Sets the WHERE text (a copy; null clears it); 0 or QV_NOMEM. */
QVStatus qvedsetWhere(QVEDSET *set, const QVChar *text, int64_t len);
/* Puts the object at the head of its instance's list; 0 or QV_NOMEM. */
QVStatus qvedsetRegister(QVEDSET *set);

/* A test's stand-in for the statement compile: it runs instead when set
 * (tests of the parse that have no reader and no tables). */
extern QVStatus (*qvedsetCompileStandIn)(QVEDSET *set, comp *c, htbl *scope);
/* The compile of the statement: BY keys, inputs and their options, WHERE,
 * Prepare, and every result column made a program variable; 0 or 2. */
QVStatus qvedsetCompile(QVEDSET *set, comp *c, htbl *scope);
/* The first array of the list with an active name prefix that covers the
 * column's name and a type it conforms to; null when none. */
Sym *ScanForPrefixMatch(SymList *prefixes, const Sym *work);
/* The reader's retain hooks (whether a column's value carries across
 * rows of the statement); they answer 0 for every column. */
int32_t qvedRetainColumnByName(void *retainH, const QVChar *key, int64_t keylen, int64_t sqltype);
int32_t qvedRetainAllColumns(void *retainH, const QVChar *key, int64_t keylen, int64_t sqltype);
/* Where a variable's value and indicator lie in the statement's row (its
 * first input's column list; without one, or for a variable not in it,
 * both -1); the indicator offset alone. */
void qved_getSymNBOffsets(const QVEDSET_TAB *table, const Sym *var, int64_t *dataOffset, int64_t *indOffset);
int64_t qved_getSymNBIndoff(const QVEDSET_TAB *table, const Sym *var);
/* 1 when the name is left out by a {DROP, KEEP} pair of name tables. */
int qvedIsDropped(const htbl *drop, const htbl *keep, const QVChar *name, int32_t len);
/* 1 when generated code may use the getter of a statement without BY. */
int qvedsetUseSlim(const QVEDSET *set, comp *c);
/* The reader's diagnostics, reported on the statement's instance. */
QVStatus qvedsetPeltoDiagV(void *set, struct QVTSHandle *handle, int32_t kind, int32_t code, va_list *args);
/* Gives every statement of a thread program's instance its connections
 * again and finds its scatter functions in the compiled module; 0, or
 * 0x817ff38f when no connection can be had. */
QVStatus qvedsetRestoreHandles(comp *c, VEXA_INT *child);

/* Run-time entries of generated code (_nbinitset, _nbgetrow,
 * _nbgetrowslim, _nbdestset). */
QVStatus qvedsetNBBind(struct VEXAC_EXEC *gcb, void *set, char **row, void *pool);
QVStatus qvedsetNBGetRow(struct VEXAC_EXEC *gcb, void *set);
QVStatus qvedsetNBGetRowSlim(struct VEXAC_EXEC *gcb, void *set);
QVStatus qvedsetNBDestroy(struct VEXAC_EXEC *gcb, QVEDSET *set);
/* Teardown of a statement by the instance: the reader thread stopped, the
 * blocks and the reader released; 0. */
QVStatus qvedsetDestroy(QVEDSET *set, int32_t nthreads);
/* Every statement of the instance torn down and its list emptied. */
void qvedsetDestroyAll(VEXA_INT *vexa);
/* The reads of the instance's statements that some of their reading
 * threads never ended (threads of a thread set that were never started)
 * ended as the last reader ends them: cursors, reader thread, blocks and
 * reader released.  Only once no thread reads any more. */
void qvedsetEndUnfinishedReads(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
