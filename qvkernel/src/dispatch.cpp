// The dispatcher: function codes the system calls by number.
//   16  clock: two doubles, seconds since 1960-01-01 00:00 UTC (with
//       microseconds) and the zone offset in seconds west of UTC
//   14  version-control record of a loaded extension
#include "kernel.h"

#include <math.h>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>

namespace {

// 1960-01-01 to 1970-01-01: ten years, three of them leap years.
constexpr double kEpoch1960 = 3653.0 * 86400.0;

pthread_mutex_t g_clock_lock = PTHREAD_MUTEX_INITIALIZER;
bool g_clock_fixed;
double g_fixed_seconds, g_fixed_west;

QVStatus clock_now(double out[2])
{
    pthread_mutex_lock(&g_clock_lock);
    bool fixed = g_clock_fixed;
    double s = g_fixed_seconds, w = g_fixed_west;
    pthread_mutex_unlock(&g_clock_lock);
    if (fixed) {
        out[0] = s;
        out[1] = w;
        return QV_OK;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    time_t t = tv.tv_sec;
    localtime_r(&t, &local);
    out[0] = (double)tv.tv_sec + tv.tv_usec / 1e6 + kEpoch1960;
    out[1] = -(double)local.tm_gmtoff;
    return QV_OK;
}

} // namespace


QVStatus qvk_Dispatch(int32_t code, void *block, QVFlags flags, QVHandle *h)
{
    if (!block)
        return QV_INVALID;
    switch (code) {
    case QVDISP_CLOCK:
        return clock_now((double *)block);
    case QVDISP_VERCON:
        return qvk_VerconInfo((QVDispVerconBlock *)block);
    default:
        return QV_NOTSUP;
    }
}

extern "C" void qvkSetClock(double seconds1960, double zone_west)
{
    pthread_mutex_lock(&g_clock_lock);
    g_clock_fixed = !isnan(seconds1960);
    g_fixed_seconds = seconds1960;
    g_fixed_west = zone_west;
    pthread_mutex_unlock(&g_clock_lock);
}
