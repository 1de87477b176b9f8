/*
 * pelto_ext.h - the records vexa and the multi-table reader pelto share:
 * the factory PELTO_EXT that pelto's entry returns, the parameter block
 * PELTO_PARMS a reader is created from, the column-info record
 * PELTO_COLINFO a reader hands out, the binding element and the reader's
 * method table.  Both libraries build them from this header; the layouts
 * are fixed and checked below.
 *
 * Plain C layouts (extern "C", standard layout).
 */
#ifndef VEXA_CORE_PELTO_EXT_H
#define VEXA_CORE_PELTO_EXT_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>
#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/tables/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version pelto reports and vexa asks for. */
#define PELTO_VERSION_MAJOR 5u
#define PELTO_VERSION_MINOR 1u
#define PELTO_VERSION_REVISION 1u

/* Name of the shared library (libpelto.so) and of its entry. */
#define PELTO_EXT_NAME "pelto"
#define PELTO_ENTRY_NAME "pelto"

/* Statement actions. */
#define PELTO_ACTION_SET   2720u
#define PELTO_ACTION_MERGE 2721u

/* Reader statement attribute: the number of threads that read the rows.
 * With 1, the blocks of SET BY and MERGE BY are filled across BY groups and
 * all go through one inner queue; otherwise (the default) each top-level
 * BY group has blocks and an inner queue of its own, so that reading
 * threads can share the groups out. */
#define PELTO_ATTR_READING_THREADS 20400
/* Reader statement attribute, read only: the BY key that the last table
 * finalised lacks (FinalizeTable answered PELTO_ST_NOT_FOUND), as written;
 * empty when none. */
#define PELTO_ATTR_MISSING_KEY 20401
/* Reader statement attribute, set only: the value is the number of a data
 * result column that the program can never observe.  Set before
 * PELTO_ATTR_COLUMNS_CHOSEN; a column of another flavour, or a reader that
 * hands its whole statement to the data source, keeps the column. */
#define PELTO_ATTR_UNREAD_COLUMN 20402
/* Reader statement attribute, set only: the program's choice of columns is
 * complete; each input's query is prepared again with a typed null in the
 * place of each column left unread (numbers and row places stay), and
 * BindArray binds no such column. */
#define PELTO_ATTR_COLUMNS_CHOSEN 20403

/* Column flavours. */
#define PELTO_COLFLAV_DATA     4352
#define PELTO_COLFLAV_BYVAR    4353
#define PELTO_COLFLAV_INDSFLAG 4354
#define PELTO_COLFLAV_FIRST    4355
#define PELTO_COLFLAV_LAST     4356
#define PELTO_COLFLAV_INDSNUM  4357
#define PELTO_COLFLAV_INDSNAME 4358

/* The reader's own refusals (kernel statuses). */
#define PELTO_ST_NOMEM         0x803fc002u /* no memory */
#define PELTO_ST_BADARG        0x803fc003u /* a bad or missing argument */
#define PELTO_ST_NOTSUP        0x803fc004u /* not supported */
#define PELTO_ST_NOPOOL        0x803fc009u /* a pool not made, or a BY key without output column */
#define PELTO_ST_DROPPED       0x803fc264u /* the named column was dropped */
#define PELTO_ST_DUPLICATE     0x803fc265u /* a duplicate or a repeated action */
#define PELTO_ST_TYPE_MISMATCH 0x803fc266u /* same-named columns whose types cannot be aligned */
#define PELTO_ST_NOT_FOUND     0x803fc26au /* a column or key that does not exist */
#define PELTO_ST_NO_COLUMNS    0x80fff804u /* an input without kept columns */
#define PELTO_ST_NOT_IN_BY_ORDER 0x803fc26bu /* an input's rows are not in BY order */

/* Handle kind of the reader's own diagnostics: the callback gets the
 * status as its code and, for PELTO_ST_NOT_IN_BY_ORDER, the arguments
 * (int32_t name length, const QVChar *input name, unsigned long long row
 * number within the input, from 1). */
#define PELTO_DIAG_READER 0

/* Logger indexes of the factory. */
enum {
    PELTO_LOG_ROOT = 0,
    PELTO_LOG_CALLBACK = 1, /* App.Nubrel.pelto.api.callback */
    PELTO_LOG_PRIVATE = 2,  /* App.Nubrel.pelto.api.private */
    PELTO_LOG_PUBLIC = 3,   /* App.Nubrel.pelto.api.public */
    PELTO_LOG_QVTS = 4,     /* App.Nubrel.pelto.api.qvts */
    PELTO_LOG_SQL = 5,      /* App.Nubrel.pelto.sql.any */
    PELTO_LOG_FACTORY = 6,  /* App.Nubrel.pelto.factory.all */
    PELTO_LOG_COUNT = 7
};

typedef struct PELTO_EXT PELTO_EXT;
typedef struct PELTO_INT PELTO_INT;
typedef struct PELTO_PARMS PELTO_PARMS;

/* Callbacks of the parameter block. */
typedef QVStatus (*PeltoDiagnosticFP)(void *diagnosticMsgH, QVTSHandle *handle, int32_t kind,
                                      int32_t code, va_list *args);
typedef int32_t (*PeltoRetainColumnFP)(void *retainColumnH, const QVChar *key, int64_t keylen,
                                       int64_t sqltype);

/* The parameter block: vexa fills it, peltoCreate copies it whole. */
struct PELTO_PARMS {
    QVTSHandle *conh;                  /* required: the connection every statement is made on */
    uint32_t action;                   /* PELTO_ACTION_SET or PELTO_ACTION_MERGE */
    uint32_t localOnly;                /* nonzero: always local, no ORDER BY in the per-input queries */
    uint32_t childFlags;               /* QVTS_ATTR_QVSQL_CHILD_FLAGS of every statement */
    uint32_t specialFlags;             /* QVTS_ATTR_QVSQL_SPECIAL_FLAGS of every statement */
    int64_t stmtMemLimit;              /* QVTS_ATTR_QVSQL_STMT_MEM_LIMIT of data statements */
    uint32_t xcodeWarn;                /* QVTS_ATTR_XCODE_WARN of data statements */
    uint32_t nullBehavior;             /* QVTS_ATTR_NULL_BEHAVIOR of data statements */
    QVJournal *jnlh;                   /* journal of the inner data queues */
    uint32_t createStatus;             /* out: why peltoCreate returned none */
    PeltoDiagnosticFP diagnosticMsgFP; /* required */
    void *diagnosticMsgH;              /* required */
    PeltoRetainColumnFP retainColumnFP;
    void *retainColumnH;
    void *streamSource;                /* host stream object or none */
};

/* The column-info record ColumnInfo returns; it stays the reader's. */
typedef struct PELTO_COLINFO {
    QVChar *clientname;       /* name the column is delivered under */
    int32_t clientnameLen;
    QVChar *drivername;       /* the column's name in the data source; none for flag columns */
    int32_t drivernameLen;
    int32_t type;             /* SQL type code */
    uint64_t colsize;
    int32_t colscale;
    uint32_t indsize;         /* 8, 4, 2, 1 or 0 */
    int32_t isaNullable;
    int32_t isaUnsigned;
    int32_t isaIdentity;
    int32_t hasCharset;
    int32_t cei;
    int32_t flav;             /* PELTO_COLFLAV_* */
    QVString *label;          /* LABEL text: 'text' with quotes doubled, or none */
    QVString *format;         /* FORMAT text: name w.d, or none */
    QVString *informat;       /* INFORMAT text, or none */
} PELTO_COLINFO;

/* The binding element is the table services' own. */
typedef QVTSBindInfo PELTO_BINDINFO;
/* One element of a BindArray call, under the reader's own name. */
typedef QVTSBindInfo BindInfo;
/* The column attribute request likewise. */
typedef QVTSColAttrReq PELTO_COLATTRREQ;

/* The reader's 30 methods, in table order; each takes the reader first. */
typedef struct PELTO_METHODS {
    QVStatus (*AddTable)(PELTO_INT *, const QVChar *name, int32_t len, const QVChar *dbopts,
                         int32_t dboptsLen);
    QVStatus (*AddSQL)(PELTO_INT *, const QVChar *sql, int32_t len);
    QVStatus (*AddIndsFlag)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*DropColumn)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*KeepColumn)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*RenameColumn)(PELTO_INT *, const QVChar *oldName, int32_t oldLen,
                             const QVChar *newName, int32_t newLen);
    QVStatus (*FinalizeTable)(PELTO_INT *);
    QVStatus (*WhereClause)(PELTO_INT *, const QVChar *text, int32_t len);
    QVStatus (*PartitionBy)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*OrderBy)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*IsAscending)(PELTO_INT *);
    QVStatus (*IsDescending)(PELTO_INT *);
    QVStatus (*AddFirst)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*AddLast)(PELTO_INT *, const QVChar *name, int32_t len);
    QVStatus (*AddIndsName)(PELTO_INT *, const QVChar *name, int32_t len, int32_t sqltype,
                            uint64_t colsize);
    QVStatus (*AddIndsNum)(PELTO_INT *, const QVChar *name, int32_t len, int32_t sqltype,
                           uint64_t colsize);
    QVStatus (*Prepare)(PELTO_INT *);
    QVStatus (*Execute)(PELTO_INT *);
    QVStatus (*SetStmtAttr)(PELTO_INT *, int32_t attr, uint64_t value, int32_t len);
    QVStatus (*GetStmtAttr)(PELTO_INT *, int32_t attr, void *value, int32_t buflen, int32_t *outlen);
    QVStatus (*GetInfo)(PELTO_INT *, int32_t info, void *value, int32_t buflen, int64_t *outlen);
    QVStatus (*NumResultCols)(PELTO_INT *, int32_t *count);
    PELTO_COLINFO *(*ColumnInfo)(PELTO_INT *, uint32_t column);
    QVStatus (*ColAttribute)(PELTO_INT *, uint32_t column, uint32_t field, void *value,
                             int32_t buflen, int32_t *outlen);
    QVStatus (*ColAttrArray)(PELTO_INT *, uint32_t count, PELTO_COLATTRREQ *reqs,
                             int32_t *statuses, int32_t flags);
    QVStatus (*BindArray)(PELTO_INT *, int32_t count, const PELTO_BINDINFO *elems,
                          int32_t *statuses, int32_t flags);
    QVStatus (*FetchAll)(PELTO_INT *, void *outerQueue, void *blockGenerator,
                         volatile int64_t *cancelWord);
    QVStatus (*FreeStmt)(PELTO_INT *, uint32_t option);
    QVStatus (*Cancel)(PELTO_INT *);
    QVStatus (*Destroy)(PELTO_INT *);
} PELTO_METHODS;

/* The head of every reader, all vexa reads of it: the host-object header
 * and the method table. */
typedef struct PELTO_INT_HEAD {
    char eye[4];                          /* "nevo" */
    char *name;                           /* none unless peltoCreate got a name */
    QVStatus (*genericDestroy)(PELTO_INT *);
    PELTO_METHODS m;
} PELTO_INT_HEAD;

/* The factory.  The kernel's loader and vexa read its entries by position. */
struct PELTO_EXT {
    char eye[8];                          /* "nevo" and four zero bytes */
    QVExtension *loaderExt;               /* the loader's: the loaded library */
    void (*loaderUnload)(QVExtension *);  /* the loader's: unloads it */
    QVStatus (*GetReqVersion)(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    QVStatus (*GetVersion)(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    void *unused1;
    QVStatus (*DestroyExt)(PELTO_EXT *);
    void *unused2[2];
    PELTO_INT *(*create)(PELTO_EXT *, PELTO_PARMS *parms, QVJournal *jnl, const char *name);
    QVPool *pool;                         /* "PELTO Extension" */
    QVLogger *loggers[PELTO_LOG_COUNT];
};

/* The entry the library exports: the factory, or none. */
typedef PELTO_EXT *(*PeltoEntryFP)(void *first, void *owner);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(PELTO_PARMS) == 96, "PELTO_PARMS is 96 bytes");
static_assert(offsetof(PELTO_PARMS, action) == 8);
static_assert(offsetof(PELTO_PARMS, localOnly) == 12);
static_assert(offsetof(PELTO_PARMS, childFlags) == 16);
static_assert(offsetof(PELTO_PARMS, specialFlags) == 20);
static_assert(offsetof(PELTO_PARMS, stmtMemLimit) == 24);
static_assert(offsetof(PELTO_PARMS, xcodeWarn) == 32);
static_assert(offsetof(PELTO_PARMS, nullBehavior) == 36);
static_assert(offsetof(PELTO_PARMS, jnlh) == 40);
static_assert(offsetof(PELTO_PARMS, createStatus) == 48);
static_assert(offsetof(PELTO_PARMS, diagnosticMsgFP) == 56);
static_assert(offsetof(PELTO_PARMS, diagnosticMsgH) == 64);
static_assert(offsetof(PELTO_PARMS, retainColumnFP) == 72);
static_assert(offsetof(PELTO_PARMS, retainColumnH) == 80);
static_assert(offsetof(PELTO_PARMS, streamSource) == 88);

static_assert(sizeof(PELTO_COLINFO) == 96, "PELTO_COLINFO is 96 bytes");
static_assert(offsetof(PELTO_COLINFO, clientnameLen) == 8);
static_assert(offsetof(PELTO_COLINFO, drivername) == 16);
static_assert(offsetof(PELTO_COLINFO, drivernameLen) == 24);
static_assert(offsetof(PELTO_COLINFO, type) == 28);
static_assert(offsetof(PELTO_COLINFO, colsize) == 32);
static_assert(offsetof(PELTO_COLINFO, colscale) == 40);
static_assert(offsetof(PELTO_COLINFO, indsize) == 44);
static_assert(offsetof(PELTO_COLINFO, isaNullable) == 48);
static_assert(offsetof(PELTO_COLINFO, isaUnsigned) == 52);
static_assert(offsetof(PELTO_COLINFO, isaIdentity) == 56);
static_assert(offsetof(PELTO_COLINFO, hasCharset) == 60);
static_assert(offsetof(PELTO_COLINFO, cei) == 64);
static_assert(offsetof(PELTO_COLINFO, flav) == 68);
static_assert(offsetof(PELTO_COLINFO, label) == 72);
static_assert(offsetof(PELTO_COLINFO, format) == 80);
static_assert(offsetof(PELTO_COLINFO, informat) == 88);

static_assert(sizeof(PELTO_BINDINFO) == 80, "the binding element is 80 bytes");
static_assert(offsetof(PELTO_BINDINFO, ctype) == 4);
static_assert(offsetof(PELTO_BINDINFO, bindtype) == 8);
static_assert(offsetof(PELTO_BINDINFO, target) == 16);
static_assert(offsetof(PELTO_BINDINFO, tlen) == 24);
static_assert(offsetof(PELTO_BINDINFO, len_ind) == 32);
static_assert(offsetof(PELTO_BINDINFO, cei) == 52);
static_assert(offsetof(PELTO_BINDINFO, flags) == 76);

static_assert(sizeof(PELTO_COLATTRREQ) == 48, "the column attribute request is 48 bytes");
static_assert(offsetof(PELTO_COLATTRREQ, field) == 4);
static_assert(offsetof(PELTO_COLATTRREQ, value) == 8);
static_assert(offsetof(PELTO_COLATTRREQ, buflen) == 16);
static_assert(offsetof(PELTO_COLATTRREQ, outlen) == 24);
static_assert(offsetof(PELTO_COLATTRREQ, inline_value) == 32);

static_assert(sizeof(PELTO_METHODS) == 30 * sizeof(void *), "the method table has 30 slots");
static_assert(offsetof(PELTO_INT_HEAD, name) == 8);
static_assert(offsetof(PELTO_INT_HEAD, genericDestroy) == 16);
static_assert(offsetof(PELTO_INT_HEAD, m) == 24);
static_assert(offsetof(PELTO_METHODS, Prepare) == 16 * sizeof(void *));
static_assert(offsetof(PELTO_METHODS, FetchAll) == 26 * sizeof(void *));
static_assert(offsetof(PELTO_METHODS, Destroy) == 29 * sizeof(void *));

static_assert(offsetof(PELTO_EXT, loaderExt) == 8);
static_assert(offsetof(PELTO_EXT, loaderUnload) == 16);
static_assert(offsetof(PELTO_EXT, GetReqVersion) == 24);
static_assert(offsetof(PELTO_EXT, GetVersion) == 32);
static_assert(offsetof(PELTO_EXT, DestroyExt) == 48);
static_assert(offsetof(PELTO_EXT, create) == 72);
static_assert(offsetof(PELTO_EXT, pool) == 80);
static_assert(offsetof(PELTO_EXT, loggers) == 88);
static_assert(sizeof(PELTO_EXT) == 88 + 7 * 8, "PELTO_EXT ends with seven loggers");
#endif

#endif
