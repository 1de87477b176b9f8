/*
 * Exercises keyed tables and the iterators that walk them through the function tables that loaded
 * extensions hand out. The fixture fetches both factories and creates a pool before each test, and
 * most tests build a table of 8-byte keys and pointer values in that pool. Status codes tell new,
 * present, missing, full and out-of-memory cases apart, and lookups hand back the address of the
 * stored value rather than the value. Tables have to be destroyed before the pool they draw from,
 * and iterators before the table they walk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>

#include <qvkernel/containers/qveai.h>
#include <qvkernel/kernel/qvkboot.h>

#include "test_extensions.h"

namespace {

class Qveaa : public ::testing::Test {
protected:
    void SetUp() override
    {
        arrays = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
        iterators = static_cast<QVEAIFactory *>(eai.interface(QVEAI_INTERFACE));
        ASSERT_NE(arrays, nullptr);
        ASSERT_NE(iterators, nullptr);
        QVPoolParms pp{};
        pp.name = "qveaa test";
        pool = qvkHandle()->PoolCreate(&pp);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT stopped SetUp early, so the pool can still be null
        // here.
        if (pool)
            pool->ops->Destroy(pool);
    }

    /* 8-byte keys, pointer values: the shape of the transcoder cache. */
    QVEAA *pointerTable(QVPool *from)
    {
        QVEAAParms p{};
        // A fixed key size lets callers pass 0 as the key length. The capacity of 8 is no ceiling,
        // since the iterator test adds 100 entries to such a table.
        p.keySize = 8;
        p.capacity = 8;
        p.keyKind = 4;
        p.growth = 2;
        p.valueSize = 8;
        p.maxEntries = -1;
        return arrays->ops->Create(arrays, &p, from, "test table");
    }

    yaldtest::LoadedExtension eaa{QVEAA_EXT_NAME}, eai{QVEAI_EXT_NAME};
    QVEAAFactory *arrays = nullptr;
    QVEAIFactory *iterators = nullptr;
    QVPool *pool = nullptr;
};

struct Key {
    int32_t a, b;
};

TEST_F(Qveaa, AddFindPutRemove)
{
    QVEAA *t = pointerTable(pool);
    ASSERT_NE(t, nullptr);
    int x = 1, y = 2;
    void *px = &x, *py = &y;
    // The same two numbers swapped, so a table that ignored their order would confuse the keys.
    const Key k1{20, 27}, k2{27, 20};
    EXPECT_EQ(t->ops->Add(t, &k1, 0, &px, sizeof px), QVEAA_OK);
    // Spelling out the length of 8 must reach the entry that was stored with length 0.
    EXPECT_EQ(t->ops->Add(t, &k1, sizeof k1, &py, sizeof py), QVEAA_PRESENT);
    void *stored = nullptr;
    ASSERT_EQ(t->ops->Find(t, &k1, 0, &stored), QVEAA_OK);
    EXPECT_EQ(*static_cast<void **>(stored), &x); /* Add kept the first value */
    EXPECT_EQ(t->ops->Find(t, &k2, 0, &stored), QVEAA_NOTFOUND);
    EXPECT_EQ(t->ops->Put(t, &k1, 0, &py, sizeof py), QVEAA_OK);
    ASSERT_EQ(t->ops->Find(t, &k1, 0, &stored), QVEAA_OK);
    EXPECT_EQ(*static_cast<void **>(stored), &y);
    int added = -1;
    // stored points at the entry's value whether it was added or found. The second call offers &y,
    // yet the value stays &x.
    EXPECT_EQ(t->ops->FindOrAdd(t, &k2, 0, &px, sizeof px, &stored, &added), QVEAA_OK);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(t->ops->FindOrAdd(t, &k2, 0, &py, sizeof py, &stored, &added), QVEAA_OK);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(*static_cast<void **>(stored), &x);
    EXPECT_EQ(t->ops->Count(t), 2);
    EXPECT_EQ(t->ops->Remove(t, &k1, 0), QVEAA_OK);
    EXPECT_EQ(t->ops->Remove(t, &k1, 0), QVEAA_NOTFOUND);
    EXPECT_EQ(t->ops->Count(t), 1);
    t->ops->Destroy(t);
    // Starting at 1 makes the check fail if the call writes nothing. Zero blocks means Destroy
    // gave back everything, including what the removed entry held.
    uint64_t blocks = 1, bytes = 1;
    qvkPoolStats(pool, &blocks, &bytes);
    EXPECT_EQ(blocks, 0u);
}

TEST_F(Qveaa, KeysOfAnyLengthAndValuesOfAnySize)
{
    // keySize stays 0, so each call passes its own length. "alpha" is a prefix of "alphabet", and
    // only the lengths 5 and 8 keep them apart.
    QVEAAParms p{};
    p.maxEntries = 2;
    QVEAA *t = arrays->ops->Create(arrays, &p, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    const char big[40] = "a value longer than a pointer";
    EXPECT_EQ(t->ops->Add(t, "alpha", 5, big, sizeof big), QVEAA_OK);
    EXPECT_EQ(t->ops->Add(t, "alphabet", 8, "x", 2), QVEAA_OK);
    EXPECT_EQ(t->ops->Add(t, "beta", 4, "y", 2), QVEAA_FULL);
    void *stored = nullptr;
    ASSERT_EQ(t->ops->Find(t, "alpha", 5, &stored), QVEAA_OK);
    EXPECT_STREQ(static_cast<const char *>(stored), big);
    // The table already holds its limit of two entries, but replacing a value adds none, so Put
    // still succeeds.
    EXPECT_EQ(t->ops->Put(t, "alphabet", 8, big, sizeof big), QVEAA_OK); /* grows the entry */
    ASSERT_EQ(t->ops->Find(t, "alphabet", 8, &stored), QVEAA_OK);
    EXPECT_STREQ(static_cast<const char *>(stored), big);
    t->ops->Destroy(t);
}

TEST_F(Qveaa, OutOfMemoryLeavesTheArrayUnchanged)
{
    QVEAA *t = pointerTable(pool);
    ASSERT_NE(t, nullptr);
    void *v = this;
    const Key k{1, 2};
    qvkPoolFailAfter(pool, 1);
    EXPECT_EQ(t->ops->Add(t, &k, 0, &v, sizeof v), QVEAA_NOMEM);
    int added = -1;
    void *stored = nullptr;
    EXPECT_EQ(t->ops->FindOrAdd(t, &k, 0, &v, sizeof v, &stored, &added), QVEAA_NOMEM);
    qvkPoolFailAfter(pool, 0);
    // Neither failed call may leave a half-made entry behind, which a wrong count or a successful
    // Find would reveal.
    EXPECT_EQ(t->ops->Count(t), 0);
    EXPECT_EQ(t->ops->Find(t, &k, 0, &stored), QVEAA_NOTFOUND);
    EXPECT_EQ(t->ops->Add(t, &k, 0, &v, sizeof v), QVEAA_OK);
    t->ops->Destroy(t);
}

TEST_F(Qveaa, IteratorVisitsEveryEntryOnceInOrder)
{
    QVEAA *t = pointerTable(pool);
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < 100; ++i) {
        const Key k{i, -i};
        // The value repeats the key's first number, so the walk can check that keys and values
        // stay paired.
        void *v = reinterpret_cast<void *>(intptr_t(i));
        ASSERT_EQ(t->ops->Add(t, &k, 0, &v, sizeof v), QVEAA_OK);
    }
    // Removes 0, 3, ... 99, which is 34 keys, and leaves gaps among the 66 the iterator must still
    // visit.
    for (int32_t i = 0; i < 100; i += 3) {
        const Key k{i, -i};
        ASSERT_EQ(t->ops->Remove(t, &k, 0), QVEAA_OK);
    }
    QVEAI *it = iterators->ops->Create(iterators, t, "walk");
    ASSERT_NE(it, nullptr);
    std::vector<int32_t> seen;
    const void *key = nullptr;
    size_t keylen = 0;
    void *value = nullptr;
    while (it->ops->Next(it, &key, &keylen, &value) == QVEAA_OK) {
        EXPECT_EQ(keylen, 8u);
        Key k;
        std::memcpy(&k, key, sizeof k);
        EXPECT_EQ(intptr_t(*static_cast<void **>(value)), k.a);
        seen.push_back(k.a);
    }
    EXPECT_EQ(seen.size(), size_t(t->ops->Count(t)));
    // Keys went in ascending, so strictly rising output proves insertion order and rules out
    // duplicates.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int32_t v) { return v % 3 == 0; }), 0);
    // The walk has run to its end, and Reset must make entries available again.
    it->ops->Reset(it);
    EXPECT_EQ(it->ops->Next(it, &key, &keylen, &value), QVEAA_OK);
    it->ops->Destroy(it);
    t->ops->Destroy(t);
}

TEST_F(Qveaa, ExtensionsReportTheirVersions)
{
    for (QVExtension *e : {eaa.get(), eai.get()}) {
        uint64_t major = 0, minor = 0, revision = 0;
        EXPECT_EQ(e->ops->Version(e, &major, &minor, &revision), 0u);
        EXPECT_EQ(major, 1u);
        EXPECT_EQ(minor, 0u);
        EXPECT_EQ(revision, 3u);
    }
}

} // namespace
