// The in-database gateway over PostgreSQL, called as the publisher calls
// it: connections and their capabilities from the connect string, the
// comparison of two connect strings, and statements that run a thread
// program next to the data (model and pushdown input, partition and order
// keys, rows back into a caller's layout, output written inside the
// database, two stages), with the refusals of what a program may not pass.
#include <gtest/gtest.h>

#include <qvkernel/tables/qviog.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ts_fixture.h"

using tstest::qv;
using tstest::QVText;

namespace {

// Runs thread programs inside a PostgreSQL database through the gateway's ops tables and compares
// the results with values computed here. GatewayRun does the common work: it makes a table of 30
// rows, opens a connection and a statement, and fills the parameter block that Publish reads. A
// test then adds the input, the keys and the outputs, publishes, and either executes and fetches
// the rows or looks at a table written in the database. A separate Sql connection prepares and
// inspects tables, and tests that need a server skip themselves when no connect string is set.
const char *gpConnStr() { return std::getenv("YALD_GP_CONNSTR"); }

// Set by gateway() and never destroyed here, so the extension stays loaded for as long as the
// interface taken from it is in use.
QVExtension *gGatewayExt = nullptr;

QVIOGGateway *gateway()
{
    // The static runs its initialiser once, on the first call. A failed load is remembered too, so
    // later calls also give null.
    static QVIOGGateway *g = [] {
        QVHandle *h = yaldtest::kernel();
        QVText name = qv(QVIOG_EXT_NAME), iface = qv(QVIOG_INTERFACE);
        gGatewayExt = h->ExtLoad(name.data(), name.size(), nullptr);
        return gGatewayExt ? static_cast<QVIOGGateway *>(
                                 gGatewayExt->ops->Interface(gGatewayExt, iface.data(), iface.size(), nullptr))
                           : nullptr;
    }();
    return g;
}

// Runs the program's children through the host this build made.
void useThisBuildsHost() { setenv("YALD_QVIOG_HOST", YALD_BINARY_DIR "/bin/yald", 0); }

// A name of this process: tests of several processes share the database.
std::string own(const std::string &base) { return base + "_" + std::to_string(getpid()); }

// A connection apart from the gateway's, for preparing tables and looking at results, so that what
// it sees does not depend on the gateway's own fetch.
struct Sql {
    tstest::Connection c{tstest::Backend::Pg};
    void run(const std::string &sql)
    {
        QVTSHandle *h = nullptr;
        ASSERT_EQ(c.ts()->AllocHandle(QVTS_HANDLE_STMT, c.dbc(), &h), 0u);
        QVText t = qv(sql);
        QVStatus st = c.ts()->ExecDirect(h, t.data(), int64_t(t.size()));
        EXPECT_TRUE(QVTS_PASSED(st)) << sql << ": " << tstest::firstText(h);
        c.ts()->FreeHandle(h);
    }
    // The rows of a query, columns joined by "|", one line a row.
    std::string rows(const std::string &sql, int ncols)
    {
        QVTSHandle *h = nullptr;
        EXPECT_EQ(c.ts()->AllocHandle(QVTS_HANDLE_STMT, c.dbc(), &h), 0u);
        QVText t = qv(sql);
        EXPECT_TRUE(QVTS_PASSED(c.ts()->ExecDirect(h, t.data(), int64_t(t.size())))) << tstest::firstText(h);
        // Column i starts at i * 65 in the shared buffer. The size bound for it is 64 characters
        // of 4 bytes, which leaves one spare character for each column.
        std::vector<QVChar> buf(size_t(ncols) * 65);
        std::vector<int64_t> ind(static_cast<size_t>(ncols));
        std::vector<QVTSBindInfo> b;
        for (int i = 0; i < ncols; i++)
            b.push_back(tstest::outputColumn(uint32_t(i + 1), QVTS_C_QVCHAR, uint64_t(uintptr_t(&buf[size_t(i) * 65])),
                                             64 * 4, uint64_t(uintptr_t(&ind[size_t(i)]))));
        EXPECT_EQ(c.ts()->BindArray(h, ncols, b.data(), nullptr, 0), 0u);
        std::string out;
        while (QVTS_PASSED(c.ts()->Fetch(h))) {
            for (int i = 0; i < ncols; i++) {
                if (i)
                    out += "|";
                // The indicator holds the length in bytes, so 12 means 3 characters. A negative
                // one leaves the column empty, while its separator is still written.
                if (ind[size_t(i)] >= 0)
                    out += tstest::utf8(&buf[size_t(i) * 65], size_t(ind[size_t(i)] / 4));
            }
            out += "\n";
        }
        c.ts()->FreeHandle(h);
        return out;
    }
};

// extra is joined to the connect string with nothing between them, so the string from the
// environment has to end with a semicolon whenever extra adds settings. On failure the result is
// null and the status goes to st if one was given. The caller closes the connection.
QVIOGConnection *connect(const std::string &extra, QVStatus *st = nullptr)
{
    QVText cs = qv(std::string(gpConnStr()) + extra);
    qviogalcon b;
    memset(&b, 0, sizeof b);
    b.kind = 2;
    b.constr = cs.data();
    b.constrLen = uint32_t(cs.size());
    QVStatus s = gateway()->ops->Connect(gateway(), &b);
    if (st)
        *st = s;
    return s == 0 ? static_cast<QVIOGConnection *>(b.conn) : nullptr;
}

QVIOGText *text(QVIOGStatement *s, const std::string &t, bool normalize = true)
{
    QVIOGText *x = s->ops->NewText(s);
    QVText q = qv(t);
    EXPECT_EQ(x->ops->Append(x, q.data(), int64_t(q.size())), 0u);
    // A text that starts with a double quote is already a quoted identifier and is left as it is;
    // other names are normalised unless the caller asks for the text unchanged.
    if (normalize && (t.empty() || t[0] != '"')) {
        EXPECT_EQ(x->ops->Normalize(x), 0u);
    }
    return x;
}

// Adds an item; the list owns the text from then on.
QVStatus item(QVIOGStatement *s, QVIOGList *l, int32_t kind, const std::string &name, const std::string &alias = "",
              bool descending = false)
{
    QVIOGText *t = text(s, name);
    if (!alias.empty()) {
        QVText a = qv(alias);
        t->ops->SetAlias(t, a.data(), int64_t(a.size()));
    }
    if (descending)
        t->flags |= QVIOG_TEXT_DESCENDING;
    // AddItem wants places for two more results, which these tests do not use.
    int64_t w1 = 0, w2 = 0;
    return l->ops->AddItem(l, kind, t, &w1, &w2);
}

// Copies the characters without a terminator, so the length alone says where the text ends. The
// text must fit the field. An empty text gives length 0.
void putInline(QVChar *field, uint32_t *len, const std::string &t)
{
    QVText q = qv(t);
    memcpy(field, q.data(), q.size() * sizeof(QVChar));
    *len = uint32_t(q.size());
}

// The thread program of the tests, as the compiler sends it: per BY group
// of grp the running sum of x, every row out with its FIRST. and LAST.
const char kThreadText[] =
    "yald_options iuo_in_ep;data ORVEP.out; dcl double s; dcl double f; dcl double l; "
    "method run(); set anything; by grp; if first.grp then s = 0; s + x; f = first.grp; l = last.grp; "
    "output _rowset_; end;enddata;";

// Rows 1..30 with grp = id % 3, ordered by grp then id, with the running
// sum of x per group and the group's FIRST. and LAST. flags.
std::string expectedGroups(bool withId)
{
    std::string out;
    for (int g = 0; g < 3; g++) {
        double s = 0;
        for (int id = 1; id <= 30; id++) {
            if (id % 3 != g)
                continue;
            // Group 0 holds the ids 3, 6, 9 and so on, so its sums run 4.5, 13.5, 27. Its first
            // line with ids is 3|0|4.5|1|0.
            s += id * 1.5;
            // With 30 rows in three groups, ids 1 to 3 each open a group and ids 28 to 30 each
            // close one. Both limits depend on the table having exactly 30 rows.
            bool first = id <= 3, last = id >= 28;
            char b[96];
            if (withId)
                snprintf(b, sizeof b, "%d|%d|%g|%d|%d\n", id, g, s, first ? 1 : 0, last ? 1 : 0);
            else
                snprintf(b, sizeof b, "%d|%g|%d|%d\n", g, s, first ? 1 : 0, last ? 1 : 0);
            out += b;
        }
    }
    return out;
}

// One run through a statement: a table with 30 rows, grp = id % 3.
struct GatewayRun {
    Sql sql;
    std::string table = own("gw_in");
    QVIOGConnection *conn = nullptr;
    QVIOGStatement *stmt = nullptr;
    QVIOGList *input = nullptr, *out = nullptr, *dataBy = nullptr, *dataOut = nullptr;
    QVIOGTable *tab = nullptr;
    qviogyaldparms parms;
    // parms points into these strings, so they live as long as the run. After giving thread or
    // data a new text, set the matching program entry in parms again, because the old pointer and
    // length no longer apply.
    QVText thread = qv(kThreadText), data;

    explicit GatewayRun(const std::string &extra = "")
    {
        // Comes before the connection is opened and any program runs, so that the host is already
        // chosen when it is needed.
        useThisBuildsHost();
        sql.run("DROP TABLE IF EXISTS " + table);
        sql.run("CREATE TABLE " + table + " (id int, grp int, x double precision)");
        sql.run("INSERT INTO " + table + " SELECT i, i % 3, i * 1.5 FROM generate_series(1, 30) i");
        conn = connect(extra);
        EXPECT_NE(conn, nullptr);
        stmt = conn->ops->OpenStatement(conn, 0);
        EXPECT_NE(stmt, nullptr);
        input = stmt->ops->NewList(stmt);
        out = stmt->ops->NewList(stmt);
        dataBy = stmt->ops->NewList(stmt);
        dataOut = stmt->ops->NewList(stmt);
        // Zero means not asked for: without QVIOG_TABLE_LOCAL in tableFlags the rows come back to
        // the caller, and the data program and the output table stay unset until a test fills them
        // in.
        memset(&parms, 0, sizeof parms);
        parms.modelPgm = {thread.data(), uint32_t(thread.size()), 0};
        parms.inputModel = input;
        parms.outSelYALDPgm = out;
        parms.dataByList = dataBy;
        parms.dataOutList = dataOut;
    }
    ~GatewayRun()
    {
        // Goes in the reverse order of creation: the lists before their statement, the statement
        // before its connection, and the table last. The sql member is still alive here because
        // members are destroyed after this body. The null checks cover a run whose set-up failed.
        for (QVIOGList *l : {input, out, dataBy, dataOut})
            if (l)
                l->ops->Destroy(l);
        if (stmt)
            stmt->ops->Close(stmt);
        if (conn)
            conn->ops->Close(conn);
        sql.run("DROP TABLE IF EXISTS " + table);
    }
    void modelInput()
    {
        QVText t = qv(table);
        qviogtname n;
        // Only the table's own name is given; the other parts of the name stay zero.
        memset(&n, 0, sizeof n);
        n.table = t.data();
        n.tableLen = uint32_t(t.size());
        ASSERT_EQ(stmt->ops->OpenTable(stmt, &tab, &n, 0), 0u);
        ASSERT_EQ(input->ops->AddInput(input, QVIOG_INPUT_TABLE, tab), 0u);
    }
    void keys()
    {
        // The partition keeps a group's rows together for one run of the program. Within it, grp
        // comes first because the program reads by grp, and id second because the running sum
        // depends on the order of the rows.
        EXPECT_EQ(item(stmt, input, QVIOG_ITEM_PARTITION, "grp"), 0u);
        EXPECT_EQ(item(stmt, input, QVIOG_ITEM_ORDER, "grp"), 0u);
        EXPECT_EQ(item(stmt, input, QVIOG_ITEM_ORDER, "id"), 0u);
    }
    void outputs(const std::vector<std::string> &names)
    {
        for (const std::string &n : names)
            EXPECT_EQ(item(stmt, out, QVIOG_ITEM_COLUMN, n), 0u);
    }
    // Keys grp and id, every thread output column back, the rows of
    // expectedGroups(true).
    void runByGroups()
    {
        keys();
        outputs({"id", "grp", "s", "f", "l"});
        // Publish takes the lists and programs as they stand in parms, so they must be complete by
        // now. Execute then runs what was published.
        ASSERT_EQ(stmt->ops->Publish(stmt, &parms), 0u);
        ASSERT_EQ(stmt->ops->Execute(stmt, 1), 0u);
        EXPECT_EQ(fetch(5), expectedGroups(true));
    }
    // The rows back, each column a double with a one-byte indicator.
    std::string fetch(int ncols, uint32_t rowsFit = 7)
    {
        int32_t count = -1;
        EXPECT_EQ(stmt->ops->ResultColumns(stmt, &count), 0u);
        EXPECT_EQ(count, ncols);
        std::vector<QVIOGBindElement> el(static_cast<size_t>(ncols));
        memset(el.data(), 0, el.size() * sizeof el[0]);
        // Each column takes 16 bytes: the double at i * 16 and its indicator byte at i * 16 + 8,
        // the rest unused. Five columns make a record of 80 bytes.
        for (int i = 0; i < ncols; i++) {
            el[size_t(i)].column = uint32_t(i + 1);
            el[size_t(i)].valueOffset = uint64_t(i) * 16;
            el[size_t(i)].size = 8;
            el[size_t(i)].ctype = QVTS_C_DOUBLE;
            el[size_t(i)].indOffset = uint64_t(i) * 16 + 8;
            el[size_t(i)].indKind = QVIOG_IND_BYTE;
        }
        QVIOGBind b;
        memset(&b, 0, sizeof b);
        b.count = uint32_t(ncols);
        b.one = 1;
        b.recordLength = uint64_t(ncols) * 16;
        b.flags = 6;
        // Describe gets the block while its elements are still null; they are attached only for
        // Bind, which needs the layout.
        EXPECT_EQ(stmt->ops->Describe(stmt, &b), 0u);
        b.elements = el.data();
        EXPECT_EQ(stmt->ops->Bind(stmt, &b), 0u);
        EXPECT_EQ(stmt->ops->StartFetch(stmt, &b), 0u);
        // Room for rowsFit records at a time. With 7, the 30 rows need at least five fetches, so
        // reading on from one block to the next is tested as well.
        std::vector<char> block(size_t(rowsFit) * size_t(b.recordLength));
        std::string rows;
        // The limit ends the loop even if the end of the data is never reported, so such an error
        // fails the comparison and does not hang the test.
        for (int guard = 0; guard < 1000; guard++) {
            QVIOGFetch f;
            memset(&f, 0, sizeof f);
            f.stmt = stmt;
            f.rows = rowsFit;
            f.data = block.data();
            QVStatus st = stmt->ops->Fetch(stmt, &f);
            if (st == QVTS_NO_DATA)
                break;
            EXPECT_TRUE(QVTS_PASSED(st));
            if (!QVTS_PASSED(st))
                break;
            for (uint32_t r = 0; r < f.delivered; r++) {
                for (int i = 0; i < ncols; i++) {
                    double v = 0;
                    // The block is plain bytes, so the double is copied out and not read through a
                    // cast pointer.
                    memcpy(&v, &block[r * b.recordLength + size_t(i) * 16], 8);
                    char s[32];
                    snprintf(s, sizeof s, "%s%g", i ? "|" : "", v);
                    rows += s;
                }
                rows += "\n";
            }
        }
        return rows;
    }
};

// Two strings are needed: one for the gateway's connection and one for the Sql helper's.
bool havePg()
{
    return gpConnStr() && *gpConnStr() && tstest::pgConnStr() && *tstest::pgConnStr();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. It
// belongs at the top of the test body, before a GatewayRun touches the database.
#define NEED_PG()                                                                                                      \
    do {                                                                                                               \
        if (!havePg())                                                                                                 \
            GTEST_SKIP() << "YALD_GP_CONNSTR names no PostgreSQL server";                                              \
    } while (0)

} // namespace

TEST(QviogPg, CompareByServerPortAndDatabase)
{
    // local is the expected answer, 1 for the same database. Server names compare without regard
    // to case, database names with it. A missing port counts as 5432 and braces around a value do
    // not matter. Two strings without a database are not the same, even when they are identical.
    // No server is contacted, so this test does not skip.
    struct Case {
        const char *in, *out;
        uint32_t local;
    } cases[] = {
        {"DRIVER=GREENPLUM;Server=h1;Port=5433;Database=d", "DRIVER=GREENPLUM;server=H1;PORT=5433;Database=d;Uid=u", 1},
        {"DRIVER=GREENPLUM;Server=h1;Database=d", "DRIVER=GREENPLUM;Server=h1;Port=5432;Database=d", 1},
        {"DRIVER=GREENPLUM;Server=h1;Port=5433;Database=d", "DRIVER=GREENPLUM;Server=h1;Port=5434;Database=d", 0},
        {"DRIVER=GREENPLUM;Server=h1;Database=d", "DRIVER=GREENPLUM;Server=h1;Database=D", 0},
        {"DRIVER=GREENPLUM;Server=h1;Database=d", "DRIVER=GREENPLUM;Server=h2;Database=d", 0},
        {"DRIVER=GREENPLUM;Server=h1", "DRIVER=GREENPLUM;Server=h1", 0},
        {"DRIVER=GREENPLUM;Server={h1};Database={a;b}", "DRIVER=GREENPLUM;Server=h1;Database={a;b}", 1},
    };
    for (const Case &c : cases) {
        QVText in = qv(c.in), out = qv(c.out);
        twocon_h b;
        memset(&b, 0, sizeof b);
        b.in = in.data();
        b.inLen = uint32_t(in.size());
        b.out = out.data();
        b.outLen = uint32_t(out.size());
        ASSERT_EQ(gateway()->ops->Compare(gateway(), &b), 0u);
        EXPECT_EQ(b.result, c.local) << c.in << " / " << c.out;
    }
}

TEST(QviogPg, CapabilitiesFromTheConnectString_Pg)
{
    NEED_PG();
    // The connect string can override what the gateway reports: IPCAPS=0x3 gives bits 3, and
    // IPCAPS=0 makes the capabilities invalid. With nothing added, threads and SQL are reported
    // and the other two values are 0.
    struct Case {
        const char *extra;
        uint32_t valid, bits, data, stmtBits;
    } cases[] = {
        {"", 1, QVIOG_CAP_THREAD | QVIOG_CAP_SQL, 0, 0},
        {"IPCAPS=0x3;IPDATA=1;IPSTMTCAPS=4;", 1, 3, 1, 4},
        {"IPCAPS=0;", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        QVIOGConnection *conn = connect(c.extra);
        ASSERT_NE(conn, nullptr) << c.extra;
        // The 9s are marks that no case expects, so a field the call failed to write shows up in
        // the comparison.
        QVIOGCaps caps = {9, 9};
        EXPECT_EQ(conn->ops->Capabilities(conn, &caps), 0);
        EXPECT_EQ(caps.valid != 0, c.valid != 0) << c.extra;
        EXPECT_EQ(caps.bits, c.bits) << c.extra;
        uint32_t data = 9;
        EXPECT_EQ(conn->ops->DataProgramQuery(conn, &data, nullptr), 0u);
        EXPECT_EQ(data, c.data);
        QVIOGStatement *s = conn->ops->OpenStatement(conn, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ops->Capabilities(s), c.stmtBits);
        s->ops->Close(s);
        conn->ops->Close(conn);
    }
}

TEST(QviogPg, AConnectionThatFailsGivesNone_Pg)
{
    NEED_PG();
    std::string cs = gpConnStr();
    // The string is cut at Pwd= and everything after it is dropped, so settings the connection
    // needs have to stand before the password. The test expects a server that checks passwords.
    size_t p = cs.find("Pwd=");
    ASSERT_NE(p, std::string::npos);
    QVText wrong = qv(cs.substr(0, p) + "Pwd=wrong;");
    qviogalcon b;
    memset(&b, 0, sizeof b);
    b.kind = 2;
    b.constr = wrong.data();
    b.constrLen = uint32_t(wrong.size());
    EXPECT_NE(gateway()->ops->Connect(gateway(), &b), 0u);
    EXPECT_EQ(b.conn, nullptr);
}

TEST(QviogPg, ModelInputRunsTheThreadProgramInTheDatabase_Pg)
{
    NEED_PG();
    GatewayRun r;
    r.modelInput();
    int32_t n = 0;
    QVIOGColumnList *cols = r.tab->ops->Columns(r.tab);
    ASSERT_EQ(cols->ops->Count(cols, &n), 0u);
    ASSERT_EQ(n, 3);
    QVIOGColumn *c = nullptr;
    // Columns are counted from 1 in the table's order of id, grp, x: 2 is grp, and 4 lies past the
    // end and is refused.
    ASSERT_EQ(cols->ops->Column(cols, 2, &c), 0u);
    EXPECT_EQ(tstest::utf8(c->name, c->nameLen), "grp");
    EXPECT_EQ(c->ordinal, 2);
    EXPECT_NE(cols->ops->Column(cols, 4, &c), 0u);
    // The input's columns by name.
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "id"), 0u);
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "grp"), 0u);
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "x"), 0u);
    r.runByGroups();
}

TEST(QviogPg, PushdownInputWithRenamedOutputsAndOutputByKeys_Pg)
{
    NEED_PG();
    GatewayRun r;
    // The input is a whole subquery with its alias and not a name, so it is passed on without
    // normalising.
    QVIOGText *q = text(r.stmt, "(SELECT id, grp, x FROM " + r.table + " WHERE id <= 30) YALD", false);
    ASSERT_EQ(r.input->ops->AddInput(r.input, QVIOG_INPUT_QUERY, q), 0u);
    r.keys();
    EXPECT_EQ(item(r.stmt, r.out, QVIOG_ITEM_COLUMN, "grp"), 0u);
    // The output is renamed from s to total. fetch reads columns by position, so the new name does
    // not change the expected rows.
    EXPECT_EQ(item(r.stmt, r.out, QVIOG_ITEM_COLUMN, "s", "total"), 0u);
    EXPECT_EQ(item(r.stmt, r.out, QVIOG_ITEM_COLUMN, "f"), 0u);
    EXPECT_EQ(item(r.stmt, r.out, QVIOG_ITEM_COLUMN, "l"), 0u);
    // The reading program's BY: grp descending, then the rows' own order.
    EXPECT_EQ(item(r.stmt, r.out, QVIOG_ITEM_BY, "grp", "", true), 0u);
    ASSERT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), 0u);
    ASSERT_EQ(r.stmt->ops->Execute(r.stmt, 1), 0u);
    std::string all = expectedGroups(false), want;
    // Builds the expected text by taking the groups as 2, 1, 0 while each group's rows keep their
    // order.
    for (int g = 2; g >= 0; g--) {
        size_t at = 0;
        while ((at = all.find(std::to_string(g) + "|", at)) != std::string::npos) {
            // The digit and bar may also turn up inside a line, as the 0| of a flag column does,
            // so only a match at the start of a line counts as a group number.
            if (at == 0 || all[at - 1] == '\n') {
                size_t e = all.find('\n', at);
                want += all.substr(at, e - at + 1);
            }
            at++;
        }
    }
    EXPECT_EQ(r.fetch(4, 4), want);
}

TEST(QviogPg, LocalOutputLandsInTheTableAndNothingComesBack_Pg)
{
    NEED_PG();
    GatewayRun r;
    std::string target = own("gw_out");
    r.sql.run("DROP TABLE IF EXISTS " + target);
    r.modelInput();
    r.keys();
    r.outputs({"id", "grp", "s", "f", "l"});
    putInline(r.parms.dbTableName, &r.parms.dbTableNameLen, target);
    putInline(r.parms.dbTableIndex, &r.parms.dbTableIndexLen, "grp, id");
    putInline(r.parms.dbTableOptions, &r.parms.dbTableOptionsLen, "WITH (fillfactor=70)");
    r.parms.tableFlags = QVIOG_TABLE_LOCAL;
    // For local output Publish itself does the work: the rows are checked right after it, with no
    // Execute and no fetch.
    ASSERT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), 0u);
    std::string rows = r.sql.rows("SELECT id, grp, s, f, l FROM " + target + " ORDER BY grp, id", 5);
    EXPECT_EQ(rows, expectedGroups(true));
    // Exactly one index must exist on the new table, the one asked for with grp, id. The check
    // after it shows that the table option arrived too.
    EXPECT_EQ(r.sql.rows("SELECT count(*) FROM pg_indexes WHERE tablename = '" + target + "'", 1), "1\n");
    EXPECT_EQ(r.sql.rows("SELECT reloptions::text FROM pg_class WHERE relname = '" + target + "'", 1),
              "{fillfactor=70}\n");
    r.sql.run("DROP TABLE IF EXISTS " + target);
}

TEST(QviogPg, ALocalOutputNameTheServerWouldCutIsRefused_Pg)
{
    NEED_PG();
    GatewayRun r;
    // The server keeps 63 bytes of a name: the output's name cut is the
    // name of a table that is there, which the rows must not reach.
    std::string kept = own("gw_cut");
    // Fills the name up to exactly 63 characters. A base of 11 characters gets 52 times k, and
    // target, at 69 characters, would be cut back to precisely this name.
    kept += std::string(63 - kept.size(), 'k');
    const std::string target = kept + "_daily";
    r.sql.run("DROP TABLE IF EXISTS " + kept);
    // The columns match the program's outputs, so rows sent here by mistake would fit and be seen
    // by the checks below.
    r.sql.run("CREATE TABLE " + kept + " (id integer, grp integer, s double precision, f double precision, "
              "l double precision)");
    r.sql.run("INSERT INTO " + kept + " VALUES (7, 7, 7, 7, 7)");
    r.modelInput();
    r.keys();
    r.outputs({"id", "grp", "s", "f", "l"});
    putInline(r.parms.dbTableName, &r.parms.dbTableNameLen, target);
    r.parms.tableFlags = QVIOG_TABLE_LOCAL;
    EXPECT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), QV_INVALID);
    EXPECT_EQ(r.sql.rows("SELECT id, grp FROM " + kept, 2), "7|7\n");
    // The pattern matches the kept table and anything else made under the same prefix, so a count
    // of 1 means that the refused call created nothing.
    EXPECT_EQ(r.sql.rows("SELECT count(*) FROM pg_class WHERE relname LIKE '" + own("gw_cut") + "%'", 1), "1\n");
    r.sql.run("DROP TABLE IF EXISTS " + kept);
}

TEST(QviogPg, TwoStagesRunTheDataProgramInTheDatabaseToo_Pg)
{
    NEED_PG();
    GatewayRun r;
    std::string target = own("gw_two");
    r.sql.run("DROP TABLE IF EXISTS " + target);
    // Here the target exists before Publish, so the rows go into a table that is already there.
    // Its two columns are the outputs of the data program, not those of the thread program.
    r.sql.run("CREATE TABLE " + target + " (grp double precision, total double precision)");
    r.modelInput();
    r.keys();
    r.outputs({"id", "grp", "s", "f", "l"});
    // The data program keeps each group's last row.
    r.data = qv("yald_options iuo_in_ep;data ORVEP.out; dcl double total; method run(); set whatever; by grp; "
                "if last.grp then do; total = s; output _rowset_; end; end;enddata;");
    r.parms.modelDataPgm = {r.data.data(), uint32_t(r.data.size()), 0};
    // The second stage needs its own order: by grp for the groups and by id within them, so that
    // last.grp falls on the row with the full sum.
    EXPECT_EQ(item(r.stmt, r.dataBy, QVIOG_ITEM_ORDER, "grp"), 0u);
    EXPECT_EQ(item(r.stmt, r.dataBy, QVIOG_ITEM_ORDER, "id"), 0u);
    EXPECT_EQ(item(r.stmt, r.dataOut, QVIOG_ITEM_COLUMN, "grp"), 0u);
    EXPECT_EQ(item(r.stmt, r.dataOut, QVIOG_ITEM_COLUMN, "total"), 0u);
    putInline(r.parms.dbTableName, &r.parms.dbTableNameLen, target);
    r.parms.tableFlags = QVIOG_TABLE_LOCAL;
    ASSERT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), 0u);
    // The ids of group 0 add up to 165, those of group 1 to 145 and those of group 2 to 155. Times
    // 1.5 that gives 247.5, 217.5 and 232.5.
    EXPECT_EQ(r.sql.rows("SELECT grp, total FROM " + target + " ORDER BY grp", 2), "0|247.5\n1|217.5\n2|232.5\n");
    r.sql.run("DROP TABLE IF EXISTS " + target);
}

TEST(QviogPg, WhatAProgramMayNotPassIsRefused_Pg)
{
    NEED_PG();
    // Index text must be a plain list of columns: a second statement, a stray bracket or an open
    // quote makes it invalid. Options outside the supported set give QV_NOTSUP instead, even where
    // the server itself might know them.
    struct Case {
        const char *index, *options;
        QVStatus want;
    } cases[] = {
        {"grp; DROP TABLE x", "", QV_INVALID},
        {"grp)", "", QV_INVALID},
        {"\"grp", "", QV_INVALID},
        {"", "WITH (fillfactor=70); DROP TABLE x", QV_NOTSUP},
        {"", "TABLESPACE elsewhere", QV_NOTSUP},
        {"", "WITH (oids=true)", QV_NOTSUP},
    };
    for (const Case &c : cases) {
        // A new run for each case, so that a refused Publish cannot influence the next one.
        GatewayRun r;
        r.modelInput();
        r.outputs({"id"});
        putInline(r.parms.dbTableName, &r.parms.dbTableNameLen, own("gw_never"));
        putInline(r.parms.dbTableIndex, &r.parms.dbTableIndexLen, c.index);
        putInline(r.parms.dbTableOptions, &r.parms.dbTableOptionsLen, c.options);
        r.parms.tableFlags = QVIOG_TABLE_LOCAL;
        EXPECT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), c.want) << c.index << c.options;
        EXPECT_EQ(r.sql.rows("SELECT count(*) FROM pg_class WHERE relname = '" + own("gw_never") + "'", 1), "0\n");
    }
}

TEST(QviogPg, NamesWithQuotesAreQuotedWithTheQuotesDoubled_Pg)
{
    NEED_PG();
    GatewayRun r;
    // The column's real name is X "odd" with a space and two quotes in it; SQL writes each inner
    // quote twice.
    r.sql.run("ALTER TABLE " + r.table + " RENAME COLUMN x TO \"X \"\"odd\"\"\"");
    r.modelInput();
    QVIOGColumnList *cols = r.tab->ops->Columns(r.tab);
    QVIOGColumn *c = nullptr;
    ASSERT_EQ(cols->ops->Column(cols, 3, &c), 0u);
    // A name that needs quoting comes back already quoted, ready to be used in a statement,
    // whereas grp came back bare.
    EXPECT_EQ(tstest::utf8(c->name, c->nameLen), "\"X \"\"odd\"\"\"");
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "id"), 0u);
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "grp"), 0u);
    // The quoted name goes in unchanged, and the alias x gives the thread program the column it
    // reads, so the expected rows stay the same.
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, tstest::utf8(c->name, c->nameLen), "x"), 0u);
    // A name that is not one quoted identifier is no item.
    EXPECT_EQ(item(r.stmt, r.input, QVIOG_ITEM_COLUMN, "\"a\"b\""), QV_INVALID);
    r.runByGroups();
}

TEST(QviogPg, AProgramThatFailsFailsTheExecuteAndLeavesNoSchema_Pg)
{
    NEED_PG();
    {
        // The inner block closes the statement and the connection before the schemas are counted,
        // so the check also covers what closing has to tidy up.
        GatewayRun r;
        // The assignment has no value, so the program cannot be compiled. Publish still succeeds
        // and the error appears only in Execute, after which there are no result columns to ask
        // for.
        r.thread = qv("yald_options iuo_in_ep;data ORVEP.out; method run(); set anything; x = ; end;enddata;");
        r.parms.modelPgm = {r.thread.data(), uint32_t(r.thread.size()), 0};
        r.modelInput();
        r.outputs({"id"});
        ASSERT_EQ(r.stmt->ops->Publish(r.stmt, &r.parms), 0u);
        EXPECT_NE(r.stmt->ops->Execute(r.stmt, 1), 0u);
        int32_t n = 0;
        EXPECT_NE(r.stmt->ops->ResultColumns(r.stmt, &n), 0u);
    }
    Sql sql;
    // The process id is part of the pattern, so schemas of test processes running at the same time
    // are not counted.
    EXPECT_EQ(sql.rows("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'yald_ep_" + std::to_string(getpid()) +
                           "_%'",
                       1),
              "0\n");
}
