// Allocation throughput of kernel pools: small blocks from one thread and
// from several at once.  Run by hand: build/bin/bench_kernel_pool
#include <qvkernel/qvkboot.h>

#include "bench_timer.h"

#include <chrono>
#include <stdio.h>
#include <thread>
#include <vector>

namespace {

double run(int threads, int per_thread)
{
    QVHandle *h = qvkInit(nullptr);
    QVPoolParms parms{};
    parms.name = "bench";
    QVPool *pool = h->PoolCreate(&parms);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([pool, per_thread] {
            for (int i = 0; i < per_thread; i++) {
                void *p = pool->ops->Alloc(pool, (size_t)(i % 16) * 8 + 8, 0);
                if (i % 4 == 0)
                    pool->ops->Free(pool, p);
            }
        });
    for (auto &w : workers)
        w.join();
    double secs = bench::seconds(start);
    pool->ops->Destroy(pool);
    return (double)threads * per_thread / secs;
}

} // namespace

int main()
{
    for (int threads : {1, 4})
        printf("pool alloc, %d thread(s): %.1f M allocations/s\n", threads,
               run(threads, 2000000) / 1e6);
    return 0;
}
