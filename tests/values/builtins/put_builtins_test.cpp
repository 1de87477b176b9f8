// PUT(value, format) with the instance's format object: numbers, dates,
// NCHAR and binary values into text and binary targets, user-defined
// formats from XML, justification, and the null cases.
#include <qvkernel/runtime/qvefmt.h>

#include "../string_fixture.h"
#include "test_extensions.h"
#include "values/builtins/put_builtins.h"

namespace {

using namespace strtest;

// Gives the instance a format object from the loaded extension. The put functions reach it through
// inst.formatObject, while bound() asks the same object for host formats.
class PutBuiltins : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        ASSERT_NE(factory, nullptr);
        object = factory->ops->Create(factory);
        ASSERT_NE(object, nullptr);
        inst.formatObject = object;
    }
    void TearDown() override
    {
        // Goes through the fixture's own pointer, so the object is destroyed even after a test has
        // cleared inst.formatObject.
        object->ops->Destroy(object);
        StringTest::TearDown();
    }
    /* A bound format as the front end makes it: w and d given, or the
     * format's defaults with the width to be derived. */
    VEXAC_FORMAT &bound(const std::u32string &name, int32_t w = -1, int32_t d = 0, int32_t flags = 0)
    {
        // A deque keeps references to its elements valid when more are added at the end, so a test
        // can hold several bound formats at once.
        VEXAC_FORMAT &f = formats.emplace_back();
        // An unknown name leaves fh null instead of failing here; the test of unformattable values
        // depends on that.
        f.fh = const_cast<VexaHostFormat *>(object->ops->Find(
            object, reinterpret_cast<const QVChar *>(name.data()), int64_t(name.size()), nullptr, 5, nullptr));
        f.w = w >= 0 ? w : f.fh ? f.fh->defWidth : 0;
        f.d = d;
        f.flags = flags | (w < 0 ? int32_t(VEXA_FMTF_DEFWIDTH) : 0);
        return f;
    }
    VEXAC_STRING &out(Shape s = varying(200)) { return nchar(s, nullptr); }

    // Declared before factory, whose initialiser uses it. Members are destroyed in reverse order,
    // so the extension also outlives the pointer taken from it.
    yaldtest::LoadedExtension ext{"qvefmt"};
    QVEFMTFactory *factory = static_cast<QVEFMTFactory *>(ext.interface(QVEFMT_INTERFACE));
    QVEFMT *object = nullptr;
    std::deque<VEXAC_FORMAT> formats;
};

TEST_F(PutBuiltins, NumbersWithWidthsAndDecimals)
{
    // The width covers the whole field, sign and currency symbol included. -0.5 as DOLLAR6.2 fills
    // it exactly with "-$0.50"; with one place less the whole field turns to stars instead of
    // losing a character.
    struct Case {
        const char32_t *format;
        int32_t w, d;
        double value;
        const char32_t *expected;
    } cases[] = {
        {U"F", 8, 2, 3.14159, U"    3.14"},
        {U"F", 4, 0, -2.6, U"  -3"},
        {U"COMMA", 10, 2, 1234.5, U"  1,234.50"},
        {U"DOLLAR", 8, 0, 42, U"     $42"},
        {U"DOLLAR", 11, 2, -1234.5, U" -$1,234.50"},
        {U"DOLLAR", 6, 2, -0.5, U"-$0.50"},
        {U"DOLLAR", 5, 2, -0.5, U"*****"},
        {U"Z", 5, 0, 42, U"00042"},
        {U"F", 3, 0, 12345, U"***"},
        {U"F", 5, 0, qved_ind2dblmiss(QVTS_MISSING_A), U"    ."},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &t = out();
        qvputd(&t, c.value, &bound(c.format, c.w, c.d));
        EXPECT_EQ(show(value(t)), show(c.expected)) << show(c.format) << " " << c.value;
    }
}

TEST_F(PutBuiltins, DatesTimesAndTimestampsAsTheirNumbers)
{
    QVTS_DATE_STRUCT d{2020, 1, 1};
    VEXAC_STRING &t = out();
    // Formatted as its day number: 2020-01-01 is 21915 days after 1960-01-01, right-aligned in six
    // places.
    qvputdt(&t, &d, 6, &bound(U"F", 6));
    EXPECT_EQ(value(t), U" 21915");
    QVTS_TIMESTAMP_STRUCT tm{0, 0, 0, 1, 1, 1, 500000000};
    // A time becomes seconds since midnight: 3600 + 60 + 1.5 is 3661.5.
    qvputtm(&t, &tm, 16, &bound(U"F", 8, 1));
    EXPECT_EQ(value(t), U"  3661.5");
    QVTS_TIMESTAMP_STRUCT ts{1960, 1, 2, 0, 0, 1, 0};
    // A timestamp becomes seconds since 1960: one full day of 86400 and one second.
    qvputts(&t, &ts, 16, &bound(U"F", 6));
    EXPECT_EQ(value(t), U" 86401");
    /* No value, or a date the calendar lacks: the missing value. */
    qvputdt(&t, &d, -1, &bound(U"F", 3));
    EXPECT_EQ(value(t), U"  .");
    QVTS_DATE_STRUCT bad{2021, 2, 29};
    qvputdt(&t, &bad, 6, &bound(U"F", 3));
    EXPECT_EQ(value(t), U"  .");
}

TEST_F(PutBuiltins, TextUserFormatsAndJustification)
{
    static const std::u32string xml =
        U"<formats><format name=\"YESNO\" width=\"3\"><value match=\"1\">Yes</value></format>"
        U"<format name=\"$G\" type=\"character\" width=\"6\"><value match=\"F\">Female</value></format></formats>";
    // bound() looks a format up when it is called, so the XML has to be applied before YESNO and
    // $G are bound.
    ASSERT_EQ(object->ops->ApplyXML(object, reinterpret_cast<const QVChar *>(xml.data()), int64_t(xml.size()),
                                    "test", nullptr),
              0u);
    VEXAC_STRING &t = out();
    qvputd(&t, 1, &bound(U"YESNO", 3));
    EXPECT_EQ(value(t), U"Yes");
    qvputs(&t, &nchar(fixed(1), U"F"), &bound(U"$G", 6));
    EXPECT_EQ(value(t), U"Female");
    qvputs(&t, &nchar(fixed(2), U"ab"), &bound(U"$CHAR", 5));
    EXPECT_EQ(show(value(t)), show(U"ab   "));
    qvputs(&t, &nchar(fixed(2), U"ab"), &bound(U"$CHAR", 5, 0, 0x4));
    EXPECT_EQ(show(value(t)), show(U"   ab")) << "right: the leading blanks stay, the full length";
    // The leading blank of the value is removed and the field is not filled up to 5, so the result
    // has two characters.
    qvputs(&t, &nchar(fixed(3), U" ab"), &bound(U"$CHAR", 5, 0, 0x1));
    EXPECT_EQ(show(value(t)), show(U"ab")) << "left: the length ends at the last non-blank";
    qvputs(&t, &nchar(fixed(1), nullptr), &bound(U"$CHAR", 3));
    EXPECT_EQ(show(value(t)), show(U"   ")) << "a null value formats one blank";
}

TEST_F(PutBuiltins, BigIntegersKeepAllTheirDigits)
{
    /* Past 2^53 a double changes the digits; the BIGINT entries keep them. */
    VEXAC_STRING &t = out();
    // The number has 19 digits, hence one leading blank in a width of 20.
    qvputbi(&t, INT64_MAX, 8, &bound(U"F", 20));
    EXPECT_EQ(show(value(t)), show(U" 9223372036854775807"));
    // The magnitude is 2^53 + 1, which a double would round to a number ending in 992. With sign,
    // commas and the decimal it takes exactly 24 places.
    qvputbi(&t, -9007199254740993, 8, &bound(U"COMMA", 24, 1));
    EXPECT_EQ(show(value(t)), show(U"-9,007,199,254,740,993.0"));
    qvputbi(&t, 9007199254740993, 8, &bound(U"BEST", 16));
    EXPECT_EQ(show(value(t)), show(U"9007199254740993"));
    qvputbi(&t, 9007199254740993, 8, &bound(U"BEST", 8));
    EXPECT_EQ(show(value(t)), show(U"9.01e+15")) << "too wide for BEST: fewer digits";
    // The 5 is ignored, since the indicator -88 says there is no value.
    qvputbi(&t, 5, -88, &bound(U"F", 3));
    EXPECT_EQ(show(value(t)), show(U"  .")) << "a missing value as the double form writes it";
    VEXAC_CHARSTRING &b = chars(varying(200), nullptr, 0);
    qvputbib(&b, 9007199254740993, 8, &bound(U"F", 16));
    EXPECT_EQ(value(b), "9007199254740993");
}

TEST_F(PutBuiltins, BinaryTargetsTakeTheTextAsUtf8)
{
    VEXAC_CHARSTRING &b = chars(varying(200), nullptr, 0);
    qvputdb(&b, 42, &bound(U"F", 5));
    EXPECT_EQ(value(b), "   42");
    // é takes two bytes in UTF-8, so the text fills the three-byte width exactly.
    qvputsb(&b, &nchar(fixed(2), U"a\u00e9"), &bound(U"$CHAR", 3, 0, 0x4));
    EXPECT_EQ(value(b), "a\xc3\xa9") << "not justified";
    qvputsb(&b, &nchar(fixed(2), U"a\u00e9"), &bound(U"$CHAR", 2));
    EXPECT_EQ(value(b), "a") << "the width counts bytes; a character that does not fit is left out";
    qvputsb(&b, &nchar(fixed(1), nullptr), &bound(U"$CHAR", 2));
    EXPECT_EQ(value(b), "  ") << "a null value is formatted as an empty one";
    /* A binary value reaches the format object one character a byte. */
    VEXAC_STRING &t = out();
    qvputb(&t, &chars(fixed(2), "AB", 0), &bound(U"$CHAR", 2));
    EXPECT_EQ(value(t), U"AB");
    qvputbb(&b, &chars(fixed(2), "AB", 0), &bound(U"$CHAR", 3));
    EXPECT_EQ(value(b), "AB ");
    // January 11 is ten days after day 0, hence "10".
    QVTS_DATE_STRUCT d{1960, 1, 11};
    qvputdtb(&b, &d, 6, &bound(U"F", 2));
    EXPECT_EQ(value(b), "10");
}

TEST_F(PutBuiltins, WhatCannotBeFormattedIsNull)
{
    VEXAC_STRING &t = out();
    qvputd(&t, 1, nullptr);
    EXPECT_EQ(t.curlen, -1);
    qvputd(&t, 1, &bound(U"NOSUCH", 4));
    EXPECT_EQ(t.curlen, -1) << "no host format";
    qvputs(&t, &nchar(fixed(1), U"a"), &bound(U"F", 4));
    EXPECT_EQ(t.curlen, -1) << "text with a numeric format";
    VEXAC_STRING &small = out(fixed(3));
    // The text needs eight places and the target has three. This is not the case of a number too
    // wide for its format, which yields stars.
    qvputd(&small, 1, &bound(U"F", 8));
    EXPECT_EQ(small.curlen, -1) << "the format object does not cut a number to fit";
    // Cleared only in the instance; bound() still finds F through the fixture's pointer, so the
    // missing format object is the one cause of the null.
    inst.formatObject = nullptr;
    qvputd(&t, 1, &bound(U"F", 4));
    EXPECT_EQ(t.curlen, -1) << "no format object";
}

} // namespace
