// The ODBC back end against a real driver (the SQLite ODBC driver, when
// installed): a driver that cuts a long text still reports its whole
// length, which the back end clamps to its buffer and reports as a cut.
#include "ts_fixture.h"

#include <filesystem>
#include <string>

using namespace tstest;

namespace {

const char *const kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

TEST(OdbcDriver, LongColumnLabelIsCutToTheBuffer) {
    if (!std::filesystem::exists(kDriver)) GTEST_SKIP() << "no SQLite ODBC driver";
    const QVTSService *ts = service();
    QVTSHandle *env = nullptr, *dbc = nullptr, *s = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
    QVText cs = qv(std::string("DRIVER=") + kDriver + ";Database=:memory:");
    ASSERT_TRUE(QVTS_PASSED(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())))) << firstText(dbc);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s), 0u);
    const std::string label(1500, 'x');
    QVText sql = qv("SELECT 1 AS " + label);
    ASSERT_TRUE(QVTS_PASSED(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())))) << firstText(s);

    static QVChar text[4096];
    int32_t len = 0;
    QVStatus st = ts->ColAttribute(s, 1, QVTS_DESC_LABEL, text, sizeof text, &len);
    EXPECT_EQ(st, QVTS_SUCCESS_WITH_INFO) << firstText(s);
    EXPECT_EQ(firstState(s), "01004");
    ASSERT_EQ(len % 4, 0);
    std::string got = utf8(text, static_cast<size_t>(len / 4));
    EXPECT_GT(got.size(), 1000u);
    EXPECT_LT(got.size(), 1024u);
    EXPECT_EQ(got, label.substr(0, got.size()));
    ts->FreeHandle(env);
}

} // namespace
