// The log writers: strings, method-call lines, timers, parser traces and
// structure dumps, as the lines the kernel captures.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/qualified_name.h"
#include "host/log/log_writers.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// Each test gets its own instance and capture, and SetUp then gives the loggers fixed levels. A
// logger takes a line whose level is at least its own, so one set to 4 takes INFO and drops DEBUG.
// The tests write through the log functions and compare what the capture hands back.
class LogWriters : public testing::Test {
protected:
    void SetUp() override
    {
        setLogLevels("App.Nubrel.vexa.parse.bison=2;App.Nubrel.YALD.Runtime.Calls=3;"
                     "App.Nubrel.YALD.Runtime.Timing=4;App.Nubrel.vexa.misc.any=2;"
                     "App.Nubrel.YALD.Config.Options=4");
    }
    QVLogger *logger(int index) { return t.ext()->loggers[index]; }

    // Members are built in this order and before SetUp runs, so the instance exists when the
    // levels are set. The capture is destroyed first.
    TestInstance t;
    LogCapture capture;
};

TEST_F(LogWriters, StringL)
{
    QVLogger *l = logger(VEXA_LOG_OPTIONS);
    // The length decides how much is read: 5 of the 8 characters give "en_US". Length 0 prints
    // NULL even with text behind the pointer, and a null pointer prints NULL even with length 4.
    qved_logStringL(l, QVLOG_INFO, VEXA_QV("locale"), 5, VEXA_QV("en_USxyz"));
    qved_logStringL(l, QVLOG_INFO, VEXA_QV("csource"), 0, VEXA_QV("ignored"));
    qved_logStringL(l, QVLOG_INFO, VEXA_QV("keeplist"), 4, nullptr);
    // DEBUG is below this logger's level 4. The next call shows that a null logger is accepted and
    // drops even an ERROR line.
    qved_logStringL(l, QVLOG_DEBUG, VEXA_QV("hidden"), 1, VEXA_QV("x"));
    qved_logStringL(nullptr, QVLOG_ERROR, VEXA_QV("none"), 1, VEXA_QV("x"));
    EXPECT_EQ(capture.takeTexts(),
              (std::vector<std::string>{"locale=en_US", "csource=NULL", "keeplist=NULL"}));
}

TEST_F(LogWriters, QVStringAsNameAndValue)
{
    QVLogger *l = logger(VEXA_LOG_OPTIONS);
    TestPool pool;
    QVString *s = stringFactory()->ops->Create(stringFactory(), pool.pool, VEXA_QV("job.yald"), 8, 0);
    ASSERT_NE(s, nullptr);
    qved_logQVString(l, QVLOG_INFO, VEXA_QV("csource"), s);
    qved_logQVString(l, QVLOG_INFO, VEXA_QV("vosktdir"), nullptr);
    // This empties the string but keeps the object, so the third line shows that an empty QVString
    // prints NULL just as a null pointer does.
    s->ops->Replace(s, nullptr, 0, QV_CEI_UTF32);
    qved_logQVString(l, QVLOG_INFO, VEXA_QV("empty"), s);
    s->ops->Destroy(s);
    EXPECT_EQ(capture.takeTexts(),
              (std::vector<std::string>{"csource=job.yald", "vosktdir=NULL", "empty=NULL"}));
}

TEST_F(LogWriters, StringsOneLinePerTextAtLevelThree)
{
    // The closing nullptr ends the argument list; without it the writer would read past the last
    // text.
    qved_logStrings(logger(VEXA_LOG_CALLS), VEXA_QV("enter run"), VEXA_QV("leave run"), nullptr);
    auto lines = capture.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DEBUG|App.Nubrel.YALD.Runtime.Calls|enter run");
    EXPECT_EQ(lines[1], "DEBUG|App.Nubrel.YALD.Runtime.Calls|leave run");
}

TEST_F(LogWriters, TimerJoinsPiecesAndCountsFromTheStart)
{
    qvkSetClock(1000.0, 0.0);
    t.vexa()->startTime = 999.5;
    // The number after a piece is its length: 0 takes the whole C string, 3 cuts "runner" to
    // "run". The elapsed 1000.0 - 999.5 = 0.5 seconds is written as 500000 microseconds, followed
    // by the clock with six decimals.
    qved_logTimer(t.vexa(), QVLOG_INFO, "before function ", 0, "runner", 3, nullptr);
    // A start time after now (a clock set back) counts as 0, never negative.
    t.vexa()->startTime = 2000.0;
    qved_logTimer(t.vexa(), QVLOG_INFO, "after", 0, nullptr);
    qvkSetClock(NAN, 0.0);
    EXPECT_EQ(capture.takeTexts(), (std::vector<std::string>{"before function run:500000:1000.000000",
                                                        "after:0:1000.000000"}));
}

TEST_F(LogWriters, TimerStopsJoiningAtThePieceThatDoesNotFit)
{
    qvkSetClock(10.0, 0.0);
    t.vexa()->startTime = 10.0;
    // The 1000 characters fit, but 31 more do not. Joining ends there for good, so the short "z"
    // is left out too, while the elapsed time and the clock are still appended.
    std::string big(1000, 'a');
    qved_logTimer(t.vexa(), QVLOG_INFO, big.c_str(), 0, "0123456789012345678901234567890", 0, "z", 1,
                  nullptr);
    qvkSetClock(NAN, 0.0);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], big + ":0:10.000000");
}

TEST_F(LogWriters, TimerOnlyWhenTheTimingLoggerTakesTheLevel)
{
    // DEBUG is under the timing logger's level 4, and a null first argument drops the line even at
    // ERROR.
    qved_logTimer(t.vexa(), QVLOG_DEBUG, "x", 0, nullptr);
    qved_logTimer(nullptr, QVLOG_ERROR, "x", 0, nullptr);
    EXPECT_TRUE(capture.take().empty());
}

// The variadic front the parser's trace callback has.
int32_t trace(QVLogger *l, QVChar *pending, int32_t count, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The result is the number of characters still waiting in the buffer. The caller must pass it
    // back as count, with the same buffer, on the next call.
    int32_t n = qved_l4o_VA(nullptr, l, QVLOG_TRACE, pending, count, fmt, ap);
    va_end(ap);
    return n;
}

TEST_F(LogWriters, ParserTraceBuildsLinesAcrossCalls)
{
    QVLogger *l = logger(VEXA_LOG_PARSE_BISON);
    std::vector<QVChar> pending(VEXA_L4O_PENDING_CAP);
    int32_t n = trace(l, pending.data(), 0, "Reading token %s (%d) ", "IDENT", 258);
    EXPECT_GT(n, 0);
    // 42 prints as 0x and eight hex digits, and %q prints nothing and takes no argument. The
    // newline in the format ends the first line, while the one inside the %S text becomes a
    // backslash and an n, so "next " plus four characters leaves 9 pending.
    n = trace(l, pending.data(), n, "state %x%q done\nnext %S", 42, VEXA_QV("x\ny"));
    EXPECT_EQ(n, 9) << "\"next x\\ny\" stays pending";
    // A bare newline sends the pending text out as a line and brings the count back to 0.
    n = trace(l, pending.data(), n, "\n");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(capture.takeTexts(), (std::vector<std::string>{"Reading token IDENT (258) state 0x0000002a done",
                                                        "next x\\ny"}));
}

TEST_F(LogWriters, ParserTraceArgumentNewlineIsEscaped)
{
    QVLogger *l = logger(VEXA_LOG_PARSE_BISON);
    std::vector<QVChar> pending(VEXA_L4O_PENDING_CAP);
    EXPECT_EQ(trace(l, pending.data(), 0, "a %s b\n", "1\n2"), 0);
    EXPECT_EQ(capture.takeTexts(), (std::vector<std::string>{"a 1\\n2 b"}));
}

TEST_F(LogWriters, ParserTraceOverflow)
{
    QVLogger *l = logger(VEXA_LOG_PARSE_BISON);
    std::vector<QVChar> pending(VEXA_L4O_PENDING_CAP);
    std::string chunk(1000, 'c');
    int32_t n = 0;
    // 16 chunks of 1000 make 16000, still under 16384, so nothing is logged yet. The 17th fills
    // the last 384 places, and its other 616 characters are dropped, as the count of 0 shows.
    for (int i = 0; i < 16; ++i)
        n = trace(l, pending.data(), n, "%s", chunk.c_str());
    EXPECT_EQ(n, 16000);
    EXPECT_TRUE(capture.take().empty());
    // The line reaches 16384 QVChars: the notice and the text so far.
    n = trace(l, pending.data(), n, "%s", chunk.c_str());
    EXPECT_EQ(n, 0);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "*** OVERFLOW IN BUFFER ***");
    EXPECT_EQ(lines[1], std::string(16384, 'c'));
    // A full pending line overflows at once.
    std::fill(pending.begin(), pending.end(), QVChar('d'));
    // With no room left the "x" is lost, and the old content goes out after the notice.
    EXPECT_EQ(trace(l, pending.data(), VEXA_L4O_PENDING_CAP, "x"), 0);
    lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], std::string(16384, 'd'));
}

TEST_F(LogWriters, ParserTraceWithoutLoggerKeepsTheCount)
{
    std::vector<QVChar> pending(VEXA_L4O_PENDING_CAP);
    // With a null logger the call neither adds text nor acts on the newline; the 7 comes back
    // unchanged.
    EXPECT_EQ(trace(nullptr, pending.data(), 7, "abc\n"), 7);
}

TEST_F(LogWriters, ParserTraceLevelOnlyGatesTheLines)
{
    QVLogger *l = logger(VEXA_LOG_PARSE_FLEX); // no level configured below 4
    setLogLevels("App.Nubrel.vexa.parse.flex=4");
    std::vector<QVChar> pending(VEXA_L4O_PENDING_CAP);
    // "ab" is a TRACE line and is dropped at level 4, yet its newline still empties the buffer, so
    // only the 2 characters of "cd" are pending.
    EXPECT_EQ(trace(l, pending.data(), 0, "ab\ncd"), 2);
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(LogWriters, StructureDump)
{
    QVLogger *l = logger(VEXA_LOG_MISC_ANY);
    QVChar catalog[] = {'c', 0}, table[] = {'t', 0}, full[] = {'c', '.', 't', 0};
    // The second part is null although the others are set; it must print as an empty value, not be
    // skipped, which keeps the dump at eight lines.
    QualifiedName name = {2, catalog, nullptr, table, full};
    qved_emitVEXAC_NAME(l, &name, "names.c", 12);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 8u);
    // Only the start of the line is compared, because the address differs from run to run; it is
    // read back and checked at the end.
    EXPECT_EQ(lines[0].find("<struct type=VEXAC_NAME sz=40 addr="), 0u) << lines[0];
    EXPECT_EQ(lines[1], "<locn file=names.c line=12 />");
    EXPECT_EQ(lines[2], "<attr name=num valu=2 />");
    EXPECT_EQ(lines[3], "<attr name=s1 valu=\"c\" />");
    EXPECT_EQ(lines[4], "<attr name=s2 valu=\"\" />");
    EXPECT_EQ(lines[5], "<attr name=s3 valu=\"t\" />");
    EXPECT_EQ(lines[6], "<attr name=cmp valu=\"c.t\" />");
    EXPECT_EQ(lines[7], "</struct>");
    // Pointers are written whole.
    uintptr_t shown = std::stoull(lines[0].substr(lines[0].find("addr=") + 5), nullptr, 16);
    EXPECT_EQ(shown, reinterpret_cast<uintptr_t>(&name));
}

TEST_F(LogWriters, StructureDumpNeedsLevelTwo)
{
    qved_emitStructEnd(logger(VEXA_LOG_OPTIONS));
    qved_emitAttrInt(logger(VEXA_LOG_OPTIONS), "n", 1);
    EXPECT_TRUE(capture.take().empty());
}

} // namespace
