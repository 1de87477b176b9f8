#include "ts/ts_pq.h"

#include "ts/ts_connstr.h"
#include "ts/ts_convert.h"
#include "ts/ts_diag.h"
#include "ts/ts_pg_text.h"
#include "ts/ts_text.h"

#include <libpq-fe.h>
#include <pthread.h>

#include <cctype>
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
 * text, floating numbers written with every digit they need (whatever the
 * role or database sets), and a wait for a lock that ends (a lock held by
 * the driver's own session would otherwise wait forever; the rows then go
 * through the driver). */
const char *const kFixed[][2] = {{"client_encoding", "UTF8"},
                                 {"fallback_application_name", "yald bulk rows"},
                                 {"options", "-c lock_timeout=1000 -c DateStyle=ISO -c extra_float_digits=3"}};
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
    /* The statement whose COPY is open on the session: it is ended before
     * any other use. */
    struct TSPqCopy *copying;
    /* The session's transaction holds the rows of every COPY since its
     * first, until the connection ends its transaction (tsPqLinkEndTran). */
    bool inTran;
    /* Every statement that copies rows on the session. */
    struct TSPqCopy *copies;
    /* The read whose query streams its rows on the session; null when the
     * session is free. */
    struct TSPqRead *live;
    /* Every link of the process, so that a statement of any driver's session
     * can first make every read hold its rows (tsPqHoldReads). */
    TSPqLink *prevLink, *nextLink;
    bool listed;
    /* The server's notices and warnings not yet handed to a statement: one
     * record after another, each its five-character SQLSTATE and its text,
     * both NUL-ended (malloc). */
    char *notices;
    size_t noticesLen, noticesCap;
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
    /* Rows of this statement are in the session's open transaction; ended:
     * its bulk addition reached its end since its last rows. */
    bool inTran = false;
    bool ended = false;
    bool rowsBefore = false; /* it had rows in the transaction before its open COPY */
    TSPqCopy *prevCopy = nullptr, *nextCopy = nullptr;
};

namespace {

void settle(TSPqLink *l);
void endCopy(TSPqLink *l, bool abandon);
void loseTran(TSPqLink *l, const char *state, const char *text);
void loseLive(TSPqLink *l, const char *state, const char *text);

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

/* libpq's notice receiver: the notice is kept on the link (whose lock the
 * call that received it holds) until a statement takes it. */
void keepNotice(void *arg, const PGresult *res) {
    auto *l = static_cast<TSPqLink *>(arg);
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char *severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (!state || std::strlen(state) != 5) state = "01000";
    std::string text = std::string(severity ? severity : "NOTICE") + ": " + (primary ? primary : "");
    const size_t need = l->noticesLen + 6 + text.size() + 1;
    if (need > l->noticesCap) {
        const size_t cap = need * 2;
        char *grown = static_cast<char *>(std::realloc(l->notices, cap));
        if (!grown) return;
        l->notices = grown;
        l->noticesCap = cap;
    }
    std::memcpy(l->notices + l->noticesLen, state, 6);
    std::memcpy(l->notices + l->noticesLen + 6, text.c_str(), text.size() + 1);
    l->noticesLen = need;
}

bool connected(TSPqLink *l) {
    if (l->pg) {
        if (PQstatus(l->pg) == CONNECTION_OK) return true;
        loseLive(l, "08S01", PQerrorMessage(l->pg)); // its rows went with the session
        loseTran(l, "08S01", PQerrorMessage(l->pg));
        PQfinish(l->pg);
        l->pg = nullptr;
        l->failed = true;
    }
    if (l->failed) return false;
    l->pg = PQconnectdbParams(l->keys, l->values, 0);
    if (l->pg && PQstatus(l->pg) == CONNECTION_OK) {
        // What the server notes on the session reaches the statement it
        // came with (tsPqTakeNotices), never standard error.
        PQsetNoticeReceiver(l->pg, keepNotice, l);
        // No compilation of a query's expressions: for the reads and copies
        // of rows made here it takes longer than it saves (a server that
        // knows no such setting refuses it, and nothing else changes).
        PQclear(PQexec(l->pg, "SET jit = off"));
        // No parallel workers: rows a query's ORDER BY ranks alike (those of
        // one BY group) then come in the same order in every run, and a
        // query that names no order gives them as one process makes them.
        PQclear(PQexec(l->pg, "SET max_parallel_workers_per_gather = 0"));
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

/* Runs a command of the session's transaction (the link's lock held):
 * whether the server ran it. */
bool runCommand(TSPqLink *l, const char *sql) {
    PGresult *res = PQexec(l->pg, sql);
    const bool ran = res && PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    return ran;
}

/* The rows of the session's open transaction are gone (a COPY the server
 * did not take, a statement's rows abandoned, a lost session): the server
 * rolls it all back, and each statement whose rows were in it is told so
 * by its next call or the end of its bulk addition, so that its table
 * fails as the one whose rows failed does. */
void loseTran(TSPqLink *l, const char *state, const char *text) {
    if (!l->inTran) return;
    l->inTran = false;
    for (TSPqCopy *c = l->copies; c; c = c->nextCopy)
        if (c->inTran) {
            c->inTran = false;
            keepLoss(c, state, text && *text ? text
                                              : "The rows of the bulk addition were rolled back with those of another "
                                                "table of the connection.");
        }
    if (l->pg && PQstatus(l->pg) == CONNECTION_OK) runCommand(l, "ROLLBACK");
}

/* Commits the session's transaction (the link's lock held): false with
 * the server's state and reason when it did not. */
bool commitTran(TSPqLink *l, std::string *state, std::string *text) {
    PGresult *res = l->pg ? PQexec(l->pg, "COMMIT") : nullptr;
    // The server answers COMMIT of a transaction it had given up with ROLLBACK.
    const bool committed =
        res && PQresultStatus(res) == PGRES_COMMAND_OK && std::strcmp(PQcmdStatus(res), "COMMIT") == 0;
    if (committed) {
        l->inTran = false;
        for (TSPqCopy *c = l->copies; c; c = c->nextCopy) c->inTran = false;
    } else {
        const char *s = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        *state = s && std::strlen(s) == 5 ? s : "08S01";
        *text = res && *PQresultErrorMessage(res) ? PQresultErrorMessage(res) : l->pg ? PQerrorMessage(l->pg) : "";
        if (text->empty()) *text = "The server did not commit the rows of the bulk additions.";
    }
    PQclear(res);
    return committed;
}

/* Whether another statement's rows in the session's transaction went into
 * the same table (the same COPY command). */
bool tableCopiedBefore(const TSPqLink *l, const TSPqCopy *c) {
    for (const TSPqCopy *d = l->copies; d; d = d->nextCopy)
        if (d != c && d->inTran && d->command == c->command) return true;
    return false;
}

/* Ends the COPY open on the session (the link's lock held): with abandon
 * the server drops its rows; otherwise the outcome stays with the
 * statement whose COPY it was.  A COPY the server did not take loses the
 * session's transaction with it; one it took stays in the transaction. */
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
    if (!abandon && ended && done && runCommand(l, "RELEASE SAVEPOINT yald_copy")) return;
    // The statement's own loss is its word; the others are told theirs.
    c->inTran = false;
    if (PQstatus(l->pg) != CONNECTION_OK) {
        loseTran(l, "08S01", PQerrorMessage(l->pg));
        return;
    }
    // Rows the COPY alone brought go back with its savepoint, which also
    // lets go of the lock it took on its table (to be dropped through the
    // driver's session); rows of its table from before it hold that lock
    // until the transaction ends, so that all of it goes.
    if (!c->rowsBefore && !tableCopiedBefore(l, c) && runCommand(l, "ROLLBACK TO SAVEPOINT yald_copy") &&
        runCommand(l, "RELEASE SAVEPOINT yald_copy"))
        return;
    loseTran(l, "40000", nullptr);
}

/* Begins the statement's COPY on the session: true when the server takes
 * rows; false when it refused the command (a table it does not see, a
 * lock it did not get), and nothing was sent. */
bool beginCopy(TSPqLink *l, TSPqCopy *c) {
    // The rows go into the session's transaction, each COPY behind a
    // savepoint, so that one the server refuses to begin leaves the rows
    // before it in place.
    if (!l->inTran) {
        if (!runCommand(l, "BEGIN")) return false;
        l->inTran = true;
    }
    if (!runCommand(l, "SAVEPOINT yald_copy")) {
        loseTran(l, "08S01", PQerrorMessage(l->pg));
        return false;
    }
    PGresult *res = PQexec(l->pg, c->command.c_str());
    const bool started = res && PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!started) {
        while ((res = PQgetResult(l->pg)) != nullptr) PQclear(res);
        if (!runCommand(l, "ROLLBACK TO SAVEPOINT yald_copy")) loseTran(l, "08S01", PQerrorMessage(l->pg));
        return false;
    }
    l->copying = c;
    c->rowsBefore = c->inTran;
    c->inTran = true;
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
    std::free(l->notices);
    pthread_mutex_destroy(&l->lock);
    std::free(l);
}

bool tsPqTakeNotices(TSPqLink *link, TSHandle *h) {
    if (!link) return false;
    pthread_mutex_lock(&link->lock);
    char *notices = link->notices;
    const size_t len = link->noticesLen;
    link->notices = nullptr;
    link->noticesLen = link->noticesCap = 0;
    pthread_mutex_unlock(&link->lock);
    for (size_t at = 0; at < len;) {
        const char *state = notices + at;
        const char *text = state + 6;
        tsDiagNoteUtf8(h, state, text);
        at += 6 + std::strlen(text) + 1;
    }
    std::free(notices);
    return len > 0;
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
        pthread_mutex_lock(&link->lock);
        c->nextCopy = link->copies;
        if (link->copies) link->copies->prevCopy = c;
        link->copies = c;
        pthread_mutex_unlock(&link->lock);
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
        else c->ended = false;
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

QVStatus tsPqCopyEnd(TSPqCopy *c, TSHandle *h) {
    if (!c) return 0;
    if (takeLoss(c, h, true)) return QVTS_ERROR;
    if (TSPqLink *l = c->home) {
        pthread_mutex_lock(&l->lock);
        c->ended = true;
        pthread_mutex_unlock(&l->lock);
    }
    return 0;
}

void tsPqCopyAbandon(TSPqCopy *c) {
    if (!c || !c->home) return;
    TSPqLink *l = c->home;
    pthread_mutex_lock(&l->lock);
    // Rows of a bulk addition that did not reach its end go: the table they
    // were for is dropped through the driver's session, which would wait
    // for the lock the session's transaction holds on it, so that rows of
    // it from an earlier COPY take the transaction with them.
    if (l->copying == c) endCopy(l, true);
    else if (c->inTran && !c->ended) loseTran(l, "40000", nullptr);
    c->lost = false;
    pthread_mutex_unlock(&l->lock);
}

QVStatus tsPqLinkEndTran(TSPqLink *l, TSHandle *h, bool commit) {
    if (!l) return 0;
    pthread_mutex_lock(&l->lock);
    if (l->pg) settle(l);
    QVStatus st = 0;
    std::string state, text;
    if (l->inTran && commit && !commitTran(l, &state, &text)) {
        tsDiagAddf(h, state.c_str(), 0, "The rows added through the connection's bulk additions could not be committed: %s",
                   text.c_str());
        st = QVTS_ERROR;
    }
    loseTran(l, "40000", nullptr); // what was not committed goes
    pthread_mutex_unlock(&l->lock);
    return st;
}

void tsPqLinkSettle(TSPqLink *l) {
    if (!l) return;
    pthread_mutex_lock(&l->lock);
    if (l->pg) settle(l);
    // The statement may need a lock the transaction holds (a DROP, ALTER
    // or TRUNCATE of a table it copied into), which it would wait for for
    // good: the rows before it are committed first, and a statement sees
    // them.  Rows the server did not commit are told to their statements.
    if (l->inTran) {
        std::string state, text;
        if (!commitTran(l, &state, &text)) loseTran(l, state.c_str(), text.c_str());
    }
    pthread_mutex_unlock(&l->lock);
}

void tsPqCopyFree(TSPqCopy *c) {
    if (!c) return;
    tsPqCopyAbandon(c);
    if (TSPqLink *l = c->home) {
        pthread_mutex_lock(&l->lock);
        if (c->prevCopy) c->prevCopy->nextCopy = c->nextCopy;
        else l->copies = c->nextCopy;
        if (c->nextCopy) c->nextCopy->prevCopy = c->prevCopy;
        pthread_mutex_unlock(&l->lock);
    }
    std::free(c->sqltypes);
    delete c;
}

/* ---- reads ------------------------------------------------------------------------ */

namespace {

/* Text longer than this is no number (as the driver's way reads it). */
constexpr int64_t kNumberTextBytes = 256;

/* The server's types read here (pg_type's numbers). */
enum PgType : Oid {
    PG_INT8 = 20, PG_INT2 = 21, PG_INT4 = 23, PG_TEXT = 25, PG_FLOAT4 = 700, PG_FLOAT8 = 701,
    PG_BPCHAR = 1042, PG_VARCHAR = 1043, PG_DATE = 1082, PG_TIME = 1083, PG_TIMESTAMP = 1114,
    PG_TIMESTAMPTZ = 1184, PG_NUMERIC = 1700,
};

enum ColumnKind { COL_INTEGER, COL_REAL, COL_TEXT, COL_DATETIME, COL_OTHER };

ColumnKind kindOf(Oid type);

/* A type of the server that the driver reads as text of a size it guesses
 * (255 characters for json or xml, 32 for an interval), not one whose text
 * it knows the length of (boolean, "char", name) or reads otherwise. */
bool guessedTextSize(Oid type) {
    constexpr Oid kBool = 16, kChar = 18, kName = 19;
    return kindOf(type) == COL_OTHER && type != kBool && type != kChar && type != kName;
}

/* The modifiers of the first n columns a description gives, and which of
 * them are text without a declared size (text, or varchar or bpchar
 * without a length, or a value of another type read as text): the count of
 * columns described. */
int32_t describedModifiers(const PGresult *desc, int32_t *mods, bool *unsizedText, bool *money, int32_t n) {
    constexpr Oid kMoney = 790;
    const int32_t got = PQnfields(desc) < n ? PQnfields(desc) : n;
    for (int32_t i = 0; i < got; i++) {
        mods[i] = PQfmod(desc, i);
        const Oid type = PQftype(desc, i);
        if (money) money[i] = type == kMoney;
        if (unsizedText)
            unsizedText[i] = (mods[i] == -1 && (type == PG_TEXT || type == PG_VARCHAR || type == PG_BPCHAR)) ||
                             guessedTextSize(type);
    }
    return got;
}

ColumnKind kindOf(Oid type) {
    switch (type) {
    case PG_INT2: case PG_INT4: case PG_INT8: return COL_INTEGER;
    case PG_FLOAT4: case PG_FLOAT8: case PG_NUMERIC: return COL_REAL;
    case PG_TEXT: case PG_BPCHAR: case PG_VARCHAR: return COL_TEXT;
    case PG_DATE: case PG_TIME: case PG_TIMESTAMP: case PG_TIMESTAMPTZ: return COL_DATETIME;
    default: return COL_OTHER;
    }
}

/* Whether every value of the type reads from the server's binary form as
 * from its text: integers, double precision (its bits), text. */
bool inBinary(Oid type) {
    switch (type) {
    case PG_INT2: case PG_INT4: case PG_INT8: case PG_FLOAT8: case PG_TEXT: case PG_BPCHAR: case PG_VARCHAR: return true;
    default: return false;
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

/* What the server said of a failed command: its message alone, without the
 * severity before it and the line end after it. */
const char *serverText(const PGresult *res) {
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    return primary && *primary ? primary : PQresultErrorMessage(res);
}

} // namespace

struct TSPqRead {
    TSPqLink *link;
    int nfields;
    ColumnKind *kinds;
    Oid *types;
    PGresult *desc; /* the server's description of the query: names, types, modifiers */
    /* The COPY is in the server's binary form (every column's values read
     * the same from it), else in text. */
    bool binary;
    bool headerSeen; /* the binary COPY's header was passed over */
    mutable char digits[24]; /* the text of the integer read last into text */
    /* The rows of the ready rowset, one after another: each field's bytes
     * (its COPY escapes undone) at at[k * nfields + field], len of them, or
     * a length of -1 for a null. */
    char *text;
    size_t textUsed, textCap;
    int64_t *at;
    int32_t *len;
    int64_t rows, rowsCap;
    bool firstWaiting; /* rows holds the query's first row, not yet handed out */
    bool streaming;    /* the query's COPY sends its rows on the session (the link's live read) */
    FILE *spill;       /* the rest of the COPY's messages (each after its length), kept when
                          the session had to serve another command */
    char *kept;        /* a message read back from spill */
    size_t keptCap;
    bool ended;        /* every row was received */
    bool handedOut;    /* rows of it were handed out */
    /* The query failed after the rows received: the state and the server's
     * message, reported once those rows are handed out. */
    bool failed;
    char failState[6];
    char failText[256];
};

namespace {

void failRead(TSPqRead *r, const char *state, const char *text) {
    if (r->failed) return;
    r->failed = true;
    r->ended = true;
    std::snprintf(r->failState, sizeof r->failState, "%s", state && std::strlen(state) == 5 ? state : "08S01");
    std::snprintf(r->failText, sizeof r->failText, "%s", text && *text ? text : "The server did not send the rows.");
}

/* After the COPY's last row: the outcome of the query (the link's lock held). */
void endStream(TSPqLink *l, TSPqRead *r) {
    r->streaming = false;
    if (l->live == r) l->live = nullptr;
    r->ended = true;
    PGresult *res;
    while ((res = PQgetResult(l->pg)) != nullptr) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            failRead(r, PQresultErrorField(res, PG_DIAG_SQLSTATE), serverText(res));
        PQclear(res);
    }
}

/* Closes the session (the link's lock held): the server ends the query it
 * streams and forgets its rows; the next use opens a session afresh. */
void dropSession(TSPqLink *l) {
    if (l->live) l->live->streaming = false;
    l->live = nullptr;
    PQfinish(l->pg);
    l->pg = nullptr;
}

/* Undoes the backslash escapes of a COPY text field in place: its new length. */
int32_t unescape(char *p, int32_t n) {
    int32_t w = 0;
    for (int32_t i = 0; i < n; i++) {
        char ch = p[i];
        if (ch == '\\' && i + 1 < n) {
            switch (p[++i]) {
            case 'b': ch = '\b'; break;
            case 'f': ch = '\f'; break;
            case 'n': ch = '\n'; break;
            case 'r': ch = '\r'; break;
            case 't': ch = '\t'; break;
            case 'v': ch = '\v'; break;
            default: ch = p[i]; // a backslash, or a character that stands for itself
            }
        }
        p[w++] = ch;
    }
    return w;
}

/* Copies the n bytes of one more row into the ready rowset, with room for
 * its fields' places: where its bytes went, or null when no memory is left. */
char *placeRow(TSPqRead *r, const char *row, size_t n) {
    if (r->rows == r->rowsCap) {
        const int64_t cap = r->rowsCap ? r->rowsCap * 2 : 64;
        const size_t cells = static_cast<size_t>(cap) * static_cast<size_t>(r->nfields);
        auto *at = static_cast<int64_t *>(std::realloc(r->at, cells * sizeof(int64_t)));
        if (at) r->at = at;
        auto *len = at ? static_cast<int32_t *>(std::realloc(r->len, cells * sizeof(int32_t))) : nullptr;
        if (!len) return nullptr;
        r->len = len;
        r->rowsCap = cap;
    }
    if (r->textCap - r->textUsed < n) {
        size_t cap = r->textCap ? r->textCap : 1 << 16;
        while (cap - r->textUsed < n) cap *= 2;
        auto *text = static_cast<char *>(std::realloc(r->text, cap));
        if (!text) return nullptr;
        r->text = text;
        r->textCap = cap;
    }
    std::memcpy(r->text + r->textUsed, row, n);
    return r->text + r->textUsed;
}

/* The row placed last is one of the ready rowset. */
bool keepRow(TSPqRead *r, size_t n) {
    r->textUsed += n;
    r->rows++;
    return true;
}

/* Adds a row of the COPY's text (fields apart by tabs, ended by a newline)
 * to the ready rowset; false when it is no row of the query's columns or
 * no memory is left. */
bool addTextRow(TSPqRead *r, const char *row, size_t n) {
    if (n == 0 || row[n - 1] != '\n') return false;
    n--; // the row's newline
    char *base = placeRow(r, row, n);
    if (!base) return false;
    int64_t *at = r->at + r->rows * r->nfields;
    int32_t *len = r->len + r->rows * r->nfields;
    size_t from = 0;
    for (int f = 0; f < r->nfields; f++) {
        if (from > n) return false; // fewer fields
        const void *tab = std::memchr(base + from, '\t', n - from);
        const size_t end = tab ? static_cast<size_t>(static_cast<const char *>(tab) - base) : n;
        if ((f + 1 < r->nfields) != (tab != nullptr)) return false; // fewer or more fields
        char *field = base + from;
        int32_t flen = static_cast<int32_t>(end - from);
        if (flen == 2 && field[0] == '\\' && field[1] == 'N') flen = -1; // a null
        else if (std::memchr(field, '\\', static_cast<size_t>(flen))) flen = unescape(field, flen);
        at[f] = static_cast<int64_t>(r->textUsed + from);
        len[f] = flen;
        from = end + 1;
    }
    return keepRow(r, n);
}

uint32_t bigEndian32(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | u[3];
}

/* Adds a row of the binary COPY (its field count, then each field's length,
 * -1 for a null, and bytes) to the ready rowset; false as addTextRow. */
bool addBinaryRow(TSPqRead *r, const char *row, size_t n) {
    const auto *u = reinterpret_cast<const unsigned char *>(row);
    if (n < 2 || static_cast<int16_t>(u[0] << 8 | u[1]) != r->nfields) return false;
    char *base = placeRow(r, row, n);
    if (!base) return false;
    int64_t *at = r->at + r->rows * r->nfields;
    int32_t *len = r->len + r->rows * r->nfields;
    size_t from = 2;
    for (int f = 0; f < r->nfields; f++) {
        if (n - from < 4) return false;
        const auto flen = static_cast<int32_t>(bigEndian32(base + from));
        from += 4;
        if (flen < -1 || (flen > 0 && n - from < static_cast<size_t>(flen))) return false;
        at[f] = static_cast<int64_t>(r->textUsed + from);
        len[f] = flen;
        if (flen > 0) from += static_cast<size_t>(flen);
    }
    if (from != n) return false;
    return keepRow(r, n);
}

/* Takes one message of the COPY: 1 when it added a row to the ready
 * rowset, 0 when it holds none (the binary form's header alone, its
 * trailer), -1 when it is no row of the query's columns or no memory is
 * left. */
int takeMessage(TSPqRead *r, const char *msg, size_t n) {
    if (!r->binary) return addTextRow(r, msg, n) ? 1 : -1;
    if (!r->headerSeen) {
        // The signature, the flags and the length of the header's extension.
        static const char kSignature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};
        if (n < 19 || std::memcmp(msg, kSignature, 11) != 0) return -1;
        const uint32_t extension = bigEndian32(msg + 15);
        if (extension > n - 19) return -1;
        msg += 19 + extension;
        n -= 19 + extension;
        r->headerSeen = true;
    }
    if (n == 0 || (n == 2 && static_cast<unsigned char>(msg[0]) == 0xff && static_cast<unsigned char>(msg[1]) == 0xff))
        return 0;
    return addBinaryRow(r, msg, n) ? 1 : -1;
}

constexpr const char *kNotARow = "A row of the query could not be taken apart (no memory, or not of its columns).";

/* Receives the next row of a streaming read into the ready rowset (the
 * link's lock held): 1 for a row, 0 when there is no more (a failure is
 * kept with the read). */
int receiveRow(TSPqLink *l, TSPqRead *r) {
    for (;;) {
        char *msg = nullptr;
        const int n = PQgetCopyData(l->pg, &msg, 0);
        if (n > 0) {
            const int took = takeMessage(r, msg, static_cast<size_t>(n));
            PQfreemem(msg);
            if (took == 1) return 1;
            if (took == 0) continue;
            failRead(r, "HY001", kNotARow);
            dropSession(l);
            return 0;
        }
        if (n == -1) {
            endStream(l, r);
            return 0;
        }
        failRead(r, "08S01", PQerrorMessage(l->pg));
        dropSession(l);
        return 0;
    }
}

/* Reads the next row kept in the read's spill into the ready rowset: 1
 * for a row, 0 at its end. */
int spilledRow(TSPqRead *r) {
    for (;;) {
        uint32_t n = 0;
        if (std::fread(&n, sizeof n, 1, r->spill) != 1) {
            if (std::ferror(r->spill)) failRead(r, "HY000", "The rows of the query kept in a file could not be read back.");
            r->ended = true;
            return 0;
        }
        if (r->keptCap < n) {
            auto *kept = static_cast<char *>(std::realloc(r->kept, n));
            if (!kept) break;
            r->kept = kept;
            r->keptCap = n;
        }
        if (std::fread(r->kept, 1, n, r->spill) != n) break;
        const int took = takeMessage(r, r->kept, n);
        if (took == 1) return 1;
        if (took != 0) break;
    }
    failRead(r, "HY001", kNotARow);
    return 0;
}

/* Frees the session of its streaming read (the link's lock held): the
 * rest of the read's rows are received into a file of its own (made
 * unnamed, gone with the process), so that the server ends the query, the
 * session holds no lock any more and may serve another command.  The read
 * then gives its rows from there. */
void holdLive(TSPqLink *l) {
    TSPqRead *r = l->live;
    if (!r) return;
    r->spill = std::tmpfile();
    if (!r->spill) {
        failRead(r, "HY000", "The rows of the query could not be kept while the session served another command.");
        dropSession(l);
        return;
    }
    for (;;) {
        char *row = nullptr;
        const int n = PQgetCopyData(l->pg, &row, 0);
        if (n > 0) {
            const auto len = static_cast<uint32_t>(n);
            const bool kept = std::fwrite(&len, sizeof len, 1, r->spill) == 1 &&
                              std::fwrite(row, 1, len, r->spill) == len;
            PQfreemem(row);
            if (kept) continue;
            failRead(r, "HY000", "The rows of the query could not be kept while the session served another command.");
            dropSession(l);
        } else if (n == -1) {
            endStream(l, r);
        } else {
            failRead(r, "08S01", PQerrorMessage(l->pg));
            dropSession(l);
        }
        break;
    }
    // Rows not kept are not handed out: a failure follows the rows before it.
    r->ended = false;
    if (std::fflush(r->spill) != 0 || std::fseek(r->spill, 0, SEEK_SET) != 0) {
        r->failed = false;
        failRead(r, "HY000", "The rows of the query could not be kept while the session served another command.");
    }
}

/* Makes the session free for another command (the link's lock held). */
void settle(TSPqLink *l) {
    if (l->copying) endCopy(l, false);
    holdLive(l);
}

/* The session was lost under its streaming read (the link's lock held). */
void loseLive(TSPqLink *l, const char *state, const char *text) {
    TSPqRead *r = l->live;
    if (!r) return;
    r->streaming = false;
    l->live = nullptr;
    failRead(r, state, text);
}

/* Ends a read: the rows the server has sent already are passed over, and
 * a query still sending ends with its session, since the server would
 * otherwise make and send every row left. */
void closeOnServer(TSPqRead *r) {
    TSPqLink *l = r->link;
    pthread_mutex_lock(&l->lock);
    if (l->live == r && l->pg) {
        int n = 0;
        for (int round = 0; round < 16 && n != -1 && PQconsumeInput(l->pg) == 1; round++) {
            char *row = nullptr;
            while ((n = PQgetCopyData(l->pg, &row, 1)) > 0) PQfreemem(row);
        }
        if (n == -1) endStream(l, r);
        else dropSession(l);
    }
    r->streaming = false;
    pthread_mutex_unlock(&l->lock);
}

void freeRead(TSPqRead *r) {
    if (!r) return;
    PQclear(r->desc);
    if (r->spill) std::fclose(r->spill);
    std::free(r->kept);
    std::free(r->kinds);
    std::free(r->types);
    std::free(r->text);
    std::free(r->at);
    std::free(r->len);
    std::free(r);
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

int32_t tsPqColumnModifiers(TSPqLink *link, const char *sql, int32_t *mods, bool *unsizedText, bool *money, int32_t n) {
    if (!link || link->failed || !sql) return -1;
    pthread_mutex_lock(&link->lock);
    int32_t got = -1;
    if (link->pg) settle(link);
    if (connected(link)) {
        PGresult *desc = nullptr;
        if (commandPassed(PQprepare(link->pg, "", sql, 0, nullptr)))
            desc = PQdescribePrepared(link->pg, "");
        if (desc && PQresultStatus(desc) == PGRES_COMMAND_OK) got = describedModifiers(desc, mods, unsizedText, money, n);
        PQclear(desc);
    }
    pthread_mutex_unlock(&link->lock);
    return got;
}

int32_t tsPqReadColumnModifiers(const TSPqRead *r, int32_t *mods, bool *unsizedText, bool *money, int32_t n) {
    return describedModifiers(r->desc, mods, unsizedText, money, n);
}

bool tsPqReadOpen(TSPqLink *link, const char *sql, TSPqRead **read) {
    *read = nullptr;
    if (!link || link->failed || !sql || !startsWithSelect(sql)) return false;
    pthread_mutex_lock(&link->lock);
    bool opened = false;
    TSPqRead *r = nullptr;
    // The read before keeps the rest of its rows: the session streams the
    // rows of one query at a time.
    if (link->pg) settle(link);
    if (connected(link)) {
        // The result's types, from the server's description of the query
        // (which runs nothing; one statement only).
        PGresult *desc = nullptr;
        if (commandPassed(PQprepare(link->pg, "", sql, 0, nullptr)))
            desc = PQdescribePrepared(link->pg, "");
        const int n = desc && PQresultStatus(desc) == PGRES_COMMAND_OK ? PQnfields(desc) : 0;
        r = n > 0 ? static_cast<TSPqRead *>(std::calloc(1, sizeof(TSPqRead))) : nullptr;
        if (r) {
            r->desc = desc;
            desc = nullptr;
            r->kinds = static_cast<ColumnKind *>(std::calloc(static_cast<size_t>(n), sizeof(ColumnKind)));
            r->types = static_cast<Oid *>(std::calloc(static_cast<size_t>(n), sizeof(Oid)));
        }
        PQclear(desc);
        bool readable = r && r->kinds && r->types;
        if (r) r->binary = true;
        for (int i = 0; readable && i < n; i++) {
            r->types[i] = PQftype(r->desc, i);
            readable = (r->kinds[i] = kindOf(r->types[i])) != COL_OTHER;
            r->binary &= inBinary(r->types[i]);
        }
        if (readable) {
            r->link = link;
            r->nfields = n;
            // The rows stream as COPY while the server makes them (a query
            // run whole); the line ends keep a comment at the end of the
            // query inside it.
            const std::string copy =
                std::string("COPY (\n") + sql + (r->binary ? "\n) TO STDOUT (FORMAT binary)" : "\n) TO STDOUT");
            PGresult *res = PQexecParams(link->pg, copy.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            const bool started = res && PQresultStatus(res) == PGRES_COPY_OUT;
            PQclear(res);
            if (started) {
                r->streaming = true;
                link->live = r;
                // Its first row: the query then has run as far as its first
                // row (a sort to its end), and a query that fails before it
                // is the driver's to run and report, as one that fails to open.
                opened = receiveRow(link, r) == 1 || (r->ended && !r->failed);
                r->firstWaiting = r->rows == 1;
            } else {
                while ((res = PQgetResult(link->pg)) != nullptr) PQclear(res);
            }
        }
    }
    pthread_mutex_unlock(&link->lock);
    if (!opened) {
        freeRead(r);
        return false;
    }
    *read = r;
    return true;
}

int32_t tsPqReadColumns(const TSPqRead *r) { return r->nfields; }

const char *tsPqReadColumnName(const TSPqRead *r, uint32_t col) {
    const char *name = col >= 1 && static_cast<int>(col) <= r->nfields ? PQfname(r->desc, static_cast<int>(col) - 1)
                                                                       : nullptr;
    return name ? name : "";
}

bool tsPqReadTakes(const TSPqRead *r, uint32_t col, uint32_t ctype) {
    if (col < 1 || static_cast<int>(col) > r->nfields) return false;
    // The server's binary form of a number reads as the number alone.
    // A double's text is the server's own: its binary form reads as the number alone.
    if (r->binary && r->kinds[col - 1] == COL_REAL) return isRealCType(ctype);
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
    if (!r->firstWaiting) {
        r->rows = 0;
        r->textUsed = 0;
    }
    r->firstWaiting = false;
    const int64_t want = static_cast<int64_t>(n);
    TSPqLink *l = r->link;
    // Another thread's statement may make the session keep the read's rows.
    pthread_mutex_lock(&l->lock);
    while (r->rows < want && !r->ended) {
        if (r->spill) {
            if (!spilledRow(r)) break;
        } else if (!r->streaming || !l->pg) {
            failRead(r, "08S01", "The session of the query was lost.");
        } else if (!receiveRow(l, r)) {
            break;
        }
    }
    int64_t got = r->rows;
    bool report = false;
    if (got > 0) r->handedOut = true;
    else if (r->failed && !r->handedOut) got = TS_PQ_READ_REFUSED;
    else if (r->failed) {
        r->failed = false; // reported once
        report = true;
        got = -1;
    }
    pthread_mutex_unlock(&l->lock);
    if (report) tsDiagAddf(h, r->failState, 0, "%s", r->failText);
    return got;
}

bool tsPqReadValue(const TSPqRead *r, uint64_t k, uint32_t col, uint32_t ctype, TSValue *v) {
    const int field = static_cast<int>(col) - 1;
    const size_t cell = static_cast<size_t>(k) * static_cast<size_t>(r->nfields) + static_cast<size_t>(field);
    const int64_t len = r->len[cell];
    if (len < 0) {
        v->kind = TSV_NULL;
        return true;
    }
    const char *text = r->text + r->at[cell];
    const ColumnKind kind = r->kinds[field];
    if (r->binary && kind != COL_TEXT) {
        // Big-endian integers of 2, 4 or 8 bytes, or the 8 bytes of a double.
        const auto *u = reinterpret_cast<const unsigned char *>(text);
        uint64_t bits = 0;
        if (len == 8) // spelled out, so that the compiler loads and turns it whole
            bits = uint64_t{u[0]} << 56 | uint64_t{u[1]} << 48 | uint64_t{u[2]} << 40 | uint64_t{u[3]} << 32 |
                   uint64_t{u[4]} << 24 | uint64_t{u[5]} << 16 | uint64_t{u[6]} << 8 | u[7];
        else if (len == 4)
            bits = bigEndian32(text);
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
        } else if (isTextCType(ctype)) { // the server's text of an integer: its digits
            v->kind = TSV_UTF8;
            v->p = r->digits;
            v->n = std::to_chars(r->digits, r->digits + sizeof r->digits, i).ptr - r->digits;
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
    freeRead(r);
}
