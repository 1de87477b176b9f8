/*
 * qvedset.h - the statement object of one SET or MERGE statement: what the
 * compile hands it (BY keys, IN= variables, WHERE text, the inputs with
 * their catalogs and schemas) before its reader prepares the inputs.
 */
#ifndef VEXA_RUNTIME_QVEDSET_H
#define VEXA_RUNTIME_QVEDSET_H

#include "core/comp.h"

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

/* One input: its data source as the compile gave it. */
typedef struct QVEDSET_TAB {
    struct QVEDSET_TAB *next;
    Sym *catalog;
    void *conn;                 /* the catalog's table-services connection */
    Sym *schema;                /* or null */
    struct VexaTableInfo *table;
    QVEDSET_TAB_THIS *self;     /* generated code's "this": the retain areas */
} QVEDSET_TAB;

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
} QVEDSET;

/* A node of the instance's list of statement objects. */
typedef struct VexaSetList {
    struct VexaSetList *next;
    QVEDSET *set;
} VexaSetList;

QVEDSET *qvedsetCreate(comp *c, uint32_t token, QVPool *pool);
/* One BY key per name node (its flag: DESCENDING); 0 or QV_NOMEM. */
QVStatus qvedsetByVars(QVEDSET *set, VarnameNode *byList);
QVStatus qvedsetCatalog(QVEDSET *set, Sym *catalog, void *conn);
QVStatus qvedsetSchema(QVEDSET *set, Sym *schema);
QVStatus qvedsetTable(QVEDSET *set, struct VexaTableInfo *table);
/* Sets the WHERE text (a copy; null clears it); 0 or QV_NOMEM. */
QVStatus qvedsetWhere(QVEDSET *set, const QVChar *text, int64_t len);
/* Puts the object at the head of its instance's list; 0 or QV_NOMEM. */
QVStatus qvedsetRegister(QVEDSET *set);

#ifdef __cplusplus
}
#endif
#endif
