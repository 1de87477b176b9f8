// The gateway's connections to PostgreSQL through the table services: the
// connect string's own settings (capabilities), the comparison of two
// connect strings by server, port and database, and SQL on a connection.
#include "hostext/qviog/pg_gateway.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "kernel.h"

namespace qviog {

namespace {

// Settings that pgConnect reads itself and leaves out of the connect string given to the database.
// A new setting needs an entry here and a branch there.
const char *const kOwnKeys[] = {"IPCAPS", "IPDATA", "IPSTMTCAPS"};

bool ownKey(const Text &key)
{
    for (const char *k : kOwnKeys)
        if (equalsNoCase(key, k))
            return true;
    return false;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Text that does not start
// with a number gives 0.
uint32_t numberOf(const Text &v)
{
    std::string s = toUtf8(v);
    return uint32_t(strtoul(s.c_str(), nullptr, 0));
}

// A capability set: a decimal or 0x hexadecimal number of at most 32 bits
// made only of the bits the gateway knows.
bool capabilitySet(const Text &v, uint32_t *bits)
{
    const std::string s = toUtf8(v);
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const size_t from = hex ? 2 : 0;
    // A bare "0x" is not taken as hexadecimal and fails below at its x. Eight hexadecimal digits
    // fit 32 bits, but ten decimal digits may not, as 9999999999 shows, hence the later range
    // test.
    if (s.size() == from || s.size() - from > (hex ? 8u : 10u))
        return false;
    for (size_t i = from; i < s.size(); i++)
        if (!(hex ? isxdigit(static_cast<unsigned char>(s[i])) : isdigit(static_cast<unsigned char>(s[i]))))
            return false;
    // The base is fixed here, unlike in numberOf, so "010" is ten: the bits 8 and 2.
    const unsigned long long n = strtoull(s.c_str() + from, nullptr, hex ? 16 : 10);
    const uint32_t known = QVIOG_CAP_THREAD | QVIOG_CAP_NTHREAD | QVIOG_CAP_SQL;
    if (n > 0xffffffffull || (n & ~uint64_t(known)) != 0)
        return false;
    *bits = uint32_t(n);
    return true;
}

// Shared by the whole process and not owned here. While it is null, tellReason only writes to the
// log.
QVJournal *gReasons = nullptr;

// Exists to turn its arguments into the va_list that MessageToJnl takes, so fmt is read as a
// format and must have its percent signs doubled.
QVStatus journalLine(QVJournal *j, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVStatus st = j->ops->MessageToJnl(j, QVLOG_ERROR, 0, fmt, ap);
    va_end(ap);
    return st;
}

// The cast holds because the connections carrying kConnectionOps are made by pgConnect as PgConn.
PgConn *pg(QVIOGConnection *c) { return static_cast<PgConn *>(c); }

int capabilities(QVIOGConnection *c, QVIOGCaps *caps)
{
    *caps = pg(c)->caps;
    return 0;
}

QVStatus dataProgramQuery(QVIOGConnection *c, uint32_t *answer, void *)
{
    *answer = pg(c)->runsData;
    return 0;
}

void closeConnection(QVIOGConnection *c)
{
    // Also the cleanup of a pgConnect that failed halfway, so either handle may be null. The order
    // is fixed: disconnect, free the connection, then the environment it was allocated from.
    PgConn *p = pg(c);
    const QVTSService *ts = tableServices();
    if (p->dbc) {
        ts->Disconnect(p->dbc);
        ts->FreeHandle(p->dbc);
    }
    if (p->env)
        ts->FreeHandle(p->env);
    delete p;
}

QVStatus setOption(QVIOGConnection *, const QVChar *name, uint32_t nameLen, const QVIOGOptionValue *value, int32_t,
                   int32_t)
{
    if (name == nullptr || value == nullptr)
        return QV_INVALID;
    logLine(4, "option " + toUtf8(Text(reinterpret_cast<const char32_t *>(name), nameLen)) + "=" +
                   (value->text ? toUtf8(Text(reinterpret_cast<const char32_t *>(value->text), value->len)) : ""));
    return 0;
}

QVIOGStatement *openStatementOp(QVIOGConnection *c, int32_t) { return openStatement(pg(c)); }

const QVIOGConnectionOps kConnectionOps = {capabilities, dataProgramQuery, closeConnection, setOption,
                                           openStatementOp};

// Server, port and database of a connect string; false without a server
// or a database.
bool placeOf(const Text &s, Text &server, uint32_t &port, Text &db)
{
    std::vector<ConnPair> pairs = parseConnStr(s);
    const Text *sv = connValue(pairs, "Server");
    // The first spelling found wins, in the order Server, Servername, Host.
    if (!sv)
        sv = connValue(pairs, "Servername");
    if (!sv)
        sv = connValue(pairs, "Host");
    const Text *d = connValue(pairs, "Database");
    if (!d)
        d = connValue(pairs, "DB");
    if (!sv || !d)
        return false;
    const Text *p = connValue(pairs, "Port");
    server = *sv;
    db = *d;
    // Without a port PostgreSQL's usual one is taken, so a string that leaves it out matches one
    // that says 5432.
    port = p ? numberOf(*p) : 5432;
    return true;
}

Text diagText(QVTSHandle *h)
{
    QVChar state[6] = {0}, text[512];
    int32_t native = 0, len = 0;
    if (!QVTS_PASSED(tableServices()->GetDiagRec(h, 1, state, &native, text, 511, &len)))
        return Text();
    // The reported length can exceed what the buffer took: a message of 800 characters is cut to
    // the 511 that were stored.
    if (len > 511)
        len = 511;
    return Text(reinterpret_cast<const char32_t *>(state), 5) + fromAscii(": ") +
           Text(reinterpret_cast<const char32_t *>(text), size_t(len));
}

// A statement handle of the connection with a query run on it.
QVTSHandle *run(PgConn *c, const Text &sql, QVStatus *st)
{
    // On success the caller owns the handle and must free it. On failure null is returned, the
    // status is in *st and nothing is left to free.
    const QVTSService *ts = tableServices();
    QVTSHandle *h = nullptr;
    *st = ts->AllocHandle(QVTS_HANDLE_STMT, c->dbc, &h);
    if (!QVTS_PASSED(*st))
        return nullptr;
    *st = ts->ExecDirect(h, reinterpret_cast<const QVChar *>(sql.data()), int64_t(sql.size()));
    if (!QVTS_PASSED(*st)) {
        // The diagnostic record belongs to the handle, so it is read before the handle is freed.
        tellReason("the database refused " + toUtf8(sql) + ": " + toUtf8(diagText(h)));
        ts->FreeHandle(h);
        return nullptr;
    }
    return h;
}

} // namespace

// Null when the service is not there. pgConnect tests for that; the functions working on an open
// connection rely on its test.
const QVTSService *tableServices() { return static_cast<const QVTSService *>(qvk_Service(QVTS_SERVICE_NAME)); }

void setReasonJournal(QVJournal *jnl) { gReasons = jnl; }

void tellReason(const std::string &line)
{
    logLine(6, line);
    QVJournal *j = gReasons;
    if (j == nullptr)
        return;
    // The line is the format: a percent sign in it stays one.
    Text t = fromUtf8(line);
    // MessageToJnl reads the line as a format, so "50% done" is passed as "50%% done".
    std::vector<QVChar> fmt;
    for (char32_t ch : t) {
        fmt.push_back(QVChar(ch));
        if (ch == '%')
            fmt.push_back(QVChar('%'));
    }
    fmt.push_back(0);
    if (journalLine(j, fmt.data()) == 0)
        j->ops->Flush(j);
}

void logLine(int32_t level, const std::string &line)
{
    static const QVChar kName[] = {'A', 'p', 'p', '.', 'N', 'u', 'b', 'r', 'e', 'l', '.', 'q', 'v', 'i', 'o', 'g'};
    // kName has no terminating zero; its length is passed as the element count.
    QVLogger *l = qvk_GetLogger(kName, sizeof kName / sizeof kName[0]);
    if (l && l->ops->IsEnabled(l, level))
        qvk_SinkLine(level, "App.Nubrel.qviog", line.data(), line.size(), nullptr, nullptr);
}

QVStatus pgConnect(qviogalcon *block)
{
    if (block == nullptr || block->constr == nullptr)
        return QV_INVALID;
    const QVTSService *ts = tableServices();
    if (ts == nullptr)
        return QV_NOTSUP;
    auto *c = new (std::nothrow) PgConn;
    if (c == nullptr)
        return QV_NOMEM;
    c->ops = &kConnectionOps;
    // The pairs are split in one pass: the gateway's settings go into c, the rest is joined again
    // for the database. If a setting is repeated, the last one counts. Without IPCAPS the defaults
    // in PgConn stay.
    std::vector<ConnPair> pairs = parseConnStr(Text(reinterpret_cast<const char32_t *>(block->constr), block->constrLen));
    std::vector<ConnPair> rest;
    for (const ConnPair &p : pairs) {
        if (equalsNoCase(p.key, "IPCAPS")) {
            if (!capabilitySet(p.value, &c->caps.bits)) {
                tellReason("IPCAPS=" + toUtf8(p.value) +
                           " is not a capability set (a number made of the bits 1, 2 and 8)");
                // No handle has been allocated yet, so a plain delete is enough; later failures go
                // through closeConnection.
                delete c;
                return QV_INVALID;
            }
            // IPCAPS=0 is accepted but marks the set as not valid.
            c->caps.valid = c->caps.bits != 0;
        } else if (equalsNoCase(p.key, "IPDATA")) {
            c->runsData = numberOf(p.value) != 0;
        } else if (equalsNoCase(p.key, "IPSTMTCAPS")) {
            c->stmtCaps = numberOf(p.value);
        }
        if (!ownKey(p.key))
            rest.push_back(p);
    }
    c->constr = joinConnStr(rest);
    QVStatus st = ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &c->env);
    // Each step runs only if the one before passed, so st ends as the status of the first failure.
    if (QVTS_PASSED(st))
        st = ts->AllocHandle(QVTS_HANDLE_DBC, c->env, &c->dbc);
    if (QVTS_PASSED(st))
        st = ts->Connect(c->dbc, reinterpret_cast<const QVChar *>(c->constr.data()), int64_t(c->constr.size()));
    if (!QVTS_PASSED(st)) {
        // Must come before closeConnection, which frees the handle holding the reason. If no
        // connection handle was made, there is none to ask.
        if (c->dbc)
            tellReason("the gateway cannot connect: " + toUtf8(diagText(c->dbc)));
        closeConnection(c);
        return st == 0 ? QVTS_ERROR : st;
    }
    // Set only on success. From here the caller holds the connection and ends it through the close
    // operation in its ops.
    block->conn = static_cast<QVIOGConnection *>(c);
    return 0;
}

QVStatus pgCompare(twocon_h *block)
{
    if (block == nullptr || block->in == nullptr || block->out == nullptr)
        return QV_INVALID;
    Text is, id, os, od;
    uint32_t ip = 0, op = 0;
    // Servers are compared without regard to case, databases exactly: server DB1 matches db1, but
    // database Sales does not match sales. A string without a server or database makes the result
    // 0, not an error status.
    bool same = placeOf(Text(reinterpret_cast<const char32_t *>(block->in), block->inLen), is, ip, id) &&
                placeOf(Text(reinterpret_cast<const char32_t *>(block->out), block->outLen), os, op, od) &&
                equalsNoCase(is, os) && ip == op && id == od;
    block->result = same ? QVIOG_LOCAL_OUT : 0;
    return 0;
}

bool identOf(const Text &text, bool bare, Text &ident) { return nameOf(text, bare, ident); }

QVStatus execSql(PgConn *c, const Text &sql)
{
    logLine(4, "sql: " + toUtf8(sql));
    QVStatus st = 0;
    // The handle is freed at once, so rows the statement may give are dropped. Any passing status
    // is returned as plain 0.
    QVTSHandle *h = run(c, sql, &st);
    if (h)
        tableServices()->FreeHandle(h);
    return QVTS_PASSED(st) ? 0 : st;
}

QVStatus describeQuery(PgConn *c, const Text &query, std::vector<ColType> &cols)
{
    cols.clear();
    QVStatus st = 0;
    // The condition is false for every row, so the database works out the columns but returns no
    // data. The query is put in parentheses, so it must be able to stand as a subquery, without a
    // closing semicolon.
    QVTSHandle *h = run(c, fromAscii("SELECT * FROM (") + query + fromAscii(") \"YALD_D\" WHERE 1 = 0"), &st);
    if (!h)
        return st;
    const QVTSService *ts = tableServices();
    int32_t n = 0;
    st = ts->NumResultCols(h, &n);
    // Columns are numbered from 1. A failure ends the loop, and cols then keeps the columns
    // described so far.
    for (int32_t i = 1; i <= n && QVTS_PASSED(st); i++) {
        QVChar name[512];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        st = ts->DescribeCol(h, i, name, 511, &len, &type, &size, &digits, &nullable);
        if (QVTS_PASSED(st))
            cols.push_back({Text(reinterpret_cast<const char32_t *>(name), size_t(len < 511 ? len : 511)), type});
    }
    ts->FreeHandle(h);
    return QVTS_PASSED(st) ? 0 : st;
}

bool queryTexts(PgConn *c, const Text &query, std::vector<Text> &values)
{
    values.clear();
    QVStatus st = 0;
    QVTSHandle *h = run(c, query, &st);
    if (!h)
        return false;
    const QVTSService *ts = tableServices();
    QVChar buf[1025];
    int64_t ind = 0;
    QVTSBindInfo b;
    memset(&b, 0, sizeof b);
    b.ordinal = 1;
    b.ctype = QVTS_C_QVCHAR;
    b.bindtype = QVTS_COL_OUTPUT;
    // The column is bound once, by address: every Fetch overwrites buf and ind, so both must live
    // as long as the handle is fetched from, and each value is copied out before the next row.
    b.target = uint64_t(reinterpret_cast<uintptr_t>(buf));
    b.tlen = 1024 * sizeof(QVChar);
    b.len_ind = uint64_t(reinterpret_cast<uintptr_t>(&ind));
    b.flags = 8;
    bool ok = QVTS_PASSED(ts->BindArray(h, 1, &b, nullptr, 0));
    while (ok) {
        st = ts->Fetch(h);
        // Tested before QVTS_PASSED, since running out of rows is the normal end and has to leave
        // ok true.
        if (st == QVTS_NO_DATA)
            break;
        ok = QVTS_PASSED(st);
        // A negative indicator marks a null, which is skipped, so values can hold fewer entries
        // than the query has rows.
        if (ok && ind >= 0) {
            // ind counts bytes: with characters of four bytes, 20 means 5 characters. Values
            // longer than 1024 characters are cut there.
            int64_t n = ind / int64_t(sizeof(QVChar));
            values.emplace_back(reinterpret_cast<const char32_t *>(buf), size_t(n < 1024 ? n : 1024));
        }
    }
    ts->FreeHandle(h);
    return ok;
}

bool queryText(PgConn *c, const Text &query, Text &value)
{
    // A null answer is no answer.
    std::vector<Text> values;
    // All rows are fetched before the first value is taken, so this suits queries with a short
    // answer. value is left untouched when false is returned.
    if (!queryTexts(c, query, values) || values.empty())
        return false;
    value = values.front();
    return true;
}

} // namespace qviog
