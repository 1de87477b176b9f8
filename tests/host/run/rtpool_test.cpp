// Allocators that never hand back null: each reports its code, releases a
// held lock and unwinds with 0x817ff30a when its pool is exhausted.
#include <cstring>
#include <functional>
#include <thread>
#include <string>

#include <gtest/gtest.h>

#include "core/comp.h"
#include "host/names/names.h"
#include "host/run/pkgobj.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;

// Makes the allocators fail one at a time and checks where control lands, which error was reported
// and whether a held lock was released. The failure tests first arm a recovery point, then set a
// pool to fail, then call, because on the block's own thread a failing call does not come back.
// Other tests cover the copies made on success, the text and length limit of pool names, and the
// creation parameters worked out from a size hint. The exported kernel handle is state shared by
// the whole process, so a test that swaps in a changed copy puts the real one back before it
// checks anything.
const QVChar kName[] = {'v', 0};

// One row per way to run out of memory. compileTime picks which recovery point is armed, the
// compilation's or the execution block's, and holdsLock says whether the call passes the lock and
// so owes one release.
struct OomCase {
    const char *allocator;
    QVStatus report;
    bool compileTime;
    bool holdsLock;
    // Makes the pool under test fail and calls the allocator.
    std::function<void(RunEnv &, comp *, TestPool &, CountingLock &)> call;
};

TEST(OutOfMemory, EveryAllocatorReportsAndUnwinds)
{
    // Static, so that the lambdas below can name the table without capturing it, and so that the
    // fields not set here start as zero.
    static Sym var;
    static Sym *bucket[1] = {&var};
    static htbl table;
    var.name = const_cast<QVChar *>(kName);
    var.namelen = 1;
    var.kind = VEXA_SymVar;
    var.type = VEXA_TypeDouble;
    table.buckets = bucket;
    table.nbuckets = 1;

    const OomCase cases[] = {
        {"qved_allocr", VEXA_MSG_NOMEM, false, true,
         [](RunEnv &e, comp *, TestPool &p, CountingLock &l) {
             // A count of 1 makes the very next allocation from this pool fail.
             qvkPoolFailAfter(p.pool, 1);
             qved_allocr(e.vexa(), e.gcb(), p.pool, 16, QVM_ZERO, &l.lock);
         }},
        {"qved_allocg", VEXA_MSG_NOMEM, false, false,
         [](RunEnv &e, comp *, TestPool &p, CountingLock &) {
             qvkPoolFailAfter(p.pool, 1);
             qved_allocg(e.vexa(), e.gcb(), p.pool, 16, 0);
         }},
        {"qved_alloc", QV_NOMEM, true, false,
         [](RunEnv &, comp *c, TestPool &p, CountingLock &) {
             qvkPoolFailAfter(p.pool, 1);
             qved_alloc(c, p.pool, 16, 0);
         }},
        {"qved_strdup", QV_NOMEM, true, false,
         [](RunEnv &, comp *c, TestPool &p, CountingLock &) {
             qvkPoolFailAfter(p.pool, 1);
             qved_strdup(c, p.pool, kName);
         }},
        {"qved_strndup", QV_NOMEM, true, false,
         [](RunEnv &, comp *c, TestPool &p, CountingLock &) {
             qvkPoolFailAfter(p.pool, 1);
             qved_strndup(c, p.pool, kName, 1);
         }},
        {"qved_allocscope growth", QV_NOMEM, false, false,
         [](RunEnv &e, comp *, TestPool &p, CountingLock &) {
             // The scope stack grows in the execution pool, not in the pool passed to the push, so
             // that is the one made to fail. The stack is empty here, so the first push has to
             // grow it.
             qvkPoolFailAfter(e.execPool.pool, 1);
             qved_allocscope(e.vexa(), e.gcb(), p.pool, nullptr, kName, 1, 0);
         }},
        {"qved_debvars record", QV_NOMEM, false, false,
         [](RunEnv &e, comp *, TestPool &p, CountingLock &) {
             // The push must come before the failure is set. The table holds one double variable,
             // so qved_debvars has one record to build.
             qved_allocscope(e.vexa(), e.gcb(), p.pool, &table, kName, 1, 0);
             qvkPoolFailAfter(e.instancePool.pool, 1);
             qved_debvars(e.vexa(), e.gcb());
         }},
        {"qved_debvars name", QV_NOMEM, false, false,
         [](RunEnv &e, comp *, TestPool &p, CountingLock &) {
             qved_allocscope(e.vexa(), e.gcb(), p.pool, &table, kName, 1, 0);
             // The first allocation, the record, succeeds and the second, the copy of its name,
             // fails.
             qvkPoolFailAfter(e.instancePool.pool, 2);
             qved_debvars(e.vexa(), e.gcb());
         }},
        {"qved_allocpkg", VEXA_MSG_NOMEM, false, false,
         [](RunEnv &e, comp *, TestPool &, CountingLock &) {
             qvkPoolFailAfter(e.instancePool.pool, 2);
             qved_allocpkg(e.vexa(), e.gcb());
         }},
    };
    for (const OomCase &c : cases) {
        SCOPED_TRACE(c.allocator);
        // Each row gets a fresh environment; otherwise an earlier row's error or failing pool
        // would spoil the count of exactly one error below.
        RunEnv env;
        TestPool pool;
        CountingLock lock;
        comp cc = {};
        cc.vexa = env.vexa();
        comp *cp = &cc;
        QVStatus landed;
        auto call = [&] { c.call(env, cp, pool, lock); };
        if (c.compileTime)
            landed = runArmedAt(&cc.recovery, call);
        else
            landed = runArmed(env.gcb(), call);
        // The landing status is the same for every row; only the reported code differs between
        // rows.
        EXPECT_EQ(landed, VEXA_RC_NOMEM);
        auto errors = env.inst.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.report);
        EXPECT_EQ(lock.releases, c.holdsLock ? 1 : 0);
        // Pops the scope that the debugger-variable rows pushed before failing. On an empty stack
        // this does nothing, so every row can run it.
        qved_freescope(env.vexa(), env.gcb(), 1);
    }
}

// No recovery point is armed here. An unwind cannot cross from one thread's stack to another's, so
// the allocator returns null to its caller, still after releasing the lock.
TEST(OutOfMemory, ForeignThreadGetsNull)
{
    RunEnv env;
    TestPool pool;
    CountingLock lock;
    qvkPoolFailAfter(pool.pool, 1);
    // Starts as a non-null address, so that a null afterwards can only have come from the call.
    void *got = &lock;
    std::thread other([&] { got = qved_allocr(env.vexa(), env.gcb(), pool.pool, 8, 0, &lock.lock); });
    other.join();
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(lock.releases, 1);
}

TEST(CompileAllocation, Copies)
{
    RunEnv env;
    TestPool pool;
    comp cc = {};
    cc.vexa = env.vexa();
    const QVChar text[] = {'a', 'b', 'c', 0};
    const QVChar empty[] = {0};
    QVChar *copy = qved_strdup(&cc, pool.pool, text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, text, sizeof text), 0) << "terminator included";
    // An empty or a null source also gives null, so a null from qved_strdup does not by itself
    // mean that memory ran out.
    EXPECT_EQ(qved_strdup(&cc, pool.pool, empty), nullptr);
    EXPECT_EQ(qved_strdup(&cc, pool.pool, nullptr), nullptr);
    QVChar *two = qved_strndup(&cc, pool.pool, text, 2);
    EXPECT_EQ(two[0], 'a');
    EXPECT_EQ(two[1], 'b');
    auto *zeroed = static_cast<unsigned char *>(qved_alloc(&cc, pool.pool, 64, QVM_ZERO));
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(zeroed[i], 0);
}

TEST(PoolNames, BlockAndParts)
{
    char buf[VEXA_POOLNAME_CAP];
    // There is no object at this address; the name may use the pointer's value but must not read
    // through it.
    auto *gcb = reinterpret_cast<const VEXAC_EXEC *>(uintptr_t(0xabc123));
    size_t n = qved_poolName(buf, gcb, "prog", "");
    // The address is padded to 16 upper-case hex digits, and the empty second part still leaves
    // the bar before it.
    EXPECT_STREQ(buf, "YALD|0x0000000000ABC123|prog|");
    EXPECT_EQ(n, std::strlen(buf));
}

TEST(PoolNames, LongNamesAreCut)
{
    char buf[VEXA_POOLNAME_CAP];
    // The head is 24 characters long. A first part of 997 plus the closing bar gives 24 + 997 + 1
    // = 1022, which is kept whole; 998 would give 1023 and is cut back to 1022.
    const std::string head = "YALD|0x0000000000000001|";
    struct Case {
        size_t part1;
        size_t want;
        bool cut;
    } cases[] = {
        {1022 - head.size() - 1, 1022, false}, // exactly 1022: kept
        {1023 - head.size() - 1, 1022, true},  // reaches 1023: cut
        {3000, 1022, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part1);
        std::string p1(c.part1, 'a');
        size_t n = qved_poolName(buf, reinterpret_cast<const VEXAC_EXEC *>(uintptr_t(1)),
                                 p1.c_str(), "");
        EXPECT_EQ(n, c.want);
        EXPECT_EQ(std::strlen(buf), c.want);
        // A cut name ends in four dots within the 1022 characters, while the name that just fits
        // ends in "aaa|".
        EXPECT_EQ(std::string(buf).substr(c.want - 4) == "....", c.cut);
    }
}

// Records the parameters of pool creation, then creates the pool.
QVHandle *gRealKernel;
QVPoolParms gSeen;
// The name is kept as text of its own, since the copied struct holds only a pointer to the
// caller's characters.
std::string gSeenName;
QVPool *recordingPoolCreate(const QVPoolParms *parms)
{
    gSeen = *parms;
    gSeenName = parms->name ? parms->name : "";
    // Goes through the saved handle; going through the exported one would call this function again
    // without end.
    return gRealKernel->PoolCreate(parms);
}

TEST(MakePool, SizeHintSetsInitialSize)
{
    RunEnv env;
    gRealKernel = Exported_QVHandle;
    // A copy of the whole table, so that every entry except PoolCreate still behaves as usual.
    QVHandle recording = *gRealKernel;
    recording.PoolCreate = recordingPoolCreate;
    Exported_QVHandle = &recording;
    QVPool *a = qved_makepool(env.vexa(), env.gcb(), 100, "data", "x");
    QVPoolParms withHint = gSeen;
    std::string nameA = gSeenName;
    QVPool *b = qved_makepool(env.vexa(), env.gcb(), 0, "", "");
    QVPoolParms noHint = gSeen;
    // Restored before the first ASSERT, because a failed ASSERT returns at once and would leave
    // the exported pointer aimed at a dead local.
    Exported_QVHandle = gRealKernel;

    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(withHint.flags, QVPOOL_INITSIZE);
    // The initial size is four times the hint, 100 giving 400. A hint of 0 sets neither the flag
    // nor a size.
    EXPECT_EQ(withHint.initsize, 400u);
    EXPECT_EQ(noHint.flags, 0u);
    EXPECT_EQ(noHint.initsize, 0u);
    char want[VEXA_POOLNAME_CAP];
    qved_poolName(want, env.gcb(), "data", "x");
    EXPECT_EQ(nameA, want);
    void *block = a->ops->Alloc(a, 32, 0);
    EXPECT_NE(block, nullptr);
    a->ops->Destroy(a);
    b->ops->Destroy(b);
}

QVPool *failingPoolCreate(const QVPoolParms *) { return nullptr; }

TEST(MakePool, FailureReportsAndUnwinds)
{
    RunEnv env;
    QVHandle *real = Exported_QVHandle;
    QVHandle failing = *real;
    failing.PoolCreate = failingPoolCreate;
    Exported_QVHandle = &failing;
    QVStatus landed = runArmed(env.gcb(), [&] { qved_makepool(env.vexa(), env.gcb(), 8, "a", "b"); });
    // Control comes back here by way of the recovery point, so the restore runs even though
    // qved_makepool did not return.
    Exported_QVHandle = real;
    EXPECT_EQ(landed, VEXA_RC_NOMEM);
    auto errors = env.inst.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, VEXA_MSG_NOMEM);
}

} // namespace
