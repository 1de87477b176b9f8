/*
 * Checks that the string state of a run is built and torn down without leaks. qved_stringExecInit
 * puts a transcoder cache and a scratch string into the gcb, and qved_stringExecDestroy clears
 * both pointers. Two of the tests read the pool's live block count before init and again at the
 * end, so a block left behind fails them. SetUp runs the base class first, since that creates the
 * pool and sets inst.pool.
 */
#include <qvkernel/containers/qveai.h>

#include "test_extensions.h"

#include "string_fixture.h"

namespace {

using namespace strtest;

class StringExec : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        inst.qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
        inst.qveai = static_cast<QVEAIFactory *>(eai.interface(QVEAI_INTERFACE));
        ASSERT_NE(inst.qveaa, nullptr);
        ASSERT_NE(inst.qveai, nullptr);
    }

    uint64_t liveBlocks()
    {
        uint64_t blocks = 0, bytes = 0;
        qvkPoolStats(pool, &blocks, &bytes);
        return blocks;
    }

    yaldtest::LoadedExtension eaa{QVEAA_EXT_NAME}, eai{QVEAI_EXT_NAME};
};

TEST_F(StringExec, MakesTheCacheAndTheScratchStringAndFreesThem)
{
    yaldtest::TestExec ex;
    const uint64_t before = liveBlocks();
    ASSERT_EQ(qved_stringExecInit(&inst, ex.gcb), 0u);
    ASSERT_NE(ex.gcb->transcoderCache, nullptr);
    ASSERT_NE(ex.gcb->scratch, nullptr);
    VEXAC_STRING *scratch = ex.gcb->scratch;
    EXPECT_EQ(scratch->maxlen, 2147483647);
    EXPECT_EQ(scratch->pool, pool);
    EXPECT_EQ(scratch->vexa, &inst);
    EXPECT_EQ(scratch->gcb, nullptr);
    EXPECT_EQ(scratch->alloclen, 0);

    /* The scratch string grows like any varying string. */
    VEXAC_STRING &src = nchar(fixed(3), U"abc");
    qved_strmov(&src, scratch);
    EXPECT_EQ(value(*scratch), U"abc");
    // Three characters need only 3 units, yet alloclen goes from 0 to 6, so the buffer grows past
    // the current need.
    EXPECT_EQ(scratch->alloclen, 6);

    qved_stringExecDestroy(&inst, ex.gcb);
    EXPECT_EQ(ex.gcb->transcoderCache, nullptr);
    EXPECT_EQ(ex.gcb->scratch, nullptr);
    EXPECT_EQ(liveBlocks(), before);
}

TEST_F(StringExec, OutOfMemoryLeavesNothingBehind)
{
    yaldtest::TestExec ex;
    const uint64_t before = liveBlocks();
    qvkPoolFailAfter(pool, 1);
    // A failed init has to undo its own work: both pointers stay null and no destroy call follows
    // here.
    EXPECT_EQ(qved_stringExecInit(&inst, ex.gcb), VEXA_RC_NOMEM);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(ex.gcb->transcoderCache, nullptr);
    EXPECT_EQ(ex.gcb->scratch, nullptr);
    EXPECT_EQ(liveBlocks(), before);
}

TEST_F(StringExec, WithoutTheArrayExtensionThereIsNoCache)
{
    yaldtest::TestExec ex;
    // Cleared only after SetUp has required it, so init alone sees the null; the cache is
    // optional, the scratch string is not.
    inst.qveaa = nullptr;
    ASSERT_EQ(qved_stringExecInit(&inst, ex.gcb), 0u);
    EXPECT_EQ(ex.gcb->transcoderCache, nullptr);
    EXPECT_NE(ex.gcb->scratch, nullptr);
    qved_stringExecDestroy(&inst, ex.gcb);
}

} // namespace
