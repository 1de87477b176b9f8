/*
 * Converts text to integers and doubles and back, for NCHAR and CHAR descriptors, in ANSI and ORV
 * mode. The checked parsers return the number and set an indicator: 4 for an integer, 8 for a
 * double, negative for a null or missing value. The printers take a number with its indicator and
 * fill a target descriptor. ansi() switches the mode on the shared instance, so it has to come
 * before the call it should affect, and it stays in force for the rest of the test.
 */
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "convert_fixture.h"

namespace {

using namespace convtest;

constexpr uint64_t kNotInteger = VEXA_MSG_NOT_AN_INTEGER;

class ConvertNumbers : public ConvertTest {};

// Null, empty and blank texts give indicator -1 silently, while text that is no whole number in
// the 64-bit range gives -1 and one message. "4.0" is refused although its value is whole, and
// 9223372036854775808 is one more than INT64_MAX. The mode makes no difference here, unlike for
// doubles.
TEST_F(ConvertNumbers, TextToIntegerInBothModes)
{
    struct Case {
        const char32_t *text; /* null: a null string */
        int8_t ind;
        intmax_t value;
        bool reported;
    } cases[] = {
        {U"  42  ", 4, 42, false},
        {U"-17", 4, -17, false},
        {U"9223372036854775807", 4, INT64_MAX, false},
        {U"-9223372036854775808", 4, INT64_MIN, false},
        {U"\u3000 7\u3000", 4, 7, false}, /* every space character counts as trailing blank */
        {U"   ", -1, 0, false},
        {U"", -1, 0, false},
        {nullptr, -1, 0, false},
        {U"abc", -1, 0, true},
        {U"4.0", -1, 0, true},
        {U"9223372036854775808", -1, 0, true},
        {U".", -1, 0, true},
    };
    for (bool ansiOn : {true, false}) {
        ansi(ansiOn);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text ? show(c.text) : "<null>");
            env.clearErrors();
            // No row expects 99, so a call that left the indicator unset would be noticed.
            int8_t ind = 99;
            const intmax_t v = qved_strtoi(&inst, &nchar(varying(40, 40), c.text), &ind);
            EXPECT_EQ(ind, c.ind);
            if (c.ind >= 0) {
                EXPECT_EQ(v, c.value);
            }
            EXPECT_EQ(codes(), c.reported ? std::vector<uint64_t>{kNotInteger}
                                          : std::vector<uint64_t>{});
        }
    }
}

// ANSI mode answers each unreadable text with -1. ORV mode gives -88, or the code of a missing
// value: a dot and a letter count up from -88, so ".a" is -87 and ".Z" is -88 + 26 = -62, and "._"
// is -89. Unlike the integer parser, this one reports no message, not even for the overflowing
// 1e400.
TEST_F(ConvertNumbers, TextToDoubleByMode)
{
    struct Case {
        const char32_t *text;
        int8_t ansiInd, orvInd;
        double value;
    } cases[] = {
        {U"1.5", 8, 8, 1.5},
        {U" 1.5  ", 8, 8, 1.5}, /* trailing blanks go to the service, which reads past them */
        {U"-0", 8, 8, -0.0},
        {U"4.9E-324", 8, 8, 4.9e-324},
        {U"1.7976931348623157e308", 8, 8, 1.7976931348623157e308},
        {U"1e400", -1, -88, 0},
        {nullptr, -1, -88, 0},
        {U"abc", -1, -88, 0},
        {U"", -1, -88, 0},
        {U".", -1, -88, 0},
        {U".a", -1, -87, 0},
        {U".Z", -1, -62, 0},
        {U"._", -1, -89, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? show(c.text) : "<null>");
        for (bool ansiOn : {true, false}) {
            ansi(ansiOn);
            int8_t ind = 99;
            const double v = qved_strtof(&inst, &nchar(varying(40, 40), c.text), &ind);
            EXPECT_EQ(ind, ansiOn ? c.ansiInd : c.orvInd) << (ansiOn ? "ANSI" : "ORV");
            // Compares bits because -0.0 == 0.0 would hide a lost sign; it also requires a failed
            // parse to return positive zero.
            EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(c.value));
        }
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(ConvertNumbers, CharTextConvertsThroughTheScratchString)
{
    int8_t ind = 0;
    EXPECT_EQ(qved_cstrtoi(gcb(), &inst, &chars(fixed(6), "  17  "), &ind), 17);
    EXPECT_EQ(ind, 4);
    /* "1.5" in EBCDIC */
    EXPECT_EQ(qved_cstrtof(gcb(), &inst, &chars(fixed(3), "\xf1\x4b\xf5", QVNLS_CEI_EBCDIC), &ind),
              1.5);
    EXPECT_EQ(ind, 8);
    ansi(false);
    // In ORV mode a null CHAR text gives -88 as a double but -1 as an integer, the same split as
    // for NCHAR text.
    qved_cstrtof(gcb(), &inst, &chars(fixed(3), nullptr), &ind);
    EXPECT_EQ(ind, -88);
    qved_cstrtoi(gcb(), &inst, &chars(fixed(3), nullptr), &ind);
    EXPECT_EQ(ind, -1);
    EXPECT_TRUE(codes().empty());
}

// These parsers take a pointer and a length in characters and have no indicator, so a caller
// cannot tell "abc" or an empty text from a real zero.
TEST_F(ConvertNumbers, UncheckedParsers)
{
    auto strtol = [&](const char32_t *t) {
        return qved_strtol(&inst, reinterpret_cast<const QVChar *>(t),
                           QVTSLEN(std::char_traits<char32_t>::length(t)));
    };
    auto strtod = [&](const char32_t *t) {
        return qved_strtod(&inst, reinterpret_cast<const QVChar *>(t),
                           QVTSLEN(std::char_traits<char32_t>::length(t)));
    };
    EXPECT_EQ(strtol(U"  42  "), 42);
    EXPECT_EQ(strtol(U"abc"), 0);
    EXPECT_EQ(strtol(U""), 0);
    EXPECT_EQ(strtod(U"2.5  "), 2.5);
    EXPECT_EQ(strtod(U"x"), 0.0);
    EXPECT_TRUE(codes().empty());
}

// The letter must follow the dot directly and stand alone, in either case. Blanks around the pair
// are skipped, U+2003 included, but ". A", ".AB" and ".1" fall back to the plain -88.
TEST_F(ConvertNumbers, MissingValueLiterals)
{
    struct Case {
        const char32_t *text;
        int orv; /* ANSI mode gives -1 for every text */
    } cases[] = {
        {U"  .a ", -87}, {U".AB", -88}, {U"._", -89}, {U".", -88},  {U".z", -62},
        {U"", -88},      {U"   ", -88}, {U"x", -88},  {U". ", -88}, {U".1", -88},
        {U". A", -88},   {U"\u2003.B\u2003", -86},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(show(c.text));
        ansi(false);
        EXPECT_EQ(qved_strtoInd(&inst, &nchar(varying(20, 20), c.text)), c.orv);
        ansi(true);
        EXPECT_EQ(qved_strtoInd(&inst, &nchar(varying(20, 20), c.text)), -1);
    }
    // The loop leaves ANSI mode on, so that is the mode in which this null string is read.
    VEXAC_STRING &null = nchar(varying(4), nullptr);
    EXPECT_EQ(qved_strtoInd(&inst, &null), -1);
}

// Plain digits are used up to fifteen places before the point, so 999999999999999 is written out
// and 1e15 becomes "1E15". On the small side 0.00001 stays plain and 0.000001234 becomes
// "1.234E-6". Negative zero loses its sign, and NaN prints as the missing value ".".
TEST_F(ConvertNumbers, DoublesPrintTheShortestTextThatReadsBack)
{
    struct Case {
        double value;
        const char32_t *text;
    } cases[] = {
        {2.5, U"2.5"},
        {-0.0, U"0"},
        {0.0, U"0"},
        {100, U"100"},
        {0.1 + 0.2, U"0.30000000000000004"},
        {1.0 / 3, U"0.3333333333333333"},
        {-2.0 / 3, U"-0.6666666666666666"},
        {123456789012345.0, U"123456789012345"},
        {999999999999999.0, U"999999999999999"},
        {1e15, U"1E15"},
        {0.00001, U"0.00001"},
        {0.000001234, U"1.234E-6"},
        {1e300, U"1E300"},
        {std::numeric_limits<double>::max(), U"1.7976931348623157E308"},
        {-std::numeric_limits<double>::max(), U"-1.7976931348623157E308"},
        {std::numeric_limits<double>::denorm_min(), U"5E-324"},
        {std::numeric_limits<double>::min(), U"2.2250738585072014E-308"},
        {std::numeric_limits<double>::infinity(), U"Inf"},
        {std::nan(""), U"."},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &t = nchar(varying(64), nullptr);
        qved_dtostr(&inst, c.value, 8, &t);
        EXPECT_EQ(show(value(t)), show(c.text)) << c.value;
    }
}

TEST_F(ConvertNumbers, EveryPrintedDoubleReadsBackExactly)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated. Random bit
    // patterns spread over the whole exponent range, where random decimal values would cluster.
    std::mt19937_64 random(20261226);
    for (int i = 0; i < 2000; i++) {
        const double v = std::bit_cast<double>(random());
        // Infinities and NaN print as "Inf" and ".", which are not numbers to read back.
        if (!std::isfinite(v))
            continue;
        VEXAC_STRING &t = nchar(varying(64), nullptr);
        qved_dtostr(&inst, v, 8, &t);
        // Ample for the longest forms: "-2.2250738585072014E-308" has 24 characters.
        ASSERT_LE(t.curlen, 32);
        int8_t ind = 0;
        const double back = qved_strtof(&inst, &t, &ind);
        ASSERT_EQ(ind, 8) << show(value(t));
        // Negative zero was printed as "0" and so comes back positive; any other value must match
        // bit for bit.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(v == 0 ? 0.0 : v))
            << show(value(t));
        nstrings.clear();
    }
}

// The indicator decides the text and the number passed with it is ignored. Missing values print
// without the dot that the parsers look for, so -87 becomes "A" and not ".A". Negative indicators
// that stand for no letter, such as -5 and -100, print as ".".
TEST_F(ConvertNumbers, NullAndMissingNumbersAsText)
{
    struct Case {
        int8_t ind;
        const char32_t *text;
    } cases[] = {{-86, U"B"}, {-88, U"."}, {-89, U"_"}, {-87, U"A"},
                 {-62, U"Z"}, {-5, U"."},  {-100, U"."}};
    for (const Case &c : cases) {
        VEXAC_STRING &d = nchar(varying(8), nullptr);
        qved_dtostr(&inst, 1.0, c.ind, &d);
        EXPECT_EQ(value(d), c.text) << int(c.ind);
        VEXAC_STRING &i = nchar(varying(8), nullptr);
        qved_itostr(&inst, 1, c.ind, &i);
        EXPECT_EQ(value(i), c.text) << int(c.ind);
    }
    /* A varying target without capacity grows to one character. */
    VEXAC_STRING &empty = nchar(varying(8, 0), nullptr);
    qved_dtostr(&inst, 0, -88, &empty);
    EXPECT_EQ(value(empty), U".");
    /* A fixed target without room keeps nothing. */
    VEXAC_STRING &none = nchar(fixed(0), nullptr);
    qved_itostr(&inst, 0, -87, &none);
    EXPECT_EQ(none.curlen, 0);

    // Indicator -1 is a real null: a fixed target turns to blanks in ORV mode and to null in ANSI
    // mode, while a varying one becomes null in both. The old "xyz" must not survive.
    for (bool ansiOn : {true, false}) {
        ansi(ansiOn);
        VEXAC_STRING &f = nchar(fixed(3), U"xyz");
        qved_dtostr(&inst, 2.5, -1, &f);
        EXPECT_EQ(value(f), ansiOn ? U"<null>" : U"   ");
        VEXAC_STRING &v = nchar(varying(3, 3), U"xyz");
        qved_itostr(&inst, 7, -1, &v);
        EXPECT_EQ(value(v), U"<null>");
    }
}

// A number that does not fit keeps its leading characters, so 123.25 in two places reads "12". A
// fixed target with spare room ends at the last digit: "-1.5" has length 4 in a target of ten.
TEST_F(ConvertNumbers, NumbersInTargetsTooSmallAreCutNotPadded)
{
    VEXAC_STRING &d = nchar(fixed(2), nullptr);
    qved_dtostr(&inst, 123.25, 8, &d);
    EXPECT_EQ(value(d), U"12");
    VEXAC_STRING &wide = nchar(fixed(10), nullptr);
    qved_dtostr(&inst, -1.5, 8, &wide);
    EXPECT_EQ(value(wide), U"-1.5");
    VEXAC_STRING &capped = nchar(varying(3), nullptr);
    qved_itostr(&inst, 12345, 4, &capped);
    EXPECT_EQ(value(capped), U"123");
    VEXAC_STRING &i = nchar(varying(40), nullptr);
    // INT64_MIN has no positive counterpart in 64 bits, so printing it by negating first would
    // overflow.
    qved_itostr(&inst, INT64_MIN, 8, &i);
    EXPECT_EQ(value(i), U"-9223372036854775808");
}

TEST_F(ConvertNumbers, NumbersAsCharText)
{
    VEXAC_CHARSTRING &e = chars(varying(16), nullptr, QVNLS_CEI_EBCDIC);
    qved_dtocstr(gcb(), &inst, 2.5, 8, &e);
    EXPECT_EQ(value(e), "\xf2\x4b\xf5");
    VEXAC_CHARSTRING &u = chars(fixed(8), nullptr);
    qved_itocstr(gcb(), &inst, -42, 4, &u);
    EXPECT_EQ(value(u), "-42"); /* never padded */
    ansi(false);
    VEXAC_CHARSTRING &n = chars(fixed(3), nullptr, QVNLS_CEI_EBCDIC);
    qved_itocstr(gcb(), &inst, 0, -1, &n);
    // A null is blanked over the full length with the blank of the target's encoding, unlike the
    // number above, which is not padded.
    EXPECT_EQ(value(n), "\x40\x40\x40");
    EXPECT_TRUE(codes().empty());
}

} // namespace
