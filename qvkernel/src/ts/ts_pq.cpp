#include "ts/ts_pq.h"

#include "ts/ts_connstr.h"
#include "ts/ts_convert.h"
#include "ts/ts_pg_text.h"
#include "ts/ts_text.h"

#include <libpq-fe.h>
#include <pthread.h>

#include <cstdlib>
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
/* Settings of every session: UTF-8 text, and a wait for a lock that ends
 * (a lock held by the driver's own session would otherwise wait forever;
 * the rows then go through the driver). */
const char *const kFixed[][2] = {{"client_encoding", "UTF8"},
                                 {"fallback_application_name", "yald bulk copy"},
                                 {"options", "-c lock_timeout=1000"}};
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
};

struct TSPqCopy {
    uint32_t epoch = 0;
    bool described = false;
    bool off = false; /* this statement's rows go through the driver */
    std::string command;
    int32_t *sqltypes = nullptr;
    std::string data;
    std::string value;
};

namespace {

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
    }
    if (l->failed) return false;
    l->pg = PQconnectdbParams(l->keys, l->values, 0);
    if (l->pg && PQstatus(l->pg) == CONNECTION_OK) return true;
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

/* A value the server refused: the statement may still copy other rows. */
bool refusedValue(const PGresult *res) {
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state && (std::strncmp(state, "22", 2) == 0 || std::strncmp(state, "23", 2) == 0);
}

/* Runs the COPY of the prepared text on the session: true when the server
 * took every row; *refused when it refused a value. */
bool runCopy(PGconn *pg, const TSPqCopy *c, bool *refused) {
    PGresult *res = PQexec(pg, c->command.c_str());
    const bool started = res && PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!started) return false;
    bool sent = true;
    for (size_t at = 0; sent && at < c->data.size(); at += kCopyPiece) {
        const size_t n = c->data.size() - at < kCopyPiece ? c->data.size() - at : kCopyPiece;
        sent = PQputCopyData(pg, c->data.data() + at, static_cast<int>(n)) == 1;
    }
    sent = PQputCopyEnd(pg, sent ? nullptr : "the rows could not be sent") == 1 && sent;
    bool done = false;
    while ((res = PQgetResult(pg)) != nullptr) {
        if (PQresultStatus(res) == PGRES_COMMAND_OK) done = true;
        else *refused = refusedValue(res);
        PQclear(res);
    }
    return sent && done;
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
    return l;
}

void tsPqLinkFree(TSPqLink *l) {
    if (!l) return;
    if (l->pg) PQfinish(l->pg);
    for (char *o : l->owned) std::free(o);
    pthread_mutex_destroy(&l->lock);
    std::free(l);
}

bool tsPqCopyRows(TSPqLink *link, TSHandle *h, TSPqCopy **copyp) {
    if (!link || link->failed) return false;
    TSPqCopy *c = *copyp;
    if (!c) {
        c = new (std::nothrow) TSPqCopy();
        if (!c) return false;
        *copyp = c;
    }
    if (c->off) return false;
    if ((!c->described || c->epoch != h->st.bindEpoch) && !describe(h, c)) {
        c->off = true;
        return false;
    }
    const uint64_t rows = h->st.rowArraySize ? h->st.rowArraySize : 1;
    if (!copyText(h, c, rows)) return false;
    pthread_mutex_lock(&link->lock);
    bool refused = false, added = connected(link) && runCopy(link->pg, c, &refused);
    pthread_mutex_unlock(&link->lock);
    if (!added) {
        // A table the session does not see, a lock it did not get, a lost
        // session: the statement's rows go through the driver from now on.
        if (!refused) c->off = true;
        return false;
    }
    if (h->st.rowStatus)
        for (uint64_t k = 0; k < rows; k++) h->st.rowStatus[k] = QVTS_ROW_SUCCESS;
    return true;
}

void tsPqCopyFree(TSPqCopy *c) {
    if (!c) return;
    std::free(c->sqltypes);
    delete c;
}
