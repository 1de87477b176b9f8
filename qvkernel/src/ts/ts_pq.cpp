#include "ts/ts_pq.h"

#include "ts/ts_connstr.h"
#include "ts/ts_convert.h"
#include "ts/ts_diag.h"
#include "ts/ts_pg_text.h"
#include "ts/ts_text.h"

#include <libpq-fe.h>
#include <pthread.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

/* The keys of the driver's connection string that libpq can follow (or
 * that only steer the driver's own reading); any other key keeps the
 * connection on the driver alone. */
const char *const kFollowedKeys[] = {"DRIVER", "SERVER", "SERVERNAME", "PORT", "DATABASE", "UID", "USERNAME",
                                     "PWD", "PASSWORD", "SSLMODE", "USEDECLAREFETCH", "FETCH", nullptr};

/* The driver's key of each libpq setting, first found wins. */
struct KeyMap {
    const char *pq;
    const char *odbc[2];
};
const KeyMap kKeyMap[] = {
    {"host", {"SERVER", "SERVERNAME"}}, {"port", {"PORT", nullptr}},     {"dbname", {"DATABASE", nullptr}},
    {"user", {"UID", "USERNAME"}},       {"password", {"PWD", "PASSWORD"}}, {"sslmode", {"SSLMODE", nullptr}},
};
constexpr int kMapped = sizeof kKeyMap / sizeof kKeyMap[0];
/* Settings of every session: UTF-8 text, dates and times written as ISO
 * text, and a wait for a lock that ends (a lock held by the driver's own
 * session would otherwise wait forever; the rows then go through the
 * driver). */
const char *const kFixed[][2] = {{"client_encoding", "UTF8"},
                                 {"fallback_application_name", "yald bulk rows"},
                                 {"options", "-c lock_timeout=1000 -c DateStyle=ISO"}};
constexpr int kFixedCount = sizeof kFixed / sizeof kFixed[0];

/* Rows are sent in pieces of this many bytes. */
constexpr size_t kCopyPiece = size_t{1} << 20;

} // namespace

struct TSPqLink {
    const char *keys[kMapped + kFixedCount + 1];
    const char *values[kMapped + kFixedCount + 1];
    char *owned[kMapped];
    PGconn *pg;
    bool failed; /* no session could be opened: not tried again */
    pthread_mutex_t lock;
    uint64_t cursors; /* cursors named so far */
    /* The read whose next fetch the server is answering while its rows
     * before are handed out: its answer is taken before any other use. */
    struct TSPqRead *ahead;
    /* The statement whose COPY is open on the session: it is ended before
     * any other use. */
    struct TSPqCopy *copying;
    /* The read whose query runs in the session's open transaction, its rows
     * made as they are fetched; null when the session is in none. */
    struct TSPqRead *live;
    /* Every link of the process, so that a statement of any driver's session
     * can first make every read hold its rows (tsPqHoldReads). */
    TSPqLink *prevLink, *nextLink;
    bool listed;
};

struct TSPqCopy {
    uint32_t epoch = 0;
    bool described = false;
    bool off = false; /* this statement's rows go through the driver */
    std::string command;
    int32_t *sqltypes = nullptr;
    std::string data;
    std::string value;
    TSPqLink *home = nullptr; /* the session of its COPY (its lock guards what follows) */
    /* A COPY of rows already reported added that the server did not take:
     * its SQLSTATE and message, reported by the statement's next call or
     * the end of its bulk addition. */
    bool lost = false;
    char lostState[6] = {};
    std::string lostText;
};

namespace {

void settle(TSPqLink *l);
void endCopy(TSPqLink *l, bool abandon);

/* The links of the process.  Its lock is taken before a link's own, never
 * while one is held. */
pthread_mutex_t gLinksLock = PTHREAD_MUTEX_INITIALIZER;
TSPqLink *gLinks = nullptr;

void listLink(TSPqLink *l) {
    pthread_mutex_lock(&gLinksLock);
    l->nextLink = gLinks;
    if (gLinks) gLinks->prevLink = l;
    gLinks = l;
    l->listed = true;
    pthread_mutex_unlock(&gLinksLock);
}

void unlistLink(TSPqLink *l) {
    if (!l->listed) return;
    pthread_mutex_lock(&gLinksLock);
    if (l->prevLink) l->prevLink->nextLink = l->nextLink;
    else gLinks = l->nextLink;
    if (l->nextLink) l->nextLink->prevLink = l->prevLink;
    l->listed = false;
    pthread_mutex_unlock(&gLinksLock);
}

char *utf8Copy(const QVChar *s, int64_t n) {
    const int64_t bytes = tsQVToUtf8(s, n, nullptr, 0);
    char *u = static_cast<char *>(std::malloc(static_cast<size_t>(bytes) + 1));
    if (!u) return nullptr;
    tsQVToUtf8(s, n, u, bytes);
    u[bytes] = 0;
    return u;
}

bool connected(TSPqLink *l) {
    if (l->pg) {
        if (PQstatus(l->pg) == CONNECTION_OK) return true;
        PQfinish(l->pg);
        l->pg = nullptr;
        l->failed = true;
        l->live = nullptr; // its transaction went with the session
    }
    if (l->failed) return false;
    l->pg = PQconnectdbParams(l->keys, l->values, 0);
    if (l->pg && PQstatus(l->pg) == CONNECTION_OK) {
        // No compilation of a query's expressions: for the reads and copies
        // of rows made here it takes longer than it saves (a server that
        // knows no such setting refuses it, and nothing else changes).
        PQclear(PQexec(l->pg, "SET jit = off"));
        return true;
    }
    PQfinish(l->pg);
    l->pg = nullptr;
    l->failed = true;
    return false;
}

void appendAscii(std::u32string &out, const char *ascii) {
    for (; *ascii; ascii++) out.push_back(static_cast<unsigned char>(*ascii));
}

/* The COPY command and the column types of the cursor's bound columns;
 * false when a column's values do not travel as text. */
bool describe(TSHandle *h, TSPqCopy *c) {
    const TSKeptAttr *table = tsKeptAttr(h, QVTS_ATTR_BULK_TABLE);
    const TSBindSet &cols = h->st.cols;
    if (!table || !table->bytes || table->len <= 0 || cols.n == 0) return false;
    std::free(c->sqltypes);
    c->sqltypes = static_cast<int32_t *>(std::calloc(static_cast<size_t>(cols.n), sizeof(int32_t)));
    if (!c->sqltypes) return false;
    std::u32string sql;
    appendAscii(sql, "COPY ");
    sql.append(static_cast<const char32_t *>(table->bytes), static_cast<size_t>(table->len) / 4);
    appendAscii(sql, " (");
    for (int32_t i = 0; i < cols.n; i++) {
        QVChar name[1024];
        int32_t namelen = 0, sqltype = 0, digits = 0, nullable = 0;
        uint64_t colsize = 0;
        if (!QVTS_PASSED(qvtsCall(&h->pub, &QVTSOps::DescribeCol, static_cast<int32_t>(cols.v[i].ordinal), name, 1024,
                                  &namelen, &sqltype, &colsize, &digits, &nullable)))
            return false;
        if (!tsPgTextType(sqltype)) return false;
        c->sqltypes[i] = sqltype;
        if (i) appendAscii(sql, ", ");
        // A column name as an SQL identifier: in double quotes, inner ones doubled.
        sql.push_back(U'"');
        for (int32_t k = 0; k < (namelen < 1024 ? namelen : 1023); k++) {
            if (name[k] == U'"') sql.push_back(U'"');
            sql.push_back(static_cast<char32_t>(name[k]));
        }
        sql.push_back(U'"');
    }
    appendAscii(sql, ") FROM STDIN");
    const int64_t bytes = tsQVToUtf8(reinterpret_cast<const QVChar *>(sql.data()), static_cast<int64_t>(sql.size()),
                                     nullptr, 0);
    c->command.resize(static_cast<size_t>(bytes));
    tsQVToUtf8(reinterpret_cast<const QVChar *>(sql.data()), static_cast<int64_t>(sql.size()), c->command.data(),
               bytes);
    c->epoch = h->st.bindEpoch;
    c->described = true;
    return true;
}

/* The rows of the call as COPY text: fields apart by tabs, rows ended by
 * newlines, \N for a null, and backslash escapes for the characters that
 * mean these.  False for a value that does not travel as text. */
bool copyText(TSHandle *h, TSPqCopy *c, uint64_t rows) {
    const TSBindSet &cols = h->st.cols;
    const TSRowset r = tsColumnRowset(h);
    std::string &d = c->data;
    d.clear();
    for (uint64_t k = 0; k < rows; k++) {
        for (int32_t i = 0; i < cols.n; i++) {
            TSValue v;
            if (!tsRowsetLoad(r, cols.v[i], k, &v)) return false;
            if (i) d.push_back('\t');
            if (v.kind == TSV_NULL) {
                d.append("\\N");
                continue;
            }
            if (!tsPgQuotedInArray(c->sqltypes[i])) { // numbers: nothing to escape
                if (!tsPgValueText(c->sqltypes[i], v, &d)) return false;
                continue;
            }
            c->value.clear();
            if (!tsPgValueText(c->sqltypes[i], v, &c->value)) return false;
            for (char ch : c->value) {
                switch (ch) {
                case '\\': d.append("\\\\"); break;
                case '\t': d.append("\\t"); break;
                case '\n': d.append("\\n"); break;
                case '\r': d.append("\\r"); break;
                default: d.push_back(ch);
                }
            }
        }
        d.push_back('\n');
    }
    return true;
}

/* Keeps what the server said of a COPY it did not take (the first word only). */
void keepLoss(TSPqCopy *c, const char *state, const char *text) {
    if (c->lost) return;
    c->lost = true;
    std::snprintf(c->lostState, sizeof c->lostState, "%s", state && std::strlen(state) == 5 ? state : "08S01");
    c->lostText = text && *text ? text : "The server did not take the rows of the bulk addition.";
}

/* Ends the COPY open on the session (the link's lock held): with abandon
 * the server drops its rows; otherwise the outcome stays with the
 * statement whose COPY it was. */
void endCopy(TSPqLink *l, bool abandon) {
    TSPqCopy *c = l->copying;
    if (!c) return;
    l->copying = nullptr;
    const bool ended = PQputCopyEnd(l->pg, abandon ? "the statement's rows were abandoned" : nullptr) == 1;
    bool done = false;
    PGresult *res;
    while ((res = PQgetResult(l->pg)) != nullptr) {
        if (PQresultStatus(res) == PGRES_COMMAND_OK) done = true;
        else if (!abandon) keepLoss(c, PQresultErrorField(res, PG_DIAG_SQLSTATE), PQresultErrorMessage(res));
        PQclear(res);
    }
    if (!abandon && !(ended && done)) keepLoss(c, nullptr, PQerrorMessage(l->pg));
}

/* Begins the statement's COPY on the session: true when the server takes
 * rows; false when it refused the command (a table it does not see, a
 * lock it did not get), and nothing was sent. */
bool beginCopy(TSPqLink *l, TSPqCopy *c) {
    PGresult *res = PQexec(l->pg, c->command.c_str());
    const bool started = res && PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!started) {
        while ((res = PQgetResult(l->pg)) != nullptr) PQclear(res);
        return false;
    }
    l->copying = c;
    return true;
}

/* Sends the rows of the call into the open COPY; the server takes them
 * while the program makes the next ones.  False when the session failed
 * (what it said is kept with the statement). */
bool sendRows(TSPqLink *l, TSPqCopy *c) {
    for (size_t at = 0; at < c->data.size(); at += kCopyPiece) {
        const size_t n = c->data.size() - at < kCopyPiece ? c->data.size() - at : kCopyPiece;
        if (PQputCopyData(l->pg, c->data.data() + at, static_cast<int>(n)) != 1) {
            keepLoss(c, nullptr, PQerrorMessage(l->pg));
            endCopy(l, true);
            return false;
        }
    }
    return true;
}

/* With end, ends the statement's open COPY first.  Then reports a loss
 * kept with the statement, once (another statement's use of the session
 * may have ended its COPY and kept the loss): true when there was one. */
bool takeLoss(TSPqCopy *c, TSHandle *h, bool end) {
    if (!c->home) return false;
    TSPqLink *l = c->home;
    pthread_mutex_lock(&l->lock);
    if (end && l->copying == c) endCopy(l, false);
    const bool lost = c->lost;
    std::string state(c->lostState), text;
    if (lost) text.swap(c->lostText);
    c->lost = false;
    pthread_mutex_unlock(&l->lock);
    if (lost) tsDiagAddf(h, state.c_str(), 0, "%s", text.c_str());
    return lost;
}

} // namespace

TSPqLink *tsPqLinkOf(const QVChar *connstr, int64_t len) {
    if (!tsConnStrOnlyKeys(connstr, len, kFollowedKeys)) return nullptr;
    auto *l = static_cast<TSPqLink *>(std::calloc(1, sizeof(TSPqLink)));
    if (!l) return nullptr;
    pthread_mutex_init(&l->lock, nullptr);
    int n = 0;
    bool host = false, db = false;
    for (const KeyMap &m : kKeyMap) {
        const QVChar *v = nullptr;
        int64_t vlen = 0;
        if (!tsConnStrValue(connstr, len, m.odbc[0], &v, &vlen) &&
            !(m.odbc[1] && tsConnStrValue(connstr, len, m.odbc[1], &v, &vlen)))
            continue;
        char *u = utf8Copy(v, vlen);
        if (!u) {
            tsPqLinkFree(l);
            return nullptr;
        }
        l->owned[n] = u;
        l->keys[n] = m.pq;
        l->values[n] = u;
        n++;
        host |= std::strcmp(m.pq, "host") == 0 && *u;
        db |= std::strcmp(m.pq, "dbname") == 0 && *u;
    }
    if (!host || !db) {
        tsPqLinkFree(l);
        return nullptr;
    }
    for (const auto &f : kFixed) {
        l->keys[n] = f[0];
        l->values[n] = f[1];
        n++;
    }
    listLink(l);
    return l;
}

void tsPqLinkFree(TSPqLink *l) {
    if (!l) return;
    unlistLink(l);
    if (l->pg) PQfinish(l->pg); // an open transaction ends unmade
    for (char *o : l->owned) std::free(o);
    pthread_mutex_destroy(&l->lock);
    std::free(l);
}

int tsPqCopyRows(TSPqLink *link, TSHandle *h, TSPqCopy **copyp) {
    TSPqCopy *c = *copyp;
    // Rows an earlier call reported added that did not reach the table.
    if (c && takeLoss(c, h, false)) return TS_PQ_COPY_FAILED;
    if (!link || link->failed) return TS_PQ_COPY_NOT_TAKEN;
    if (!c) {
        c = new (std::nothrow) TSPqCopy();
        if (!c) return TS_PQ_COPY_NOT_TAKEN;
        c->home = link;
        *copyp = c;
    }
    if (c->off) return TS_PQ_COPY_NOT_TAKEN;
    const bool fresh = !c->described || c->epoch != h->st.bindEpoch;
    // Columns bound afresh end the COPY of the columns before.
    if (fresh && takeLoss(c, h, true)) return TS_PQ_COPY_FAILED;
    if (fresh && !describe(h, c)) {
        c->off = true;
        return TS_PQ_COPY_NOT_TAKEN;
    }
    const uint64_t rows = h->st.rowArraySize ? h->st.rowArraySize : 1;
    if (!copyText(h, c, rows)) return takeLoss(c, h, true) ? TS_PQ_COPY_FAILED : TS_PQ_COPY_NOT_TAKEN;
    pthread_mutex_lock(&link->lock);
    int result = TS_PQ_COPY_ADDED;
    if (!connected(link)) {
        result = TS_PQ_COPY_NOT_TAKEN;
    } else {
        if (link->copying != c) settle(link);
        if (link->copying != c && !beginCopy(link, c)) result = TS_PQ_COPY_NOT_TAKEN;
        else if (!sendRows(link, c)) result = TS_PQ_COPY_FAILED;
    }
    pthread_mutex_unlock(&link->lock);
    if (result == TS_PQ_COPY_NOT_TAKEN) {
        // A table the session does not see, a lock it did not get, a lost
        // session: the statement's rows go through the driver from now on.
        c->off = true;
        return takeLoss(c, h, false) ? TS_PQ_COPY_FAILED : result;
    }
    if (result == TS_PQ_COPY_FAILED) {
        takeLoss(c, h, false);
        return result;
    }
    if (h->st.rowStatus)
        for (uint64_t k = 0; k < rows; k++) h->st.rowStatus[k] = QVTS_ROW_SUCCESS;
    return result;
}

QVStatus tsPqCopyEnd(TSPqCopy *c, TSHandle *h) { return c && takeLoss(c, h, true) ? QVTS_ERROR : 0; }

void tsPqCopyAbandon(TSPqCopy *c) {
    if (!c || !c->home) return;
    TSPqLink *l = c->home;
    pthread_mutex_lock(&l->lock);
    if (l->copying == c) endCopy(l, true);
    c->lost = false;
    pthread_mutex_unlock(&l->lock);
}

void tsPqLinkSettle(TSPqLink *l) {
    if (!l) return;
    pthread_mutex_lock(&l->lock);
    if (l->pg) settle(l);
    pthread_mutex_unlock(&l->lock);
}

void tsPqCopyFree(TSPqCopy *c) {
    if (!c) return;
    tsPqCopyAbandon(c);
    std::free(c->sqltypes);
    delete c;
}

/* ---- reads ------------------------------------------------------------------------ */

namespace {

/* Rows a fetch of the cursor brings at least. */
constexpr int64_t kFetchRows = 32768;
/* Text longer than this is no number (as the driver's way reads it). */
constexpr int64_t kNumberTextBytes = 256;

/* The server's types read here (pg_type's numbers). */
enum PgType : Oid {
    PG_INT8 = 20, PG_INT2 = 21, PG_INT4 = 23, PG_TEXT = 25, PG_FLOAT4 = 700, PG_FLOAT8 = 701,
    PG_BPCHAR = 1042, PG_VARCHAR = 1043, PG_DATE = 1082, PG_TIME = 1083, PG_TIMESTAMP = 1114,
    PG_TIMESTAMPTZ = 1184, PG_NUMERIC = 1700,
};

enum ColumnKind { COL_INTEGER, COL_REAL, COL_TEXT, COL_DATETIME, COL_OTHER };

ColumnKind kindOf(Oid type) {
    switch (type) {
    case PG_INT2: case PG_INT4: case PG_INT8: return COL_INTEGER;
    case PG_FLOAT4: case PG_FLOAT8: case PG_NUMERIC: return COL_REAL;
    case PG_TEXT: case PG_BPCHAR: case PG_VARCHAR: return COL_TEXT;
    case PG_DATE: case PG_TIME: case PG_TIMESTAMP: case PG_TIMESTAMPTZ: return COL_DATETIME;
    default: return COL_OTHER;
    }
}

bool isIntegerCType(uint32_t ctype) {
    return ctype == QVTS_C_SINTEGER || ctype == QVTS_C_SBIGINT || ctype == QVTS_C_SSMALLINT || ctype == QVTS_C_STINYINT;
}
bool isRealCType(uint32_t ctype) { return ctype == QVTS_C_DOUBLE || ctype == QVTS_C_FLOAT; }
bool isTextCType(uint32_t ctype) { return ctype == QVTS_C_QVCHAR || ctype == QVTS_C_CHAR; }
bool isDateTimeCType(uint32_t ctype) { return ctype == QVTS_C_TYPE_DATE || ctype == QVTS_C_TYPE_TIMESTAMP; }

bool startsWithSelect(const char *sql) {
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') sql++;
    static const char kWord[] = "select";
    for (int i = 0; kWord[i]; i++)
        if ((sql[i] | 0x20) != kWord[i]) return false;
    const char after = sql[6];
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '(';
}

/* The number the whole text writes (the server's text of a number). */
template <class T> bool wholeNumber(const char *text, int64_t len, T *out) {
    auto res = std::from_chars(text, text + len, *out);
    return res.ec == std::errc() && res.ptr == text + len;
}

bool commandPassed(PGresult *res) {
    const bool passed = res && PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    return passed;
}

} // namespace

struct TSPqRead {
    TSPqLink *link;
    char name[32];
    int nfields;
    ColumnKind *kinds;
    Oid *types;
    PGresult *page;      /* the rows fetched last */
    PGresult *before;    /* the page the ready rowset starts in, when it spans two */
    bool pageBinary;     /* the values of page, and of before, are in the server's binary form */
    bool beforeBinary;
    int64_t pageNext;    /* the first row of page not yet handed out */
    int64_t readyAt;     /* the ready rowset: its first row in before (or page), */
    int64_t readyBefore; /* and how many of its rows lie in before */
    bool ended;          /* the cursor gave its last row */
    bool open;           /* the server still keeps the cursor */
    bool handedOut;      /* rows of it were handed out */
    PGresult *next;      /* the answer of the fetch sent ahead, once taken */
    bool nextTaken;      /* next holds that answer (null when it failed) */
    /* The cursor went with its session's transaction, which another read's
     * failure ended: what the server said of that (empty state: nothing lost). */
    char lostState[6];
    char lostText[256];
};

namespace {

bool passedAnswer(const PGresult *res) { return res && PQresultStatus(res) == PGRES_TUPLES_OK; }

/* What the server said of a failed command: its message alone, without the
 * severity before it and the line end after it. */
const char *serverText(const PGresult *res) {
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    return primary && *primary ? primary : PQresultErrorMessage(res);
}

/* The read's cursor is gone with its session's transaction; its next
 * fetch reports why. */
void loseRead(TSPqRead *r, const char *state, const char *text) {
    r->open = false;
    std::snprintf(r->lostState, sizeof r->lostState, "%s", state && std::strlen(state) == 5 ? state : "08S01");
    std::snprintf(r->lostText, sizeof r->lostText, "%s",
                  text && *text ? text : "The rows of the query were lost with its session's transaction.");
}

/* After a command of the session failed in its open transaction (the
 * link's lock held): the transaction is rolled back, and the live read's
 * cursor goes with it (failed: the read whose command it was, which
 * reports the failure itself). */
void endFailedTransaction(TSPqLink *l, const TSPqRead *failed, const PGresult *res) {
    TSPqRead *live = l->live;
    if (!live) return;
    l->live = nullptr;
    PQclear(PQexec(l->pg, "ROLLBACK"));
    if (live == failed) live->open = false;
    else loseRead(live, PQresultErrorField(res, PG_DIAG_SQLSTATE), serverText(res));
}

/* Takes the answer of a fetch sent ahead, so that the session may serve
 * another command (the link's lock held). */
void settle(TSPqLink *l) {
    if (l->copying) endCopy(l, false);
    TSPqRead *r = l->ahead;
    if (!r) return;
    l->ahead = nullptr;
    PGresult *res, *first = nullptr;
    while ((res = PQgetResult(l->pg)) != nullptr) {
        if (!first) first = res;
        else PQclear(res);
    }
    r->next = first;
    r->nextTaken = true;
    if (!passedAnswer(first)) endFailedTransaction(l, r, first);
}

/* Ends the session's open transaction keeping the live read's cursor (the
 * link's lock held): the server makes the rest of its rows then, and the
 * session holds no lock any more. */
void holdLive(TSPqLink *l) {
    settle(l);
    TSPqRead *r = l->live;
    if (!r) return;
    l->live = nullptr;
    PGresult *res = PQexec(l->pg, "COMMIT");
    // A transaction that cannot commit (its query failed while the rest of
    // its rows were made) ends rolled back, its cursor with it.
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK || std::strcmp(PQcmdStatus(res), "COMMIT") != 0)
        loseRead(r, res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr,
                 res ? serverText(res) : PQerrorMessage(l->pg));
    PQclear(res);
}

void closeOnServer(TSPqRead *r) {
    TSPqLink *l = r->link;
    pthread_mutex_lock(&l->lock);
    if (r->open && l->pg) settle(l);
    // Closed before the commit, the cursor's rows not yet made are never
    // made.  (A cursor lost with a failed transaction is gone already.)
    if (r->open && l->pg) {
        std::string close = std::string("CLOSE ") + r->name;
        if (l->live == r) {
            l->live = nullptr;
            close += "; COMMIT";
        }
        PQclear(PQexec(l->pg, close.c_str()));
    }
    r->open = false;
    pthread_mutex_unlock(&l->lock);
}

/* Whether a value of the column travels in the server's binary form into
 * the C type with the value its text would give: integers into integers
 * and floating numbers, double precision into floating numbers, text. */
bool binarySame(Oid type, uint32_t ctype) {
    switch (type) {
    case PG_INT2: case PG_INT4: case PG_INT8: return isIntegerCType(ctype) || isRealCType(ctype);
    case PG_FLOAT8: return isRealCType(ctype);
    case PG_TEXT: case PG_BPCHAR: case PG_VARCHAR: return true;
    default: return false;
    }
}

enum FetchOutcome { FETCH_PASSED, FETCH_FAILED, FETCH_REFUSED };

/* Fetches the next page of the cursor, in binary where every bound column
 * reads the same from it.  A query that fails before any of its rows was
 * handed out is refused (nothing added to h); a later failure is reported
 * on h. */
FetchOutcome fetchPage(TSPqRead *r, TSHandle *h, uint64_t n) {
    const int64_t want = static_cast<int64_t>(n) > kFetchRows ? static_cast<int64_t>(n) : kFetchRows;
    std::string fetch = "FETCH FORWARD " + std::to_string(want) + " FROM " + r->name;
    const TSBindSet &cols = h->st.cols;
    bool binary = true;
    for (int32_t i = 0; binary && i < cols.n; i++)
        binary = static_cast<int>(cols.v[i].ordinal) <= r->nfields &&
                 binarySame(r->types[cols.v[i].ordinal - 1], cols.v[i].ctype);
    TSPqLink *l = r->link;
    pthread_mutex_lock(&l->lock);
    PGconn *pg = l->pg;
    PGresult *res = nullptr;
    if (pg && l->ahead == r) settle(l);
    if (r->nextTaken) {
        res = r->next;
        r->next = nullptr;
        r->nextTaken = false;
    } else if (pg && r->lostState[0] == 0) {
        settle(l);
        res = PQexecParams(pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary ? 1 : 0);
        if (!passedAnswer(res)) endFailedTransaction(l, r, res);
    }
    // A full page: the server answers the next fetch while these rows are
    // handed out.
    if (passedAnswer(res) && PQntuples(res) >= want && pg &&
        PQsendQueryParams(pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary ? 1 : 0) == 1)
        l->ahead = r;
    if (!passedAnswer(res)) {
        const bool lost = !res && r->lostState[0] != 0;
        const char *state = lost ? r->lostState : res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const char *text = lost ? r->lostText : res ? serverText(res) : pg ? PQerrorMessage(pg) : "";
        const bool refused = !r->handedOut;
        if (!refused)
            tsDiagAddf(h, state && std::strlen(state) == 5 ? state : "08S01", 0, "%s",
                       text && *text ? text : "The server did not answer the fetch.");
        pthread_mutex_unlock(&l->lock);
        PQclear(res);
        return refused ? FETCH_REFUSED : FETCH_FAILED;
    }
    pthread_mutex_unlock(&l->lock);
    PQclear(r->before);
    r->before = r->page;
    r->beforeBinary = r->pageBinary;
    r->page = res;
    r->pageBinary = PQnfields(res) > 0 && PQfformat(res, 0) == 1; // one format for every column
    r->pageNext = 0;
    if (PQntuples(res) < want) {
        r->ended = true;
        closeOnServer(r);
    }
    return FETCH_PASSED;
}

} // namespace

void tsPqHoldReads() {
    pthread_mutex_lock(&gLinksLock);
    for (TSPqLink *l = gLinks; l; l = l->nextLink) {
        pthread_mutex_lock(&l->lock);
        if (l->pg && l->live) holdLive(l);
        pthread_mutex_unlock(&l->lock);
    }
    pthread_mutex_unlock(&gLinksLock);
}

int32_t tsPqColumnModifiers(TSPqLink *link, const char *sql, int32_t *mods, int32_t n) {
    if (!link || link->failed || !sql) return -1;
    pthread_mutex_lock(&link->lock);
    int32_t got = -1;
    if (connected(link)) {
        settle(link);
        // Inside the transaction of a live read, a query the server refuses
        // must not end it.
        const bool inLive = link->live != nullptr;
        if (inLive) PQclear(PQexec(link->pg, "SAVEPOINT yald_describe"));
        PGresult *desc = nullptr;
        if (commandPassed(PQprepare(link->pg, "", sql, 0, nullptr))) desc = PQdescribePrepared(link->pg, "");
        if (desc && PQresultStatus(desc) == PGRES_COMMAND_OK) {
            got = PQnfields(desc) < n ? PQnfields(desc) : n;
            for (int32_t i = 0; i < got; i++) mods[i] = PQfmod(desc, i);
        }
        PQclear(desc);
        if (inLive) PQclear(PQexec(link->pg, "ROLLBACK TO SAVEPOINT yald_describe; RELEASE SAVEPOINT yald_describe"));
    }
    pthread_mutex_unlock(&link->lock);
    return got;
}

bool tsPqReadOpen(TSPqLink *link, const char *sql, TSPqRead **read) {
    *read = nullptr;
    if (!link || link->failed || !sql || !startsWithSelect(sql)) return false;
    pthread_mutex_lock(&link->lock);
    bool opened = false;
    TSPqRead *r = nullptr;
    if (connected(link)) {
        // The read before keeps its rows: the session serves one
        // transaction at a time, the new read's.
        holdLive(link);
        const bool began = commandPassed(PQexec(link->pg, "BEGIN ISOLATION LEVEL READ COMMITTED"));
        // The result's types, from the server's description of the query
        // (which runs nothing).
        PGresult *desc = nullptr;
        if (began && commandPassed(PQprepare(link->pg, "", sql, 0, nullptr))) desc = PQdescribePrepared(link->pg, "");
        const int n = desc && PQresultStatus(desc) == PGRES_COMMAND_OK ? PQnfields(desc) : 0;
        r = n > 0 ? static_cast<TSPqRead *>(std::calloc(1, sizeof(TSPqRead))) : nullptr;
        if (r) {
            r->kinds = static_cast<ColumnKind *>(std::calloc(static_cast<size_t>(n), sizeof(ColumnKind)));
            r->types = static_cast<Oid *>(std::calloc(static_cast<size_t>(n), sizeof(Oid)));
        }
        bool readable = r && r->kinds && r->types;
        for (int i = 0; readable && i < n; i++) {
            r->types[i] = PQftype(desc, i);
            readable = (r->kinds[i] = kindOf(r->types[i])) != COL_OTHER;
        }
        PQclear(desc);
        if (readable) {
            r->link = link;
            r->nfields = n;
            std::snprintf(r->name, sizeof r->name, "yald_read_%llu", static_cast<unsigned long long>(++link->cursors));
            std::string declare = std::string("DECLARE ") + r->name + " NO SCROLL CURSOR WITH HOLD FOR " + sql;
            opened = commandPassed(PQexec(link->pg, declare.c_str()));
        }
        // Its first row: the query then has run as far as its first row
        // (a sort to its end), and a query that fails before it is the
        // driver's to run and report, as one that fails to open.
        PGresult *first = nullptr;
        if (opened) {
            std::string fetch = std::string("FETCH FORWARD 1 FROM ") + r->name;
            first = PQexec(link->pg, fetch.c_str());
            opened = passedAnswer(first);
        }
        if (opened && PQntuples(first) == 0) { // no row at all: nothing more to make
            std::string close = std::string("CLOSE ") + r->name + "; COMMIT";
            PQclear(PQexec(link->pg, close.c_str()));
            r->ended = true;
        } else if (opened) {
            r->open = true;
            link->live = r;
        } else {
            PQclear(first);
            first = nullptr;
            if (began) PQclear(PQexec(link->pg, "ROLLBACK"));
        }
        if (r) r->page = first;
    }
    pthread_mutex_unlock(&link->lock);
    if (!opened) {
        if (r) {
            std::free(r->kinds);
            std::free(r->types);
        }
        std::free(r);
        return false;
    }
    *read = r;
    return true;
}

int32_t tsPqReadColumns(const TSPqRead *r) { return r->nfields; }

const char *tsPqReadColumnName(const TSPqRead *r, uint32_t col) {
    const PGresult *page = r->page ? r->page : r->before;
    const char *name = page && col >= 1 && static_cast<int>(col) <= r->nfields ? PQfname(page, static_cast<int>(col) - 1)
                                                                                : nullptr;
    return name ? name : "";
}

bool tsPqReadTakes(const TSPqRead *r, uint32_t col, uint32_t ctype) {
    if (col < 1 || static_cast<int>(col) > r->nfields) return false;
    switch (r->kinds[col - 1]) {
    // The driver reads an integer of a real number's text only up to its
    // first character that is no digit: that is its own way, kept there.
    case COL_REAL: return isRealCType(ctype) || isTextCType(ctype);
    // The server's own text of a date or time: a value no date record
    // holds (a fifth year digit, BC, infinity) fails its row there.
    case COL_DATETIME: return isDateTimeCType(ctype) || isTextCType(ctype);
    default: return isIntegerCType(ctype) || isRealCType(ctype) || isTextCType(ctype);
    }
}

int64_t tsPqReadNext(TSPqRead *r, TSHandle *h, uint64_t n) {
    PQclear(r->before);
    r->before = nullptr;
    const int64_t want = static_cast<int64_t>(n);
    int64_t left = r->page ? PQntuples(r->page) - r->pageNext : 0;
    if (left >= want || r->ended) {
        const int64_t got = left < want ? left : want;
        r->readyAt = r->pageNext;
        r->readyBefore = 0;
        r->pageNext += got;
        r->handedOut |= got > 0;
        return got;
    }
    // The rowset begins in this page (maybe with no row) and goes on in the next.
    const int64_t at = r->pageNext;
    const FetchOutcome fetched = fetchPage(r, h, n);
    if (fetched != FETCH_PASSED) return fetched == FETCH_REFUSED ? TS_PQ_READ_REFUSED : -1;
    const int64_t more = PQntuples(r->page) < want - left ? PQntuples(r->page) : want - left;
    if (left > 0) {
        r->readyAt = at;
        r->readyBefore = left;
    } else {
        PQclear(r->before);
        r->before = nullptr;
        r->readyAt = 0;
        r->readyBefore = 0;
    }
    r->pageNext = more;
    r->handedOut |= left + more > 0;
    return left + more;
}

bool tsPqReadValue(const TSPqRead *r, uint64_t k, uint32_t col, uint32_t ctype, TSValue *v) {
    const int64_t kk = static_cast<int64_t>(k);
    const bool inBefore = kk < r->readyBefore;
    const PGresult *page = inBefore ? r->before : r->page;
    const int row = static_cast<int>(kk < r->readyBefore ? r->readyAt + kk
                                     : r->readyBefore    ? kk - r->readyBefore
                                                         : r->readyAt + kk);
    const int field = static_cast<int>(col) - 1;
    const int64_t len = PQgetlength(page, row, field);
    if (len == 0 && PQgetisnull(page, row, field)) { // a null has no bytes
        v->kind = TSV_NULL;
        return true;
    }
    const char *text = PQgetvalue(page, row, field);
    const ColumnKind kind = r->kinds[field];
    if (kind != COL_TEXT && (inBefore ? r->beforeBinary : r->pageBinary)) {
        // Big-endian integers of 2, 4 or 8 bytes, or the 8 bytes of a double.
        const auto *u = reinterpret_cast<const unsigned char *>(text);
        uint64_t bits = 0;
        if (len == 8) // spelled out, so that the compiler loads and turns it whole
            bits = uint64_t{u[0]} << 56 | uint64_t{u[1]} << 48 | uint64_t{u[2]} << 40 | uint64_t{u[3]} << 32 |
                   uint64_t{u[4]} << 24 | uint64_t{u[5]} << 16 | uint64_t{u[6]} << 8 | u[7];
        else if (len == 4)
            bits = uint64_t{u[0]} << 24 | uint64_t{u[1]} << 16 | uint64_t{u[2]} << 8 | u[3];
        else
            for (int64_t b = 0; b < len && b < 8; b++) bits = bits << 8 | u[b];
        if (r->types[field] == PG_FLOAT8) {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            v->kind = TSV_DOUBLE;
            v->d = d;
            return true;
        }
        const int64_t i = len == 2   ? static_cast<int16_t>(bits)
                          : len == 4 ? static_cast<int32_t>(bits)
                                     : static_cast<int64_t>(bits);
        if (isRealCType(ctype)) {
            v->kind = TSV_DOUBLE;
            v->d = static_cast<double>(i);
        } else {
            v->kind = TSV_INT;
            v->i = i;
        }
        return true;
    }
    if (kind != COL_TEXT && isIntegerCType(ctype) && wholeNumber(text, len, &v->i)) {
        v->kind = TSV_INT;
        return true;
    }
    if (kind != COL_TEXT && isRealCType(ctype) && wholeNumber(text, len, &v->d)) {
        v->kind = TSV_DOUBLE;
        return true;
    }
    // Text, and a number the server wrote beyond the range of the C type:
    // the table services' own rules read it.
    v->kind = TSV_UTF8;
    v->p = text;
    v->n = len;
    return !(kind == COL_TEXT && !isTextCType(ctype) && len > kNumberTextBytes);
}

void tsPqReadClose(TSPqRead *r) {
    if (!r) return;
    closeOnServer(r);
    PQclear(r->page);
    PQclear(r->before);
    PQclear(r->next);
    std::free(r->kinds);
    std::free(r->types);
    std::free(r);
}
