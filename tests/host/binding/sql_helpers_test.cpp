// SQL statement helpers: logged prepare/execute, forwarded instance
// settings, the SQLSUB/SQLEXEC statement cycle with its SQLSTATE and row
// counts, against SQLite and PostgreSQL (the ...Pg cases need
// YALD_PG_CONNSTR), and against handles whose tables refuse.
#include "host/sql_helpers.h"

#include "diag.h"

#include "run_env.h"
#include "vexa_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace yaldtest;

namespace {

const QVTSService *ts()
{
    return static_cast<const QVTSService *>(kernel()->Service(QVTS_SERVICE_NAME));
}

/* A QVString over a literal: the helpers read only its text and length. */
struct Sql {
    // str.text points into the buffer of text, so the object must outlive each call that uses str.
    // A copy would still point at the original's characters.
    explicit Sql(const std::string &s) : text(qv(s))
    {
        str.ops = nullptr;
        str.text = reinterpret_cast<QVChar *>(text.data());
        str.length = static_cast<int64_t>(text.size());
    }
    std::u32string text;
    QVString str;
};

// Serves as the instance's connection callback: SetUp registers dbc as its argument, so the
// helpers get the test's own connection.
void *giveConnection(void *h) { return h; }

bool anyLine(const std::vector<std::string> &lines, const std::string &part)
{
    for (const auto &l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// The parameter picks the back end: false for SQLite in memory, true for PostgreSQL.
class SqlHelpers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char *pg = std::getenv("YALD_PG_CONNSTR");
        // Skipping returns before a handle is allocated, which leaves dbc null for TearDown to
        // notice.
        if (GetParam() && !pg)
            GTEST_SKIP() << "YALD_PG_CONNSTR is not set";
        ASSERT_EQ(ts()->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
        ASSERT_EQ(ts()->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
        std::u32string cs = qv(GetParam() ? pg : ":memory:");
        ASSERT_TRUE(QVTS_PASSED(ts()->Connect(dbc, reinterpret_cast<const QVChar *>(cs.data()),
                                              static_cast<int64_t>(cs.size()))));
        // From here on the helpers find the connection by themselves: qved_SQLAllocStmt takes only
        // the instance and asks this callback.
        t.vexa()->getConHandleFP = giveConnection;
        t.vexa()->getConHandleH = dbc;
        // The process id and the counter make the name unique, so test runs that share one
        // PostgreSQL database do not meet in the same table.
        table = "sqlh_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        setLogLevels("App.Nubrel.YALD.Runtime.SQL=2");
    }
    void TearDown() override
    {
        if (!dbc)
            return;
        QVTSHandle *s = nullptr;
        ts()->AllocHandle(QVTS_HANDLE_STMT, dbc, &s);
        Sql drop("DROP TABLE " + table);
        // The status is ignored because some tests never create the table, and then the drop has
        // nothing to remove.
        ts()->ExecDirect(s, drop.str.text, drop.str.length);
        ts()->FreeHandle(env);
    }
    /* SQLSUB's cycle: allocate, prepare, execute, free. */
    QVStatus run(const std::string &sql)
    {
        QVTSHandle *s = qved_SQLAllocStmt(t.vexa());
        EXPECT_NE(s, nullptr);
        Sql q(sql);
        QVStatus st = qved_SQLPrepare(t.vexa(), &q.str, s);
        if (st == 0)
            st = qved_SQLExecute(t.vexa(), e.gcb, &q.str, s);
        qved_SQLFreeStmt(t.vexa(), s);
        return st;
    }

    // Shared by all tests of the fixture, since each test gets a new fixture object and a plain
    // member would start again at 0.
    static inline int counter = 0;
    TestInstance t;
    TestExec e;
    QVTSHandle *env = nullptr;
    QVTSHandle *dbc = nullptr;
    std::string table;
};

TEST_P(SqlHelpers, RowCountsAddUpAndTheLastIsKept)
{
    ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v INTEGER)"), 0u);
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, 0), (2, 0), (3, 0)"), 0u);
    // A start value other than 0 shows that counts are added and not stored: 100 + 4 inserted rows
    // = 104, then + 3 updated rows = 107. lastRowCount is replaced each time, by 4 and then by 3.
    e.gcb->rowsAffected = 100;
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (4, 0), (5, 0), (6, 0), (7, 0)"), 0u);
    EXPECT_EQ(e.gcb->rowsAffected, 104);
    EXPECT_EQ(e.gcb->lastRowCount, 4);
    ASSERT_EQ(run("UPDATE " + table + " SET v = 1 WHERE id <= 3"), 0u);
    EXPECT_EQ(e.gcb->rowsAffected, 107);
    EXPECT_EQ(e.gcb->lastRowCount, 3);
    // A query's row count is -1: nothing changes.
    ASSERT_EQ(run("SELECT id FROM " + table), 0u);
    EXPECT_EQ(e.gcb->rowsAffected, 107);
    EXPECT_EQ(e.gcb->lastRowCount, 3);
}

TEST_P(SqlHelpers, AFailingExecuteKeepsItsSqlstate)
{
    ASSERT_EQ(run("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)"), 0u);
    ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1)"), 0u);
    // A mark that no statement here would produce, so a row count read after the failure would
    // show.
    e.gcb->lastRowCount = 77;
    EXPECT_EQ(run("INSERT INTO " + table + " VALUES (1)"), QVTS_ERROR);
    // Only the class is compared: 23 stands for a violated integrity constraint in both back ends,
    // whatever the last three characters are. The duplicate key 1 causes it.
    EXPECT_EQ(utf8(e.gcb->lastSqlState, 2), "23");
    EXPECT_EQ(e.gcb->lastRowCount, 77) << "the row count is not read after a failure";
}

TEST_P(SqlHelpers, InstanceSettingsReachTheStatement)
{
    // The values are set on the instance before the prepare, because that is the step that
    // forwards them to the statement. The limit of 3 * 2^32 = 12884901888 does not fit 32 bits, so
    // a shortened value would be noticed.
    t.vexa()->childDriverFlags = 0x1234;
    t.vexa()->attrMemlimit = int64_t{3} << 32;
    t.vexa()->transcodeErrorMode = 2;
    for (bool ansi : {false, true}) {
        // The flag is never cleared again, so the pass without it has to come first. It changes
        // one expectation: QVTS_ATTR_NULL_BEHAVIOR goes from 1 to 0.
        if (ansi)
            t.vexa()->parmFlags[0] |= 0x1;
        QVTSHandle *s = qved_SQLAllocStmt(t.vexa());
        ASSERT_NE(s, nullptr);
        Sql q("SELECT 1");
        ASSERT_EQ(qved_SQLPrepare(t.vexa(), &q.str, s), 0u);
        struct Want {
            int32_t attr;
            int64_t value;
            int32_t len;
        };
        // The first four values come from the instance; the last two are the same whatever the
        // instance holds.
        const Want wants[] = {{QVTS_ATTR_QVSQL_CHILD_FLAGS, 0x1234, QVTS_IS_UINTEGER},
                              {QVTS_ATTR_NULL_BEHAVIOR, ansi ? 0 : 1, QVTS_IS_UINTEGER},
                              {QVTS_ATTR_QVSQL_STMT_MEM_LIMIT, int64_t{3} << 32, QVTS_IS_BIGINT},
                              {QVTS_ATTR_XCODE_WARN, 2, QVTS_IS_UINTEGER},
                              {QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER},
                              {QVTS_ATTR_BUF_WRITE_VOIDS, 1, QVTS_IS_UINTEGER}};
        for (const Want &w : wants) {
            // Starts with a value that none of the attributes has, so one that was not written
            // cannot pass by chance.
            int64_t v = -7;
            ASSERT_EQ(ts()->GetStmtAttr(s, w.attr, &v, QVTS_IS_BIGINT, nullptr), 0u);
            EXPECT_EQ(v, w.value) << w.attr << (ansi ? " ansi" : "");
        }
        qved_SQLFreeStmt(t.vexa(), s);
    }
    EXPECT_TRUE(t.errors().empty());
}

TEST_P(SqlHelpers, OperationsAreLoggedWithTheirOutcome)
{
    LogCapture capture;
    // With a null connection the helper falls back to the instance's callback. The masking test
    // below passes dbc directly.
    QVTSHandle *s = qved_qvtsAllocStmt(t.vexa(), nullptr);
    ASSERT_NE(s, nullptr);
    Sql good("SELECT 1");
    ASSERT_EQ(qved_qvtsPrepare(t.vexa(), s, &good.str), 0u);
    ASSERT_EQ(qved_qvtsExecute(t.vexa(), s), 0u);
    // The same statement is used again for text that no back end can parse. The failure must be
    // logged as WARN, where the passed steps are INFO, and with the failing text.
    Sql bad("SELEC nonsense");
    EXPECT_NE(qved_qvtsExecDirect(t.vexa(), s, &bad.str), 0u);
    auto lines = capture.take();
    EXPECT_TRUE(anyLine(lines, "INFO|App.Nubrel.YALD.Runtime.SQL|stmt=0x")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(anyLine(lines, ":prepare:passed:rc=0x00000000:SELECT 1"));
    EXPECT_TRUE(anyLine(lines, ":execute:passed:rc=0x00000000"));
    EXPECT_TRUE(anyLine(lines, "WARN|App.Nubrel.YALD.Runtime.SQL|0x"));
    EXPECT_TRUE(anyLine(lines, ":exec-direct:failed:rc=0x80fff802:SELEC nonsense"));
    qved_SQLFreeStmt(t.vexa(), s);
}

TEST_P(SqlHelpers, PasswordsInLoggedTextAreMasked)
{
    LogCapture capture;
    QVTSHandle *s = qved_qvtsAllocStmt(t.vexa(), dbc);
    ASSERT_NE(s, nullptr);
    // The password sits inside an SQL literal shaped like a connection string, so the masking has
    // to work on any logged text and not only on connect calls.
    Sql text("SELECT 'DRIVER=X;UID=me;PWD=TopSecret9;' AS c");
    ASSERT_EQ(qved_qvtsPrepare(t.vexa(), s, &text.str), 0u);
    auto lines = capture.take();
    // Both checks are needed: the first shows that the text was logged with the mask, the second
    // that the password does not appear in another line.
    EXPECT_TRUE(anyLine(lines, "PWD=********;")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(anyLine(lines, "TopSecret9"));
    qved_SQLFreeStmt(t.vexa(), s);
}

// The name function makes the cases end in SQLite or Pg instead of a number, so one back end can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Backends, SqlHelpers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return std::string(i.param ? "Pg" : "SQLite"); });

/* ---- handles whose tables refuse or lack operations ------------------------------------ */

struct FakeStmt {
    QVTSHandle h{};
    QVTSOps own{};
    QVTSOps fallback{};
    int32_t refuse = -1;           // attribute that SetAttr refuses
    QVStatus prepareStatus = 0;
    int prepares = 0;
    std::vector<int32_t> attrs;
};

QVStatus fakeSetAttr(void *ctx, int32_t attr, uint64_t, int32_t)
{
    auto *f = static_cast<FakeStmt *>(ctx);
    // Noted before the decision, so the list holds refused attributes as well as accepted ones.
    f->attrs.push_back(attr);
    return attr == f->refuse ? QVTS_ERROR : 0;
}

QVStatus fakePrepare(void *ctx, const QVChar *, int64_t)
{
    auto *f = static_cast<FakeStmt *>(ctx);
    f->prepares++;
    return f->prepareStatus;
}

// Fills in only what a test needs: an operation that is left out of both tables stays empty, which
// the test for missing operations uses.
void makeFake(FakeStmt &f)
{
    f.h.eye = QVTS_HANDLE_EYE;
    f.h.kind = QVTS_HANDLE_STMT2;
    f.h.own = &f.own;
    f.h.fallback = &f.fallback;
    // Attributes from the fallback table, prepare from the own table.
    f.fallback.SetAttr = {fakeSetAttr, &f};
    f.own.Prepare = {fakePrepare, &f};
}

TEST(SqlHelpersTables, ARefusedAttributeStopsThePrepare)
{
    TestInstance t;
    struct Case {
        int32_t attr;
        QVStatus msg;
    };
    const Case cases[] = {{QVTS_ATTR_QVSQL_CHILD_FLAGS, QVED_MSG_CHILD_FLAGS},
                          {QVTS_ATTR_NULL_BEHAVIOR, QVED_MSG_NULL_BEHAVIOR},
                          {QVTS_ATTR_XCODE_WARN, QVED_MSG_XCODE_WARN},
                          {QVTS_ATTR_OUTPUT_NTS, QVED_MSG_OUTPUT_NTS},
                          {QVTS_ATTR_BUF_WRITE_VOIDS, QVED_MSG_BUF_WRITE_VOIDS}};
    // Each attribute has its own message, so the report tells which setting was refused. The fake
    // is new for each case, but the instance is shared and its errors have to be cleared.
    for (const Case &c : cases) {
        FakeStmt f;
        makeFake(f);
        f.refuse = c.attr;
        t.clearErrors();
        Sql q("SELECT 1");
        EXPECT_EQ(qved_SQLPrepare(t.vexa(), &q.str, &f.h), QVTS_ERROR) << c.attr;
        // The attributes are forwarded before the prepare, so a refusal must leave the prepare
        // uncalled.
        EXPECT_EQ(f.prepares, 0) << c.attr;
        auto errors = t.errors();
        ASSERT_EQ(errors.size(), 1u) << c.attr;
        EXPECT_EQ(errors[0].code, c.msg);
        EXPECT_EQ(errors[0].handle, &f.h);
        // The report names the plain statement kind although the handle itself carries
        // QVTS_HANDLE_STMT2.
        EXPECT_EQ(errors[0].kind, QVTS_HANDLE_STMT);
    }
}

TEST(SqlHelpersTables, MemoryLimitOnlyWhenSet)
{
    TestInstance t;
    t.vexa()->attrMemlimit = 0;
    // With a limit of 0 the helper returns before it touches the statement, so even a null one
    // passes. With 10 it has to set the attribute, and the null statement turns into a refusal
    // with a report.
    EXPECT_EQ(qved_fwdMemLimit(t.vexa(), nullptr), 0u);
    EXPECT_TRUE(t.errors().empty());
    t.vexa()->attrMemlimit = 10;
    EXPECT_EQ(qved_fwdMemLimit(t.vexa(), nullptr), QVED_ATTR_REFUSED);
    ASSERT_EQ(t.errors().size(), 1u);
    EXPECT_EQ(t.errors()[0].code, QVED_MSG_MEM_LIMIT);
    FakeStmt f;
    makeFake(f);
    t.vexa()->attrMemlimit = 0;
    // Forwards the whole set with the limit back at 0. The other attributes still go out; the list
    // kept by fakeSetAttr shows whether the limit was among them.
    ASSERT_EQ(qved_fwdStmtAttr(t.vexa(), &f.h), 0u);
    for (int32_t a : f.attrs)
        EXPECT_NE(a, QVTS_ATTR_QVSQL_STMT_MEM_LIMIT);
}

TEST(SqlHelpersTables, PrepareWithInformationPassesAfterReporting)
{
    TestInstance t;
    setLogLevels("App.Nubrel.YALD.Runtime.SQL=2");
    LogCapture capture;
    FakeStmt f;
    makeFake(f);
    // Success with information counts as passed: the caller sees 0, the records are still
    // reported, and the log line keeps the original code 0x80fff801.
    f.prepareStatus = QVTS_SUCCESS_WITH_INFO;
    Sql q("SELECT 2");
    EXPECT_EQ(qved_SQLPrepare(t.vexa(), &q.str, &f.h), 0u);
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 0u) << "the statement's own records are passed on";
    auto lines = capture.take();
    EXPECT_TRUE(anyLine(lines, ":prepare:passed:rc=0x80fff801:SELECT 2")) << ::testing::PrintToString(lines);
}

QVStatus failExecute(void *) { return QVTS_ERROR; }
// Would report 5 rows if asked. The failed execute must not ask, so rowsAffected stays 0 in the
// test below.
QVStatus noRows(void *, int64_t *count)
{
    *count = 5;
    return 0;
}

TEST(SqlHelpersTables, TheSqlstateKeptIsTheHighestRanked)
{
    TestInstance t;
    TestExec e;
    FakeStmt f;
    makeFake(f);
    f.own.Execute = {failExecute, &f};
    f.own.RowCount = {noRows, &f};
    TestPool owned("sql helpers test");
    QVPool *pool = owned.pool;
    ASSERT_NE(pool, nullptr);
    TSDiagMgr *m = nullptr;
    ASSERT_EQ(tsdAlloc(&m, pool, "en_US", 0), 0u);
    // The execute finds the records through the handle, so the diagnostics area has to be in place
    // before the call.
    f.h.diag = m;
    // Record 1 is the error, record 2 (the newest, heading the list) a warning:
    // position 1 in rank order is the error, whatever the newest record's number.
    std::u32string err = U"42000", warn = U"01004";
    ASSERT_EQ(m->ops.addRec(m, reinterpret_cast<const QVChar *>(err.data()), 1, nullptr, 0x80fffa0cu, 3, U"bad"), 0u);
    ASSERT_EQ(m->ops.addRec(m, reinterpret_cast<const QVChar *>(warn.data()), 2, nullptr, 0x80fffa0cu, 3, U"cut"), 0u);
    EXPECT_EQ(qved_SQLExecute(t.vexa(), e.gcb, nullptr, &f.h), QVTS_ERROR);
    EXPECT_EQ(utf8(e.gcb->lastSqlState, 5), "42000");
    EXPECT_EQ(e.gcb->rowsAffected, 0) << "no row count after a failure";
    // The diagnostics area lives in the pool, so it goes first; the pool ends with owned at the
    // end of the test.
    tsdDestroy(m);
}

TEST(SqlHelpersTables, MissingOperationsAndHandles)
{
    TestInstance t;
    TestExec e;
    setLogLevels("App.Nubrel.YALD.Runtime.SQL=2");
    LogCapture capture;
    FakeStmt f;
    makeFake(f);
    // Neither table executes.
    EXPECT_EQ(qved_qvtsExecute(t.vexa(), &f.h), QVTS_NOFUNC);
    // Two different failures: a handle without the operation gives QVTS_NOFUNC, no handle at all
    // gives QVTS_INVALID_HANDLE.
    EXPECT_EQ(qved_qvtsExecute(t.vexa(), nullptr), QVTS_INVALID_HANDLE);
    auto lines = capture.take();
    EXPECT_TRUE(anyLine(lines, "WARN|App.Nubrel.YALD.Runtime.SQL|stmt=0x")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(anyLine(lines, ":execute:failed:rc=0x80fff803"));
    // This helper checks the statement itself and returns before the logged execute, unlike the
    // direct call with null above.
    EXPECT_EQ(qved_SQLExecute(t.vexa(), e.gcb, nullptr, nullptr), QVTS_ERROR);
    EXPECT_TRUE(capture.take().empty()) << "a missing statement is not executed, so nothing is logged";
    EXPECT_EQ(qved_SQLPrepare(t.vexa(), nullptr, nullptr), QVTS_ERROR);
    // Without a connection callback no statement is allocated.
    EXPECT_EQ(qved_SQLAllocStmt(t.vexa()), nullptr);
    // The report is filed under the connection kind, since there is no statement to attach it to.
    ASSERT_EQ(t.errors().size(), 1u);
    EXPECT_EQ(t.errors()[0].code, QVED_MSG_NO_STMT);
    EXPECT_EQ(t.errors()[0].kind, QVTS_HANDLE_DBC);
    EXPECT_EQ(qved_qvtsAllocStmt(t.vexa(), nullptr), nullptr);
    // Freeing anything but a statement does nothing.
    f.h.kind = QVTS_HANDLE_DBC;
    // The kind decides, not the pointer: the handle is otherwise a complete fake statement, and
    // the call still answers 0, as it does for null.
    EXPECT_EQ(qved_SQLFreeStmt(t.vexa(), &f.h), 0u);
    EXPECT_EQ(qved_SQLFreeStmt(t.vexa(), nullptr), 0u);
}

} // namespace
