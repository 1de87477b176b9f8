// Releasing the package instance a reference holds.
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/run/pkgobj.h"
#include "run_env.h"
#include "runtime/vexa_dni.h"

namespace {

using namespace yaldtest;

// Records the order of the entry calls. It is global because the entries are plain function
// pointers and cannot capture anything.
std::vector<const char *> gCalls;
void destroyEntry(void *) { gCalls.push_back("destroy"); }
void terminateEntry(void *) { gCalls.push_back("terminate"); }

TEST(FreePackage, TerminatorDestructorBlockAndRecord)
{
    // The third row asks for the terminator but has none set, so just the destructor runs; it also
    // keeps the reference, which leaves the record readable.
    struct Case {
        int runTerminator, freeReference;
        bool withTerminator;
        std::vector<const char *> calls;
    } cases[] = {
        {1, 1, true, {"terminate", "destroy"}},
        {0, 1, true, {"destroy"}},
        {1, 0, false, {"destroy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.runTerminator << c.freeReference);
        gCalls.clear();
        RunEnv env;
        VEXAC_OBJ_EXEC *obj = qved_allocpkg(env.vexa(), env.gcb());
        obj->e->pkgdestroy = destroyEntry;
        obj->e->pkgterminate = c.withTerminator ? terminateEntry : nullptr;
        qved_freepkg(env.vexa(), obj, c.runTerminator, c.freeReference);
        EXPECT_EQ(gCalls.size(), c.calls.size());
        // Bounded by both sizes, as the failed size check above does not stop the test.
        for (size_t i = 0; i < gCalls.size() && i < c.calls.size(); i++)
            EXPECT_STREQ(gCalls[i], c.calls[i]);
        if (c.freeReference) {
            // No blocks left means that the record is gone too, so obj must not be read in this
            // branch.
            EXPECT_EQ(env.instancePool.blocks(), 0u);
        } else {
            EXPECT_EQ(obj->e, nullptr);
            EXPECT_EQ(env.instancePool.blocks(), 1u) << "the record stays";
        }
    }
}

} // namespace
