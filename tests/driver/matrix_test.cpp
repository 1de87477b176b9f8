// The matrix environment with a matrix extension present, and the error
// callback of a stand-alone diagnostics manager.
#include "driver_env.h"

#include <cstdarg>

#include <qvkernel/runtime/qvmatrix.h>

#include "diag.h"
#include "host/text/qvtext.h"

namespace {

using drivertest::Factory;

// A matrix extension that counts its handles.
int gHandlesOut = 0;
// Only its address is used, as the one handle this extension gives out.
int gHandle = 0;
// Hands out a handle for kind 1 alone and counts it; releaseHandle counts down only for that same
// address, so zero means that what was given out came back.
void *handle(QVMatrix *, int32_t kind)
{
    if (kind != 1)
        return nullptr;
    gHandlesOut++;
    return &gHandle;
}
void releaseHandle(QVMatrix *, void *h)
{
    if (h == &gHandle)
        gHandlesOut--;
}
const QVMatrixOps kOps = {handle, releaseHandle};
QVMatrix gMatrix = {&kOps};
void *matrixInterface(const QVChar *name, size_t len, QVJournal *)
{
    static const char32_t kName[] = U"QVMATRIX";
    // The length is tested first, so a shorter name is never read past its end. The match is exact
    // and in upper case, unlike the lower-case name the extension is registered under.
    return len == 8 && std::char_traits<char32_t>::compare(reinterpret_cast<const char32_t *>(name), kName, 8) == 0
               ? &gMatrix
               : nullptr;
}
const QVKExtensionDef kMatrix = {"qvmatrix", 1, 0, 0, matrixInterface};

TEST_F(Factory, AFailedFactoryCompileKeepsTheExtensionAndHandleForTeardown)
{
    qvkRegisterExtension(&kMatrix);
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    // Taken after create, so the comparison below measures only what createMatrixEnv leaves
    // behind.
    uint64_t before = blocks();
    QVStatus rc = v->iface.createMatrixEnv(v);
    EXPECT_EQ(rc, 4u) << "matrix_factory has no catalog to be stored in";
    EXPECT_EQ(v->matrixChild, nullptr);
    EXPECT_NE(v->matrixExt, nullptr);
    EXPECT_EQ(v->matrixHandle, &gHandle);
    EXPECT_TRUE(v->stateWord & VEXA_STATE_MATRIX_ENV);
    EXPECT_EQ(blocks(), before) << "the child instance is gone";
    EXPECT_FALSE(recorder.messages().empty()) << "the compile said why it failed";
    vexaDestroy(v);
    EXPECT_EQ(gHandlesOut, 0) << "teardown released the handle";
    EXPECT_EQ(blocks(), baseline);
}

// StandAloneErrorMsg takes a va_list, so this wrapper turns ordinary trailing arguments into one
// and ends it after the call.
QVStatus callStandAlone(TSDiagMgr *m, uint64_t code, ...)
{
    va_list ap;
    va_start(ap, code);
    static const QVChar kState[] = {'H', 'Y', '0', '0', '0', 0};
    QVStatus rc = StandAloneErrorMsg(m, kState, code, nullptr, 0, ap);
    va_end(ap);
    return rc;
}

TEST(StandAloneErrors, EveryNonZeroCodeBecomesARecord)
{
    yaldtest::kernel();
    QVPoolParms pp{};
    pp.name = "stand-alone test";
    QVPool *pool = yaldtest::kernel()->PoolCreate(&pp);
    TSDiagMgr *m = nullptr;
    ASSERT_EQ(tsdAlloc(&m, pool, nullptr, 0), 0u);
    EXPECT_EQ(callStandAlone(m, 0x817ffe01u, "something"), 0u);
    EXPECT_EQ(callStandAlone(m, 0), 0u);
    // Two calls but one record: code 0 also returns success, yet adds nothing.
    EXPECT_EQ(m->count, 1);
    // The manager was allocated from this pool, so it goes before the pool does.
    tsdDestroy(m);
    pool->ops->Destroy(pool);
}

} // namespace
