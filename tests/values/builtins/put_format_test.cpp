// The steps of PUT(value, format) around a format operation, with a format
// operation of the test's own that writes its value as text and records
// the parameter area it got.
#include "../string_fixture.h"
#include "values/builtins/put_format.h"

namespace {

using namespace strtest;
using namespace vexa::builtins;

/* Writes the value (QVChar text, or the double as digits) right-aligned in
 * the width, cut to the capacity. */
struct FakeFormat {
    // A copy of the area as it arrived, taken before the failure check and before outLen is set,
    // so it shows what the caller passed even when the operation fails.
    PutArea seen;
    bool fail = false;
    bool binary = false;
    static QVStatus format(void *self, PutArea *a)
    {
        auto *f = static_cast<FakeFormat *>(self);
        f->seen = *a;
        if (f->fail)
            return 1;
        // Width 6 with capacity 4 gives n = 4, so a short target is never overrun.
        const int32_t n = std::min<int32_t>(a->width, a->outCap);
        const auto *v = static_cast<const QVChar *>(a->value);
        const int64_t len = std::min<int64_t>(a->valueLen, n);
        for (int32_t i = 0; i < n; i++) {
            // With n = 6 and two units of text, k runs from -4 to 1: four blanks, then v[0] and
            // v[1]. Text longer than n has len = n, so its first n units are written.
            const int64_t k = i - (n - len);
            const QVChar c = k >= 0 ? v[k] : QVChar(' ');
            if (f->binary)
                static_cast<char *>(a->out)[i] = char(c);
            else
                static_cast<QVChar *>(a->out)[i] = c;
        }
        a->outLen = n;
        return 0;
    }
};

struct Bound {
    Bound(int32_t width, int32_t fl, std::u32string n) : w(width), flags(fl), name(std::move(n)) {}
    int32_t w, flags;
    std::u32string name;
    FakeFormat fake;
    // The width and the flags go in by address, so what a PUT step stores there is still in this
    // object for the next ref(). The object must outlive the call.
    PutFormat ref(int32_t maxWidth = 40)
    {
        return {&w, 2, &flags, reinterpret_cast<const QVChar *>(name.c_str()), maxWidth,
                FakeFormat::format, &fake};
    }
};

class PutFormatSteps : public StringTest {};

TEST_F(PutFormatSteps, DerivedWidthByFormatName)
{
    // For a value of length 2, HEX needs 2 positions per unit, OCTAL 3 and BINARY 8. Case, a
    // leading $ and trailing blanks of the name make no difference, and BEST falls back to the
    // default of 9.
    const std::pair<const char32_t *, int32_t> cases[] = {
        {U"HEX", 4},    {U"$hex", 4}, {U"BINARY", 16}, {U"$OCTAL", 6},
        {U"PHEX", 1},   {U"QUOTE", 4}, {U"HEX                             ", 4}, {U"BEST", 9},
    };
    for (auto [name, want] : cases)
        EXPECT_EQ(putDerivedWidth(reinterpret_cast<const QVChar *>(name), 2, 9), want)
            << show(name);
    // Eight positions for each of 2^40 units would be 2^43, so the width stops at the largest
    // int32_t.
    EXPECT_EQ(putDerivedWidth(reinterpret_cast<const QVChar *>(U"BINARY"), int64_t(1) << 40, 9),
              2147483647);
}

TEST_F(PutFormatSteps, ADerivedWidthIsKeptForLaterCalls)
{
    Bound b{0, kPutDeriveWidth, U"HEX"};
    VEXAC_STRING &t = nchar(varying(40), nullptr);
    putText(&t, U"ab", 2, b.ref(), true);
    EXPECT_EQ(b.w, 4);
    EXPECT_EQ(b.flags, kPutDeriveWidth | kPutWidthDerived);
    // Six units would derive a width of 12, but the flag set by the first call keeps the 4.
    putText(&t, U"abcdef", 6, b.ref(), true);
    EXPECT_EQ(b.w, 4);
    EXPECT_EQ(b.fake.seen.width, 4);
}

TEST_F(PutFormatSteps, AreaCapacityAndOutputLength)
{
    Bound b{6, 0, U"F"};
    /* A varying target grows to the format's maximum width first. */
    VEXAC_STRING &v = nchar(varying(100, 2), nullptr);
    putText(&v, U"xy", 2, b.ref(20), false);
    EXPECT_EQ(v.alloclen, 40);
    EXPECT_EQ(b.fake.seen.outCap, 6);
    EXPECT_EQ(b.fake.seen.decimals, 2);
    EXPECT_EQ(b.fake.seen.valueLen, 2);
    EXPECT_EQ(value(v), U"    xy");
    /* A fixed target bounds the output. */
    VEXAC_STRING &f = nchar(fixed(4), nullptr);
    // Width 6 meets a room of 4, so two blanks and the two units remain.
    putText(&f, U"xy", 2, b.ref(), false);
    EXPECT_EQ(b.fake.seen.outCap, 4);
    EXPECT_EQ(value(f), U"  xy");
    /* A failing format operation leaves the target null. */
    b.fake.fail = true;
    putText(&f, U"xy", 2, b.ref(), false);
    EXPECT_EQ(f.curlen, -1);
}

TEST_F(PutFormatSteps, JustificationOfTextTargets)
{
    struct Case {
        int32_t flags;
        const char32_t *expected;
    } cases[] = {
        {0, U"    xy"}, {kPutJustifyRight, U"    xy"}, {kPutJustifyLeft, U"xy"}, {kPutJustifyCentre, U"  xy"},
    };
    // The operation itself right-aligns, so no flag and the right flag agree. Left drops the four
    // leading blanks; centre keeps two of them in front.
    for (const Case &c : cases) {
        Bound b{6, c.flags, U"F"};
        VEXAC_STRING &t = nchar(varying(40), nullptr);
        putText(&t, U"xy", 2, b.ref(), false);
        EXPECT_EQ(show(value(t)), show(c.expected)) << c.flags;
    }
}

TEST_F(PutFormatSteps, BinaryTargetsAreNotJustified)
{
    Bound b{5, kPutJustifyLeft, U"$CHAR"};
    b.fake.binary = true;
    VEXAC_CHARSTRING &t = chars(varying(40), nullptr, 0);
    // The left flag would give "ab" in a text target; here the three leading blanks stay.
    putBinary(&t, U"ab", 2, b.ref(), true);
    EXPECT_EQ(value(t), "   ab");
}

} // namespace
