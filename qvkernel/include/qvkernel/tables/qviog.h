/*
 * qviog.h - the in-database gateway extension "qviog": connections to a
 * database-side engine, its capability answer, the data-program query, the
 * comparison of two connect strings, and the publish of program texts with
 * their input, keys and output lists, then execute, describe, bind and
 * fetch of the rows that come back.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVIOG", which answers the gateway.  The blocks below are the
 * gateway's own formats: their offsets are fixed and checked.
 *
 * Who releases what: a text object or a table belongs to its caller until
 * it is added to a list, which owns it from then on (also when the add
 * fails); the caller destroys its lists once the statement's rows are
 * read, then closes the statement, then the connection.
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
 * bits, statuses, a table's columns, result rows, one injected failure),
 * it records what it receives and counts the objects it has open, so that
 * callers can be tested without a database-side engine.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVIOG_H
#define QVKERNEL_QVIOG_H

#include <stddef.h>

#include <qvkernel/kernel/qvk.h>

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

/* ---- the publish interface ------------------------------------------------- */

/* Statement capability bits. */
#define QVIOG_STMT_CAP_PARTITION 0x4u /* partitions by a BY key; local output is written by the engine */

/* A text of the caller with its length in QVChars. */
typedef struct QVIOGTextRef {
    const QVChar *text;     /* 0 */
    uint32_t len;           /* 8 */
    uint32_t reserved;      /* 12 */
} QVIOGTextRef;

/* The publish parameter block: 6432 bytes, zero where nothing is said.
 * Inline texts are QVChar arrays with their length beside them. */
typedef struct qviogyaldparms {
    /* pubparms */
    QVChar pathschema[257];       /*    0 */
    uint32_t pathschemaLen;       /* 1028 */
    QVChar name[257];             /* 1032: "YALDIPPUB" */
    uint32_t nameLen;             /* 2060 */
    int32_t pubFlags;             /* 2064: 4 keep the model, else 1 */
    QVChar storageVersion[11];    /* 2068: terminated */
    /* pgm */
    QVIOGTextRef modelName;       /* 2112 */
    QVIOGTextRef modelPgm;        /* 2128: the thread text */
    QVIOGTextRef modelDataPgm;    /* 2144: the data text (two stages) */
    QVIOGTextRef modelFormats;    /* 2160: user formats as XML */
    QVIOGTextRef modelMetadata;   /* 2176 */
    QVIOGTextRef modelOwner;      /* 2192 */
    struct QVIOGList *inputModel; /* 2208: the input list */
    /* tableparms (local output) */
    QVChar dbTableSchema[256];    /* 2216 */
    uint32_t dbTableSchemaLen;    /* 3240 */
    QVChar dbTableName[257];      /* 3244 */
    uint32_t dbTableNameLen;      /* 4272: 0 when the output is not local */
    QVChar dbTableIndex[257];     /* 4276: partition key */
    uint32_t dbTableIndexLen;     /* 5304 */
    uint8_t reserved0[16];        /* 5308 */
    int32_t tableFlags;           /* 5324: 2 with local output */
    QVChar dbTableOptions[256];   /* 5328 */
    uint32_t dbTableOptionsLen;   /* 6352 */
    uint32_t reserved1;           /* 6356 */
    QVIOGTextRef outconstr;       /* 6360: the output connect string */
    struct QVIOGList *outSelYALDPgm; /* 6376: the output list */
    struct QVIOGList *dataByList;    /* 6384: the data program's order list */
    struct QVIOGList *dataOutList;   /* 6392: the data program's output list */
    int32_t twoStageFlags;        /* 6400: bit 0, one data thread */
    int32_t numDataThreads;       /* 6404 */
    int32_t numThreads;           /* 6408 */
    uint8_t reserved2[20];        /* 6412 */
} qviogyaldparms;

#define QVIOG_PUB_KEEPMODEL 4
#define QVIOG_PUB_DEFAULT   1
#define QVIOG_TABLE_LOCAL   2
#define QVIOG_TWOSTAGE_ONE_THREAD 0x1

/* Table name of the open-table operation: 64 bytes. */
typedef struct qviogtname {
    const QVChar *catalog;  /*  0 */
    uint32_t catalogLen;    /*  8 */
    uint32_t reserved0;
    const QVChar *schema;   /* 16 */
    uint32_t schemaLen;     /* 24 */
    uint32_t reserved1;
    const QVChar *table;    /* 32 */
    uint32_t tableLen;      /* 40 */
    uint8_t reserved2[20];  /* 44 */
} qviogtname;

/* One result column as the caller's row holds it: 96 bytes. */
typedef struct QVIOGBindElement {
    uint32_t column;        /*  0: 1-based */
    uint32_t reserved0;
    uint64_t valueOffset;   /*  8: of the value in the row */
    uint64_t reserved1;     /* 16 */
    uint64_t size;          /* 24: bytes of the value */
    uint32_t ctype;         /* 32: QVTS_C_* */
    uint32_t reserved2;
    uint64_t reserved3;     /* 40 */
    uint64_t indOffset;     /* 48: of the indicator */
    uint8_t reserved4[28];  /* 56 */
    int32_t encoding;       /* 84 */
    uint32_t indKind;       /* 88: 0 an 8-byte length (character, binary, decimal), 1 one byte */
    uint32_t reserved5;     /* 92 */
} QVIOGBindElement;

#define QVIOG_IND_LENGTH8 0u
#define QVIOG_IND_BYTE    1u

/* Bind block of describe, bind and start of fetch: 48 bytes. */
typedef struct QVIOGBind {
    uint64_t reserved0;          /*  0 */
    uint32_t count;              /*  8: bind elements */
    uint32_t reserved1;
    QVIOGBindElement *elements;  /* 16 */
    uint32_t one;                /* 24: 1 */
    uint32_t reserved2;
    uint64_t recordLength;       /* 32: bytes of a row */
    uint32_t flags;              /* 40: 6 or-ed in */
    uint32_t reserved3;
} QVIOGBind;

#define QVIOG_BIND_FLAGS 6u

/* Fetch block: 48 bytes. */
typedef struct QVIOGFetch {
    struct QVIOGStatement *stmt; /*  0 */
    uint32_t rows;               /*  8: rows that fit */
    uint32_t reserved0;
    void *data;                  /* 16: the rows, each recordLength bytes */
    uint32_t delivered;          /* 24: written by the gateway */
    uint8_t reserved1[20];       /* 28 */
} QVIOGFetch;

/* Value of a connection option: 40 bytes. */
typedef struct QVIOGOptionValue {
    uint64_t reserved0;     /*  0 */
    uint32_t len;           /*  8: QVChars */
    uint32_t len2;          /* 12: the same */
    const QVChar *text;     /* 16 */
    uint8_t reserved1[16];  /* 24 */
} QVIOGOptionValue;

QVIOG_CHECK(sizeof(QVIOGTextRef) == 16, "a text reference is 16 bytes");
QVIOG_CHECK(sizeof(qviogyaldparms) == 6432, "the publish block is 6432 bytes");
QVIOG_CHECK(offsetof(qviogyaldparms, pathschemaLen) == 1028 && offsetof(qviogyaldparms, name) == 1032 &&
                offsetof(qviogyaldparms, nameLen) == 2060 && offsetof(qviogyaldparms, pubFlags) == 2064 &&
                offsetof(qviogyaldparms, storageVersion) == 2068,
            "the publish block's pubparms");
QVIOG_CHECK(offsetof(qviogyaldparms, modelName) == 2112 && offsetof(qviogyaldparms, modelPgm) == 2128 &&
                offsetof(qviogyaldparms, modelDataPgm) == 2144 && offsetof(qviogyaldparms, modelFormats) == 2160 &&
                offsetof(qviogyaldparms, modelMetadata) == 2176 && offsetof(qviogyaldparms, modelOwner) == 2192 &&
                offsetof(qviogyaldparms, inputModel) == 2208,
            "the publish block's pgm");
QVIOG_CHECK(offsetof(qviogyaldparms, dbTableSchema) == 2216 && offsetof(qviogyaldparms, dbTableSchemaLen) == 3240 &&
                offsetof(qviogyaldparms, dbTableName) == 3244 && offsetof(qviogyaldparms, dbTableNameLen) == 4272 &&
                offsetof(qviogyaldparms, dbTableIndex) == 4276 && offsetof(qviogyaldparms, dbTableIndexLen) == 5304 &&
                offsetof(qviogyaldparms, tableFlags) == 5324 && offsetof(qviogyaldparms, dbTableOptions) == 5328 &&
                offsetof(qviogyaldparms, dbTableOptionsLen) == 6352 && offsetof(qviogyaldparms, outconstr) == 6360,
            "the publish block's tableparms");
QVIOG_CHECK(offsetof(qviogyaldparms, outSelYALDPgm) == 6376 && offsetof(qviogyaldparms, dataByList) == 6384 &&
                offsetof(qviogyaldparms, dataOutList) == 6392 && offsetof(qviogyaldparms, twoStageFlags) == 6400 &&
                offsetof(qviogyaldparms, numDataThreads) == 6404 && offsetof(qviogyaldparms, numThreads) == 6408,
            "the publish block's lists and thread counts");
QVIOG_CHECK(sizeof(qviogtname) == 64 && offsetof(qviogtname, catalogLen) == 8 && offsetof(qviogtname, schema) == 16 &&
                offsetof(qviogtname, schemaLen) == 24 && offsetof(qviogtname, table) == 32 &&
                offsetof(qviogtname, tableLen) == 40,
            "the table-name block");
QVIOG_CHECK(sizeof(QVIOGBindElement) == 96 && offsetof(QVIOGBindElement, valueOffset) == 8 &&
                offsetof(QVIOGBindElement, size) == 24 && offsetof(QVIOGBindElement, ctype) == 32 &&
                offsetof(QVIOGBindElement, indOffset) == 48 && offsetof(QVIOGBindElement, encoding) == 84 &&
                offsetof(QVIOGBindElement, indKind) == 88,
            "the bind element");
QVIOG_CHECK(sizeof(QVIOGBind) == 48 && offsetof(QVIOGBind, count) == 8 && offsetof(QVIOGBind, elements) == 16 &&
                offsetof(QVIOGBind, one) == 24 && offsetof(QVIOGBind, recordLength) == 32 &&
                offsetof(QVIOGBind, flags) == 40,
            "the bind block");
QVIOG_CHECK(sizeof(QVIOGFetch) == 48 && offsetof(QVIOGFetch, rows) == 8 && offsetof(QVIOGFetch, data) == 16 &&
                offsetof(QVIOGFetch, delivered) == 24,
            "the fetch block");
QVIOG_CHECK(sizeof(QVIOGOptionValue) == 40 && offsetof(QVIOGOptionValue, len) == 8 &&
                offsetof(QVIOGOptionValue, len2) == 12 && offsetof(QVIOGOptionValue, text) == 16,
            "the option value");

/* List item kinds. */
#define QVIOG_ITEM_COLUMN    0 /* a column, with an optional alias */
#define QVIOG_ITEM_BY        5 /* a BY key of the thread program's output */
#define QVIOG_ITEM_PARTITION 8
#define QVIOG_ITEM_ORDER     9

/* Input kinds of a list. */
#define QVIOG_INPUT_QUERY 1 /* a text object holding a query */
#define QVIOG_INPUT_TABLE 2 /* a table handle */

/* Text-object flags. */
#define QVIOG_TEXT_ALIAS      0x4u
#define QVIOG_TEXT_DESCENDING 0x100u

/* Append's length of a text that ends at its terminating zero. */
#define QVIOG_NTS (-3)

/* A text object.  It belongs to its caller until it is added to a list,
 * which then owns it (also when the add fails). */
typedef struct QVIOGText QVIOGText;
typedef struct QVIOGTextOps {
    QVStatus (*Append)(QVIOGText *t, const QVChar *text, int64_t len);
    /* The text as the engine names things (a name not in double quotes). */
    QVStatus (*Normalize)(QVIOGText *t);
    QVStatus (*SetAlias)(QVIOGText *t, const QVChar *text, int64_t len);
    void (*Destroy)(QVIOGText *t);
} QVIOGTextOps;
struct QVIOGText {
    const QVIOGTextOps *ops;
    uint32_t flags;         /* QVIOG_TEXT_*: the caller sets DESCENDING */
};

/* A column of a table. */
typedef struct QVIOGColumn {
    const QVChar *name;
    uint32_t nameLen;
    int32_t ordinal;
} QVIOGColumn;

/* The columns of a table; they belong to the table. */
typedef struct QVIOGColumnList QVIOGColumnList;
typedef struct QVIOGColumnListOps {
    QVStatus (*Count)(QVIOGColumnList *l, int32_t *n);
    /* number 1..count */
    QVStatus (*Column)(QVIOGColumnList *l, int32_t number, QVIOGColumn **col);
} QVIOGColumnListOps;
struct QVIOGColumnList {
    const QVIOGColumnListOps *ops;
};

/* An open table.  It belongs to its caller until it is added to a list. */
typedef struct QVIOGTable QVIOGTable;
typedef struct QVIOGTableOps {
    QVIOGColumnList *(*Columns)(QVIOGTable *t);
    void (*Close)(QVIOGTable *t);
} QVIOGTableOps;
struct QVIOGTable {
    const QVIOGTableOps *ops;
};

/* A list of the publish block; its caller destroys it, with the texts and
 * tables it owns, once the statement's rows are read. */
typedef struct QVIOGList QVIOGList;
typedef struct QVIOGListOps {
    /* kind QVIOG_INPUT_*, object a QVIOGText or a QVIOGTable. */
    QVStatus (*AddInput)(QVIOGList *l, int32_t kind, void *object);
    /* kind QVIOG_ITEM_*; w1 and w2 may be written by the gateway. */
    QVStatus (*AddItem)(QVIOGList *l, int32_t kind, QVIOGText *t, int64_t *w1, int64_t *w2);
    void (*Destroy)(QVIOGList *l);
} QVIOGListOps;
struct QVIOGList {
    const QVIOGListOps *ops;
};

typedef struct QVIOGStatement QVIOGStatement;
typedef struct QVIOGStatementOps {
    QVIOGText *(*NewText)(QVIOGStatement *s);
    QVIOGList *(*NewList)(QVIOGStatement *s);
    QVStatus (*OpenTable)(QVIOGStatement *s, QVIOGTable **out, const qviogtname *name, int32_t flags);
    uint32_t (*Capabilities)(QVIOGStatement *s); /* QVIOG_STMT_CAP_* */
    /* QV_NOTSUP: the engine cannot keep the programs; they still run. */
    QVStatus (*Publish)(QVIOGStatement *s, qviogyaldparms *p);
    /* orvMode 1, or 0 with SQL null values. */
    QVStatus (*Execute)(QVIOGStatement *s, int32_t orvMode);
    QVStatus (*ResultColumns)(QVIOGStatement *s, int32_t *n);
    /* Each 0 or 0x80fff801 on success. */
    QVStatus (*Describe)(QVIOGStatement *s, QVIOGBind *b);
    QVStatus (*Bind)(QVIOGStatement *s, QVIOGBind *b);
    QVStatus (*StartFetch)(QVIOGStatement *s, QVIOGBind *b);
    /* 0 with f->delivered rows, or 0x80fff804 when there are no more. */
    QVStatus (*Fetch)(QVIOGStatement *s, QVIOGFetch *f);
    void (*Close)(QVIOGStatement *s);
} QVIOGStatementOps;
struct QVIOGStatement {
    const QVIOGStatementOps *ops;
};

#define QVIOG_NO_MORE_ROWS 0x80fff804u

typedef struct QVIOGConnection QVIOGConnection;
typedef struct QVIOGConnectionOps {
    /* 0 with the answer filled; anything else is a failure. */
    int (*Capabilities)(QVIOGConnection *c, QVIOGCaps *caps);
    /* Whether the database runs the data program as well (*answer 1). */
    QVStatus (*DataProgramQuery)(QVIOGConnection *c, uint32_t *answer, void *setStmt);
    void (*Close)(QVIOGConnection *c);
    /* -- publishing -- */
    QVStatus (*SetOption)(QVIOGConnection *c, const QVChar *name, uint32_t nameLen, const QVIOGOptionValue *value,
                          int32_t a, int32_t b);
    /* A statement (flags 0), or null. */
    QVIOGStatement *(*OpenStatement)(QVIOGConnection *c, int32_t flags);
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

/* Operations a script can make fail (QVIOGScript.failOp). */
enum {
    QVIOG_OP_NONE = 0,
    QVIOG_OP_OPEN_STATEMENT, QVIOG_OP_NEW_TEXT, QVIOG_OP_NEW_LIST, QVIOG_OP_OPEN_TABLE, QVIOG_OP_COLUMNS,
    QVIOG_OP_COUNT, QVIOG_OP_COLUMN, QVIOG_OP_APPEND, QVIOG_OP_ADD_INPUT, QVIOG_OP_ADD_ITEM,
    QVIOG_OP_PUBLISH, QVIOG_OP_EXECUTE, QVIOG_OP_RESULT_COLUMNS, QVIOG_OP_DESCRIBE, QVIOG_OP_BIND,
    QVIOG_OP_START_FETCH, QVIOG_OP_FETCH, QVIOG_OP_SET_OPTION
};

/* One value of a scripted result row: ind goes to the indicator (a length
 * for the 8-byte kind), then len bytes (at most the element's size) to the
 * value; bytes may be null. */
typedef struct QVIOGScriptCell {
    int64_t ind;
    const void *bytes;
    uint32_t len;
} QVIOGScriptCell;

typedef struct QVIOGScript {
    QVStatus connectStatus;  /* non-zero: Connect fails with it */
    int32_t capsResult;      /* non-zero: Capabilities fails with it */
    uint32_t capsValid;      /* the answer's valid word */
    uint32_t capsBits;       /* QVIOG_CAP_* */
    QVStatus dataStatus;     /* non-zero: DataProgramQuery fails with it */
    uint32_t dataAnswer;
    QVStatus compareStatus;  /* non-zero: Compare fails with it */
    uint32_t compareResult;  /* written to the block's result word */
    /* -- publishing -- */
    uint32_t stmtCaps;       /* QVIOG_STMT_CAP_* */
    uint32_t failOp;         /* QVIOG_OP_*: the call that fails */
    uint32_t failNth;        /* which call of it (0 the first); returns null or failStatus */
    QVStatus failStatus;
    QVStatus publishStatus;  /* Publish's answer when it does not fail */
    int32_t resultColumns;   /* ResultColumns' answer; -1: the bound count */
    const char *const *tableColumns; /* the columns of every opened table */
    int32_t ntableColumns;
    const QVIOGScriptCell *cells; /* rows x columns, row after row */
    int32_t rows;
    int32_t columns;
    int32_t rowsPerFetch;    /* at most this many a fetch (0: as many as fit) */
    int32_t emptyFetches;    /* fetches of no rows before the first row (-1: every fetch) */
} QVIOGScript;

typedef struct QVIOGScriptControl QVIOGScriptControl;
typedef struct QVIOGScriptControlOps {
    /* Replaces the script (null: every answer 0) and forgets what was received. */
    void (*Set)(QVIOGScriptControl *s, const QVIOGScript *script);
    /* What the gateway received since Set, one line a call ("connect kind=2 ...");
     * the count of bytes, text cut to cap - 1 and terminated. */
    size_t (*Received)(QVIOGScriptControl *s, char *out, size_t cap);
    /* Objects open now: connections, statements, texts, lists and tables. */
    int32_t (*OpenObjects)(QVIOGScriptControl *s);
    /* A copy of the last block published; 0 when nothing was published. */
    int32_t (*LastPublished)(QVIOGScriptControl *s, qviogyaldparms *out);
} QVIOGScriptControlOps;
struct QVIOGScriptControl {
    const QVIOGScriptControlOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
