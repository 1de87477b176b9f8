/*
 * Reads the kernel's clock through Dispatch and compares it with the system's, then pins it with
 * qvkSetClock and releases it with NAN. Calls share the buffer now, so each test asks again before
 * it looks.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <math.h>
#include <time.h>

namespace {

double now[2];

QVStatus clock_now()
{
    return kt::kernel()->Dispatch(QVDISP_CLOCK, now, 0x10800000u, kt::kernel());
}

TEST(Clock, SecondsSince1960AndZoneWest)
{
    ASSERT_EQ(clock_now(), QV_OK);
    double unix_now = (double)time(nullptr);
    // 1960-01-01 lies 3653 days before 1970-01-01.
    EXPECT_NEAR(now[0] - 315619200.0, unix_now, 5.0);
    struct tm local;
    time_t t = (time_t)unix_now;
    localtime_r(&t, &local);
    // tm_gmtoff counts seconds east: at UTC+1 it is 3600 and the kernel gives -3600.
    EXPECT_EQ(now[1], -(double)local.tm_gmtoff);
}

TEST(Clock, FixedClockForTests)
{
    qvkSetClock(1e9, -3600);
    ASSERT_EQ(clock_now(), QV_OK);
    EXPECT_EQ(now[0], 1e9);
    EXPECT_EQ(now[1], -3600);
    qvkSetClock(NAN, 0);
    ASSERT_EQ(clock_now(), QV_OK);
    EXPECT_GT(now[0], 2e9); // the real clock again
}

TEST(Dispatch, UnknownCode)
{
    EXPECT_EQ(kt::kernel()->Dispatch(99, now, 0, kt::kernel()), QV_NOTSUP);
}

} // namespace
