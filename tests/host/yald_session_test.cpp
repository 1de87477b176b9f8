// The command-line host's session: every message of its instance reaches
// standard error with the program's name, the line the message names, the
// severity of its SQLSTATE and the SQLSTATE, followed by the records of the
// table-services handle it carries.
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "session.h"
#include "sqlite_connection.h"
#include "stream_text.h"
#include "vexa_test_env.h"

namespace {

TEST(HostSession, InstanceMessagesShowLineSeverityAndSqlstate)
{
    yald::Session s(":memory:");
    ASSERT_TRUE(s.open());
    s.reporter().setProgram("prog.yald");

    QVHandle *h = yaldtest::kernel();
    const auto *ts = static_cast<const QVTSService *>(h->Service(QVTS_SERVICE_NAME));
    yaldtest::SqliteConnection con;
    QVTSHandle *stmt = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, con.dbc, &stmt), 0u);
    const std::u32string sql = U"select * from no_such_table";
    EXPECT_FALSE(QVTS_PASSED(ts->Prepare(stmt, reinterpret_cast<const QVChar *>(sql.data()), (int64_t)sql.size())));

    const std::u32string name = U"ab", value = U"c";
    StderrCapture cap;
    qvedOutputErr(s.instance(), 0x817ff26cu, 12);
    qvedOutputErr(s.instance(), 0x817ff193u, 2, name.data(), 1, value.data());
    // Code 0 hands on only the handle's records.
    qvedOutputErrDiag(s.instance(), stmt, QVTS_HANDLE_STMT, 0u);
    const std::string err = cap.take();

    const std::string head = "prog.yald:12: error: FORWARD is allowed only outside methods. (SQLSTATE HY000)\n"
                             "prog.yald: warning: The yald_options setting ab=c is not known; it is ignored. "
                             "(SQLSTATE 01000)\n"
                             "prog.yald: error: ";
    EXPECT_EQ(err.substr(0, head.size()), head) << err;
    EXPECT_NE(err.find("no_such_table", head.size()), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.size() - 18), " (SQLSTATE 42S02)\n") << err;
    EXPECT_EQ(s.reporter().errors(), 2);
    ts->FreeHandle(stmt);
}

} // namespace
