// The string built-ins over NCHAR and CHAR descriptors: SUBSTR on both sides
// of an assignment, LENGTH, REPEAT, COMPRESS, the case functions, the CAT
// family and DMNORM, with nulls, empty strings, positions outside the text
// and the room rule of fixed and varying results.
#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

#include <qvkernel/kernel/nls.h>

#include "../string_fixture.h"
#include "values/builtins/string_functions.h"

namespace {

using namespace strtest;

// The report of an unusable numeric argument. Its two arguments are the position of the argument
// in the call and the function name, for example "2" and "REPEAT".
constexpr uint64_t kBadArg = 0x817ff1a3u;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class StringFunctions : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        inst.nls = static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE));
    }
    // The case converters hang in a list on the instance, so they are released before the base
    // class tears down.
    void TearDown() override
    {
        qved_caseConvertersDestroy(&inst);
        StringTest::TearDown();
    }
    // A null result with a maximum of 100, enough that a test not about room sees no cutting.
    VEXAC_STRING &out(Shape s = varying(100)) { return nchar(s, nullptr); }
    VEXAC_CHARSTRING &cout(Shape s = varying(100), NLScei cei = NLS_CEI_UTF8)
    {
        return chars(s, nullptr, cei);
    }
    /* The arguments of the first report of a code, empty when none. */
    std::vector<std::string> argsOf(uint64_t code)
    {
        // Callers that index the result assert its size first, since a code that was not reported
        // gives an empty vector.
        for (const yaldtest::ErrorRecord &r : env.errors())
            if (r.code == code)
                return r.args;
        return {};
    }
};

// One row drives both the NCHAR and the CHAR form. In reportedArg, 2 stands for the position and 3
// for the length, counted as in the SUBSTR call.
struct SubstrCase {
    const char32_t *source; /* null: a null source */
    double position, length; /* length NaN below with hasLength false: the 2-argument form */
    bool hasLength;
    const char32_t *expected;
    int reportedArg; /* 0: nothing reported */
};

TEST_F(StringFunctions, SubstrTableOfCases)
{
    // Fractions are dropped: 3.9 and 2.9 act as 3 and 2 and give "cd". A position outside the text
    // gives an empty result without a report, and position 0 does not shift the range to take in
    // "a". A negative or NaN length is reported and the rest of the text is taken, while length 0
    // is simply empty. A NaN position is reported and gives nothing. The values of 1e300 check
    // that doubles far beyond any integer type still act as "beyond the end" or "before the
    // start".
    const SubstrCase cases[] = {
        {U"abcdef", 3, 2, true, U"cd", 0},
        {U"abcdef", 3, 0, false, U"cdef", 0},
        {U"abcdef", 0, 2, true, U"", 0},
        {U"abcdef", 7, 0, false, U"", 0},
        {U"abcdef", 5, 10, true, U"ef", 0},
        {U"abcdef", 3.9, 2.9, true, U"cd", 0},
        {U"abcdef", 3, -1, true, U"cdef", 3},
        {U"abcdef", 3, 0, true, U"", 0},
        {U"abcdef", kNaN, 2, true, U"", 2},
        {U"abcdef", 2, kNaN, true, U"bcdef", 3},
        {U"abcdef", 1e300, 1e300, true, U"", 0},
        {U"abcdef", -1e300, 2, true, U"", 0},
        {U"abcdef", 2, 1e300, true, U"bcdef", 0},
        {U"", 1, 1, true, U"", 0},
        {nullptr, 1, 1, true, U"<null>", 0},
    };
    for (const SubstrCase &c : cases) {
        SCOPED_TRACE(show(c.source ? c.source : U"<null>") + " from " + std::to_string(c.position));
        // Rows that expect no report check that the list is empty, so reports of the row before
        // must go first.
        env.clearErrors();
        VEXAC_STRING &src = nchar(varying(20, 20), c.source);
        VEXAC_STRING &res = out();
        if (c.hasLength)
            qved_substr3(&res, &src, c.position, c.length);
        else
            qved_substr2(&res, &src, c.position);
        // A null result reads as "<null>", which keeps it apart from an empty one.
        EXPECT_EQ(show(value(res)), show(c.expected));
        if (c.reportedArg == 0) {
            EXPECT_TRUE(codes().empty());
        } else {
            ASSERT_EQ(argsOf(kBadArg).size(), 2u);
            EXPECT_EQ(argsOf(kBadArg)[0], std::to_string(c.reportedArg));
            EXPECT_EQ(argsOf(kBadArg)[1], "SUBSTR");
        }
        /* The CHAR form gives the same bytes. */
        std::string bytes;
        // One char per unit is enough because the sources and the expected texts are all ASCII.
        if (c.source)
            for (const char32_t *p = c.source; *p; ++p)
                bytes += char(*p);
        // Only the text of the CHAR form is compared; its reports are dropped by the clearing at
        // the start of the next row.
        VEXAC_CHARSTRING &csrc = chars(varying(20, 20), c.source ? bytes.c_str() : nullptr);
        VEXAC_CHARSTRING &cres = cout();
        if (c.hasLength)
            qved_csubstr3(&cres, &csrc, c.position, c.length);
        else
            qved_csubstr2(&cres, &csrc, c.position);
        std::string want;
        for (const char32_t *p = c.expected; *p; ++p)
            want += char(*p);
        EXPECT_EQ(value(cres), want);
    }
}

TEST_F(StringFunctions, SubstrInPlaceAndIntoAShortFixedResult)
{
    VEXAC_STRING &s = nchar(fixed(6), U"abcdef");
    // Source and result are one descriptor, so the text moves within its own buffer. The length
    // becomes 3 although the shape is fixed at 6: SUBSTR does not blank-fill its result.
    qved_substr3(&s, &s, 2, 3);
    EXPECT_EQ(value(s), U"bcd");
    EXPECT_EQ(s.curlen, 3);

    VEXAC_STRING &src = nchar(fixed(6), U"abcdef");
    VEXAC_STRING &small = out(fixed(2));
    // The text from position 2 is "bcdef"; the fixed result has room for its first two units.
    qved_substr2(&small, &src, 2);
    EXPECT_EQ(value(small), U"bc");
}

// The target is given by shape and previous text, since the result depends on both: a fixed target
// keeps its length, a varying one may grow up to its maximum.
struct PsubstrCase {
    const char *name;
    Shape target;
    const char32_t *before; /* null: a null target */
    const char32_t *source; /* null: a null source */
    int pos, len;
    bool toEnd; /* the two-argument form */
    const char32_t *expected;
};

TEST_F(StringFunctions, SubstrOnTheLeftTableOfCases)
{
    // Only the range is replaced. "XY" at 2 for 3 units fills positions 2 to 4 with X, Y and a
    // blank, giving "aXY ef". Writing at 5 into the varying "ab" first fills positions 3 and 4
    // with blanks. A range must fit completely: 5 for 3 units would end at 7, past the maximum of
    // 6, so nothing is written, not even the part that fits. With two arguments the range ends at
    // the maximum, so "XYZ" at 2 in a maximum of 5 leaves one blank at the end.
    const PsubstrCase cases[] = {
        {"fixed target, shorter source blank-fills", fixed(6), U"abcdef", U"XY", 2, 3, false, U"aXY ef"},
        {"varying target grows with blanks", varying(10, 2), U"ab", U"Z", 5, 1, false, U"ab  Z"},
        {"null varying target counts as empty", varying(10), nullptr, U"Z", 2, 1, false, U" Z"},
        {"longer source is cut to the range", fixed(6), U"abcdef", U"WXYZ", 2, 2, false, U"aWXdef"},
        {"position 0 changes nothing", fixed(6), U"abcdef", U"XY", 0, 2, false, U"abcdef"},
        {"past the maximum changes nothing", fixed(6), U"abcdef", U"XY", 7, 1, false, U"abcdef"},
        {"range past the maximum changes nothing", fixed(6), U"abcdef", U"XY", 5, 3, false, U"abcdef"},
        {"length 0 changes nothing", fixed(6), U"abcdef", U"XY", 2, 0, false, U"abcdef"},
        {"null source makes the target null", fixed(6), U"abcdef", nullptr, 2, 2, false, U"<null>"},
        {"null fixed target stays null", fixed(6), nullptr, U"XY", 2, 2, false, U"<null>"},
        {"two arguments run to the maximum", fixed(6), U"abcdef", U"XY", 3, 0, true, U"abXY  "},
        {"two arguments into a varying target", varying(5, 3), U"abc", U"XYZ", 2, 0, true, U"aXYZ "},
    };
    for (const PsubstrCase &c : cases) {
        SCOPED_TRACE(c.name);
        VEXAC_STRING &t = nchar(c.target, c.before);
        VEXAC_STRING &s = nchar(varying(10, 10), c.source);
        // The 4 after the position and after the length is its indicator; any value that is not
        // negative would mean present.
        if (c.toEnd)
            qved_psubstr2(&t, &s, c.pos, 4);
        else
            qved_psubstr3(&t, &s, c.pos, 4, c.len, 4);
        EXPECT_EQ(show(value(t)), show(c.expected));
    }
    /* A negative indicator of the position or the length changes nothing. */
    VEXAC_STRING &t = nchar(fixed(6), U"abcdef");
    VEXAC_STRING &s = nchar(fixed(2), U"XY");
    // Each call has just one negative indicator, so either alone must stop the assignment. The
    // single check after them covers both.
    qved_psubstr3(&t, &s, 2, -1, 2, 4);
    qved_psubstr3(&t, &s, 2, 4, 2, -88);
    EXPECT_EQ(value(t), U"abcdef");
}

TEST_F(StringFunctions, SubstrOnTheLeftOfCharTextPadsWithTheEncodingsBlank)
{
    constexpr NLScei kEbcdic = 80;
    VEXAC_CHARSTRING &t = chars(varying(8, 2), "ab", kEbcdic);
    VEXAC_CHARSTRING &s = chars(fixed(1), "Z", kEbcdic);
    // The text grows from 2 to 5 bytes: position 3 is the gap, 4 takes the Z and 5 is the unfilled
    // rest of the range. Gap and rest both get byte 0x40.
    qved_cpsubstr3(&t, &s, 4, 4, 2, 4);
    EXPECT_EQ(value(t), "ab\x40Z\x40");
    VEXAC_CHARSTRING &f = chars(fixed(4), "abcd");
    // The source still has the EBCDIC encoding, but the padding is an ASCII blank: the target's
    // encoding decides.
    qved_cpsubstr2(&f, &s, 2, 4);
    EXPECT_EQ(value(f), "aZ  ");
}

TEST_F(StringFunctions, LengthIgnoresTrailingBlanks)
{
    // Leading blanks count, so " a" has length 2. The ideographic space U+3000 is a blank too.
    // Null and all-blank text both give 0, so the result cannot tell them apart.
    const std::pair<const char32_t *, int64_t> cases[] = {
        {U"ab  ", 2}, {U"    ", 0}, {U"", 0}, {nullptr, 0}, {U" a", 2}, {U"a\u3000", 1},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(qved_length(&nchar(varying(10, 10), text)), want) << show(text ? text : U"<null>");
    EXPECT_EQ(qved_clength(&chars(fixed(4), "ab  ")), 2);
    // Four bytes of 0x40 are all blank in encoding 80; in an ASCII-based encoding they would be
    // four "@" signs.
    EXPECT_EQ(qved_clength(&chars(fixed(4), "\x40\x40\x40\x40", 80)), 0);
    EXPECT_EQ(qved_clength(&chars(fixed(4), nullptr)), 0);
}

TEST_F(StringFunctions, RepeatTableOfCases)
{
    // The number is how many copies are added to the first: 2 gives three copies, 0 gives one, and
    // a negative number gives an empty text without a report. A null expected text stands for the
    // source repeated up to the limit of 200 units.
    struct Case {
        const char32_t *source;
        double n;
        Shape result;
        const char32_t *expected;
    } cases[] = {
        {U"ab", 2, varying(200), U"ababab"},
        {U"ab", 0, varying(200), U"ab"},
        {U"ab", -1, varying(200), U""},
        {U"ab", 2, varying(5), U"ababa"},
        {U"ab", 2, fixed(3), U"aba"},
        {U"x", 4, varying(200), U"xxxxx"},
        {U"", 5, varying(200), U""},
        {nullptr, 5, varying(200), U"<null>"},
        {U"abc", 1e300, varying(7), U"abcabca"},
        {U"abc", 2147483647.0, varying(8), U"abcabcab"},
        // The result is 200 units long at most, however much room it has.
        {U"abc", 100, varying(1000), nullptr},
        {U"abc", 1e9, varying(2147483647), nullptr},
        {U"abcdefghij", 19, varying(1000), nullptr},
    };
    // The limit and the room both apply, and the smaller wins. "abc" with 100 would be 303 units
    // and is cut to 200, in the middle of a copy. Ten units with 19 make exactly 200, the largest
    // result that is not cut. Huge counts such as 1e300 must neither overflow the length nor loop
    // for long.
    for (const Case &c : cases) {
        VEXAC_STRING &res = out(c.result);
        qved_repeat(&res, &nchar(varying(10, 10), c.source), c.n);
        std::u32string expected = c.expected ? std::u32string(c.expected) : std::u32string();
        // Runs only for rows without an expected text: it cycles through the source until there
        // are 200 units.
        for (size_t i = 0; !c.expected && expected.size() < 200; i++)
            expected += c.source[i % std::char_traits<char32_t>::length(c.source)];
        EXPECT_EQ(show(value(res)), show(expected)) << c.n;
    }
    EXPECT_TRUE(codes().empty());
    VEXAC_STRING &res = out();
    // Unlike a negative count, NaN is reported, as argument 2.
    qved_repeat(&res, &nchar(fixed(2), U"ab"), kNaN);
    EXPECT_EQ(value(res), U"");
    EXPECT_EQ(argsOf(kBadArg), (std::vector<std::string>{"2", "REPEAT"}));

    VEXAC_CHARSTRING &c = cout(varying(200));
    qved_crepeat(&c, &chars(fixed(2), "ab"), 2);
    EXPECT_EQ(value(c), "ababab");
}

TEST_F(StringFunctions, CompressRemovesBlanksOrTheListedCharacters)
{
    // A list replaces the blank as the thing to remove instead of adding to it: "a b c" without b
    // and c keeps both blanks. An empty list is therefore not the same as no list; it removes
    // nothing.
    struct Case {
        const char32_t *source, *list; /* list null: the one-argument form */
        const char32_t *expected;
    } cases[] = {
        {U"a b c", nullptr, U"abc"},
        {U"a b c", U"bc", U"a  "},
        {U"a b c", U"", U"a b c"},
        {U"   ", nullptr, U""},
        {U"", nullptr, U""},
        {nullptr, nullptr, U"<null>"},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &res = out();
        VEXAC_STRING &src = nchar(varying(10, 10), c.source);
        if (c.list)
            qved_compress(&res, &src, &nchar(varying(10, 10), c.list));
        else
            qved_compress1(&res, &src);
        EXPECT_EQ(show(value(res)), show(c.expected));
    }
    VEXAC_STRING &res = out();
    qved_compress(&res, &nchar(fixed(3), U"a b"), &nchar(fixed(1), nullptr));
    EXPECT_EQ(value(res), U"a b") << "a null list removes nothing";

    VEXAC_CHARSTRING &c1 = cout();
    qved_ccompress1(&c1, &chars(fixed(5), "a b c"));
    EXPECT_EQ(value(c1), "abc");
    VEXAC_CHARSTRING &c2 = cout();
    qved_ccompress(&c2, &chars(fixed(5), "a b c"), &chars(fixed(2), "bc"));
    EXPECT_EQ(value(c2), "a  ");
    /* In place. */
    VEXAC_CHARSTRING &self = chars(varying(10, 10), "x y z");
    // Source and result share one buffer here, so the remaining characters move to the front of
    // the text they are read from.
    qved_ccompress1(&self, &self);
    EXPECT_EQ(value(self), "xyz");
}

TEST_F(StringFunctions, CaseOfNcharText)
{
    VEXAC_STRING &lo = out();
    // The E acute shows that the mapping goes beyond the ASCII letters.
    qved_lowcase(&lo, &nchar(fixed(5), U"AbC\u00c9Z"));
    EXPECT_EQ(show(value(lo)), show(U"abc\u00e9z"));
    VEXAC_STRING &up = out();
    qved_upcase(&up, &nchar(fixed(4), U"stra"));
    EXPECT_EQ(value(up), U"STRA");
    VEXAC_STRING &self = nchar(varying(10, 10), U"MiXeD");
    qved_upcase(&self, &self);
    EXPECT_EQ(value(self), U"MIXED");
    VEXAC_STRING &n = out();
    qved_upcase(&n, &nchar(fixed(2), nullptr));
    EXPECT_EQ(n.curlen, -1);
    // The result is null from the call before, so this also checks that an empty source resets it
    // to length 0 and does not leave it null.
    qved_lowcase(&n, &nchar(varying(2), U""));
    EXPECT_EQ(n.curlen, 0);
}

TEST_F(StringFunctions, CaseOfCharTextByEncoding)
{
    // The expected text tells two outcomes apart: null only for a null source, empty for text that
    // cannot be converted.
    struct Case {
        NLScei cei;
        const char *source;
        bool upper;
        const char *expected; /* null: a null result */
    } cases[] = {
        {28, "AbC\xc9", false, "abc\xe9"},                  /* Latin-1: E acute too */
        {28, "z\xfcrich", true, "Z\xdcRICH"},               /* u diaeresis */
        {28, "\xff\xdf\xb5x", true, "\xff\xdf\xb5X"},          /* upper case outside Latin-1: kept */
        {28, "\xc0\xde\xd7", false, "\xe0\xfe\xd7"},          /* A grave, thorn; the sign x stays */
        {NLS_CEI_UTF8, "\xc3\x89t\xc3\xa9", true, "\xc3\x89T\xc3\x89"}, /* É té */
        {NLS_CEI_UTF8, "ABC", false, "abc"},
        {NLS_CEI_UTF8, "A\xff", false, ""},                 /* invalid UTF-8: empty */
        {NLS_CEI_UTF8, nullptr, false, nullptr},
        {9999, "ABC", false, ""},                           /* no converter: empty */
    };
    // In Latin-1 the case pairs lie 0x20 apart, but byte 0xd7, the multiplication sign, lies among
    // the capitals and must not become 0xf7. The capital of 0xff is U+0178, which has no Latin-1
    // byte, so the byte is kept. One invalid byte in UTF-8 empties the whole result, the valid "A"
    // before it included.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cei) + (c.source ? c.source : "<null>"));
        VEXAC_CHARSTRING &res = cout(varying(10), c.cei);
        VEXAC_CHARSTRING &src = chars(varying(10, 10), c.source, c.cei);
        (c.upper ? qved_cupcase : qved_clowcase)(&res, &src);
        EXPECT_EQ(value(res), c.expected ? c.expected : "<null>");
    }
    /* The converter of an encoding is made once per instance. */
    ASSERT_NE(inst.caseConverters, nullptr);
    int utf8 = 0;
    // Four rows used UTF-8, and the list must still hold a single entry for it.
    for (VexaCaseConverter *c = inst.caseConverters; c; c = c->next)
        utf8 += c->cei == NLS_CEI_UTF8;
    EXPECT_EQ(utf8, 1);
}

TEST_F(StringFunctions, ThreadsAskingForOneConverterAtOnceShareIt)
{
    // No converter exists yet when the threads start, so they compete to make the first one.
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Each thread has its own buffers and descriptors, so the instance is the only thing the calls
    // share. Failures are counted in an atomic and checked after the join.
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&] {
            char src[] = "abc", out[3];
            VEXAC_CHARSTRING s{}, r{};
            s.s = src;
            s.curlen = s.maxlen = s.alloclen = 3;
            s.cei = NLS_CEI_UTF8;
            s.vexa = &inst;
            r.s = out;
            r.maxlen = r.alloclen = 3;
            r.cei = NLS_CEI_UTF8;
            qved_cupcase(&r, &s);
            // The buffer has exactly three bytes and no terminator, so the string is built from
            // the returned length.
            if (std::string(out, size_t(r.curlen)) != "ABC")
                wrong++;
        });
    // All threads must have ended before the list is walked, because the walk takes no lock.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    int made = 0;
    for (VexaCaseConverter *c = inst.caseConverters; c; c = c->next)
        made++;
    EXPECT_EQ(made, 1);
}

// The same pieces with the three expected texts: cat keeps all blanks, catt cuts trailing ones
// from each piece, cats cuts both sides.
struct CatCase {
    const char *name;
    std::vector<const char32_t *> args; /* null: a null argument */
    const char32_t *cat, *catt, *cats;
};

TEST_F(StringFunctions, ConcatenationFamilyTableOfCases)
{
    // For "ab ", null and " c", cat gives two blanks, catt keeps only the one in front of c, and
    // cats keeps none. A null piece adds nothing, and null pieces alone give an empty result, not
    // a null one.
    const CatCase cases[] = {
        {"blanks kept, cut at the end, cut both sides", {U"ab ", nullptr, U" c"}, U"ab  c", U"ab c", U"abc"},
        {"one argument", {U" x "}, U" x ", U" x", U"x"},
        {"all null", {nullptr, nullptr}, U"", U"", U""},
        {"empty pieces", {U"", U"a", U""}, U"a", U"a", U"a"},
    };
    for (const CatCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VEXAC_STRING *> a;
        for (const char32_t *t : c.args)
            a.push_back(&nchar(varying(10, 10), t));
        // The calls below pass three pointers whatever the row has, so the unused places are
        // filled. A null argument of a row is different: it is a real descriptor with null text.
        while (a.size() < 3)
            a.push_back(nullptr);
        // The functions take the number of pieces less one: three pieces give 2, a single piece
        // gives 0.
        const int n = int(c.args.size()) - 1;
        VEXAC_STRING &r1 = out(), &r2 = out(), &r3 = out();
        qved_cat(n, &r1, a[0], a[1], a[2]);
        qved_catt(n, &r2, a[0], a[1], a[2]);
        qved_cats(n, &r3, a[0], a[1], a[2]);
        EXPECT_EQ(show(value(r1)), show(c.cat));
        EXPECT_EQ(show(value(r2)), show(c.catt));
        EXPECT_EQ(show(value(r3)), show(c.cats));
    }
}

TEST_F(StringFunctions, CatxPutsTheSeparatorBetweenEveryTwoPieces)
{
    VEXAC_STRING &sep = nchar(fixed(1), U"-");
    VEXAC_STRING &r = out();
    // The count is 3 for three pieces, as the separator is an argument too. The blank piece is
    // trimmed to nothing but keeps its place, so two separators meet.
    qved_catx(3, &r, &sep, &nchar(fixed(1), U"a"), &nchar(fixed(3), U"   "), &nchar(fixed(1), U"b"));
    EXPECT_EQ(value(r), U"a--b");
    qved_catx(2, &r, &sep, &nchar(fixed(3), U" a "), &nchar(fixed(1), U"b"));
    EXPECT_EQ(value(r), U"a-b");
    qved_catx(2, &r, &nchar(fixed(1), nullptr), &nchar(fixed(1), U"a"), &nchar(fixed(1), U"b"));
    EXPECT_EQ(value(r), U"ab") << "a null separator counts as empty";

    VEXAC_CHARSTRING &cr = cout();
    VEXAC_CHARSTRING &csep = chars(fixed(2), ", ");
    // The pieces are trimmed but the separator is not: the blank after the comma stays.
    qved_ccatx(2, &cr, &csep, &chars(fixed(3), " a "), &chars(fixed(1), "b"));
    EXPECT_EQ(value(cr), "a, b");
    qved_ccat(1, &cr, &chars(fixed(3), "ab "), &chars(fixed(2), " c"));
    EXPECT_EQ(value(cr), "ab  c");
    // The result still holds the text of the call before; each call replaces it and does not
    // append.
    qved_ccatt(1, &cr, &chars(fixed(3), "ab "), &chars(fixed(2), " c"));
    EXPECT_EQ(value(cr), "ab c");
    qved_ccats(1, &cr, &chars(fixed(3), "ab "), &chars(fixed(2), " c"));
    EXPECT_EQ(value(cr), "abc");
}

TEST_F(StringFunctions, ConcatenationIntoAShortResultKeepsItsFirstUnits)
{
    VEXAC_STRING &fixedRes = out(fixed(4));
    qved_cat(1, &fixedRes, &nchar(fixed(3), U"abc"), &nchar(fixed(3), U"def"));
    EXPECT_EQ(value(fixedRes), U"abcd");
    EXPECT_EQ(fixedRes.curlen, fixedRes.maxlen);
    VEXAC_STRING &small = out(varying(5));
    qved_cat(1, &small, &nchar(fixed(3), U"abc"), &nchar(fixed(3), U"def"));
    EXPECT_EQ(value(small), U"abcde");
    /* The previous contents of the result are discarded, the result as an
     * argument included. */
    VEXAC_STRING &self = nchar(varying(10, 10), U"old");
    // The result is emptied before the pieces are read, so "old" is gone by the time the first
    // piece, the same descriptor, is looked at.
    qved_cat(1, &self, &self, &nchar(fixed(1), U"x"));
    EXPECT_EQ(value(self), U"x");
}

TEST_F(StringFunctions, DmnormIsTheLeftAlignedUpperCasedPrefix)
{
    // The text is left-aligned first and cut afterwards: "  abc de" becomes "abc de", and its
    // first 4 units are "ABC " with the blank kept. A count beyond the text does not pad, so "abc"
    // with 10 stays three units long.
    struct Case {
        const char32_t *source;
        double n;
        const char32_t *expected;
    } cases[] = {
        {U"  abc de", 4, U"ABC "}, {U"abc", 10, U"ABC"}, {U"abc", -2, U""},
        {U"abc", kNaN, U""},       {U"", 3, U""},        {nullptr, 3, U"<null>"},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &res = out();
        qved_dmnorm(&res, &nchar(varying(10, 10), c.source), c.n);
        EXPECT_EQ(show(value(res)), show(c.expected)) << c.n;
    }
    // A negative or NaN count gives an empty text silently, where REPEAT reports the NaN.
    EXPECT_TRUE(codes().empty());
    VEXAC_CHARSTRING &cres = cout();
    // " xy z " is left-aligned to start with "xy z", so three bytes take in the blank after y.
    qved_cdmnorm(&cres, &chars(fixed(6), " xy z "), 3);
    EXPECT_EQ(value(cres), "XY ");
}

} // namespace
