// The SQLSTATE a message code gets, the severity of that SQLSTATE and the
// level the message is logged at, as one table of cases.
#include <gtest/gtest.h>

#include "host/log/log.h"
#include "host/messages.h"
#include "fake_logger.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

// One row gives the inputs and the expected results. Severity then fixes the level: 0 and 2 give
// INFO, 3 gives WARN and 4 gives ERROR.
struct StateCase {
    const char *what;
    QVStatus code;
    // Matters only for codes in the condition range: 0 and 3 give a warning, 1 no SQLSTATE, 2 no
    // data and 4 an error. The rows outside that range set it to show that it has no effect there.
    uint32_t errorMode;
    // Used only for SQLSTATE 22021, where the value 1 lowers the error to a warning.
    uint32_t transcodeMode;
    const char *sqlstateIn; // given directly; null: derived from the code
    const char *sqlstate;   // expected; null: none
    int32_t severity;
    int32_t level;
};

// The rows sit on the edges of three ranges: conditions from 0x817ff0ca to 0x817ff12b, no data
// from 0x817ff12e to 0x817ff18f, and warnings from 0x817ff192 to 0x817ff1f3. The codes tested just
// outside fall back to HY000, so moving a bound by one breaks a row.
const StateCase stateCases[] = {
    {"condition range, mode unset", 0x817ff0ca, 0, 0, nullptr, "01000", 3, QVLOG_WARN},
    {"condition range, mode none", 0x817ff0ca, 1, 0, nullptr, nullptr, 0, QVLOG_INFO},
    {"condition range, mode note", 0x817ff100, 2, 0, nullptr, "02000", 2, QVLOG_INFO},
    {"condition range, mode warning", 0x817ff100, 3, 0, nullptr, "01000", 3, QVLOG_WARN},
    {"condition range, mode error", 0x817ff12b, 4, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"below the condition range", 0x817ff0c9, 1, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"between the ranges", 0x817ff12c, 1, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"between the ranges, next", 0x817ff12d, 2, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"no-data range, first", 0x817ff12e, 1, 0, nullptr, "02000", 2, QVLOG_INFO},
    {"no-data range, last", 0x817ff18f, 4, 0, nullptr, "02000", 2, QVLOG_INFO},
    {"after the no-data range", 0x817ff190, 0, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"after the no-data range, next", 0x817ff191, 0, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"warning range, first", 0x817ff192, 0, 0, nullptr, "01000", 3, QVLOG_WARN},
    {"warning range, last", 0x817ff1f3, 0, 0, nullptr, "01000", 3, QVLOG_WARN},
    {"after the warning range", 0x817ff1f4, 0, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"kernel out of memory", 0x803fc002, 0, 0, nullptr, "HY001", 4, QVLOG_ERROR},
    {"no catalog 225", 0x817ff225, 0, 0, nullptr, "3D000", 4, QVLOG_ERROR},
    {"no catalog 252", 0x817ff252, 0, 0, nullptr, "3D000", 4, QVLOG_ERROR},
    {"no catalog 38f", 0x817ff38f, 0, 0, nullptr, "3D000", 4, QVLOG_ERROR},
    {"no table 24e", 0x817ff24e, 0, 0, nullptr, "42S02", 4, QVLOG_ERROR},
    {"no table 24f", 0x817ff24f, 0, 0, nullptr, "42S02", 4, QVLOG_ERROR},
    {"host no data", 0x83ffd01a, 0, 0, nullptr, "02000", 2, QVLOG_INFO},
    {"run-time out of memory", 0x817ff30a, 0, 0, nullptr, "HY000", 4, QVLOG_ERROR},
    {"code 0", 0, 4, 0, nullptr, nullptr, 0, QVLOG_INFO},
    {"01998 despite its 01 prefix", 0, 0, 0, "01998", "01998", 2, QVLOG_INFO},
    {"other 01", 0, 0, 0, "01S02", "01S02", 3, QVLOG_WARN},
    {"00 success", 0, 0, 0, "00000", "00000", 0, QVLOG_INFO},
    {"empty SQLSTATE", 0, 0, 0, "", "", 0, QVLOG_INFO},
    {"22021 with the transcoding code", 0x817ff1a7, 0, 0, "22021", "22021", 3, QVLOG_WARN},
    {"22021 with transcode mode 1", 0x817ff1a8, 0, 1, "22021", "22021", 3, QVLOG_WARN},
    {"22021 otherwise", 0x817ff1a8, 0, 2, "22021", "22021", 4, QVLOG_ERROR},
    {"unknown class", 0, 0, 0, "42000", "42000", 4, QVLOG_ERROR},
};

// What the callback was given. The flag keeps a null SQLSTATE apart from an empty one, which the
// string alone cannot do.
struct Reported {
    bool hasSqlstate;
    std::string sqlstate;
    uint64_t code;
};

// Records without reading arguments: the table's codes take none here.
QVStatus recordCall(void *ctx, const QVChar *sqlstate, uint64_t code, void *, int32_t, va_list)
{
    auto *out = static_cast<std::vector<Reported> *>(ctx);
    // Exactly 5 characters are read, so no terminator is relied on.
    out->push_back({sqlstate != nullptr, sqlstate != nullptr ? utf8(sqlstate, 5) : "", code});
    return 0;
}

TEST(MessageState, TableOfCases)
{
    TestInstance t;
    // At TRACE the fake takes each level the table expects, so no row loses its line to filtering.
    FakeLogger messages(QVLOG_TRACE);
    t.ext()->loggers[VEXA_LOG_MESSAGES] = messages.get();
    std::vector<Reported> reported;
    t.vexa()->errorMsgFP = recordCall;
    // This pointer comes back as the first argument of recordCall, which casts it to the same
    // vector type; the two must change together.
    t.vexa()->errorMsgH = &reported;

    for (const StateCase &c : stateCases) {
        SCOPED_TRACE(c.what);
        // Both modes are set for each row, so nothing carries over from the row before.
        t.vexa()->errorMode = c.errorMode;
        t.vexa()->transcodeErrorMode = c.transcodeMode;

        if (c.sqlstateIn != nullptr) {
            std::u32string s = qv(c.sqlstateIn);
            int32_t sev = qved_severity4sqlstate(t.vexa(), reinterpret_cast<const QVChar *>(s.c_str()),
                                                 c.code);
            EXPECT_EQ(sev, c.severity);
            EXPECT_EQ(qved_level4severity(sev), c.level);
            // Message output derives the SQLSTATE from the code and has no way to take a given
            // one, so these rows end here.
            continue;
        }

        const QVChar *state = qved_sqlstate4code(t.vexa(), c.code);
        if (c.sqlstate == nullptr)
            EXPECT_EQ(state, nullptr);
        else
            EXPECT_EQ(utf8(state), c.sqlstate);
        // The state may be null here, which counts as severity 0.
        int32_t sev = qved_severity4sqlstate(t.vexa(), state, c.code);
        EXPECT_EQ(sev, c.severity);
        EXPECT_EQ(qved_level4severity(sev), c.level);

        // The same through message output: the callback and the logged level.
        reported.clear();
        // Both records are emptied per row, so the sizes of 1 below mean one callback and one line
        // for this call.
        messages.logged.clear();
        EXPECT_EQ(qvedOutputErr(t.vexa(), c.code), 0u);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].hasSqlstate, c.sqlstate != nullptr);
        EXPECT_EQ(reported[0].sqlstate, c.sqlstate != nullptr ? c.sqlstate : "");
        EXPECT_EQ(reported[0].code, static_cast<uint64_t>(c.code));
        // Code 0 still reaches the callback but writes no line, even though its severity maps to
        // INFO.
        if (c.code == 0) {
            EXPECT_TRUE(messages.logged.empty());
        } else {
            ASSERT_EQ(messages.logged.size(), 1u);
            EXPECT_EQ(messages.logged[0].level, c.level);
            EXPECT_TRUE(messages.logged[0].isCode);
            EXPECT_EQ(messages.logged[0].code, c.code);
        }
    }
}

// This function sees only the SQLSTATE, so it differs from qved_severity4sqlstate: 01998 is 3 here
// and 2 there, and 22021 is always 4 because no code or mode can lower it.
TEST(MessageState, HostSeverityTable)
{
    struct {
        const char *sqlstate;
        int32_t severity;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"00000", 0}, {"01998", 3}, {"01000", 3},
        {"02000", 2}, {"22021", 4}, {"HY000", 4},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.sqlstate != nullptr ? c.sqlstate : "(null)");
        std::u32string s = c.sqlstate != nullptr ? qv(c.sqlstate) : U"";
        EXPECT_EQ(qved_sev4sqlstate(c.sqlstate != nullptr ? reinterpret_cast<const QVChar *>(s.c_str())
                                                          : nullptr),
                  c.severity);
    }
}

TEST(MessageState, CallbackGetsCodeZeroExtendedAndArguments)
{
    TestInstance t;
    // The callback's result must come back unchanged from qvedOutputErr.
    t.setCallbackResult(0x12345);
    // A code with the sign bit set must arrive as a 32-bit value, not sign-extended.
    EXPECT_EQ(qvedOutputErr(t.vexa(), 0x817ff260u, 0x817ff30au), 0x12345u);
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 0x00000000817ff260ull);
    ASSERT_EQ(errors[0].args.size(), 1u);
    EXPECT_FALSE(errors[0].text.empty());
}

TEST(MessageState, NoCallbackAnswersOne)
{
    TestInstance t;
    t.removeCallback();
    // Without a callback there is nobody to give a result, and the answer is 1.
    EXPECT_EQ(qvedOutputErr(t.vexa(), 0x817ff30au), 1u);
}

TEST(MessageState, NoMessagesLoggerStillCallsBack)
{
    TestInstance t;
    t.ext()->loggers[VEXA_LOG_MESSAGES] = nullptr;
    // Level 2 would let the error through, so the empty capture can only come from the null
    // logger.
    setLogLevels("App.Nubrel.YALD.Runtime.Log=2");
    LogCapture capture;
    EXPECT_EQ(qvedOutputErr(t.vexa(), 0x817ff30au), 0u);
    EXPECT_EQ(t.errors().size(), 1u);
    EXPECT_TRUE(capture.take().empty());
}

TEST(MessageState, LoggerLevelFiltersTheLineNotTheCallback)
{
    TestInstance t;
    setLogLevels("App.Nubrel.YALD.Runtime.Log=6");
    LogCapture capture;
    // A warning (level 5): a data source warning record.
    qvedOutputErr(t.vexa(), VEXA_MSG_DIAG_WARN, VEXA_QV("01004"), 3, VEXA_QV("cut"), 17);
    EXPECT_TRUE(capture.take().empty());
    qvedOutputErr(t.vexa(), 0x817ff30au); // an error: level 6
    EXPECT_EQ(capture.take().size(), 1u);
    // Both messages reached the callback, although only the error passed the logger's level 6.
    EXPECT_EQ(t.errors().size(), 2u);
}

} // namespace
