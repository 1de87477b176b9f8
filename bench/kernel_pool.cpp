// Allocation throughput of kernel pools: small blocks from one thread and
// from four at once, the four sharing one pool or each with a pool of its
// own, and from a pool made for one thread (no lock).  The aim: four threads
// reach at least three times one thread's throughput.  Then n threads that
// live at once, each taking its share of one pool, started and ended: the
// time per thread must not grow with n.
// Run by hand: build/bin/bench_kernel_pool
#include <qvkernel/kernel/qvkboot.h>

#include "bench_timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdio.h>
#include <thread>
#include <vector>

namespace {

constexpr int kPerThread = 2000000;

QVPool *makePool(QVHandle *h, QVFlags flags)
{
    QVPoolParms parms{};
    parms.flags = flags;
    parms.name = "bench";
    return h->PoolCreate(&parms);
}

// Three of four blocks kept: most of the time goes to new memory.
void keep(QVPool *pool)
{
    for (int i = 0; i < kPerThread; i++) {
        void *p = pool->ops->Alloc(pool, (size_t)(i % 16) * 8 + 8, 0);
        if (i % 4 == 0)
            pool->ops->Free(pool, p);
    }
}

// Batches of 1,000 blocks taken and freed again: the allocator's own cost.
void recycle(QVPool *pool)
{
    void *batch[1000];
    for (int i = 0; i < kPerThread; i += 1000) {
        for (int j = 0; j < 1000; j++)
            batch[j] = pool->ops->Alloc(pool, (size_t)(j % 16) * 8 + 8, 0);
        for (int j = 0; j < 1000; j++)
            pool->ops->Free(pool, batch[j]);
    }
}

// Allocations a second with threads threads; shared: one pool for all.
// Each figure is of a second run: the first leaves the pages it faulted in
// to the kernel's chunk store, as a program that allocates again would.
double run(QVHandle *h, void (*work)(QVPool *), int threads, bool shared, QVFlags flags = 0);

double once(QVHandle *h, void (*work)(QVPool *), int threads, bool shared, QVFlags flags)
{
    std::vector<QVPool *> pools;
    for (int t = 0; t < (shared ? 1 : threads); t++)
        pools.push_back(makePool(h, flags));
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back(work, pools[shared ? 0 : t]);
    for (auto &w : workers)
        w.join();
    double secs = bench::seconds(start);
    for (QVPool *pool : pools)
        pool->ops->Destroy(pool);
    return (double)threads * kPerThread / secs;
}

double run(QVHandle *h, void (*work)(QVPool *), int threads, bool shared, QVFlags flags)
{
    once(h, work, threads, shared, flags);
    return once(h, work, threads, shared, flags);
}

// Seconds per thread for n threads that each take a block of one pool and
// end only once all of them hold their share.
double perThread(QVHandle *h, int n)
{
    QVPool *pool = makePool(h, 0);
    std::mutex m;
    std::condition_variable all;
    int holding = 0;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < n; t++)
        threads.emplace_back([&] {
            pool->ops->Free(pool, pool->ops->Alloc(pool, 64, 0));
            std::unique_lock<std::mutex> lock(m);
            if (++holding == n)
                all.notify_all();
            all.wait(lock, [&] { return holding == n; });
        });
    for (auto &t : threads)
        t.join();
    double secs = bench::seconds(start);
    pool->ops->Destroy(pool);
    return secs / n;
}

} // namespace

int main()
{
    QVHandle *h = qvkInit(nullptr);
    struct {
        const char *what;
        void (*work)(QVPool *);
    } loads[] = {{"keeping 3 of 4 blocks", keep}, {"recycling batches", recycle}};
    for (const auto &load : loads) {
        double one = run(h, load.work, 1, true);
        double shared = run(h, load.work, 4, true);
        double separate = run(h, load.work, 4, false);
        double lockless = run(h, load.work, 1, true, QVPOOL_ONETHREAD);
        printf("%s:\n", load.what);
        printf("  1 thread:                %6.1f M allocations/s\n", one / 1e6);
        printf("  4 threads, one pool:     %6.1f M allocations/s (%.2fx)\n", shared / 1e6,
               shared / one);
        printf("  4 threads, own pools:    %6.1f M allocations/s (%.2fx)\n", separate / 1e6,
               separate / one);
        printf("  1 thread, one-thread pool: %4.1f M allocations/s (%.2fx)\n", lockless / 1e6,
               lockless / one);
    }
    printf("threads that start, take a share of one pool and end:\n");
    for (int n : {500, 1000, 2000, 4000})
        printf("  %4d threads: %6.1f us a thread\n", n, perThread(h, n) * 1e6);
    return 0;
}
