// A table-services handle's diagnostic records are logged before the
// message, each by its own severity; a callback answering 0 clears them.
#include <gtest/gtest.h>
#include <qvkernel/qvtsdiag.h>

#include "fake_logger.h"
#include "host/log.h"
#include "host/messages.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

// A handle double carrying a diagnostics area.
struct DiagRec {
    std::u32string sqlstate;
    int32_t native;
    std::u32string text;
};
struct FakeHandle {
    int32_t kind;
    std::vector<DiagRec> recs;
    int clears = 0;
    bool failSecond = false;
};

int32_t handleKind(void *h)
{
    return static_cast<FakeHandle *>(h)->kind;
}
// Serves one question only: record 0 with QVTS_DIAG_NUMBER, which yields the number of records.
// Every other record or field gets an error status and leaves `*value` untouched.
QVStatus getDiagField(void *h, int32_t, int32_t record, int32_t field, int64_t *value)
{
    if (record != 0 || field != QVTS_DIAG_NUMBER)
        return 0x80fff802u;
    *value = static_cast<int64_t>(static_cast<FakeHandle *>(h)->recs.size());
    // The count comes back with a non-zero success status, so the records are logged only if the
    // reader takes "success with info" as a success too.
    return QVTS_SUCCESS_WITH_INFO;
}
QVStatus getDiagRec(void *h, int32_t, int32_t record, QVChar *sqlstate, int32_t *native,
                    QVChar *text, int32_t cap, int32_t *textlen)
{
    auto *f = static_cast<FakeHandle *>(h);
    // Record numbers start at 1, so 1 to size() are valid and 0 is refused. With `failSecond` set,
    // record 2 fails before any output is written, while the count still includes it.
    if (record < 1 || record > static_cast<int32_t>(f->recs.size()) || (f->failSecond && record == 2))
        return 0x80fff804u;
    const DiagRec &r = f->recs[record - 1];
    // The state is exactly five characters plus a terminator, so the caller's buffer needs room
    // for six QVChars.
    for (int i = 0; i < 5; ++i)
        sqlstate[i] = r.sqlstate[i];
    sqlstate[5] = 0;
    *native = r.native;
    // Copies at most `cap` characters and adds no terminator, yet reports the full length. A text
    // of 600 with a cap of 512 gives 512 characters and `*textlen` 600, so the reader has to clip
    // the length itself.
    int32_t n = std::min<int32_t>(cap, static_cast<int32_t>(r.text.size()));
    for (int32_t i = 0; i < n; ++i)
        text[i] = r.text[i];
    *textlen = static_cast<int32_t>(r.text.size());
    return QV_OK;
}
QVStatus clearDiag(void *h, int32_t)
{
    auto *f = static_cast<FakeHandle *>(h);
    f->recs.clear();
    ++f->clears;
    return QV_OK;
}
const QVTSDiagService fakeService = {handleKind, getDiagField, getDiagRec, clearDiag};

class DiagRecords : public testing::Test {
protected:
    void SetUp() override
    {
        // The service table has static storage, so the registered pointer stays valid after the
        // fixture is gone. SetUp runs for each test, so registering it again must also answer
        // QV_OK.
        ASSERT_EQ(qvkRegisterService(QVTS_DIAG_SERVICE, const_cast<QVTSDiagService *>(&fakeService)),
                  QV_OK);
        t.ext()->loggers[VEXA_LOG_MESSAGES] = messages.get();
        handle.kind = 3;
        // One record for each severity the tests tell apart: 01004 is logged as a warning, 42S02
        // as an error and 01998 as information.
        handle.recs = {{U"01004", 11, U"data truncated"},
                       {U"42S02", 208, U"no such table"},
                       {U"01998", 12, U"minor"}};
    }
    TestInstance t;
    FakeLogger messages{QVLOG_TRACE};
    FakeHandle handle;
};

TEST_F(DiagRecords, LoggedBeforeTheMessageEachByItsSeverity)
{
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle, 3, VEXA_MSG_NOMEM), 0u);
    // Three records plus the message itself, which comes last.
    ASSERT_EQ(messages.logged.size(), 4u);
    EXPECT_EQ(messages.logged[0].code, VEXA_MSG_DIAG_WARN);
    EXPECT_EQ(messages.logged[0].level, QVLOG_WARN);
    EXPECT_EQ(messages.logged[1].code, VEXA_MSG_DIAG_ERROR);
    EXPECT_EQ(messages.logged[1].level, QVLOG_ERROR);
    EXPECT_EQ(messages.logged[2].code, VEXA_MSG_DIAG_INFO);
    EXPECT_EQ(messages.logged[2].level, QVLOG_INFO);
    EXPECT_TRUE(messages.logged[2].hasLocation);
    EXPECT_EQ(messages.logged[3].code, VEXA_MSG_NOMEM);
    EXPECT_FALSE(messages.logged[3].hasLocation);
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].handle, &handle);
    EXPECT_EQ(errors[0].kind, 3);
    EXPECT_EQ(handle.clears, 1) << "a callback answering 0 clears the area";
}

TEST_F(DiagRecords, NonZeroCallbackLeavesTheRecords)
{
    t.setCallbackResult(0x80fff802u);
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle, 3, VEXA_MSG_NOMEM), 0x80fff802u);
    EXPECT_EQ(handle.clears, 0);
    EXPECT_EQ(handle.recs.size(), 3u);
}

TEST_F(DiagRecords, CodeZeroPassesTheRecordsOn)
{
    // The handle's own kind is 3, yet asking with 33 still reaches its records; asking with 2, as
    // a later test does, does not.
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle, 33, 0), 0u);
    ASSERT_EQ(messages.logged.size(), 3u) << "three records, no line of the message itself";
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 0u);
    EXPECT_FALSE(errors[0].hasSqlstate);
}

TEST_F(DiagRecords, OtherKindLogsNothingAndUnreadableRecordsArePassedOver)
{
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle, 2, VEXA_MSG_NOMEM), 0u);
    // Only the message's own line is logged, because the kind asked for does not match the
    // handle's.
    EXPECT_EQ(messages.logged.size(), 1u);
    messages.logged.clear();
    handle.recs = {{U"01004", 11, U"a"}, {U"01004", 11, U"b"}, {U"01004", 11, U"c"}};
    handle.failSecond = true;
    DiagRecsToLog4ORV(t.vexa(), messages.get(), &handle, 3);
    // The count says three and record 2 fails, so records 1 and 3 are logged: one failure must not
    // end the loop.
    EXPECT_EQ(messages.logged.size(), 2u);
}

TEST_F(DiagRecords, TheRecordLineCarriesStateTextAndNativeCode)
{
    setLogLevels("App.Nubrel.YALD.Runtime.Log=2");
    LogCapture capture;
    handle.recs = {{U"42S02", 208, std::u32string(600, U'x')}};
    QVLogger *loggers[VEXA_LOG_COUNT];
    qved_InitLoggers(loggers);
    DiagRecsToLog4ORV(t.vexa(), loggers[VEXA_LOG_MESSAGES], &handle, 3);
    auto lines = capture.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("42S02"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("208"), std::string::npos) << lines[0];
    // Of the 600 characters, a run of 512 must be present and a run of 513 must not, which pins
    // the cut to exactly 512.
    EXPECT_NE(lines[0].find(std::string(512, 'x')), std::string::npos);
    EXPECT_EQ(lines[0].find(std::string(513, 'x')), std::string::npos) << "text cut at 512";
}

} // namespace
