/*
 * The stand-in's private handle record, shared by the common operations and
 * the two back ends (SQLite through its C API, ODBC through the driver
 * manager).
 */
#ifndef QVKERNEL_TS_INTERNAL_H
#define QVKERNEL_TS_INTERNAL_H

#include <qvkernel/tables/ts.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>

/* One bound value place, from a binding element or a bound parameter. */
struct TSBound {
    uint32_t ordinal;
    uint32_t ctype;
    uint64_t target;   /* offset (or address) of the value; QVTS_NO_OFFSET: none */
    int64_t tlen;
    uint64_t ind;      /* offset (or address) of the indicator; QVTS_NO_OFFSET: none */
    int32_t indsize;   /* 1, 2, 4 or 8 */
    int32_t cei;
    int32_t sqltype;   /* parameters */
    int32_t digits;
    uint64_t colsize;
};

/* Bound places of one kind, kept in ordinal order (one per ordinal). */
struct TSBindSet {
    TSBound *v;
    int32_t n;
    int32_t cap;
};

/* A kept attribute: the system's own numbers, and settings made before a
 * back end exists. */
struct TSKeptAttr {
    int32_t attr;
    int32_t len;       /* length code or byte length of bytes */
    uint64_t value;
    void *bytes;       /* copy of a byte or text value, or null */
};
struct TSKept {
    TSKeptAttr *v;
    int32_t n;
    int32_t cap;
};

/* What every statement keeps in common, whatever its back end. */
struct TSStmtCommon {
    uint64_t rowBindType;        /* 0: column-wise */
    uint64_t *rowBindOffsetPtr;
    uint32_t *rowStatus;
    uint32_t *rowsFetched;
    uint64_t rowArraySize;
    uint64_t paramBindType;
    uint64_t *paramBindOffsetPtr;
    uint32_t *paramStatus;
    uint32_t *paramsProcessed;
    uint64_t paramsetSize;
    uint64_t maxRows;
    int32_t outputNts;
    int32_t cancel;              /* set by Cancel from any thread; read between rowsets */
    uint32_t bindEpoch;          /* grows whenever a binding changes */
    uint64_t resultRows;         /* rows fetched since the statement last ran: a row's number in messages */
    TSBindSet cols;
    TSBindSet params;
    struct TSHandle *bulk;       /* the insert statement of bulk addition, or null */
    struct TSHandle *bulkOwner;  /* of that insert statement: the cursor it serves */
    int64_t bulkRows;            /* rows offered to bulk addition (the test hook counts them) */
    bool bulkJoined;             /* in the connection's transaction of bulk additions */
    char32_t *bulkText;          /* the text the kept insert statement was made from */
    size_t bulkTextLen;
    uint32_t bulkEpoch;          /* bindEpoch when it was made */
};

struct TSHandle;

/* Hooks of a back end that the common operations call. */
struct TSBackendHooks {
    const char *name;
    void (*release)(TSHandle *h);                 /* frees the back end's state of a handle */
    QVStatus (*closeCursor)(TSHandle *stmt);
    QVStatus (*unprepare)(TSHandle *stmt);
    /* Attributes the back end knows (below the system's own numbers); null: kept. */
    QVStatus (*setAttr)(TSHandle *h, int32_t attr, uint64_t value, int32_t len);
    /* 1 when answered, 0 when the common code should answer from what it keeps. */
    int (*getAttr)(TSHandle *h, int32_t attr, void *value, int32_t buflen, int64_t *outlen, QVStatus *st);
    /* Fills the own table of a new statement of this connection. */
    QVStatus (*newStmt)(TSHandle *conn, TSHandle *stmt);
    /* A statement joins (join) or leaves the connection's transaction of
     * bulk additions; null: every bulk addition commits by itself. */
    QVStatus (*bulkTransaction)(TSHandle *stmt, bool join);
    /* The insert statement of bulk addition may serve every call while the
     * bindings and the statement text stay the same. */
    bool keepsBulkInsert;
    /* Adds the rows of a bulk addition the back end's own faster way:
     * 1 when every row was added, 0 when none was (the insert statement
     * then adds them), -1 when rows did not reach the table (a diagnostic
     * on the statement); null: always the insert statement. */
    int (*bulkCopy)(TSHandle *stmt);
    /* The end of a statement's bulk addition: rows the back end still
     * holds are in, or a failure; null: nothing to end. */
    QVStatus (*bulkFinish)(TSHandle *stmt);
};

struct TSHandle {
    QVTSHandle pub;        /* first: the public head */
    QVTSOps own;
    QVTSOps fb;
    QVPool *pool;                /* environments: holds the diagnostics areas of the handles */
    TSKept kept;
    const TSBackendHooks *hooks; /* null until connected */
    void *be;                    /* back end state */
    TSHandle *firstChild;        /* connections of an environment, statements of a connection */
    TSHandle *nextSibling;
    TSHandle *parent;
    TSStmtCommon st;             /* statements only */
    void *odbcEnv;               /* environments: the driver manager's environment, made on first use */
    int32_t dialect;             /* connections: TSDialect of the database */
};

/* Holds a connection's lock for the life of one operation. */
class TSHold {
  public:
    explicit TSHold(pthread_mutex_t *mu) : mu_(mu) { pthread_mutex_lock(mu_); }
    ~TSHold() { pthread_mutex_unlock(mu_); }
    TSHold(const TSHold &) = delete;
    TSHold &operator=(const TSHold &) = delete;

  private:
    pthread_mutex_t *mu_;
};

/* A connection's lock that its operations may take again while they hold
 * it (they call hooks that take it too). */
void tsInitRecursiveLock(pthread_mutex_t *mu);

enum TSDialect { TS_DIALECT_ANSI = 0, TS_DIALECT_SQLITE, TS_DIALECT_POSTGRES };

inline TSHandle *tsH(QVTSHandle *h) { return reinterpret_cast<TSHandle *>(h); }
inline TSHandle *tsCtx(void *ctx) { return static_cast<TSHandle *>(ctx); }
inline int32_t tsBaseKind(int32_t kind) { return kind > 30 ? kind - 30 : kind; }

/* Fills the common (fallback) table of a handle; its context is the handle. */
void tsFillCommonOps(TSHandle *h);

/* Allocates a statement handle on a connection (common part; the back end
 * fills its own table through newStmt). */
QVStatus tsNewStmt(TSHandle *conn, QVTSHandle **out);

/* Kept attributes. */
QVStatus tsKeepAttr(TSHandle *h, int32_t attr, uint64_t value, int32_t len);
const TSKeptAttr *tsKeptAttr(const TSHandle *h, int32_t attr);

/* Writes an integer answer by its length code (or a byte length of 1, 2, 4, 8). */
QVStatus tsPutInteger(int64_t v, void *value, int32_t buflen, int64_t *outlen);
/* Writes a QVChar text answer into a byte buffer, NUL-terminated; 01004 when cut. */
QVStatus tsPutText(TSHandle *h, const QVChar *text, int64_t len, void *value, int64_t buflen, int64_t *outlen);
QVStatus tsPutTextC(TSHandle *h, const char *utf8, void *value, int64_t buflen, int64_t *outlen);

/* Column attributes the stand-in answers itself for a column of an SQL type:
 * 1 when answered (status in *st). */
int tsCommonColAttr(TSHandle *h, int32_t sqltype, uint32_t field, void *value, int64_t buflen, int32_t *outlen,
                    QVStatus *st);

/* Bulk addition (fallback entry) and the release of its insert statement. */
QVStatus tsBulkOperations(void *ctx, int32_t operation);
/* Whether a connection says it adds rows in bulk (information item 146):
 * always, unless the test hook QVTS_TEST_NO_BULK_ADD is set, which makes it
 * a data source without bulk addition. */
bool tsBulkAddOffered();
void tsBulkRelease(TSHandle *h);
/* A statement that is released leaves the transaction of bulk additions. */
QVStatus tsBulkEnd(TSHandle *h);

/* Cancel flag: taken (and cleared) between rowsets. */
bool tsTakeCancel(TSHandle *stmt);
void tsClearCancel(TSHandle *stmt);

/* Registers the handle with its parent's child list / removes it. */
void tsLinkChild(TSHandle *parent, TSHandle *child);
void tsUnlinkChild(TSHandle *child);
TSHandle *tsFirstChild(TSHandle *parent);

#endif
