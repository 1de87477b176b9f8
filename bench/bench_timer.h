// Wall-clock timing shared by the benchmarks.
#pragma once

#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;

// Seconds since start.
inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds one call of f takes.
template <typename F> double seconds(F f)
{
    Clock::time_point start = Clock::now();
    f();
    return seconds(start);
}

} // namespace bench
