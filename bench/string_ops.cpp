// Throughput of the core string operations: appending to a varying NCHAR
// string (growth by doubling, then by 32767 units), fixed-target moves with
// padding, and trailing-blank comparisons.  Run by hand: build/bin/bench_string_ops
#include <qvkernel/kernel/qvkboot.h>

#include <chrono>
#include <stdio.h>
#include <vector>

#include "core/vexa_int.h"
#include "values/strings/string_runtime.h"
#include "bench_timer.h"

namespace {

using bench::seconds;

// Wraps the vector's storage without copying, with the current length equal to the full size. The
// vector must stay alive and must not be resized while the string is in use, or the pointer would
// dangle.
VEXAC_STRING fixedString(std::vector<QVChar> &buf, VEXA_INT *inst)
{
    VEXAC_STRING s{};
    s.maxlen = s.alloclen = QVTSLEN(buf.size());
    s.curlen = s.maxlen;
    s.s = buf.data();
    s.cei = 27;
    s.vexa = inst;
    return s;
}

} // namespace

int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    QVPoolParms parms{};
    parms.name = "bench strings";
    QVPool *pool = h->PoolCreate(&parms);
    VEXA_INT inst{};
    inst.pool = pool;

    std::vector<QVChar> piece(16, 'x'), wide(200, 'y'), target(256, 0);
    VEXAC_STRING src = fixedString(piece, &inst);
    VEXAC_STRING big = fixedString(wide, &inst);
    VEXAC_STRING tgt = fixedString(target, &inst);

    // Twice the appends should take twice the time: growth stays linear.
    for (int appends : {200000, 400000}) {
        // Each round starts with no buffer and a length of 0. With the pool set and a maximum of
        // 2147483647, the appends can grow the string from nothing.
        VEXAC_STRING acc{};
        acc.maxlen = 2147483647;
        acc.pool = pool;
        acc.curlen = 0;
        acc.vexa = &inst;
        auto start = std::chrono::steady_clock::now();
        // The accumulator is both left operand and target, so each pass adds 16 units: 200000
        // appends end at a length of 3200000, and 400000 at 6400000.
        for (int i = 0; i < appends; i++)
            qved_strcat(&acc, &src, &acc);
        double secs = seconds(start);
        printf("append 16 QVChars x %d: %.1f M appends/s, final length %lld, allocated %lld\n",
               appends, appends / secs / 1e6, (long long)acc.curlen, (long long)acc.alloclen);
        pool->ops->Free(pool, acc.s);
    }

    const int moves = 2000000;
    auto start = std::chrono::steady_clock::now();
    // Even passes move 200 units and leave 56 to pad, odd passes move 16 and leave 240, so the
    // rate is an average over a long and a short source.
    for (int i = 0; i < moves; i++)
        qved_strmov(i % 2 ? &src : &big, &tgt);
    printf("move into a fixed 256-QVChar target: %.1f M moves/s\n", moves / seconds(start) / 1e6);

    int8_t ind = 0;
    long long sum = 0;
    start = std::chrono::steady_clock::now();
    // The results are summed and printed so that the compiler cannot drop the comparisons.
    for (int i = 0; i < moves; i++)
        sum += qved_strcmp(&tgt, &big, &ind);
    printf("compare 256 with 200 QVChars: %.1f M compares/s (%lld)\n", moves / seconds(start) / 1e6,
           sum);

    pool->ops->Destroy(pool);
    return 0;
}
