// The general built-ins: missing and null tests, counts, extremes, sums and
// absolute values over Double and BigInt, IN over every kind, power checked
// against the C library, SQUOTE and DQUOTE, LIKE and the variable
// information of a symbol.
#include <cfloat>
#include <cmath>
#include <limits>

#include <qvkernel/kernel/nls.h>

#include "../string_fixture.h"
#include "core/having.h"
#include "core/sym.h"
#include "host/names/names.h"
#include "run_env.h"
#include "values/builtins/general_builtins.h"

namespace {

using namespace strtest;

// Both are NaN and compare unequal even to themselves, so the tests look at the indicator instead
// of using ==.
const double kMiss = qved_ind2dblmiss(QVTS_MISSING);
const double kMissA = qved_ind2dblmiss(QVTS_MISSING_A);

/* A missing result is the ordinary missing value, whatever came in. */
bool isOrdinaryMissing(double v) { return std::isnan(v) && qved_dblmiss2ind(v) == QVTS_MISSING; }

// Adds the kernel's language service to the instance the base fixture provides; the variable
// information tests build on it too.
class GeneralBuiltins : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        inst.nls = static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE));
    }
};

TEST_F(GeneralBuiltins, MissingOfStringsDependsOnTheNullRegime)
{
    // The two columns give the answer with ANSI nulls off and on. Off, a null, an empty and an
    // all-blank string are all missing; on, only the null is. The ideographic space U+3000 does
    // not count as a blank in either.
    struct Case {
        const char32_t *text;
        int orv, ansi;
    } cases[] = {{U"  ", 1, 0}, {U"", 1, 0}, {nullptr, 1, 1}, {U" a", 0, 0}, {U"\u3000", 0, 0}};
    for (const Case &c : cases) {
        VEXAC_STRING &s = nchar(varying(4, 4), c.text);
        ansi(false);
        EXPECT_EQ(qved_missc(&s), c.orv) << show(c.text ? c.text : U"<null>");
        ansi(true);
        EXPECT_EQ(qved_missc(&s), c.ansi) << show(c.text ? c.text : U"<null>");
    }
    // The loop leaves ANSI nulls on, so they are switched off again for the CHAR cases.
    ansi(false);
    EXPECT_EQ(qved_misscc(&chars(fixed(3), "\x40\x40\x40", 80)), 1) << "the encoding's blank";
    // The same three bytes are blanks in the default encoding of the next line, but ordinary
    // characters in this one.
    EXPECT_EQ(qved_misscc(&chars(fixed(3), "   ", 80)), 0);
    EXPECT_EQ(qved_misscc(&chars(fixed(3), "   ")), 1);
    EXPECT_EQ(qved_misscc(&chars(fixed(3), nullptr)), 1);
    ansi(true);
    EXPECT_EQ(qved_misscc(&chars(fixed(3), "   ")), 0);
}

TEST_F(GeneralBuiltins, MissingNullAndObjectTests)
{
    // Each pair holds the expected answers of ismissing and isnull. Null data satisfies both, a
    // special missing value only the first, and an indicator of 0 neither.
    const std::pair<int, std::pair<int, int>> indicators[] = {
        {8, {0, 0}}, {0, {0, 0}}, {QVTS_NULL_DATA, {1, 1}}, {QVTS_MISSING, {1, 0}},
        {QVTS_MISSING_Z, {1, 0}}, {QVTS_MISSING_UNDERSCORE, {1, 0}},
    };
    for (auto [ind, want] : indicators) {
        EXPECT_EQ(qved_ismissing(ind), want.first) << ind;
        EXPECT_EQ(qved_isnull(ind), want.second) << ind;
    }
    // The argument is the address of an object pointer, so there are two ways to be null: no
    // address at all, or an address that holds a null pointer.
    void *live = &inst, *dead = nullptr;
    EXPECT_EQ(qved_isnullobj(nullptr), 1);
    EXPECT_EQ(qved_isnullobj(&dead), 1);
    EXPECT_EQ(qved_isnullobj(&live), 0);
}

TEST_F(GeneralBuiltins, CountsExtremesAndSumsOverDoubles)
{
    // The leading count leaves out the fixed arguments: one value here, two for the extremes and
    // sums below. nmiss(2, ...) thus reads three values and maxf(1, ...) also three. A wrong count
    // would read past the arguments.
    EXPECT_EQ(qved_nmiss(2, 1.0, kMiss, kMissA), 2);
    EXPECT_EQ(qved_nmiss(0, 1.0), 0);
    EXPECT_EQ(qved_maxf(1, kMissA, 3.0, kMiss), 3.0);
    // With no value among the arguments the result is the plain missing value, even though .A was
    // passed.
    EXPECT_TRUE(isOrdinaryMissing(qved_maxf(0, kMiss, kMissA)));
    // An extreme that started from -DBL_MAX and took it to mean "nothing found" would fail here.
    EXPECT_EQ(qved_maxf(0, -DBL_MAX, kMiss), -DBL_MAX) << "either end of the doubles is a value";
    EXPECT_EQ(qved_maxf(0, -INFINITY, kMissA), -INFINITY);
    EXPECT_EQ(qved_maxf(2, -5.0, -7.0, -1.0, -3.0), -1.0);
    EXPECT_EQ(qved_minf(2, 5.0, kMiss, 1.0, 3.0), 1.0);
    EXPECT_EQ(qved_minf(0, DBL_MAX, kMiss), DBL_MAX);
    EXPECT_EQ(qved_minf(0, INFINITY, INFINITY), INFINITY);
    EXPECT_EQ(qved_sumf(0, kMiss, 2.0), 2.0);
    // Missing values are skipped and do not spoil the sum: 1.5 + 2.5 + 4.0 is 8.0.
    EXPECT_EQ(qved_sumf(2, 1.5, 2.5, kMissA, 4.0), 8.0);
    EXPECT_TRUE(isOrdinaryMissing(qved_sumf(1, kMiss, kMissA, kMissA)));
    EXPECT_EQ(qved_sumf(0, 0.0, -0.0), 0.0) << "zeros are values";
    EXPECT_TRUE(isOrdinaryMissing(qved_fabs(kMissA)));
    EXPECT_EQ(qved_fabs(-2.5), 2.5);
}

TEST_F(GeneralBuiltins, ExtremesSumsAndAbsoluteValuesOverBigInts)
{
    int8_t ind = 0;
    // Each value is followed by its indicator, and the count is again what goes beyond the first
    // two pairs. 9 is null and drops out, so 5 wins over 3.
    EXPECT_EQ(qved_maxbi(&ind, 1, 3, 8, 9, -1, 5, 8), 5);
    EXPECT_EQ(ind, 8);
    // -88 marks a missing value and -1 a null. With neither argument present, the result's
    // indicator is -1.
    qved_maxbi(&ind, 0, 1, -88, 2, -1);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(qved_minbi(&ind, 1, 3, 8, -9, 8, 5, 0), -9);
    EXPECT_EQ(ind, 8);
    /* Indicator 0 is present: a literal argument passes it. */
    EXPECT_EQ(qved_maxbi(&ind, 0, 5000000000, 0, 1, 8), 5000000000);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(qved_minbi(&ind, 0, 1, 8, -5000000000, 0), -5000000000);
    // The 1 is null and is left out: 5000000000 + 2. The sum also needs more than 32 bits.
    EXPECT_EQ(qved_sumbi(&ind, 1, 5000000000, 0, 1, -1, 2, 0), 5000000002);
    EXPECT_EQ(qved_minbi(&ind, 1, 3, 8, 9, 8, -5, 0), -5) << "indicator 0 (a constant's) is present";
    EXPECT_EQ(ind, 8);
    // The largest integer is an ordinary argument, so it cannot double as a sign that no value was
    // found.
    EXPECT_EQ(qved_minbi(&ind, 0, INT64_MAX, 8, INT64_MAX, 0), INT64_MAX) << "either end is a value";
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(qved_maxbi(&ind, 0, -INT64_MAX, 8, 3, -88), -INT64_MAX);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(qved_sumbi(&ind, 0, -2, 0, 5, -1), -2);
    EXPECT_EQ(ind, 8);
    /* Wrapping, no report. */
    EXPECT_EQ(qved_sumbi(&ind, 0, INT64_MAX, 8, 1, 8), INT64_MIN);
    EXPECT_EQ(ind, 8);
    // Nothing to add gives 0 together with a null indicator; the indicator alone tells this from a
    // true sum of zero.
    EXPECT_EQ(qved_sumbi(&ind, 1, 7, -1, 7, -1, 7, -1), 0);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(qved_absbi(&ind, -4, 8), 4);
    EXPECT_EQ(ind, 8);
    // The positive counterpart of INT64_MIN does not fit in 64 bits, so the value comes back
    // unchanged and still counts as present.
    EXPECT_EQ(qved_absbi(&ind, INT64_MIN, 8), INT64_MIN);
    EXPECT_EQ(qved_absbi(&ind, 4, -1), 0);
    EXPECT_EQ(ind, -1);
    // The plain integer forms take no indicators: the count 2 is followed by four values.
    EXPECT_EQ(qved_maxi(2, 1, 7, -3, 4), 7);
    EXPECT_EQ(qved_mini(2, 1, 7, -3, 4), -3);
}

TEST_F(GeneralBuiltins, MembershipOfEveryKind)
{
    // Here the count is the length of the list after the value sought. A missing item in the list
    // does not stop the search, and an empty list gives 0.
    EXPECT_EQ(qved_inf(3, 2.0, 1.0, kMiss, 2.0), 1);
    EXPECT_EQ(qved_inf(2, 2.0, kMiss, 3.0), 0);
    EXPECT_EQ(qved_inf(2, kMiss, 1.0, kMissA), 1) << ".A matches the ordinary missing value";
    EXPECT_EQ(qved_inf(1, kMiss, 1.0), 0);
    EXPECT_EQ(qved_inf(0, 1.0), 0);
    EXPECT_EQ(qved_inbi(2, 5, 8, int64_t(1), 8, int64_t(5), 8), 1);
    // The numbers are equal, but a null item does not match a present value.
    EXPECT_EQ(qved_inbi(1, 5, 8, int64_t(5), -1), 0);
    // A missing value sought matches a null item. Both happen to hold 0, and the next line shows
    // that 0 against a present 0 is no match.
    EXPECT_EQ(qved_inbi(2, 0, -88, int64_t(5), 8, int64_t(0), -1), 1);
    EXPECT_EQ(qved_inbi(1, 0, -1, int64_t(0), 8), 0);

    VEXAC_STRING &a = nchar(fixed(1), U"a");
    // The shorter text compares as if padded with blanks, so "a" equals "a  ". Leading blanks do
    // count, as the next line shows.
    EXPECT_EQ(qved_inc(2, &a, &nchar(fixed(1), U"b"), &nchar(fixed(3), U"a  ")), 1);
    EXPECT_EQ(qved_inc(1, &a, &nchar(fixed(2), U" a")), 0);
    EXPECT_EQ(qved_inc(1, &a, &nchar(fixed(1), nullptr)), 0);
    // A null sought matches a null in the list, unlike the = of SQL.
    EXPECT_EQ(qved_inc(2, &nchar(fixed(1), nullptr), &a, &nchar(fixed(1), nullptr)), 1);
    EXPECT_EQ(qved_incc(2, &chars(fixed(2), "xy"), &chars(fixed(1), "x"), &chars(fixed(4), "xy  ")), 1);
    EXPECT_EQ(qved_incc(1, &chars(fixed(1), nullptr), &chars(fixed(1), "x")), 0);
}

TEST_F(GeneralBuiltins, PowerAgreesWithTheCLibrary)
{
    const std::pair<double, double> cases[] = {
        {2, 10}, {2, 0.5}, {-2, 3}, {-2, 2}, {10, -2}, {1.5, 2.25}, {0, 3}, {7, 0}, {-1, 3},
    };
    // The tolerance is relative to the result, which also means that 0 to the power 3 has to be
    // exactly 0.
    for (auto [x, y] : cases)
        EXPECT_NEAR(qved_pow(x, y), std::pow(x, y), std::fabs(std::pow(x, y)) * 1e-14) << x << "^" << y;
    /* What the C library answers with a NaN, an infinity or an error is missing here. */
    const std::pair<double, double> missing[] = {{-8, 1.0 / 3}, {0, -1}, {0, 0}, {10, 400}, {kMiss, 2}, {2, kMissA}};
    // These are a negative base with a fractional exponent, a division by zero, 0 to the power 0
    // (for which std::pow returns 1), an overflow and two missing arguments. A missing .A comes
    // back as the ordinary missing value.
    for (auto [x, y] : missing)
        EXPECT_TRUE(isOrdinaryMissing(qved_pow(x, y))) << x << "^" << y;
}

TEST_F(GeneralBuiltins, QuotesAroundTheText)
{
    // Only the quote used around the text is doubled inside it. In full, a'b becomes 'a''b', six
    // characters. At capacity 3 one place is left after 'a, too few for the pair, so the result
    // stops there; at 5 only the closing quote is lost.
    struct Case {
        const char32_t *source;
        Shape target;
        bool doubleQuote;
        const char32_t *expected;
    } cases[] = {
        {U"it's", varying(20), false, U"'it''s'"},
        {U"a\"b", varying(20), true, U"\"a\"\"b\""},
        {U"a\"b", varying(20), false, U"'a\"b'"},
        {U"''", varying(20), false, U"''''''"},
        /* Cut at the capacity: a doubled pair is never split. */
        {U"a'b", varying(3), false, U"'a"},
        {U"a'b", varying(4), false, U"'a''"},
        {U"a'b", varying(5), false, U"'a''b"},
        {U"", varying(20), false, U"''"},
        {U"abcd", fixed(4), false, U"'abc"},
        {U"abcd", varying(5), true, U"\"abcd"},
        {U"ab", fixed(1), true, U"\""},
        {nullptr, varying(20), false, U"<null>"},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &t = nchar(c.target, nullptr);
        VEXAC_STRING &s = nchar(varying(10, 10), c.source);
        (c.doubleQuote ? qved_dquote : qved_quote)(&t, &s);
        EXPECT_EQ(show(value(t)), show(c.expected));
    }
    // Source and target are the same string. The result is longer than the text, so copying
    // forward in place would overwrite characters not yet read.
    VEXAC_STRING &self = nchar(varying(10, 3), U"abc");
    qved_quote(&self, &self);
    EXPECT_EQ(value(self), U"'abc'");
    // Each inner quote moves the rest one place further: four characters become eight.
    VEXAC_STRING &quotes = nchar(varying(12, 4), U"a'b'");
    qved_quote(&quotes, &quotes);
    EXPECT_EQ(value(quotes), U"'a''b'''");
}

TEST_F(GeneralBuiltins, LikeTableOfCases)
{
    // % stands for any run of characters, even an empty one, and _ for exactly one, so "abc_" does
    // not match "abc". An escaped wildcard matches only itself, and case matters.
    struct Case {
        const char32_t *text, *pattern, *escape; /* escape null: the two-argument form */
        int expected;
    } cases[] = {
        {U"abcdef", U"abc%", nullptr, 1},   {U"abcdef", U"%def", nullptr, 1},
        {U"abcdef", U"a_c%f", nullptr, 1},  {U"abcdef", U"%x%", nullptr, 0},
        {U"abc", U"abc_", nullptr, 0},      {U"", U"%", nullptr, 1},
        {U"", U"_", nullptr, 0},            {U"a%c", U"a\\%c", U"\\", 1},
        {U"abc", U"a\\%c", U"\\", 0},       {U"a_c", U"a!_c", U"!", 1},
        {U"aXbXc", U"%X%X%", nullptr, 1},   {U"ABC", U"abc", nullptr, 0},
        {U"\u00e9t\u00e9", U"_t_", nullptr, 1},
        {U"abc", U"abc!", U"!", 0},        /* an escape at the end: no match */
        {U"abc", U"abc", U"!!", 0},        /* an escape of two characters */
        {nullptr, U"%", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(show(c.text ? c.text : U"<null>") + " like " + show(c.pattern));
        VEXAC_STRING &t = nchar(varying(10, 10), c.text);
        VEXAC_STRING &p = nchar(varying(10, 10), c.pattern);
        if (c.escape)
            EXPECT_EQ(qved_likesc(&t, &p, &nchar(varying(2, 2), c.escape)), c.expected);
        else
            EXPECT_EQ(qved_like(&t, &p), c.expected);
    }
    /* A long run of wildcards stays quick. */
    std::u32string many(200, U'a'), pat;
    // The text has no b, so the match must fail. A matcher that tried every position for each of
    // the 50 wildcards would need an astronomical number of steps; going back to the latest %
    // alone is enough.
    for (int i = 0; i < 50; i++)
        pat += U"%a";
    pat += U"b";
    VEXAC_STRING &t = nchar(varying(200, 200), many.c_str());
    VEXAC_STRING &p = nchar(varying(200, 200), pat.c_str());
    EXPECT_EQ(qved_like(&t, &p), 0);
}

class VariableInformation : public GeneralBuiltins {
protected:
    // The caller owns the returned string and has to destroy it. The cast relies on QVChar having
    // the width of char32_t, and the size is given in characters.
    QVString *str(const std::u32string &s)
    {
        QVStringFactory *f = yaldtest::stringFactory();
        return f->ops->Create(f, pool, reinterpret_cast<const QVChar *>(s.data()), int64_t(s.size()), 0);
    }
};

TEST_F(VariableInformation, NameTypeFormatsLabelLengthAndArrays)
{
    std::u32string name = U"amount";
    Sym s{};
    // The symbol points into the local name, which therefore has to live as long as the symbol is
    // used.
    s.name = reinterpret_cast<QVChar *>(name.data());
    s.namelen = int32_t(name.size());
    s.type = VEXA_TypeDouble;
    s.sqltype = 8;
    s.length = 8;
    HaveItem fmt{nullptr, VEXA_HAVE_FORMAT, str(U"comma12.2")};
    // The items form a linked list with the label at its head and the format behind it, so finding
    // the format means walking the list by kind. The label is stored with its quotes, which vlabel
    // removes.
    HaveItem label{&fmt, VEXA_HAVE_LABEL, str(U"'Amount due'")};
    s.have = &label;
    VEXA_VARINFO v{&s, nullptr, nullptr};

    VEXAC_STRING &t = nchar(varying(40), nullptr);
    EXPECT_EQ(value(*qved_vname(&t, &v)), U"amount");
    EXPECT_EQ(value(*qved_vformat(&t, &v)), U"comma12.2");
    EXPECT_EQ(value(*qved_vlabel(&t, &v)), U"Amount due");
    EXPECT_EQ(value(*qved_vinformat(&t, &v)), U"") << "an absent informat is empty";
    EXPECT_EQ(value(*qved_vtype(&t, &v)), U"double");
    int8_t ind = 0;
    EXPECT_EQ(qved_vlength(&ind, &v), 8);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(qved_vinarray(&v), 0);
    Sym array{};
    VexaArrayMember member{nullptr, &array, 0};
    // The record v points to s, so membership in an array shows at once, without building v again.
    s.arrays = &member;
    EXPECT_EQ(qved_vinarray(&v), 1);

    /* A fixed target is padded as any move of text into it. */
    VEXAC_STRING &f = nchar(fixed(8), nullptr);
    EXPECT_EQ(value(*qved_vname(&f, &v)), U"amount  ");

    /* No record: null results. */
    EXPECT_EQ(qved_vname(&t, nullptr)->curlen, -1);
    EXPECT_EQ(qved_vtype(&t, nullptr)->curlen, -1);
    EXPECT_EQ(qved_vlabel(&t, nullptr)->curlen, -1);
    // The length reports null through its indicator. vinarray has none, so without a record it
    // simply answers 0.
    EXPECT_EQ(qved_vlength(&ind, nullptr), 0);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(qved_vinarray(nullptr), 0);
    // The list items are locals; only the strings made by str() need destroying.
    for (HaveItem *h : {&label, &fmt})
        h->text->ops->Destroy(h->text);
}

} // namespace
