// The stack guard of generated methods: a pass records the stretch of its
// thread's stack that a method's frame may lie in without calling the guard
// again; a frame on another thread's stack lies outside it.
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/run/frame.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

uint64_t frameAddress() { return (uint64_t)(uintptr_t)__builtin_frame_address(0); }

TEST(StackGuard, APassRecordsTheStretchOfItsThreadsStack)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    EXPECT_EQ(gcb->stackSpan, 0u) << "a new block knows no stretch: the first call goes to the guard";
    static const QVChar name[] = {'m', 0};
    qved_stackCheck(env.vexa(), gcb, 1, name);
    ASSERT_GT(gcb->stackSpan, 0u);
    EXPECT_LT(frameAddress() - gcb->stackLow, gcb->stackSpan);
    const uint64_t low = gcb->stackLow, span = gcb->stackSpan;
    uint64_t there = 0;
    std::thread other([&] { there = frameAddress(); });
    other.join();
    EXPECT_GE(there - low, span) << "another thread's frame calls the guard";
}

} // namespace
