#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QVPool *make_pool(size_t initsize = 0, QVFlags flags = 0)
{
    QVPoolParms p{};
    p.flags = flags;
    if (initsize) {
        p.flags |= QVPOOL_INITSIZE;
        p.initsize = initsize;
    }
    p.name = "test";
    return kt::kernel()->PoolCreate(&p);
}

// The pool holds blocks live blocks of bytes bytes in all.
void expectLive(QVPool *pool, uint64_t blocks, uint64_t bytes)
{
    uint64_t n, b;
    qvkPoolStats(pool, &n, &b);
    EXPECT_EQ(n, blocks);
    EXPECT_EQ(b, bytes);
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
        for (size_t i = 10; i < size; i++)
            ASSERT_EQ(p[i], 0) << size << " at " << i;
    }
    p = (char *)pool->ops->Realloc(pool, p, 4, 0);
    ASSERT_EQ(memcmp(p, "0123", 4), 0);
    expectLive(pool, 1, 4);
    pool->ops->Free(pool, p);
    expectLive(pool, 0, 0);
    pool->ops->Destroy(pool);
}

TEST(Pool, DestroyReleasesLiveBlocks)
{
    // Leak checking (LeakSanitizer) proves Destroy frees what was never freed.
    QVPool *pool = make_pool(64);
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
                memset(p, t, size);
                mine.push_back(p);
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
    EXPECT_EQ(blocks, (uint64_t)kThreads * (kPerThread - (kPerThread + 2) / 3));
    pool->ops->Destroy(pool);
}

// Shared pools and pools made for one thread behave alike.
class PoolKinds : public ::testing::TestWithParam<QVFlags> {};

TEST_P(PoolKinds, BlocksOfEverySizeKeepTheirContentAndAreCounted)
{
    QVPool *pool = make_pool(0, GetParam());
    std::vector<unsigned char *> blocks;
    uint64_t expectBytes = 0;
    // Every small class boundary and its neighbours, then large and mapped blocks.
    std::vector<size_t> sizes = {0, 1, 15, 16, 17, 127, 128, 129, 160, 161, 255, 256, 257,
                                 1000, 4095, 4096, 4097, 65535, 65536, 300000};
    for (size_t i = 0; i < sizes.size(); i++) {
        auto *b = (unsigned char *)pool->ops->Alloc(pool, sizes[i], QVM_ZERO);
        ASSERT_NE(b, nullptr) << sizes[i];
        ASSERT_EQ((uintptr_t)b % 16, 0u) << sizes[i];
        for (size_t j = 0; j < sizes[i]; j++)
            ASSERT_EQ(b[j], 0) << sizes[i];
        memset(b, (int)i + 1, sizes[i]);
        blocks.push_back(b);
        expectBytes += sizes[i];
    }
    for (size_t i = 0; i < sizes.size(); i++)
        for (size_t j = 0; j < sizes[i]; j++)
            ASSERT_EQ(blocks[i][j], (unsigned char)(i + 1)) << sizes[i] << " at " << j;
    expectLive(pool, sizes.size(), expectBytes);
    for (unsigned char *b : blocks)
        pool->ops->Free(pool, b);
    expectLive(pool, 0, 0);
    pool->ops->Destroy(pool);
}

// A large block grown step by step, as a long string is, keeps its text and
// gets zeroed growth, also after shrinking and across the mapped threshold.
TEST_P(PoolKinds, LargeBlocksGrowAndShrinkKeepingTheirContent)
{
    QVPool *pool = make_pool(0, GetParam());
    size_t have = 5000;
    auto *p = (unsigned char *)pool->ops->Alloc(pool, have, 0);
    for (size_t i = 0; i < have; i++)
        p[i] = (unsigned char)(i * 7);
    for (size_t size : {60000, 70000, 200000, 1000000, 150000, 3000000, 6000, 100}) {
        p = (unsigned char *)pool->ops->Realloc(pool, p, size, QVM_ZERO);
        ASSERT_NE(p, nullptr) << size;
        size_t kept = have < size ? have : size;
        for (size_t i = 0; i < kept; i++)
            ASSERT_EQ(p[i], (unsigned char)(i * 7)) << size << " at " << i;
        for (size_t i = kept; i < size; i++)
            ASSERT_EQ(p[i], 0) << size << " at " << i;
        for (size_t i = kept; i < size; i++)
            p[i] = (unsigned char)(i * 7);
        have = size;
        uint64_t bytes;
        qvkPoolStats(pool, nullptr, &bytes);
        ASSERT_EQ(bytes, size);
    }
    pool->ops->Destroy(pool);
}

INSTANTIATE_TEST_SUITE_P(Pool, PoolKinds, ::testing::Values(QVFlags(0), QVFlags(QVPOOL_ONETHREAD)));

TEST(Pool, BlocksFreedByAnotherThreadAreCountedOnce)
{
    QVPool *pool = make_pool();
    std::vector<void *> blocks;
    for (int i = 0; i < 1000; i++)
        blocks.push_back(pool->ops->Alloc(pool, (size_t)i % 300 + 1, 0));
    std::thread([&] {
        for (void *b : blocks)
            pool->ops->Free(pool, b);
        // The freed blocks serve this thread again.
        for (int i = 0; i < 10; i++)
            ASSERT_NE(pool->ops->Alloc(pool, 8, 0), nullptr);
    }).join();
    expectLive(pool, 10, 80);
    pool->ops->Destroy(pool);
}

// A thread that ends leaves its part of the pool to the next thread, so that
// a long-lived pool does not grow by a chunk for every short thread.
TEST(Pool, ThreadsThatEndLeaveTheirShareToTheNext)
{
    QVPool *pool = make_pool();
    for (int t = 0; t < 20; t++)
        std::thread([pool] { ASSERT_NE(pool->ops->Alloc(pool, 100, 0), nullptr); }).join();
    uint64_t held;
    qvkPoolFootprint(pool, &held);
    EXPECT_LE(held, 2u * 64 * 1024 + 1024);
    uint64_t n;
    qvkPoolStats(pool, &n, nullptr);
    EXPECT_EQ(n, 20u);
    pool->ops->Destroy(pool);
}

// Threads that live at the same time each take a share; once they end, the
// next as many threads take those shares again instead of new ones.  A
// thread that used more pools than it keeps at hand (its share of the
// first pool out of sight) still finds its own share again and leaves it at
// its end.
TEST(Pool, SharesOfEndedThreadsServeTheNextThreads)
{
    QVPool *pool = make_pool();
    std::vector<QVPool *> others;
    for (int i = 0; i < 12; i++)
        others.push_back(make_pool());
    auto generation = [&](int threads, bool manyPools) {
        std::vector<std::thread> running;
        std::atomic<int> started{0};
        for (int t = 0; t < threads; t++)
            running.emplace_back([&, manyPools] {
                void *b = pool->ops->Alloc(pool, 3000, 0);
                ASSERT_NE(b, nullptr);
                if (manyPools)
                    for (QVPool *o : others)
                        o->ops->Free(o, o->ops->Alloc(o, 16, 0));
                pool->ops->Free(pool, b);
                started++;
                // Every thread of the generation holds its share at once.
                while (started.load() < threads)
                    std::this_thread::yield();
            });
        for (auto &t : running)
            t.join();
    };
    generation(16, true);
    uint64_t held;
    qvkPoolFootprint(pool, &held);
    for (int round = 0; round < 5; round++)
        generation(16, round % 2 == 0);
    uint64_t after;
    qvkPoolFootprint(pool, &after);
    EXPECT_EQ(after, held);
    expectLive(pool, 0, 0);
    for (QVPool *o : others)
        o->ops->Destroy(o);
    pool->ops->Destroy(pool);
}

} // namespace
