// Message output from several threads at once: no lock of its own, every
// message reaches the callback and the log with its own arguments.
#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/log/log.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

TEST(ConcurrentMessages, EveryMessageArrivesWhole)
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    TestInstance t;
    setLogLevels("App.Nubrel.YALD.Runtime.Log=2");
    LogCapture capture;

    std::vector<std::thread> workers;
    // `w` is captured by value because the loop changes it while the threads run. The argument w *
    // 1000 + i is unique as long as `perThread` stays at or below 1000: thread 3, message 5 sends
    // 3005.
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&t, w] {
            for (int i = 0; i < perThread; ++i)
                qvedOutputErr(t.vexa(), VEXA_MSG_UNWIND, static_cast<unsigned>(w * 1000 + i));
        });
    // All workers must have finished before the errors and lines are collected, or the counts of
    // 1600 could fall short.
    for (auto &w : workers)
        w.join();

    auto errors = t.errors();
    ASSERT_EQ(errors.size(), static_cast<size_t>(threads * perThread));
    std::vector<std::string> seen;
    for (const auto &e : errors) {
        EXPECT_EQ(e.code, VEXA_MSG_UNWIND);
        EXPECT_EQ(e.sqlstate, "HY000");
        ASSERT_EQ(e.args.size(), 1u);
        seen.push_back(e.args[0]);
    }
    std::sort(seen.begin(), seen.end());
    // Sorting puts equal arguments side by side, so unique returns the end only if no argument
    // arrived twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "an argument was mixed up";

    auto lines = capture.take();
    EXPECT_EQ(lines.size(), static_cast<size_t>(threads * perThread));
    for (const auto &l : lines)
        EXPECT_EQ(l.rfind("ERROR|App.Nubrel.YALD.Runtime.Log|", 0), 0u) << l;
}

} // namespace
