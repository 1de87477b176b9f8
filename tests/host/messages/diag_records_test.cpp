// A table-services handle's diagnostic records are logged before the
// message, each by its own severity; a callback answering 0 clears them.
#include <algorithm>

#include <gtest/gtest.h>
#include <qvkernel/tables/ts.h>

#include "fake_logger.h"
#include "diag.h"
#include "host/log/log.h"
#include "host/messages.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// A handle whose diagnostics area is a real manager; its operations sit in
// the own table or, with `useFallback`, in the fallback table.
struct FakeHandle {
    QVTSHandle pub = {};
    QVTSOps own = {};
    QVTSOps fallback = {};
    TSDiagMgr *m = nullptr;
    bool failSecond = false;

    // Builds the handle around its own members: `pub` points at both tables and each entry carries
    // `this` as its context, so the object must not be copied or moved. Only the chosen table gets
    // entries; the other stays zeroed.
    FakeHandle(QVPool *pool, int32_t kind, bool useFallback = false)
    {
        // EXPECT rather than ASSERT, because a constructor cannot hold the `return` that ASSERT
        // expands to.
        EXPECT_EQ(tsdAlloc(&m, pool, nullptr, 0), 0u);
        pub.eye = QVTS_HANDLE_EYE;
        pub.kind = kind;
        pub.own = &own;
        pub.fallback = &fallback;
        pub.diag = m;
        QVTSOps &ops = useFallback ? fallback : own;
        ops.GetDiagRec = {getRec, this};
        ops.GetDiagField = {getField, this};
    }
    // The manager's memory comes from the pool given to the constructor, so that pool has to
    // outlive the handle.
    ~FakeHandle() { tsdDestroy(m); }

    void add(const char32_t *sqlstate, uint32_t native, const std::u32string &text)
    {
        uint32_t number = 0;
        QVStatus rc = m->ops.addRec(m, reinterpret_cast<const QVChar *>(sqlstate), native, &number,
                                    TSD_MSG_TEXT, static_cast<int>(text.size()),
                                    reinterpret_cast<const QVChar *>(text.c_str()));
        // A text too long for the manager is still stored, only shortened, so TSD_TEXT_CUT counts
        // as success here; the 600-character record below relies on this.
        EXPECT_TRUE(rc == 0 || rc == TSD_TEXT_CUT) << std::hex << rc;
    }
    int32_t count() const { return m->count; }

    static QVStatus getRec(void *ctx, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text,
                           int32_t cap, int32_t *textlen)
    {
        auto *f = static_cast<FakeHandle *>(ctx);
        // Fails before touching any output, while the manager still counts the record, so a reader
        // meets a gap in the middle of the list.
        if (f->failSecond && pos == 2)
            return QVTS_ERROR;
        // The manager writes the native code as uint32_t and the callback hands out int32_t, hence
        // the local in between.
        uint32_t nat = 0;
        QVStatus rc = f->m->ops.getDiagRec(f->m, pos, sqlstate, &nat, text, cap, textlen);
        // The terminator is added here, after the manager has written the state, so `sqlstate`
        // must not be null and needs room for six QVChars.
        sqlstate[5] = 0;
        *native = static_cast<int32_t>(nat);
        return rc;
    }
    static QVStatus getField(void *ctx, int32_t rec, int32_t field, void *buf, int32_t buflen,
                             int32_t *outlen)
    {
        auto *f = static_cast<FakeHandle *>(ctx);
        return f->m->ops.getDiagField(f->m, rec, field, buf, buflen, outlen);
    }
};

class DiagRecords : public testing::Test {
protected:
    void SetUp() override
    {
        t.ext()->loggers[VEXA_LOG_MESSAGES] = messages.get();
        handle.add(U"01004", 11, U"data truncated");
        handle.add(U"42S02", 208, U"no such table");
        handle.add(U"01998", 12, U"minor");
    }
    TestInstance t;
    FakeLogger messages{QVLOG_TRACE};
    // Declared before `handle`, so it is destroyed after it and the manager can still give its
    // blocks back.
    TestPool pool;
    FakeHandle handle{pool.pool, QVTS_HANDLE_STMT};
};

TEST_F(DiagRecords, LoggedBeforeTheMessageEachByItsSeverity)
{
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle.pub, 3, VEXA_MSG_NOMEM), 0u);
    ASSERT_EQ(messages.logged.size(), 4u);
    std::vector<std::pair<QVStatus, int32_t>> got;
    for (size_t i = 0; i < 3; ++i) {
        got.push_back({messages.logged[i].code, messages.logged[i].level});
        EXPECT_TRUE(messages.logged[i].hasLocation);
    }
    // The order among the three records is left open: the pairs are sorted by code and compared as
    // a set. The expected list must therefore be in ascending order of code. Only the message's
    // place, last at index 3, is fixed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<QVStatus, int32_t>>{{VEXA_MSG_DIAG_INFO, QVLOG_INFO},
                                                              {VEXA_MSG_DIAG_WARN, QVLOG_WARN},
                                                              {VEXA_MSG_DIAG_ERROR, QVLOG_ERROR}}));
    EXPECT_EQ(messages.logged[3].code, VEXA_MSG_NOMEM);
    EXPECT_FALSE(messages.logged[3].hasLocation);
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].handle, &handle.pub);
    EXPECT_EQ(errors[0].kind, 3);
    // Neither table has an entry for clearing, so the area has to be emptied through the manager
    // in `pub.diag`.
    EXPECT_EQ(handle.count(), 0) << "a callback answering 0 clears the area";
}

TEST_F(DiagRecords, NonZeroCallbackLeavesTheRecords)
{
    t.setCallbackResult(QVTS_ERROR);
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle.pub, 3, VEXA_MSG_NOMEM), QVTS_ERROR);
    // The callback's non-zero answer is also the function's result, and all three records remain
    // for the caller to read.
    EXPECT_EQ(handle.count(), 3);
}

TEST_F(DiagRecords, CodeZeroPassesTheRecordsOn)
{
    // The handle's kind is QVTS_HANDLE_STMT, and asking with QVTS_HANDLE_STMT2 has to find the
    // same records.
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle.pub, QVTS_HANDLE_STMT2, 0), 0u);
    EXPECT_EQ(messages.logged.size(), 3u) << "three records, no line of the message itself";
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    // The callback is still called once, with code 0 and no SQLSTATE, so that it can read the
    // records from the handle.
    EXPECT_EQ(errors[0].code, 0u);
    EXPECT_FALSE(errors[0].hasSqlstate);
}

TEST_F(DiagRecords, OtherKindLogsNothingAndUnreadableRecordsArePassedOver)
{
    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), &handle.pub, QVTS_HANDLE_DBC, VEXA_MSG_NOMEM), 0u);
    // The handle is a statement, so asking for a connection skips its three records and leaves
    // only the message's line.
    EXPECT_EQ(messages.logged.size(), 1u);
    messages.logged.clear();
    FakeHandle other(pool.pool, QVTS_HANDLE_STMT);
    other.add(U"01004", 1, U"a");
    other.add(U"01004", 1, U"b");
    other.add(U"01004", 1, U"c");
    // Positions 1 and 3 can be read and position 2 fails, which leaves two lines.
    other.failSecond = true;
    DiagRecsToLog4ORV(t.vexa(), messages.get(), &other.pub, 3);
    EXPECT_EQ(messages.logged.size(), 2u);
}

TEST_F(DiagRecords, FallbackTableServesWhenTheOwnHasNoEntry)
{
    // The own table is empty here, so the record can be read only through the fallback. The handle
    // is asked for as QVTS_HANDLE_ENV2 although its kind is QVTS_HANDLE_ENV, the same pairing as
    // with the statement kinds.
    FakeHandle fb(pool.pool, QVTS_HANDLE_ENV, true);
    fb.add(U"HY000", 7, U"general");
    DiagRecsToLog4ORV(t.vexa(), messages.get(), &fb.pub, QVTS_HANDLE_ENV2);
    ASSERT_EQ(messages.logged.size(), 1u);
    EXPECT_EQ(messages.logged[0].code, VEXA_MSG_DIAG_ERROR);
}

TEST_F(DiagRecords, TheRecordLineCarriesStateTextAndNativeCode)
{
    setLogLevels("App.Nubrel.YALD.Runtime.Log=2");
    LogCapture capture;
    FakeHandle longText(pool.pool, QVTS_HANDLE_STMT);
    // The switch from x to y at character 500 shows how far the text got: any y in the line means
    // that more than 500 characters were logged.
    longText.add(U"42S02", 208, std::u32string(500, U'x') + std::u32string(100, U'y'));
    QVLogger *loggers[VEXA_LOG_COUNT];
    qved_InitLoggers(loggers);
    DiagRecsToLog4ORV(t.vexa(), loggers[VEXA_LOG_MESSAGES], &longText.pub, 3);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("42S02"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("208"), std::string::npos) << lines[0];
    // Measures the text from its first x to its last y, which assumes that the rest of the line
    // has no x before it and no y after it. A passing span is 501 to 512 characters, so the exact
    // cut is left open.
    size_t first = lines[0].find('x');
    size_t last = lines[0].rfind('y');
    ASSERT_NE(last, std::string::npos);
    EXPECT_LE(last - first + 1, 512u) << "the text is logged up to 512 QVChars";
    EXPECT_GT(last - first + 1, 500u);
}

// A real statement handle of the table services, failing on a missing table.
TEST(DiagRecordsOfTheTableServices, FailedPrepareIsReportedAndCleared)
{
    TestInstance t;
    setLogLevels("App.Nubrel.YALD.Runtime.Log=2");
    LogCapture capture;
    auto *ts = static_cast<const QVTSService *>(kernel()->Service(QVTS_SERVICE_NAME));
    ASSERT_NE(ts, nullptr);
    QVTSHandle *env = nullptr, *dbc = nullptr, *stmt = nullptr;
    // Each handle needs its parent: environment, then connection, which must be connected before a
    // statement is allocated on it.
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
    // A fresh in-memory database has no tables, so the select below is bound to fail and leave a
    // record in the statement's area.
    std::u32string cs = U"DRIVER=SQLite3;Database=:memory:";
    ASSERT_EQ(ts->Connect(dbc, reinterpret_cast<const QVChar *>(cs.c_str()), static_cast<int64_t>(cs.size())), 0u);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &stmt), 0u);
    std::u32string sql = U"select * from no_such_table";
    EXPECT_NE(ts->Prepare(stmt, reinterpret_cast<const QVChar *>(sql.c_str()), static_cast<int64_t>(sql.size())), 0u);
    ASSERT_GT(stmt->diag->count, 0);

    EXPECT_EQ(qvedOutputErrDiag(t.vexa(), stmt, QVTS_HANDLE_STMT, VEXA_MSG_NOMEM), 0u);
    auto lines = capture.take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no_such_table"), std::string::npos) << lines[0];
    EXPECT_EQ(stmt->diag->count, 0);

    // Released in reverse order of creation, with the connection closed before its handle is
    // freed.
    ts->FreeHandle(stmt);
    ts->Disconnect(dbc);
    ts->FreeHandle(dbc);
    ts->FreeHandle(env);
}

} // namespace
