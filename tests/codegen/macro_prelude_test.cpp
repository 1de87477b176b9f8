// The macro prelude: a truth table of each value-and-indicator macro,
// compiled with the whole prelude on both back ends and run over operands
// that are present, null or missing, in the null mode (nulls only) and the
// missing mode.  Logic and comparison results in the null mode are those
// of the decimal runtime's own null-aware operations; missing values sort
// below every value, by their indicator.  Integer division never traps.
#include <gtest/gtest.h>
#include <cctype>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/prelude.h"
#include "codegen_env.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "core/fnclib.h"
#include "core/vexa_threads.h"
#include "core/vexac_static_exec.h"
#include "values/decimal/decimal_runtime.h"

using namespace yaldtest;

namespace {

int64_t gOverflowValue;
double gOverflowDouble;
int gOverflows;
extern "C" void recordOverflow(void *, void *, int64_t i)
{
    gOverflows++;
    gOverflowValue = i;
}
extern "C" void recordOverflow2(void *, void *, double d)
{
    gOverflows++;
    gOverflowDouble = d;
}

// One wrapper a macro: operands by value, the result indicator out.
const char *const kWrappers = R"(
#define LOGIC(name, M) int64_t name(struct VEXAC_EXEC *_gcb, int64_t a, int8_t ai, int64_t b, int8_t bi, int8_t *ri) \
  { int64_t t = 77; int8_t ti = 55; M(t, a, b, 4, ti, ai, bi); *ri = ti; return t; }
LOGIC(w_and, _AND)
LOGIC(w_or, _OR)
int64_t w_not(int64_t a, int8_t ai, int8_t *ri) { int64_t t = 77; int8_t ti = 55; _NOT(t, a, ti, ai, 4); *ri = ti; return t; }
#define CMP(name, OP) int64_t name(int64_t a, int8_t ai, int64_t b, int8_t bi, int8_t *ri) \
  { int64_t t = 77; int8_t ti = 55; _CMP(t, a, OP, b, 4, ti, ai, bi); *ri = ti; return t; }
CMP(w_lt, <) CMP(w_le, <=) CMP(w_eq, ==) CMP(w_ne, !=) CMP(w_gt, >) CMP(w_ge, >=)
#define MINMAX(name, M) int64_t name(int64_t a, int8_t ai, int64_t b, int8_t bi, int8_t *ri) \
  { int64_t t = 77; int8_t ti = 55; M(t, a, b, ti, ai, bi, 8); *ri = ti; return t; }
MINMAX(w_min, _MINOP) MINMAX(w_max, _MAXOP)
int64_t w_sum(int64_t a, int8_t ai, int64_t b, int8_t bi, int8_t rt, int8_t *ri)
  { int64_t t = 77; int8_t ti = 55; _SUMOP(t, a, +, b, ti, ai, bi, 8, rt); *ri = ti; return t; }
int64_t w_add(int64_t a, int8_t ai, int64_t b, int8_t bi, int8_t rt, int8_t *ri)
  { int64_t t = 77; int8_t ti = 55; _BOP(t, a, +, b, ti, ai, bi, 8, rt); *ri = ti; return t; }
#define DIV(name, T, M) T name(struct VEXAC_EXEC *_gcb, T a, int8_t ai, T b, int8_t bi, int8_t rt, int8_t *ri) \
  { T t = 77; int8_t ti = 55; M(t, a, b, ti, ai, bi, 8, rt, (void *)0); *ri = ti; return t; }
DIV(w_div32, int32_t, _DOP) DIV(w_div64, int64_t, _DOP) DIV(w_mod32, int32_t, _MODOP) DIV(w_mod64, int64_t, _MODOP)
DIV(w_divd, double, _DOP)
int32_t w_n2i(struct VEXAC_EXEC *_gcb, int64_t a, int8_t ai, int8_t *ri)
  { int32_t t = 77; int8_t ti = 55; _N2I(t, a, ti, ai, 4, (void *)0); *ri = ti; return t; }
int32_t w_f2i(struct VEXAC_EXEC *_gcb, double a, int8_t ai, int8_t *ri)
  { int32_t t = 77; int8_t ti = 55; _F2I(t, a, ti, ai, 4, (void *)0); *ri = ti; return t; }
int64_t w_f2bi(struct VEXAC_EXEC *_gcb, double a, int8_t ai, int8_t *ri)
  { int64_t t = 77; int8_t ti = 55; _F2BI(t, a, ti, ai, 8, (void *)0); *ri = ti; return t; }
int32_t w_n2ti(struct VEXAC_EXEC *_gcb, int64_t a, int8_t ai, int8_t *ri)
  { int8_t t = 77; int8_t ti = 55; _N2TI(t, a, ti, ai, 1, (void *)0); *ri = ti; return t; }
int64_t w_ifmiss(int64_t a, int8_t ai, int64_t m) { return _IFMISS(a, ai, m); }
int w_miss_to_null(int8_t i) { return _MISS_TO_NULL(i); }
int w_null_to_miss(int8_t i) { return _NULL_TO_MISS(i); }
int w_trunc(int i) { return _TRUNC64K(i); }
int w_slot(int which) { static const int v[] = {VEXA_INDIDX_MISSING_UNDERSCORE, VEXA_INDIDX_MISSING,
  VEXA_INDIDX_MISSING_A, VEXA_INDIDX_MISSING_Z, QVTS_MISSING_UNDERSCORE, QVTS_MISSING, QVTS_MISSING_A,
  QVTS_MISSING_Z}; return v[which]; }
void _prologue(void **v) { rtl_vector = v;
)";

// The literals of the checked arithmetic's literal forms: the signs, the
// divisors 0 and -1 the bounds leave out, and the type edges.
const char *const kLiterals[] = {"0",          "1",           "-1",          "2",
                                 "-2",         "3",           "-3",          "7",
                                 "2147483647", "-2147483648", "4294967296",  "4611686018427387904",
                                 "-4611686018427387904", "9223372036854775807", "(-9223372036854775807L-1)"};
const char *const kCheckedOps[] = {"_IADD", "_ISUB", "_IMUL"};

// For each operator, literal and width (4 and 8 bytes) a wrapper of the
// literal form, "<op>_k<literal>_<width>" (lower case); the general form
// takes the same operands as variables.
std::string literalArithmeticWrappers()
{
    std::string w = "#define SCRATCH QVTSBIGINT _ovf_a, _ovf_b, _ovf_r; int _ovf_w; (void)_ovf_b; (void)_ovf_w;\n"
                    "#define GENERAL(name, M, T) T name(struct VEXAC_EXEC *_gcb, int64_t a, int8_t ai, int64_t b, "
                    "int8_t *ri) { SCRATCH T t = 77; int8_t ti = 55; M(t, a, b, ti, ai, 8, sizeof(T), "
                    "QVTS_NULL_DATA, (void *)0); *ri = ti; return t; }\n"
                    "#define LITERAL(name, M, K, T) T name(struct VEXAC_EXEC *_gcb, int64_t a, int8_t ai, "
                    "int8_t *ri) { SCRATCH T t = 77; int8_t ti = 55; M(t, a, K, ti, ai, 0, sizeof(T), "
                    "QVTS_NULL_DATA, (void *)0); *ri = ti; return t; }\n";
    for (const char *op : kCheckedOps)
        for (int width : {4, 8}) {
            std::string type = width == 4 ? "int32_t" : "int64_t", lower = op;
            for (char &ch : lower) ch = char(std::tolower(ch));
            w += "GENERAL(" + lower + "_" + std::to_string(width) + ", " + op + ", " + type + ")\n";
            for (size_t k = 0; k < sizeof kLiterals / sizeof kLiterals[0]; k++)
                w += "LITERAL(" + lower + "_k" + std::to_string(k) + "_" + std::to_string(width) + ", " + op +
                     "_R_CONST, " + kLiterals[k] + ", " + type + ")\n";
        }
    return w;
}

using Logic = int64_t (*)(void *, int64_t, int8_t, int64_t, int8_t, int8_t *);
using Binary = int64_t (*)(int64_t, int8_t, int64_t, int8_t, int8_t *);
using WithRes = int64_t (*)(int64_t, int8_t, int64_t, int8_t, int8_t, int8_t *);

constexpr int8_t kNull = -1, kMiss = -88, kMissA = -87, kMissU = -89, kPresent = 8;

struct Harness {
    explicit Harness(int32_t backend) : g(backend)
    {
        comp *c = g.c();
        g.vexa()->flags |= VEXA_INT_DECIMAL;
        EXPECT_EQ(g.gen([&] {
            EXPECT_EQ(qved_defineMacros(c), 0);
            EXPECT_EQ(qved_defineTypedefs(c), 0);
            EXPECT_EQ(qved_defineStructs(c), 0);
            GenByFormat(c, "static void **rtl_vector;\n");
            qved_rtlDeclDef(c, "_iovflow", (void *)recordOverflow, "static void (*%s)(void *h, void *g, intmax_t i)");
            qved_rtlDeclDef(c, "_iovflow2", (void *)recordOverflow2, "static void (*%s)(void *h, void *g, double d)");
            GenByFormat(c, "%s", literalArithmeticWrappers().c_str());
            GenByFormat(c, "%s", kWrappers);
            qved_rtlDump(c, "rtl_vector");
            GenByFormat(c, "}\n");
        }),
                  0u);
        m.m = g.compile();
        if (m.m) m.fn<void (*)(void **)>("_prologue")(g.vexa()->rtVector);
    }
    CodegenEnv g;
    ModuleGuard m;
};

class Macros : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        h = std::make_unique<Harness>(GetParam());
        ASSERT_NE(h->m.m, nullptr);
        inst = h->g.vexa();
        decimals = qved_EnableDecimal(inst) == 0 && inst->decimalExt;
    }
    void TearDown() override
    {
        if (decimals) qved_DestroyDecimalExt(inst);
    }
    decSext dec(int64_t v)
    {
        decSext r{};
        int8_t ind = 0;
        qved_itodecsext(inst, nullptr, v, 8, &r, &ind);
        return r;
    }
    std::unique_ptr<Harness> h;
    VEXA_INT *inst = nullptr;
    bool decimals = false;
};

const int64_t kValues[] = {0, 1, -3, 7};
const std::vector<int8_t> kNullMode = {kPresent, kNull};
const std::vector<int8_t> kMissingMode = {kPresent, kNull, kMiss, kMissA, kMissU};

// Calls fn for every pair of operands with these indicators.
template <class Fn> void forEachPair(const std::vector<int8_t> &inds, Fn &&fn)
{
    for (int64_t a : kValues)
        for (int64_t b : kValues)
            for (int8_t ai : inds)
                for (int8_t bi : inds) {
                    SCOPED_TRACE(std::to_string(a) + "/" + std::to_string(ai) + " " + std::to_string(b) + "/" +
                                 std::to_string(bi));
                    fn(a, ai, b, bi);
                }
}

// Where a missing value sorts: below every value, by its indicator.
int64_t sortKey(int64_t v, int8_t ind) { return ind >= 0 ? v : int64_t(ind) - 1000; }

TEST_P(Macros, LogicInTheNullModeIsTheRuntimesThreeValuedLogic)
{
    ASSERT_TRUE(decimals) << "the decimal runtime is the reference here";
    auto andW = h->m.fn<Logic>("w_and"), orW = h->m.fn<Logic>("w_or");
    forEachPair(kNullMode, [&](int64_t a, int8_t ai, int64_t b, int8_t bi) {
        decSext da = dec(a), db = dec(b);
        int8_t want = 0, got = 0;
        int wa = qved_decsextand(inst, nullptr, &da, ai < 0 ? -1 : 24, &db, bi < 0 ? -1 : 24, &want);
        EXPECT_EQ(andW(nullptr, a, ai, b, bi, &got), wa);
        EXPECT_EQ(got, want);
        int wo = qved_decsextor(inst, nullptr, &da, ai < 0 ? -1 : 24, &db, bi < 0 ? -1 : 24, &want);
        EXPECT_EQ(orW(nullptr, a, ai, b, bi, &got), wo);
        EXPECT_EQ(got, want);
    });
}

// In the missing mode a missing operand is a false one; a null stays
// unknown.
TEST_P(Macros, LogicInTheMissingModeTakesMissingAsFalse)
{
    ASSERT_TRUE(decimals);
    auto andW = h->m.fn<Logic>("w_and"), orW = h->m.fn<Logic>("w_or");
    auto notW = h->m.fn<int64_t (*)(int64_t, int8_t, int8_t *)>("w_not");
    forEachPair(kMissingMode, [&](int64_t a, int8_t ai, int64_t b, int8_t bi) {
        // A missing operand stands as a present 0.
        decSext da = dec(ai == kNull || ai >= 0 ? a : 0), db = dec(bi == kNull || bi >= 0 ? b : 0);
        int ia = ai == kNull ? -1 : 24, ib = bi == kNull ? -1 : 24;
        int8_t want = 0, got = 0;
        int wa = qved_decsextand(inst, nullptr, &da, ia, &db, ib, &want);
        EXPECT_EQ(andW(nullptr, a, ai, b, bi, &got), wa);
        EXPECT_EQ(got, want);
        int wo = qved_decsextor(inst, nullptr, &da, ia, &db, ib, &want);
        EXPECT_EQ(orW(nullptr, a, ai, b, bi, &got), wo);
        EXPECT_EQ(got, want);
    });
    int8_t ind = 0;
    EXPECT_EQ(notW(0, kMiss, &ind), 1); // NOT of a missing value is true
    EXPECT_EQ(ind, 4);
    EXPECT_EQ(notW(5, kPresent, &ind), 0);
    EXPECT_EQ(notW(5, kNull, &ind), 77); // null: the value is left alone
    EXPECT_EQ(ind, kNull);
}

TEST_P(Macros, ComparisonsFollowTheRuntimeAndSortMissingValuesFirst)
{
    ASSERT_TRUE(decimals);
    struct Op {
        const char *fn;
        bool (*holds)(int64_t, int64_t);
    } ops[] = {{"w_lt", [](int64_t x, int64_t y) { return x < y; }},  {"w_le", [](int64_t x, int64_t y) { return x <= y; }},
               {"w_eq", [](int64_t x, int64_t y) { return x == y; }}, {"w_ne", [](int64_t x, int64_t y) { return x != y; }},
               {"w_gt", [](int64_t x, int64_t y) { return x > y; }},  {"w_ge", [](int64_t x, int64_t y) { return x >= y; }}};
    for (const Op &op : ops) {
        SCOPED_TRACE(op.fn);
        auto w = h->m.fn<Binary>(op.fn);
        forEachPair(kMissingMode, [&](int64_t a, int8_t ai, int64_t b, int8_t bi) {
            int8_t got = 0;
            int64_t t = w(a, ai, b, bi, &got);
            if (ai == kNull || bi == kNull) {
                // The null mode's answer: the decimal runtime's.
                decSext da = dec(a), db = dec(b);
                int8_t want = 0;
                qved_decsextcmp(inst, nullptr, &da, ai < 0 ? -1 : 24, &db, bi < 0 ? -1 : 24, &want);
                EXPECT_EQ(got, want);
                EXPECT_EQ(t, 77); // the value is left alone
                return;
            }
            EXPECT_EQ(got, 4);
            EXPECT_EQ(t, op.holds(sortKey(a, ai), sortKey(b, bi)) ? 1 : 0);
        });
    }
    int8_t ind = 0;
    EXPECT_EQ(h->m.fn<Binary>("w_gt")(0, kMissA, 0, kMiss, &ind), 1); // .A is greater than .
}

TEST_P(Macros, MinimumMaximumAndSumsOfMissingValues)
{
    auto minW = h->m.fn<Binary>("w_min"), maxW = h->m.fn<Binary>("w_max");
    auto sumW = h->m.fn<WithRes>("w_sum"), addW = h->m.fn<WithRes>("w_add");
    forEachPair(kMissingMode, [&](int64_t a, int8_t ai, int64_t b, int8_t bi) {
        int64_t ka = sortKey(a, ai), kb = sortKey(b, bi);
        int8_t got = 0;
        // The minimum is the lower of the two by sort order: a missing
        // one wins, with its indicator as value and indicator.
        int64_t t = minW(a, ai, b, bi, &got);
        bool aLow = ka <= kb;
        int8_t lowInd = aLow ? ai : bi;
        EXPECT_EQ(got, lowInd < 0 ? lowInd : 8);
        EXPECT_EQ(t, lowInd < 0 ? lowInd : (aLow ? a : b));
        // The maximum passes missing values over.
        t = maxW(a, ai, b, bi, &got);
        bool aHigh = ka >= kb;
        int8_t highInd = aHigh ? ai : bi;
        EXPECT_EQ(got, highInd < 0 ? highInd : 8);
        EXPECT_EQ(t, highInd < 0 ? highInd : (aHigh ? a : b));
        // A sum leaves out what is absent; an operator needs both.
        t = sumW(a, ai, b, bi, kMiss, &got);
        if (ai < 0 && bi < 0) {
            EXPECT_EQ(got, kMiss);
        } else {
            EXPECT_EQ(got, 8);
            EXPECT_EQ(t, (ai >= 0 ? a : 0) + (bi >= 0 ? b : 0));
        }
        t = addW(a, ai, b, bi, kMiss, &got);
        EXPECT_EQ(got, ai >= 0 && bi >= 0 ? 8 : kMiss);
        EXPECT_EQ(t, ai >= 0 && bi >= 0 ? a + b : kMiss);
    });
}

// Zero divisors give the null or missing result; the one quotient that
// does not fit (the minimum divided by -1) is reported as an overflow of its
// value and gives null; nothing traps.
TEST_P(Macros, IntegerDivisionNeverTraps)
{
    using Div32 = int32_t (*)(void *, int32_t, int8_t, int32_t, int8_t, int8_t, int8_t *);
    using Div64 = int64_t (*)(void *, int64_t, int8_t, int64_t, int8_t, int8_t, int8_t *);
    auto div32 = h->m.fn<Div32>("w_div32");
    auto mod32 = h->m.fn<Div32>("w_mod32");
    auto div64 = h->m.fn<Div64>("w_div64");
    auto mod64 = h->m.fn<Div64>("w_mod64");
    auto divd = h->m.fn<double (*)(void *, double, int8_t, double, int8_t, int8_t, int8_t *)>("w_divd");
    struct Case {
        int64_t a, b;
        bool fits;
    } cases[] = {{7, 2, true}, {-7, 2, true}, {7, 0, false}, {0, 0, false}, {INT32_MIN, -1, false},
                 {INT32_MIN, 1, true}, {INT32_MAX, -1, true}, {-6, -1, true}};
    for (int8_t res : {kMiss, kNull}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::to_string(k.a) + " / " + std::to_string(k.b) + " restype " + std::to_string(res));
            bool overflow = k.a == INT32_MIN && k.b == -1;
            int8_t ind = 0;
            gOverflows = 0;
            int32_t q = div32(nullptr, int32_t(k.a), 4, int32_t(k.b), 4, res, &ind);
            EXPECT_EQ(ind, k.fits ? 8 : overflow ? kNull : res);
            EXPECT_EQ(gOverflows, overflow ? 1 : 0);
            if (overflow) { EXPECT_EQ(gOverflowValue, 2147483648LL); }
            if (k.fits) { EXPECT_EQ(q, int32_t(k.a / k.b)); }
            int32_t r = mod32(nullptr, int32_t(k.a), 4, int32_t(k.b), 4, res, &ind);
            EXPECT_EQ(ind, k.fits ? 8 : res);
            if (k.fits) { EXPECT_EQ(r, int32_t(k.a % k.b)); }
            // In 64 bits only the zero divisor is refused.
            int64_t q64 = div64(nullptr, k.a, 8, k.b, 8, res, &ind);
            EXPECT_EQ(ind, k.b != 0 ? 8 : res);
            if (k.b != 0) { EXPECT_EQ(q64, k.a / k.b); }
        }
        int8_t ind = 0;
        gOverflows = 0;
        div64(nullptr, INT64_MIN, 8, -1, 8, res, &ind);
        EXPECT_EQ(ind, kNull);
        EXPECT_EQ(gOverflows, 1);
        EXPECT_EQ(gOverflowDouble, 9223372036854775808.0);
        mod64(nullptr, INT64_MIN, 8, -1, 8, res, &ind);
        EXPECT_EQ(ind, res);
        EXPECT_EQ(mod64(nullptr, INT64_MIN, 8, 3, 8, res, &ind), INT64_MIN % 3);
        // A floating division by -1 is exact and allowed.
        EXPECT_EQ(divd(nullptr, -2147483648.0, 8, -1.0, 8, res, &ind), 2147483648.0);
        EXPECT_EQ(ind, 8);
        divd(nullptr, 1.0, 8, 0.0, 8, res, &ind);
        EXPECT_EQ(ind, res);
    }
}

TEST_P(Macros, ConversionsToIntegersReportOverflowAndGiveNull)
{
    auto n2i = h->m.fn<int32_t (*)(void *, int64_t, int8_t, int8_t *)>("w_n2i");
    auto f2i = h->m.fn<int32_t (*)(void *, double, int8_t, int8_t *)>("w_f2i");
    auto f2bi = h->m.fn<int64_t (*)(void *, double, int8_t, int8_t *)>("w_f2bi");
    auto n2ti = h->m.fn<int32_t (*)(void *, int64_t, int8_t, int8_t *)>("w_n2ti");
    struct Case {
        int64_t v;
        bool fits;
    } ints[] = {{0, true}, {-2147483647, true}, {2147483647, true}, {-2147483648LL, false}, {2147483648LL, false}};
    for (const Case &k : ints) {
        SCOPED_TRACE(k.v);
        gOverflows = 0;
        int8_t ind = 0;
        int32_t t = n2i(nullptr, k.v, 8, &ind);
        EXPECT_EQ(ind, k.fits ? 4 : kNull);
        EXPECT_EQ(gOverflows, k.fits ? 0 : 1);
        if (k.fits) { EXPECT_EQ(t, k.v); }
        else { EXPECT_EQ(gOverflowValue, k.v); }
    }
    int8_t ind = 0;
    gOverflows = 0;
    n2i(nullptr, 5, kMiss, &ind); // an absent value is null, not an overflow
    EXPECT_EQ(ind, kNull);
    EXPECT_EQ(gOverflows, 0);
    EXPECT_EQ(n2ti(nullptr, 127, 8, &ind), 127);
    n2ti(nullptr, -128, 8, &ind);
    EXPECT_EQ(ind, kNull);

    const double nan = __builtin_nan("");
    struct FCase {
        double v;
        bool fits;
    } floats[] = {{2147483647.0, true}, {-2147483647.9, true}, {2147483647.5, false},
                  {-2147483648.0, false}, {nan, false}, {1e300, false}};
    for (const FCase &k : floats) {
        SCOPED_TRACE(k.v);
        gOverflows = 0;
        int32_t t = f2i(nullptr, k.v, 8, &ind);
        EXPECT_EQ(ind, k.fits ? 4 : kNull);
        EXPECT_EQ(gOverflows, k.fits ? 0 : 1);
        if (k.fits) { EXPECT_EQ(t, int32_t(k.v)); }
    }
    f2bi(nullptr, 9223372036854775808.0, 8, &ind); // 2^63 does not fit
    EXPECT_EQ(ind, kNull);
    EXPECT_EQ(f2bi(nullptr, 9223372036854774784.0, 8, &ind), 9223372036854774784LL);
    EXPECT_EQ(ind, 8);
}

// A checked sum, difference or product gives the exact result where it
// fits the target, else null and one report (a wrapped result by its
// exact value as a double, one past the target's width by its value);
// with a literal on the right it gives what the general form gives for
// the same operands, at every edge of 64 bits and of a 4-byte target.
TEST_P(Macros, LiteralOperandsCheckLikeTheGeneralForm)
{
    const int64_t values[] = {0, 1, -1, 2, -2, 3, 5, -7, INT32_MAX, INT32_MIN, int64_t(INT32_MAX) + 1,
                              3074457345618258602, 3074457345618258603, -3074457345618258602,
                              -3074457345618258603, 4611686018427387903, 4611686018427387904,
                              -4611686018427387904, -4611686018427387905, INT64_MAX, INT64_MIN,
                              INT64_MAX - 1, INT64_MIN + 1, INT64_MAX / 7, INT64_MIN / 7 - 1};
    using General = int64_t (*)(void *, int64_t, int8_t, int64_t, int8_t *);
    using Literal = int64_t (*)(void *, int64_t, int8_t, int8_t *);
    int checked = 0;
    for (const char *op : kCheckedOps)
        for (int width : {4, 8}) {
            std::string lower = op;
            for (char &ch : lower) ch = char(std::tolower(ch));
            std::string suffix = "_" + std::to_string(width);
            // The 4-byte wrappers return int32_t: compare in that width.
            auto general = h->m.fn<General>((lower + suffix).c_str());
            ASSERT_NE(general, nullptr);
            for (size_t k = 0; k < sizeof kLiterals / sizeof kLiterals[0]; k++) {
                auto literal = h->m.fn<Literal>((lower + "_k" + std::to_string(k) + suffix).c_str());
                ASSERT_NE(literal, nullptr);
                int64_t kv = std::strtoll(kLiterals[k][0] == '(' ? "-9223372036854775808" : kLiterals[k], nullptr, 10);
                for (int64_t a : values)
                    for (int8_t ai : {int8_t(8), kNull, kMiss}) {
                        SCOPED_TRACE(std::string(op) + " " + std::to_string(a) + "/" + std::to_string(ai) + " " +
                                     kLiterals[k] + " width " + std::to_string(width));
                        int8_t gi = 0, li = 0;
                        gOverflows = 0, gOverflowValue = 0, gOverflowDouble = 0;
                        int64_t g = general(nullptr, a, ai, kv, &gi);
                        int gCount = gOverflows;
                        int64_t gValue = gOverflowValue;
                        double gDouble = gOverflowDouble;
                        gOverflows = 0, gOverflowValue = 0, gOverflowDouble = 0;
                        int64_t l = literal(nullptr, a, ai, &li);
                        if (width == 4) g = int32_t(g), l = int32_t(l);
                        // The general form against the exact result: in range
                        // of the width (its minimum is the overflow mark) it is
                        // the value; past 64 bits the exact value as a double
                        // is reported, short of that the value itself.
                        if (ai >= 0) {
                            __int128 x = op[2] == 'A' ? __int128(a) + kv : op[2] == 'S' ? __int128(a) - kv
                                                                                       : __int128(a) * kv;
                            bool wraps = x > INT64_MAX || x < INT64_MIN;
                            __int128 max = width == 4 ? INT32_MAX : INT64_MAX;
                            bool fits = !wraps && x >= -max && x <= max;
                            EXPECT_EQ(gi, fits ? width : kNull);
                            EXPECT_EQ(gCount, fits ? 0 : 1);
                            if (fits) { EXPECT_EQ(g, int64_t(x)); }
                            else if (!wraps) { EXPECT_EQ(gValue, int64_t(x)); }
                            else {
                                double d = op[2] == 'A' ? double(a) + double(kv)
                                           : op[2] == 'S' ? double(a) - double(kv) : double(a) * double(kv);
                                EXPECT_EQ(gDouble, d);
                            }
                        } else {
                            EXPECT_EQ(gi, kNull);
                            EXPECT_EQ(gCount, 0);
                        }
                        EXPECT_EQ(li, gi);
                        EXPECT_EQ(l, g);
                        EXPECT_EQ(gOverflows, gCount);
                        EXPECT_EQ(gOverflowValue, gValue);
                        EXPECT_EQ(gOverflowDouble, gDouble);
                        checked++;
                    }
            }
        }
    EXPECT_EQ(checked, 3 * 2 * 15 * 25 * 3);
    // The edges themselves: one past the 64-bit maximum wraps, the
    // largest product that fits does not, a 4-byte target's maximum fits.
    auto add8 = h->m.fn<Literal>("_iadd_k1_8"), mul8 = h->m.fn<Literal>("_imul_k5_8");
    auto add4 = h->m.fn<Literal>("_iadd_k1_4");
    int8_t ind = 0;
    gOverflows = 0;
    add8(nullptr, INT64_MAX, 8, &ind);
    EXPECT_EQ(ind, kNull);
    EXPECT_EQ(gOverflows, 1);
    EXPECT_EQ(gOverflowDouble, 9223372036854775808.0);
    EXPECT_EQ(mul8(nullptr, 3074457345618258602, 8, &ind), 9223372036854775806);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(int32_t(add4(nullptr, INT32_MAX - 1, 8, &ind)), INT32_MAX);
    EXPECT_EQ(ind, 4);
    gOverflows = 0;
    add4(nullptr, INT32_MAX, 8, &ind);
    EXPECT_EQ(ind, kNull);
    EXPECT_EQ(gOverflowValue, int64_t(INT32_MAX) + 1);
}

TEST_P(Macros, IndicatorConstantsAndHelpers)
{
    auto slot = h->m.fn<int (*)(int)>("w_slot");
    const int want[] = {2, 3, 4, 29, -89, -88, -87, -62};
    for (int i = 0; i < 8; i++) EXPECT_EQ(slot(i), want[i]) << i;
    auto m2n = h->m.fn<int (*)(int8_t)>("w_miss_to_null"), n2m = h->m.fn<int (*)(int8_t)>("w_null_to_miss");
    EXPECT_EQ(m2n(kMissA), kNull);
    EXPECT_EQ(m2n(8), 8);
    EXPECT_EQ(n2m(kNull), kMiss);
    EXPECT_EQ(n2m(kMissU), kMissU);
    auto ifmiss = h->m.fn<int64_t (*)(int64_t, int8_t, int64_t)>("w_ifmiss");
    EXPECT_EQ(ifmiss(5, kMiss, -1), -1);
    EXPECT_EQ(ifmiss(5, 8, -1), 5);
    auto trunc = h->m.fn<int (*)(int)>("w_trunc");
    EXPECT_EQ(trunc(70000), 65535);
    EXPECT_EQ(trunc(12), 12);
}

YALD_BOTH_BACKENDS(Units, Macros);

// A variable carrying a macro name is reported once per name; a literal
// of that name, and the unchecked _INDF and _NBIND, are not.
TEST(MacroPrelude, OnlyCompilerSymbolsNamedLikeMacrosAreReported)
{
    // A program's variable of a macro's name is encoded apart from it and
    // never reported; a symbol of the compiler's own under that name would
    // stand in the unit as it is, and is.
    struct Case {
        const char *name;
        uint32_t kind;
        bool reported;
    } cases[] = {{"VEXA_OK", VEXA_SymVar, true},       {"QVTS_MISSING_Q", VEXA_SymVar, true},
                 {"VEXA_OK", VEXA_SymLiteral, false},  {"_INDF", VEXA_SymVar, false},
                 {"_NBIND", VEXA_SymVar, false},       {"_IND", VEXA_SymTemp, true},
                 {"NULL", VEXA_SymPointer, true},      {"int8_t", VEXA_SymVar, true}};
    for (bool generated : {false, true}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.name) + (generated ? " (the compiler's)" : " (the program's)"));
            // Names are case-normalised: only a name that is its own
            // normal form is written as the macro's.
            std::string lower = k.name;
            for (char &ch : lower) ch = char(std::tolower((unsigned char)ch));
            bool reported = generated && k.reported && lower == k.name;
            CodegenEnv g;
            g.sym(k.name, k.kind, VEXA_TypeDouble, generated ? VEXA_SYMF_GENERATED : 0);
            int32_t got = -1;
            ASSERT_EQ(g.gen([&] { got = qved_defineMacros(g.c()); }), 0u);
            EXPECT_EQ(got, reported ? 1 : 0);
            auto errs = g.env.inst.errors();
            ASSERT_EQ(errs.size(), reported ? 1u : 0u);
            if (reported) {
                EXPECT_EQ(errs[0].code, VEXA_MSG_NAME_CLASH);
                EXPECT_EQ(errs[0].args.at(0), k.name);
            }
            // Writing goes on after a clash.
            EXPECT_NE(g.takeText().find("#define _YALDStrClearCache(S) ((S)->c.flags &= ~(0x380))"),
                      std::string::npos);
        }
    }
}

// C source keeps the groups that need no runtime linkage.
TEST(MacroPrelude, CSourceLeavesOutWhatNeedsTheRuntime)
{
    CodegenEnv g;
    qved_pfSet(g.vexa(), VEXA_PF_CSOURCE);
    ASSERT_EQ(g.gen([&] { qved_defineMacros(g.c()); }), 0u);
    std::string text = g.takeText() + "\n";
    for (const char *absent : {"#define int8_t", "#define _SINIT", "#define _N2BI", "#define _DOP(", "#define _TRUNC64K",
                               "__InThread", "#define _YALDNullToStr", "#define _YALD_FT"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    for (const char *present : {"#define ZMISS(d) _missn(d)\n", "    if (!(__isConst)) _nulltocstr((__str)); \\\n",
                                "#define _N2I(", "#define _BOP(", "#define VEXA_OK (((QVStatus)0))\n",
                                "#define QVTS_MISSING_Z (((-100)+11)+27)\n", "#if 0\n#undef _ASGN\n"})
        EXPECT_NE(text.find(present), std::string::npos) << present;
}

} // namespace

namespace {

extern "C" int32_t squareInto(double x, double *r)
{
    *r = x * x;
    return 0;
}

// The thread index and the function-library macros by kind of program:
// a data program is never in a thread, a thread program always, a package
// when its block has a thread.
TEST(MacroPrelude, ThreadIndexAndLibraryCallsByKindOfProgram)
{
    enum Kind { Data, Thread, Package };
    for (Kind kind : {Data, Thread, Package}) {
        SCOPED_TRACE(int(kind));
        CodegenEnv g;
        comp *c = g.c();
        VEXA_INT *v = g.vexa();
        Sym *tid = g.sym("__THREADID", VEXA_SymLiteral, VEXA_TypeInt);
        c->threadId = tid;
        if (kind == Thread) v->threadProgram = v;
        if (kind == Package) v->packageFullName = reinterpret_cast<QVString *>(v); // any name record
        htbl used{};
        used.nsyms = 1;
        v->hostFuncs = &used;
        ASSERT_EQ(g.gen([&] {
            EXPECT_EQ(qved_defineMacros(c), 0);
            EXPECT_EQ(qved_defineTypedefs(c), 0);
            EXPECT_EQ(qved_defineStructs(c), 0);
            GenByFormat(c, "int index(struct VEXAC_EXEC *_gcb) { return %R; }\n", tid); // a use of __THREADID
            GenByFormat(c, "int inThread(struct VEXAC_EXEC *_gcb) { return __InThread; }\n");
            GenByFormat(c, "void *par(struct VEXAC_EXEC *_gcb, int cs) { return __QVFNC_PAR(cs); }\n");
            GenByFormat(c, "int call(struct QVFncStr_S *fh, double x, double *r) "
                           "{ return qvfncFunction_1NA(fh, x, r, 0); }\n");
        }),
                  0u);
        v->hostFuncs = nullptr;
        v->threadProgram = nullptr;
        v->packageFullName = nullptr;
        ModuleGuard m{g.compile()};
        ASSERT_NE(m.m, nullptr);

        FNCPAR p0{}, p1{}, p2{};
        FNCPAR *main[] = {&p0, &p1};
        FNCPAR *threads[] = {&p2};
        VEXAC_QVFNC perKind[2][2] = {{{main, nullptr}, {}}, {{nullptr, nullptr}, {threads, nullptr}}};
        VEXAC_STATIC_EXEC st{};
        st.qvfncarr[0] = perKind[0];
        st.qvfncarr[1] = perKind[1];
        VEXAC_EXEC block{};
        block.static_gcb = &st;
        VEXA_THREAD thread{};
        thread.threadId = 1;
        if (kind != Data) block.thread = &thread;
        const int wantIndex = kind == Data ? 0 : 1;
        EXPECT_EQ(m.fn<int (*)(VEXAC_EXEC *)>("index")(&block), wantIndex);
        EXPECT_EQ(m.fn<int (*)(VEXAC_EXEC *)>("inThread")(&block), kind == Data ? 0 : 1);
        EXPECT_EQ(m.fn<void *(*)(VEXAC_EXEC *, int)>("par")(&block, kind == Data ? 1 : 0),
                  kind == Data ? static_cast<void *>(&p1) : static_cast<void *>(&p2));

        QVFncStr_S fh{};
        fh.func = reinterpret_cast<void *>(&squareInto);
        double r = 0;
        EXPECT_EQ(m.fn<int (*)(QVFncStr_S *, double, double *)>("call")(&fh, 3.0, &r), 0);
        EXPECT_EQ(r, 9.0);
    }
}

} // namespace
