// The command-line host's session: every message of its instance reaches
// standard error with the program's name, the line the message names, the
// severity of its SQLSTATE and the SQLSTATE, followed by the records of the
// table-services handle it carries.
#include <string>

#include <gtest/gtest.h>

#include "failed_statement.h"
#include "host/host.h"
#include "session.h"
#include "stream_text.h"

namespace {

TEST(HostSession, InstanceMessagesShowLineSeverityAndSqlstate)
{
    // The host keeps the messages logger quiet when it starts the kernel;
    // here the kernel may have been started before.
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Log=off");
    yald::Session s(":memory:");
    ASSERT_TRUE(s.open());
    s.reporter().setProgram("prog.yald");

    FailedStatement failed;
    const std::u32string name = U"ab", value = U"c";
    StderrCapture cap;
    qvedOutputErr(s.instance(), 0x817ff26cu, 12);
    qvedOutputErr(s.instance(), 0x817ff193u, 2, name.data(), 1, value.data());
    // Code 0 hands on only the handle's records.
    qvedOutputErrDiag(s.instance(), failed.stmt, QVTS_HANDLE_STMT, 0u);
    const std::string err = cap.take();

    const std::string head = "prog.yald:12: error: FORWARD is allowed only outside methods. (SQLSTATE HY000)\n"
                             "prog.yald: warning: The yald_options setting ab=c is not known; it is ignored. "
                             "(SQLSTATE 01000)\n"
                             "prog.yald: error: ";
    EXPECT_EQ(err.substr(0, head.size()), head) << err;
    EXPECT_NE(err.find("no_such_table", head.size()), std::string::npos) << err;
    EXPECT_EQ(err.substr(err.size() - 18), " (SQLSTATE 42S02)\n") << err;
    EXPECT_EQ(s.reporter().errors(), 2);
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Log=0");
}

} // namespace
