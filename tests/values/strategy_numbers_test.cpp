// Doubles into character strategy strings and back: missing values, the
// locale's text, parsing through the cached UTF-32 copy, round trips.
#include <cmath>

#include "strategy_fixture.h"

namespace {

using namespace strategytest;

// Checks the conversion of doubles to text and back through floatToStr and strToFloat. An
// indicator travels beside each double: 8 goes with a real number, other values mark missing or
// null. format() and parse() wrap the two directions and expect status 0, so "no number" shows up
// in the indicator and not as an error. ANSI mode, set per row, decides whether missing values
// stay distinct or turn into null.
class StrategyNumbers : public StrategyTest {
protected:
    // Each call uses a new varying string of 32 bytes, so no text or cached copy from an earlier
    // row can leak into the result.
    std::string format(double v, int8_t ind, NLScei cei = kLatin1)
    {
        YALDString &t = cstr(cei, 32, true);
        EXPECT_EQ(t.strategy->floatToStr(v, ind, &t), 0u);
        return value(t);
    }

    double parse(YALDString &s, int8_t *ind)
    {
        // A start value that no row expects, so an output left untouched cannot pass for a parsed
        // 0.
        double d = -1.0;
        EXPECT_EQ(s.strategy->strToFloat(&s, &d, ind), 0u);
        return d;
    }
};

TEST_F(StrategyNumbers, DoublesAndMissingValuesAsText)
{
    struct Case {
        const char *name;
        double value;
        // With 8 the double itself is looked at, and a NaN can still carry a missing code, as the
        // last two rows show. Otherwise the indicator decides and the double is ignored.
        int8_t ind;
        bool ansi;
        std::string expected;
    } cases[] = {
        {"a number", 1.5, 8, false, "1.5"},
        {"a negative one", -0.25, 8, false, "-0.25"},
        {"the ordinary missing value", 0.0, QVTS_MISSING, false, "."},
        {"missing Z", 0.0, QVTS_MISSING_Z, false, "Z"},
        {"missing underscore", 0.0, QVTS_MISSING_UNDERSCORE, false, "_"},
        {"a null indicator", 0.0, QVTS_NULL_DATA, false, "<null>"},
        {"ANSI mode: negative indicator", 0.0, QVTS_MISSING_Z, true, "<null>"},
        {"a NaN without a code", std::nan(""), 8, false, "."},
        {"a NaN with code A", qved_ind2dblmiss(QVTS_MISSING_A), 8, false, "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansi);
        EXPECT_EQ(format(c.value, c.ind), c.expected);
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyNumbers, ParsingText)
{
    struct Case {
        const char *name;
        std::string text;
        bool ansi;
        // Compared only when the indicator is 8; the 0.0 in the other rows is a filler.
        double expected;
        int8_t ind;
    } cases[] = {
        {"a number and blanks", "12.5   ", false, 12.5, 8},
        {"the missing value A", ".A", false, 0.0, QVTS_MISSING_A},
        {"the missing value in ANSI mode", ".", true, 0.0, QVTS_NULL_DATA},
        {"no number", "abc", false, 0.0, QVTS_MISSING},
        {"no number in ANSI mode", "abc", true, 0.0, QVTS_NULL_DATA},
        {"empty text", "", false, 0.0, QVTS_MISSING},
        {"blanks only", "    ", false, 0.0, QVTS_MISSING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansi);
        YALDString &s = cstr(kLatin1, 16, true);
        ASSERT_EQ(store(s, c.text, kLatin1), 0u);
        int8_t ind = 0;
        const double d = parse(s, &ind);
        EXPECT_EQ(ind, c.ind);
        if (ind == 8) {
            EXPECT_EQ(d, c.expected);
        }
    }
    for (bool on : {false, true}) {
        ansi(on);
        YALDString &null = cstr(kLatin1, 16, true);
        int8_t ind = 0;
        parse(null, &ind);
        // A null string gives the same indicators as text that is no number: missing normally,
        // null in ANSI mode.
        EXPECT_EQ(ind, on ? QVTS_NULL_DATA : QVTS_MISSING);
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyNumbers, SecondParseReadsTheCachedCopy)
{
    YALDString &s = cstr(kEbcdic, 16, true);
    ASSERT_EQ(store(s, "\xf4\xf2", kEbcdic), 0u); /* "42" */
    int8_t ind = 0;
    EXPECT_EQ(parse(s, &ind), 42.0);
    EXPECT_NE(s.c.flags & YALDSTR_QVCACHED, 0u);
    // The length of the cached copy in characters, two for "42".
    EXPECT_EQ(s.maxCharLength, 2);
    // If the bytes were read again, they would now give 72; getting 42 shows that the parse used
    // the copy.
    s.c.s[0] = '\xf7'; /* not a store: the copy still stands */
    EXPECT_EQ(parse(s, &ind), 42.0);
    ASSERT_EQ(store(s, "\xf7", kEbcdic), 0u);
    // The store has to drop the flag, otherwise the next parse would still answer 42 instead of 7.
    EXPECT_EQ(s.c.flags & YALDSTR_QVCACHED, 0u);
    EXPECT_EQ(parse(s, &ind), 7.0);
}

TEST_F(StrategyNumbers, RoundTripsInEveryEncoding)
{
    const double values[] = {1.5, -0.1, 1.0 / 3.0, 123456789.125, 6.02214076e23, -1e-300, 0.0};
    for (NLScei cei : {kUtf8, kUtf32, kLatin1, kEbcdic})
        for (double v : values) {
            SCOPED_TRACE(std::to_string(cei) + ": " + std::to_string(v));
            // 128 bytes leave room for 32 UTF-32 characters, so the longest number text is not
            // cut.
            YALDString &s = cstr(cei, 128, true);
            ASSERT_EQ(s.strategy->floatToStr(v, 8, &s), 0u);
            int8_t ind = 0;
            // Compared for exact equality, so the text must carry enough digits to restore values
            // such as 1.0 / 3.0 to the last bit.
            EXPECT_EQ(parse(s, &ind), v);
            EXPECT_EQ(ind, 8);
        }
    /* The ordinary missing value is "." both ways. */
    YALDString &s = cstr(kUtf8, 8, true);
    ASSERT_EQ(s.strategy->floatToStr(0.0, QVTS_MISSING, &s), 0u);
    int8_t ind = 0;
    parse(s, &ind);
    EXPECT_EQ(ind, QVTS_MISSING);
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyNumbers, NumberTextIsCutToASmallTarget)
{
    YALDString &s = cstr(kLatin1, 3, false, YALDSTR_BLANK_20);
    EXPECT_EQ(s.strategy->floatToStr(1234.5, 8, &s), 0u);
    EXPECT_EQ(value(s), "123");
    // Cutting number text warns even though the target is fixed and the call returns 0, unlike the
    // silent cut of plain text into a fixed string.
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff1a6u});
}

} // namespace
