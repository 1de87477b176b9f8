// Execution of a compiled module: a unit written here through the code
// generator stands in for a generated one.  Its entry points note what ran
// and, by the test's mode, unwind through their own frames to the block's
// recovery point, finish, or wait for a cancellation from another thread.
#include "driver_env.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/runtime/qvcg.h>

#include "host/cg_link.h"
#include "core/vexac_exec.h"
#include "driver/compile/compile.h"
#include "driver/exec/exec.h"
#include "host/host.h"
#include "host/kernel_access.h"
#include "vexa_test_env.h"

namespace {

using drivertest::Factory;

// The public head of the block as the unit declares it.
static_assert(offsetof(VEXAC_EXEC, status) == 4 && offsetof(VEXAC_EXEC, missing) == 40 &&
                  offsetof(VEXAC_EXEC, tthread) == 72,
              "the unit's view of the block");

// kUnit compares t_mode() with bare numbers, from 1 for kUnwindInit to 5 for kFailPrologue, so a
// change of order here must be made there too.
enum Mode { kPlain, kUnwindInit, kUnwindRun37e, kUnwindEpilogue, kWaitForCancel, kFailPrologue };

// The compiled unit reaches this state only through the t_ functions; SetUp resets it, so nothing
// carries over between tests.
std::vector<std::string> gRan;
Mode gMode = kPlain;
// Atomic because the cancelling thread writes it while run polls its address.
std::atomic<int64_t> gCancel{0};
// With 3, the first two calls of run leave the status alone and the third sets 6, on which the
// loop returns VEXA_DONE.
int gRunsBeforeDone = 3;

extern "C" void t_note(const char *what) { gRan.emplace_back(what); }
extern "C" int t_mode(void) { return gMode; }
extern "C" int t_runs(void) { return gRunsBeforeDone; }
extern "C" void *t_cancelWord(void) { return &gCancel; }
// Keep locals with destructors out of this function: the jump to the recovery point may pass over
// them.
extern "C" void t_unwind(void *gcb, int code)
{
    qved_ljmp_gcb(static_cast<VEXAC_EXEC *>(gcb), static_cast<QVStatus>(code));
}

// G must match the head of VEXAC_EXEC byte for byte, since the unit writes g->status and reads
// g->tthread straight from the real block. Entries return nothing and report through g->status.
// The static calls belongs to the module and outlives a block, so _prologue sets it back to 0.
const char kUnit[] = R"(
typedef struct G { int flags; int status; void *jnlh; void *thread; void **rt_vector;
                   int rt_length; double missing; signed char *ind; void *pdv; long rows;
                   void *tthread; } G;
void t_note(const char *);
int t_mode(void);
int t_runs(void);
void *t_cancelWord(void);
void t_unwind(void *, int);
int qved_iscancel(void *, void *);
static int calls;
void _prologue(G *g) { t_note("_prologue"); calls = 0; if (t_mode() == 5) g->status = 9; }
void init(G *g) { t_note("init"); if (t_mode() == 1) t_unwind(g, 2); }
void run(G *g)
{
    t_note("run");
    if (t_mode() == 2) t_unwind(g, 0x817ff37e);
    if (t_mode() == 4) {
        while (!qved_iscancel(g->tthread, t_cancelWord())) { }
        g->status = 7;
        return;
    }
    if (++calls >= t_runs()) g->status = 6;
}
void term(G *g) { t_note("term"); }
void _epilogue(G *g) { t_note("_epilogue"); if (t_mode() == 3) t_unwind(g, 5); }
)";

// Holds one instance and at most one block at a time. A test loads a unit, creates a block on it
// and executes entries by name; teardown goes the other way, block, instance, factory.
class Exec : public Factory {
protected:
    void SetUp() override
    {
        Factory::SetUp();
        gRan.clear();
        gMode = kPlain;
        gCancel = 0;
        gRunsBeforeDone = 3;
        v = create();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(qved_prepareCompile(v), 0u);
    }
    void TearDown() override
    {
        // A test that destroyed its block left gcb null, because vexaDestroyExec clears the
        // pointer, so the block is not destroyed twice.
        if (gcb != nullptr) {
            EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
        }
        vexaDestroy(v);
        Factory::TearDown();
    }
    // Compiles the hand unit into the instance, as code generation would.
    void loadUnit()
    {
        QVCGSession *s = qved_cgSessionCreate(v->qvcgExt);
        ASSERT_NE(s, nullptr);
        // Functions the unit merely declares are bound by name before Compile; a new one needs a
        // declaration in kUnit and a line here.
        s->ops->BindSymbol(s, "t_note", reinterpret_cast<void *>(&t_note));
        s->ops->BindSymbol(s, "t_mode", reinterpret_cast<void *>(&t_mode));
        s->ops->BindSymbol(s, "t_runs", reinterpret_cast<void *>(&t_runs));
        s->ops->BindSymbol(s, "t_cancelWord", reinterpret_cast<void *>(&t_cancelWord));
        s->ops->BindSymbol(s, "t_unwind", reinterpret_cast<void *>(&t_unwind));
        s->ops->BindSymbol(s, "qved_iscancel", reinterpret_cast<void *>(&qved_iscancel));
        s->ops->AddText(s, QVCG_TEXT_FRAGMENT, kUnit, -1);
        QVCGModule *m = s->ops->Compile(s, nullptr, "hand_unit");
        ASSERT_NE(m, nullptr);
        // The fixture keeps no pointer of its own to the session or the module; from here they
        // belong with v.
        v->cgSession = s;
        v->compiledModule = m;
    }
    // The length passed is in characters, not bytes: 4 for "init".
    QVStatus execute(const char *name)
    {
        std::u32string n = yaldtest::qv(name);
        return vexaExecute(v, gcb, reinterpret_cast<const QVChar *>(n.data()), (int64_t)n.size());
    }
    // Creating the block runs no entry of the unit; _prologue is first noted when init is
    // executed.
    void makeBlock()
    {
        loadUnit();
        ASSERT_EQ(vexaCreateExec(v, &gcb, nullptr, nullptr), 0u);
        ASSERT_NE(gcb, nullptr);
    }

    VEXA_INT *v = nullptr;
    VEXAC_EXEC *gcb = nullptr;
};

TEST_F(Exec, AWholeRunCallsPrologueInitRunTermAndEpilogue)
{
    makeBlock();
    EXPECT_EQ(gcb->jnlh, v->diagJnl);
    EXPECT_EQ(gcb->static_gcb, &v->staticExec);
    EXPECT_NE(gcb->stringContext, nullptr);
    EXPECT_EQ(gcb->tthread, yaldtest::kernel()->CurrentTask());
    EXPECT_EQ(v->lastExec, gcb);
    EXPECT_EQ(execute("init"), 0u);
    // Starts at -1 so that the 0 expected below must have been written by the loop.
    int32_t early = -1;
    EXPECT_EQ(vexaExecuteRunLoop(v, gcb, &early), (QVStatus)VEXA_DONE);
    EXPECT_EQ(early, 0);
    // The program finished: "term" runs with status OK and says DONE.
    EXPECT_EQ(execute("term"), (QVStatus)VEXA_DONE);
    // Only init and term were asked for by name: _prologue comes ahead of init, _epilogue follows
    // term, and the three runs are gRunsBeforeDone.
    EXPECT_EQ(gRan, (std::vector<std::string>{"_prologue", "init", "run", "run", "run", "term", "_epilogue"}));
    EXPECT_TRUE(gcb->flags & VEXAC_EXEC_EPI_CALLED);
    EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
    EXPECT_EQ(gcb, nullptr);
    EXPECT_EQ(v->lastExec, nullptr);
}

TEST_F(Exec, UnwindsEndTheirEntryWithTheEpilogueRules)
{
    const struct {
        Mode mode;
        const char *entry;
        QVStatus result;
        std::vector<std::string> ran;
        // Whether VEXAC_EXEC_EPI_CALLED is set once the entry has ended.
        bool marked;
    } cases[] = {
        // Status 2 from init: "_epilogue" runs once and 2 comes back.
        {kUnwindInit, "init", 2u, {"_prologue", "init", "_epilogue"}, true},
        // 0x817ff37e only marks the block.
        {kUnwindRun37e, "run", 0x817ff37eu, {"run"}, true},
        // A failure inside "_epilogue" never runs it again.
        {kUnwindEpilogue, "_epilogue", 5u, {"_epilogue"}, false},
        // A failed prologue stops "init" before it runs.
        {kFailPrologue, "init", 9u, {"_prologue"}, false},
    };
    // One module serves all the cases, while each case gets a new block and so starts with the
    // flag clear.
    loadUnit();
    for (const auto &k : cases) {
        gRan.clear();
        gMode = k.mode;
        ASSERT_EQ(vexaCreateExec(v, &gcb, nullptr, nullptr), 0u);
        EXPECT_EQ(execute(k.entry), k.result) << k.entry;
        EXPECT_EQ(gRan, k.ran) << k.entry;
        EXPECT_EQ((gcb->flags & VEXAC_EXEC_EPI_CALLED) != 0, k.marked) << k.entry;
        // "term" after an epilogue that ran never runs it a second time.
        if (k.marked) {
            gRan.clear();
            gMode = kPlain;
            // The status is not checked here, only that no _epilogue follows term.
            execute("term");
            EXPECT_EQ(gRan, std::vector<std::string>{"term"}) << k.entry;
        }
        EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
    }
}

// The same unwind marks the block when run is executed by name, but not when it comes through the
// loop. Init is not executed, so run is the one entry noted.
TEST_F(Exec, AnUnwindInTheRunLoopIsEarlyAndLeavesTheBlockUnmarked)
{
    makeBlock();
    gMode = kUnwindRun37e;
    int32_t early = 0;
    EXPECT_EQ(vexaExecuteRunLoop(v, gcb, &early), 0x817ff37eu);
    EXPECT_EQ(early, 1);
    EXPECT_FALSE(gcb->flags & VEXAC_EXEC_EPI_CALLED);
    EXPECT_EQ(gRan, std::vector<std::string>{"run"});
}

TEST_F(Exec, AnotherThreadCancelsARunningLoop)
{
    makeBlock();
    gMode = kWaitForCancel;
    // The delay lets the loop get into run first, but the result does not depend on it: the word
    // stays set, so a late run sees it at once, sets status 7 and returns. As run returns
    // normally, early is 0.
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gCancel = 1;
    });
    int32_t early = -1;
    QVStatus st = vexaExecuteRunLoop(v, gcb, &early);
    canceller.join();
    EXPECT_EQ(st, (QVStatus)VEXA_CANCEL);
    EXPECT_EQ(early, 0);
}

TEST_F(Exec, AMissingEntryIsReported)
{
    makeBlock();
    EXPECT_EQ(execute("nosuch"), 4u);
    EXPECT_TRUE(recorder.reported(0x817ff393u));
    EXPECT_EQ(vexaExecute(v, gcb, nullptr, 0), 4u);
}

TEST_F(Exec, BlocksNeedAModuleAndATask)
{
    // A non-null start value, never dereferenced, shows that the failed call itself sets the
    // pointer to null.
    VEXAC_EXEC *out = reinterpret_cast<VEXAC_EXEC *>(&out);
    EXPECT_EQ(vexaCreateExec(v, &out, nullptr, nullptr), 4u) << "nothing compiled";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vexaCreateExec(nullptr, &out, nullptr, nullptr), 4u);
    EXPECT_EQ(vexaCreateExec(v, nullptr, nullptr, nullptr), 4u);
    VEXAC_EXEC *none = nullptr;
    EXPECT_EQ(vexaDestroyExec(v, &none), 0u);
    EXPECT_EQ(vexaDestroyExec(v, nullptr), 0u);
}

// The unit has create but no run. The same module is refused while packageFullName is null and
// accepted once it is set, with runEntry left null.
TEST_F(Exec, APackageBlockNeedsNoRun)
{
    QVCGSession *s = qved_cgSessionCreate(v->qvcgExt);
    ASSERT_NE(s, nullptr);
    s->ops->AddText(s, QVCG_TEXT_FRAGMENT, "int create(void *g) { return 0; }\n", -1);
    QVCGModule *m = s->ops->Compile(s, nullptr, "package_unit");
    ASSERT_NE(m, nullptr);
    v->cgSession = s;
    v->compiledModule = m;
    EXPECT_EQ(vexaCreateExec(v, &gcb, nullptr, nullptr), 4u) << "a data program needs run";
    EXPECT_TRUE(recorder.reported(0x817ff393u));
    ASSERT_EQ(vexaDestroyExec(v, &gcb), 0u);
    QVString name = {nullptr, nullptr, 0};
    v->packageFullName = &name;
    EXPECT_EQ(vexaCreateExec(v, &gcb, nullptr, nullptr), 0u);
    EXPECT_EQ(gcb->runEntry, nullptr);
    // The name is a local of this test and v outlives it until TearDown, so the pointer is taken
    // back before the test returns.
    v->packageFullName = nullptr;
}

} // namespace
