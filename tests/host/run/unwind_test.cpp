// Unwinding to an execution block's recovery point: through frames of plain
// C, along the parent chain, never from a foreign thread, and never to a
// recovery point that is not armed.
//
// The frames an unwind crosses here hold nothing with a destructor.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/host.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// Arms a recovery point, unwinds to it from deeper calls and checks the status that arrives and
// what happened to the block's flags. The plain C frames come from this source, built while the
// test runs and loaded as a shared library. Each of its frames adds to a counter after its inner
// call returns, so a counter still at 0 proves that no frame was resumed. The remaining tests
// follow parent links, check what is reported, call from a second thread, and expect the process
// to stop when no recovery point is armed.
const char cSource[] =
    "int c_frames_finished = 0;\n"
    "void run_through_c(int depth, void (*cb)(void *), void *arg)\n"
    "{\n"
    "    volatile char frame[64];\n"
    "    frame[0] = (char)depth;\n"
    "    if (depth > 0)\n"
    "        run_through_c(depth - 1, cb, arg);\n"
    "    else\n"
    "        cb(arg);\n"
    "    c_frames_finished += frame[0] + 1;\n"
    "}\n";

using RunThroughC = void (*)(int, void (*)(void *), void *);

// Compiles the C source with the system compiler into a temporary folder.
void *loadCFrames()
{
    std::string dir = outputDir() + "/cframes";
    std::string mk = "mkdir -p '" + dir + "'";
    if (system(mk.c_str()) != 0)
        return nullptr;
    // The stream is a temporary that closes at the end of this statement, so the source is fully
    // on disk before the compiler reads it.
    std::ofstream(dir + "/frames.c") << cSource;
    std::string cmd = "cc -shared -fPIC -O1 -o '" + dir + "/libframes.so' '" + dir + "/frames.c'";
    if (system(cmd.c_str()) != 0)
        return nullptr;
    return dlopen((dir + "/libframes.so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Has C linkage because C code calls it through a plain function pointer. The call inside does not
// come back, so the C frames above it are abandoned.
extern "C" void unwindWithTwo(void *arg)
{
    qved_ljmp_gcb(static_cast<VEXAC_EXEC *>(arg), VEXA_GENERIC);
}

TEST(Unwind, ThroughPlainCFrames)
{
    void *lib = loadCFrames();
    ASSERT_NE(lib, nullptr) << dlerror();
    auto run = reinterpret_cast<RunThroughC>(dlsym(lib, "run_through_c"));
    auto *finished = static_cast<int *>(dlsym(lib, "c_frames_finished"));
    ASSERT_NE(run, nullptr);
    ASSERT_NE(finished, nullptr);

    TestExec e;
    // Volatile, as is landed, so that the values used after control arrives a second time are read
    // from memory and not from a stale register.
    VEXAC_EXEC *volatile gcb = e.gcb;
    gcb->flags = 0x25;
    volatile int landed = 0;
    // Gives 0 when arming and the unwind's status when control lands here again. It has to be
    // armed in this frame, which is still live while the C code runs.
    int rc = VEXA_RECOVERY_ARM(&gcb->recovery);
    if (rc == 0) {
        // Depth 5 makes six nested C frames; had they all finished, the counter would be 6 + 5 + 4
        // + 3 + 2 + 1 = 21.
        run(5, unwindWithTwo, gcb);
        ADD_FAILURE() << "the unwind returned";
    } else {
        landed = rc;
    }
    qved_recoveryDisarm(&gcb->recovery);
    EXPECT_EQ(landed, VEXA_GENERIC);
    EXPECT_EQ(*finished, 0) << "a C frame ran past the unwind";
    // Of 0x25, bits 0 and 2 are cleared and bit 5 remains.
    EXPECT_EQ(gcb->flags, 0x20) << "only the bit that survives an unwind stays";
    dlclose(lib);
}

TEST(Unwind, GoesToTheOutermostBlock)
{
    TestExec parent, child, grandchild;
    child.gcb->cpkg.parent_gcb = parent.gcb;
    grandchild.gcb->cpkg.parent_gcb = child.gcb;
    // The search follows the parent links to the end: a block without a parent is its own
    // outermost block, and null gives null.
    EXPECT_EQ(qved_getgcb(grandchild.gcb), parent.gcb);
    EXPECT_EQ(qved_getgcb(parent.gcb), parent.gcb);
    EXPECT_EQ(qved_getgcb(nullptr), nullptr);

    VEXAC_EXEC *top = parent.gcb;
    top->flags = 0x7;
    grandchild.gcb->flags = 0x7;
    EXPECT_EQ(runArmed(top, [&] { qved_ljmp_gcb(grandchild.gcb, VEXA_RC_NOMEM); }), VEXA_RC_NOMEM);
    EXPECT_EQ(top->flags, 0);
    EXPECT_EQ(grandchild.gcb->flags, 0x7) << "only the outermost block is cleared";
}

TEST(Unwind, ErrorStatementSetsStatusTwo)
{
    TestExec e;
    EXPECT_EQ(runArmed(e.gcb, [&] { qved_error(e.gcb); }), static_cast<QVStatus>(VEXA_GENERIC));
    EXPECT_EQ(e.gcb->status, VEXA_GENERIC);
}

TEST(Unwind, LongjumpReportsFirst)
{
    TestInstance t;
    TestExec e;
    const QVStatus statuses[] = {VEXA_RC_NOMEM, 0x80fff802u};
    for (QVStatus status : statuses)
        EXPECT_EQ(runArmed(e.gcb, [&] { qved_longjump(t.vexa(), e.gcb, status); }), status);
    auto errors = t.errors();
    // Out of memory has a message of its own without arguments; the other status goes into the
    // general unwind message as hex text.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, VEXA_MSG_NOMEM);
    EXPECT_TRUE(errors[0].args.empty());
    EXPECT_EQ(errors[1].code, VEXA_MSG_UNWIND);
    ASSERT_EQ(errors[1].args.size(), 1u);
    EXPECT_EQ(errors[1].args[0], "0x80fff802");
}

TEST(Unwind, ForeignThreadGetsTheStatusBack)
{
    TestInstance t;
    TestExec e;
    e.gcb->flags = 0x25;
    e.gcb->status = VEXA_OK;
    // With nothing armed, an unwind tried by mistake would stop the process instead of passing
    // unnoticed.
    qved_recoveryDisarm(&e.gcb->recovery);
    QVStatus fromLjmp = 0, fromError = 0, fromLongjump = 0;
    int own = -1;
    std::thread other([&] {
        own = qved_onOwnThread(e.gcb);
        fromLjmp = qved_ljmp_gcb(e.gcb, VEXA_GENERIC);
        fromError = qved_error(e.gcb);
        fromLongjump = qved_longjump(t.vexa(), e.gcb, VEXA_RC_NOMEM);
    });
    other.join();
    EXPECT_EQ(own, 0);
    EXPECT_EQ(fromLjmp, static_cast<QVStatus>(VEXA_GENERIC));
    EXPECT_EQ(fromError, static_cast<QVStatus>(VEXA_GENERIC));
    EXPECT_EQ(fromLongjump, VEXA_RC_NOMEM);
    EXPECT_EQ(e.gcb->flags, 0x25) << "a foreign thread leaves the block alone";
    EXPECT_EQ(e.gcb->status, VEXA_OK);
    // Only qved_longjump reports; the other two calls add no error.
    EXPECT_EQ(t.errors().size(), 1u) << "the report is made on any thread";
    EXPECT_EQ(qved_onOwnThread(e.gcb), 1);
}

TEST(UnwindDeathTest, NoArmedRecoveryPointStopsTheProcess)
{
    // This style runs the binary afresh for each death check instead of carrying on in a forked
    // copy, which suits a process that has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestExec e;
    EXPECT_DEATH(qved_ljmp_gcb(e.gcb, VEXA_GENERIC), "cannot unwind with status 0x00000002");
    EXPECT_DEATH(qved_ljmp_gcb(nullptr, VEXA_GENERIC), "no execution block");
    EXPECT_DEATH(qved_ljmp(nullptr, VEXA_RC_NOMEM), "cannot unwind with status 0x817ff30a");
}

} // namespace
