// The 37 named loggers and the rule that decides whether a logger takes a
// line.
#include <gtest/gtest.h>

#include "fake_logger.h"
#include "host/log/log.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

// Each case builds a fake logger from an own and an inherited level and checks both the answer and
// whether the is-enabled operation was used. The fake's answer often contradicts the level, as in
// the first case, where it says 1 but level 4 is under the own level 5, so 0 must come back.
TEST(Loggers, LevelRule)
{
    struct {
        int32_t own, inherited;
        int enabled;
        int32_t level;
        int takes;
        bool asksKernel;
    } cases[] = {
        // The own level decides whatever the inherited one says.
        {5, 0, 1, 4, 0, false}, {5, 0, 0, 5, 1, false}, {5, 2, 1, 4, 0, false},
        {5, 6, 0, 6, 1, false}, {5, 6, 0, 5, 1, false},
        // Without an own level the inherited one decides.
        {0, 4, 0, 4, 1, false}, {0, 4, 1, 3, 0, false}, {0, 2, 0, 2, 1, false},
        // With both 0 the is-enabled operation alone decides.
        {0, 0, 1, 2, 1, true}, {0, 0, 0, 6, 0, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "own=" << c.own << " inherited=" << c.inherited
                                        << " level=" << c.level);
        FakeLogger f(c.own, c.inherited);
        f.enabledAnswer = c.enabled;
        EXPECT_EQ(qved_loggerTakes(f.get(), c.level), c.takes);
        EXPECT_EQ(!f.enabledAsked.empty(), c.asksKernel);
    }
    // A null logger takes nothing, not even an error.
    EXPECT_EQ(qved_loggerTakes(nullptr, QVLOG_ERROR), 0);
}

TEST(Loggers, NothingIsRenderedForALineNotTaken)
{
    FakeLogger f(QVLOG_WARN);
    // INFO is below the fake's WARN, so the macro must stop before formatting. The same text at
    // WARN is then rendered exactly once.
    VEXA_LOGF(f.get(), QVLOG_INFO, VEXA_QV("x=%d"), 1);
    EXPECT_EQ(f.renders, 0);
    VEXA_LOGF(f.get(), QVLOG_WARN, VEXA_QV("x=%d"), 1);
    EXPECT_EQ(f.renders, 1);
    ASSERT_EQ(f.logged.size(), 1u);
    EXPECT_TRUE(f.logged[0].hasLocation);
}

TEST(Loggers, InitFillsAllByName)
{
    QVHandle *h = kernel();
    // The slots start as null, so the checks below prove that each one was filled.
    QVLogger *loggers[VEXA_LOG_COUNT] = {};
    qved_InitLoggers(loggers);
    EXPECT_EQ(loggers[VEXA_LOG_ROOT], h->RootLogger());
    for (int i = 0; i < VEXA_LOG_COUNT; ++i) {
        // The array is indexed by the constants, so an entry's index must equal its position in
        // the name table.
        EXPECT_EQ(qved_loggerNames[i].index, i);
        ASSERT_NE(loggers[i], nullptr) << i;
    }
    std::u32string name = U"App.Nubrel.YALD.Runtime.Log";
    // The size leaves out the terminator. Asking for the same name again must give the same logger
    // pointer.
    EXPECT_EQ(loggers[VEXA_LOG_MESSAGES],
              h->GetLogger(reinterpret_cast<const QVChar *>(name.c_str()), name.size()));
    EXPECT_EQ(utf8(qved_loggerNames[VEXA_LOG_QVEDSET_ANY].name), "App.Nubrel.vexa.qvedset.any");
    EXPECT_EQ(utf8(qved_loggerNames[VEXA_LOG_TIMING].name), "App.Nubrel.YALD.Runtime.Timing");
}

TEST(Loggers, InstanceReachesTheFactoryLoggers)
{
    TestInstance t;
    EXPECT_EQ(qved_getLogger(t.vexa(), VEXA_LOG_SQL), t.ext()->loggers[VEXA_LOG_SQL]);
    EXPECT_EQ(qved_getRootLogger(t.vexa()), t.ext()->loggers[VEXA_LOG_ROOT]);
    EXPECT_EQ(qved_getLogger(nullptr, VEXA_LOG_SQL), nullptr);
}

TEST(Loggers, ConfiguredLevelReachesTheCapture)
{
    TestInstance t;
    // The level is set after the instance was made and still applies to the logger it already
    // holds.
    setLogLevels("App.Nubrel.YALD.Runtime.SQL=4");
    LogCapture capture;
    QVLogger *sql = qved_getLogger(t.vexa(), VEXA_LOG_SQL);
    VEXA_LOGF(sql, QVLOG_DEBUG, VEXA_QV("hidden"));
    VEXA_LOGF(sql, QVLOG_INFO, VEXA_QV("shown %d"), 42);
    auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("App.Nubrel.YALD.Runtime.SQL"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("shown 42"), std::string::npos) << lines[0];
}

} // namespace
