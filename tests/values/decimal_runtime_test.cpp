// The decimal runtime entries over the loaded decimal extension: loading,
// arithmetic and its checks, declared precision and scale, increments,
// conversions, text, comparisons, logic and the decimal built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "convert_fixture.h"
#include "string_fixture.h"
#include "values/decimal/decimal_runtime.h"

namespace {

// The overflow code is expected for underflow as well, as the 1E-98000 / 1E+98000 case below
// shows.
constexpr uint64_t kDivZero = 0x817ff23b, kPrecision = 0x817ff23c, kOverflow = 0x817ff23d;

// Runs each test on an instance with the decimal extension loaded and an execution block whose
// decimal context has been initialized. Tests may change that context freely, since gtest builds a
// new fixture for every test.
class DecimalTest : public strtest::StringTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the steps after it work on inst. A failed ASSERT
        // leaves SetUp at once, so the context is not initialized without an extension.
        StringTest::SetUp();
        ASSERT_EQ(qved_EnableDecimal(&inst), 0u);
        ASSERT_NE(inst.decimalExt, nullptr);
        gcb = exec.gcb;
        qved_InitDecContext(&inst, &gcb->decContext);
    }
    void TearDown() override {
        // The extension is released while the base fixture's instance still exists.
        qved_DestroyDecimalExt(&inst);
        StringTest::TearDown();
    }
    // Parses text into a decimal, where indicator 24 marks a present value. EXPECT does not stop
    // the test, so a value comes back even after a failed parse. Infinities cannot be made here,
    // as the result checks turn them into null.
    decSext dec(const std::string &t) {
        decSext r;
        int8_t ind = 0;
        qved_chartodecsext(&inst, nullptr, t.data(), (QVTSLEN)t.size(), &r, &ind);
        EXPECT_EQ(ind, 24) << t;
        return r;
    }
    std::string str(const decSext &v, int8_t ind = 24) {
        if (ind < 0) return "<null>";
        char buf[128];
        // Precision 0 with scale -1 asks for no rounding or padding, so trailing zeros such as
        // those of "1.50" survive and tests can check the scale as well as the value.
        QVTSLEN n = qved_decsexttocharround(&inst, gcb, 0, -1, &v, ind, buf, sizeof buf, 0);
        return std::string(buf, (size_t)n);
    }
    // Compares bytes, not numeric value, and so tells 1.0 from 1, which a decimal comparison
    // treats as equal.
    bool same(const decSext &a, const decSext &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    // at() throws when there is no such report, which gtest turns into a test failure.
    std::vector<std::string> argsOf(size_t i) { return env.errors().at(i).args; }

    yaldtest::TestExec exec;
    VEXAC_EXEC *gcb = nullptr;
};

TEST_F(DecimalTest, LoadsOnceAndOnlyWhenEnabled)
{
    DecimalExt *dx = inst.decimalExt;
    // A repeated load succeeds and keeps the extension already in place, so pointers to it stay
    // valid.
    EXPECT_EQ(qved_LoadDecimalExt(&inst), 0u);
    EXPECT_EQ(inst.decimalExt, dx);
    EXPECT_NE(dx->extension, nullptr);
    EXPECT_EQ(dx->blank, ' ');
    EXPECT_EQ(str(dx->one), "1");
    EXPECT_EQ(qved_decsextdigits(&inst, &dx->one), 1);

    yaldtest::TestInstance other;
    // Status 0 therefore does not prove that the extension is present; the pointer has to be
    // checked too.
    EXPECT_EQ(qved_LoadDecimalExt(other.vexa()), 0u); // not enabled: nothing happens
    EXPECT_EQ(other.vexa()->decimalExt, nullptr);
}

TEST_F(DecimalTest, FailedLoadReportsAndReturnsTwo)
{
    yaldtest::TestInstance other;
    other.vexa()->pool = pool;
    // Setting the flag directly enables decimals without loading, which qved_EnableDecimal would
    // do, so the call below is the first attempt.
    other.vexa()->flags |= VEXA_INT_DECIMAL;
    QVHandle *saved = Exported_QVHandle;
    Exported_QVHandle = nullptr;
    QVStatus rc = qved_LoadDecimalExt(other.vexa());
    // The global handle is restored before any assertion, because a failing ASSERT would return
    // early and leave it null for later tests.
    Exported_QVHandle = saved;
    EXPECT_EQ(rc, 2u);
    ASSERT_EQ(other.errors().size(), 1u);
    EXPECT_EQ(other.errors()[0].code, 0x817ff2b8u);
    EXPECT_NE(other.errors()[0].text.find("LoadDecimalExt"), std::string::npos);
    // no decimal operation runs without the extension
    decSext a{}, r;
    int8_t ind = 0;
    // Both operands are present by their indicators, and ind starts at 0, so the -1 comes from the
    // missing extension.
    qved_decsextadd(other.vexa(), nullptr, &a, 24, &a, 24, &r, &ind);
    EXPECT_EQ(ind, -1);
}

TEST_F(DecimalTest, BinaryArithmeticAndItsChecks)
{
    struct Case {
        // The entries share one signature, which lets a single loop drive them all.
        decSext *(*fn)(VEXA_INT *, VEXAC_EXEC *, const decSext *, int, const decSext *, int, decSext *, int8_t *);
        const char *a, *b, *want; // want null: the result is null
        // Zero means that no report is expected.
        uint64_t report;
    } cases[] = {
        {qved_decsextadd, "1.10", "2.205", "3.305", 0},
        {qved_decsextsub, "1", "0.001", "0.999", 0},
        {qved_decsextmult, "1.5", "1.5", "2.25", 0},
        {qved_decsextdiv, "1", "8", "0.125", 0},
        {qved_decsextdiv, "10", "3", "3.333333333333333333333333333333333333333333333333333", 0},
        {qved_decsextmax, "-1", "2", "2", 0},
        {qved_decsextmin, "-1", "2", "-1", 0},
        {qved_decsextdiv, "1", "0", nullptr, kDivZero},
        {qved_decsextmult, "9E+98000", "9E+98000", nullptr, kOverflow},
        {qved_decsextdiv, "1E-98000", "1E+98000", nullptr, kOverflow}, // underflow
    };
    for (const Case &c : cases) {
        // Reports accumulate, so each row starts with an empty list.
        env.clearErrors();
        decSext a = dec(c.a), b = dec(c.b), r;
        int8_t ind = 0;
        // Each entry returns its target pointer, on failure as well as on success.
        EXPECT_EQ(c.fn(&inst, gcb, &a, 24, &b, 24, &r, &ind), &r);
        if (c.want) {
            EXPECT_EQ(ind, 24) << c.a << " " << c.b;
            EXPECT_EQ(str(r), c.want);
        } else {
            EXPECT_EQ(ind, -1) << c.a << " " << c.b;
        }
        // The local variable hides the fixture method of the same name, so this-> is needed here
        // and further down.
        auto codes = this->codes();
        if (c.report)
            EXPECT_EQ(codes, std::vector<uint64_t>{c.report}) << c.a << " " << c.b;
        else
            EXPECT_TRUE(codes.empty());
        // a null operand gives null without a report
        env.clearErrors();
        ind = 0;
        // The left operand is null first, then the right one with -88, and both give -1, so the
        // operand's own negative value is not passed on. The 1 / 0 row stays silent here too: a
        // null dividend prevents the division report.
        c.fn(&inst, gcb, &a, -1, &b, 24, &r, &ind);
        EXPECT_EQ(ind, -1);
        c.fn(&inst, gcb, &a, 24, &b, -88, &r, &ind);
        EXPECT_EQ(ind, -1);
        EXPECT_TRUE(this->codes().empty());
    }
}

TEST_F(DecimalTest, UnaryMovesAndSumStatements)
{
    decSext a = dec("-2.50"), b = dec("4"), r;
    int8_t ind = 0;
    // Negation keeps the scale, so -2.50 becomes 2.50 and not 2.5.
    qved_decsextminus(&inst, gcb, &a, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "2.50");
    qved_decsextmov(&inst, gcb, &a, 24, &r, &ind);
    EXPECT_TRUE(same(r, a));
    qved_decsextmov(&inst, gcb, &a, -1, &r, &ind);
    EXPECT_EQ(ind, -1);
    // sum statements: a null operand is left out
    qved_decsextsumadd(&inst, gcb, &a, -1, &b, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "4");
    // With the left operand missing the result is 4, not 0 - 4 = -4.
    qved_decsextsumsub(&inst, gcb, &a, -1, &b, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "4"); // the right operand unchanged
    qved_decsextsumsub(&inst, gcb, &a, 24, &b, -1, &r, &ind);
    EXPECT_EQ(str(r, ind), "-2.50");
    // Null results only when both operands are null.
    qved_decsextsumadd(&inst, gcb, &a, -1, &b, -1, &r, &ind);
    EXPECT_EQ(ind, -1);
    qved_decsextsumsub(&inst, gcb, &a, 24, &b, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "-6.50");
}

TEST_F(DecimalTest, AssignmentToDeclaredPrecisionAndScale)
{
    // Rounding is half even: 12.345 is a tie and goes to 12.34, while 12.355 goes to 12.36.
    // Precision 5 with scale 2 leaves three integer digits, too few for 1234.5. The check follows
    // the rounding, since 99.995 fits (4,2) only until it becomes 100.00. Precision 0 with scale 0
    // leaves the value alone.
    struct Case {
        const char *src;
        int p, s;
        const char *want;
    } cases[] = {{"12.345", 5, 2, "12.34"}, {"12.355", 5, 2, "12.36"}, {"7", 5, 2, "7.00"},
                 {"123.45", 0, 0, "123.45"}, {"1234.5", 5, 2, nullptr}, {"99.995", 4, 2, nullptr}};
    for (const Case &c : cases) {
        env.clearErrors();
        decSext v = dec(c.src), t;
        int8_t ind = 0;
        qved_decsextassign(&inst, gcb, &v, 24, (QVTSSMALLINT)c.p, (QVTSSMALLINT)c.s, &t, &ind);
        if (c.want) {
            EXPECT_EQ(str(t, ind), c.want) << c.src;
            EXPECT_TRUE(codes().empty());
        } else {
            EXPECT_EQ(ind, -1) << c.src;
            ASSERT_EQ(codes(), std::vector<uint64_t>{kPrecision}) << c.src;
            // The report carries the precision first and then the scale, both as text.
            EXPECT_EQ(argsOf(0), (std::vector<std::string>{std::to_string(c.p), std::to_string(c.s)}));
        }
    }
}

TEST_F(DecimalTest, IncrementForms)
{
    int8_t ind = 24;
    decSext v = dec("-0.95");
    qved_decsextplusplus(&inst, gcb, 5, 2, &v, &ind);
    EXPECT_EQ(str(v, ind), "0.05");
    EXPECT_TRUE(codes().empty());
    v = dec("999.50");
    // 999.50 + 1 = 1000.50 needs four integer digits, and (5,2) leaves three.
    qved_decsextplusplus(&inst, gcb, 5, 2, &v, &ind);
    EXPECT_EQ(ind, -1);
    ASSERT_EQ(codes(), std::vector<uint64_t>{kPrecision});
    EXPECT_EQ(argsOf(0), (std::vector<std::string>{"5", "2"}));
    // the integer digits are tested at every precision, 0 among them, and
    // the report always names the precision and scale
    struct Inc {
        // The limit is precision minus scale, applied to the sum. With (3,1) two integer digits
        // are allowed, so 99.5 passes and 100.5 does not. With (0,0) none are allowed, so 123457.5
        // fails but 0.5 passes. This differs from assignment, where (0,0) sets no limit.
        const char *value;
        int p, s;
        const char *sum; // null: reported and made null
    } incs[] = {{"123456.5", 0, 0, nullptr}, {"-0.5", 0, 0, "0.5"},   {"98.5", 3, 1, "99.5"},
                {"99.5", 3, 1, nullptr},     {"0.25", 2, 2, nullptr}, {"-1.25", 3, 2, "-0.25"}};
    for (const Inc &k : incs) {
        env.clearErrors();
        // Needed in every row, because a null left by the row before would stay null through the
        // increment.
        ind = 24;
        v = dec(k.value);
        qved_decsextplusplus(&inst, gcb, (QVTSSMALLINT)k.p, (QVTSSMALLINT)k.s, &v, &ind);
        if (k.sum) {
            EXPECT_EQ(str(v, ind), k.sum) << k.value;
            EXPECT_TRUE(codes().empty()) << k.value;
        } else {
            EXPECT_EQ(ind, -1) << k.value;
            ASSERT_EQ(codes(), std::vector<uint64_t>{kPrecision}) << k.value;
            EXPECT_EQ(argsOf(0), (std::vector<std::string>{std::to_string(k.p), std::to_string(k.s)}));
        }
    }
    // a null value stays null
    ind = -1;
    qved_decsextplusplus(&inst, gcb, 0, 0, &v, &ind);
    EXPECT_EQ(ind, -1);

    // += with a double step adds in decimal: ten steps of 0.1 make exactly 1
    ind = 24;
    v = dec("0");
    // Each step enters as decimal 0.1 and not as its inexact binary value, so no error builds up.
    // Precision 0 sets no limit here, unlike for ++, and the sum 1.0 is accepted.
    for (int i = 0; i < 10; i++) qved_decsextplusequalf(&inst, gcb, 0, 0, &v, &ind, 0.1);
    EXPECT_EQ(str(v, ind), "1.0");
    // 1.0 + 99.0 = 100.0 just fills (4,1). The next step would make 1000.0, which needs five
    // digits, and so gives null.
    qved_decsextplusequalf(&inst, gcb, 4, 1, &v, &ind, 99.0);
    EXPECT_EQ(str(v, ind), "100.0");
    qved_decsextplusequalf(&inst, gcb, 4, 1, &v, &ind, 900.0);
    EXPECT_EQ(ind, -1);
    // a missing double step does not leave a value that is not a number
    ind = 24;
    v = dec("1");
    qved_decsextplusequalf(&inst, gcb, 0, 0, &v, &ind, std::nan(""));
    EXPECT_EQ(ind, -1);

    ind = 24;
    v = dec("1.25");
    decSext add = dec("0.125");
    qved_decsextplusequaldecsext(&inst, gcb, 0, 0, &v, &ind, &add);
    EXPECT_EQ(str(v, ind), "1.375");
    // 1.375 + 0.125 = 1.500, which scale 2 stores as 1.50.
    qved_decsextplusequaldecsext(&inst, gcb, 4, 2, &v, &ind, &add);
    EXPECT_EQ(str(v, ind), "1.50");

    // A present integer carries indicator 8, where a present decimal carries 24.
    int8_t iind = 8;
    decSext half = dec("2.9");
    // 10 + 2.9 gives 12, the fraction being dropped, whereas qved_decsexttoi rounds half even.
    EXPECT_EQ(qved_iplusequaldecsext(&inst, gcb, 10, &iind, &half), 12); // toward zero
    EXPECT_EQ(iind, 8);
    decSext huge = dec("1E+30");
    // 1E+30 is far beyond a 64-bit integer, so the target becomes null.
    qved_iplusequaldecsext(&inst, gcb, 10, &iind, &huge);
    EXPECT_EQ(iind, -1);
    // Relies on the -1 that the overflowing call above left in iind.
    EXPECT_EQ(qved_iplusequaldecsext(&inst, gcb, 10, &iind, &half), 0); // a null integer gives 0
}

TEST_F(DecimalTest, BinaryConversions)
{
    int8_t ind = 0;
    decSext v = dec("-7.5");
    // -7.5 lies midway between -7 and -8, and the even neighbour is -8.
    EXPECT_EQ(qved_decsexttoi(&inst, gcb, &v, 24, &ind), -8); // half even
    EXPECT_EQ(ind, 8);
    decSext big = dec("1E+20");
    // 1E+20 exceeds the 64-bit maximum of about 9.2E+18, which gives null and a report.
    qved_decsexttoi(&inst, gcb, &big, 24, &ind);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff245});
    env.clearErrors();
    // -7.5 is exact in binary, so comparing with equality is sound.
    EXPECT_EQ(qved_decsexttof(&inst, gcb, &v, 24, &ind), -7.5);
    EXPECT_EQ(ind, 8);
    // A null decimal becomes 0.0, and its indicator depends on the mode: -88 outside ANSI mode, -1
    // in it.
    EXPECT_EQ(qved_decsexttof(&inst, gcb, &v, -1, &ind), 0.0);
    EXPECT_EQ(ind, -88);
    ansi(true);
    qved_decsexttof(&inst, gcb, &v, -1, &ind);
    EXPECT_EQ(ind, -1);
    // ANSI mode must be off again, since the overflow check below expects -88.
    ansi(false);
    decSext vast = dec("1E+400");
    // 1E+400 is above the largest double, about 1.8E+308. The result is infinite, and it is both
    // marked with a negative indicator and reported.
    EXPECT_TRUE(std::isinf(qved_decsexttof(&inst, gcb, &vast, 24, &ind)));
    EXPECT_EQ(ind, -88);
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff244});
    EXPECT_EQ(qved_decsexttodouble(&inst, gcb, &v), -7.5);

    decSext r;
    qved_itodecsext(&inst, gcb, -42, 8, &r, &ind);
    EXPECT_EQ(str(r, ind), "-42");
    qved_itodecsext(&inst, gcb, -42, -1, &r, &ind);
    EXPECT_EQ(ind, -1);
    // The double nearest 0.1 has a long exact expansion, yet the result is the short form 0.1.
    qved_ftodecsext(&inst, gcb, 0.1, 8, &r, &ind);
    EXPECT_EQ(str(r, ind), "0.1");
    // Indicator 8 says that the double is present, so it is the missing value itself that makes
    // the result null.
    qved_ftodecsext(&inst, gcb, qved_ind2dblmiss(QVTS_MISSING), 8, &r, &ind);
    EXPECT_EQ(ind, -1);
    // Starts as present, so the -1 must be written by the call.
    ind = 24;
    qved_nulltodecsext(&inst, gcb, &r, &ind);
    EXPECT_EQ(ind, -1);
}

TEST_F(DecimalTest, ExecutionBlockContextIsItsOwn)
{
    // Only the block's context is set to round down. The same division therefore ends in 6 with
    // the block and in 7 without it, because a call given no block uses another context.
    inst.decimalExt->contextOps->SetRounding(&gcb->decContext, QVDEC_ROUND_DOWN);
    decSext two = dec("2"), three = dec("3"), r;
    int8_t ind = 0;
    qved_decsextdiv(&inst, gcb, &two, 24, &three, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "0.6666666666666666666666666666666666666666666666666666");
    qved_decsextdiv(&inst, nullptr, &two, 24, &three, 24, &r, &ind);
    EXPECT_EQ(str(r, ind), "0.6666666666666666666666666666666666666666666666666667");
}

TEST_F(DecimalTest, TextToDecimal)
{
    decSext r;
    int8_t ind = 0;
    const char *blanks = "    ";
    // All-blank text is null rather than zero, and the check for an empty report list below covers
    // this call too.
    qved_chartodecsextround(&inst, gcb, blanks, 4, 0, 0, &r, &ind);
    EXPECT_EQ(ind, -1);
    qved_chartodecsextround(&inst, gcb, "  1.5  ", 7, 0, 0, &r, &ind);
    EXPECT_EQ(str(r, ind), "1.5");
    qved_chartodecsextround(&inst, gcb, "abc", 3, 0, 0, &r, &ind);
    EXPECT_EQ(ind, -1);
    EXPECT_TRUE(codes().empty()); // text that is not a number: null, no report
    // The tie 12.345 rounds half even to 12.34, as in assignment.
    qved_chartodecsextround(&inst, gcb, "12.345", 6, 5, 2, &r, &ind);
    EXPECT_EQ(str(r, ind), "12.34");
    qved_chartodecsextround(&inst, gcb, "1234.5", 6, 5, 2, &r, &ind);
    EXPECT_EQ(ind, -1);
    ASSERT_EQ(codes(), std::vector<uint64_t>{kPrecision}); // beyond the precision: overflow
    EXPECT_EQ(argsOf(0), (std::vector<std::string>{"5", "2"}));
    env.clearErrors();
    // Here the exponent is out of range, which has its own code, distinct from that for a declared
    // precision exceeded.
    qved_chartodecsext(&inst, gcb, "1E+99999", 8, &r, &ind);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(codes(), std::vector<uint64_t>{kOverflow});

    // Ideographic space, no-break space and tab are stripped like ordinary blanks.
    std::u32string t = U"\u3000 -3.25\u00a0\t ";
    // The cast requires QVChar to be as wide as char32_t.
    qved_qvchartodecsextround(&inst, gcb, (const QVChar *)t.data(), (QVTSLEN)t.size(), 0, 0, &r, &ind);
    EXPECT_EQ(str(r, ind), "-3.25");
    VEXAC_STRING &s = nchar(strtest::fixed(8), U" 42 ");
    qved_strtodecsext(&inst, gcb, &s, &r, &ind);
    EXPECT_EQ(str(r, ind), "42");
    VEXAC_STRING &n = nchar(strtest::fixed(8), nullptr);
    // A null string gives a null decimal.
    qved_strtodecsext(&inst, gcb, &n, &r, &ind);
    EXPECT_EQ(ind, -1);

    // The two calls differ only in the argument after the text: -4 lets the text be converted, and
    // 0 makes the result null. At scale 1 the tie 7.25 rounds half even to 7.2.
    qvedAdjustDecimalIn(&inst, gcb, "7.25", -4, 4, 5, 1, &r, &ind);
    EXPECT_EQ(str(r, ind), "7.2");
    qvedAdjustDecimalIn(&inst, gcb, "7.25", 0, 4, 5, 1, &r, &ind);
    EXPECT_EQ(ind, -1);
}

TEST_F(DecimalTest, DecimalToText)
{
    char buf[80];
    decSext a = dec("1.5"), b = dec("1.234");
    // With precision 0 the scale is a minimum: 1.5 is padded to 1.50, but 1.234 keeps its third
    // digit. A nonzero precision makes the scale binding, so (6,2) gives 1.23.
    QVTSLEN n = qved_decsexttocharround(&inst, gcb, 0, 2, &a, 24, buf, 80, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), "1.50");
    n = qved_decsexttocharround(&inst, gcb, 0, 2, &b, 24, buf, 80, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), "1.234");
    n = qved_decsexttocharround(&inst, gcb, 6, 2, &b, 24, buf, 80, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), "1.23");
    // Length 0 stands for null here without a report. The failures below also return 0, so only
    // the reported code tells them apart.
    EXPECT_EQ(qved_decsexttocharround(&inst, gcb, 6, 2, &b, -1, buf, 80, 0), 0);
    EXPECT_TRUE(codes().empty());
    decSext big = dec("123456.5");
    // 123456.5 has six integer digits, and (4,1) leaves three.
    EXPECT_EQ(qved_decsexttocharround(&inst, gcb, 4, 1, &big, 24, buf, 80, 0), 0);
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff23e});
    env.clearErrors();
    // The text needs eight characters and the buffer has three, which is reported under a
    // different code from a number beyond its precision.
    EXPECT_EQ(qved_decsexttocharround(&inst, gcb, 0, -1, &big, 24, buf, 3, 0), 0);
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff241});
    env.clearErrors();

    // into NCHAR strings: straight in, through the work buffer, grown, or null on failure
    VEXAC_STRING &fixed = nchar(strtest::fixed(10), U"");
    qved_decsexttostr(&inst, gcb, 0, -1, &a, 24, &fixed);
    EXPECT_EQ(strtest::value(fixed), U"1.5");
    VEXAC_STRING &grow = nchar(strtest::varying(100, 2), U"");
    // The five characters of 1.234 need more room than the 2 the string starts with.
    qved_decsexttostr(&inst, gcb, 0, -1, &b, 24, &grow);
    EXPECT_EQ(strtest::value(grow), U"1.234");
    VEXAC_STRING &small = nchar(strtest::fixed(3), U"xyz");
    // Five characters cannot fit in three, and the old text xyz must not survive the failure.
    qved_decsexttostr(&inst, gcb, 0, -1, &b, 24, &small);
    EXPECT_EQ(strtest::value(small), U"   "); // a fixed string's null outside ANSI mode
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff241});
    ansi(true);
    qved_decsexttostr(&inst, gcb, 0, -1, &b, 24, &small);
    EXPECT_EQ(strtest::value(small), U"<null>");
    ansi(false);
    VEXAC_STRING &nul = nchar(strtest::varying(10, 10), U"abc");
    // A null decimal replaces the old text with a null string.
    qved_decsexttostr(&inst, gcb, 0, -1, &a, -1, &nul);
    EXPECT_EQ(strtest::value(nul), U"<null>");

    QVTSLEN len = 0;
    qvedAdjustDecimalOut(&inst, gcb, buf, &len, 80, 5, 2, &a, 24, 0);
    EXPECT_EQ(std::string(buf, (size_t)len), "1.50");
    // A null decimal gives length 0 outside ANSI mode and -1 in it. A value that does not fit
    // gives -1 even outside ANSI mode, as the next call shows.
    qvedAdjustDecimalOut(&inst, gcb, buf, &len, 80, 5, 2, &a, -1, 0);
    EXPECT_EQ(len, 0);
    qvedAdjustDecimalOut(&inst, gcb, buf, &len, 80, 2, 1, &big, 24, 0); // does not fit: null
    EXPECT_EQ(len, -1);
    ansi(true);
    qvedAdjustDecimalOut(&inst, gcb, buf, &len, 80, 5, 2, &a, -1, 0);
    EXPECT_EQ(len, -1);
}

TEST_F(DecimalTest, ComparisonsTestsAndLogic)
{
    decSext zero = dec("0"), nzero = dec("-0"), one = dec("1"), mone = dec("-1.0"), r;
    EXPECT_EQ(qved_decsextispositive(&inst, &zero), 0);
    // Negative zero counts as zero and not as negative, despite its sign.
    EXPECT_EQ(qved_decsextisnegative(&inst, &nzero), 0);
    EXPECT_EQ(qved_decsextiszero(&inst, &nzero), 1);
    EXPECT_EQ(qved_decsextisnegative(&inst, &mone), 1);
    EXPECT_EQ(qved_decsextispositive(&inst, &one), 1);
    EXPECT_EQ(qved_decsextcomparedecsext(&inst, gcb, &one, &mone), 1);
    EXPECT_EQ(qved_decsextcomparedecsext(&inst, gcb, &zero, &nzero), 0);
    // -1 equals -1.0, so the scale plays no part in comparisons.
    EXPECT_EQ(qved_icomparedecsext(&inst, gcb, -1, &mone), 0);
    EXPECT_EQ(qved_decsextcomparei(&inst, gcb, &mone, 5), -1);
    int8_t ind = 0;
    // With a null operand the returned 1 says nothing about order, and callers must look at the
    // indicator first.
    EXPECT_EQ(qved_decsextcmp(&inst, gcb, &one, 24, &mone, -1, &ind), 1);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(qved_decsextcmp(&inst, gcb, &mone, 24, &one, 24, &ind), -1);
    EXPECT_EQ(ind, 4);
    (void)r;
    // Three-valued logic: a null operand matters only if the other one does not settle the result.
    // Null or true is 1 and null and false is 0, while null or false and null and true stay null.
    struct Logic {
        int aind, bind; // -1 null
        bool aTrue, bTrue;
        int orWant, andWant;
    } cases[] = {{24, 24, true, false, 1, 0},  {24, 24, false, false, 0, 0}, {24, 24, true, true, 1, 1},
                 {-1, 24, false, true, 1, -1}, {-1, 24, false, false, -1, 0}, {-1, -1, false, false, -1, -1}};
    for (const Logic &c : cases) {
        const decSext &a = c.aTrue ? one : zero, &b = c.bTrue ? one : zero;
        int8_t oi = 0, ai = 0;
        EXPECT_EQ(qved_decsextor(&inst, gcb, &a, c.aind, &b, c.bind, &oi), c.orWant);
        // The result indicator is 4 for a truth value and -1 for null, even where one operand was
        // null but the outcome was settled.
        EXPECT_EQ(oi, c.orWant < 0 ? -1 : 4);
        EXPECT_EQ(qved_decsextand(&inst, gcb, &a, c.aind, &b, c.bind, &ai), c.andWant);
        EXPECT_EQ(ai, c.andWant < 0 ? -1 : 4);
    }
}

// Infinities order below and above every finite value of either sign and
// equal only themselves, through each comparison entry generated code calls.
TEST_F(DecimalTest, InfinitiesCompareWithFiniteValuesOfBothSigns)
{
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {
        {"-Infinity", "-1", -1},       {"-Infinity", "+Infinity", -1}, {"+Infinity", "1E+30", 1},
        {"-Infinity", "-1E+30", -1},   {"+Infinity", "-1E+30", 1},     {"-Infinity", "0", -1},
        {"Infinity", "9.99E+6000", 1}, {"-Infinity", "-9.99E+6000", -1}, {"Infinity", "Infinity", 0},
        {"-Infinity", "-Infinity", 0}, {"1", "-Infinity", 1},           {"-1E+30", "Infinity", -1},
    };
    // The result checks make any infinity a program computes null, so these
    // are made the way the reader hands over a database's infinite value:
    // straight from the extension.
    auto value = [&](const char *t) {
        QVDec192 z;
        inst.decimalExt->numberOps->FromChar(inst.decimalExt->numberOps->handle, &z, t, (int64_t)std::strlen(t), -1,
                                             -1, &inst.decimalExt->defaultContext);
        decSext r;
        // Copies the bytes unchanged, which requires both types to share one representation and
        // decSext to be no larger than QVDec192.
        std::memcpy(&r, &z, sizeof r);
        return r;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        decSext a = value(c.a), b = value(c.b);
        EXPECT_EQ(qved_decsextcomparedecsext(&inst, gcb, &a, &b), c.want);
        // Swapping the operands must flip the sign, and equal infinities stay at 0.
        EXPECT_EQ(qved_decsextcomparedecsext(&inst, gcb, &b, &a), -c.want);
        int8_t ind = 0;
        EXPECT_EQ(qved_decsextcmp(&inst, gcb, &a, 24, &b, 24, &ind), c.want);
        EXPECT_EQ(ind, 4);
    }
    // Against integers, as a comparison with an integer operand is written.
    decSext pinf = value("Infinity"), ninf = value("-Infinity");
    // Even the extreme 64-bit integers lie strictly between the two infinities.
    EXPECT_EQ(qved_decsextcomparei(&inst, gcb, &pinf, INT64_MAX), 1);
    EXPECT_EQ(qved_decsextcomparei(&inst, gcb, &ninf, INT64_MIN), -1);
    EXPECT_EQ(qved_icomparedecsext(&inst, gcb, -1, &ninf), 1);
    EXPECT_EQ(qved_icomparedecsext(&inst, gcb, 1, &pinf), -1);
    EXPECT_TRUE(qved_decsextisnegative(&inst, &ninf));
    EXPECT_TRUE(qved_decsextispositive(&inst, &pinf));
    // Comparing infinities raises no report, unlike computing one.
    EXPECT_TRUE(env.errors().empty());
}

TEST_F(DecimalTest, BuiltIns)
{
    decSext a = dec("1.0"), b = dec("1"), c = dec("-2.5"), d = dec("7"), r;
    int8_t ind = 0;
    qved_absdec(&inst, gcb, &r, &ind, &c, 24);
    EXPECT_EQ(str(r, ind), "2.5");
    // For -2.5 the ceiling moves toward zero to -2 and the floor away from it to -3.
    qved_ceildec(&inst, gcb, &r, &ind, &c, 24);
    EXPECT_EQ(str(r, ind), "-2");
    qved_floordec(&inst, gcb, &r, &ind, &c, 24);
    EXPECT_EQ(str(r, ind), "-3");
    qved_floordec(&inst, gcb, &r, &ind, &c, -1);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(qved_signdec(&inst, gcb, &c, 24), -1.0);
    EXPECT_EQ(qved_signdec(&inst, gcb, &b, 24), 1.0);
    decSext z = dec("-0");
    EXPECT_EQ(qved_signdec(&inst, gcb, &z, 24), 0.0);
    // The sign is returned as a double with no indicator beside it, so a null operand comes back
    // as a missing value.
    EXPECT_EQ(qved_dblmiss2ind(qved_signdec(&inst, gcb, &c, -1)), QVTS_MISSING);

    // The number after ind counts the operands beyond the first two, each passed as a value and
    // indicator pair. It must match the argument list, as variadic arguments are not checked. The
    // null 7 is skipped, whereas qved_decsextmax gives null for a null operand.
    qved_maxdec(&inst, gcb, &r, &ind, 2, &a, 24, &b, 24, &c, 24, &d, -1);
    EXPECT_TRUE(same(r, a)); // equal maxima keep the first
    qved_maxdec(&inst, gcb, &r, &ind, 1, &a, -1, &b, -1, &d, 24);
    EXPECT_EQ(str(r, ind), "7");
    qved_maxdec(&inst, gcb, &r, &ind, 0, &a, -1, &b, -1);
    EXPECT_EQ(ind, -1);
    qved_mindec(&inst, gcb, &r, &ind, 1, &b, 24, &a, 24, &c, 24);
    EXPECT_EQ(str(r, ind), "-2.5");
    qved_mindec(&inst, gcb, &r, &ind, 0, &b, 24, &a, 24);
    // 1 and 1.0 are equal minima, and the byte comparison shows that the first one was kept.
    EXPECT_TRUE(same(r, b));
    // The null 1.0 is left out: 1 - 2.5 + 7 = 5.5.
    qved_sumdec(&inst, gcb, &r, &ind, 2, &a, -1, &b, 24, &c, 24, &d, 24);
    EXPECT_EQ(str(r, ind), "5.5");
    qved_sumdec(&inst, gcb, &r, &ind, 0, &a, -1, &b, -1);
    EXPECT_EQ(ind, -1);

    // Here the count is the number of list values after the one searched for.
    EXPECT_EQ(qved_indec(&inst, gcb, 3, &b, 24, &c, 24, &a, 24, &d, 24), 1); // 1 = 1.0
    EXPECT_EQ(qved_indec(&inst, gcb, 2, &b, 24, &c, 24, &d, -1), 0);
    EXPECT_EQ(qved_indec(&inst, gcb, 2, &b, -1, &c, 24, &d, -1), 1); // null x finds a null
    EXPECT_EQ(qved_indec(&inst, gcb, 2, &b, -1, &c, 24, &d, 24), 0);
}

} // namespace

namespace {

using strtest::fixed;
using strtest::value;
using strtest::varying;

// Repeats the decimal set-up over the conversion fixture, which supplies the CHAR strings and its
// own execution block.
class DecimalCharTest : public convtest::ConvertTest {
protected:
    void SetUp() override {
        ConvertTest::SetUp();
        ASSERT_EQ(qved_EnableDecimal(&inst), 0u);
        qved_InitDecContext(&inst, &gcb()->decContext);
    }
    void TearDown() override {
        // As in the other fixture, the extension goes before the instance that holds it.
        qved_DestroyDecimalExt(&inst);
        ConvertTest::TearDown();
    }
};

TEST_F(DecimalCharTest, CharStringsThroughTheScratchString)
{
    decSext r;
    int8_t ind = 0;
    // The blanks are stripped, but the trailing zero is kept, as the unrounded output below shows.
    qved_cstrtodecsext(&inst, gcb(), &chars(fixed(8), " -12.50 "), &r, &ind);
    ASSERT_EQ(ind, 24);
    VEXAC_CHARSTRING &out = chars(varying(20), nullptr);
    qved_decsexttocstr(&inst, gcb(), 0, -1, &r, ind, &out);
    EXPECT_EQ(value(out), "-12.50");
    // Precision 5 with scale 1 allows four integer digits, so -12.50 is written as -12.5.
    qved_decsexttocstr(&inst, gcb(), 5, 1, &r, ind, &out);
    EXPECT_EQ(value(out), "-12.5");
    qved_cstrtodecsext(&inst, gcb(), &chars(fixed(4), nullptr), &r, &ind);
    EXPECT_EQ(ind, -1);
    // Text that is not a number gives null with no report, which the single code expected at the
    // end confirms.
    qved_cstrtodecsext(&inst, gcb(), &chars(fixed(4), "x1"), &r, &ind);
    EXPECT_EQ(ind, -1);
    // a null decimal, and one that cannot be written, leave the target null
    VEXAC_CHARSTRING &target = chars(varying(20, 20), "old");
    // The target starts with text, so the null must come from the call.
    qved_decsexttocstr(&inst, gcb(), 0, -1, &r, -1, &target);
    EXPECT_EQ(value(target), "<null>");
    decSext big;
    qved_chartodecsext(&inst, gcb(), "123456", 6, &big, &ind);
    VEXAC_CHARSTRING &t2 = chars(varying(20, 20), "old");
    // Precision 3 cannot hold the six digits of 123456, so the target becomes null and the failure
    // is reported.
    qved_decsexttocstr(&inst, gcb(), 3, 0, &big, 24, &t2);
    EXPECT_EQ(value(t2), "<null>");
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff23e});
}

} // namespace
