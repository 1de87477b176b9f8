// The plix dispatchers over a function compiled by vorlex: arguments into
// the frame's slots and back, results with their indicators, the error
// unwind, and memory that stays flat over a million calls.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <qvkernel/kernel/nls.h>
#include <qvkernel/runtime/vorlex.h>

#include "core/value_types.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "run_env.h"
#include "runtime/plix_dispatch.h"

namespace {

using namespace yaldtest;

// The tests work out their expected values from these bodies. Subscripts count from 1, so a[1] is
// the caller's a[0] and w[2] its w[1].
const char kText[] = "function f(num x, num a[], char w[], ref num t) returns num;\n"
                     "  return x + a[1] + a[2] + length(w[2]);\n"
                     "end;\n"
                     "function g(char s, ref char r, ref num n, num a[]);\n"
                     "  r = s || '/' || r;\n"
                     "  n = n + a[1];\n"
                     "end;\n"
                     "function h(char s) returns char;\n"
                     "  if length(s) = 0 then error 'empty: ' || s; end;\n"
                     "  return '<' || s || '>';\n"
                     "end;\n";

// Compiles kText for one test and gives each function a prepared first frame. The slots of scalar
// parameters point into numbers and strings of this object, so the functions can be called only
// while it lives. fns holds f, g and h in that order, which the tests index as 0, 1 and 2.
struct PlixEnv : RunEnv {
    PlixEnv()
    {
        vexa()->nls = static_cast<QVNls *>(Exported_QVHandle->Service(QVNLS_SERVICE));
        vexa()->cei = QVNLS_CEI_UTF8;
        std::u32string n = U"vorlex";
        ext = Exported_QVHandle->ExtLoad(reinterpret_cast<const QVChar *>(n.c_str()), n.size(), nullptr);
        static const QVChar iface[] = {'V', 'O', 'R', 'L', 'E', 'X'};
        auto *ops = static_cast<const VorlexOps *>(ext->ops->Interface(ext, iface, 6, nullptr));
        VorlexParms parms{};
        parms.one = 1;
        parms.encoding = QVNLS_CEI_UTF8;
        prog.vc = ops->Open(ext, &parms);
        EXPECT_EQ(prog.vc->ops->Compile(prog.vc, kText, sizeof kText - 1, nullptr, 0), 0u);
        for (const char *name : {"f", "g", "h"}) prepare(name);
    }
    ~PlixEnv()
    {
        prog.vc->ops->Close(prog.vc);
        ext->ops->Destroy(ext);
        // Freed after the compiler is closed, because the frames' slots point at these strings.
        // Entries that prepare never handed out have null data, on which delete[] does nothing.
        for (X_STRING &x : strings) delete[] static_cast<char *>(x.data);
    }
    // The slots of the function's first frame, as the compile prepares them.
    void prepare(const char *name)
    {
        VorlexCompiler *vc = prog.vc;
        VorlexFunction *fn = vc->ops->FindFunction(vc, name, std::strlen(name));
        ASSERT_NE(fn, nullptr);
        // An array parameter gets its slot from the compiler, a scalar one the next unused entry
        // of numbers or strings. kText uses three numbers (x, t, n) and three strings (g's s and
        // r, h's s) of the eight each; no bound is checked here, so more parameters need larger
        // arrays.
        for (int32_t i = 0; i < vc->ops->ParmCount(vc, fn); i++) {
            VorlexParmDesc d{};
            vc->ops->ParmDescriptor(vc, fn, i, &d);
            if (d.kind == 'm') {
                fn->frames[0].slots[i] = vc->ops->NewArray(vc, fn, i);
            } else if (d.type == 'n') {
                fn->frames[0].slots[i] = &numbers[used++];
            } else {
                X_STRING &x = strings[usedStrings++];
                x.maxlen = 128;
                x.data = new char[128];
                fn->frames[0].slots[i] = &x;
            }
        }
        fns.push_back(fn);
    }
    // Describes buf without copying it, so buf must outlive the descriptor. max is the room a
    // result may grow into, and a len of -1 marks a null value.
    VEXAC_CHARSTRING text(char *buf, QVTSLEN len, QVTSLEN max)
    {
        VEXAC_CHARSTRING d{};
        d.curlen = len;
        d.maxlen = max;
        d.alloclen = max;
        d.s = buf;
        d.pool = instancePool.pool;
        d.cei = QVNLS_CEI_UTF8;
        d.vexa = vexa();
        d.gcb = gcb();
        return d;
    }
    QVExtension *ext = nullptr;
    VexaPlixProgram prog{};
    std::vector<VorlexFunction *> fns;
    double numbers[8] = {};
    X_STRING strings[8] = {};
    int used = 0, usedStrings = 0;
};

TEST(PlixDispatch, NumbersArraysAndIndicators)
{
    PlixEnv env;
    double a[2] = {1, 2};
    int8_t ai[2] = {8, 8};
    char b1[] = "x", b2[] = "abcd";
    VEXAC_CHARSTRING w[2] = {env.text(b1, 1, 1), env.text(b2, 4, 4)};
    double t = 0;
    int8_t ti = 8, xi = 8, ri = 0;
    // A number travels with a pointer to its indicator, a numeric array with its indicators and
    // count, a character array as descriptors and count. 0.5 + 1 + 2 + length('abcd') = 7.5; ri
    // starts at 0, so the 8 shows that it was written.
    double r = pkgDispatchNumPLIX(&env.prog, env.fns[0], 0, 7, env.vexa(), env.gcb(), &ri, 0.5, &xi, a, ai, 2, w, 2,
                                  &t, &ti);
    EXPECT_EQ(r, 7.5);
    EXPECT_EQ(ri, 8);
    ai[1] = -1; // a null element is missing: so is the sum
    r = pkgDispatchNumPLIX(&env.prog, env.fns[0], 0, 7, env.vexa(), env.gcb(), &ri, 0.5, &xi, a, ai, 2, w, 2, &t, &ti);
    EXPECT_TRUE(std::isnan(r));
    EXPECT_LT(ri, 0);
}

TEST(PlixDispatch, VoidFunctionWritesByReferenceArgumentsBack)
{
    PlixEnv env;
    char sb[] = "in", rb[32] = "old";
    VEXAC_CHARSTRING s = env.text(sb, 2, 2), r = env.text(rb, 3, 32);
    double n = 1, a[1] = {41};
    int8_t ni = 8, ai[1] = {8};
    pkgDispatchVoidPLIX(&env.prog, env.fns[1], 0, 3, env.vexa(), env.gcb(), &s, &r, &n, &ni, a, ai, 1);
    EXPECT_EQ(std::string(r.s, size_t(r.curlen)), "in/old") << "lengthened within the caller's room";
    EXPECT_EQ(n, 42) << "the scalar after an array comes back";
    EXPECT_EQ(ni, 8);
    // A null character argument arrives empty.
    VEXAC_CHARSTRING nul = env.text(sb, -1, 2);
    // r goes in with the first call's result, so the empty s, '/' and 'in/old' join to the text
    // expected.
    pkgDispatchVoidPLIX(&env.prog, env.fns[1], 0, 3, env.vexa(), env.gcb(), &nul, &r, &n, &ni, a, ai, 1);
    EXPECT_EQ(std::string(r.s, size_t(r.curlen)), "/in/old");
}

TEST(PlixDispatch, CharacterResultAndFunctionError)
{
    PlixEnv env;
    char sb[] = "ab", out[64];
    VEXAC_CHARSTRING s = env.text(sb, 2, 2), res = env.text(out, 0, 64);
    EXPECT_EQ(pkgDispatchCharPLIX(&env.prog, env.fns[2], 0, 5, env.vexa(), env.gcb(), &res, &s), &res);
    EXPECT_EQ(std::string(res.s, size_t(res.curlen)), "<ab>");
    VEXAC_CHARSTRING empty = env.text(sb, 0, 2);
    // The empty string takes h's error branch. runArmed hands back the status that stopped the
    // call, so the test itself goes on.
    QVStatus st = runArmed(env.gcb(), [&] {
        pkgDispatchCharPLIX(&env.prog, env.fns[2], 0, 5, env.vexa(), env.gcb(), &res, &empty);
    });
    EXPECT_EQ(st, 0x817ff260u) << "the function's error stops the run";
}

// A call per row must not grow memory with the rows: every buffer of a
// call is back in the pool when it returns.
TEST(PlixDispatch, MemoryStaysFlatOverAMillionCalls)
{
    PlixEnv env;
    double a[3] = {1, 2, 3};
    int8_t ai[3] = {8, 8, 8};
    char b1[] = "x", b2[] = "yy";
    VEXAC_CHARSTRING w[2] = {env.text(b1, 1, 1), env.text(b2, 2, 2)};
    double t = 0;
    int8_t ti = 8, xi = 8, ri = 0;
    auto call = [&](double x) {
        return pkgDispatchNumPLIX(&env.prog, env.fns[0], 0, 1, env.vexa(), env.gcb(), &ri, x, &xi, a, ai, 3, w, 2,
                                  &t, &ti);
    };
    // One call before the count is taken, so that blocks a first call might set up and keep are
    // not mistaken for growth.
    call(0);
    uint64_t before = env.instancePool.blocks();
    double sum = 0;
    for (int i = 0; i < 1000000; i++) sum += call(double(i & 7));
    EXPECT_EQ(env.instancePool.blocks(), before) << "live blocks after a million calls";
    // A call returns x + 1 + 2 + length('yy') = x + 5, and i & 7 runs 125000 times through 0 to 7,
    // which add up to 28. These are whole numbers a double holds exactly, so the sums can be
    // compared for equality.
    EXPECT_EQ(sum, 1000000.0 * 5 + 125000.0 * 28);
}

} // namespace
