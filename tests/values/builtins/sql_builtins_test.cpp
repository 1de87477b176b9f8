// SQLSUB and SQLEXEC against an in-memory SQLite connection: the statement
// cycle, its row counts and SQLSTATE, the reports of a statement that does
// not prepare or does not execute, and the CHAR form.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "run_env.h"
#include "sqlite_connection.h"
#include "values/builtins/general_builtins.h"

namespace {

using namespace yaldtest;

class SqlBuiltins : public ::testing::Test {
protected:
    void SetUp() override { db.attach(env.vexa()); }

    /* A fixed NCHAR descriptor over the text. */
    VEXAC_STRING &nchar(const std::string &sql)
    {
        // Both containers are deques because adding at the end leaves references to earlier
        // elements valid. The descriptor points into the stored string, so neither may move while
        // a test still uses it.
        texts.push_back(qv(sql));
        VEXAC_STRING &d = descs.emplace_back();
        d.s = reinterpret_cast<QVChar *>(texts.back().data());
        // All three lengths equal the text length, so the statement has no trailing blanks or
        // spare room.
        d.curlen = d.maxlen = d.alloclen = QVTSLEN(texts.back().size());
        d.cei = NLS_CEI_UTF32;
        d.vexa = env.vexa();
        return d;
    }

    int run(const std::string &sql) { return qved_sqlsub(env.gcb(), &nchar(sql)); }

    std::u32string sqlstate()
    {
        // The room of 8 is more than the five characters of a state, so the length that comes back
        // is set by the function and not by the buffer.
        QVChar buf[8] = {};
        VEXAC_STRING t{};
        t.s = buf;
        t.maxlen = t.alloclen = 8;
        t.vexa = env.vexa();
        qved_sqlstate(env.gcb(), &t);
        return std::u32string(reinterpret_cast<char32_t *>(buf), size_t(t.curlen));
    }

    // Members are destroyed in reverse order, so the connection goes before the environment it was
    // attached to.
    RunEnv env;
    SqliteConnection db;
    std::deque<std::u32string> texts;
    std::deque<VEXAC_STRING> descs;
};

TEST_F(SqlBuiltins, StatementsRunAndLeaveTheirRowCount)
{
    EXPECT_EQ(run("CREATE TABLE t (a INTEGER)"), 0);
    EXPECT_EQ(run("INSERT INTO t VALUES (1), (2), (3)"), 0);
    EXPECT_EQ(qved_sqlrows(env.gcb()), 3);
    // Rows 2 and 3 match, so the count must change from 3 to 2; a count left over from the insert
    // would show.
    EXPECT_EQ(run("DELETE FROM t WHERE a > 1"), 0);
    EXPECT_EQ(qved_sqlrows(env.gcb()), 2);
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(SqlBuiltins, AStatementThatDoesNotPrepareIsReportedWithItsText)
{
    // SQLite looks up the table while preparing, so a missing table fails there and not at
    // execution.
    EXPECT_EQ(run("INSERT INTO nowhere VALUES (1)"), -1);
    ASSERT_TRUE(env.inst.reported(VEXA_MSG_SQL_PREPARE_FAILED));
    // The assertion above guarantees that at least one record reaches the inner check.
    for (const ErrorRecord &r : env.inst.errors()) {
        if (r.code == VEXA_MSG_SQL_PREPARE_FAILED) {
            EXPECT_NE(r.text.find("INSERT INTO nowhere"), std::string::npos) << r.text;
        }
    }
}

TEST_F(SqlBuiltins, AFailingExecuteIsReportedAndTheLastRowCountStays)
{
    ASSERT_EQ(run("CREATE TABLE u (a INTEGER PRIMARY KEY)"), 0);
    ASSERT_EQ(run("INSERT INTO u VALUES (1), (2)"), 0);
    // The statement prepares, but key 1 already exists, so it fails only when it executes. The
    // count of 2 from the insert before it must survive.
    EXPECT_EQ(run("INSERT INTO u VALUES (1)"), -1);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_SQL_EXECUTE_FAILED));
    EXPECT_EQ(qved_sqlrows(env.gcb()), 2);
    EXPECT_EQ(sqlstate().size(), 5u);
    EXPECT_NE(sqlstate(), std::u32string(5, U'\0'));
}

TEST_F(SqlBuiltins, SqlstateTakesAtMostFiveCharactersAndItsRoom)
{
    // The state is written straight into the control block, so the copying is tested without
    // depending on what SQLite reports.
    for (int i = 0; i < 5; i++)
        env.gcb()->lastSqlState[i] = QVChar("23000"[i]);
    EXPECT_EQ(sqlstate(), U"23000");
    QVChar small[3] = {};
    VEXAC_STRING t{};
    t.s = small;
    t.maxlen = t.alloclen = 3;
    qved_sqlstate(env.gcb(), &t);
    EXPECT_EQ(t.curlen, 3);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t *>(small), 3), U"230");
}

TEST_F(SqlBuiltins, CharTextRunsFromItsEncoding)
{
    // The escapes are the two UTF-8 bytes of e acute; each hex escape ends at the "t" or the
    // blank, which are not hex digits.
    std::string sql = "CREATE TABLE \xc3\xa9t\xc3\xa9 (a INTEGER)";
    VEXAC_CHARSTRING c{};
    c.s = sql.data();
    c.curlen = c.maxlen = c.alloclen = QVTSLEN(sql.size());
    c.cei = NLS_CEI_UTF8;
    c.vexa = env.vexa();
    EXPECT_EQ(qved_csqlsub(env.gcb(), &c), 0);
    // The same name now arrives as UTF-32. The insert finds the table only if both forms hand
    // SQLite the same name.
    EXPECT_EQ(run("INSERT INTO \u00e9t\u00e9 VALUES (7)"), 0) << "the table has its UTF-8 name";
    EXPECT_EQ(qved_sqlrows(env.gcb()), 1);
}

TEST_F(SqlBuiltins, WithoutAConnectionOrStringFactoryNothingRuns)
{
    // The pointers are cleared one after the other and not put back; each test gets a fixture of
    // its own, so no other test sees this.
    env.vexa()->getConHandleFP = nullptr;
    EXPECT_EQ(run("CREATE TABLE v (a INTEGER)"), -1);
    env.vexa()->qvstring = nullptr;
    EXPECT_EQ(run("CREATE TABLE v (a INTEGER)"), -1);
}

} // namespace
