/*
 * Checks which level a logger ends up with and what reaches the capture sink. Levels come from
 * entries of the form name=level, given as a string, in a file or in the environment, and a logger
 * without its own level uses that of its nearest configured ancestor in the dotted name.
 * log_format() and log_code() first render a message and then pass it to Log, each in a different
 * argument. The tests read the capture before they stop it.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QVLogger *logger(const char *name)
{
    std::vector<QVChar> n = kt::qv(name);
    // The length passed on leaves out the terminator at the end of the converted name.
    return kt::kernel()->GetLogger(n.data(), n.size() - 1);
}

void log_format(QVLogger *l, int32_t level, const char *fmt, ...)
{
    std::vector<QVChar> f = kt::qv(fmt);
    va_list ap;
    va_start(ap, fmt);
    QVLogMsg *m = l->ops->Render(l, f.data(), 0, ap);
    va_end(ap);
    l->ops->Log(l, level, 0, 0, 0, "12", "file.yald", QV_CEI_UTF32, m, nullptr);
}

void log_code(QVLogger *l, int32_t level, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    QVLogMsg *m = l->ops->RenderCode(l, code, ap, level);
    va_end(ap);
    l->ops->Log(l, level, 0, 0, 0, nullptr, nullptr, QV_CEI_UTF32, nullptr, m);
}

// Each test uses logger names of its own, so tests may run in any order.
TEST(Logger, OwnLevelAndInheritedLevel)
{
    qvkConfigureLogging("LT1.A=4;LT1.A.B.C=6");
    QVLogger *a = logger("LT1.A");
    QVLogger *ab = logger("LT1.A.B");
    QVLogger *abc = logger("LT1.A.B.C");
    QVLogger *abcd = logger("LT1.A.B.C.D");
    EXPECT_EQ(a->level, 4);
    // Level 0 means that the logger has no level of its own, so the inherited 4 decides.
    EXPECT_EQ(ab->level, 0);
    EXPECT_EQ(ab->inherited, 4);
    EXPECT_EQ(abc->level, 6);
    // inherited is kept up even where an own level overrides it: here 6 is in force and 4 waits
    // behind it.
    EXPECT_EQ(abc->inherited, 4);
    EXPECT_EQ(abcd->inherited, 6);
    EXPECT_TRUE(ab->ops->IsEnabled(ab, 4));
    EXPECT_FALSE(ab->ops->IsEnabled(ab, 3));
    EXPECT_FALSE(abcd->ops->IsEnabled(abcd, 5));
    EXPECT_TRUE(abcd->ops->IsEnabled(abcd, 6));
    // Reconfiguring updates loggers that already exist.
    qvkConfigureLogging("LT1.A=2; LT1.A.B.C=0");
    // Setting LT1.A.B.C to 0 removes its own level, so the logger below it now looks past it to
    // LT1.A and gets 2.
    EXPECT_EQ(abcd->inherited, 2);
    EXPECT_TRUE(abcd->ops->IsEnabled(abcd, 2));
    EXPECT_EQ(logger("LT1.A"), a); // one logger per name
}

TEST(Logger, LevelNamesAndFaultyEntries)
{
    // An unknown level name leaves the logger at 0, and the entries without a name or a level do
    // not disturb the valid ones before them.
    qvkConfigureLogging("LT2.X=debug;LT2.Y=off;LT2.Z=banana;=;LT2.W");
    EXPECT_EQ(logger("LT2.X")->level, QVLOG_DEBUG);
    EXPECT_FALSE(logger("LT2.Y")->ops->IsEnabled(logger("LT2.Y"), QVLOG_ERROR));
    EXPECT_EQ(logger("LT2.Z")->level, 0);
}

TEST(Logger, CaptureSinkReceivesFormatAndCodeMessages)
{
    qvkConfigureLogging("LT3=4");
    QVLogger *l = logger("LT3.Sub");
    qvkLogCaptureStart();
    log_format(l, QVLOG_INFO, "value=%d name=%hs", 5, "x");
    // Rendering succeeds whatever the level is; Log drops the message because DEBUG lies below the
    // inherited 4.
    log_format(l, QVLOG_DEBUG, "not taken");
    log_code(l, QVLOG_ERROR, QV_IOERROR, "out.txt");
    std::string got = kt::take_capture();
    qvkLogCaptureStop();
    EXPECT_EQ(got, "INFO|LT3.Sub|value=5 name=x\n"
                   "ERROR|LT3.Sub|A file operation on out.txt failed.");
}

TEST(Logger, RootLoggerIsTheAncestorOfAll)
{
    QVLogger *root = kt::kernel()->RootLogger();
    ASSERT_NE(root, nullptr);
    // Loggers with no configured ancestor fall back to the root, so the root itself needs a level.
    EXPECT_NE(root->level, 0);
    EXPECT_EQ(logger("LT4")->inherited, root->level);
}

TEST(Logger, UnknownCodeStillRenders)
{
    QVLogger *l = logger("LT5");
    qvkConfigureLogging("LT5=2");
    qvkLogCaptureStart();
    log_code(l, QVLOG_WARN, 0x81234567u);
    std::string got = kt::take_capture();
    qvkLogCaptureStop();
    EXPECT_EQ(got, "WARN|LT5|Message 0x81234567 (no text in the catalogue).");
}

} // namespace

namespace {

// The kernel reads YALD_LOG when it starts; ctest runs every test in a
// process of its own, so this one can start it.
TEST(LoggerConfig, FromTheEnvironmentAtStart)
{
    // The variable has no effect once the kernel is running, so the test can only be skipped then.
    if (qvkHandle() != nullptr)
        GTEST_SKIP() << "the kernel was started earlier in this process";
    // This has to come before kt::kernel(), which starts the kernel.
    setenv("YALD_LOG", "App.Nubrel.YALD.Runtime.Log=4;LT6.Q=3", 1);
    kt::kernel();
    unsetenv("YALD_LOG");
    EXPECT_EQ(logger("App.Nubrel.YALD.Runtime.Log")->level, 4);
    EXPECT_EQ(logger("LT6.Q.R")->inherited, 3);
}

TEST(LoggerConfig, FromAFile)
{
    char path[] = "/tmp/yald_logcfg_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "# levels\nLT7.A = info\n\nLT7.B=6;LT7.C=2\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
    close(fd);
    // A leading @ makes the rest a file path. The file is read during this call, so it can be
    // removed right after.
    qvkConfigureLogging((std::string("@") + path).c_str());
    unlink(path);
    EXPECT_EQ(logger("LT7.A")->level, QVLOG_INFO);
    EXPECT_EQ(logger("LT7.B")->level, QVLOG_ERROR);
    EXPECT_EQ(logger("LT7.C")->level, QVLOG_TRACE);
}

} // namespace
