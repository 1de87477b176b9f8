/*
 * The ODBC back end: every driver but the embedded one, through the unixODBC
 * driver manager with wide (UTF-16) calls.  A rowset is fetched into a
 * staging buffer bound row-wise in the driver's own types and converted from
 * there into the caller's row layout; parameter rows go the other way.
 */
#include "ts/ts_backends.h"
#include "ts/ts_connstr.h"
#include "ts/ts_convert.h"
#include "ts/ts_dialect.h"
#include "ts/ts_diag.h"
#include "ts/ts_many_rows.h"
#include "ts/ts_pg_text.h"
#include "ts/ts_pq.h"
#include "ts/ts_text.h"

#include <pthread.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

namespace {

static_assert(sizeof(SQLWCHAR) == 2, "the driver manager must use UTF-16 wide characters");
// Dates and timestamps bound for writing are staged in the caller's own
// record layouts; a fetch reads them as text (bindColumns).
static_assert(sizeof(SQL_DATE_STRUCT) == sizeof(QVTSDateStruct), "date layouts differ");
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == sizeof(QVTSTimestampStruct), "timestamp layouts differ");

/* Where one bound place lies in a staging row. */
struct StageCol {
    SQLSMALLINT ctype;   /* the driver's C type */
    bool asText;         /* a number from a text column, or a date or time: converted here, not by the driver */
    bool exactText;      /* an exact number's text read into a number: its first places decide its value */
    bool guidText;       /* a GUID's text: read in lower case, as the server writes it */
    SQLLEN size;         /* bytes of the value place */
    size_t off;          /* value offset in the staging row */
    size_t indoff;       /* SQLLEN indicator offset */
};

struct Stage {
    char *buf;
    size_t cap;
    size_t stride;
    StageCol *cols;
    int32_t ncols;
    uint64_t rows;
    uint32_t epoch;
    bool valid;
};

struct OdbcConn {
    SQLHDBC dbc;
    /* PostgreSQL: the libpq sessions of reads and of bulk additions, or
     * null; two, so that the server copies rows in while it reads others
     * out. */
    TSPqLink *pq[2];
    /* Held for every call into the driver on the connection or its
     * statements (recursive: operations call hooks that hold it too).  The
     * driver keeps one transaction state for all the statements of a
     * connection: with reads through its cursors it opens a transaction for
     * the first cursor, commits it when the last one closes, and sends a
     * SAVEPOINT before each statement it runs inside one.  Statements used
     * from several threads (SETs read side by side) would otherwise let one
     * statement's commit fall between another's test of that state and its
     * SAVEPOINT, which the server then refuses outside a transaction. */
    pthread_mutex_t mu;
};

struct OdbcStmt {
    SQLHSTMT hstmt;
    bool prepared;
    bool executed;
    SQLSMALLINT ncols;
    int64_t rowCount;
    Stage fetch;
    Stage param;
    SQLULEN fetched;
    SQLUSMALLINT *rowStatus;
    uint64_t rowStatusCap;
    SQLULEN processed;
    SQLUSMALLINT *paramStatus;
    uint64_t paramStatusCap;
    /* Array inserts (PostgreSQL): the prepared text in UTF-8, where its
     * VALUES row lies (0 unchecked, -1 no such insert), and the statement
     * of the array insert. */
    char *text8;
    int32_t valuesAt, valuesEnd;
    SQLHSTMT many[1];
    TSPqCopy *copy; /* bulk additions through the connection's libpq session */
    TSPqRead *read; /* the query's rows, when they come through that session */
    /* PostgreSQL: the type modifiers of the result columns, once asked,
     * and which of them are text without a declared size or money. */
    int32_t *mods;
    bool *unsizedText;
    bool *money;
    int32_t nmods;
    bool modsAsked;
};

OdbcConn *conn(TSHandle *h) {
    return static_cast<OdbcConn *>(tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC ? h->be : tsH(h->pub.conn)->be);
}
OdbcStmt *stmt(TSHandle *h) { return static_cast<OdbcStmt *>(h->be); }

/* Holds the connection's lock of driver calls for the life of one operation. */
struct Hold : TSHold {
    explicit Hold(TSHandle *h) : TSHold(&conn(h)->mu) {}
};

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

/* Copies the driver's diagnostic records onto the handle, keeping their order
 * (the area reads back most recent first, so they are added last to first).
 * After a call that succeeded (SQL_SUCCESS_WITH_INFO) a record is a note on
 * that success (tsDiagNote). */
/* skipState, when given: a state whose records are left out. */
void collect(TSHandle *h, SQLSMALLINT type, SQLHANDLE oh, bool succeeded = false, const char *skipState = nullptr) {
    struct Rec {
        SQLWCHAR state[6];
        SQLINTEGER native;
        SQLWCHAR text[512];
        SQLSMALLINT len;
    };
    constexpr int kMax = 16;
    Rec *recs = static_cast<Rec *>(std::malloc(sizeof(Rec) * kMax));
    if (!recs) return;
    int n = 0;
    for (SQLSMALLINT i = 1; i <= kMax; i++) {
        Rec &r = recs[n];
        SQLRETURN rc = SQLGetDiagRecW(type, oh, i, r.state, &r.native, r.text, 512, &r.len);
        if (!ok(rc)) break;
        if (r.len > 511) r.len = 511;
        n++;
    }
    for (int i = n - 1; i >= 0; i--) {
        char state[6];
        for (int k = 0; k < 5; k++) state[k] = static_cast<char>(recs[i].state[k]);
        state[5] = 0;
        if (skipState && std::strcmp(state, skipState) == 0) continue;
        QVChar text[512];
        int64_t len = tsUtf16ToQV(recs[i].text, recs[i].len, text, 512);
        if (len > 512) len = 512;
        if (succeeded) tsDiagNote(h, state, static_cast<uint32_t>(recs[i].native), text, len);
        else tsDiagAdd(h, state, static_cast<uint32_t>(recs[i].native), text, len);
    }
    std::free(recs);
}

QVStatus statusOf(TSHandle *h, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE oh) {
    switch (rc) {
    case SQL_SUCCESS: return 0;
    case SQL_SUCCESS_WITH_INFO: collect(h, type, oh, true); return QVTS_SUCCESS_WITH_INFO;
    case SQL_NO_DATA: return QVTS_NO_DATA;
    case SQL_INVALID_HANDLE: return QVTS_INVALID_HANDLE;
    default: collect(h, type, oh); return QVTS_ERROR;
    }
}

QVStatus stmtStatus(TSHandle *h, SQLRETURN rc) { return statusOf(h, rc, SQL_HANDLE_STMT, stmt(h)->hstmt); }

/* QVChar text as a UTF-16 buffer from malloc. */
SQLWCHAR *toWide(const QVChar *s, int64_t n, SQLINTEGER *len) {
    int64_t units = tsQVToUtf16(s, n, nullptr, 0);
    SQLWCHAR *w = static_cast<SQLWCHAR *>(std::malloc(sizeof(SQLWCHAR) * static_cast<size_t>(units + 1)));
    if (!w) return nullptr;
    tsQVToUtf16(s, n, reinterpret_cast<uint16_t *>(w), units);
    w[units] = 0;
    *len = static_cast<SQLINTEGER>(units);
    return w;
}

QVStatus putWide(TSHandle *h, const SQLWCHAR *w, int64_t units, void *value, int64_t buflen, int64_t *outlen) {
    QVChar stackbuf[512];
    QVChar *t = units <= 512 ? stackbuf : static_cast<QVChar *>(std::malloc(sizeof(QVChar) * static_cast<size_t>(units)));
    if (!t) return QV_NOMEM;
    int64_t n = tsUtf16ToQV(reinterpret_cast<const uint16_t *>(w), units, t, units);
    QVStatus st = tsPutText(h, t, n, value, buflen, outlen);
    if (t != stackbuf) std::free(t);
    return st;
}

/* Text a driver put into w, a wide buffer it was given as told bytes.  A
 * driver that cuts a string still reports its whole length (in bytes), so
 * the length is clamped to what the buffer holds before the terminator,
 * and the cut is reported (a driver that said so has left its own record). */
QVStatus putDriverWide(TSHandle *h, const SQLWCHAR *w, int64_t bytes, int64_t told, QVStatus st, void *value,
                       int64_t buflen, int64_t *outlen) {
    int64_t units = bytes > 0 ? bytes / 2 : 0;
    int64_t room = told / 2 - 1;
    if (units > room) {
        units = room;
        if (st == 0) tsDiagAddf(h, "01004", 0, "The driver cut the text to its buffer.");
        st = QVTS_SUCCESS_WITH_INFO;
    }
    QVStatus pt = putWide(h, w, units, value, buflen, outlen);
    return pt ? pt : st;
}

void freeStage(Stage *s) {
    std::free(s->buf);
    std::free(s->cols);
    *s = Stage{};
}

/* ---- staging layouts -------------------------------------------------------------- */

/* The driver's C type and place size that carry a caller's C type. */
void stageTypeOf(const TSBound &b, SQLSMALLINT *ctype, SQLLEN *size) {
    switch (b.ctype) {
    case QVTS_C_SINTEGER:
    case QVTS_C_SBIGINT:
    case QVTS_C_SSMALLINT:
    case QVTS_C_STINYINT: *ctype = SQL_C_SBIGINT; *size = 8; break;
    case QVTS_C_DOUBLE:
    case QVTS_C_FLOAT: *ctype = SQL_C_DOUBLE; *size = 8; break;
    case QVTS_C_QVCHAR: *ctype = SQL_C_WCHAR; *size = ((b.tlen > 0 ? b.tlen / 4 : 0) * 2 + 1) * 2; break;
    case QVTS_C_CHAR: *ctype = SQL_C_WCHAR; *size = ((b.tlen > 0 ? b.tlen : 0) + 1) * 2; break;
    case QVTS_C_BINARY: *ctype = SQL_C_BINARY; *size = b.tlen > 0 ? b.tlen : 1; break;
    case QVTS_C_TYPE_DATE: *ctype = SQL_C_TYPE_DATE; *size = sizeof(SQL_DATE_STRUCT); break;
    default: *ctype = SQL_C_TYPE_TIMESTAMP; *size = sizeof(SQL_TIMESTAMP_STRUCT); break;
    }
}

/* Room for the text of a number read from a text column, in characters:
 * longer text is no number. */
constexpr SQLLEN kNumberTextChars = 256;
/* Room for the server's text of an exact number read into a number.  Its
 * text has no exponent: a number whose text is longer either has more
 * integer digits than a double's range allows (no point among these
 * places) or only fraction digits beyond them, far past a double's
 * precision, so the places kept decide the value. */
constexpr SQLLEN kExactNumberTextChars = 400;

bool isNumberCType(uint32_t ctype) {
    switch (ctype) {
    case QVTS_C_SINTEGER: case QVTS_C_SBIGINT: case QVTS_C_SSMALLINT: case QVTS_C_STINYINT:
    case QVTS_C_DOUBLE: case QVTS_C_FLOAT: return true;
    default: return false;
    }
}

bool isDateTimeCType(uint32_t ctype) { return ctype == QVTS_C_TYPE_DATE || ctype == QVTS_C_TYPE_TIMESTAMP; }

bool isTextSqlType(SQLLEN t) {
    switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
        return true;
    default: return false;
    }
}

/* asText, when given: per place, whether the value is read as text (staged
 * as text, converted by the table services' own rules); asDouble, whether a
 * value bound as text is staged as the driver's double (its text then
 * written by those rules); exactText, whether a value read as text is an
 * exact number's (staged with room for its integer digits); guidText,
 * whether a value is a GUID's text. */
bool layoutStage(Stage *s, const TSBindSet &set, uint64_t rows, const bool *asText = nullptr,
                 const bool *asDouble = nullptr, const bool *exactText = nullptr, const bool *guidText = nullptr) {
    if (set.n > s->ncols || !s->cols) {
        auto *c = static_cast<StageCol *>(std::realloc(s->cols, sizeof(StageCol) * static_cast<size_t>(set.n ? set.n : 1)));
        if (!c) return false;
        s->cols = c;
    }
    s->ncols = set.n;
    size_t off = 0;
    for (int32_t i = 0; i < set.n; i++) {
        StageCol &c = s->cols[i];
        c.asText = asText != nullptr && asText[i];
        c.exactText = c.asText && exactText != nullptr && exactText[i];
        c.guidText = guidText != nullptr && guidText[i];
        if (c.asText) {
            c.ctype = SQL_C_WCHAR;
            c.size = ((c.exactText ? kExactNumberTextChars : kNumberTextChars) + 1) * 2;
        } else if (asDouble != nullptr && asDouble[i]) {
            c.ctype = SQL_C_DOUBLE;
            c.size = 8;
        } else {
            stageTypeOf(set.v[i], &c.ctype, &c.size);
        }
        c.off = off;
        off += (static_cast<size_t>(c.size) + 7) & ~size_t{7};
        c.indoff = off;
        off += sizeof(SQLLEN);
    }
    s->stride = off ? off : 8;
    size_t need = s->stride * static_cast<size_t>(rows);
    if (need > s->cap) {
        char *b = static_cast<char *>(std::realloc(s->buf, need));
        if (!b) return false;
        s->buf = b;
        s->cap = need;
    }
    s->rows = rows;
    return true;
}

/* A GUID's text in the driver's staging place, in lower case in place. */
void lowerHexDigits(const TSValue &v) {
    auto *u = static_cast<uint16_t *>(const_cast<void *>(static_cast<const void *>(v.p)));
    for (int64_t i = 0; i < v.n; i++)
        if (u[i] >= u'A' && u[i] <= u'F') u[i] = static_cast<uint16_t>(u[i] - u'A' + u'a');
}

/* The staged value of one place as a value the converter takes.  When the
 * driver cut it, *full receives the caller's length of the whole value
 * (QVTS_NO_TOTAL when the driver does not know it). */
inline void stagedValue(const StageCol &c, const char *row, TSValue *v, bool *cut, int64_t *full) {
    SQLLEN ind;
    std::memcpy(&ind, row + c.indoff, sizeof ind);
    if (ind == SQL_NULL_DATA) {
        v->kind = TSV_NULL;
        return;
    }
    const char *p = row + c.off;
    switch (c.ctype) {
    case SQL_C_SBIGINT: { int64_t t; std::memcpy(&t, p, 8); v->kind = TSV_INT; v->i = t; break; }
    case SQL_C_DOUBLE: { double t; std::memcpy(&t, p, 8); v->kind = TSV_DOUBLE; v->d = t; break; }
    case SQL_C_WCHAR: {
        SQLLEN room = c.size - 2;
        if (ind == SQL_NO_TOTAL || ind > room) {
            *cut = true;
            // UTF-16 units to QVChars: exact but for characters beyond the BMP.
            *full = ind == SQL_NO_TOTAL ? QVTS_NO_TOTAL : ind * 2;
            ind = room;
        }
        v->kind = TSV_UTF16;
        v->p = p;
        v->n = ind / 2;
        break;
    }
    case SQL_C_BINARY:
        if (ind == SQL_NO_TOTAL || ind > c.size) {
            *cut = true;
            *full = ind;
            ind = c.size;
        }
        v->kind = TSV_BYTES;
        v->p = p;
        v->n = ind;
        break;
    case SQL_C_TYPE_DATE: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, p, sizeof d);
        v->kind = TSV_DATE;
        v->ts = QVTSTimestampStruct{d.year, d.month, d.day, 0, 0, 0, 0};
        break;
    }
    default: {
        SQL_TIMESTAMP_STRUCT t;
        std::memcpy(&t, p, sizeof t);
        v->kind = TSV_TIMESTAMP;
        v->ts = QVTSTimestampStruct{t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
        break;
    }
    }
}

/* ---- hooks -------------------------------------------------------------------------- */

void forgetManyRows(OdbcStmt *s) {
    if (s->many[0]) SQLFreeHandle(SQL_HANDLE_STMT, s->many[0]);
    s->many[0] = SQL_NULL_HSTMT;
    std::free(s->text8);
    s->text8 = nullptr;
    s->valuesAt = 0;
    std::free(s->mods);
    s->mods = nullptr;
    std::free(s->unsizedText);
    s->unsizedText = nullptr;
    std::free(s->money);
    s->money = nullptr;
    s->nmods = 0;
    s->modsAsked = false;
}

void release(TSHandle *h) {
    if (!h->be) return;
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC) {
        OdbcConn *c = static_cast<OdbcConn *>(h->be);
        SQLDisconnect(c->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, c->dbc);
        tsPqLinkFree(c->pq[0]);
        tsPqLinkFree(c->pq[1]);
        pthread_mutex_destroy(&c->mu);
        std::free(c);
    } else {
        Hold hold(h);
        OdbcStmt *s = stmt(h);
        SQLFreeStmt(s->hstmt, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, s->hstmt);
        freeStage(&s->fetch);
        freeStage(&s->param);
        forgetManyRows(s);
        tsPqCopyFree(s->copy);
        tsPqReadClose(s->read);
        std::free(s->rowStatus);
        std::free(s->paramStatus);
        std::free(s);
    }
    h->be = nullptr;
}

/* Closes the statement's cursor.  When its rows came through the libpq
 * session, the driver's statement never ran and is left as it is (the
 * driver loses memory when a statement it described is closed unrun). */
QVStatus closeStatement(TSHandle *h, OdbcStmt *s) {
    s->executed = false;
    // Rows of a bulk addition that did not reach its end are dropped.
    tsPqCopyAbandon(s->copy);
    if (s->read) {
        tsPqReadClose(s->read);
        s->read = nullptr;
        return 0;
    }
    return stmtStatus(h, SQLFreeStmt(s->hstmt, SQL_CLOSE));
}

QVStatus closeCursor(TSHandle *h) {
    Hold hold(h);
    return closeStatement(h, stmt(h));
}

QVStatus unprepare(TSHandle *h) {
    Hold hold(h);
    OdbcStmt *s = stmt(h);
    QVStatus st = closeCursor(h);
    s->prepared = false;
    s->ncols = 0;
    return st;
}

QVStatus setAttr(TSHandle *h, int32_t attr, uint64_t value, int32_t len) {
    Hold hold(h);
    SQLPOINTER v = reinterpret_cast<SQLPOINTER>(value);
    SQLWCHAR *w = nullptr;
    SQLINTEGER wlen = len;
    if (len >= 0 && value) {
        // Text values are QVChar; the driver takes UTF-16.
        w = toWide(reinterpret_cast<const QVChar *>(value), len / 4, &wlen);
        if (!w) return QV_NOMEM;
        v = w;
        wlen *= 2;
    } else if (len == QVTS_NTS && value) {
        const QVChar *t = reinterpret_cast<const QVChar *>(value);
        w = toWide(t, tsQVLen(t), &wlen);
        if (!w) return QV_NOMEM;
        v = w;
        wlen = SQL_NTS;
    }
    QVStatus st;
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC)
        st = statusOf(h, SQLSetConnectAttrW(conn(h)->dbc, attr, v, wlen), SQL_HANDLE_DBC, conn(h)->dbc);
    else
        st = stmtStatus(h, SQLSetStmtAttrW(stmt(h)->hstmt, attr, v, wlen));
    std::free(w);
    return st;
}

int getAttr(TSHandle *h, int32_t attr, void *value, int32_t buflen, int64_t *outlen, QVStatus *st) {
    Hold hold(h);
    bool dbc = tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC;
    if (buflen >= 0) {
        SQLWCHAR w[1024];
        SQLINTEGER len = 0;
        SQLRETURN rc = dbc ? SQLGetConnectAttrW(conn(h)->dbc, attr, w, sizeof w - 2, &len)
                           : SQLGetStmtAttrW(stmt(h)->hstmt, attr, w, sizeof w - 2, &len);
        *st = dbc ? statusOf(h, rc, SQL_HANDLE_DBC, conn(h)->dbc) : stmtStatus(h, rc);
        if (QVTS_PASSED(*st)) *st = putDriverWide(h, w, len, sizeof w - 2, *st, value, buflen, outlen);
        return 1;
    }
    uint64_t v = 0;
    SQLRETURN rc = dbc ? SQLGetConnectAttrW(conn(h)->dbc, attr, &v, 8, nullptr)
                       : SQLGetStmtAttrW(stmt(h)->hstmt, attr, &v, 8, nullptr);
    *st = dbc ? statusOf(h, rc, SQL_HANDLE_DBC, conn(h)->dbc) : stmtStatus(h, rc);
    if (QVTS_PASSED(*st)) tsPutInteger(static_cast<int64_t>(v), value, buflen, outlen);
    return 1;
}

QVStatus newStmt(TSHandle *c, TSHandle *s);

enum LinkUse { LINK_READ, LINK_COPY };

/* A libpq session of a PostgreSQL connection in autocommit (ts_pq.h), or
 * null: in a transaction of its own the connection's rows go through the
 * driver, so that they are committed or rolled back with it. */
TSPqLink *linkInAutocommit(TSHandle *h, LinkUse use) {
    Hold hold(h);
    OdbcConn *c = conn(h);
    if (!c->pq[use]) return nullptr;
    SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
    if (!ok(SQLGetConnectAttrW(c->dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) ||
        autocommit != SQL_AUTOCOMMIT_ON)
        return nullptr;
    return c->pq[use];
}

int bulkCopy(TSHandle *h) {
    OdbcStmt *s = stmt(h);
    TSPqLink *link = linkInAutocommit(h, LINK_COPY);
    if (!link && !s->copy) return 0;
    const int r = tsPqCopyRows(link, h, &s->copy);
    return r == TS_PQ_COPY_ADDED ? 1 : r == TS_PQ_COPY_FAILED ? -1 : 0;
}

QVStatus bulkFinish(TSHandle *h) {
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT || !h->be) return 0;
    return tsPqCopyEnd(stmt(h)->copy, h);
}

const TSBackendHooks kHooks = {"ODBC", release, closeCursor, unprepare, setAttr, getAttr, newStmt, nullptr, false,
                               bulkCopy, bulkFinish};

/* ---- statements ------------------------------------------------------------------------- */

QVStatus afterExecute(TSHandle *h, QVStatus st) {
    OdbcStmt *s = stmt(h);
    if (st == QVTS_NO_DATA) st = 0; // a searched update or delete that touched no row
    if (!QVTS_PASSED(st)) return st;
    if (s->read) {
        // The driver is not asked: it describes an unrun statement afresh
        // each time, and loses the memory of the description before.
        s->ncols = static_cast<SQLSMALLINT>(tsPqReadColumns(s->read));
    } else {
        SQLSMALLINT n = 0;
        SQLNumResultCols(s->hstmt, &n);
        s->ncols = n;
    }
    s->executed = true;
    h->st.resultRows = 0;
    s->fetch.valid = false;
    return st;
}

/* A statement asked to perform a whole SET in a PostgreSQL database
 * answers, as the query the database runs, the text it was prepared with. */
void keepWholeStatementText(TSHandle *h, const QVChar *text, int64_t len) {
    const TSKeptAttr *asked = tsKeptAttr(h, QVTS_ATTR_VORN_REQUESTED);
    if (!text || !asked || asked->value == 0 || tsH(h->pub.conn)->dialect != TS_DIALECT_POSTGRES) len = 0;
    tsKeepAttr(h, QVTS_ATTR_VORN_LEN, len > 0 ? static_cast<uint64_t>(len) + 1 : 0, QVTS_IS_UINTEGER);
    tsKeepAttr(h, QVTS_ATTR_VORN_TEXT, len > 0 ? reinterpret_cast<uint64_t>(text) : 0,
               len > 0 ? static_cast<int32_t>(len * 4) : QVTS_IS_POINTER);
}

QVStatus prepareText(TSHandle *h, const QVChar *text, int64_t len) {
    OdbcStmt *s = stmt(h);
    if (!text) {
        tsDiagAddf(h, "HY009", 0, "No statement text was given.");
        return QVTS_ERROR;
    }
    if (len == QVTS_NTS) len = tsQVLen(text);
    closeStatement(h, s);
    SQLINTEGER wlen;
    SQLWCHAR *w = toWide(text, len, &wlen);
    if (!w) return QV_NOMEM;
    QVStatus st = stmtStatus(h, SQLPrepareW(s->hstmt, w, wlen));
    std::free(w);
    s->prepared = QVTS_PASSED(st);
    forgetManyRows(s);
    keepWholeStatementText(h, s->prepared ? text : nullptr, len);
    if (s->prepared && tsH(h->pub.conn)->dialect == TS_DIALECT_POSTGRES) {
        // Kept for the many-rows form of an insert (a copy that cannot be
        // made only leaves the insert to run row by row).
        s->text8 = static_cast<char *>(std::malloc(static_cast<size_t>(len) * 4 + 1));
        if (s->text8) s->text8[tsQVToUtf8(text, len, s->text8, len * 4)] = 0;
    }
    s->ncols = 0;
    return st;
}

QVStatus opPrepare(void *ctx, const QVChar *text, int64_t len) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    return prepareText(h, text, len);
}

/* Converts parameter rows [first, first + n) into the staging buffer. */
QVStatus stageParams(TSHandle *h, Stage &stage, const TSRowset &r, uint64_t first, uint64_t n) {
    const TSBindSet &ps = h->st.params;
    for (uint64_t k = 0; k < n; k++) {
        char *row = stage.buf + k * stage.stride;
        for (int32_t i = 0; i < ps.n; i++) {
            const TSBound &b = ps.v[i];
            const StageCol &c = stage.cols[i];
            TSValue v;
            if (!tsRowsetLoad(r, b, first + k, &v)) {
                tsDiagAddf(h, "HY003", 0, "Parameter %u has a C type that is not known.", b.ordinal);
                return QVTS_ERROR;
            }
            SQLLEN ind = SQL_NULL_DATA;
            char *p = row + c.off;
            if (v.kind != TSV_NULL) {
                TSBound sb{};
                sb.tlen = c.size;
                sb.indsize = 8;
                int res;
                int64_t len = 0;
                switch (c.ctype) {
                case SQL_C_SBIGINT: sb.ctype = QVTS_C_SBIGINT; break;
                case SQL_C_DOUBLE: sb.ctype = QVTS_C_DOUBLE; break;
                case SQL_C_BINARY: sb.ctype = QVTS_C_BINARY; break;
                case SQL_C_TYPE_DATE: sb.ctype = QVTS_C_TYPE_DATE; break;
                case SQL_C_TYPE_TIMESTAMP: sb.ctype = QVTS_C_TYPE_TIMESTAMP; break;
                default: sb.ctype = 0; break;
                }
                if (c.ctype == SQL_C_WCHAR) {
                    // Text goes to the driver as UTF-16.
                    int64_t units;
                    if (v.kind == TSV_QV) {
                        units = tsQVToUtf16(static_cast<const QVChar *>(v.p), v.n, reinterpret_cast<uint16_t *>(p), c.size / 2);
                    } else {
                        QVChar tmp[64];
                        TSBound tb{};
                        tb.ctype = QVTS_C_QVCHAR;
                        tb.tlen = sizeof tmp;
                        tb.indsize = 8;
                        int64_t bytes = 0;
                        if (v.kind == TSV_UTF8) {
                            int64_t u = tsUtf8ToQV(static_cast<const unsigned char *>(v.p), v.n, nullptr, 0);
                            QVChar *q = static_cast<QVChar *>(std::malloc(sizeof(QVChar) * static_cast<size_t>(u ? u : 1)));
                            if (!q) return QV_NOMEM;
                            tsUtf8ToQV(static_cast<const unsigned char *>(v.p), v.n, q, u);
                            units = tsQVToUtf16(q, u, reinterpret_cast<uint16_t *>(p), c.size / 2);
                            std::free(q);
                        } else {
                            tsStoreValue(tb, reinterpret_cast<char *>(tmp), reinterpret_cast<char *>(&bytes), v, false);
                            units = tsQVToUtf16(tmp, bytes / 4, reinterpret_cast<uint16_t *>(p), c.size / 2);
                        }
                    }
                    if (units > c.size / 2) {
                        tsDiagAddf(h, "22001", 0, "Parameter %u of row %llu is longer than its bound size.", b.ordinal,
                                   static_cast<unsigned long long>(first + k + 1));
                        return QVTS_ERROR;
                    }
                    ind = static_cast<SQLLEN>(units * 2);
                } else {
                    res = tsStoreValue(sb, p, reinterpret_cast<char *>(&len), v, false);
                    if (res != TSSTORE_OK) {
                        tsReportStore(h, res, b.ordinal, first + k + 1);
                        return QVTS_ERROR;
                    }
                    ind = static_cast<SQLLEN>(len);
                }
            }
            std::memcpy(row + c.indoff, &ind, sizeof ind);
        }
    }
    return 0;
}

/* Grows a row or parameter-set status array to rows entries. */
bool reserveStatus(SQLUSMALLINT **status, uint64_t *cap, uint64_t rows) {
    if (rows <= *cap) return true;
    auto *a = static_cast<SQLUSMALLINT *>(std::realloc(*status, sizeof(SQLUSMALLINT) * rows));
    if (!a) return false;
    *status = a;
    *cap = rows;
    return true;
}

/* Binds one parameter marker to a staged place of a row. */
SQLRETURN bindStaged(SQLHSTMT hs, const TSBound &b, const StageCol &c, char *row, uint32_t marker) {
    SQLULEN colsize = b.colsize;
    if (!colsize) colsize = c.ctype == SQL_C_WCHAR ? static_cast<SQLULEN>(c.size / 2 - 1) : tsDefaultColumnSize(b.sqltype);
    if (colsize == 0) colsize = 1;
    return SQLBindParameter(hs, static_cast<SQLUSMALLINT>(marker), SQL_PARAM_INPUT, c.ctype, static_cast<SQLSMALLINT>(b.sqltype),
                            colsize, static_cast<SQLSMALLINT>(b.digits), row + c.off, c.size,
                            reinterpret_cast<SQLLEN *>(row + c.indoff));
}

QVStatus bindParams(TSHandle *h, OdbcStmt *s, uint64_t rows) {
    const TSBindSet &ps = h->st.params;
    if (s->param.valid && s->param.epoch == h->st.bindEpoch && s->param.rows == rows) return 0;
    SQLFreeStmt(s->hstmt, SQL_RESET_PARAMS);
    if (!layoutStage(&s->param, ps, rows)) return QV_NOMEM;
    if (!reserveStatus(&s->paramStatus, &s->paramStatusCap, rows)) return QV_NOMEM;
    QVStatus st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(s->param.stride), 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &s->processed, 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_PARAM_STATUS_PTR, s->paramStatus, 0));
    for (int32_t i = 0; i < ps.n && QVTS_PASSED(st); i++)
        st = statusOf(h, bindStaged(s->hstmt, ps.v[i], s->param.cols[i], s->param.buf, ps.v[i].ordinal), SQL_HANDLE_STMT,
                      s->hstmt);
    s->param.valid = QVTS_PASSED(st);
    s->param.epoch = h->st.bindEpoch;
    return st;
}

/* ---- arrays of rows into PostgreSQL ---------------------------------------------------- */

/* PostgreSQL's driver runs an array of parameter rows row by row, a round
 * trip, a statement and a commit each.  An insert of one VALUES row of
 * markers runs instead as
 *   INSERT INTO t (a, b) SELECT * FROM unnest(?::bigint[], ?::text[])
 * with one array parameter a column holding a block of rows, which the
 * server reads as fast as it reads its own arrays. */
constexpr uint64_t kRowsPerArray = 8192;

/* The element type of a column's array, for the column types whose values
 * the array carries exactly as the driver would; null for any other. */
/* The array insert's text for the prepared insert, or false when the
 * statement is no insert of one VALUES row of its markers or a column's
 * values do not travel in an array. */
bool arrayInsertText(TSHandle *h, OdbcStmt *s, std::string *out) {
    const TSBindSet &ps = h->st.params;
    if (!s->text8 || ps.n == 0) return false;
    if (s->valuesAt == 0) {
        bool plain = true;
        for (int32_t i = 0; plain && i < ps.n; i++) plain = ps.v[i].ordinal == static_cast<uint32_t>(i + 1);
        if (!plain || !tsFindValuesRow(s->text8, ps.n, &s->valuesAt, &s->valuesEnd)) s->valuesAt = -1;
    }
    if (s->valuesAt < 0) return false;
    // The text before the word VALUES.
    int32_t head = s->valuesAt;
    while (head > 0 && (s->text8[head - 1] == ' ' || s->text8[head - 1] == '\t' || s->text8[head - 1] == '\n' ||
                        s->text8[head - 1] == '\r'))
        head--;
    head -= 6;
    out->assign(s->text8, static_cast<size_t>(head));
    out->append("SELECT * FROM unnest(");
    for (int32_t i = 0; i < ps.n; i++) {
        const char *type = tsPgTextType(ps.v[i].sqltype);
        if (!type) return false;
        out->append(i ? ", ?::" : "?::").append(type).append("[]");
    }
    out->append(")");
    return true;
}

/* One array element in the server's array text: NULL, a number, or a
 * quoted text with its quotes and backslashes escaped.  False for a value
 * the column's array cannot carry as it is. */
bool appendElement(std::string &a, int32_t sqltype, const TSValue &v, std::string &scratch) {
    if (v.kind == TSV_NULL) {
        a.append("NULL");
        return true;
    }
    if (!tsPgQuotedInArray(sqltype)) return tsPgValueText(sqltype, v, &a);
    scratch.clear();
    if (!tsPgValueText(sqltype, v, &scratch)) return false;
    a.push_back('"');
    for (char c : scratch) {
        if (c == '"' || c == '\\') a.push_back('\\');
        a.push_back(c);
    }
    a.push_back('"');
    return true;
}

/* Runs parameter rows [*done, sets) as array inserts; *done and *total say
 * how many rows went in.  False when a block could not be built or its
 * statement failed: the caller runs the rest row by row, which finds the
 * row at fault and reports it. */
bool runArrayInserts(TSHandle *h, OdbcStmt *s, const TSRowset &r, uint64_t sets, uint64_t *done, int64_t *total) {
    const TSBindSet &ps = h->st.params;
    std::string sql;
    if (!arrayInsertText(h, s, &sql)) return false;
    if (!s->many[0]) {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, conn(h)->dbc, &s->many[0]))) {
            s->many[0] = SQL_NULL_HSTMT;
            return false;
        }
        std::u32string wide(static_cast<size_t>(tsUtf8ToQV(reinterpret_cast<const unsigned char *>(sql.data()),
                                                           static_cast<int64_t>(sql.size()), nullptr, 0)), U' ');
        tsUtf8ToQV(reinterpret_cast<const unsigned char *>(sql.data()), static_cast<int64_t>(sql.size()),
                   reinterpret_cast<QVChar *>(wide.data()), static_cast<int64_t>(wide.size()));
        SQLINTEGER wlen;
        SQLWCHAR *w = toWide(reinterpret_cast<const QVChar *>(wide.data()), static_cast<int64_t>(wide.size()), &wlen);
        bool prepared = w && ok(SQLPrepareW(s->many[0], w, wlen));
        std::free(w);
        if (!prepared) {
            SQLFreeHandle(SQL_HANDLE_STMT, s->many[0]);
            s->many[0] = SQL_NULL_HSTMT;
            s->valuesAt = -1; // not again for this statement
            return false;
        }
    }
    SQLHSTMT m = s->many[0];
    std::string a, scratch;
    std::u32string q;
    std::vector<std::vector<SQLWCHAR>> wides(static_cast<size_t>(ps.n));
    std::vector<SQLLEN> lens(static_cast<size_t>(ps.n));
    while (*done < sets) {
        const uint64_t first = *done, n = sets - first < kRowsPerArray ? sets - first : kRowsPerArray;
        for (int32_t i = 0; i < ps.n; i++) {
            a.assign(1, '{');
            for (uint64_t k = 0; k < n; k++) {
                TSValue v;
                if (k) a.push_back(',');
                if (!tsRowsetLoad(r, ps.v[i], first + k, &v) || !appendElement(a, ps.v[i].sqltype, v, scratch))
                    return false;
            }
            a.push_back('}');
            const auto *u8 = reinterpret_cast<const unsigned char *>(a.data());
            q.resize(static_cast<size_t>(tsUtf8ToQV(u8, static_cast<int64_t>(a.size()), nullptr, 0)));
            tsUtf8ToQV(u8, static_cast<int64_t>(a.size()), reinterpret_cast<QVChar *>(q.data()),
                       static_cast<int64_t>(q.size()));
            std::vector<SQLWCHAR> &w = wides[static_cast<size_t>(i)];
            w.resize(q.size() * 2 + 1);
            int64_t units = tsQVToUtf16(reinterpret_cast<const QVChar *>(q.data()), static_cast<int64_t>(q.size()),
                                        reinterpret_cast<uint16_t *>(w.data()), static_cast<int64_t>(w.size()));
            lens[static_cast<size_t>(i)] = static_cast<SQLLEN>(units * 2);
            if (!ok(SQLBindParameter(m, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                                     static_cast<SQLULEN>(units > 0 ? units : 1), 0, w.data(), lens[static_cast<size_t>(i)],
                                     &lens[static_cast<size_t>(i)])))
                return false;
        }
        SQLRETURN rc = SQLExecute(m);
        SQLFreeStmt(m, SQL_CLOSE);
        if (!ok(rc) && rc != SQL_NO_DATA) return false;
        if (h->st.paramStatus)
            for (uint64_t k = 0; k < n; k++) h->st.paramStatus[first + k] = QVTS_ROW_SUCCESS;
        *done = first + n;
        *total += static_cast<int64_t>(n);
    }
    return true;
}

QVStatus execute(TSHandle *h) {
    OdbcStmt *s = stmt(h);
    tsClearCancel(h);
    // A COPY open on the connection ends first: a statement sees the rows
    // added before it, and the driver's session waits for no lock of it.
    tsPqLinkSettle(conn(h)->pq[LINK_COPY]);
    {
        Hold hold(h);
        closeStatement(h, s);
    }
    s->rowCount = -1;
    if (!s->prepared) {
        tsDiagAddf(h, "HY010", 0, "The statement is not prepared.");
        return QVTS_ERROR;
    }
    const TSBindSet &ps = h->st.params;
    // A query without parameters reads its rows through the connection's
    // libpq session where it can (ts_pq.h).
    if (ps.n == 0 && h->st.maxRows == 0 && s->text8) {
        TSPqLink *link = linkInAutocommit(h, LINK_READ);
        if (link && tsPqReadOpen(link, s->text8, &s->read)) {
            if (h->st.paramsProcessed) *h->st.paramsProcessed = 1;
            // The server's notices on its first row come with the first fetch.
            QVStatus st = afterExecute(h, 0);
            if (QVTS_PASSED(st)) s->rowCount = -1;
            return st;
        }
    }
    // Through the driver, whose session then waits for no lock of a read.
    tsPqHoldReads();
    Hold hold(h);
    TSRowset r = tsParamRowset(h);
    uint64_t sets = ps.n ? r.nrows : 1;
    constexpr uint64_t kChunk = 1024; // parameter rows staged at a time
    QVStatus st = 0;
    int64_t total = 0;
    if (h->st.paramsProcessed) *h->st.paramsProcessed = 0;
    uint64_t start = 0;
    if (sets >= 2 && ps.n) {
        runArrayInserts(h, s, r, sets, &start, &total);
        if (h->st.paramsProcessed) *h->st.paramsProcessed = static_cast<uint32_t>(start);
    }
    uint64_t chunk = sets - start < kChunk ? sets - start : kChunk;
    for (uint64_t first = start; first < sets; first += chunk) {
        uint64_t n = sets - first < chunk ? sets - first : chunk;
        if (ps.n) {
            st = bindParams(h, s, n);
            if (QVTS_PASSED(st)) st = stageParams(h, s->param, r, first, n);
            if (!QVTS_PASSED(st)) break;
        } else if (s->param.valid) {
            SQLFreeStmt(s->hstmt, SQL_RESET_PARAMS);
            SQLSetStmtAttrW(s->hstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
            s->param.valid = false;
        }
        if (first > 0) SQLFreeStmt(s->hstmt, SQL_CLOSE);
        QVStatus est = stmtStatus(h, SQLExecute(s->hstmt));
        if (est == QVTS_NO_DATA) est = 0;
        if (h->st.paramStatus && ps.n)
            for (uint64_t k = 0; k < n; k++) h->st.paramStatus[first + k] = s->paramStatus[k];
        if (h->st.paramsProcessed) *h->st.paramsProcessed += static_cast<uint32_t>(ps.n ? s->processed : 1);
        if (!QVTS_PASSED(est)) {
            st = est;
            break;
        }
        if (est) st = est;
        // Drivers that run each parameter row on its own report one count a
        // row; the counts after the first come through SQLMoreResults.
        SQLLEN rc = -1;
        if (ok(SQLRowCount(s->hstmt, &rc)) && rc >= 0) total += rc;
        SQLSMALLINT cols = 0;
        SQLNumResultCols(s->hstmt, &cols);
        if (ps.n && n > 1 && cols == 0)
            while (ok(SQLMoreResults(s->hstmt)))
                if (ok(SQLRowCount(s->hstmt, &rc)) && rc >= 0) total += rc;
    }
    st = afterExecute(h, st);
    if (QVTS_PASSED(st)) s->rowCount = s->ncols ? -1 : total;
    return st;
}

QVStatus opExecute(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    return execute(h);
}

QVStatus opExecDirect(void *ctx, const QVChar *text, int64_t len) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (!text) {
        tsDiagAddf(h, "HY009", 0, "No statement text was given.");
        return QVTS_ERROR;
    }
    // Prepared and executed, so that Execute runs it again as on every back end.
    QVStatus st;
    {
        Hold hold(h);
        st = prepareText(h, text, len);
    }
    if (!QVTS_PASSED(st)) return st;
    QVStatus est = execute(h);
    return est ? est : st;
}

QVStatus opRowCount(void *ctx, int64_t *count) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    if (!count) return QVTS_ERROR;
    *count = stmt(h)->executed ? stmt(h)->rowCount : -1;
    return 0;
}

QVStatus opNumResultCols(void *ctx, int32_t *count) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    SQLSMALLINT n = 0;
    QVStatus st = stmtStatus(h, SQLNumResultCols(stmt(h)->hstmt, &n));
    if (count) *count = n;
    return st;
}

/* Whether the server's own description of the statement's result covers
 * column col, asking the server once. */
bool serverDescribed(TSHandle *h, int32_t col) {
    OdbcStmt *s = stmt(h);
    if (!s->text8 || col < 1) return false;
    if (!s->modsAsked) {
        s->modsAsked = true;
        SQLSMALLINT n = 0;
        if (ok(SQLNumResultCols(s->hstmt, &n)) && n > 0 &&
            (s->mods = static_cast<int32_t *>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)))) != nullptr &&
            (s->unsizedText = static_cast<bool *>(std::calloc(static_cast<size_t>(n), sizeof(bool)))) != nullptr &&
            (s->money = static_cast<bool *>(std::calloc(static_cast<size_t>(n), sizeof(bool)))) != nullptr) {
            // A read of the query through the libpq session was described as it opened.
            const int32_t got =
                s->read ? tsPqReadColumnModifiers(s->read, s->mods, s->unsizedText, s->money, n)
                        : tsPqColumnModifiers(conn(h)->pq[LINK_READ], s->text8, s->mods, s->unsizedText, s->money, n);
            s->nmods = got > 0 ? got : 0;
        }
    }
    return col <= s->nmods;
}

/* PostgreSQL's driver describes a numeric column declared without precision
 * and scale as NUMERIC(28,6), which would round its fractions to six digits
 * and lose every value of more than 22 integer digits or an infinity; the
 * server's own description tells such a column apart (it has no type
 * modifier), and it is described as a double, as SQLite's columns of that
 * kind are: its values read as a BY key of it reads them. */
bool unconstrainedNumeric(TSHandle *h, int32_t col) { return serverDescribed(h, col) && stmt(h)->mods[col - 1] == -1; }

/* PostgreSQL's text of a money value carries a currency sign and the
 * separators of the server's locale ("$1,234.56"), which no number's text
 * has: a money column read as text is read as the driver's number of it. */
bool moneyColumn(TSHandle *h, int32_t col) { return serverDescribed(h, col) && stmt(h)->money[col - 1]; }

bool isCharacter(int32_t t) {
    switch (t) {
    case QVTS_CHAR: case QVTS_VARCHAR: case QVTS_LONGVARCHAR:
    case QVTS_WCHAR: case QVTS_WVARCHAR: case QVTS_WLONGVARCHAR: return true;
    default: return false;
    }
}

/* The driver gives a text column declared without a size its own defaults
 * for columns of unknown size (255 characters for a varchar, 8190 for a
 * text), which would cut longer values; such a column has the size of one
 * without a declared size on SQLite. */
bool unsizedText(TSHandle *h, int32_t t, int32_t col) {
    return isCharacter(t) && serverDescribed(h, col) && stmt(h)->unsizedText[col - 1];
}

bool isExactNumber(int32_t t) { return t == QVTS_NUMERIC || t == QVTS_DECIMAL; }

/* The scale PostgreSQL declared for a NUMERIC column.  The server keeps it
 * in the low 11 bits of the type modifier, as a signed number (-1000 to
 * 1000); its ODBC driver hands those bits on unsigned, so that a negative
 * scale arrives as 2048 less its size. */
int32_t postgresScale(int32_t d) { return d >= 1024 && d < 2048 ? d - 2048 : d; }

/* The characters of a GUID's text (8-4-4-4-12 hexadecimal digits). */
constexpr SQLULEN kGuidTextChars = 36;

QVStatus opDescribeCol(void *ctx, int32_t col, QVChar *name, int32_t cap, int32_t *namelen, int32_t *sqltype,
                       uint64_t *colsize, int32_t *digits, int32_t *nullable) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    SQLWCHAR w[512];
    SQLSMALLINT wlen = 0, t = 0, d = 0, nul = 0;
    SQLULEN size = 0;
    QVStatus st = stmtStatus(h, SQLDescribeColW(stmt(h)->hstmt, static_cast<SQLUSMALLINT>(col), w, 512, &wlen, &t, &size, &d, &nul));
    if (!QVTS_PASSED(st)) return st;
    t = static_cast<SQLSMALLINT>(tsNormalSqlType(t));
    if (isExactNumber(t) && unconstrainedNumeric(h, col)) {
        t = QVTS_DOUBLE;
        size = static_cast<SQLULEN>(tsDefaultColumnSize(QVTS_DOUBLE));
        d = 0;
    } else if (unsizedText(h, t, col)) {
        size = static_cast<SQLULEN>(tsDefaultColumnSize(t));
    } else if (t == QVTS_GUID) {
        size = kGuidTextChars; // PostgreSQL's driver counts a place for a terminating NUL
    } else if (isExactNumber(t) && tsH(h->pub.conn)->dialect == TS_DIALECT_POSTGRES) {
        d = static_cast<SQLSMALLINT>(postgresScale(d));
    }
    if (sqltype) *sqltype = t;
    if (colsize) *colsize = size;
    if (digits) *digits = d;
    if (nullable) *nullable = nul;
    int64_t len = 0;
    QVStatus pt = putWide(h, w, wlen < 511 ? wlen : 511, name, static_cast<int64_t>(cap) * 4, &len);
    if (namelen) *namelen = static_cast<int32_t>(len / 4);
    return pt ? pt : st;
}

/* The size attributes of a column described with the size SQLite gives
 * one of type t without a declared size (a numeric column described as a
 * double, a text column without a size), octets bytes to a value. */
bool unsizedColAttr(int32_t t, int64_t octets, uint32_t field, void *value, int64_t buflen, int32_t *outlen) {
    const uint64_t size = tsDefaultColumnSize(t);
    int64_t v;
    switch (field) {
    case QVTS_DESC_LENGTH:
    case QVTS_DESC_PRECISION: v = static_cast<int64_t>(size); break;
    case QVTS_DESC_SCALE: v = 0; break;
    case QVTS_DESC_DISPLAY_SIZE: v = tsDisplaySize(t, size); break;
    case QVTS_DESC_OCTET_LENGTH: v = octets; break;
    default: return false;
    }
    int64_t len = 0;
    tsPutInteger(v, value, static_cast<int32_t>(buflen), &len);
    if (outlen) *outlen = static_cast<int32_t>(len);
    return true;
}

bool isTextField(uint32_t field) {
    switch (field) {
    case QVTS_DESC_NAME: case QVTS_DESC_LABEL: case QVTS_DESC_TYPE_NAME:
    case 16: case 17: case 22: case 23: case 27: case 28: case 29: case 1010: return true;
    default: return false;
    }
}

QVStatus opColAttribute(void *ctx, int32_t col, uint32_t field, void *value, int64_t buflen, int32_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    OdbcStmt *s = stmt(h);
    SQLLEN t = 0;
    QVStatus st = 0;
    if (field != QVTS_DESC_COUNT) {
        st = stmtStatus(h, SQLColAttributeW(s->hstmt, static_cast<SQLUSMALLINT>(col), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &t));
        if (!QVTS_PASSED(st)) return st;
        t = tsNormalSqlType(static_cast<int32_t>(t));
        if (isExactNumber(static_cast<int32_t>(t)) && unconstrainedNumeric(h, col)) {
            t = QVTS_DOUBLE;
            if (unsizedColAttr(QVTS_DOUBLE, sizeof(double), field, value, buflen, outlen)) return st;
        } else if (unsizedText(h, static_cast<int32_t>(t), col)) {
            const int32_t c = static_cast<int32_t>(t);
            const bool wide = c == QVTS_WCHAR || c == QVTS_WVARCHAR || c == QVTS_WLONGVARCHAR;
            const int64_t octets = static_cast<int64_t>(tsDefaultColumnSize(c)) * (wide ? 4 : 1);
            if (unsizedColAttr(c, octets, field, value, buflen, outlen)) return st;
        }
        if (tsCommonColAttr(h, static_cast<int32_t>(t), field, value, buflen, outlen, &st)) return st;
        if (field == QVTS_DESC_CONCISE_TYPE || field == QVTS_DESC_TYPE) {
            int64_t len = 0;
            tsPutInteger(t, value, static_cast<int32_t>(buflen), &len);
            if (outlen) *outlen = static_cast<int32_t>(len);
            return st;
        }
    }
    int64_t len = 0;
    if (isTextField(field)) {
        SQLWCHAR w[1024];
        SQLSMALLINT wlen = 0;
        st = stmtStatus(h, SQLColAttributeW(s->hstmt, static_cast<SQLUSMALLINT>(col), static_cast<SQLUSMALLINT>(field), w, sizeof w - 2, &wlen, nullptr));
        if (!QVTS_PASSED(st)) return st;
        st = putDriverWide(h, w, wlen, sizeof w - 2, st, value, buflen, &len);
        if (outlen) *outlen = static_cast<int32_t>(len);
        return st;
    }
    SQLLEN v = 0;
    st = stmtStatus(h, SQLColAttributeW(s->hstmt, static_cast<SQLUSMALLINT>(col), static_cast<SQLUSMALLINT>(field), nullptr, 0, nullptr, &v));
    if (!QVTS_PASSED(st)) return st;
    tsPutInteger(v, value, static_cast<int32_t>(buflen), &len);
    if (outlen) *outlen = static_cast<int32_t>(len);
    return st;
}

/* A result column's name in UTF-8, for messages; empty when the driver
 * does not tell. */
std::string columnName(OdbcStmt *s, uint32_t col) {
    if (s->read) return tsPqReadColumnName(s->read, col); // the driver's statement never ran
    SQLWCHAR w[130];
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(s->hstmt, static_cast<SQLUSMALLINT>(col), SQL_DESC_NAME, w, sizeof w - 2, &bytes,
                                        nullptr)))
        return std::string();
    QVChar t[130];
    const int64_t n = tsUtf16ToQV(reinterpret_cast<const uint16_t *>(w), bytes / 2, t, 128);
    char u[128 * 4 + 1];
    const int64_t len = tsQVToUtf8(t, n, u, sizeof u - 1);
    return len > 0 ? std::string(u, static_cast<size_t>(len)) : std::string();
}

QVStatus bindColumns(TSHandle *h, OdbcStmt *s, uint64_t rows) {
    if (s->fetch.valid && s->fetch.epoch == h->st.bindEpoch && s->fetch.rows == rows) return 0;
    const TSBindSet &cs = h->st.cols;
    SQLFreeStmt(s->hstmt, SQL_UNBIND);
    // A number read from a text column is converted here, as every back
    // end converts it: a driver may read text that is no number as 0.  So
    // is every date and time: a driver may lay a value its record cannot
    // hold (a fifth year digit, a year before Christ, infinity) into the
    // record as another date instead of failing.
    // A money value read as text (into a DECIMAL variable) is read as the
    // driver's number of it.  An exact number read into a number is read
    // from its text, as the connection's own reads take it: the driver
    // would read one beyond a double's range as an infinity.  A GUID reads
    // in lower case, the server's own text of it, which the driver writes
    // in upper case.
    const size_t places = static_cast<size_t>(cs.n ? cs.n : 1);
    bool *asText = static_cast<bool *>(std::calloc(places * 4, sizeof(bool)));
    if (!asText) return QV_NOMEM;
    bool *asDouble = asText + places;
    bool *exactText = asDouble + places;
    bool *guidText = exactText + places;
    for (int32_t i = 0; i < cs.n; i++) {
        SQLLEN t = 0;
        const bool typed = SQL_SUCCEEDED(SQLColAttributeW(s->hstmt, static_cast<SQLUSMALLINT>(cs.v[i].ordinal),
                                                          SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &t));
        const bool intoText = cs.v[i].ctype == QVTS_C_CHAR || cs.v[i].ctype == QVTS_C_QVCHAR;
        exactText[i] = isNumberCType(cs.v[i].ctype) && typed && (t == SQL_NUMERIC || t == SQL_DECIMAL);
        asText[i] = isDateTimeCType(cs.v[i].ctype) || exactText[i] ||
                    (isNumberCType(cs.v[i].ctype) && typed && isTextSqlType(t));
        asDouble[i] = !asText[i] && intoText && moneyColumn(h, static_cast<int32_t>(cs.v[i].ordinal));
        guidText[i] = intoText && typed && t == SQL_GUID;
    }
    const bool laid = layoutStage(&s->fetch, cs, rows, asText, asDouble, exactText, guidText);
    std::free(asText);
    if (!laid) return QV_NOMEM;
    if (!reserveStatus(&s->rowStatus, &s->rowStatusCap, rows)) return QV_NOMEM;
    QVStatus st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(s->fetch.stride), 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_ROWS_FETCHED_PTR, &s->fetched, 0));
    if (QVTS_PASSED(st)) st = stmtStatus(h, SQLSetStmtAttrW(s->hstmt, SQL_ATTR_ROW_STATUS_PTR, s->rowStatus, 0));
    for (int32_t i = 0; i < cs.n && QVTS_PASSED(st); i++) {
        const StageCol &c = s->fetch.cols[i];
        st = stmtStatus(h, SQLBindCol(s->hstmt, static_cast<SQLUSMALLINT>(cs.v[i].ordinal), c.ctype, s->fetch.buf + c.off,
                                      c.size, reinterpret_cast<SQLLEN *>(s->fetch.buf + c.indoff)));
    }
    s->fetch.valid = QVTS_PASSED(st);
    s->fetch.epoch = h->st.bindEpoch;
    return st;
}

/* Stores a rowset of rows fetched and reports the values that did not fit:
 * store(k, i) stores bound column i of row k and gives its TSStoreResult,
 * rowState(k, &info, &error) what the driver said of row k. */
template <class Store, class RowState>
QVStatus storeRowset(TSHandle *h, OdbcStmt *s, const TSRowset &r, uint64_t rows, bool info, Store store,
                     RowState rowState) {
    const TSBindSet &cs = h->st.cols;
    bool rowErrors = false;
    for (uint64_t k = 0; k < rows; k++) {
        bool rowInfo = false, rowError = false;
        rowState(k, &rowInfo, &rowError);
        for (int32_t i = 0; i < cs.n && !rowError; i++) {
            const int res = store(k, i);
            if (res == TSSTORE_OK) continue;
            tsReportStore(h, res, cs.v[i].ordinal, h->st.resultRows + k + 1, columnName(s, cs.v[i].ordinal).c_str());
            if (res == TSSTORE_TRUNCATED) rowInfo = true;
            else rowError = true;
        }
        tsRowStatus(h, k, rowError, rowInfo);
        info |= rowInfo;
        rowErrors |= rowError;
    }
    tsRowsetFinish(h, rows, r.nrows);
    return tsFetchStatus(info, rowErrors, r.nrows);
}

/* Whether the rows of the read through the libpq session go into every
 * bound place as the driver would put them. */
bool readTakesBindings(const TSHandle *h, const OdbcStmt *s) {
    const TSBindSet &cs = h->st.cols;
    for (int32_t i = 0; i < cs.n; i++)
        if (!tsPqReadTakes(s->read, cs.v[i].ordinal, cs.v[i].ctype)) return false;
    return true;
}

/* Whether the values the driver cut in the rowset just fetched are all an
 * exact number's text (whose first places decide its value, bindColumns),
 * and there was one. */
bool cutOnlyExactText(const OdbcStmt *s) {
    bool any = false;
    for (SQLULEN k = 0; k < s->fetched; k++) {
        const char *row = s->fetch.buf + k * s->fetch.stride;
        for (int32_t i = 0; i < s->fetch.ncols; i++) {
            const StageCol &c = s->fetch.cols[i];
            if (c.ctype != SQL_C_WCHAR && c.ctype != SQL_C_BINARY) continue;
            SQLLEN ind;
            std::memcpy(&ind, row + c.indoff, sizeof ind);
            const SQLLEN room = c.ctype == SQL_C_WCHAR ? c.size - 2 : c.size;
            if (ind == SQL_NULL_DATA || (ind != SQL_NO_TOTAL && ind <= room)) continue;
            if (!c.exactText) return false;
            any = true;
        }
    }
    return any;
}

/* The next rowset of the read through the libpq session; *refused when
 * the query failed there before any of its rows was handed out. */
QVStatus fetchThroughLink(TSHandle *h, OdbcStmt *s, bool *refused) {
    const TSBindSet &cs = h->st.cols;
    TSRowset r = tsColumnRowset(h);
    const int64_t n = tsPqReadNext(s->read, h, r.nrows);
    *refused = n == TS_PQ_READ_REFUSED;
    const bool noted = n > 0 && tsPqTakeNotices(conn(h)->pq[LINK_READ], h);
    if (*refused) return QVTS_ERROR;
    if (n <= 0) {
        tsRowsetFinish(h, 0, r.nrows);
        return n == 0 ? QVTS_NO_DATA : QVTS_ERROR;
    }
    return storeRowset(
        h, s, r, static_cast<uint64_t>(n), noted,
        [&](uint64_t k, int32_t i) {
            const TSBound &b = cs.v[i];
            TSValue v;
            return tsPqReadValue(s->read, k, b.ordinal, b.ctype, &v) ? tsRowsetStore(r, b, k, v) : TSSTORE_BAD_VALUE;
        },
        [](uint64_t, bool *, bool *) {});
}

QVStatus opFetch(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    OdbcStmt *s = stmt(h);
    if (tsTakeCancel(h)) {
        closeCursor(h);
        return tsFetchCancelled(h);
    }
    if (QVStatus bad = tsFetchCheck(h, s->executed && s->ncols != 0, s->ncols)) return bad;
    if (s->read && readTakesBindings(h, s)) {
        bool refused = false;
        const QVStatus st = fetchThroughLink(h, s, &refused);
        if (!refused) return st;
    }
    const bool rerun = s->read != nullptr;
    // Bound in a way only the driver reads, or failed on the server before
    // any of its rows was handed out: the query runs through the driver
    // instead, which reports a failure its own way.  The read ends first, so
    // that holding the reads does not keep its rows.
    if (rerun && h->st.resultRows == 0) {
        tsPqReadClose(s->read);
        s->read = nullptr;
    }
    if (rerun) tsPqHoldReads();
    Hold hold(h);
    if (rerun) {
        if (s->read) {
            tsDiagAddf(h, "HY000", 0, "The columns were bound afresh in types this read cannot give.");
            return QVTS_ERROR;
        }
        QVStatus st = afterExecute(h, stmtStatus(h, SQLExecute(s->hstmt)));
        if (!QVTS_PASSED(st)) return st;
    }
    const TSBindSet &cs = h->st.cols;
    TSRowset r = tsColumnRowset(h);
    QVStatus st = bindColumns(h, s, r.nrows);
    if (!QVTS_PASSED(st)) return st;
    s->fetched = 0;
    const SQLRETURN rc = SQLFetch(s->hstmt);
    if (rc == SQL_SUCCESS_WITH_INFO && cutOnlyExactText(s)) {
        // The driver's notes of cut values say nothing the reads do not.
        collect(h, SQL_HANDLE_STMT, s->hstmt, true, "01004");
        st = QVTS_SUCCESS_WITH_INFO;
    } else {
        st = stmtStatus(h, rc);
    }
    if (st == QVTS_NO_DATA || !QVTS_PASSED(st)) {
        tsRowsetFinish(h, 0, r.nrows);
        return st;
    }
    return storeRowset(
        h, s, r, s->fetched, st == QVTS_SUCCESS_WITH_INFO,
        [&](uint64_t k, int32_t i) {
            const char *row = s->fetch.buf + k * s->fetch.stride;
            TSValue v;
            bool cut = false;
            int64_t full = 0;
            const TSBound &b = cs.v[i];
            const StageCol &sc = s->fetch.cols[i];
            stagedValue(sc, row, &v, &cut, &full);
            // The first places of an exact number's text decide its value.
            if (sc.exactText) cut = false;
            if (sc.guidText && v.kind == TSV_UTF16) lowerHexDigits(v);
            // Text too long to be a number or a date is not one.
            int res = cut && sc.asText ? TSSTORE_BAD_VALUE : tsRowsetStore(r, b, k, v);
            if (cut && (res == TSSTORE_OK || res == TSSTORE_TRUNCATED)) {
                res = TSSTORE_TRUNCATED;
                if (b.ind != QVTS_NO_OFFSET) {
                    int64_t len = b.ctype == QVTS_C_CHAR && full > 0 ? full / 4 : full; // UTF-8: at least a byte a char
                    tsStoreIndicator(tsPlace(r.base, b.ind, r.rowlen, static_cast<uint64_t>(b.indsize), k), b.indsize, len);
                }
            }
            return res;
        },
        [&](uint64_t k, bool *info, bool *error) {
            *info = s->rowStatus[k] == SQL_ROW_SUCCESS_WITH_INFO;
            *error = s->rowStatus[k] == SQL_ROW_ERROR;
        });
}

/* ---- connections ---------------------------------------------------------------------------- */

bool isTextInfo(int32_t info) {
    switch (info) {
    case 2: case 6: case 7: case 10: case 13: case 14: case 16: case 17: case 18: case 25: case 29: case 39:
    case 40: case 41: case 42: case 45: case 47: case 89: case 94: case 10000: return true;
    default: return false;
    }
}

QVStatus opGetInfo(void *ctx, int32_t info, void *value, int32_t buflen, int64_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    Hold hold(h);
    OdbcConn *c = conn(h);
    if (info == QVTS_ORV_MISSING) return tsPutInteger(0, value, buflen, outlen);
    int32_t asked = info == QVTS_COLUMN_IDENTIFIER_CASE ? QVTS_IDENTIFIER_CASE
                    : info == QVTS_COLUMN_QUOTED_IDENTIFIER_CASE ? QVTS_QUOTED_IDENTIFIER_CASE
                                                                 : info;
    if (isTextInfo(asked)) {
        SQLWCHAR w[1024];
        SQLSMALLINT len = 0;
        QVStatus st = statusOf(h, SQLGetInfoW(c->dbc, static_cast<SQLUSMALLINT>(asked), w, sizeof w - 2, &len), SQL_HANDLE_DBC, c->dbc);
        if (!QVTS_PASSED(st)) return st;
        return putDriverWide(h, w, len, sizeof w - 2, st, value, buflen, outlen);
    }
    uint64_t v = 0;
    QVStatus st = statusOf(h, SQLGetInfoW(c->dbc, static_cast<SQLUSMALLINT>(asked), &v, 8, nullptr), SQL_HANDLE_DBC, c->dbc);
    if (!QVTS_PASSED(st)) return st;
    // Bulk addition is the stand-in's own, over array inserts.
    if (asked == QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1 && tsBulkAddOffered()) v |= QVTS_CA1_BULK_ADD;
    tsPutInteger(static_cast<int64_t>(v), value, buflen, outlen);
    return st;
}

QVStatus opEndTran(void *ctx, int32_t completion) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    OdbcConn *c = conn(h);
    // The rows the connection's bulk additions sent through its own
    // session end with its transaction; a commit that fails there commits
    // nothing of the driver's either.
    if (QVStatus st = tsPqLinkEndTran(c->pq[LINK_COPY], h, completion != QVTS_ROLLBACK); !QVTS_PASSED(st)) return st;
    Hold hold(h);
    return statusOf(h, SQLEndTran(SQL_HANDLE_DBC, c->dbc, completion == QVTS_ROLLBACK ? SQL_ROLLBACK : SQL_COMMIT),
                    SQL_HANDLE_DBC, c->dbc);
}

QVStatus newStmt(TSHandle *c, TSHandle *h) {
    OdbcStmt *s = static_cast<OdbcStmt *>(std::calloc(1, sizeof(OdbcStmt)));
    if (!s) return QV_NOMEM;
    Hold hold(c);
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, conn(c)->dbc, &s->hstmt);
    if (!ok(rc)) {
        statusOf(c, rc, SQL_HANDLE_DBC, conn(c)->dbc);
        std::free(s);
        tsDiagAddf(c, "HY000", 0, "The driver could not allocate a statement.");
        return QVTS_ERROR;
    }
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
    return 0;
}

} // namespace

namespace {

/* Rows the driver fetches a round trip when it reads through a cursor. */
constexpr char32_t kCursorFetchText[] = U"4096";

/* The server writes a floating number's text with as many digits as its
 * value needs, whatever extra_float_digits the role or database sets (with
 * fewer, the driver reads 1.0000000000000002 as 1).  A connection outside
 * autocommit commits the setting at once, so that no rollback undoes it. */
void keepFloatDigits(SQLHDBC dbc) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) return;
    static SQLWCHAR text[] = {'S', 'E', 'T', ' ', 'e', 'x', 't', 'r', 'a', '_', 'f', 'l', 'o', 'a', 't', '_',
                              'd', 'i', 'g', 'i', 't', 's', ' ', '=', ' ', '3', 0};
    SQLExecDirectW(st, text, SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
}

/* The connection string names the key (case-insensitive, at a key's place). */
bool mentionsKey(const QVChar *cs, int64_t len, const char *key) {
    const int64_t k = static_cast<int64_t>(std::strlen(key));
    for (int64_t i = 0; i + k <= len; i++) {
        if (i > 0 && cs[i - 1] != U';' && cs[i - 1] != U' ') continue;
        bool same = true;
        for (int64_t j = 0; same && j < k; j++) {
            QVChar c = cs[i + j];
            same = (c < 128 ? static_cast<char>(c | 0x20) : 0) == key[j];
        }
        if (same) return true;
    }
    return false;
}

} // namespace

QVStatus tsOdbcConnect(TSHandle *h, const QVChar *connstr, int64_t len) {
    TSHandle *env = tsH(h->pub.env);
    if (!env->odbcEnv) {
        SQLHENV e = SQL_NULL_HENV;
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) {
            tsDiagAddf(h, "HY000", 0, "The ODBC driver manager could not make an environment.");
            return QVTS_ERROR;
        }
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        env->odbcEnv = e;
    }
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, static_cast<SQLHENV>(env->odbcEnv), &dbc))) {
        statusOf(h, SQL_ERROR, SQL_HANDLE_ENV, env->odbcEnv);
        return QVTS_ERROR;
    }
    // Settings made before connecting go to the driver now.
    for (int32_t i = 0; i < h->kept.n; i++) {
        const TSKeptAttr &k = h->kept.v[i];
        if (k.attr < QVTS_ATTR_VENDOR_FIRST && !k.bytes)
            SQLSetConnectAttrW(dbc, k.attr, reinterpret_cast<SQLPOINTER>(k.value), 0);
    }
    SQLINTEGER wlen;
    SQLWCHAR *w = toWide(connstr, len, &wlen);
    if (!w) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return QV_NOMEM;
    }
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, w, static_cast<SQLSMALLINT>(wlen), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::free(w);
    if (!ok(rc)) {
        collect(h, SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        // The connection string is reported with its password masked.
        int64_t n = tsMaskSecrets(connstr, len, nullptr, 0);
        QVChar *masked = static_cast<QVChar *>(std::malloc(sizeof(QVChar) * static_cast<size_t>(n + 1)));
        if (masked) {
            tsMaskSecrets(connstr, len, masked, n);
            char *u8 = static_cast<char *>(std::malloc(static_cast<size_t>(n) * 4 + 1));
            if (u8) {
                int64_t b = tsQVToUtf8(masked, n, u8, n * 4);
                u8[b] = 0;
                tsDiagAddf(h, "08001", 0, "Cannot connect with \"%s\".", u8);
                std::free(u8);
            }
            std::free(masked);
        }
        return QVTS_ERROR;
    }
    QVStatus st = rc == SQL_SUCCESS_WITH_INFO ? QVTS_SUCCESS_WITH_INFO : 0;
    if (st) collect(h, SQL_HANDLE_DBC, dbc, true);
    OdbcConn *c = static_cast<OdbcConn *>(std::calloc(1, sizeof(OdbcConn)));
    if (!c) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return QV_NOMEM;
    }
    c->dbc = dbc;
    tsInitRecursiveLock(&c->mu);
    h->be = c;
    h->hooks = &kHooks;
    SQLWCHAR name[64];
    SQLSMALLINT nlen = 0;
    h->dialect = TS_DIALECT_ANSI;
    if (ok(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name - 2, &nlen))) {
        QVChar q[32];
        int64_t n = tsUtf16ToQV(reinterpret_cast<const uint16_t *>(name), nlen / 2, q, 32);
        if (tsQVEqualsAscii(q, n < 32 ? n : 32, "PostgreSQL")) h->dialect = TS_DIALECT_POSTGRES;
    }
    if (h->dialect == TS_DIALECT_POSTGRES && !mentionsKey(connstr, len, "usedeclarefetch")) {
        // PostgreSQL's driver reads a whole result into memory unless it
        // reads through a cursor: the connection is made again with that
        // setting, so that a program's memory stays flat in the rows.
        std::u32string cursor(reinterpret_cast<const char32_t *>(connstr), static_cast<size_t>(len));
        while (!cursor.empty() && (cursor.back() == U';' || cursor.back() == U' ')) cursor.pop_back();
        cursor += U";UseDeclareFetch=1;Fetch=" + std::u32string(kCursorFetchText);
        SQLHDBC again = SQL_NULL_HDBC;
        if (ok(SQLAllocHandle(SQL_HANDLE_DBC, static_cast<SQLHENV>(env->odbcEnv), &again))) {
            SQLINTEGER clen;
            SQLWCHAR *cw = toWide(reinterpret_cast<const QVChar *>(cursor.data()), static_cast<int64_t>(cursor.size()), &clen);
            if (cw && ok(SQLDriverConnectW(again, nullptr, cw, static_cast<SQLSMALLINT>(clen), nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT))) {
                SQLDisconnect(dbc);
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
                c->dbc = dbc = again;
            } else {
                SQLFreeHandle(SQL_HANDLE_DBC, again); // the first connection serves as it is
            }
            std::free(cw);
        }
    }
    if (h->dialect == TS_DIALECT_POSTGRES) {
        keepFloatDigits(dbc);
        for (TSPqLink *&link : c->pq) link = tsPqLinkOf(connstr, len);
    }
    h->own.GetInfo = {opGetInfo, h};
    h->own.EndTran = {opEndTran, h};
    return st;
}

void tsOdbcReleaseEnv(TSHandle *env) {
    if (env->odbcEnv) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env->odbcEnv));
    env->odbcEnv = nullptr;
}
