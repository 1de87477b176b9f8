// What generated prologue code runs first: indicator slots, the static
// block, and the execution block of a package object.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/run/exec_start.h"
#include "run_env.h"
#include "runtime/vexa_dni.h"
#include "core/vexa_threads.h"
#include "core/value_types.h"

namespace {

using namespace yaldtest;

TEST(InitInd, FixedSlotsThenFill)
{
    int8_t ind[40];
    // The value 7 is none of the expected results, so a slot left unset, or one written past the
    // count, shows up.
    std::memset(ind, 7, sizeof ind);
    qved_initind(ind, 36, -88);
    const int8_t fixed[4] = {0, -1, -89, -88};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ind[i], fixed[i]) << i;
    // The 26 letters take slots 4 to 29: 'A' is -87 in slot 4 and 'Z' is -87 + 25 = -62 in slot
    // 29.
    for (int i = 4; i < 30; i++)
        EXPECT_EQ(ind[i], -87 + (i - 4)) << "missing ." << char('A' + i - 4);
    for (int i = 30; i < 36; i++)
        EXPECT_EQ(ind[i], -88);
    EXPECT_EQ(ind[36], 7) << "nothing past the count";
}

TEST(InitGcb, LinksTheStaticBlock)
{
    TestInstance t;
    TestExec e;
    qved_initgcb(t.vexa(), e.gcb);
    EXPECT_EQ(e.gcb->static_gcb, &t.vexa()->staticExec);
    EXPECT_EQ(t.vexa()->staticExec.nthreads, 0u) << "outside a thread set nothing changes";
}

// The count in the instance is compared with the set's before the lock is taken. The first call
// changes it from 0 to 4 under the lock, the next three find 4 and leave the lock alone, and
// lowering the set to 2 takes it a second time.
TEST(InitGcb, ThreadCountFollowsTheThreadSetUnderItsLock)
{
    TestInstance t;
    CountingLock lock;
    VEXA_THREADSET set = {};
    set.lock = &lock.lock;
    set.n = 4;
    // Both vectors get their full size here and never grow, so the addresses stored in the blocks
    // stay valid.
    std::vector<VEXA_THREAD> threads(4);
    std::vector<TestExec> blocks(4);
    for (int i = 0; i < 4; i++) {
        threads[i].set = &set;
        threads[i].threadId = i;
        blocks[i].gcb->thread = &threads[i];
    }
    qved_initgcb(t.vexa(), blocks[0].gcb);
    EXPECT_EQ(t.vexa()->staticExec.nthreads, 4u);
    EXPECT_EQ(lock.acquires, 1);
    EXPECT_EQ(lock.releases, 1);
    for (int i = 1; i < 4; i++)
        qved_initgcb(t.vexa(), blocks[i].gcb);
    EXPECT_EQ(lock.acquires, 1) << "an equal count takes no lock";
    set.n = 2;
    qved_initgcb(t.vexa(), blocks[1].gcb);
    EXPECT_EQ(t.vexa()->staticExec.nthreads, 2u);
    EXPECT_EQ(lock.releases, 2);
}

// Neither callback is run by the test; they only supply addresses to compare with what the child
// block stores.
void destroyEntry(void *) {}
void terminateEntry(void *) {}

TEST(InitExec, ChildTakesFromParent)
{
    // Two separate instances show which one a field comes from: parent_vexa must be the parent's,
    // while rt_vector and rt_length must come from the instance the table names.
    TestInstance parentInst, packageInst;
    void *vector[3] = {};
    packageInst.vexa()->rtVector = vector;
    packageInst.vexa()->rtLength = 3;
    VEXA_DNI_TABLE table = {};
    table.vexa = packageInst.vexa();

    TestExec parent, child;
    VEXA_THREAD thread = {};
    int journal = 0;
    parent.gcb->flags = 0x21;
    parent.gcb->status = 0;
    parent.gcb->jnlh = &journal;
    parent.gcb->thread = &thread;
    parent.gcb->missing = -1.5;
    // A byte pattern makes the copy visible to memcmp. It is no real recovery point, so nothing
    // may unwind through either block while it is there.
    std::memset(&parent.gcb->recovery, 0x5a, sizeof parent.gcb->recovery);
    int cache = 0;
    VEXAC_STRING scratch = {};
    parent.gcb->transcoderCache = &cache;
    parent.gcb->scratch = &scratch;
    int link = 0;
    qved_initexec(parent.gcb, child.gcb, parentInst.vexa(), &table, &link, destroyEntry,
                  terminateEntry);
    VEXAC_EXEC *c = child.gcb;
    EXPECT_EQ(c->flags, 0x21);
    EXPECT_EQ(c->jnlh, &journal);
    EXPECT_EQ(c->thread, &thread);
    EXPECT_EQ(c->missing, -1.5);
    EXPECT_EQ(c->tthread, parent.gcb->tthread);
    EXPECT_EQ(std::memcmp(&c->recovery, &parent.gcb->recovery, sizeof c->recovery), 0);
    EXPECT_EQ(c->transcoderCache, &cache) << "string state is the parent's";
    EXPECT_EQ(c->scratch, &scratch);
    EXPECT_EQ(c->cpkg.parent_gcb, parent.gcb);
    EXPECT_EQ(c->cpkg.parent_vexa, parentInst.vexa());
    EXPECT_EQ(c->cpkg.link, &link);
    EXPECT_EQ(c->pkgprog, &table);
    EXPECT_EQ(c->pkgdestroy, &destroyEntry);
    EXPECT_EQ(c->pkgterminate, &terminateEntry);
    EXPECT_EQ(c->rt_vector, vector) << "the linkage of the package program's instance";
    EXPECT_EQ(c->rt_length, 3);
    // Asked for the block of a package object, qved_getgcb answers with the parent's block, not
    // the child's own.
    EXPECT_EQ(qved_getgcb(c), parent.gcb);
    // The made-up pattern is wiped from the parent's block once the checks are done.
    std::memset(&parent.gcb->recovery, 0, sizeof parent.gcb->recovery);
}

} // namespace
