/*
 * Exercises the operations on CHAR and binary descriptors: padding, moving, setting to null,
 * growing, concatenating, trimming, comparing and adjusting lengths. The tests build descriptors
 * of a fixed or varying shape through the shared string fixture, call one operation and read the
 * result back as bytes. Two things steer most results: the encoding of a descriptor, which picks
 * the blank byte, and the ANSI or ORV mode of the instance, which decides whether a fixed target
 * can be null. The mode stays set until it is changed, so tests that depend on it set it before
 * the call.
 */
#include "string_fixture.h"

namespace {

using namespace strtest;

constexpr NLScei kEbcdic = 80; /* an encoding whose blank byte is 64 */
// The blank byte looked up for encoding 0 is 32; the zero padding of binary values comes from the
// binary operations themselves.
constexpr NLScei kBinary = 0;

class CharBlank : public StringTest {};

TEST_F(CharBlank, BlankByteByEncoding)
{
    // Many entries are the two ends of a range and their neighbours: 77 and 93 give 64, while 76
    // and 94 just outside give 32. A range moved by one would fail here. For 204 and 249 the byte
    // is 0.
    const std::pair<int, int> cases[] = {
        {0, 32},   {28, 32},  {76, 32},  {77, 64},  {93, 64},  {94, 32},  {95, 64},
        {113, 64}, {114, 32}, {163, 32}, {164, 64}, {170, 64}, {171, 32}, {173, 64},
        {203, 64}, {204, 0},  {207, 64}, {226, 64}, {227, 32}, {233, 64}, {242, 32},
        {247, 32}, {249, 0},
    };
    for (auto [cei, blank] : cases)
        EXPECT_EQ(qved_blankchar(nullptr, cei), blank) << cei;
}

TEST_F(CharBlank, PadAndStrip)
{
    char buf[6] = "xxxxx";
    // Padding starts at the second byte and covers three, so the x on either side shows a write
    // outside the range.
    qved_blankpad(nullptr, kEbcdic, buf + 1, 3);
    EXPECT_EQ(std::string(buf, 5), "x\x40\x40\x40x");
    qved_blankpad(nullptr, 204, buf, 2);
    // The expected text holds zero bytes, so its length is given; without it the string would end
    // before the first byte.
    EXPECT_EQ(std::string(buf, 5), std::string("\0\0\x40\x40x", 5));

    // A length of -1 means the text runs to its terminator. The result is the length without
    // trailing blanks: 3 units of "ab  " give 2, a tab is no blank, and "@" is removed when the
    // blank is 64. A null pointer gives 0.
    struct Case {
        const char *p;
        QVTSLEN n;
        int blank;
        int expected;
    } cases[] = {
        {"ab  ", 4, ' ', 2}, {"ab  ", -1, ' ', 2}, {"    ", 4, ' ', 0}, {"ab@@", 4, 64, 2},
        {"ab  ", 3, ' ', 2}, {"ab\t", 3, ' ', 3},  {nullptr, 4, ' ', 0}, {"", -1, ' ', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qved_strip(c.p, c.n, c.blank), c.expected) << (c.p ? c.p : "(null)");
}

struct MoveCase {
    const char *name;
    const char *text; /* null: a null source */
    Shape target;
    bool ansiMode;
    const char *expected;
};

class CharMove : public StringTest {};

TEST_F(CharMove, SameEncodingTableOfCases)
{
    // Lengths count bytes: the two UTF-8 characters take 2 and 3 bytes, so a fixed target of 6
    // gets a single blank. A null source turns into blanks only for a fixed target in ORV mode; a
    // varying target becomes null there too.
    const MoveCase cases[] = {
        {"fixed pads with the blank", "ab", fixed(4), false, "ab  "},
        {"fixed cuts", "abcdef", fixed(3), false, "abc"},
        {"varying grows", "abc", varying(10), false, "abc"},
        {"varying cut at maximum", "abcdefgh", varying(5), false, "abcde"},
        {"null to fixed in ORV mode", nullptr, fixed(3), false, "   "},
        {"null to fixed in ANSI mode", nullptr, fixed(3), true, "<null>"},
        {"null to varying", nullptr, varying(3, 3), false, "<null>"},
        {"UTF-8 bytes pass unchanged", "\xc3\xa9\xe4\xb8\xad", fixed(6), false,
         "\xc3\xa9\xe4\xb8\xad "},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansiMode);
        VEXAC_CHARSTRING &src = chars(fixed(8), c.text);
        VEXAC_CHARSTRING &tgt = chars(c.target, nullptr);
        // The result of the call is the target's own address, not a copy.
        EXPECT_EQ(qved_cstrmov2(nullptr, &inst, &src, &tgt), &tgt);
        EXPECT_EQ(value(tgt), c.expected);
    }
    // Cutting a text to the target is silent; no row may leave a report.
    EXPECT_TRUE(codes().empty());
}

TEST_F(CharMove, FixedTargetPadsWithItsEncodingsBlank)
{
    VEXAC_CHARSTRING &src = chars(fixed(2), "\xc1\xc2", kEbcdic);
    VEXAC_CHARSTRING &tgt = chars(fixed(5), nullptr, kEbcdic);
    qved_cstrmov(nullptr, &inst, &src, &tgt);
    EXPECT_EQ(tgt.curlen, 5);
    EXPECT_EQ(value(tgt), "\xc1\xc2\x40\x40\x40");

    ansi(false);
    VEXAC_CHARSTRING &null = chars(fixed(2), nullptr, kEbcdic);
    // The target still holds the text of the move before, so all five bytes must be overwritten,
    // not just the padding.
    qved_cstrmov(nullptr, &inst, &null, &tgt);
    EXPECT_EQ(value(tgt), "\x40\x40\x40\x40\x40");
}

TEST_F(CharMove, OntoItselfChangesNothing)
{
    // The descriptor has two bytes in a fixed shape of 4. A normal move would pad it to "ab  "; a
    // move onto itself must leave the length at 2.
    VEXAC_CHARSTRING &v = chars(fixed(4), "ab");
    qved_cstrmov(nullptr, &inst, &v, &v);
    EXPECT_EQ(value(v), "ab");
}

class BinaryMove : public StringTest {};

TEST_F(BinaryMove, ZeroPaddingAndNull)
{
    const std::string zeros4(4, '\0');
    // The length is given apart from the bytes because a zero byte is data here: "a\0b" is three
    // bytes long.
    struct Case {
        const char *name;
        const char *bytes;
        QVTSLEN len;
        Shape target;
        bool ansiMode;
        std::string expected;
    } cases[] = {
        {"fixed zero-padded", "\x01\x02", 2, fixed(4), false, std::string("\x01\x02\0\0", 4)},
        {"embedded zero bytes", "a\0b", 3, fixed(3), false, std::string("a\0b", 3)},
        {"fixed cut", "abcdef", 6, fixed(2), false, "ab"},
        {"varying", "\xff\xfe", 2, varying(8), false, "\xff\xfe"},
        {"null to fixed in ORV mode", nullptr, 0, fixed(4), false, zeros4},
        {"null to fixed in ANSI mode", nullptr, 0, fixed(4), true, "<null>"},
        {"null to varying", nullptr, 0, varying(4, 4), false, "<null>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansiMode);
        VEXAC_CHARSTRING &src = chars(fixed(8), c.bytes, kBinary, c.len);
        VEXAC_CHARSTRING &tgt = chars(c.target, nullptr, kBinary);
        EXPECT_EQ(qved_bstrmov2(&src, &tgt), &tgt);
        EXPECT_EQ(value(tgt), c.expected);
    }
}

class CharNull : public StringTest {};

TEST_F(CharNull, ByModeShapeAndKind)
{
    // In ORV mode a fixed value cannot be null and is filled instead, CHAR with its encoding's
    // blank and binary with zeros. The varying value becomes null.
    ansi(false);
    VEXAC_CHARSTRING &c = chars(fixed(3), "abc", kEbcdic);
    qved_nulltocstr(&inst, &c);
    EXPECT_EQ(value(c), "\x40\x40\x40");
    VEXAC_CHARSTRING &b = chars(fixed(3), "abc", kBinary);
    qved_nulltobstr(&inst, &b);
    EXPECT_EQ(value(b), std::string(3, '\0'));
    VEXAC_CHARSTRING &v = chars(varying(3, 3), "abc");
    qved_nulltocstr(&inst, &v);
    EXPECT_EQ(v.curlen, -1);
    // In ANSI mode both fixed kinds become null, shown by the length -1.
    ansi(true);
    VEXAC_CHARSTRING &a = chars(fixed(3), "abc");
    qved_nulltocstr(&inst, &a);
    EXPECT_EQ(a.curlen, -1);
    VEXAC_CHARSTRING &ab = chars(fixed(3), "abc", kBinary);
    qved_nulltobstr(&inst, &ab);
    EXPECT_EQ(ab.curlen, -1);
}

class CharGrowth : public StringTest {};

TEST_F(CharGrowth, GrowsFromItsPoolAndFrees)
{
    VEXAC_CHARSTRING &v = chars(varying(100000), nullptr);
    // The result is the new capacity, 32767 more than the 40000 asked for and still below the
    // maximum of 100000.
    EXPECT_EQ(qvedCharStringGrow(&v, 40000), 72767);
    EXPECT_NE(v.s, nullptr);
    qved_cfreestr(&v);
    EXPECT_EQ(v.s, nullptr);
    EXPECT_EQ(v.alloclen, 0);
}

class CharConcat : public StringTest {};

TEST_F(CharConcat, ConcatenationAndTrimmedConcatenation)
{
    VEXAC_CHARSTRING &a = chars(fixed(4), " ab ");
    VEXAC_CHARSTRING &b = chars(fixed(2), " c");
    VEXAC_CHARSTRING &r = chars(varying(20), nullptr);
    qved_cstrcat(&a, &b, &r);
    EXPECT_EQ(value(r), " ab  c");
    VEXAC_CHARSTRING &n = chars(fixed(2), nullptr);
    VEXAC_CHARSTRING &r2 = chars(varying(20), nullptr);
    // Two null operands give an empty text, not a null one.
    qved_cstrcat(&n, &n, &r2);
    EXPECT_EQ(value(r2), "");
    VEXAC_CHARSTRING &cut = chars(fixed(3), nullptr);
    qved_cstrcat(&a, &b, &cut);
    EXPECT_EQ(value(cut), " ab");

    VEXAC_CHARSTRING &r3 = chars(varying(20), nullptr);
    // Blanks cut from the operands move to the end: "ab" and "c" join to "abc" and three blanks
    // keep the total of 6. The first operand is itself left-aligned by the call, so the plain
    // concatenations that need " ab " come before it.
    qved_cstrtrimcat(&a, &b, &r3);
    EXPECT_EQ(value(r3), "abc   ");
    EXPECT_EQ(value(a), "ab  ");

    /* Into an operand: the second operand's text is kept until it is moved. */
    VEXAC_CHARSTRING &p = chars(varying(20, 4), " ab ");
    VEXAC_CHARSTRING &q = chars(varying(20, 3), " cd");
    // The result is 4 + 3 = 7 bytes: "ab", "cd" and the three blanks taken from the front and back
    // of the operands.
    qved_cstrtrimcat(&p, &q, &q);
    EXPECT_EQ(value(q), "abcd   ");
}

class CharTrimLeft : public StringTest {};

TEST_F(CharTrimLeft, TrimUsesTheEncodingsBlankByte)
{
    // Only the two blanks at the end go. The tab is not a blank, so it stops the trimming and
    // protects the blank before it.
    VEXAC_CHARSTRING &s = chars(fixed(6), "ab \t  ");
    VEXAC_CHARSTRING &r = chars(varying(10), nullptr);
    qved_ctrim(&r, &s);
    EXPECT_EQ(value(r), "ab \t");
    VEXAC_CHARSTRING &e = chars(fixed(4), "\xc1\x40\x40\x40", kEbcdic);
    VEXAC_CHARSTRING &re = chars(varying(10), nullptr, kEbcdic);
    qved_ctrim(&re, &e);
    EXPECT_EQ(value(re), "\xc1");
    // The two bytes of the accented letter are not blanks and stay whole; result and source are
    // the same descriptor.
    VEXAC_CHARSTRING &u = chars(fixed(6), "\xc3\xa9  ");
    qved_ctrim(&u, &u);
    EXPECT_EQ(value(u), "\xc3\xa9");
    VEXAC_CHARSTRING &n = chars(fixed(2), nullptr);
    // The result holds text from the first call, so this also shows that a null source replaces it
    // with null.
    qved_ctrim(&r, &n);
    EXPECT_EQ(r.curlen, -1);
}

TEST_F(CharTrimLeft, LeftPadsWithTheResultEncodingsBlank)
{
    VEXAC_CHARSTRING &s = chars(fixed(4), "  ab");
    VEXAC_CHARSTRING &r = chars(varying(10), nullptr);
    // Left-aligning keeps the length: the two blanks in front come back at the end.
    qved_cleft(&r, &s);
    EXPECT_EQ(value(r), "ab  ");
    VEXAC_CHARSTRING &re = chars(varying(10), nullptr, kEbcdic);
    // Blanks are recognised in the source as ASCII, but those added at the end are 0x40, the blank
    // of the result.
    qved_cleft(&re, &s);
    EXPECT_EQ(value(re), "ab\x40\x40");
    VEXAC_CHARSTRING &all = chars(fixed(3), "   ");
    qved_cleft(&all, &all);
    EXPECT_EQ(value(all), "   ");
}

class CharCompare : public StringTest {};

TEST_F(CharCompare, TableOfCases)
{
    // Each row holds the trimmed comparison with its indicator and then the exact one. A present
    // result has indicator 4 or 8; a null operand sets both indicators to -1.
    struct Case {
        const char *a, *b;
        NLScei ceiB;
        int trimmed;
        int8_t trimInd;
        int64_t exact;
        int8_t exactInd;
    } cases[] = {
        {"ab", "ab   ", NLS_CEI_UTF8, 0, 4, -1, 8},
        {"ab   ", "ab", NLS_CEI_UTF8, 0, 4, 1, 8},
        {"ab", "ab c", NLS_CEI_UTF8, -1, 4, -1, 8},
        {"abc", "abd", NLS_CEI_UTF8, -1, 4, -1, 8},
        {"\xc3\xa9", "z", NLS_CEI_UTF8, 1, 4, 1, 8}, /* bytes compare unsigned */
        {"ab", "ab\x40\x40", kEbcdic, 0, 4, -1, 8},  /* the second operand's blank */
        {"ab  ", "ab", kEbcdic, 1, 4, 1, 8},
        {nullptr, "a", NLS_CEI_UTF8, 1, -1, 0, -1},
        {"a", nullptr, NLS_CEI_UTF8, 1, -1, 0, -1},
    };
    // Trailing blanks separate the two kinds: "ab" equals "ab   " when trimmed but is less when
    // compared exactly. In "ab  " against EBCDIC "ab" the blank looked for is 0x40, so the ASCII
    // blanks count as text and the first operand is greater.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
        VEXAC_CHARSTRING &a = chars(fixed(6), c.a);
        VEXAC_CHARSTRING &b = chars(fixed(6), c.b, c.ceiB);
        expectComparison(a, b, {c.trimmed, c.trimInd, c.exact, c.exactInd}, qved_cstrcmp, qved_cstrcmpTrim,
                         qved_cstrcmpNoTrim);
    }
}

class CharAdjust : public StringTest {};

TEST_F(CharAdjust, FixedCharBinaryAndVarying)
{
    ansi(false);
    VEXAC_CHARSTRING &c = chars(fixed(6), "abcdef", kEbcdic);
    // The length is set by hand while the old bytes stay in the buffer, so "cdef" must be
    // overwritten with blanks.
    c.curlen = 2;
    qvedAdjustCharString(inst.parmFlags, &c, nullptr);
    EXPECT_EQ(value(c), "ab\x40\x40\x40\x40");
    // In ORV mode a negative length of a fixed value means blanks over its whole length.
    c.curlen = -1;
    qvedAdjustCharString(inst.parmFlags, &c, nullptr);
    EXPECT_EQ(value(c), std::string(6, '\x40'));

    VEXAC_CHARSTRING &b = chars(fixed(4), "wxyz", kBinary);
    b.curlen = 1;
    qvedAdjustBinaryString(inst.parmFlags, &b);
    EXPECT_EQ(value(b), std::string("w\0\0\0", 4));
    // The binary value cannot be null in this mode either, so its length returns to the full 4.
    b.curlen = -4;
    qvedAdjustBinaryString(inst.parmFlags, &b);
    EXPECT_EQ(b.curlen, 4);

    ansi(true);
    // In ANSI mode -1 is a real null and must survive.
    b.curlen = -1;
    qvedAdjustBinaryString(inst.parmFlags, &b);
    EXPECT_EQ(b.curlen, -1);

    VEXAC_CHARSTRING &v = chars(varying(8, 5), "abcde");
    // A length beyond the room of 5 is brought down to it, not to the maximum of 8.
    v.curlen = 9;
    qvedAdjustVarCharString(inst.parmFlags, &v);
    EXPECT_EQ(v.curlen, 5);
    // A negative length other than -1 does not count as null here and also becomes 5.
    v.curlen = -4;
    qvedAdjustVarBinaryString(inst.parmFlags, &v);
    EXPECT_EQ(v.curlen, 5);
    // A length within the room is left alone.
    v.curlen = 3;
    qvedAdjustVarCharString(inst.parmFlags, &v);
    EXPECT_EQ(v.curlen, 3);
}

} // namespace
