/*
 * Exercises the pool allocator through its ops table: zeroed blocks, reallocation from small to
 * large sizes, forced failures and use by several threads. Each test works on a pool of its own
 * and destroys it at the end, which also releases blocks that are still live. qvkPoolStats reports
 * the live blocks and the bytes asked for, and the tests compare these with counts worked out by
 * hand.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <thread>
#include <vector>

namespace {

QVPool *make_pool(size_t initsize = 0)
{
    QVPoolParms p{};
    // With initsize 0 the flag stays unset, and the pool picks its own initial size.
    if (initsize) {
        p.flags = QVPOOL_INITSIZE;
        p.initsize = initsize;
    }
    p.name = "test";
    return kt::kernel()->PoolCreate(&p);
}

TEST(Pool, ZeroFillsOnRequest)
{
    QVPool *pool = make_pool();
    // Dirty a block, free it, and get it back from the free list zeroed.
    unsigned char *a = (unsigned char *)pool->ops->Alloc(pool, 100, 0);
    memset(a, 0xAB, 100);
    pool->ops->Free(pool, a);
    unsigned char *b = (unsigned char *)pool->ops->Alloc(pool, 100, QVM_ZERO);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(b[i], 0) << i;
    pool->ops->Destroy(pool);
}

TEST(Pool, ReallocKeepsContentAndZeroesGrowth)
{
    QVPool *pool = make_pool(256);
    char *p = (char *)pool->ops->Alloc(pool, 10, 0);
    memcpy(p, "0123456789", 10);
    // Through every size class and into the large-block path.
    for (size_t size : {20, 100, 1000, 5000, 100000}) {
        p = (char *)pool->ops->Realloc(pool, p, size, QVM_ZERO);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(memcmp(p, "0123456789", 10), 0) << size;
        // The check starts at 10 each time, not at the previous size, so zeroes from earlier
        // rounds must also survive the move to a new block.
        for (size_t i = 10; i < size; i++)
            ASSERT_EQ(p[i], 0) << size << " at " << i;
    }
    p = (char *)pool->ops->Realloc(pool, p, 4, 0);
    ASSERT_EQ(memcmp(p, "0123", 4), 0);
    uint64_t blocks, bytes;
    qvkPoolStats(pool, &blocks, &bytes);
    EXPECT_EQ(blocks, 1u);
    // The statistics count the 4 bytes requested, not the room of the block that holds them.
    EXPECT_EQ(bytes, 4u);
    pool->ops->Free(pool, p);
    qvkPoolStats(pool, &blocks, &bytes);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(bytes, 0u);
    pool->ops->Destroy(pool);
}

TEST(Pool, DestroyReleasesLiveBlocks)
{
    // Leak checking (LeakSanitizer) proves Destroy frees what was never freed.
    QVPool *pool = make_pool(64);
    // The sizes run from 1 to 9001 bytes, far more than the initial 64, so the pool has to grow.
    for (int i = 0; i < 1000; i++)
        ASSERT_NE(pool->ops->Alloc(pool, (size_t)(i % 7) * 1500 + 1, 0), nullptr);
    uint64_t blocks;
    qvkPoolStats(pool, &blocks, nullptr);
    EXPECT_EQ(blocks, 1000u);
    pool->ops->Destroy(pool);
}

TEST(Pool, FailingHookFailsTheNthAllocationAndAfter)
{
    QVPool *pool = make_pool();
    // A count of 3 lets two allocations through; the third and the later ones fail until the hook
    // is set to 0.
    qvkPoolFailAfter(pool, 3);
    EXPECT_NE(pool->ops->Alloc(pool, 8, 0), nullptr);
    void *b = pool->ops->Alloc(pool, 8, 0);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(pool->ops->Alloc(pool, 8, 0), nullptr);
    EXPECT_EQ(pool->ops->Alloc(pool, 100000, 0), nullptr);
    // A failed reallocation leaves the block as it was.
    EXPECT_EQ(pool->ops->Realloc(pool, b, 64, 0), nullptr);
    uint64_t blocks;
    qvkPoolStats(pool, &blocks, nullptr);
    // Only the two successful allocations count; the failed calls leave the statistics alone.
    EXPECT_EQ(blocks, 2u);
    qvkPoolFailAfter(pool, 0);
    EXPECT_NE(pool->ops->Alloc(pool, 8, 0), nullptr);
    pool->ops->Destroy(pool);
}

TEST(Pool, ConcurrentAllocationFromThreads)
{
    QVPool *pool = make_pool(1024);
    constexpr int kThreads = 8, kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([pool, t] {
            std::vector<unsigned char *> mine;
            for (int i = 0; i < kPerThread; i++) {
                size_t size = (size_t)(i % 50) * 13 + 1;
                unsigned char *p = (unsigned char *)pool->ops->Alloc(pool, size, 0);
                ASSERT_NE(p, nullptr);
                // The block is filled with the thread's number, so a block handed to two threads
                // at once can show the wrong value in the final check.
                memset(p, t, size);
                mine.push_back(p);
                // Frees the oldest block in rounds 0, 3, 6 and so on; in round 0 that is the block
                // just allocated.
                if (i % 3 == 0) {
                    pool->ops->Free(pool, mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (unsigned char *p : mine)
                ASSERT_EQ(*p, (unsigned char)t);
        });
    for (auto &th : threads)
        th.join();
    uint64_t blocks;
    qvkPoolStats(pool, &blocks, nullptr);
    // Each thread frees (2000 + 2) / 3 = 667 blocks and leaves 1333, so 8 threads leave 10664 for
    // Destroy.
    EXPECT_EQ(blocks, (uint64_t)kThreads * (kPerThread - (kPerThread + 2) / 3));
    pool->ops->Destroy(pool);
}

} // namespace
