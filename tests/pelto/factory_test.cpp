// The library's entry and factory, creating and destroying readers, and the
// statement life-cycle methods.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "vexa_test_env.h"

namespace peltotest {
namespace {

// Covers the path from loading the library to dropping a reader's statements. Factory loads the
// library and hands out its factory, whose create audits a parameter block and returns a reader or
// null. A refusal is reported through the block's createStatus and the log, while errors from a
// live statement go to the callback recorded by DiagRecorder. The tests that make readers keep the
// database open around them, since the block carries its connection.
TEST(PeltoFactory, LoadsThroughTheKernelWithItsVersion)
{
    Factory f;
    ASSERT_NE(f.library(), nullptr);
    ASSERT_NE(f.get(), nullptr);
    uint64_t major = 0, minor = 0, revision = 0;
    ASSERT_EQ(f.library()->ops->Version(f.library(), &major, &minor, &revision), 0u);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(std::string(f.get()->eye, 8), std::string("nevo\0\0\0\0", 8));
    // Both functions share one signature, so one loop checks them; 5, 1, 1 packs into 5 * 100 + 1
    // * 10 + 1 = 511.
    for (auto version : {f.get()->GetReqVersion, f.get()->GetVersion}) {
        uint64_t v[3] = {};
        EXPECT_EQ(version(f.get(), &v[0], &v[1], &v[2]), 0u);
        EXPECT_EQ(v[0] * 100 + v[1] * 10 + v[2], 511u);
    }
    EXPECT_NE(f.get()->loggers[PELTO_LOG_PUBLIC], nullptr);
    EXPECT_NE(f.get()->pool, nullptr);
}

struct AuditCase {
    const char *name;
    // Alters one setting of a block that is otherwise accepted, so a refusal can be traced to that
    // setting.
    std::function<void(PELTO_PARMS &)> change;
    QVStatus status; // 0: a reader is made
};

TEST(PeltoFactory, CreationAuditsTheParameterBlock)
{
    Database db(Backend::SQLite);
    Factory f;
    DiagRecorder rec;
    const AuditCase cases[] = {
        {"set", [](PELTO_PARMS &) {}, 0},
        {"merge", [](PELTO_PARMS &p) { p.action = PELTO_ACTION_MERGE; }, 0},
        {"action 2719", [](PELTO_PARMS &p) { p.action = 2719; }, PELTO_ST_BADARG},
        {"action 2722", [](PELTO_PARMS &p) { p.action = 2722; }, PELTO_ST_BADARG},
        {"no connection", [](PELTO_PARMS &p) { p.conh = nullptr; }, PELTO_ST_BADARG},
        {"no callback", [](PELTO_PARMS &p) { p.diagnosticMsgFP = nullptr; }, PELTO_ST_BADARG},
        {"no callback handle", [](PELTO_PARMS &p) { p.diagnosticMsgH = nullptr; }, PELTO_ST_BADARG},
    };
    for (const AuditCase &c : cases) {
        PELTO_PARMS p = parmsFor(db.dbc(), &rec);
        // A marker value tells "not written" from "written as 0": success must leave it in place,
        // and a refusal must replace it.
        p.createStatus = 0xdeadu;
        c.change(p);
        Reader r(f, p);
        EXPECT_EQ(bool(r), c.status == 0) << c.name;
        if (c.status != 0)
            EXPECT_EQ(p.createStatus, c.status) << c.name;
        else
            EXPECT_EQ(p.createStatus, 0xdeadu) << c.name << ": a made reader writes no status";
    }
}

TEST(PeltoFactory, AFailedAuditLogsEveryFaultInOrder)
{
    Factory f;
    yaldtest::setLogLevels("App.Nubrel.pelto.factory.all=2");
    yaldtest::LogCapture log;
    // A zeroed block breaks several rules at once, so the log shows whether the audit goes on
    // after the first fault.
    PELTO_PARMS p{};
    EXPECT_EQ(f.get()->create(f.get(), &p, nullptr, nullptr), nullptr);
    EXPECT_EQ(p.createStatus, PELTO_ST_BADARG);
    const std::vector<std::string> want = {
        "parms->conh is required",
        "parms->diagnosticMsgFP is required",
        "parms->diagnosticMsgH is required",
        "illegal value for action (0)",
        "QVTSSetConnectAttr failed for QVTS_ATTRDIALECT (rc=0x80fff803U)",
        "AuditParms failed",
        "InitParameters failed",
        "failed to create instance",
    };
    std::vector<std::string> lines = log.takeTexts();
    auto at = lines.begin();
    for (const std::string &w : want) {
        // Each search starts at the previous match, so other lines may come between but the order
        // must hold. After a miss, at stays at the end and the later messages fail too.
        at = std::find(at, lines.end(), w);
        EXPECT_NE(at, lines.end()) << "missing or out of order: " << w;
    }
    yaldtest::setLogLevels("App.Nubrel.pelto.factory.all=0");
}

TEST(PeltoFactory, CreationWithoutABlockFailsQuietly)
{
    Factory f;
    // With no block there is nowhere to write a status, so the null result is the only sign of
    // failure.
    EXPECT_EQ(f.get()->create(f.get(), nullptr, nullptr, nullptr), nullptr);
}

TEST(PeltoFactory, AReaderCarriesItsHeaderAndName)
{
    Database db(Backend::SQLite);
    Factory f;
    DiagRecorder rec;
    PELTO_PARMS p = parmsFor(db.dbc(), &rec);
    PELTO_INT *named = f.get()->create(f.get(), &p, nullptr, "reader one");
    ASSERT_NE(named, nullptr);
    // The reader begins with its head, which is why the pointer can be read as one to get the eye,
    // name and method table.
    auto *head = reinterpret_cast<PELTO_INT_HEAD *>(named);
    EXPECT_EQ(std::string(head->eye, 4), "nevo");
    EXPECT_STREQ(head->name, "reader one");
    EXPECT_EQ(head->m.Destroy(nullptr), 0u);
    // This reader has no Reader object around it, so the test must destroy it by hand.
    EXPECT_EQ(head->genericDestroy(named), 0u);

    Reader unnamed(f, p);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(reinterpret_cast<PELTO_INT_HEAD *>(unnamed.get())->name, nullptr);
}

TEST(PeltoFactory, StatementsDroppedByFreeStmtAreGoneForLaterCalls)
{
    Database db(Backend::SQLite);
    std::string t = tstest::uniqueTable("life");
    db.create(t, "a INT");
    Factory f;
    DiagRecorder rec;
    PELTO_PARMS p = parmsFor(db.dbc(), &rec);
    Reader r(f, p);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.addTable(t), 0u);
    ASSERT_EQ(r.finalize(), 0u);
    EXPECT_EQ(r.m().FreeStmt(r.get(), QVTS_CLOSE), 0u);
    // Closing keeps the statement, so option 7 still reaches it and fails.
    EXPECT_EQ(r.m().FreeStmt(r.get(), 7), QVTS_ERROR) << "an unknown option reaches the statement";
    EXPECT_EQ(rec.calls, 1) << "the refusal's records go to the callback";
    EXPECT_EQ(r.m().FreeStmt(r.get(), QVTS_DROP), 0u);
    // After the drop there is no statement left to act on: Execute and Cancel succeed, and so does
    // option 7, which failed before.
    EXPECT_EQ(r.m().Execute(r.get()), 0u);
    EXPECT_EQ(r.m().Cancel(r.get()), 0u);
    EXPECT_EQ(r.m().FreeStmt(r.get(), 7), 0u);
}

} // namespace
} // namespace peltotest
