/*
 * The embedded back end: SQLite through its own C API.  Fetched values go
 * straight from sqlite3_column_* into the caller's row layout; array
 * parameters are bound row by row from the caller's rows, inside one
 * savepoint, so an array execute stores every row or none.
 */
#include "ts/ts_backends.h"
#include "ts/ts_convert.h"
#include "ts/ts_dialect.h"
#include "ts/ts_diag.h"
#include "ts/ts_many_rows.h"
#include "kernel.h"
#include "ts/ts_text.h"

#include <sqlite3.h>

#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>
#include <type_traits>

namespace {

/* The database is opened without SQLite's own locking: every operation
 * holds the connection's lock instead, once per call rather than once per
 * value read. */
struct SqliteConn {
    sqlite3 *db;
    bool manualCommit;
    int32_t bulkUsers;  /* statements in the transaction of bulk additions */
    bool bulkBegun;     /* that transaction was begun here */
    pthread_mutex_t mu;
};

struct SqliteStmt {
    sqlite3_stmt *stmt;
    int32_t ncols;
    bool executed;
    bool rowPending; /* the last step gave a row not yet fetched */
    int64_t rowCount;
    TSScratch *scratch; /* one text buffer per parameter of a statement run */
    int32_t nscratch;
    /* An INSERT of one VALUES row of markers runs an array of parameter
     * rows many rows a statement: the same text with the row repeated,
     * prepared once for each number of rows it is used with. */
    int32_t valuesAt; /* where the VALUES row starts in the text; 0: unchecked, -1: not such an insert */
    int32_t valuesEnd;
    sqlite3_stmt *multi[2];
    int32_t multiRows[2];
    sqlite3_stmt *fromRows; /* the same insert reading the caller's rows */
    int8_t fromRowsState;   /* 0: not tried, 1: prepared, -1: cannot be */
    /* Per column of a query, once asked: the storage class of the first
     * row's value (SQLITE_INTEGER ... SQLITE_NULL), which a column without
     * a declared type (count(*), sum(x)) takes as its type. */
    int8_t *firstRowClass;
    struct FetchPlace *fetchPlaces; /* the bound columns of the last fetch */
    int32_t nfetchPlaces;
    /* A query that scans its rows in the order it gives them runs as the
     * same query handing each row to qvts_fetch_rows, which stores it
     * straight into the caller's rowset: one step a rowset instead of a
     * step and a call a value a row. */
    sqlite3_stmt *intoRows;
    int8_t intoRowsState; /* 0: not tried, 1: prepared, -1: cannot be */
    bool intoRunning;     /* the execution runs on intoRows */
    int intoPrepares;     /* SQLite's count of intoRows's prepares when its program was looked at */
    struct FetchRows *fetchRows; /* what qvts_fetch_rows stores into, bound to intoRows */
};

SqliteConn *conn(TSHandle *h) { return static_cast<SqliteConn *>(tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC ? h->be : tsH(h->pub.conn)->be); }
SqliteStmt *stmt(TSHandle *h) { return static_cast<SqliteStmt *>(h->be); }

/* The statement an execution steps: the query, or the same query storing
 * its rows through qvts_fetch_rows. */
sqlite3_stmt *running(const SqliteStmt *s) { return s->intoRunning ? s->intoRows : s->stmt; }

/* Holds the connection's lock for the life of one operation. */
struct Hold : TSHold {
    explicit Hold(TSHandle *h) : TSHold(&conn(h)->mu) {}
};

const char *stateOf(int rc, const char *msg) {
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: return "23000";
    case SQLITE_NOMEM: return "HY001";
    case SQLITE_CANTOPEN: return "08001";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "HYT00";
    case SQLITE_TOOBIG: return "22001";
    case SQLITE_MISMATCH: return "22018";
    case SQLITE_INTERRUPT: return "HY008";
    case SQLITE_RANGE: return "07009";
    case SQLITE_READONLY: return "25000";
    default: break;
    }
    if (msg) {
        if (!std::strncmp(msg, "no such table", 13)) return "42S02";
        if (!std::strncmp(msg, "no such column", 14)) return "42S22";
        if (std::strstr(msg, "already exists")) return "42S01";
        if (std::strstr(msg, "syntax error") || std::strstr(msg, "incomplete input")) return "42000";
    }
    return "HY000";
}

QVStatus fail(TSHandle *h, sqlite3 *db, int rc) {
    const char *msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    tsDiagAddf(h, stateOf(rc, msg), static_cast<uint32_t>(rc), "%s", msg);
    return QVTS_ERROR;
}

bool execSql(TSHandle *h, sqlite3 *db, const char *sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    fail(h, db, rc);
    return false;
}

void finalize(SqliteStmt *s) {
    if (s->stmt) sqlite3_finalize(s->stmt);
    s->stmt = nullptr;
    std::free(s->firstRowClass);
    s->firstRowClass = nullptr;
    for (int i = 0; i < 2; i++) {
        if (s->multi[i]) sqlite3_finalize(s->multi[i]);
        s->multi[i] = nullptr;
        s->multiRows[i] = 0;
    }
    if (s->fromRows) sqlite3_finalize(s->fromRows);
    s->fromRows = nullptr;
    s->fromRowsState = 0;
    if (s->intoRows) sqlite3_finalize(s->intoRows);
    s->intoRows = nullptr;
    s->intoRowsState = 0;
    s->intoRunning = false;
    s->valuesAt = 0;
    s->ncols = 0;
    s->executed = false;
    s->rowPending = false;
    s->rowCount = -1;
}

/* ---- hooks ------------------------------------------------------------------ */

void release(TSHandle *h) {
    if (!h->be) return;
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC) {
        SqliteConn *c = static_cast<SqliteConn *>(h->be);
        pthread_mutex_lock(&c->mu);
        sqlite3_close_v2(c->db);
        pthread_mutex_unlock(&c->mu);
        pthread_mutex_destroy(&c->mu);
        std::free(c);
    } else {
        SqliteStmt *s = stmt(h);
        {
            Hold hold(h);
            finalize(s);
        }
        for (int32_t i = 0; i < s->nscratch; i++) tsScratchFree(&s->scratch[i]);
        std::free(s->scratch);
        std::free(s->fetchPlaces);
        std::free(s->fetchRows);
        std::free(s);
    }
    h->be = nullptr;
}

QVStatus closeCursor(TSHandle *h) {
    Hold hold(h);
    SqliteStmt *s = stmt(h);
    if (s->stmt && s->executed) sqlite3_reset(running(s));
    s->executed = false;
    s->rowPending = false;
    return 0;
}

QVStatus unprepare(TSHandle *h) {
    Hold hold(h);
    finalize(stmt(h));
    return 0;
}

QVStatus setAttr(TSHandle *h, int32_t attr, uint64_t value, int32_t) {
    Hold hold(h);
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC && attr == QVTS_ATTR_AUTOCOMMIT) {
        SqliteConn *c = conn(h);
        bool manual = value == 0;
        // Turning autocommit back on commits the open transaction.
        if (!manual && c->manualCommit && !sqlite3_get_autocommit(c->db) && !execSql(h, c->db, "COMMIT"))
            return QVTS_ERROR;
        c->manualCommit = manual;
    }
    return 0;
}

int getAttr(TSHandle *h, int32_t attr, void *value, int32_t buflen, int64_t *outlen, QVStatus *st) {
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_DBC) return 0;
    if (attr == QVTS_ATTR_AUTOCOMMIT) {
        *st = tsPutInteger(conn(h)->manualCommit ? 0 : 1, value, buflen, outlen);
        return 1;
    }
    if (attr == QVTS_ATTR_CURRENT_CATALOG) {
        // The database a connection opens is SQLite's "main".
        *st = tsPutTextC(h, "main", value, buflen, outlen);
        return 1;
    }
    return 0;
}

QVStatus newStmt(TSHandle *c, TSHandle *s);

/* Bulk additions in autocommit mode share one transaction: begun by the
 * first statement that adds rows, committed when the last one leaves (a
 * COMMIT or ROLLBACK of the program's own in between ends it early). */
QVStatus bulkTransaction(TSHandle *h, bool join) {
    Hold hold(h);
    SqliteConn *c = conn(h);
    if (join) {
        if (c->bulkUsers++ == 0 && !c->manualCommit && sqlite3_get_autocommit(c->db))
            c->bulkBegun = execSql(h, c->db, "BEGIN");
        return 0;
    }
    if (--c->bulkUsers > 0 || !c->bulkBegun) return 0;
    c->bulkBegun = false;
    if (sqlite3_get_autocommit(c->db)) return 0;
    if (execSql(h, c->db, "COMMIT")) return 0;
    // A commit that failed (another session's lock held past the busy
    // timeout) leaves the transaction open: its rows go now, so that the
    // connection's next statements (the drop of the table) are not held in
    // a transaction that never ends.
    sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return QVTS_ERROR;
}

const TSBackendHooks kHooks = {"SQLite", release, closeCursor, unprepare, setAttr, getAttr, newStmt, bulkTransaction, true, nullptr,
                               nullptr};

/* ---- statements ----------------------------------------------------------------- */

QVStatus prepareText(TSHandle *h, const QVChar *text, int64_t len, bool direct) {
    SqliteStmt *s = stmt(h);
    if (!text) {
        tsDiagAddf(h, "HY009", 0, "No statement text was given.");
        return QVTS_ERROR;
    }
    if (len == QVTS_NTS) len = tsQVLen(text);
    finalize(s);
    // An insert kept for the bulk additions of the old statement's rows
    // does not serve the new one.
    if (h->st.bulk) tsBulkRelease(h);
    size_t bytes = 0;
    char *sql = qvk_QVToUtf8(text, static_cast<size_t>(len), &bytes);
    if (!sql) return QV_NOMEM;
    sqlite3 *db = conn(h)->db;
    const char *tail = sql;
    QVStatus st = 0;
    // Direct execution runs every statement of the text; the last one stays.
    for (;;) {
        int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(sql + bytes - tail), &s->stmt, &tail);
        if (rc != SQLITE_OK) {
            st = fail(h, db, rc);
            break;
        }
        while (*tail == ' ' || *tail == '\t' || *tail == '\n' || *tail == '\r' || *tail == ';') tail++;
        if (!*tail) break;
        if (!direct) {
            finalize(s);
            tsDiagAddf(h, "42000", 0, "A prepared text may hold only one statement.");
            st = QVTS_ERROR;
            break;
        }
        if (s->stmt) {
            rc = sqlite3_step(s->stmt);
            if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                st = fail(h, db, rc);
                finalize(s);
                break;
            }
            finalize(s);
        }
    }
    std::free(sql);
    if (st) return st;
    if (!s->stmt) {
        tsDiagAddf(h, "42000", 0, "The statement text is empty.");
        return QVTS_ERROR;
    }
    s->ncols = sqlite3_column_count(s->stmt);
    return 0;
}

QVStatus opPrepare(void *ctx, const QVChar *text, int64_t len) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    return prepareText(h, text, len, false);
}

/* QVChar text as UTF-8 in a parameter's scratch buffer. */
bool utf8Of(TSScratch *sc, const QVChar *t, int64_t n, int64_t *bytes) {
    if (!tsScratchReserve(sc, static_cast<size_t>(n) * 4 + 1)) return false;
    char *out = sc->p;
    // ASCII text (the common case) a unit a byte, in one pass with no
    // early exit that the compiler can run many units a step; text with
    // any other unit is converted again over it.
    QVChar all = 0;
    for (int64_t i = 0; i < n; i++) {
        all |= t[i];
        out[i] = static_cast<char>(t[i]);
    }
    *bytes = all >= 0x80 ? tsQVToUtf8(t, n, out, static_cast<int64_t>(sc->cap)) : n;
    return true;
}

/* Parameter b of row k of the caller's parameter rows as SQLite takes it:
 * null, an integer, a double, UTF-8 text or bytes (QVChar text and dates
 * converted into sc, which holds them until its next use).  0, QV_NOMEM,
 * or QVTS_ERROR for a C type that is not known. */
QVStatus paramValue(const TSBound &b, const TSRowset &r, uint64_t k, TSScratch *sc, TSValue *v) {
    const char *val = b.target == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.target, r.rowlen, static_cast<uint64_t>(b.tlen), k);
    const char *ind = b.ind == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.ind, r.rowlen, static_cast<uint64_t>(b.indsize), k);
    int64_t lenind = ind ? tsLoadIndicator(ind, b.indsize) : QVTS_NTS;
    // The common C types go straight from the caller's row.
    if (lenind == QVTS_NULL_DATA || !val) {
        v->kind = TSV_NULL;
        return 0;
    }
    if (b.ctype == QVTS_C_SINTEGER) {
        int32_t t;
        std::memcpy(&t, val, 4);
        v->kind = TSV_INT;
        v->i = t;
        return 0;
    }
    if (b.ctype == QVTS_C_SBIGINT || b.ctype == QVTS_C_DOUBLE) {
        std::memcpy(b.ctype == QVTS_C_DOUBLE ? static_cast<void *>(&v->d) : static_cast<void *>(&v->i), val, 8);
        v->kind = b.ctype == QVTS_C_DOUBLE ? TSV_DOUBLE : TSV_INT;
        return 0;
    }
    if (!tsLoadValue(b, val, ind, v)) return QVTS_ERROR;
    if (v->kind == TSV_QV) {
        int64_t n;
        if (!utf8Of(sc, static_cast<const QVChar *>(v->p), v->n, &n)) return QV_NOMEM;
        v->kind = TSV_UTF8;
        v->p = sc->p;
        v->n = n;
    } else if (v->kind != TSV_NULL && v->kind != TSV_INT && v->kind != TSV_DOUBLE && v->kind != TSV_UTF8 &&
               v->kind != TSV_BYTES) {
        if (!tsScratchReserve(sc, 48)) return QV_NOMEM;
        v->n = tsFormatDateTime(*v, sc->p);
        v->kind = TSV_UTF8;
        v->p = sc->p;
    }
    return 0;
}

/* Binds parameter values from row k of the caller's parameter rows to the
 * markers of stmt from first + 1 on, converted text in scratch[0..n). */
QVStatus bindRow(TSHandle *h, sqlite3_stmt *stmt, TSScratch *scratch, const TSRowset &r, uint64_t k, int first) {
    const TSBindSet &ps = h->st.params;
    for (int32_t i = 0; i < ps.n; i++) {
        const TSBound &b = ps.v[i];
        int idx = first + static_cast<int>(b.ordinal);
        TSValue v;
        if (QVStatus st = paramValue(b, r, k, &scratch[i], &v)) {
            if (st == QV_NOMEM) return st;
            tsDiagAddf(h, "HY003", 0, "Parameter %u has a C type that is not known.", b.ordinal);
            return QVTS_ERROR;
        }
        int rc;
        switch (v.kind) {
        case TSV_INT: rc = sqlite3_bind_int64(stmt, idx, v.i); break;
        case TSV_DOUBLE: rc = sqlite3_bind_double(stmt, idx, v.d); break;
        case TSV_UTF8: rc = sqlite3_bind_text(stmt, idx, static_cast<const char *>(v.p), static_cast<int>(v.n), SQLITE_STATIC); break;
        case TSV_BYTES: rc = sqlite3_bind_blob(stmt, idx, v.p, static_cast<int>(v.n), SQLITE_STATIC); break;
        default: rc = sqlite3_bind_null(stmt, idx); break;
        }
        if (rc != SQLITE_OK) return fail(h, conn(h)->db, rc);
    }
    return 0;
}

QVStatus stepOnce(TSHandle *h, SqliteStmt *s, sqlite3 *db) {
    int rc = sqlite3_step(running(s));
    if (rc == SQLITE_ROW) {
        s->rowPending = true;
        s->rowCount = -1;
        return 0;
    }
    if (rc == SQLITE_DONE) {
        s->rowPending = false;
        s->rowCount = s->ncols ? -1 : sqlite3_changes64(db);
        return 0;
    }
    QVStatus st = fail(h, db, rc);
    sqlite3_reset(running(s));
    return st;
}

/* Makes room for n text buffers. */
bool reserveScratch(SqliteStmt *s, int32_t n) {
    if (n <= s->nscratch) return true;
    auto *sc = static_cast<TSScratch *>(std::realloc(s->scratch, sizeof(TSScratch) * static_cast<size_t>(n)));
    if (!sc) return false;
    for (int32_t i = s->nscratch; i < n; i++) sc[i] = TSScratch{};
    s->scratch = sc;
    s->nscratch = n;
    return true;
}

/* How many rows a statement an array of parameter rows runs with: 0 when
 * the statement is not an insert of one VALUES row of its markers. */
int32_t rowsPerStatement(TSHandle *h, SqliteStmt *s, sqlite3 *db) {
    constexpr int32_t kRows = 256;
    const TSBindSet &ps = h->st.params;
    if (s->valuesAt == 0) {
        bool plain = ps.n > 0 && sqlite3_bind_parameter_count(s->stmt) == ps.n;
        for (int32_t i = 0; plain && i < ps.n; i++) plain = ps.v[i].ordinal == static_cast<uint32_t>(i + 1);
        if (!plain || !tsFindValuesRow(sqlite3_sql(s->stmt), ps.n, &s->valuesAt, &s->valuesEnd)) s->valuesAt = -1;
    }
    if (s->valuesAt < 0) return 0;
    int32_t byLimit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / ps.n;
    int32_t rows = byLimit < kRows ? byLimit : kRows;
    return rows >= 2 ? rows : 0;
}

/* The statement of `rows` VALUES rows, prepared once and kept in its
 * slot: 0 for whole blocks, 1 for the rest of an array. */
sqlite3_stmt *multiStatement(SqliteStmt *s, sqlite3 *db, int32_t rows, int slot) {
    if (s->multiRows[slot] == rows) return s->multi[slot];
    size_t len = 0;
    char *text = tsManyRowsText(sqlite3_sql(s->stmt), s->valuesAt, s->valuesEnd, rows, &len);
    if (!text) return nullptr;
    if (s->multi[slot]) sqlite3_finalize(s->multi[slot]);
    s->multi[slot] = nullptr;
    s->multiRows[slot] = 0;
    int rc = sqlite3_prepare_v2(db, text, static_cast<int>(len), &s->multi[slot], nullptr);
    std::free(text);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s->multi[slot]);
        s->multi[slot] = nullptr;
        return nullptr;
    }
    s->multiRows[slot] = rows;
    return s->multi[slot];
}

/* ---- array inserts read from the caller's rows --------------------------------- */

/* An array of parameter rows of an INSERT of one VALUES row runs as one
 * INSERT ... SELECT c0, c1, ... FROM qvts_param_rows(?), the table-valued
 * function over the caller's rows: its argument is the rows' description,
 * bound as a pointer of its own type (no SQL text can pass one; without it
 * the table is empty), and each column hands its value of the current row
 * straight to SQLite, without a bind call a value.  A table of more
 * columns than it has runs with VALUES rows instead. */
constexpr char kParamRows[] = "qvts_param_rows";
constexpr int32_t kParamRowsColumns = 128;

struct ParamRowsCursor;

struct ParamPlace;

/* How a column of the caller's rows reaches SQLite, chosen once a run for
 * the column's C type and indicator width: the common numbers of rows laid
 * out row by row straight from their place, the rest through paramValue. */
using ParamColumn = void (*)(const ParamRowsCursor &c, const ParamPlace &p, sqlite3_context *ctx);

/* A parameter's column: its entry, and its places in a row laid out row
 * by row (its bound value's, read once a run). */
struct ParamPlace {
    ParamColumn column;
    uint64_t target;
    uint64_t ind;
    int32_t indsize;
    int32_t index; /* in the bind set */
};

struct ParamRows {
    const TSBindSet *params;
    TSRowset rows;
    TSScratch *scratch;       /* one a parameter: its text lives until its next value */
    const ParamPlace *places; /* one a parameter */
};

struct ParamRowsCursor {
    sqlite3_vtab_cursor base;
    const ParamRows *source;
    uint64_t k;
    const char *row; /* row k, laid out row by row */
};

void paramGeneral(const ParamRowsCursor &c, const ParamPlace &p, sqlite3_context *ctx) {
    const ParamRows *src = c.source;
    const int32_t col = p.index;
    TSValue v;
    if (QVStatus st = paramValue(src->params->v[col], src->rows, c.k, &src->scratch[col], &v)) {
        // The statement fails; the rows then run one at a time, which
        // reports the row at fault.
        if (st == QV_NOMEM) sqlite3_result_error_nomem(ctx);
        else sqlite3_result_error(ctx, "A parameter has a C type that is not known.", -1);
        return;
    }
    switch (v.kind) {
    case TSV_INT: sqlite3_result_int64(ctx, v.i); break;
    case TSV_DOUBLE: sqlite3_result_double(ctx, v.d); break;
    case TSV_UTF8: sqlite3_result_text(ctx, static_cast<const char *>(v.p), static_cast<int>(v.n), SQLITE_STATIC); break;
    case TSV_BYTES: sqlite3_result_blob(ctx, v.p, static_cast<int>(v.n), SQLITE_STATIC); break;
    default: sqlite3_result_null(ctx); break;
    }
}

/* A number of C type T from its place in the current row (null where its
 * indicator of IndSize bytes says so; 0: it has none). */
template <typename T, int32_t IndSize> void paramNumber(const ParamRowsCursor &c, const ParamPlace &p, sqlite3_context *ctx) {
    if (IndSize != 0 && tsLoadIndicator(c.row + p.ind, IndSize) == QVTS_NULL_DATA) {
        sqlite3_result_null(ctx);
        return;
    }
    T x;
    std::memcpy(&x, c.row + p.target, sizeof x);
    if constexpr (std::is_floating_point_v<T>) sqlite3_result_double(ctx, x);
    else sqlite3_result_int64(ctx, x);
}

/* QVChar text with its length in bytes from its place in the current row,
 * as UTF-8 in the column's scratch buffer. */
void paramText(const ParamRowsCursor &c, const ParamPlace &p, sqlite3_context *ctx) {
    const int64_t len = tsLoadIndicator(c.row + p.ind, p.indsize);
    if (len < 0) {
        // Null, or text measured to its terminating NUL.
        paramGeneral(c, p, ctx);
        return;
    }
    TSScratch *sc = &c.source->scratch[p.index];
    int64_t n = 0;
    if (!utf8Of(sc, reinterpret_cast<const QVChar *>(c.row + p.target), len / 4, &n)) sqlite3_result_error_nomem(ctx);
    else sqlite3_result_text(ctx, sc->p, static_cast<int>(n), SQLITE_STATIC);
}

/* The entry of a number of C type T for its indicator width (any other
 * width reads 8 bytes, as tsLoadIndicator does). */
template <typename T> ParamColumn numberColumn(const TSBound &b) {
    if (b.ind == QVTS_NO_OFFSET) return paramNumber<T, 0>;
    switch (b.indsize) {
    case 1: return paramNumber<T, 1>;
    case 2: return paramNumber<T, 2>;
    case 4: return paramNumber<T, 4>;
    default: return paramNumber<T, 8>;
    }
}

/* The columns of the parameters of rows laid out row by row. */
void planColumns(const TSBindSet &ps, const TSRowset &r, ParamPlace *places) {
    for (int32_t i = 0; i < ps.n; i++) {
        const TSBound &b = ps.v[i];
        ParamPlace &p = places[i];
        p = ParamPlace{paramGeneral, b.target, b.ind, b.indsize, i};
        if (!r.rowlen || b.target == QVTS_NO_OFFSET) continue;
        ParamColumn number = b.ctype == QVTS_C_SINTEGER ? numberColumn<int32_t>(b)
                             : b.ctype == QVTS_C_SBIGINT ? numberColumn<int64_t>(b)
                             : b.ctype == QVTS_C_DOUBLE  ? numberColumn<double>(b)
                                                         : nullptr;
        if (number) p.column = number;
        else if (b.ctype == QVTS_C_QVCHAR && b.ind != QVTS_NO_OFFSET) p.column = paramText;
    }
}

/* n zero bytes from SQLite's allocator (which frees what a module gives it). */
void *zeroedBySqlite(size_t n) {
    void *p = sqlite3_malloc64(n);
    if (p) std::memset(p, 0, n);
    return p;
}

int paramRowsConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **out, char **) {
    char schema[24 + kParamRowsColumns * 6];
    int n = std::snprintf(schema, sizeof schema, "CREATE TABLE x(");
    for (int32_t i = 0; i < kParamRowsColumns; i++)
        n += std::snprintf(schema + n, sizeof schema - static_cast<size_t>(n), "c%d, ", static_cast<int>(i));
    std::snprintf(schema + n, sizeof schema - static_cast<size_t>(n), "rows HIDDEN)");
    int rc = sqlite3_declare_vtab(db, schema);
    if (rc != SQLITE_OK) return rc;
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    auto *t = static_cast<sqlite3_vtab *>(zeroedBySqlite(sizeof(sqlite3_vtab)));
    if (!t) return SQLITE_NOMEM;
    *out = t;
    return SQLITE_OK;
}

int paramRowsDisconnect(sqlite3_vtab *t) {
    sqlite3_free(t);
    return SQLITE_OK;
}

/* Only a scan given the rows' argument reads rows. */
int paramRowsBestIndex(sqlite3_vtab *, sqlite3_index_info *info) {
    for (int i = 0; i < info->nConstraint; i++) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn == kParamRowsColumns && c.op == SQLITE_INDEX_CONSTRAINT_EQ && c.usable) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int paramRowsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out) {
    auto *c = static_cast<ParamRowsCursor *>(zeroedBySqlite(sizeof(ParamRowsCursor)));
    if (!c) return SQLITE_NOMEM;
    *out = &c->base;
    return SQLITE_OK;
}

int paramRowsClose(sqlite3_vtab_cursor *c) {
    sqlite3_free(c);
    return SQLITE_OK;
}

int paramRowsFilter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv) {
    auto *c = reinterpret_cast<ParamRowsCursor *>(base);
    c->source = idxNum == 1 && argc == 1 ? static_cast<const ParamRows *>(sqlite3_value_pointer(argv[0], kParamRows)) : nullptr;
    c->k = 0;
    c->row = c->source ? reinterpret_cast<const char *>(c->source->rows.base) : nullptr;
    return SQLITE_OK;
}

int paramRowsNext(sqlite3_vtab_cursor *base) {
    auto *c = reinterpret_cast<ParamRowsCursor *>(base);
    c->k++;
    c->row += c->source->rows.rowlen;
    return SQLITE_OK;
}

int paramRowsEof(sqlite3_vtab_cursor *base) {
    auto *c = reinterpret_cast<ParamRowsCursor *>(base);
    return !c->source || c->k >= c->source->rows.nrows;
}

int paramRowsColumn(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int col) {
    auto *c = reinterpret_cast<ParamRowsCursor *>(base);
    const ParamRows *src = c->source;
    if (!src || col >= src->params->n) sqlite3_result_null(ctx);
    else src->places[col].column(*c, src->places[col], ctx);
    return SQLITE_OK;
}

int paramRowsRowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<ParamRowsCursor *>(base)->k);
    return SQLITE_OK;
}

const sqlite3_module kParamRowsModule = {
    0, nullptr, paramRowsConnect, paramRowsBestIndex, paramRowsDisconnect, nullptr, paramRowsOpen, paramRowsClose,
    paramRowsFilter, paramRowsNext, paramRowsEof, paramRowsColumn, paramRowsRowid, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

/* The INSERT reading its rows from qvts_param_rows, prepared once; null
 * when the statement cannot take it. */
sqlite3_stmt *rowsFromStatement(SqliteStmt *s, sqlite3 *db, int32_t columns) {
    if (s->fromRowsState == 0) {
        s->fromRowsState = -1;
        if (columns > kParamRowsColumns) return nullptr;
        size_t len = 0;
        char *text = tsRowsFromText(sqlite3_sql(s->stmt), s->valuesAt, columns, kParamRows, &len);
        if (!text) return nullptr;
        int rc = sqlite3_prepare_v2(db, text, static_cast<int>(len), &s->fromRows, nullptr);
        std::free(text);
        if (rc != SQLITE_OK || !s->fromRows || sqlite3_bind_parameter_count(s->fromRows) != 1) {
            sqlite3_finalize(s->fromRows);
            s->fromRows = nullptr;
            return nullptr;
        }
        s->fromRowsState = 1;
    }
    return s->fromRows;
}

/* Runs every row of an array of parameter rows as one INSERT ... SELECT of
 * the caller's rows: 1 when it ran, 0 when it failed (the caller rolls the
 * rows back and runs them one at a time), -1 when the statement cannot take
 * it. */
int runRowsFrom(TSHandle *h, SqliteStmt *s, sqlite3 *db, const TSRowset &r, int64_t *changes) {
    const TSBindSet &ps = h->st.params;
    sqlite3_stmt *m = rowsFromStatement(s, db, ps.n);
    if (!m) return -1;
    if (!reserveScratch(s, ps.n)) return 0;
    ParamPlace places[kParamRowsColumns];
    planColumns(ps, r, places);
    ParamRows rows{&ps, r, s->scratch, places};
    if (sqlite3_bind_pointer(m, 1, &rows, kParamRows, nullptr) != SQLITE_OK) return -1;
    int rc = sqlite3_step(m);
    if (rc != SQLITE_DONE) fail(h, db, rc);
    sqlite3_reset(m);
    sqlite3_clear_bindings(m);
    if (rc != SQLITE_DONE) return 0;
    *changes += sqlite3_changes64(db);
    return 1;
}

/* Runs every row of an array of parameter rows, `per` rows a statement
 * (the last statement takes what is left).  False when a statement fails,
 * with its reason recorded: the caller rolls the rows back and runs them
 * one at a time, which finds the row at fault and reports it. */
bool runManyRows(TSHandle *h, SqliteStmt *s, sqlite3 *db, const TSRowset &r, uint64_t sets, int32_t per,
                 int64_t *changes) {
    const int32_t n = h->st.params.n;
    if (!reserveScratch(s, per * n)) return false;
    for (uint64_t k = 0; k < sets;) {
        uint64_t left = sets - k;
        int32_t rows = left < static_cast<uint64_t>(per) ? static_cast<int32_t>(left) : per;
        if (rows == 1) {
            // One row left: the statement of one row does it.
            if (bindRow(h, s->stmt, s->scratch, r, k, 0)) return false;
            int rc = sqlite3_step(s->stmt);
            if (rc != SQLITE_DONE) fail(h, db, rc);
            sqlite3_reset(s->stmt);
            if (rc != SQLITE_DONE) return false;
            *changes += sqlite3_changes64(db);
            k++;
            continue;
        }
        sqlite3_stmt *m = multiStatement(s, db, rows, rows == per ? 0 : 1);
        if (!m) return false;
        for (int32_t j = 0; j < rows; j++)
            if (bindRow(h, m, s->scratch + j * n, r, k + static_cast<uint64_t>(j), j * n)) return false;
        int rc = sqlite3_step(m);
        if (rc != SQLITE_DONE) fail(h, db, rc);
        sqlite3_reset(m);
        if (rc != SQLITE_DONE) return false;
        *changes += sqlite3_changes64(db);
        k += static_cast<uint64_t>(rows);
    }
    return true;
}

sqlite3_stmt *intoRowsFor(SqliteStmt *s, sqlite3 *db);

bool intoRowsReprepared(SqliteStmt *s) {
    return sqlite3_stmt_status(s->intoRows, SQLITE_STMTSTATUS_REPREPARE, 0) != s->intoPrepares;
}

QVStatus execute(TSHandle *h) {
    SqliteStmt *s = stmt(h);
    SqliteConn *c = conn(h);
    if (!s->stmt) {
        tsDiagAddf(h, "HY010", 0, "The statement is not prepared.");
        return QVTS_ERROR;
    }
    tsClearCancel(h);
    sqlite3_reset(running(s));
    s->intoRunning = false;
    s->executed = false;
    s->rowPending = false;
    if (c->manualCommit && sqlite3_get_autocommit(c->db) && !execSql(h, c->db, "BEGIN")) return QVTS_ERROR;
    const TSBindSet &ps = h->st.params;
    if (!reserveScratch(s, ps.n)) return QV_NOMEM;
    if (ps.n && ps.v[ps.n - 1].ordinal > static_cast<uint32_t>(sqlite3_bind_parameter_count(s->stmt))) {
        tsDiagAddf(h, "07009", 0, "Parameter %u is bound, but the statement has %d.", ps.v[ps.n - 1].ordinal,
                   sqlite3_bind_parameter_count(s->stmt));
        return QVTS_ERROR;
    }
    TSRowset r = tsParamRowset(h);
    uint64_t sets = ps.n ? r.nrows : 1;
    if (h->st.paramsProcessed) *h->st.paramsProcessed = 0;
    if (sets == 1) {
        // A query without parameters may run as the query storing its
        // rows itself; until a fetch gives it a rowset it passes every row.
        if (!ps.n && intoRowsFor(s, c->db)) s->intoRunning = true;
        QVStatus st = ps.n ? bindRow(h, s->stmt, s->scratch, r, 0, 0) : 0;
        if (!st) st = stepOnce(h, s, c->db);
        if (s->intoRunning && intoRowsReprepared(s)) {
            // A change of the schema made SQLite prepare the query afresh,
            // perhaps to another program: this run steps a row at a time,
            // the next one looks at the new program.
            sqlite3_finalize(s->intoRows);
            s->intoRows = nullptr;
            s->intoRowsState = 0;
            s->intoRunning = false;
            tsDiagClear(h);
            sqlite3_reset(s->stmt);
            st = stepOnce(h, s, c->db);
        }
        if (h->st.paramStatus) h->st.paramStatus[0] = st ? QVTS_ROW_ERROR : QVTS_ROW_SUCCESS;
        if (h->st.paramsProcessed) *h->st.paramsProcessed = 1;
        s->executed = st == 0;
        h->st.resultRows = 0;
        return st;
    }
    // An array of parameter rows: every row runs in one savepoint.
    if (!execSql(h, c->db, "SAVEPOINT qvts_array")) return QVTS_ERROR;
    int64_t changes = 0;
    if (int32_t per = rowsPerStatement(h, s, c->db)) {
        int fromRows = runRowsFrom(h, s, c->db, r, &changes);
        if (fromRows > 0 || (fromRows < 0 && runManyRows(h, s, c->db, r, sets, per, &changes))) {
            if (h->st.paramStatus)
                for (uint64_t j = 0; j < sets; j++) h->st.paramStatus[j] = QVTS_ROW_SUCCESS;
            if (h->st.paramsProcessed) *h->st.paramsProcessed = static_cast<uint32_t>(sets);
            if (!execSql(h, c->db, "RELEASE qvts_array")) return QVTS_ERROR;
            s->rowCount = changes;
            s->executed = true;
            h->st.resultRows = 0;
            return 0;
        }
        // Again one row at a time, to tell which row is at fault.  A
        // failure that ended the transaction (a full disk) took the
        // savepoint with it: its own reason is the one to give.
        changes = 0;
        if (sqlite3_exec(c->db, "ROLLBACK TO qvts_array", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(c->db, "RELEASE qvts_array", nullptr, nullptr, nullptr);
            return QVTS_ERROR;
        }
        tsDiagClear(h);
    }
    QVStatus st = 0;
    uint64_t k = 0;
    for (; k < sets; k++) {
        st = bindRow(h, s->stmt, s->scratch, r, k, 0);
        if (!st) {
            int rc = sqlite3_step(s->stmt);
            if (rc == SQLITE_DONE || rc == SQLITE_ROW) changes += s->ncols ? 0 : sqlite3_changes64(c->db);
            else st = fail(h, c->db, rc);
            sqlite3_reset(s->stmt);
        }
        if (h->st.paramStatus) h->st.paramStatus[k] = st ? QVTS_ROW_ERROR : QVTS_ROW_SUCCESS;
        if (st) break;
    }
    if (h->st.paramsProcessed) *h->st.paramsProcessed = static_cast<uint32_t>(st ? k + 1 : k);
    if (st) {
        if (h->st.paramStatus)
            for (uint64_t j = k + 1; j < sets; j++) h->st.paramStatus[j] = 7; // not used
        sqlite3_exec(c->db, "ROLLBACK TO qvts_array; RELEASE qvts_array", nullptr, nullptr, nullptr);
        return st;
    }
    if (!execSql(h, c->db, "RELEASE qvts_array")) return QVTS_ERROR;
    s->rowCount = s->ncols ? -1 : changes;
    s->executed = true;
    h->st.resultRows = 0;
    return 0;
}

QVStatus opExecute(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    return execute(h);
}

QVStatus opExecDirect(void *ctx, const QVChar *text, int64_t len) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    QVStatus st = prepareText(h, text, len, true);
    return st ? st : execute(h);
}

QVStatus opRowCount(void *ctx, int64_t *count) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (!count) return QVTS_ERROR;
    *count = stmt(h)->executed ? stmt(h)->rowCount : -1;
    return 0;
}

QVStatus opNumResultCols(void *ctx, int32_t *count) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    SqliteStmt *s = stmt(h);
    if (!s->stmt) {
        tsDiagAddf(h, "HY010", 0, "The statement is not prepared.");
        return QVTS_ERROR;
    }
    if (count) *count = s->ncols;
    return 0;
}

bool checkColumn(TSHandle *h, SqliteStmt *s, int32_t col) {
    if (!s->stmt) {
        tsDiagAddf(h, "HY010", 0, "The statement is not prepared.");
        return false;
    }
    if (col < 1 || col > s->ncols) {
        tsDiagAddf(h, "07009", 0, "Column %d is out of range (1..%d).", col, s->ncols);
        return false;
    }
    return true;
}

/* The storage class of each column's first value that is not null, in the
 * first rows of a read-only query without parameters, from a second run of
 * its text (a left join's column that is null in the first row still tells
 * its type from a later one); SQLITE_NULL for a column null in all of those
 * rows, and for every column when there is no row or it cannot be run. */
void probeFirstRow(TSHandle *h, SqliteStmt *s) {
    s->firstRowClass = static_cast<int8_t *>(std::malloc(static_cast<size_t>(s->ncols > 0 ? s->ncols : 1)));
    if (!s->firstRowClass) return;
    std::memset(s->firstRowClass, SQLITE_NULL, static_cast<size_t>(s->ncols > 0 ? s->ncols : 1));
    if (!sqlite3_stmt_readonly(s->stmt) || sqlite3_bind_parameter_count(s->stmt) != 0) return;
    // A query that asks only for the shape of a result ends with a
    // condition no row meets ("... WHERE 1 = 0"): its rows are looked at
    // without it.
    const char *sql = sqlite3_sql(s->stmt);
    static const char kNoRows[] = " WHERE 1 = 0";
    const size_t n = std::strlen(sql), k = sizeof kNoRows - 1;
    const int len = n > k && strcasecmp(sql + n - k, kNoRows) == 0 ? static_cast<int>(n - k) : -1;
    // The rows looked at are bounded: a column null throughout a large
    // result does not read all of it at compile time.
    constexpr int kProbeRows = 1000;
    sqlite3_stmt *probe = nullptr;
    if (sqlite3_prepare_v2(conn(h)->db, sql, len, &probe, nullptr) == SQLITE_OK && probe) {
        int32_t untyped = s->ncols;
        for (int row = 0; untyped > 0 && row < kProbeRows && sqlite3_step(probe) == SQLITE_ROW; row++)
            for (int32_t i = 0; i < s->ncols; i++)
                if (s->firstRowClass[i] == SQLITE_NULL && sqlite3_column_type(probe, i) != SQLITE_NULL) {
                    s->firstRowClass[i] = static_cast<int8_t>(sqlite3_column_type(probe, i));
                    untyped--;
                }
    }
    sqlite3_finalize(probe);
}

/* A column's type: its declared type, or for a computed column (no declared
 * type) the type of its values, as SQLite stores the first one not null: an
 * integer is BIGINT, a real DOUBLE, a blob LONGVARBINARY; text, or no row to
 * tell, stays text. */
void columnType(TSHandle *h, SqliteStmt *s, int32_t col, int32_t *t, uint64_t *size, int32_t *digits) {
    const char *decl = sqlite3_column_decltype(s->stmt, col - 1);
    tsSqliteDeclType(decl, t, size, digits);
    if (decl && *decl) return;
    if (!s->firstRowClass) probeFirstRow(h, s);
    int cls = s->firstRowClass ? s->firstRowClass[col - 1] : SQLITE_NULL;
    int32_t typed = cls == SQLITE_INTEGER ? QVTS_BIGINT
                    : cls == SQLITE_FLOAT ? QVTS_DOUBLE
                    : cls == SQLITE_BLOB  ? QVTS_LONGVARBINARY
                                          : 0;
    if (typed) {
        *t = typed;
        *size = tsDefaultColumnSize(typed);
        *digits = 0;
    }
}

QVStatus opDescribeCol(void *ctx, int32_t col, QVChar *name, int32_t cap, int32_t *namelen, int32_t *sqltype,
                       uint64_t *colsize, int32_t *digits, int32_t *nullable) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    SqliteStmt *s = stmt(h);
    if (!checkColumn(h, s, col)) return QVTS_ERROR;
    int32_t t, d;
    uint64_t size;
    columnType(h, s, col, &t, &size, &d);
    if (sqltype) *sqltype = t;
    if (colsize) *colsize = size;
    if (digits) *digits = d;
    if (nullable) *nullable = 1;
    const char *n = sqlite3_column_name(s->stmt, col - 1);
    int64_t len = 0;
    QVStatus st = tsPutTextC(h, n ? n : "", name, static_cast<int64_t>(cap) * 4, &len);
    if (namelen) *namelen = static_cast<int32_t>(len / 4);
    return st;
}

QVStatus opColAttribute(void *ctx, int32_t col, uint32_t field, void *value, int64_t buflen, int32_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    SqliteStmt *s = stmt(h);
    int64_t len = 0;
    QVStatus st = 0;
    auto intAnswer = [&](int64_t v) {
        st = tsPutInteger(v, value, static_cast<int32_t>(buflen), &len);
        if (outlen) *outlen = static_cast<int32_t>(len);
        return st;
    };
    if (field == QVTS_DESC_COUNT) return intAnswer(s->ncols);
    if (!checkColumn(h, s, col)) return QVTS_ERROR;
    int32_t t, d;
    uint64_t size;
    columnType(h, s, col, &t, &size, &d);
    if (tsCommonColAttr(h, t, field, value, buflen, outlen, &st)) return st;
    auto textAnswer = [&](const char *text) {
        st = tsPutTextC(h, text ? text : "", value, buflen, &len);
        if (outlen) *outlen = static_cast<int32_t>(len);
        return st;
    };
    bool wide = t == QVTS_WCHAR || t == QVTS_WVARCHAR || t == QVTS_WLONGVARCHAR;
    bool numeric = t == QVTS_INTEGER || t == QVTS_BIGINT || t == QVTS_SMALLINT || t == QVTS_TINYINT ||
                   t == QVTS_DOUBLE || t == QVTS_REAL || t == QVTS_FLOAT || t == QVTS_DECIMAL || t == QVTS_NUMERIC;
    switch (field) {
    case QVTS_DESC_CONCISE_TYPE:
    case QVTS_DESC_TYPE: return intAnswer(t);
    case QVTS_DESC_LENGTH:
    case QVTS_DESC_PRECISION: return intAnswer(static_cast<int64_t>(size));
    case QVTS_DESC_OCTET_LENGTH: return intAnswer(static_cast<int64_t>(wide ? size * 4 : size));
    case QVTS_DESC_SCALE: return intAnswer(d);
    case QVTS_DESC_DISPLAY_SIZE: return intAnswer(tsDisplaySize(t, size));
    case QVTS_DESC_NULLABLE: return intAnswer(1);
    case QVTS_DESC_UNSIGNED: return intAnswer(numeric ? 0 : 1);
    case QVTS_DESC_AUTO_UNIQUE_VALUE: return intAnswer(0);
    case QVTS_DESC_NAME:
    case QVTS_DESC_LABEL: return textAnswer(sqlite3_column_name(s->stmt, col - 1));
    case QVTS_DESC_TYPE_NAME: {
        const char *decl = sqlite3_column_decltype(s->stmt, col - 1);
        return textAnswer(decl ? decl : tsSqlTypeName(t));
    }
    default:
        tsDiagAddf(h, "HY091", 0, "Column attribute %u is not known.", field);
        return QVTS_ERROR;
    }
}

/* The value of a result column (read under the connection's lock). */
inline void columnValue(sqlite3_value *cv, TSValue *v) {
    switch (sqlite3_value_type(cv)) {
    case SQLITE_INTEGER: v->kind = TSV_INT; v->i = sqlite3_value_int64(cv); break;
    case SQLITE_FLOAT: v->kind = TSV_DOUBLE; v->d = sqlite3_value_double(cv); break;
    case SQLITE_TEXT:
        v->kind = TSV_UTF8;
        v->p = sqlite3_value_text(cv);
        v->n = sqlite3_value_bytes(cv);
        break;
    case SQLITE_BLOB:
        v->kind = TSV_BYTES;
        v->p = sqlite3_value_blob(cv);
        v->n = sqlite3_value_bytes(cv);
        break;
    default: v->kind = TSV_NULL; break;
    }
}

/* How one bound column of a fetch is stored: chosen once a fetch for the
 * column's C type, then called for the column's value in every row.  An
 * entry stores the common values itself and hands the rest (nulls, text
 * that may not fit, values of another storage class) to the general
 * converter; it returns a TSSTORE_ result. */
using FetchStore = int (*)(const TSBound &b, char *val, char *ind, sqlite3_value *cv, bool nts);

[[gnu::noinline]] int storeGeneral(const TSBound &b, char *val, char *ind, sqlite3_value *cv, bool nts) {
    TSValue v;
    columnValue(cv, &v);
    return tsStoreValue(b, val, ind, v, nts);
}

/* The entries below come in one a width of the column's indicator: 0 for
 * none, 1, 2, 4 or 8 bytes. */
template <int32_t IndSize> inline int stored(char *ind, int64_t len) {
    if constexpr (IndSize != 0)
        if (ind) tsStoreIndicator(ind, IndSize, len);
    return TSSTORE_OK;
}

/* An integer into a place of T, when it fits (the general converter
 * reports one that does not). */
template <typename T, int32_t IndSize> int storeInteger(const TSBound &b, char *val, char *ind, sqlite3_value *cv, bool nts) {
    if (sqlite3_value_type(cv) != SQLITE_INTEGER) return storeGeneral(b, val, ind, cv, nts);
    int64_t x = sqlite3_value_int64(cv);
    if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) return storeGeneral(b, val, ind, cv, nts);
    T t = static_cast<T>(x);
    std::memcpy(val, &t, sizeof t);
    return stored<IndSize>(ind, static_cast<int64_t>(sizeof t));
}

template <int32_t IndSize> int storeDouble(const TSBound &b, char *val, char *ind, sqlite3_value *cv, bool nts) {
    int type = sqlite3_value_type(cv);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return storeGeneral(b, val, ind, cv, nts);
    double x = sqlite3_value_double(cv);
    std::memcpy(val, &x, 8);
    return stored<IndSize>(ind, 8);
}

/* UTF-8 text into a QVChar place, ASCII a byte a unit. */
template <int32_t IndSize> int storeText(const TSBound &b, char *val, char *ind, sqlite3_value *cv, bool nts) {
    if (sqlite3_value_type(cv) != SQLITE_TEXT) return storeGeneral(b, val, ind, cv, nts);
    const unsigned char *p = sqlite3_value_text(cv);
    int64_t n = sqlite3_value_bytes(cv);
    int64_t room = b.tlen / 4 - (nts ? 1 : 0);
    if (n > room) return storeGeneral(b, val, ind, cv, nts); // may not fit: the general path measures and cuts
    QVChar *out = reinterpret_cast<QVChar *>(val);
    // ASCII text a byte a unit, in one pass the compiler can widen; text
    // with any other byte is converted again over it.
    unsigned char all = 0;
    for (int64_t i = 0; i < n; i++) {
        all |= p[i];
        out[i] = p[i];
    }
    const int64_t units = all >= 0x80 ? tsUtf8ToQV(p, n, out, room) : n;
    if (nts) out[units] = 0;
    return stored<IndSize>(ind, units * 4);
}

template <int32_t IndSize> FetchStore storeOfType(uint32_t ctype) {
    switch (ctype) {
    case QVTS_C_SBIGINT: return storeInteger<int64_t, IndSize>;
    case QVTS_C_SINTEGER: return storeInteger<int32_t, IndSize>;
    case QVTS_C_SSMALLINT: return storeInteger<int16_t, IndSize>;
    case QVTS_C_STINYINT: return storeInteger<int8_t, IndSize>;
    case QVTS_C_DOUBLE: return storeDouble<IndSize>;
    case QVTS_C_QVCHAR: return storeText<IndSize>;
    default: return storeGeneral;
    }
}

/* The entry for the column's C type and indicator width (any other
 * width stores 8 bytes, as tsStoreIndicator does). */
FetchStore fetchStoreFor(const TSBound &b) {
    if (b.target == QVTS_NO_OFFSET) return storeGeneral;
    if (b.ind == QVTS_NO_OFFSET) return storeOfType<0>(b.ctype);
    switch (b.indsize) {
    case 1: return storeOfType<1>(b.ctype);
    case 2: return storeOfType<2>(b.ctype);
    case 4: return storeOfType<4>(b.ctype);
    default: return storeOfType<8>(b.ctype);
    }
}

/* A bound column during one fetch: its store entry and its places in the
 * current row, which step on by the row length (or, bound column-wise, by
 * the place's own size). */
struct FetchPlace {
    FetchStore store;
    const TSBound *b;
    int column; /* from 0 */
    char *val;
    char *ind;
    uint64_t valStep;
    uint64_t indStep;
};

/* The places of a fetch's bound columns in its first row; false when
 * memory ran out. */
bool planFetch(SqliteStmt *s, const TSBindSet &cs, const TSRowset &r) {
    if (s->nfetchPlaces < cs.n) {
        auto *p = static_cast<FetchPlace *>(std::realloc(s->fetchPlaces, sizeof(FetchPlace) * static_cast<size_t>(cs.n)));
        if (!p) return false;
        s->fetchPlaces = p;
        s->nfetchPlaces = cs.n;
    }
    for (int32_t i = 0; i < cs.n; i++) {
        const TSBound &b = cs.v[i];
        FetchPlace &f = s->fetchPlaces[i];
        f.store = fetchStoreFor(b);
        f.b = &b;
        f.column = static_cast<int>(b.ordinal - 1);
        f.val = b.target == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.target, r.rowlen, static_cast<uint64_t>(b.tlen), 0);
        f.ind = b.ind == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.ind, r.rowlen, static_cast<uint64_t>(b.indsize), 0);
        f.valStep = f.val ? (r.rowlen ? r.rowlen : static_cast<uint64_t>(b.tlen)) : 0;
        f.indStep = f.ind ? (r.rowlen ? r.rowlen : static_cast<uint64_t>(b.indsize)) : 0;
    }
    return true;
}

/* A fetch in progress: the rowset's bound columns, the next row to store
 * and what the rows stored so far reported.  h is null outside a fetch. */
struct FetchRows {
    TSHandle *h;
    SqliteStmt *s;
    FetchPlace *places;
    int32_t n;
    bool nts;
    uint64_t k;
    uint64_t nrows;
    bool info;
    bool rowErrors;
};

/* Stores row fr.k (the value of column i, from 0, is valueOf(i)) into the
 * places of the bound columns, which step on to the next row; a value
 * that does not fit or convert is reported as an error of its row. */
template <typename Values> void storeRow(FetchRows &fr, Values valueOf) {
    TSHandle *h = fr.h;
    bool rowInfo = false, rowError = false;
    for (int32_t i = 0; i < fr.n; i++) {
        FetchPlace &f = fr.places[i];
        int res = f.store(*f.b, f.val, f.ind, valueOf(f.column), fr.nts);
        f.val += f.valStep;
        f.ind += f.indStep;
        if (res == TSSTORE_OK) continue;
        tsReportStore(h, res, f.b->ordinal, h->st.resultRows + fr.k + 1, sqlite3_column_name(fr.s->stmt, f.column));
        if (res == TSSTORE_TRUNCATED) rowInfo = true;
        else rowError = true;
    }
    tsRowStatus(h, fr.k, rowError, rowInfo);
    fr.info |= rowInfo;
    fr.rowErrors |= rowError;
    fr.k++;
}

constexpr char kFetchRows[] = "qvts_fetch_rows";
constexpr int32_t kFetchRowsColumns = 128;

/* qvts_fetch_rows(fetch, c1, ..., cn): stores the row into the rowset of
 * the fetch in progress and is false (the query leaves the row out), or
 * is true and leaves the row to the query's result when no fetch is in
 * progress or its rowset is full.  The fetch is a pointer of its own type,
 * which no SQL text can pass. */
void fetchRowsFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    auto *fr = argc > 0 ? static_cast<FetchRows *>(sqlite3_value_pointer(argv[0], kFetchRows)) : nullptr;
    if (!fr || !fr->h || fr->k >= fr->nrows || argc - 1 < fr->s->ncols) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    storeRow(*fr, [argv](int col) { return argv[col + 1]; });
    sqlite3_result_int(ctx, 0);
}

/* The operations of a query's program that keep or reorder rows (sorts,
 * groups, distinct rows, subqueries run beside the scan) or call a
 * function: a condition on the rows of such a query would see them before
 * the query's end, or evaluate a function again for the rows it passes. */
bool keepsOrReordersRows(const char *op) {
    static const char *const kOps[] = {"SorterOpen", "OpenEphemeral", "OpenAutoindex", "OpenPseudo",
                                       "InitCoroutine", "AggStep", "AggStep1", "AggFinal",
                                       "AggValue", "AggInverse", "Function", "PureFunc"};
    for (const char *k : kOps)
        if (!std::strcmp(op, k)) return true;
    return false;
}

/* Whether the query storing its rows through qvts_fetch_rows meets each
 * row in the order the query gives them, calling no other function. */
bool storesInOrder(sqlite3 *db, const char *text, size_t len) {
    char *explain = static_cast<char *>(std::malloc(len + 9));
    if (!explain) return false;
    std::memcpy(explain, "EXPLAIN ", 8);
    std::memcpy(explain + 8, text, len);
    explain[len + 8] = 0;
    sqlite3_stmt *e = nullptr;
    bool ok = sqlite3_prepare_v2(db, explain, static_cast<int>(len + 8), &e, nullptr) == SQLITE_OK && e;
    std::free(explain);
    int calls = 0;
    while (ok && sqlite3_step(e) == SQLITE_ROW) {
        const char *op = reinterpret_cast<const char *>(sqlite3_column_text(e, 1));
        const char *p4 = reinterpret_cast<const char *>(sqlite3_column_text(e, 5));
        if (!op) continue;
        // The one call of qvts_fetch_rows is the condition itself.
        if (p4 && !std::strncmp(p4, kFetchRows, sizeof kFetchRows - 1) && p4[sizeof kFetchRows - 1] == '(' && ++calls == 1)
            continue;
        if (keepsOrReordersRows(op)) ok = false;
    }
    sqlite3_finalize(e);
    return ok && calls == 1;
}

/* The query as it reads into a rowset itself, prepared once for the
 * statement: WITH qvts_fetched(c1, ..., cn) AS (query) SELECT c1, ..., cn
 * FROM qvts_fetched WHERE qvts_fetch_rows(?1, c1, ..., cn).  Null when the
 * statement is no query without parameters of at most 128 columns, or the
 * query would not hand its rows over in order. */
sqlite3_stmt *intoRowsFor(SqliteStmt *s, sqlite3 *db) {
    if (s->intoRowsState != 0) return s->intoRowsState > 0 ? s->intoRows : nullptr;
    s->intoRowsState = -1;
    if (s->ncols <= 0 || s->ncols > kFetchRowsColumns || !sqlite3_stmt_readonly(s->stmt) ||
        sqlite3_bind_parameter_count(s->stmt) != 0)
        return nullptr;
    const char *q = sqlite3_sql(s->stmt);
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') q++;
    const bool select = !strncasecmp(q, "SELECT", 6) || !strncasecmp(q, "WITH", 4);
    const size_t head = !strncasecmp(q, "SELECT", 6) ? 6 : 4;
    if (!select || std::isalnum(static_cast<unsigned char>(q[head])) || q[head] == '_') return nullptr;
    size_t qlen = std::strlen(q);
    while (qlen > 0 && (q[qlen - 1] == ';' || q[qlen - 1] == ' ' || q[qlen - 1] == '\t' || q[qlen - 1] == '\n' ||
                        q[qlen - 1] == '\r'))
        qlen--;
    std::string names;
    for (int32_t i = 1; i <= s->ncols; i++) names += (i > 1 ? ", c" : "c") + std::to_string(i);
    std::string text = "WITH qvts_fetched(" + names + ") AS (";
    text.append(q, qlen);
    // The query's end on a line of its own: a comment closing it ends there.
    text += "\n) SELECT " + names + " FROM qvts_fetched WHERE " + kFetchRows + "(?1, " + names + ")";
    // Its program is looked at first: most queries it refuses are sorted
    // ones, which need not be prepared twice.
    if (!storesInOrder(db, text.c_str(), text.size())) return nullptr;
    sqlite3_stmt *into = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &into, nullptr) != SQLITE_OK || !into ||
        sqlite3_column_count(into) != s->ncols || sqlite3_bind_parameter_count(into) != 1) {
        sqlite3_finalize(into);
        return nullptr;
    }
    if (!s->fetchRows) s->fetchRows = static_cast<FetchRows *>(std::calloc(1, sizeof(FetchRows)));
    if (!s->fetchRows || sqlite3_bind_pointer(into, 1, s->fetchRows, kFetchRows, nullptr) != SQLITE_OK) {
        sqlite3_finalize(into);
        return nullptr;
    }
    s->intoRows = into;
    s->intoRowsState = 1;
    s->intoPrepares = sqlite3_stmt_status(into, SQLITE_STMTSTATUS_REPREPARE, 0);
    return into;
}

QVStatus opFetch(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    SqliteStmt *s = stmt(h);
    if (tsTakeCancel(h)) {
        closeCursor(h);
        return tsFetchCancelled(h);
    }
    if (QVStatus bad = tsFetchCheck(h, s->stmt && s->executed && s->ncols != 0, s->ncols)) return bad;
    const TSBindSet &cs = h->st.cols;
    TSRowset r = tsColumnRowset(h);
    if (!planFetch(s, cs, r)) return QV_NOMEM;
    sqlite3 *db = conn(h)->db;
    sqlite3_stmt *q = running(s);
    FetchRows fr{h, s, s->fetchPlaces, cs.n, r.nts, 0, r.nrows, false, false};
    FetchRows *into = s->intoRunning ? s->fetchRows : nullptr; // allocated with intoRows
    for (int32_t i = 0; into && i < cs.n; i++)
        if (fr.places[i].column < 0 || fr.places[i].column >= s->ncols) into = nullptr;
    QVStatus st = 0;
    while (fr.k < r.nrows && s->rowPending) {
        // The pending row from the query's result, then (the query storing
        // them itself) every row the rowset has room for in one step.
        storeRow(fr, [q](int col) { return sqlite3_column_value(q, col); });
        int rc;
        if (into && fr.k < r.nrows) {
            *into = fr;
            rc = sqlite3_step(q);
            fr = *into;
            into->h = nullptr;
        } else {
            rc = sqlite3_step(q);
        }
        if (rc == SQLITE_DONE) {
            s->rowPending = false;
        } else if (rc != SQLITE_ROW) {
            s->rowPending = false;
            st = fail(h, db, rc);
            break;
        }
    }
    tsRowsetFinish(h, fr.k, r.nrows);
    if (st) return st;
    if (fr.k == 0) return QVTS_NO_DATA;
    return tsFetchStatus(fr.info, fr.rowErrors, r.nrows);
}

/* ---- connections ------------------------------------------------------------------ */

QVStatus opGetInfo(void *ctx, int32_t info, void *value, int32_t buflen, int64_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    switch (info) {
    case QVTS_DBMS_NAME: return tsPutTextC(h, "SQLite", value, buflen, outlen);
    case QVTS_DBMS_VER: return tsPutTextC(h, sqlite3_libversion(), value, buflen, outlen);
    case QVTS_DRIVER_NAME: return tsPutTextC(h, "sqlite3", value, buflen, outlen);
    case QVTS_IDENTIFIER_CASE:
    case QVTS_QUOTED_IDENTIFIER_CASE:
    case QVTS_COLUMN_IDENTIFIER_CASE:
    case QVTS_COLUMN_QUOTED_IDENTIFIER_CASE: return tsPutInteger(4, value, buflen, outlen); // mixed
    // Next only, and bulk addition (the stand-in's own, over array inserts).
    case QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return tsPutInteger(tsBulkAddOffered() ? 1 | QVTS_CA1_BULK_ADD : 1, value, buflen, outlen);
    case QVTS_ORV_MISSING: return tsPutInteger(0, value, buflen, outlen);
    default:
        tsDiagAddf(h, "HY096", 0, "Information item %d is not known.", info);
        return QVTS_ERROR;
    }
}

QVStatus opEndTran(void *ctx, int32_t completion) {
    TSHandle *h = tsCtx(ctx);
    Hold hold(h);
    tsDiagClear(h);
    SqliteConn *c = conn(h);
    if (sqlite3_get_autocommit(c->db)) return 0;
    return execSql(h, c->db, completion == QVTS_ROLLBACK ? "ROLLBACK" : "COMMIT") ? 0 : QVTS_ERROR;
}

QVStatus newStmt(TSHandle *c, TSHandle *h) {
    SqliteStmt *s = static_cast<SqliteStmt *>(std::calloc(1, sizeof(SqliteStmt)));
    if (!s) return QV_NOMEM;
    s->rowCount = -1;
    h->be = s;
    QVTSOps &o = h->own;
    o.Prepare = {opPrepare, h};
    o.Execute = {opExecute, h};
    o.ExecDirect = {opExecDirect, h};
    o.RowCount = {opRowCount, h};
    o.NumResultCols = {opNumResultCols, h};
    o.DescribeCol = {opDescribeCol, h};
    o.ColAttribute = {opColAttribute, h};
    o.Fetch = {opFetch, h};
    o.GetInfo = {opGetInfo, h};
    (void)c;
    return 0;
}

} // namespace

QVStatus tsSqliteConnect(TSHandle *h, const char *path) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        tsDiagAddf(h, "08001", static_cast<uint32_t>(rc), "Cannot open the SQLite database \"%s\": %s.", path,
                   db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return QVTS_ERROR;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // Not registered: array inserts run with VALUES rows.
    sqlite3_create_module_v2(db, kParamRows, &kParamRowsModule, nullptr, nullptr);
    // Not registered: every fetched row takes a step of its own.
    sqlite3_create_function_v2(db, kFetchRows, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, fetchRowsFunction, nullptr,
                               nullptr, nullptr);
    SqliteConn *c = static_cast<SqliteConn *>(std::calloc(1, sizeof(SqliteConn)));
    if (!c) {
        sqlite3_close_v2(db);
        return QV_NOMEM;
    }
    c->db = db;
    tsInitRecursiveLock(&c->mu);
    h->be = c;
    h->hooks = &kHooks;
    h->dialect = TS_DIALECT_SQLITE;
    // Autocommit set before connecting applies now.
    if (const TSKeptAttr *k = tsKeptAttr(h, QVTS_ATTR_AUTOCOMMIT)) c->manualCommit = k->value == 0;
    h->own.GetInfo = {opGetInfo, h};
    h->own.EndTran = {opEndTran, h};
    return 0;
}
