// A statement of the PostgreSQL gateway: what a publish hands over, the
// run of the thread program (and of the data program, in two stages) next
// to the data, and the rows of the run back into the caller's rows.
//
// A run has a schema of its own in the input's database: the input, ordered
// by the partition and order keys, is its view "in"; the program writes its
// table "out".  The program runs through the command-line host in a child
// process whose connection searches that schema first, so the names
// ORVEP.in and ORVEP.out of the program text land there.  The schemas go
// when the statement closes; those of a process that was killed first go
// with the next run on the database from this machine.
#include "hostext/qviog/pg_gateway.h"
#include "hostext/qviog/child_host.h"

#include <atomic>
#include <new>
#include <random>
#include <string.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <qvkernel/kernel/utf8.h>

namespace qviog {

namespace {

struct PgStmt : QVIOGStatement {
    PgConn *conn = nullptr;
    bool published = false, executed = false, noResult = false;
    Text threadPgm, dataPgm;
    ListData input, outSel, dataBy, dataOut;
    bool local = false;
    TableName target;
    std::vector<Text> index;
    Text beforeTable, withClause;
    std::vector<Text> schemas; // made by the runs, dropped at close
    Text resultSchema;
    int32_t resultCols = 0;
    QVTSHandle *cursor = nullptr;
    std::vector<QVTSBindInfo> binds;
    uint64_t recordLength = 0;
    uint64_t bindOffset = 0;
    uint32_t fetched = 0;
};

PgStmt *ps(QVIOGStatement *s) { return static_cast<PgStmt *>(s); }

const char kRowColumn[] = "YALD_ROW";
const char kInputNumber[] = "ORV_TABLE_SEQNO"; // the input a row of a whole SET comes from
const char kGroupRow[] = "orv_rowno";          // a row's number in its BY group (a whole MERGE)

Text textOf(const QVChar *t, uint32_t len) { return t ? Text(reinterpret_cast<const char32_t *>(t), len) : Text(); }

Text ident(const Item &it)
{
    Text id;
    identOf(it.text, it.bare, id);
    return id;
}

// The name a column item has in the result: its alias, else its name.
Text resultName(const Item &it)
{
    if (it.hasAlias) {
        Text id;
        if (identOf(it.alias, !it.alias.empty() && it.alias[0] != '"', id))
            return id;
    }
    return ident(it);
}

std::vector<const Item *> itemsOf(const ListData &l, int32_t kind)
{
    std::vector<const Item *> out;
    for (const Item &it : l.items)
        if (it.kind == kind)
            out.push_back(&it);
    return out;
}

// "name" AS "alias", ... of the column items.
Text columnList(const std::vector<const Item *> &cols)
{
    Text t;
    for (const Item *it : cols) {
        if (!t.empty())
            t += fromAscii(", ");
        t += quoteIdent(ident(*it));
        if (it->hasAlias)
            t += fromAscii(" AS ") + quoteIdent(resultName(*it));
    }
    return t;
}

// The result names of the column items, quoted.
Text resultList(const std::vector<const Item *> &cols)
{
    Text t;
    for (const Item *it : cols) {
        if (!t.empty())
            t += fromAscii(", ");
        t += quoteIdent(resultName(*it));
    }
    return t;
}

bool isText(int32_t sqltype)
{
    switch (sqltype) {
    case QVTS_CHAR: case QVTS_VARCHAR: case QVTS_LONGVARCHAR:
    case QVTS_WCHAR: case QVTS_WVARCHAR: case QVTS_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// SELECT outer FROM (inner) ORDER BY the keys, in the order the reader's
// BY vectors compare: text by code point, nulls low.  The keys name
// columns of inner; tie, when given, orders equal keys by that column of
// inner.
QVStatus orderedSelect(PgConn *c, const Text &outer, const Text &inner, const std::vector<const Item *> &keys,
                       const char *tie, Text &sql)
{
    std::vector<ColType> cols;
    if (QVStatus st = describeQuery(c, inner, cols))
        return st;
    sql = fromAscii("SELECT ") + outer + fromAscii(" FROM (") + inner + fromAscii(") \"YALD_S\"");
    std::vector<Text> seen;
    Text order;
    for (const Item *k : keys) {
        Text id = ident(*k);
        bool dup = false;
        for (const Text &s : seen)
            dup = dup || s == id;
        if (dup)
            continue;
        seen.push_back(id);
        const ColType *col = nullptr;
        for (const ColType &ct : cols)
            if (ct.name == id)
                col = &ct;
        if (col == nullptr) {
            logLine(6, "the key " + toUtf8(id) + " is not a column of the rows it orders");
            return QV_INVALID;
        }
        order += order.empty() ? fromAscii(" ORDER BY ") : fromAscii(", ");
        order += quoteIdent(id);
        if (isText(col->sqltype))
            order += fromAscii(" COLLATE \"C\"");
        order += k->descending ? fromAscii(" DESC NULLS LAST") : fromAscii(" NULLS FIRST");
    }
    if (tie)
        order += (order.empty() ? fromAscii(" ORDER BY ") : fromAscii(", ")) + quoteIdent(fromAscii(tie));
    sql += order;
    return 0;
}

// The machine a run's schema is made from: its host name, hashed.
uint32_t hostTag()
{
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    uint32_t h = 2166136261u;
    for (const char *p = host; *p; p++)
        h = (h ^ uint32_t(static_cast<unsigned char>(*p))) * 16777619u;
    return h;
}

// A run's schema is named after the process that made it and its machine:
// yald_ep_PID_HOST_N_SALT.
Text schemaName()
{
    static std::atomic<uint32_t> counter{0};
    static const uint32_t salt = std::random_device{}();
    char b[64];
    snprintf(b, sizeof b, "yald_ep_%ld_%08x_%u_%08x", long(getpid()), unsigned(hostTag()), unsigned(++counter),
             unsigned(salt));
    return fromAscii(b);
}

// The process that made a schema of that form on this machine, 0 for any
// other name.
long schemaOwner(const std::string &name)
{
    long pid = 0;
    unsigned host = 0, n = 0, salt = 0;
    int end = 0;
    if (sscanf(name.c_str(), "yald_ep_%ld_%8x_%u_%8x%n", &pid, &host, &n, &salt, &end) != 4 ||
        size_t(end) != name.size() || host != hostTag() || pid <= 0)
        return 0;
    // Exactly the form made above: the name written again is the name.
    char again[64];
    snprintf(again, sizeof again, "yald_ep_%ld_%08x_%u_%08x", pid, host, n, salt);
    return name == again ? pid : 0;
}

// The schemas of runs of this machine whose process no longer exists (it
// was killed before it could drop them) go; nothing else is touched.
void dropStaleSchemas(PgConn *c)
{
    std::vector<Text> names;
    if (!queryTexts(c, fromAscii("SELECT nspname::text FROM pg_namespace WHERE nspname LIKE 'yald\\_ep\\_%'"),
                    names))
        return;
    for (const Text &name : names) {
        long pid = schemaOwner(toUtf8(name));
        if (pid == 0 || pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        logLine(4, "dropping the schema of a run that ended without it: " + toUtf8(name));
        execSql(c, fromAscii("DROP SCHEMA IF EXISTS ") + quoteIdent(name) + fromAscii(" CASCADE"));
    }
}

Text qualified(const Text &schema, const char *table) { return quoteIdent(schema) + Text(1, '.') + quoteIdent(fromAscii(table)); }

bool exists(PgConn *c, const Text &qualifiedName)
{
    Text v;
    return queryText(c, fromAscii("SELECT to_regclass(") + quoteLiteral(qualifiedName) + fromAscii(")::text"), v) &&
           !v.empty();
}

// One program over the rows of viewSelect: the schema of the run in *schema.
QVStatus runStage(PgStmt *s, const Text &viewSelect, const Text &program, bool ansi, Text *schema)
{
    PgConn *c = s->conn;
    dropStaleSchemas(c);
    Text name = schemaName();
    if (QVStatus st = execSql(c, fromAscii("CREATE SCHEMA ") + quoteIdent(name)))
        return st;
    s->schemas.push_back(name);
    if (QVStatus st = execSql(c, fromAscii("CREATE VIEW ") + qualified(name, "in") + fromAscii(" AS ") + viewSelect))
        return st;
    std::vector<ConnPair> pairs;
    for (const ConnPair &p : parseConnStr(c->constr))
        if (!equalsNoCase(p.key, "ConnSettings"))
            pairs.push_back(p);
    // The schema's name is letters, digits and underscores only.
    pairs.push_back({fromAscii("ConnSettings"), fromAscii("SET search_path TO ") + name});
    ChildRun run;
    run.program = toUtf8(program);
    run.connection = toUtf8(joinConnStr(pairs));
    run.ansi = ansi;
    std::string why;
    int rc = runChildHost(run, &why);
    if (rc != 0) {
        logLine(6, "the program did not run inside the database (status " + std::to_string(rc) + ")" +
                       (why.empty() ? "" : ": " + why));
        return QVTS_ERROR;
    }
    *schema = name;
    return 0;
}

// The rows of the first stage, as the input view of the data program.
QVStatus stageInput(PgStmt *s, const Text &schema, Text &sql)
{
    std::vector<const Item *> cols = itemsOf(s->outSel, QVIOG_ITEM_COLUMN);
    Text inner = fromAscii("SELECT ") + columnList(cols) + fromAscii(", ctid AS ") +
                 quoteIdent(fromAscii(kRowColumn)) + fromAscii(" FROM ") + qualified(schema, "out");
    return orderedSelect(s->conn, resultList(cols), inner, itemsOf(s->dataBy, QVIOG_ITEM_ORDER), kRowColumn, sql);
}

// A column of the reader's query of a whole SET or MERGE that is the
// reader's own, not the data's: the number of the input a row comes from,
// a row's number within its BY group, and the FIRST. and LAST. columns of
// the keys (the thread program's SET makes its own).
bool readerColumn(const Text &name, const std::vector<const Item *> &keys)
{
    if (equalsNoCase(name, kInputNumber) || equalsNoCase(name, kGroupRow))
        return true;
    for (const Item *k : keys) {
        Text id = ident(*k);
        for (const char *flag : {"first.", "last."})
            if (equalsNoCase(name, fromAscii(flag) + id))
                return true;
    }
    return false;
}

// The rows the thread program reads: the query, or the table's columns,
// ordered by the partition keys and then the order keys; the rows of a
// query of several inputs with the same keys keep the order of their
// inputs.
QVStatus inputSelect(PgStmt *s, Text &sql)
{
    const ListData &in = s->input;
    Text inner;
    if (in.hasQuery) {
        inner = fromAscii("SELECT * FROM ") + in.query;
    } else if (in.hasTable) {
        std::vector<const Item *> cols = itemsOf(in, QVIOG_ITEM_COLUMN);
        inner = fromAscii("SELECT ") + (cols.empty() ? fromAscii("*") : columnList(cols)) + fromAscii(" FROM ") +
                (in.table.schema.empty() ? Text() : quoteIdent(in.table.schema) + Text(1, '.')) +
                quoteIdent(in.table.table);
    } else {
        return QV_INVALID;
    }
    std::vector<const Item *> keys = itemsOf(in, QVIOG_ITEM_PARTITION);
    for (const Item *k : itemsOf(in, QVIOG_ITEM_ORDER))
        keys.push_back(k);
    if (!in.hasQuery)
        return orderedSelect(s->conn, fromAscii("*"), inner, keys, nullptr, sql);
    std::vector<ColType> cols;
    if (QVStatus st = describeQuery(s->conn, inner, cols))
        return st;
    Text outer;
    bool numbered = false;
    for (const ColType &col : cols) {
        if (readerColumn(col.name, keys)) {
            numbered = numbered || equalsNoCase(col.name, kInputNumber);
            continue;
        }
        outer += (outer.empty() ? Text() : fromAscii(", ")) + quoteIdent(col.name);
    }
    if (outer.empty())
        return QV_INVALID;
    return orderedSelect(s->conn, outer, inner, keys, numbered ? kInputNumber : nullptr, sql);
}

// The thread program's run, and the data program's after it when there is one.
QVStatus runAll(PgStmt *s, bool withData, bool ansi, Text *schema)
{
    Text sql;
    if (QVStatus st = inputSelect(s, sql))
        return st;
    if (QVStatus st = runStage(s, sql, s->threadPgm, ansi, schema))
        return st;
    if (!withData)
        return 0;
    if (!exists(s->conn, qualified(*schema, "out"))) {
        logLine(6, "the thread program left no output for the data program");
        return QVTS_ERROR;
    }
    if (QVStatus st = stageInput(s, *schema, sql))
        return st;
    return runStage(s, sql, s->dataPgm, ansi, schema);
}

// The rows of the last run into the target table, made when it is not there.
QVStatus writeTarget(PgStmt *s, const Text &schema)
{
    PgConn *c = s->conn;
    const ListData &list = s->dataPgm.empty() ? s->outSel : s->dataOut;
    std::vector<const Item *> cols = itemsOf(list, QVIOG_ITEM_COLUMN);
    if (cols.empty() || !exists(c, qualified(schema, "out")))
        return cols.empty() ? QV_INVALID : 0;
    Text target = (s->target.schema.empty() ? Text() : quoteIdent(s->target.schema) + Text(1, '.')) +
                  quoteIdent(s->target.table);
    Text rows = fromAscii("SELECT ") + resultList(cols) + fromAscii(" FROM (SELECT ") + columnList(cols) +
                fromAscii(", ctid AS ") + quoteIdent(fromAscii(kRowColumn)) + fromAscii(" FROM ") +
                qualified(schema, "out") + fromAscii(") \"YALD_S\" ORDER BY ") + quoteIdent(fromAscii(kRowColumn));
    if (exists(c, target))
        return execSql(c, fromAscii("INSERT INTO ") + target + fromAscii(" (") + resultList(cols) + fromAscii(") ") + rows);
    if (QVStatus st = execSql(c, fromAscii("CREATE ") + s->beforeTable + fromAscii("TABLE ") + target + s->withClause +
                                     fromAscii(" AS ") + rows))
        return st;
    if (s->index.empty())
        return 0;
    Text keys;
    for (const Text &k : s->index)
        keys += (keys.empty() ? Text() : fromAscii(", ")) + quoteIdent(k);
    return execSql(c, fromAscii("CREATE INDEX ON ") + target + fromAscii(" (") + keys + fromAscii(")"));
}

// A table name longer than the database keeps is refused: the server would
// cut it, and the rows would go into (or replace) the table of the cut name.
QVStatus refuseCutName(PgConn *c, const Text &written, const Text &name)
{
    uint32_t limit = 0;
    if (tableServices()->GetInfo(c->dbc, QVTS_MAX_TABLE_NAME_LEN, &limit, QVTS_IS_UINTEGER, nullptr) != 0 || limit == 0)
        return 0;
    const size_t kept = qvUtf8CharsWithin(reinterpret_cast<const QVChar *>(name.data()), name.size(), limit);
    if (kept == name.size())
        return 0;
    tellReason("The output table " + toUtf8(written) + " cannot be made under its name: the database keeps only the first " +
               std::to_string(kept) + " characters of a table's name (" + toUtf8(name.substr(0, kept)) + ").");
    return QV_INVALID;
}

QVIOGText *newTextOp(QVIOGStatement *) { return newText(); }
QVIOGList *newListOp(QVIOGStatement *) { return newList(); }

QVStatus openTableOp(QVIOGStatement *s, QVIOGTable **out, const qviogtname *name, int32_t)
{
    return openTable(ps(s)->conn, out, name);
}

uint32_t capabilitiesOp(QVIOGStatement *s) { return ps(s)->conn->stmtCaps; }

QVStatus publish(QVIOGStatement *stmt, qviogyaldparms *p)
{
    PgStmt *s = ps(stmt);
    if (p == nullptr || p->inputModel == nullptr || p->outSelYALDPgm == nullptr || p->modelPgm.text == nullptr ||
        p->modelPgm.len == 0)
        return QV_INVALID;
    s->input = static_cast<PgList *>(p->inputModel)->d;
    s->outSel = static_cast<PgList *>(p->outSelYALDPgm)->d;
    if (p->dataByList)
        s->dataBy = static_cast<PgList *>(p->dataByList)->d;
    if (p->dataOutList)
        s->dataOut = static_cast<PgList *>(p->dataOutList)->d;
    s->threadPgm = textOf(p->modelPgm.text, p->modelPgm.len);
    s->dataPgm = textOf(p->modelDataPgm.text, p->modelDataPgm.len);
    s->published = true;
    s->local = (p->tableFlags & QVIOG_TABLE_LOCAL) && p->dbTableNameLen > 0;
    if (!s->local)
        return 0;
    auto inline_ = [](const QVChar *t, uint32_t n, uint32_t cap) { return textOf(t, n < cap ? n : cap); };
    Text schema = inline_(p->dbTableSchema, p->dbTableSchemaLen, 256);
    Text table = inline_(p->dbTableName, p->dbTableNameLen, 257);
    Text index = inline_(p->dbTableIndex, p->dbTableIndexLen, 257);
    Text options = inline_(p->dbTableOptions, p->dbTableOptionsLen, 256);
    if ((!schema.empty() && !identOf(schema, schema[0] != '"', s->target.schema)) ||
        !identOf(table, table[0] != '"', s->target.table)) {
        logLine(6, "the output table's name is no identifier");
        return QV_INVALID;
    }
    if (QVStatus st = refuseCutName(s->conn, table, s->target.table))
        return st;
    if (!index.empty() && !identifierList(index, s->index)) {
        logLine(6, "the partition keys of the output table are not identifiers: " + toUtf8(index));
        return QV_INVALID;
    }
    if (!options.empty() && !tableOptions(options, s->beforeTable, s->withClause)) {
        // Not written here: the rows come back and are written by the program.
        logLine(5, "table options the database does not take from a program: " + toUtf8(options));
        s->local = false;
        return QV_NOTSUP;
    }
    Text last;
    if (QVStatus st = runAll(s, !s->dataPgm.empty(), false, &last))
        return st;
    return writeTarget(s, last);
}

QVStatus execute(QVIOGStatement *stmt, int32_t orv)
{
    PgStmt *s = ps(stmt);
    if (!s->published || s->executed)
        return QV_INVALID;
    Text last;
    if (QVStatus st = runAll(s, false, orv == 0, &last))
        return st;
    s->executed = true;
    s->resultSchema = last;
    s->resultCols = int32_t(itemsOf(s->outSel, QVIOG_ITEM_COLUMN).size());
    s->noResult = !exists(s->conn, qualified(last, "out"));
    return 0;
}

QVStatus resultColumns(QVIOGStatement *stmt, int32_t *count)
{
    PgStmt *s = ps(stmt);
    if (!s->executed || count == nullptr)
        return QV_INVALID;
    *count = s->resultCols;
    return 0;
}

QVStatus describe(QVIOGStatement *stmt, QVIOGBind *b)
{
    PgStmt *s = ps(stmt);
    if (!s->executed || b == nullptr || int32_t(b->count) != s->resultCols || b->recordLength == 0)
        return QV_INVALID;
    return 0;
}

QVStatus bind(QVIOGStatement *stmt, QVIOGBind *b)
{
    PgStmt *s = ps(stmt);
    if (describe(stmt, b) != 0 || b->elements == nullptr)
        return QV_INVALID;
    s->binds.clear();
    for (uint32_t i = 0; i < b->count; i++) {
        const QVIOGBindElement &e = b->elements[i];
        if (e.column == 0) // a column left out
            continue;
        if (e.column > uint32_t(s->resultCols) || e.valueOffset + e.size > b->recordLength)
            return QV_INVALID;
        QVTSBindInfo bi;
        memset(&bi, 0, sizeof bi);
        bi.ordinal = e.column;
        bi.ctype = e.ctype;
        bi.bindtype = QVTS_COL_OUTPUT;
        bi.target = e.valueOffset;
        bi.tlen = int64_t(e.size);
        bi.len_ind = e.indOffset;
        bi.cei = e.encoding;
        bi.flags = e.indKind == QVIOG_IND_BYTE ? 1 : 8;
        s->binds.push_back(bi);
    }
    s->recordLength = b->recordLength;
    return 0;
}

QVStatus startFetch(QVIOGStatement *stmt, QVIOGBind *)
{
    PgStmt *s = ps(stmt);
    if (!s->executed || s->cursor)
        return QV_INVALID;
    if (s->noResult)
        return 0;
    std::vector<const Item *> cols = itemsOf(s->outSel, QVIOG_ITEM_COLUMN);
    Text inner = fromAscii("SELECT ") + columnList(cols) + fromAscii(", ctid AS ") +
                 quoteIdent(fromAscii(kRowColumn)) + fromAscii(" FROM ") + qualified(s->resultSchema, "out");
    Text sql;
    if (QVStatus st = orderedSelect(s->conn, resultList(cols), inner, itemsOf(s->outSel, QVIOG_ITEM_BY), kRowColumn,
                                    sql))
        return st;
    logLine(4, "sql: " + toUtf8(sql));
    const QVTSService *ts = tableServices();
    QVStatus st = ts->AllocHandle(QVTS_HANDLE_STMT, s->conn->dbc, &s->cursor);
    if (QVTS_PASSED(st))
        st = ts->ExecDirect(s->cursor, reinterpret_cast<const QVChar *>(sql.data()), int64_t(sql.size()));
    if (QVTS_PASSED(st) && !s->binds.empty())
        st = ts->BindArray(s->cursor, int64_t(s->binds.size()), s->binds.data(), nullptr, 0);
    if (QVTS_PASSED(st))
        st = ts->SetStmtAttr(s->cursor, QVTS_ATTR_ROW_BIND_TYPE, s->recordLength, QVTS_IS_UINTEGER);
    if (QVTS_PASSED(st))
        st = ts->SetStmtAttr(s->cursor, QVTS_ATTR_ROW_BIND_OFFSET_PTR, uint64_t(uintptr_t(&s->bindOffset)),
                             QVTS_IS_POINTER);
    if (QVTS_PASSED(st))
        st = ts->SetStmtAttr(s->cursor, QVTS_ATTR_ROWS_FETCHED_PTR, uint64_t(uintptr_t(&s->fetched)),
                             QVTS_IS_POINTER);
    if (!QVTS_PASSED(st)) {
        logLine(6, "the rows of the run cannot be read: " + std::to_string(st));
        if (s->cursor)
            ts->FreeHandle(s->cursor);
        s->cursor = nullptr;
        return st;
    }
    return 0;
}

QVStatus fetch(QVIOGStatement *stmt, QVIOGFetch *f)
{
    PgStmt *s = ps(stmt);
    if (f == nullptr || f->data == nullptr || f->rows == 0 || !s->executed)
        return QV_INVALID;
    f->delivered = 0;
    if (s->noResult)
        return QVTS_NO_DATA;
    if (!s->cursor)
        return QV_INVALID;
    const QVTSService *ts = tableServices();
    QVStatus st = ts->SetStmtAttr(s->cursor, QVTS_ATTR_ROW_ARRAY_SIZE, f->rows, QVTS_IS_UINTEGER);
    if (!QVTS_PASSED(st))
        return st;
    s->bindOffset = uint64_t(uintptr_t(f->data));
    s->fetched = 0;
    st = ts->Fetch(s->cursor);
    if (st == QVTS_NO_DATA)
        return QVTS_NO_DATA;
    if (!QVTS_PASSED(st))
        return st;
    f->delivered = s->fetched;
    return 0;
}

void closeStatement(QVIOGStatement *stmt)
{
    PgStmt *s = ps(stmt);
    if (s->cursor)
        tableServices()->FreeHandle(s->cursor);
    for (const Text &schema : s->schemas)
        execSql(s->conn, fromAscii("DROP SCHEMA IF EXISTS ") + quoteIdent(schema) + fromAscii(" CASCADE"));
    delete s;
}

const QVIOGStatementOps kStatementOps = {newTextOp, newListOp, openTableOp, capabilitiesOp, publish,
                                         execute,   resultColumns, describe, bind, startFetch,
                                         fetch,     closeStatement};

} // namespace

QVIOGStatement *openStatement(PgConn *c)
{
    auto *s = new (std::nothrow) PgStmt;
    if (s == nullptr)
        return nullptr;
    s->ops = &kStatementOps;
    s->conn = c;
    return s;
}

} // namespace qviog
