/*
 * Pins the mapping between int8_t indicators and the NaNs that carry missing values. allMissing
 * lists the 28 kinds, and the round-trip test turns each indicator into a NaN, checks its bits and
 * reads the indicator back. The other tests cover input outside that set, which falls back to
 * ordinary missing (-88), and the letter and size tables.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/value_types.h"

namespace {

uint64_t bitsOf(double d) { return std::bit_cast<uint64_t>(d); }
double fromBits(uint64_t b) { return std::bit_cast<double>(b); }

struct Missing {
    int8_t ind;
    unsigned code; /* byte 5 of the NaN */
    char letter;   /* as written after the dot, '.' for the ordinary one */
};

std::vector<Missing> allMissing()
{
    std::vector<Missing> v = {{QVTS_MISSING_UNDERSCORE, 0xFF, '_'}, {QVTS_MISSING, 0xFE, '.'}};
    // Codes fall as letters rise: 'A' is 0xFD and 'Z' is 0xFD - 25 = 0xE4, so the kinds fill 0xE4
    // to 0xFF without a gap.
    for (int i = 0; i < 26; ++i)
        v.push_back({int8_t(QVTS_MISSING_A + i), 0xFDu - unsigned(i), char('A' + i)});
    return v;
}

TEST(MissingValues, EveryKindRoundTripsThroughItsNaN)
{
    for (const Missing &m : allMissing()) {
        SCOPED_TRACE(m.letter);
        const double d = qved_ind2dblmiss(m.ind);
        EXPECT_TRUE(std::isnan(d));
        EXPECT_EQ(bitsOf(d), 0xFFFF000000000000ull | (uint64_t(m.code) << 40));
        EXPECT_EQ(qved_dblmiss2ind(d), m.ind);
        // '_' at -89 takes slot 0 of the letter table and '.' at -88 slot 1, so 'A' at -87 starts
        // at slot 2.
        EXPECT_EQ(MissLetter[m.ind + 89], QVChar(m.letter));
    }
}

TEST(MissingValues, LetterTablesFollowTheAlphabet)
{
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(MissIndicator[i], QVTS_MISSING_A + i);
        EXPECT_EQ(MissLetter[i + 2], QVChar('A' + i));
    }
    EXPECT_EQ(QVTS_MISSING_Z, -62);
    EXPECT_EQ(QVTS_MISSING_Q, QVTS_MISSING_A + ('Q' - 'A'));
}

TEST(MissingValues, AnyOtherNaNReadsAsOrdinaryMissing)
{
    const uint64_t others[] = {
        0x7FF8000000000000ull, /* the hardware's quiet NaN */
        0xFFF8000000000000ull, /* negative quiet NaN: byte 5 is 0x00 */
        0x7FF0000000000001ull, /* signalling NaN */
        0xFFFFE30000000000ull, /* one below ".Z" */
        0xFFFF010000000000ull, /* k = 255 */
        0xFFFF000000000000ull, /* code 0 */
        0x7FFFFD0000000000ull, /* ".A" code under a positive sign still reads by its code */
    };
    const int8_t expected[] = {-88, -88, -88, -88, -88, -88, -87};
    for (size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(i);
        // A zero mantissa would make the pattern an infinity, and the check below would then say
        // nothing about NaNs.
        ASSERT_TRUE(std::isnan(fromBits(others[i])));
        EXPECT_EQ(qved_dblmiss2ind(fromBits(others[i])), expected[i]);
    }
}

TEST(MissingValues, IndicatorsWithoutAMissingKindGiveOrdinaryMissing)
{
    const uint64_t ordinary = VEXA_MISSING_BITS(VEXA_MISSING_CODE_ORDINARY);
    EXPECT_EQ(ordinary, 0xFFFFFE0000000000ull);
    // -61 is one above 'Z' and -90 one below '_', the nearest values outside the range.
    for (int8_t ind : {int8_t(-1), int8_t(8), int8_t(0), int8_t(4), int8_t(-61), int8_t(-90),
                       int8_t(-128), int8_t(127)})
        EXPECT_EQ(bitsOf(qved_ind2dblmiss(ind)), ordinary) << int(ind);
}

TEST(MissingValues, IndicatorSizeCodes)
{
    // Code 0 means eight bytes; 8 itself is not a code and gives -1.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 2}, {4, 4}, {0, 8},
                                                 {8, -1}, {3, -1}, {-1, -1}, {16, -1}};
    for (auto [code, bytes] : cases)
        EXPECT_EQ(qved_indSizeToByteLen(code), bytes) << code;
}

} // namespace
