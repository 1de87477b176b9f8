// The decimal extension through its loaded tables: 52-digit arithmetic,
// every rounding mode, overflow and underflow, division by zero, text,
// integer and double conversions, rescaling.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include <qvkernel/runtime/qvdecnm.h>

#include "kernel_test_util.h"

namespace {

// Owns one decimal object and the two function tables read from it. If the extension or its
// interface is not found, the constructor stops early and obj stays null, which SetUp checks.
struct Decnm {
    QVDecnm *obj = nullptr;
    const QVDecContextOps *cx = nullptr;
    const QVDecNumberOps *nx = nullptr;
    Decnm() {
        std::u32string name = U"qvdecnm", iface = U"QVDECNM";
        QVExtension *ext = kt::kernel()->ExtLoad((const QVChar *)name.c_str(), name.size(), nullptr);
        if (!ext) return;
        // The interface is a function that makes the object, not the object itself.
        auto create = reinterpret_cast<QVDecnmCreateFn>(
            ext->ops->Interface(ext, (const QVChar *)iface.c_str(), iface.size(), nullptr));
        if (!create) return;
        obj = create(ext, nullptr);
        // Both tables are asked of the object, so they are used only while it exists.
        cx = obj->ops->ContextOps(obj);
        nx = obj->ops->NumberOps(obj);
    }
    ~Decnm() {
        if (obj) obj->ops->Destroy(obj);
    }
};

class DecnmTest : public ::testing::Test {
protected:
    // One object serves the whole suite, made before its first test and destroyed after its last.
    // What changes from test to test is in ctx.
    static Decnm *d;
    static void SetUpTestSuite() { d = new Decnm; }
    static void TearDownTestSuite() { delete d; }
    QVDecContext ctx;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use d
        // without checking it.
        ASSERT_NE(d->obj, nullptr);
        // Each test starts with an empty status and half-even rounding, whatever the test before
        // it left set.
        d->cx->Init(&ctx, QVDEC_KIND192);
    }
    // Reads the text in a context of its own, so rounding or a syntax error there never shows up
    // in ctx. A test that cares about the status of reading calls FromChar itself. The two -1
    // arguments ask for no precision and no scale.
    QVDec192 num(const std::string &s) {
        QVDecContext c;
        d->cx->Init(&c, QVDEC_KIND192);
        QVDec192 r;
        d->nx->FromChar(d->nx->handle, &r, s.data(), (int64_t)s.size(), -1, -1, &c);
        return r;
    }
    // A precision of 0 and a scale of -1 mean none. ToChar returns the length written, 0 when it
    // can't give a text, so failure shows as an empty string. cap may not exceed the 256 bytes of
    // buf. Conversion runs in ctx and can add to its status, so read the status first if it
    // matters.
    std::string text(const QVDec192 &v, int p = 0, int s = -1, int64_t cap = 200) {
        char buf[256];
        int64_t n = d->nx->ToChar(d->nx->handle, &v, buf, cap, p, s, 0, &ctx);
        return std::string(buf, (size_t)n);
    }
    uint32_t status() const { return d->cx->Status(&ctx); }
    using Bin = QVDec192 *(*)(QVDec192 *, const QVDec192 *, const QVDec192 *, QVDecContext *);
    std::string bin(Bin op, const std::string &a, const std::string &b) {
        QVDec192 x = num(a), y = num(b), r;
        op(&r, &x, &y, &ctx);
        return text(r);
    }
};
Decnm *DecnmTest::d = nullptr;

// The largest coefficient a value can hold; adding 1 needs a 53rd digit.
const std::string k52Nines(52, '9');

TEST_F(DecnmTest, TablesAreLoadedWithTheContextReady)
{
    EXPECT_EQ(d->cx->Rounding(&ctx), QVDEC_ROUND_HALF_EVEN);
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(d->cx->ByteOrderTest(1), 0);
    EXPECT_NE(d->nx->handle, nullptr);
    QVDecContext other;
    // A kind that Init doesn't take is reported in the context's own status, since there is no
    // return value to test.
    d->cx->Init(&other, 64);
    EXPECT_NE(d->cx->TestStatus(&other, QVDEC_INVALID_CONTEXT), 0u);
}

TEST_F(DecnmTest, ZeroFilledValueIsPlusZero)
{
    QVDec192 z;
    // Memory that was only cleared is thus usable as the number 0 without a call to set it.
    std::memset(&z, 0, sizeof z);
    EXPECT_TRUE(d->nx->IsZero(&z));
    EXPECT_FALSE(d->nx->IsSigned(&z));
    EXPECT_EQ(d->nx->Exponent(&z), 0);
    EXPECT_EQ(text(z), "0");
}

struct BinCase {
    // want is compared in its stored form, so its trailing zeros and sign count. flags is the
    // complete status expected, not a part of it.
    const char *op, *a, *b, *want;
    uint32_t flags;
};

TEST_F(DecnmTest, ArithmeticAtAndBeyond52Digits)
{
    const std::string big = "1234567890123456789012345678901234567890123456789012"; // 52 digits
    // The big number ends in 2: adding 0.5 is a tie and stays at the even 2, while adding 1.5
    // gives ...3.5 and goes to 4. 52 nines plus 1 drops only a zero, so it is rounded but not
    // inexact. Exponents are kept as well: 1.20 / 2 is 0.60, and 0 / 7.5 is 0E+1 because 0 - (-1)
    // is 1.
    const BinCase cases[] = {
        {"add", "1.5", "2.25", "3.75", 0},
        {"add", "0.1", "0.2", "0.3", 0},
        {"add", big.c_str(), "1", "1234567890123456789012345678901234567890123456789013", 0},
        // 53 digits round half to even
        {"add", big.c_str(), "0.5", big.c_str(), QVDEC_INEXACT | QVDEC_ROUNDED},
        {"add", big.c_str(), "1.5", "1234567890123456789012345678901234567890123456789014",
         QVDEC_INEXACT | QVDEC_ROUNDED},
        {"add", k52Nines.c_str(), "1", "1.000000000000000000000000000000000000000000000000000E+52",
         QVDEC_ROUNDED},
        {"add", "1E+10", "1E-100", "10000000000.00000000000000000000000000000000000000000",
         QVDEC_INEXACT | QVDEC_ROUNDED},
        {"sub", "1", "1", "0", 0},
        {"sub", "-0", "0", "-0", 0},
        {"sub", "1.00", "0.005", "0.995", 0},
        {"mul", "123456789012345678901234567890", "987654321098765432109876543210",
         "121932631137021795226185032733622923332237463801111300000000",
         QVDEC_INEXACT | QVDEC_ROUNDED},
        {"mul", "1.5", "-2", "-3.0", 0},
        {"div", "1", "3", "0.3333333333333333333333333333333333333333333333333333",
         QVDEC_INEXACT | QVDEC_ROUNDED},
        {"div", "2", "3", "0.6666666666666666666666666666666666666666666666666667",
         QVDEC_INEXACT | QVDEC_ROUNDED},
        {"div", "1", "4", "0.25", 0},
        {"div", "6", "2", "3", 0},
        {"div", "1.20", "2", "0.60", 0},
        {"div", "1000", "10", "100", 0},
        {"div", "0", "7.5", "0E+1", 0},
    };
    for (const BinCase &c : cases) {
        // Status bits add up from one operation to the next, so each case starts from none.
        d->cx->ClearStatus(&ctx);
        std::string op = c.op;
        Bin fn = op == "add" ? d->nx->Add : op == "sub" ? d->nx->Subtract : op == "mul" ? d->nx->Multiply : d->nx->Divide;
        QVDec192 x = num(c.a), y = num(c.b), r;
        fn(&r, &x, &y, &ctx);
        // Read before text() can run in the same context for a failure message.
        uint32_t st = status();
        QVDec192 want = num(c.want);
        // A comparison of bytes, stricter than one of values: 3 and 3.0, or 0 and -0, count as
        // different.
        EXPECT_EQ(0, std::memcmp(&r, &want, sizeof r)) << c.a << " " << op << " " << c.b << " = " << text(r);
        EXPECT_EQ(st, c.flags) << c.a << " " << op << " " << c.b;
    }
}

TEST_F(DecnmTest, EveryRoundingMode)
{
    const char *values[] = {"2.5", "-2.5", "2.51", "2.49", "3.5", "-0.5", "0.05"};
    // The first index is the rounding mode's number, so the rows must stay in the order of the
    // modes. The last row rounds away from zero only when the last kept digit is 0 or 5: 2.5 keeps
    // a 2 and stays, -0.5 keeps a 0 and becomes -1.
    const char *want[8][7] = {
        /* ceiling   */ {"3", "-2", "3", "3", "4", "-0", "1"},
        /* up        */ {"3", "-3", "3", "3", "4", "-1", "1"},
        /* half up   */ {"3", "-3", "3", "2", "4", "-1", "0"},
        /* half even */ {"2", "-2", "3", "2", "4", "-0", "0"},
        /* half down */ {"2", "-2", "3", "2", "3", "-0", "0"},
        /* down      */ {"2", "-2", "2", "2", "3", "-0", "0"},
        /* floor     */ {"2", "-3", "2", "2", "3", "-1", "0"},
        /* 05up      */ {"2", "-2", "2", "2", "3", "-1", "1"},
    };
    for (int mode = 0; mode < 8; mode++) {
        for (int i = 0; i < 7; i++) {
            QVDec192 a = num(values[i]), r;
            // Takes the mode as an argument; the context's own rounding stays half even here.
            d->nx->ToIntegral(&r, &a, &ctx, mode);
            // Comparing bytes tells "-0" from "0": a negative value rounded to nothing keeps its
            // sign.
            QVDec192 w = num(want[mode][i]);
            EXPECT_EQ(0, std::memcmp(&r, &w, sizeof r)) << "mode " << mode << " " << values[i];
            // the same rounding applies to arithmetic results and rescaling
            d->cx->SetRounding(&ctx, mode);
            QVDec192 q = num(values[i]);
            // Rescale has no mode argument and follows the context, which is why the rounding is
            // set just before it and put back after.
            d->nx->Rescale(d->nx->handle, &q, 10, 0, &ctx);
            EXPECT_EQ(text(q), text(w)) << "mode " << mode << " " << values[i];
            d->cx->SetRounding(&ctx, QVDEC_ROUND_HALF_EVEN);
        }
    }
    // 10^52 + 5 has 53 digits and ends in an exact half
    const bool up[8] = {true, true, true, false, false, false, false, true};
    for (int mode = 0; mode < 8; mode++) {
        d->cx->SetRounding(&ctx, mode);
        QVDec192 x = num("1E+52"), y = num("5"), r;
        d->nx->Add(&r, &x, &y, &ctx);
        // The sum is 1, then 51 zeros, then a 5. The first 52 digits end in 0, so half even stays
        // down and half up goes up; the last mode goes up as well, because that digit is 0. One
        // digit was dropped, hence E+1.
        QVDec192 w = num("1" + std::string(50, '0') + (up[mode] ? "1" : "0") + "E+1");
        EXPECT_EQ(0, std::memcmp(&r, &w, sizeof r)) << "mode " << mode << ": " << text(r);
    }
}

TEST_F(DecnmTest, OverflowAndUnderflow)
{
    // The largest finite value: 52 nines at the top exponent.
    QVDec192 big = num("9.999999999999999999999999999999999999999999999999999E+98304");
    QVDec192 ten = num("10"), r;
    EXPECT_EQ(d->cx->Status(&ctx), 0u);
    // Rounding half even, a result past the largest number becomes infinite.
    d->nx->Multiply(&r, &big, &ten, &ctx);
    EXPECT_FALSE(d->nx->IsFinite(&r));
    EXPECT_EQ(status(), QVDEC_OVERFLOW | QVDEC_INEXACT | QVDEC_ROUNDED);
    // toward zero the overflow gives the largest finite number
    d->cx->ClearStatus(&ctx);
    d->cx->SetRounding(&ctx, QVDEC_ROUND_DOWN);
    d->nx->Multiply(&r, &big, &ten, &ctx);
    EXPECT_EQ(0, std::memcmp(&r, &big, sizeof r));
    d->cx->SetRounding(&ctx, QVDEC_ROUND_HALF_EVEN);

    // The smallest value above zero. A tenth of it is less than half a step, so it rounds to zero,
    // and the zero's exponent is held at the lowest one, which adds QVDEC_CLAMPED.
    QVDec192 tiny = num("1E-98354");
    EXPECT_TRUE(d->nx->IsFinite(&tiny));
    EXPECT_EQ(d->nx->Exponent(&tiny), -98354);
    d->cx->ClearStatus(&ctx);
    d->nx->Divide(&r, &tiny, &ten, &ctx);
    EXPECT_TRUE(d->nx->IsZero(&r));
    EXPECT_EQ(status(), QVDEC_UNDERFLOW | QVDEC_SUBNORMAL | QVDEC_INEXACT | QVDEC_ROUNDED | QVDEC_CLAMPED);
    // exact subnormal results are not an underflow
    d->cx->ClearStatus(&ctx);
    // 12 + 3 is 15 steps of the smallest size, held exactly, so being subnormal is the only thing
    // to report.
    QVDec192 s1 = num("12E-98354"), s2 = num("3E-98354");
    d->nx->Add(&r, &s1, &s2, &ctx);
    EXPECT_EQ(text(r), "1.5E-98353");
    EXPECT_EQ(status(), QVDEC_SUBNORMAL);
    // the largest exponent folds down into the coefficient
    d->cx->ClearStatus(&ctx);
    // A context at hand, since num() would throw away the status that reading leaves.
    QVDecContext c;
    d->cx->Init(&c, QVDEC_KIND192);
    d->nx->FromChar(d->nx->handle, &r, "1E+98304", 8, -1, -1, &c);
    EXPECT_EQ(d->cx->Status(&c), QVDEC_CLAMPED);
    // The 1 is followed by 51 zeros and the stored exponent goes down by 51 to 98253; the value is
    // unchanged.
    EXPECT_EQ(d->nx->Digits(&r), 52);
    // c still carries the clamped bit from the line before, so only the overflow bit is tested.
    d->nx->FromChar(d->nx->handle, &r, "1E+98305", 8, -1, -1, &c);
    EXPECT_NE(d->cx->TestStatus(&c, QVDEC_OVERFLOW), 0u);
}

TEST_F(DecnmTest, DivisionByZeroAndInvalidOperations)
{
    QVDec192 one = num("1"), zero = num("0"), r;
    // A number other than zero over zero is infinite with one status bit of its own; zero over
    // zero has no value and gets a different bit.
    d->nx->Divide(&r, &one, &zero, &ctx);
    EXPECT_EQ(status(), QVDEC_DIVISION_BY_ZERO);
    EXPECT_FALSE(d->nx->IsFinite(&r));
    d->cx->ClearStatus(&ctx);
    d->nx->Divide(&r, &zero, &zero, &ctx);
    EXPECT_EQ(status(), QVDEC_DIVISION_UNDEFINED);
    d->cx->ClearStatus(&ctx);
    // Both the long and the short spelling are read, in either case.
    QVDec192 inf = num("Infinity"), minf = num("-inf");
    d->nx->Add(&r, &inf, &minf, &ctx);
    EXPECT_EQ(status(), QVDEC_INVALID_OPERATION);
    d->cx->ClearStatus(&ctx);
    // Reading a signalling NaN is quiet. It is its use in Add that raises the invalid operation,
    // and the result is still not finite.
    QVDec192 snan = num("sNaN");
    d->nx->Add(&r, &snan, &one, &ctx);
    EXPECT_EQ(status(), QVDEC_INVALID_OPERATION);
    EXPECT_FALSE(d->nx->IsFinite(&r));
}

TEST_F(DecnmTest, CompareMaxMinAndTests)
{
    QVDec192 a = num("1.0"), b = num("1"), c = num("-0"), r;
    // The answer is itself a decimal, -1, 0 or 1, written to r. 1.0 and 1 are equal here although
    // their stored forms differ.
    d->nx->Compare(&r, &a, &b, &ctx);
    EXPECT_TRUE(d->nx->IsZero(&r));
    // Compared as numbers; as texts "10" would come before "2".
    QVDec192 x = num("2"), y = num("10");
    d->nx->Compare(&r, &x, &y, &ctx);
    EXPECT_EQ(text(r), "-1");
    d->nx->Compare(&r, &y, &x, &ctx);
    EXPECT_EQ(text(r), "1");
    d->nx->Max(&r, &a, &b, &ctx);
    EXPECT_EQ(text(r), "1"); // equal values: the larger exponent
    // Of equal values Min takes the one with the smaller exponent, the mirror of Max above.
    d->nx->Min(&r, &a, &b, &ctx);
    EXPECT_EQ(text(r), "1.0");
    EXPECT_TRUE(d->nx->IsSigned(&c));
    EXPECT_TRUE(d->nx->IsZero(&c));
    EXPECT_EQ(d->nx->Digits(&x), 1);
    QVDec192 big = num(k52Nines);
    EXPECT_EQ(d->nx->Digits(&big), 52);
    EXPECT_EQ(d->nx->Exponent(&a), -1);
    QVDec192 cp;
    d->nx->Copy(&cp, &big);
    EXPECT_EQ(0, std::memcmp(&cp, &big, sizeof cp));
    d->nx->Negate(&r, &x, &ctx);
    EXPECT_EQ(text(r), "-2");
    // r is both the source and the result, so the operation has to allow the two to be the same.
    d->nx->Abs(&r, &r, &ctx);
    EXPECT_EQ(text(r), "2");
    // Not one of the comparisons, copies and sign changes above may leave a status bit.
    EXPECT_EQ(status(), 0u);
}

TEST_F(DecnmTest, TextConversions)
{
    struct Case {
        const char *in;
        // Precision and scale as text() takes them. 1.235 at scale 2 is a tie and goes to the even
        // 1.24, and -0.001 rounds to zero and is written without its sign.
        int p, s;
        const char *out;
    } cases[] = {
        {"1.5", 0, -1, "1.5"},       {"1.5", 0, 2, "1.50"},        {"1.234", 10, 2, "1.23"},
        {"1.235", 10, 2, "1.24"},    {"-0.001", 0, 2, "0.00"},     {"12E+2", 0, -1, "1200"},
        {"0.000", 0, -1, "0.000"},   {"-7", 0, 0, "-7"},           {".5", 0, -1, "0.5"},
        {"+3.", 0, -1, "3"},         {"1e-3", 0, -1, "0.001"},     {"0E+3", 0, -1, "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(num(c.in), c.p, c.s), c.out) << c.in;
    // too many digits for the precision is an overflow
    d->cx->ClearStatus(&ctx);
    // Two decimals make it 123.45, five digits, one more than the precision of 4.
    EXPECT_EQ(text(num("123.45"), 4, 2), "");
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_OVERFLOW), 0u);
    // text that does not fit the buffer: plain, then scientific, then nothing
    d->cx->ClearStatus(&ctx);
    // Written out it would take 61 characters, and 20 are allowed.
    EXPECT_EQ(text(num("1E+60"), 0, -1, 20), "1E+60");
    // With the scale of 2 the text is "1.50", four characters for a room of three. The status
    // check that follows shows that a short buffer is told only by the empty result.
    EXPECT_EQ(text(num("1.5"), 0, 2, 3), "");
    EXPECT_EQ(status(), 0u);
    // syntax errors
    for (const char *bad : {"", "abc", "1.2.3", "1e", " 1", "1 ", "--1", "."}) {
        // Renewed for each text, so the exact status belongs to that text alone. Blanks before or
        // after a number are syntax errors, as is an empty text.
        QVDecContext c;
        d->cx->Init(&c, QVDEC_KIND192);
        QVDec192 r;
        d->nx->FromChar(d->nx->handle, &r, bad, (int64_t)std::strlen(bad), -1, -1, &c);
        EXPECT_EQ(d->cx->Status(&c), QVDEC_CONVERSION_SYNTAX) << "[" << bad << "]";
        EXPECT_FALSE(d->nx->IsFinite(&r));
    }
    // reading with a precision and scale rounds to the scale and tests the precision
    QVDecContext c;
    d->cx->Init(&c, QVDEC_KIND192);
    QVDec192 r;
    // At two decimals 12.345 is a tie between 12.34 and 12.35, and the even last digit wins.
    d->nx->FromChar(d->nx->handle, &r, "12.345", 6, 5, 2, &c);
    EXPECT_EQ(text(r), "12.34");
    // Two decimals make it 1234.50, six digits for a precision of 5.
    d->nx->FromChar(d->nx->handle, &r, "1234.5", 6, 5, 2, &c);
    EXPECT_NE(d->cx->TestStatus(&c, QVDEC_OVERFLOW), 0u);
    // QVChar text
    std::u32string w = U"-42.50";
    // Clears the overflow that the reading above left in c.
    d->cx->Init(&c, QVDEC_KIND192);
    d->nx->FromQVChar(d->nx->handle, &r, (const QVChar *)w.data(), (int64_t)w.size(), -1, -1, &c);
    QVChar out[16];
    int64_t n = d->nx->ToQVChar(d->nx->handle, &r, out, 16, 0, -1, 0, &c);
    // The trailing zero comes back, because the scale is part of the value.
    EXPECT_EQ(std::u32string((const char32_t *)out, (size_t)n), w);
    // more than 60 digits: the rest only rounds
    std::string longText = "1" + std::string(70, '0') + "1";
    EXPECT_EQ(text(num(longText)), "1" + std::string(71, '0'));
}

TEST_F(DecnmTest, RescaleToPrecisionAndScale)
{
    QVDec192 v = num("99.995");
    // The precision is tested after rounding: 99.995 is a tie that goes up to 100.00, five digits
    // where four are allowed. 99.994 below stays at 99.99 and fits.
    d->nx->Rescale(d->nx->handle, &v, 4, 2, &ctx);
    EXPECT_FALSE(d->nx->IsFinite(&v));
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_OVERFLOW), 0u);
    d->cx->ClearStatus(&ctx);
    v = num("99.994");
    d->nx->Rescale(d->nx->handle, &v, 4, 2, &ctx);
    EXPECT_EQ(text(v), "99.99");
    // Rescaling also adds digits: 5 is stored as 5.00, with the scale asked for.
    v = num("5");
    d->nx->Rescale(d->nx->handle, &v, 5, 2, &ctx);
    EXPECT_EQ(text(v), "5.00");
    v = num("0");
    d->nx->Rescale(d->nx->handle, &v, 2, 2, &ctx);
    EXPECT_EQ(text(v), "0.00");
    EXPECT_EQ(d->cx->TestStatus(&ctx, 0x22DF), 0u);
    // The value has 51 digits and five decimals make it 56. A precision of 0 sets no limit of its
    // own, but the 52 digits of the type still hold.
    v = num("1E+50");
    d->nx->Rescale(d->nx->handle, &v, 0, 5, &ctx); // would need 56 digits
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_OVERFLOW), 0u);
}

TEST_F(DecnmTest, IntegerConversions)
{
    QVDec192 r;
    // Its magnitude, 2^63, has no positive int64_t counterpart, so a conversion that simply
    // negates it would overflow.
    d->nx->FromInt64(&r, INT64_MIN, &ctx);
    EXPECT_EQ(text(r), "-9223372036854775808");
    EXPECT_EQ(d->nx->ToInt64(&r, &ctx, QVDEC_ROUND_HALF_EVEN), INT64_MIN);
    // Needs no context: each 32-bit integer fits exactly, so there is nothing to report.
    d->nx->FromInt32(&r, -17);
    EXPECT_EQ(text(r), "-17");
    EXPECT_EQ(d->nx->ToInt64(&r, &ctx, 3), -17);
    // The mode argument decides: toward zero gives -7, down gives -8, and half even picks -8
    // because 8 is even.
    QVDec192 v = num("-7.5");
    EXPECT_EQ(d->nx->ToInt64(&v, &ctx, QVDEC_ROUND_DOWN), -7);
    EXPECT_EQ(d->nx->ToInt64(&v, &ctx, QVDEC_ROUND_FLOOR), -8);
    EXPECT_EQ(d->nx->ToInt64(&v, &ctx, QVDEC_ROUND_HALF_EVEN), -8);
    // A positive exponent is multiplied out, 12 * 1000.
    v = num("12E+3");
    EXPECT_EQ(d->nx->ToInt64(&v, &ctx, 3), 12000);
    EXPECT_EQ(d->cx->TestStatus(&ctx, QVDEC_INVALID_OPERATION), 0u);
    // One more than INT64_MAX. The returned number says nothing then, so a caller has to look at
    // the status.
    v = num("9223372036854775808");
    d->nx->ToInt64(&v, &ctx, 3);
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_INVALID_OPERATION), 0u);
}

TEST_F(DecnmTest, DoubleConversions)
{
    QVDec192 r;
    // The text is the shortest one that reads back as the same double, so 0.1 gives "0.1" and not
    // the long expansion of its binary value. The last case is the smallest double above zero.
    struct Case {
        double d;
        const char *text;
    } cases[] = {{0.1, "0.1"}, {-2.5, "-2.5"}, {1e300, "1E+300"}, {123456.789, "123456.789"},
                 {5e-324, "5E-324"}};
    for (const Case &c : cases) {
        d->nx->FromDouble(d->nx->handle, &r, &ctx, c.d);
        EXPECT_EQ(text(r), c.text);
        // Exact equality: going to decimal and back must not change a bit of the value.
        EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &r, &ctx, QVDEC_ROUND_HALF_EVEN), c.d) << c.text;
    }
    d->cx->ClearStatus(&ctx);
    d->nx->FromDouble(d->nx->handle, &r, &ctx, NAN);
    EXPECT_FALSE(d->nx->IsFinite(&r));
    // correctly rounded in the mode asked for: 2^53 + 1 is a tie
    QVDec192 tie = num("9007199254740993");
    // Above 2^53 doubles lie 2 apart, so ...993 is halfway between ...992 and ...994. Half even
    // takes ...992, whose binary significand is even, and half up takes the larger one.
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &tie, &ctx, QVDEC_ROUND_HALF_EVEN), 9007199254740992.0);
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &tie, &ctx, QVDEC_ROUND_HALF_UP), 9007199254740994.0);
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &tie, &ctx, QVDEC_ROUND_DOWN), 9007199254740992.0);
    // 52 digits are far more than a double holds, so the nearest double is the same one that 1.0 /
    // 3.0 gives.
    QVDec192 third = num("0.3333333333333333333333333333333333333333333333333333");
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &third, &ctx, 3), 1.0 / 3.0);
    d->cx->ClearStatus(&ctx);
    QVDec192 huge = num("1E+400"), small = num("1E-400");
    EXPECT_TRUE(std::isinf(d->nx->ToDouble(d->nx->handle, &huge, &ctx, 3)));
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_OVERFLOW), 0u);
    // Rounding toward zero never reaches infinity, so the result stops at the largest double.
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &huge, &ctx, QVDEC_ROUND_DOWN), DBL_MAX);
    d->cx->ClearStatus(&ctx);
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &small, &ctx, 3), 0.0);
    EXPECT_NE(d->cx->TestStatus(&ctx, QVDEC_UNDERFLOW), 0u);
    // Rounding up may not return zero for a positive value, so it gives the smallest double above
    // it.
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &small, &ctx, QVDEC_ROUND_CEILING), 5e-324);
    // a subnormal double is a value, not an underflow
    d->cx->ClearStatus(&ctx);
    // Below the smallest normal double, about 2.2E-308, yet it must come back as the same double
    // the compiler makes of this literal.
    QVDec192 sub = num("1.78905E-308");
    EXPECT_EQ(d->nx->ToDouble(d->nx->handle, &sub, &ctx, 3), 1.78905E-308);
    EXPECT_EQ(d->cx->TestStatus(&ctx, 0x22DF), 0u);
}

} // namespace
