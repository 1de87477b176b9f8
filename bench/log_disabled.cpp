// What a log line costs when its logger does not take the level: the level
// test alone (the guard callers put before a costly line), the logging call
// itself (which makes the same test first and renders nothing), and one
// message by code whose line is filtered out and which has no callback.
#include <chrono>
#include <cstdio>

#include <qvkernel/kernel/qvkboot.h>

#include "core/vexa_int.h"
#include "host/log/log.h"

int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Log=6;App.Nubrel.YALD.Runtime.SQL=6");

    static VEXA_EXT ext;
    static VEXA_INT inst;
    qved_InitLoggers(ext.loggers);
    inst.ext = &ext;

    constexpr int rounds = 10000000;
    QVLogger *sql = qved_getLogger(&inst, VEXA_LOG_SQL);
    int taken = 0;
    auto tt = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        taken += qved_loggerTakes(sql, QVLOG_INFO);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        VEXA_LOGF(sql, QVLOG_INFO, VEXA_QV("stmt=%d"), i);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        qvedOutputErr(&inst, 0x817ff156u, VEXA_QV("01000"), 0, VEXA_QV(""), i);
    auto t2 = std::chrono::steady_clock::now();

    auto ns = [](auto a, auto b) {
        return std::chrono::duration<double, std::nano>(b - a).count() / rounds;
    };
    printf("level test alone:              %.1f ns%s\n", ns(tt, t0), taken ? " (taken!)" : "");
    printf("disabled log line:             %.1f ns\n", ns(t0, t1));
    printf("filtered message, no callback: %.1f ns\n", ns(t1, t2));
    return 0;
}
