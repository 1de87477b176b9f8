// The diagnostics manager: adding a full area of records, reading every
// record by position (the rank order is built once per change), and
// recording out of memory.  Run by hand: build/bin/bench_diag_records
#include <qvkernel/kernel/qvkboot.h>

#include <chrono>
#include <stdio.h>

#include "diag.h"
#include "host/host.h"
#include "bench_timer.h"

using bench::seconds;

// Measures three costs of the diagnostics manager: filling an area, reading it by position, and
// recording one out-of-memory code a million times. Each of the 50 rounds fills a new manager
// before reading it, so the reads cover a full area. All managers take their memory from one pool,
// which is destroyed last.
int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    QVPoolParms parms{};
    parms.name = "bench diag";
    QVPool *pool = h->PoolCreate(&parms);
    // Five characters with no terminator; the adding loop cycles through these four states.
    static const QVChar kStates[4][5] = {
        {'4', '2', '0', '0', '0'}, {'0', '1', '0', '0', '0'}, {'4', '0', '0', '0', '1'},
        {'0', '2', '0', '0', '0'}};
    static const QVChar kText[] = {'a', ' ', 'd', 'i', 'a', 'g', 'n', 'o', 's', 't', 'i', 'c'};
    const int rounds = 50;
    double add = 0, read = 0;
    for (int r = 0; r < rounds; r++) {
        TSDiagMgr *m = nullptr;
        tsdAlloc(&m, pool, nullptr, 0);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < TSD_MAX_RECORDS; i++)
            m->ops.addRec(m, kStates[i % 4], 1, nullptr, 0x80fffa0cu, 12, kText);
        add += seconds(t0);
        t0 = std::chrono::steady_clock::now();
        QVChar st[5], buf[64];
        int32_t len;
        // Positions count from 1, so the last one equals TSD_MAX_RECORDS.
        for (int32_t pos = 1; pos <= TSD_MAX_RECORDS; pos++)
            m->ops.getDiagRec(m, pos, st, nullptr, buf, 64, &len);
        read += seconds(t0);
        tsdDestroy(m);
    }
    printf("addRec: %.2f us per record\n", add / rounds / TSD_MAX_RECORDS * 1e6);
    printf("getDiagRec of every position of a full area: %.2f ms per area\n", read / rounds * 1e3);

    // A new manager keeps the records of the earlier rounds out of the count printed below.
    TSDiagMgr *m = nullptr;
    tsdAlloc(&m, pool, nullptr, 0);
    auto t0 = std::chrono::steady_clock::now();
    const int oom = 1000000;
    for (int i = 0; i < oom; i++)
        m->ops.addRec(m, nullptr, 0, nullptr, 0x803fc002u);
    // Seconds over a million calls, times 1e9: a total of 0.02 s prints as 20.0 ns.
    printf("out of memory recorded: %.1f ns each, %d record(s)\n", seconds(t0) / oom * 1e9, m->count);
    tsdDestroy(m);
    pool->ops->Destroy(pool);
    return 0;
}
