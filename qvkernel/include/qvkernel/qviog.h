/*
 * qviog.h - the in-database gateway extension "qviog": connections to a
 * database-side engine, its capability answer, the data-program query and
 * the comparison of two connect strings.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVIOG", which answers the gateway.  The blocks below are the
 * gateway's own formats: their offsets are fixed.
 *
 * The kernel's gateway runs thread programs next to the data of a
 * PostgreSQL database, reached through the table services from the
 * connect string.  A connect string may carry the gateway's own settings,
 * which the gateway takes out before it connects:
 *   IPCAPS=n      the capability bits the connection answers (default
 *                 QVIOG_CAP_THREAD | QVIOG_CAP_SQL); 0 gives no answer
 *   IPDATA=0|1    whether the database runs the data program too (default 0)
 *   IPSTMTCAPS=n  the capability bits of a gateway statement (default 0)
 * A thread program runs in a child process, the command-line host named by
 * the environment variable YALD_QVIOG_HOST (default: this process's own
 * program when it is the host "yald", else "yald" on the PATH), over a
 * schema of its own in the input's database that holds the input as the
 * view "in" and receives the output as the table "out".
 *
 * Asking for the interface "QVIOGSCRIPT" turns the process's gateway into a
 * scripted one for tests: the script sets what it answers (capability
 * bits, statuses, injected failures), it records what it receives and
 * counts the objects it has open, so that callers can be tested without a
 * database-side engine.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVIOG_H
#define QVKERNEL_QVIOG_H

#include <stddef.h>

#include "qvk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVIOG_EXT_NAME "qviog"
#define QVIOG_INTERFACE "QVIOG"
#define QVIOG_SCRIPT_INTERFACE "QVIOGSCRIPT"
#define QVIOG_MAJOR 1
#define QVIOG_MINOR 1
#define QVIOG_REVISION 0

/* Capability bits of a connection. */
#define QVIOG_CAP_THREAD  0x1u /* runs a thread program */
#define QVIOG_CAP_NTHREAD 0x2u /* honours a thread count */
#define QVIOG_CAP_SQL     0x8u /* runs SQL */

/* Connect block: 48 bytes. */
typedef struct qviogalcon {
    void *conn;             /*  0: written by the gateway */
    uint32_t kind;          /*  8: 2 */
    uint32_t reserved0;     /* 12 */
    const QVChar *constr;   /* 16 */
    uint32_t constrLen;     /* 24: QVChars */
    uint8_t reserved1[20];  /* 28 */
} qviogalcon;

/* Two-connection block of the compare operation: 40 bytes. */
typedef struct twocon_h {
    const QVChar *in;       /*  0 */
    uint32_t inLen;         /*  8 */
    uint32_t reserved0;     /* 12 */
    const QVChar *out;      /* 16 */
    uint32_t outLen;        /* 24 */
    uint32_t reserved1;     /* 28 */
    uint32_t result;        /* 32: bit 0, the output lives in the input's database */
    uint32_t reserved2;     /* 36 */
} twocon_h;

#define QVIOG_LOCAL_OUT 0x1u

/* Capability answer: 8 bytes. */
typedef struct QVIOGCaps {
    uint32_t valid;         /* 0: no answer */
    uint32_t bits;          /* QVIOG_CAP_* */
} QVIOGCaps;

#ifdef __cplusplus
#define QVIOG_CHECK(c, m) static_assert(c, m)
#else
#define QVIOG_CHECK(c, m) _Static_assert(c, m)
#endif
QVIOG_CHECK(sizeof(qviogalcon) == 48, "the connect block is 48 bytes");
QVIOG_CHECK(offsetof(qviogalcon, kind) == 8 && offsetof(qviogalcon, constr) == 16 &&
                offsetof(qviogalcon, constrLen) == 24,
            "the connect block's fields sit at 8, 16 and 24");
QVIOG_CHECK(sizeof(twocon_h) == 40, "the two-connection block is 40 bytes");
QVIOG_CHECK(offsetof(twocon_h, inLen) == 8 && offsetof(twocon_h, out) == 16 &&
                offsetof(twocon_h, outLen) == 24 && offsetof(twocon_h, result) == 32,
            "the two-connection block's fields sit at 8, 16, 24 and 32");
QVIOG_CHECK(sizeof(QVIOGCaps) == 8, "the capability answer is 8 bytes");

/* ---- the publish parameter block and the blocks of a gateway statement ---------- */

/* Capability bit of a gateway statement: the database partitions BY groups
 * and writes output tables by itself. */
#define QVIOG_STMT_CAP_PARTITION 0x4u

/* Kinds of list items. */
#define QVIOG_ITEM_COLUMN    0
#define QVIOG_ITEM_OUTPUT_BY 5
#define QVIOG_ITEM_PARTITION 8
#define QVIOG_ITEM_ORDER     9

/* Flags of a text object. */
#define QVIOG_TEXT_ALIAS      0x4u
#define QVIOG_TEXT_DESCENDING 0x100u

/* tableparms.flags: the output is written inside the database. */
#define QVIOG_TABLE_LOCAL 2
/* twoStageParms.flags: at most one data thread. */
#define QVIOG_TWOSTAGE_ONE_THREAD 0x1

typedef struct QVIOGText QVIOGText;
typedef struct QVIOGList QVIOGList;
typedef struct QVIOGTable QVIOGTable;

/* A text given as a pointer and a length in QVChars. */
typedef struct QVIOGTextRef {
    const QVChar *text;
    uint32_t len;
    uint32_t reserved;
} QVIOGTextRef;

/* The publish parameter block: 6432 bytes, zero where not named. */
typedef struct qviogyaldparms {
    QVChar pathschema[257];       /*    0 */
    uint32_t pathschemaLen;       /* 1028 */
    QVChar name[257];             /* 1032 */
    uint32_t nameLen;             /* 2060 */
    int32_t pubFlags;             /* 2064: 1, or 4 to keep the model */
    QVChar storageVersion[11];    /* 2068: terminated */
    QVIOGTextRef modelName;       /* 2112 */
    QVIOGTextRef modelPgm;        /* 2128: the thread text */
    QVIOGTextRef modelDataPgm;    /* 2144: the data text (two stages) */
    QVIOGTextRef modelFormats;    /* 2160: user formats as XML */
    QVIOGTextRef modelMetadata;   /* 2176 */
    QVIOGTextRef modelOwner;      /* 2192 */
    QVIOGList *inputModel;        /* 2208 */
    QVChar dbTableSchema[256];    /* 2216 */
    uint32_t dbTableSchemaLen;    /* 3240 */
    QVChar dbTableName[257];      /* 3244 */
    uint32_t dbTableNameLen;      /* 4272 */
    QVChar dbTableIndex[257];     /* 4276 */
    uint32_t dbTableIndexLen;     /* 5304 */
    uint8_t reserved0[16];        /* 5308 */
    int32_t tableFlags;           /* 5324: QVIOG_TABLE_LOCAL */
    QVChar dbTableOptions[256];   /* 5328 */
    uint32_t dbTableOptionsLen;   /* 6352 */
    uint32_t reserved1;           /* 6356 */
    QVIOGTextRef outconstr;       /* 6360 */
    QVIOGList *outSelYALDPgm;     /* 6376: the output list */
    QVIOGList *dataByList;        /* 6384: the data program's order list */
    QVIOGList *dataOutList;       /* 6392: the data program's output list */
    int32_t twoStageFlags;        /* 6400 */
    int32_t numDataThreads;       /* 6404 */
    int32_t numThreads;           /* 6408 */
    uint8_t reserved2[20];        /* 6412 */
} qviogyaldparms;

/* The table-name block of the open-table operation: 64 bytes. */
typedef struct qviogtname {
    const QVChar *catalog;        /*  0 */
    uint32_t catalogLen;          /*  8 */
    uint32_t reserved0;
    const QVChar *schema;         /* 16 */
    uint32_t schemaLen;           /* 24 */
    uint32_t reserved1;
    const QVChar *table;          /* 32 */
    uint32_t tableLen;            /* 40 */
    uint8_t reserved2[20];        /* 44 */
} qviogtname;

/* One result column in the caller's row: 96 bytes. */
typedef struct QVIOGBindElem {
    uint32_t column;              /*  0: from 1 */
    uint32_t reserved0;
    uint64_t valueOffset;         /*  8 */
    uint64_t reserved1;           /* 16 */
    uint64_t size;                /* 24 */
    uint32_t ctype;               /* 32: QVTS_C_* */
    uint8_t reserved2[12];        /* 36 */
    uint64_t indOffset;           /* 48 */
    uint8_t reserved3[28];        /* 56 */
    int32_t encoding;             /* 84 */
    uint32_t shortInd;            /* 88: 0 an 8-byte length/indicator, 1 a one-byte indicator */
    uint32_t reserved4;           /* 92 */
} QVIOGBindElem;

/* The bind block of describe, bind and start fetch: 48 bytes. */
typedef struct QVIOGBindBlock {
    uint64_t reserved0;           /*  0 */
    uint32_t count;               /*  8 */
    uint32_t reserved1;
    QVIOGBindElem *elems;         /* 16 */
    uint32_t one;                 /* 24: 1 */
    uint32_t reserved2;
    uint64_t recordLength;        /* 32 */
    uint32_t flags;               /* 40: 6 or-ed in */
    uint32_t reserved3;
} QVIOGBindBlock;

typedef struct QVIOGStatement QVIOGStatement;

/* The fetch block: 48 bytes. */
typedef struct QVIOGFetchBlock {
    QVIOGStatement *stmt;         /*  0 */
    uint32_t rowsFit;             /*  8 */
    uint32_t reserved0;
    void *data;                   /* 16 */
    uint32_t rowsDelivered;       /* 24: written by the gateway */
    uint8_t reserved1[20];
} QVIOGFetchBlock;

/* The value record of a connection option: 40 bytes. */
typedef struct QVIOGOptionValue {
    uint64_t reserved0;           /*  0 */
    uint32_t len;                 /*  8: QVChars, at most 6 */
    uint32_t len2;                /* 12: the length once more */
    QVChar text[6];               /* 16 */
} QVIOGOptionValue;

QVIOG_CHECK(sizeof(qviogyaldparms) == 6432, "the publish block is 6432 bytes");
QVIOG_CHECK(offsetof(qviogyaldparms, pathschemaLen) == 1028 && offsetof(qviogyaldparms, name) == 1032 &&
                offsetof(qviogyaldparms, nameLen) == 2060 && offsetof(qviogyaldparms, pubFlags) == 2064 &&
                offsetof(qviogyaldparms, storageVersion) == 2068,
            "pubparms sits at 0 to 2111");
QVIOG_CHECK(offsetof(qviogyaldparms, modelName) == 2112 && offsetof(qviogyaldparms, modelPgm) == 2128 &&
                offsetof(qviogyaldparms, modelDataPgm) == 2144 && offsetof(qviogyaldparms, modelFormats) == 2160 &&
                offsetof(qviogyaldparms, modelMetadata) == 2176 && offsetof(qviogyaldparms, modelOwner) == 2192 &&
                offsetof(qviogyaldparms, inputModel) == 2208,
            "pgm sits at 2112 to 2215");
QVIOG_CHECK(offsetof(qviogyaldparms, dbTableSchema) == 2216 && offsetof(qviogyaldparms, dbTableSchemaLen) == 3240 &&
                offsetof(qviogyaldparms, dbTableName) == 3244 && offsetof(qviogyaldparms, dbTableNameLen) == 4272 &&
                offsetof(qviogyaldparms, dbTableIndex) == 4276 && offsetof(qviogyaldparms, dbTableIndexLen) == 5304 &&
                offsetof(qviogyaldparms, tableFlags) == 5324 && offsetof(qviogyaldparms, dbTableOptions) == 5328 &&
                offsetof(qviogyaldparms, dbTableOptionsLen) == 6352,
            "tableparms sits at 2216 to 6359");
QVIOG_CHECK(offsetof(qviogyaldparms, outconstr) == 6360 && offsetof(qviogyaldparms, outSelYALDPgm) == 6376 &&
                offsetof(qviogyaldparms, dataByList) == 6384 && offsetof(qviogyaldparms, dataOutList) == 6392 &&
                offsetof(qviogyaldparms, twoStageFlags) == 6400 && offsetof(qviogyaldparms, numDataThreads) == 6404 &&
                offsetof(qviogyaldparms, numThreads) == 6408,
            "the lists and thread counts sit at 6360 to 6411");
QVIOG_CHECK(sizeof(qviogtname) == 64 && offsetof(qviogtname, catalogLen) == 8 && offsetof(qviogtname, schema) == 16 &&
                offsetof(qviogtname, schemaLen) == 24 && offsetof(qviogtname, table) == 32 &&
                offsetof(qviogtname, tableLen) == 40,
            "the table-name block is 64 bytes with its fields at 0 to 40");
QVIOG_CHECK(sizeof(QVIOGBindElem) == 96 && offsetof(QVIOGBindElem, valueOffset) == 8 &&
                offsetof(QVIOGBindElem, size) == 24 && offsetof(QVIOGBindElem, ctype) == 32 &&
                offsetof(QVIOGBindElem, indOffset) == 48 && offsetof(QVIOGBindElem, encoding) == 84 &&
                offsetof(QVIOGBindElem, shortInd) == 88,
            "a bind element is 96 bytes with its fields at 0 to 88");
QVIOG_CHECK(sizeof(QVIOGBindBlock) == 48 && offsetof(QVIOGBindBlock, count) == 8 &&
                offsetof(QVIOGBindBlock, elems) == 16 && offsetof(QVIOGBindBlock, one) == 24 &&
                offsetof(QVIOGBindBlock, recordLength) == 32 && offsetof(QVIOGBindBlock, flags) == 40,
            "the bind block is 48 bytes with its fields at 8 to 40");
QVIOG_CHECK(sizeof(QVIOGFetchBlock) == 48 && offsetof(QVIOGFetchBlock, rowsFit) == 8 &&
                offsetof(QVIOGFetchBlock, data) == 16 && offsetof(QVIOGFetchBlock, rowsDelivered) == 24,
            "the fetch block is 48 bytes with its fields at 0 to 24");
QVIOG_CHECK(sizeof(QVIOGOptionValue) == 40 && offsetof(QVIOGOptionValue, len) == 8 &&
                offsetof(QVIOGOptionValue, len2) == 12 && offsetof(QVIOGOptionValue, text) == 16,
            "an option value is 40 bytes with its fields at 8 to 16");

/* ---- objects of a gateway statement ------------------------------------------------ */

typedef struct QVIOGTextOps {
    /* len in QVChars, or -3 for a text that ends at its terminating zero. */
    QVStatus (*Append)(QVIOGText *t, const QVChar *text, int64_t len);
    /* Marks the text as a bare name, which the database folds to its case. */
    QVStatus (*Normalize)(QVIOGText *t);
    QVStatus (*SetAlias)(QVIOGText *t, const QVChar *text, int64_t len);
    void (*Destroy)(QVIOGText *t);
} QVIOGTextOps;
struct QVIOGText {
    const QVIOGTextOps *ops;
    uint32_t flags;               /* QVIOG_TEXT_*; the caller sets QVIOG_TEXT_DESCENDING */
};

typedef struct QVIOGListOps {
    /* The input: a text holding a query, or an open table.  The list keeps
     * a copy of what it needs; the caller still releases its objects. */
    QVStatus (*AddInputText)(QVIOGList *l, QVIOGText *query);
    QVStatus (*AddInputTable)(QVIOGList *l, QVIOGTable *table);
    /* An item of a kind (QVIOG_ITEM_*); the two words are the gateway's to write. */
    QVStatus (*AddItem)(QVIOGList *l, int32_t kind, QVIOGText *text, uint32_t *w1, uint32_t *w2);
    void (*Destroy)(QVIOGList *l);
} QVIOGListOps;
struct QVIOGList {
    const QVIOGListOps *ops;
};

typedef struct QVIOGColumn {
    const QVChar *name;
    uint32_t nameLen;
    int32_t ordinal;
} QVIOGColumn;

typedef struct QVIOGColumnList QVIOGColumnList;
typedef struct QVIOGColumnListOps {
    QVStatus (*Count)(QVIOGColumnList *l, int32_t *count);
    /* number from 1; the column stays valid while the table is open. */
    QVStatus (*Column)(QVIOGColumnList *l, int32_t number, QVIOGColumn **out);
} QVIOGColumnListOps;
struct QVIOGColumnList {
    const QVIOGColumnListOps *ops;
};

typedef struct QVIOGTableOps {
    /* The table's columns, or null; owned by the table. */
    QVIOGColumnList *(*Columns)(QVIOGTable *t);
    void (*Close)(QVIOGTable *t);
} QVIOGTableOps;
struct QVIOGTable {
    const QVIOGTableOps *ops;
};

typedef struct QVIOGStatementOps {
    QVIOGText *(*NewText)(QVIOGStatement *s);
    QVIOGList *(*NewList)(QVIOGStatement *s);
    QVStatus (*OpenTable)(QVIOGStatement *s, QVIOGTable **out, const qviogtname *name, int32_t zero);
    uint32_t (*Capabilities)(QVIOGStatement *s);
    /* 0x803fc004: not published; the caller executes and fetches instead. */
    QVStatus (*Publish)(QVIOGStatement *s, qviogyaldparms *parms);
    QVStatus (*Execute)(QVIOGStatement *s, int32_t orv);
    QVStatus (*ResultColumnCount)(QVIOGStatement *s, int32_t *count);
    /* Each 0 or 0x80fff801 on success. */
    QVStatus (*Describe)(QVIOGStatement *s, QVIOGBindBlock *b);
    QVStatus (*Bind)(QVIOGStatement *s, QVIOGBindBlock *b);
    QVStatus (*StartFetch)(QVIOGStatement *s, QVIOGBindBlock *b);
    /* Fills f->data with up to f->rowsFit rows; 0x80fff804 when no more. */
    QVStatus (*Fetch)(QVIOGStatement *s, QVIOGFetchBlock *f);
    void (*Close)(QVIOGStatement *s);
} QVIOGStatementOps;
struct QVIOGStatement {
    const QVIOGStatementOps *ops;
};

typedef struct QVIOGConnection QVIOGConnection;
typedef struct QVIOGConnectionOps {
    /* 0 with the answer filled; anything else is a failure. */
    int (*Capabilities)(QVIOGConnection *c, QVIOGCaps *caps);
    /* Whether the database runs the data program as well (*answer 1). */
    QVStatus (*DataProgramQuery)(QVIOGConnection *c, uint32_t *answer, void *setStmt);
    void (*Close)(QVIOGConnection *c);
    /* A connection option ("SQL_IP_TRACE", "MSGLEVEL"); the two words are 2 and 1. */
    QVStatus (*SetOption)(QVIOGConnection *c, const QVChar *name, uint32_t nameLen, const QVIOGOptionValue *value,
                          int32_t w1, int32_t w2);
    /* A gateway statement, or null. */
    QVIOGStatement *(*OpenStatement)(QVIOGConnection *c, int32_t zero);
} QVIOGConnectionOps;
struct QVIOGConnection {
    const QVIOGConnectionOps *ops;
};

typedef struct QVIOGGateway QVIOGGateway;
typedef struct QVIOGGatewayOps {
    void (*SetJournal)(QVIOGGateway *g, QVJournal *jnl);
    /* 0: block->conn holds a connection (a QVIOGConnection). */
    QVStatus (*Connect)(QVIOGGateway *g, qviogalcon *block);
    /* 0: block->result is valid. */
    QVStatus (*Compare)(QVIOGGateway *g, twocon_h *block);
} QVIOGGatewayOps;
struct QVIOGGateway {
    const QVIOGGatewayOps *ops;
};

/* ---- the script of the kernel's gateway -------------------------------------- */

typedef struct QVIOGScript {
    QVStatus connectStatus;  /* non-zero: Connect fails with it */
    int32_t capsResult;      /* non-zero: Capabilities fails with it */
    uint32_t capsValid;      /* the answer's valid word */
    uint32_t capsBits;       /* QVIOG_CAP_* */
    QVStatus dataStatus;     /* non-zero: DataProgramQuery fails with it */
    uint32_t dataAnswer;
    QVStatus compareStatus;  /* non-zero: Compare fails with it */
    uint32_t compareResult;  /* written to the block's result word */
} QVIOGScript;

typedef struct QVIOGScriptControl QVIOGScriptControl;
typedef struct QVIOGScriptControlOps {
    /* Replaces the script (null: every answer 0) and forgets what was received. */
    void (*Set)(QVIOGScriptControl *s, const QVIOGScript *script);
    /* What the gateway received since Set, one line a call ("connect kind=2 ...");
     * the count of bytes, text cut to cap - 1 and terminated. */
    size_t (*Received)(QVIOGScriptControl *s, char *out, size_t cap);
    /* Connections open now. */
    int32_t (*OpenObjects)(QVIOGScriptControl *s);
} QVIOGScriptControlOps;
struct QVIOGScriptControl {
    const QVIOGScriptControlOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
