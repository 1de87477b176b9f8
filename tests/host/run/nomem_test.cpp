// The out-of-memory convention: a failed allocation reports, releases the
// lock its caller holds and unwinds with 0x817ff30a.
#include <thread>

#include <gtest/gtest.h>

#include "host/host.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// Both report codes must end in the same unwind status, VEXA_RC_NOMEM; only the recorded message
// and its SQL state follow the code passed in.
TEST(OutOfMemory, RunTimeAllocationReportsReleasesAndUnwinds)
{
    const QVStatus reports[] = {VEXA_MSG_NOMEM, QV_NOMEM};
    for (QVStatus report : reports) {
        SCOPED_TRACE(testing::Message() << std::hex << report);
        TestInstance t;
        TestExec e;
        TestPool p;
        CountingLock held;
        // This call succeeds with the lock passed in. The count of one release at the end shows
        // that success leaves the lock to the caller.
        void *first = qved_allocOrUnwind(t.vexa(), e.gcb, p.pool, 32, QVM_ZERO, report, &held.lock);
        ASSERT_NE(first, nullptr);
        qvkPoolFailAfter(p.pool, 1);

        void *got = nullptr;
        // The failing call unwinds to the point runArmed set, so the assignment to got never
        // happens and it keeps its null.
        QVStatus landed = runArmed(e.gcb, [&] {
            got = qved_allocOrUnwind(t.vexa(), e.gcb, p.pool, 64, 0, report, &held.lock);
        });

        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(landed, VEXA_RC_NOMEM);
        EXPECT_EQ(held.releases, 1);
        auto errors = t.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, report);
        EXPECT_EQ(errors[0].sqlstate, report == QV_NOMEM ? "HY001" : "HY000");
    }
}

TEST(OutOfMemory, ForeignThreadGetsNullAndTheStatus)
{
    TestInstance t;
    TestExec e;
    TestPool p;
    qvkPoolFailAfter(p.pool, 1);
    CountingLock held;
    // A start value other than null proves that the null checked below was returned by the call.
    void *got = &held;
    QVStatus status = 0;
    // The block was set up on the main thread, so on this one a failure has to return to its
    // caller instead of unwinding.
    std::thread other([&] {
        got = qved_allocOrUnwind(t.vexa(), e.gcb, p.pool, 64, 0, VEXA_MSG_NOMEM, &held.lock);
        status = qved_nomemGcb(nullptr, e.gcb, VEXA_MSG_NOMEM, nullptr);
    });
    other.join();
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(status, VEXA_RC_NOMEM);
    EXPECT_EQ(held.releases, 1) << "the held lock is released on every failure";
    EXPECT_EQ(t.errors().size(), 1u) << "no instance, no report";
}

TEST(OutOfMemory, CompileTimeFormUnwindsToItsRecoveryPoint)
{
    TestInstance t;
    VexaRecovery rp;
    qved_recoveryDisarm(&rp);
    EXPECT_FALSE(qved_recoveryArmed(&rp));
    volatile QVStatus landed = 0;
    // The macro returns twice: first 0, which leads into the failing call, then the status that
    // call unwinds with, which the else branch keeps. The point is still armed after the landing,
    // hence the disarm below.
    int rc = VEXA_RECOVERY_ARM(&rp);
    EXPECT_TRUE(qved_recoveryArmed(&rp));
    if (rc == 0)
        qved_nomemRecovery(t.vexa(), &rp, QV_NOMEM);
    else
        landed = static_cast<QVStatus>(rc);
    qved_recoveryDisarm(&rp);
    EXPECT_EQ(landed, VEXA_RC_NOMEM);
    auto errors = t.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, QV_NOMEM);
}

} // namespace
