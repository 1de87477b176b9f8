// What the reader writes on its loggers: method entry and exit, and the
// metadata queries with every name quoted.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vexa_test_env.h"

namespace peltotest {
namespace {

// Compares whole lines, so a text that is only part of a longer line does not count.
bool hasLine(const std::vector<std::string> &lines, const std::string &want)
{
    return std::find(lines.begin(), lines.end(), want) != lines.end();
}

using Levels = LogLevels;

TEST(PeltoLogging, MethodsTraceTheirEntryAndResult)
{
    Database db(Backend::SQLite);
    Factory f;
    DiagRecorder rec;
    PELTO_PARMS p = parmsFor(db.dbc(), &rec);
    Reader r(f, p);
    ASSERT_TRUE(r);
    // Set after the reader exists and before the capture starts, so that only the two calls below
    // are traced. The second result line is the status PELTO_ST_BADARG, printed in hex.
    Levels levels("App.Nubrel.pelto.api.public=3");
    yaldtest::LogCapture log;
    int32_t n = 0;
    ASSERT_EQ(r.m().NumResultCols(r.get(), &n), 0u);
    EXPECT_EQ(r.m().NumResultCols(r.get(), nullptr), PELTO_ST_BADARG);
    std::vector<std::string> lines = log.takeTexts();
    EXPECT_TRUE(hasLine(lines, "peltoNumResultCols returns 0x00000000U"));
    EXPECT_TRUE(hasLine(lines, "peltoNumResultCols returns 0x803fc003U"));
    EXPECT_FALSE(hasLine(lines, "numcols=0")) << "a level-2 line on a logger set to 3";
}

TEST(PeltoLogging, MetadataQueriesQuoteEveryName)
{
    Database db(Backend::SQLite);
    std::string t = tstest::uniqueTable("logq");
    db.create(t, "a INT");
    Factory f;
    DiagRecorder rec;
    PELTO_PARMS p = parmsFor(db.dbc(), &rec);
    Reader r(f, p);
    Levels levels("App.Nubrel.pelto.sql.any=2");
    yaldtest::LogCapture log;
    // No input is finalized or prepared here: the metadata query is already issued while the input
    // is added. The qualified name is split at the period and each part is quoted by itself.
    ASSERT_EQ(r.addTable("main." + t), 0u);
    ASSERT_EQ(r.addSQL("SELECT a FROM " + t + " ; "), 0u);
    std::vector<std::string> lines = log.takeTexts();
    EXPECT_TRUE(hasLine(lines, "query for metadata: SELECT * FROM \"main\".\"" + t + "\" WHERE 1 = 0"));
    // The closing semicolon is cut off before the text goes into the parentheses, where it would
    // be a syntax error. WHERE 1 = 0 yields the columns without any row.
    EXPECT_TRUE(hasLine(lines, "query for metadata: SELECT * FROM ( SELECT a FROM " + t + " ) \"SQLTAB\" WHERE 1 = 0"));
}

} // namespace
} // namespace peltotest
