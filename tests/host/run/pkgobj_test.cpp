// Package objects: creation, reference counts, and release exactly once
// when the count reaches 0.
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/run/pkgobj.h"
#include "run_env.h"
#include "runtime/vexa_dni.h"

namespace {

struct FreeCall {
    void *vexa;
    VEXAC_OBJ_EXEC *ref;
    int runTerminator;
    int freeReference;
};
// The release function below has no parameter for a test's own data, so its calls are collected in
// a global that SetUp empties before each test.
std::vector<FreeCall> gFreed;

} // namespace

// Stands in for the package layer's release: records each call.
extern "C" void qved_freepkg(void *vexa, VEXAC_OBJ_EXEC *ref, int runTerminator,
                             int freeReference)
{
    // Nothing is freed here, which is why the tests can still read the count of an object after
    // its release.
    gFreed.push_back({vexa, ref, runTerminator, freeReference});
}

namespace {

using namespace yaldtest;

class PackageObjects : public testing::Test {
protected:
    void SetUp() override { gFreed.clear(); }
    RunEnv env;
    VEXAC_OBJ_EXEC *make() { return qved_allocpkg(env.vexa(), env.gcb()); }
};

// A new object has a count of 0: the caller's first qved_objupdate or qved_objinc makes it a held
// reference. Serials are the instance counter after its increment, so a counter at n gives n + 1
// and then n + 2.
TEST_F(PackageObjects, NewObject)
{
    uint32_t counter = env.vexa()->pkgObjCounter;
    VEXAC_OBJ_EXEC *a = make();
    VEXAC_OBJ_EXEC *b = make();
    EXPECT_EQ(a->refcount, 0);
    EXPECT_EQ(a->vexa, env.vexa());
    EXPECT_EQ(a->serial, counter + 1);
    EXPECT_EQ(b->serial, counter + 2);
    ASSERT_NE(a->e, nullptr);
    EXPECT_NE(a->e, b->e);
    EXPECT_EQ(a->e->pool, env.instancePool.pool);
    EXPECT_EQ(a->e->flags, 0);
    EXPECT_EQ(a->e->cpkg.parent_gcb, nullptr);
    // Two objects with one execution block each make the four blocks.
    EXPECT_EQ(env.instancePool.blocks(), 4u) << "objects and blocks come from the instance pool";
}

TEST_F(PackageObjects, ReleasedOnceWhenTheLastReferenceGoes)
{
    VEXAC_OBJ_EXEC *first = nullptr, *second = nullptr;
    VEXAC_OBJ_EXEC *obj = qved_objupdate(env.vexa(), &first, make());
    EXPECT_EQ(first, obj);
    EXPECT_EQ(obj->refcount, 1);
    // Copying the pointer does not count as a reference; the qved_objinc after it does.
    second = first;
    qved_objinc(second);
    EXPECT_EQ(obj->refcount, 2);
    // The count goes from 2 to 1, so the pointer passed in is left as it is. Only the call that
    // brings the count to 0 clears its pointer and releases the object.
    qved_objdec(env.vexa(), &first);
    EXPECT_EQ(obj->refcount, 1);
    EXPECT_EQ(first, obj) << "a reference still counted is kept";
    EXPECT_TRUE(gFreed.empty());
    qved_objdec(env.vexa(), &second);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(gFreed.size(), 1u);
    EXPECT_EQ(gFreed[0].ref, obj);
    EXPECT_EQ(gFreed[0].vexa, env.vexa());
    EXPECT_EQ(gFreed[0].runTerminator, 1);
    EXPECT_EQ(gFreed[0].freeReference, 1);
    qved_objdec(env.vexa(), &second);
    qved_objdec(env.vexa(), nullptr);
    EXPECT_EQ(gFreed.size(), 1u) << "a cleared reference releases nothing";
}

TEST_F(PackageObjects, UpdateMovesTheReference)
{
    VEXAC_OBJ_EXEC *ref = nullptr;
    VEXAC_OBJ_EXEC *a = make();
    VEXAC_OBJ_EXEC *b = make();
    qved_objupdate(env.vexa(), &ref, a);
    EXPECT_EQ(qved_objupdate(env.vexa(), &ref, a), a);
    EXPECT_EQ(a->refcount, 1) << "same object: down to 0 and back to 1";
    EXPECT_TRUE(gFreed.empty());
    // The old object loses its reference and is released at 0, then the new one is counted.
    // Passing null as the new object, as below, does the first half only.
    EXPECT_EQ(qved_objupdate(env.vexa(), &ref, b), b);
    EXPECT_EQ(b->refcount, 1);
    ASSERT_EQ(gFreed.size(), 1u);
    EXPECT_EQ(gFreed[0].ref, a);
    EXPECT_EQ(qved_objupdate(env.vexa(), &ref, nullptr), nullptr);
    EXPECT_EQ(ref, nullptr);
    ASSERT_EQ(gFreed.size(), 2u);
    EXPECT_EQ(gFreed[1].ref, b);
}

// The count still drops from 1 to 0 and the pointer is replaced, but with no instance to hand on,
// qved_freepkg is not called.
TEST_F(PackageObjects, UpdateWithoutInstanceReleasesNothing)
{
    VEXAC_OBJ_EXEC *ref = nullptr;
    VEXAC_OBJ_EXEC *a = make();
    qved_objupdate(env.vexa(), &ref, a);
    qved_objupdate(nullptr, &ref, nullptr);
    EXPECT_EQ(a->refcount, 0);
    EXPECT_TRUE(gFreed.empty());
}

// The two decrements differ at 0: qved_objdec2 leaves the count there and does nothing more, while
// qved_objdec also releases the object and clears the reference. Both accept a null.
TEST_F(PackageObjects, CountsNeverGoBelowZero)
{
    VEXAC_OBJ_EXEC *a = make();
    qved_objdec2(a);
    qved_objdec2(nullptr);
    qved_objinc(nullptr);
    EXPECT_EQ(a->refcount, 0);
    a->refcount = 2;
    qved_objdec2(a);
    qved_objdec2(a);
    EXPECT_EQ(a->refcount, 0);
    EXPECT_TRUE(gFreed.empty()) << "the second form never releases";
    VEXAC_OBJ_EXEC *ref = a;
    qved_objdec(env.vexa(), &ref);
    EXPECT_EQ(a->refcount, 0);
    EXPECT_EQ(gFreed.size(), 1u) << "a count already 0 is released";
    EXPECT_EQ(ref, nullptr);
}

} // namespace
