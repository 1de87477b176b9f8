// Kernel-access helpers: atomics, cancellation, waits, journal forwarders
// and clocks.
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/kernel_access.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

TEST(KernelAccess, HandleAndAtomics)
{
    EXPECT_EQ(qved_qvGetHandle(), kernel());
    volatile int64_t word = 5;
    EXPECT_EQ(qved_qvAtomicGet(&word), 5);
    // Compare and set: the word becomes 9 only if it still holds the middle argument. With 4 it
    // does not match 5, the result is 0 and the word stays; with 5 the result is 1.
    EXPECT_EQ(qvAtomicSet(&word, 4, 9), 0);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(qvAtomicSet(&word, 5, 9), 1);
    EXPECT_EQ(word, 9);
    // The result is the value after the addition: 9 - 10 = -1.
    EXPECT_EQ(qvAtomicAdd(&word, -10), -1);

    // Four threads add 1 ten thousand times each. A lost update would leave the sum below 40000.
    volatile int64_t counter = 0;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 10000; ++k)
                qvAtomicAdd(&counter, 1);
        });
    for (auto &t : ts)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(KernelAccess, Cancellation)
{
    // Either source is enough: a nonzero cancel word or a stop request in the task state. Both
    // pointers may be null, and a null one counts as not cancelled.
    QVTask task = {};
    int64_t cancelWord = 0;
    EXPECT_EQ(qved_iscancel(&task, &cancelWord), 0);
    EXPECT_EQ(qved_iscancel(nullptr, nullptr), 0);
    cancelWord = 1;
    EXPECT_EQ(qved_iscancel(&task, &cancelWord), 1);
    cancelWord = 0;
    task.state = QVTASK_STOP_REQUESTED;
    EXPECT_EQ(qved_iscancel(&task, &cancelWord), 1);
    EXPECT_EQ(qved_iscancel(&task, nullptr), 1);
}

TEST(KernelAccess, WaitOnTheCurrentTask)
{
    QVHandle *h = kernel();
    QVEvent *ev = h->EventCreate(QVEVENT_MANUAL_RESET, "wait test");
    ASSERT_NE(ev, nullptr);
    int32_t which = -1;
    // Nothing has posted the event, so the wait runs out. A null first argument is accepted, as
    // are the handle and the task itself below.
    EXPECT_EQ(qvWait(nullptr, 1, &ev, &which, QVWAIT_ANY, 1), QV_TIMEOUT);
    ev->ops->Post(ev);
    EXPECT_EQ(qvWait(h, 1, &ev, &which, QVWAIT_ANY, QVWAIT_INFINITE), QV_OK);
    EXPECT_EQ(which, 0);
    // A manual-reset event stays posted after a wait, so even a timeout of 0 succeeds.
    EXPECT_EQ(qvWait(h->CurrentTask(), 1, &ev, &which, QVWAIT_ANY, 0), QV_OK);
    ev->ops->Destroy(ev);
}

TEST(KernelAccess, NullJournalForwarderDoesNothing)
{
    EXPECT_EQ(qvedMessageToJnl(nullptr, QVLOG_ERROR, VEXA_MSG_NOMEM, nullptr), QV_OK);
}

TEST(KernelAccess, Clocks)
{
    kernel();
    // 1960-01-01 plus 10 days, zone one hour west of UTC.
    qvkSetClock(864000.0, 3600.0);
    double offset = 0;
    // Local time is 864000 - 3600 = 860400 seconds. The clock is set with seconds west of UTC,
    // while the offset handed back is negative for west.
    EXPECT_DOUBLE_EQ(qvzdttme(), 864000.0 - 3600.0);
    EXPECT_DOUBLE_EQ(qvzdtgmt(&offset), 864000.0);
    EXPECT_DOUBLE_EQ(offset, -3600.0);
    EXPECT_DOUBLE_EQ(qvzdtgmt(nullptr), 864000.0);
    // NAN ends the fixed clock. If it stayed, the year below would be 1960 and fail the check for
    // 2000 or later.
    qvkSetClock(NAN, 0);

    int32_t hour = -1, minute = -1, month = 0, day = 0, year = 0;
    double seconds = -1;
    qvztime(&hour, &minute, &seconds);
    EXPECT_GE(hour, 0);
    EXPECT_LT(hour, 24);
    EXPECT_GE(minute, 0);
    EXPECT_LT(minute, 60);
    EXPECT_GE(seconds, 0.0);
    // The bound of 61 leaves room for a leap second.
    EXPECT_LT(seconds, 61.0);
    qvzdate(&month, &day, &year);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_GE(year, 2000);
}

} // namespace
