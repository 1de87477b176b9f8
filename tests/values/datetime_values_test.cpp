/*
 * Checks the runtime's comparisons and moves of date, time and timestamp records. Two builders
 * fill the records, and the tests pass each operand with its own indicator, then read both the
 * return value and the result indicator. A comparison of present operands sets the indicator to 4,
 * and one with a negative operand indicator sets it to -1 and returns 1. Moves instead pass the
 * source indicator on.
 */
#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

QVTS_DATE_STRUCT date(int y, unsigned m, unsigned d)
{
    // The casts are required, since brace initialization rejects narrowing from int.
    return {QVTSSMALLINT(y), QVTSUSMALLINT(m), QVTSUSMALLINT(d)};
}

QVTS_TIMESTAMP_STRUCT stamp(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                            uint32_t frac)
{
    return {QVTSSMALLINT(y), QVTSUSMALLINT(mo), QVTSUSMALLINT(d), QVTSUSMALLINT(h),
            QVTSUSMALLINT(mi), QVTSUSMALLINT(s), frac};
}

// Reduces a result to -1, 0 or 1, so the tests rely on its direction and not its size: -7 gives 0
// - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(DateTimeValues, DateComparisonBySign)
{
    struct Case {
        QVTS_DATE_STRUCT a, b;
        int sign;
    } cases[] = {
        {date(2024, 5, 1), date(2024, 5, 1), 0},
        {date(-1, 12, 31), date(1, 1, 1), -1}, /* years compare signed */
        {date(2024, 12, 1), date(2024, 1, 31), 1},
        {date(2024, 3, 2), date(2024, 3, 10), -1},
        {date(1960, 1, 1), date(1959, 12, 31), 1},
    };
    for (const Case &c : cases) {
        int8_t ind = 0;
        EXPECT_EQ(sign(qved_datecmp(&c.a, 6, &c.b, 6, &ind)), c.sign);
        EXPECT_EQ(ind, 4);
    }
}

TEST(DateTimeValues, AnyNegativeIndicatorGivesNullResult)
{
    const QVTS_DATE_STRUCT a = date(2024, 1, 1), b = date(2023, 1, 1);
    const QVTS_TIMESTAMP_STRUCT t = stamp(2024, 1, 1, 1, 2, 3, 4);
    // The pairs put the null on the left, on the right and on both sides.
    for (auto [ia, ib] : {std::pair{-88, 6}, {6, -1}, {-89, -62}}) {
        int8_t ind = 0;
        EXPECT_EQ(qved_datecmp(&a, ia, &b, ib, &ind), 1);
        EXPECT_EQ(ind, -1);
        ind = 0;
        // Comparing t with itself would give 0, so the 1 can come only from the null path.
        EXPECT_EQ(qved_timecmp(&t, ia, &t, ib, &ind), 1);
        EXPECT_EQ(ind, -1);
        ind = 0;
        EXPECT_EQ(qved_timestampcmp(&t, ia, &t, ib, &ind), 1);
        EXPECT_EQ(ind, -1);
    }
}

TEST(DateTimeValues, TimeIgnoresTheDateFields)
{
    const QVTS_TIMESTAMP_STRUCT ten1 = stamp(2020, 1, 1, 10, 0, 0, 0);
    const QVTS_TIMESTAMP_STRUCT ten2 = stamp(1999, 7, 9, 10, 0, 0, 0);
    int8_t ind = 0;
    EXPECT_EQ(qved_timecmp(&ten1, 16, &ten2, 16, &ind), 0);
    EXPECT_EQ(ind, 4);
    // As timestamps the same records differ, because 2020 is after 1999.
    EXPECT_GT(qved_timestampcmp(&ten1, 16, &ten2, 16, &ind), 0);
}

TEST(DateTimeValues, TimestampComparisonFieldOrder)
{
    struct Case {
        QVTS_TIMESTAMP_STRUCT a, b;
        int sign;
    } cases[] = {
        {stamp(2024, 1, 1, 0, 0, 0, 0), stamp(2024, 1, 1, 0, 0, 0, 0), 0},
        {stamp(2024, 1, 1, 0, 0, 0, 999999999), stamp(2024, 1, 1, 0, 0, 0, 0), 1},
        {stamp(2024, 1, 1, 0, 0, 0, 1), stamp(2024, 1, 1, 0, 0, 0, 999999999), -1},
        {stamp(2024, 1, 1, 23, 59, 59, 0), stamp(2024, 1, 2, 0, 0, 0, 0), -1},
        {stamp(2024, 1, 1, 12, 30, 0, 0), stamp(2024, 1, 1, 12, 29, 59, 0), 1},
        {stamp(-5, 1, 1, 0, 0, 0, 0), stamp(5, 1, 1, 0, 0, 0, 0), -1},
    };
    for (const Case &c : cases) {
        int8_t ind = 0;
        EXPECT_EQ(sign(qved_timestampcmp(&c.a, 16, &c.b, 16, &ind)), c.sign);
        EXPECT_EQ(ind, 4);
    }
}

TEST(DateTimeValues, MovesCopyTheRecordWhateverTheIndicator)
{
    const QVTS_DATE_STRUCT d = date(1960, 1, 1);
    QVTS_DATE_STRUCT dt = date(0, 0, 0);
    int8_t ind = 0;
    EXPECT_EQ(qved_datemov(&d, -88, &dt, &ind), &dt);
    EXPECT_EQ(dt.year, 1960);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(ind, -88);

    const QVTS_TIMESTAMP_STRUCT t = stamp(2001, 2, 3, 4, 5, 6, 7);
    QVTS_TIMESTAMP_STRUCT tt{};
    EXPECT_EQ(qved_timemov(&t, 16, &tt, &ind), &tt);
    EXPECT_EQ(ind, 16);
    EXPECT_EQ(tt.year, 2001); /* a TIME move carries the date fields too */
    EXPECT_EQ(tt.fraction, 7u);
    /* Only the low byte of the source indicator is stored. */
    qved_timemov(&t, 0x1FF, &tt, &ind);
    // 0x1FF has the low byte 0xFF, which is -1 as an int8_t.
    EXPECT_EQ(ind, -1);
}

} // namespace
