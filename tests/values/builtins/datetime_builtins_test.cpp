// The date and time built-ins: INTDT and INTTS across month ends, leap
// years and the calendar's limits, checked against std::chrono; numbers to
// records and back; text to records in NCHAR and CHAR.
#include <chrono>
#include <cmath>

#include <qvkernel/kernel/nls.h>

#include "../string_fixture.h"
#include "host/dates/dates.h"
#include "run_env.h"
#include "values/builtins/datetime_builtins.h"

namespace {

using namespace strtest;
using namespace std::chrono;

// Day number 0. The numbers used below count days from here: 59 is 1960-02-29 and 60 is
// 1960-03-01, since 1960 is a leap year.
constexpr sys_days kEpoch = sys_days{1960y / January / 1};

QVTS_DATE_STRUCT dateOf(int y, unsigned m, unsigned d)
{
    return {QVTSSMALLINT(y), QVTSUSMALLINT(m), QVTSUSMALLINT(d)};
}

QVTS_TIMESTAMP_STRUCT stampOf(int y, unsigned m, unsigned d, unsigned h, unsigned mi, unsigned s,
                              uint32_t f = 0)
{
    return {QVTSSMALLINT(y), QVTSUSMALLINT(m), QVTSUSMALLINT(d), QVTSUSMALLINT(h),
            QVTSUSMALLINT(mi), QVTSUSMALLINT(s), f};
}

// Does no range check: an impossible day such as 2021-02-29 stays as it is until it is converted
// to sys_days, so it suits dates known to exist.
year_month_day ymdOf(const QVTS_DATE_STRUCT &d) { return year{d.year} / d.month / d.day; }

std::string show(const QVTS_DATE_STRUCT &d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// The fraction is printed as its plain count of nanoseconds without leading zeros. A fraction of 5
// therefore shows as ".5", while half a second shows as ".500000000".
std::string show(const QVTS_TIMESTAMP_STRUCT &t)
{
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second) + "." +
           std::to_string(t.fraction);
}

// A NaN test alone would also accept .A and the other special missing values; the indicator tells
// them apart.
bool isOrdinaryMissing(double v) { return std::isnan(v) && qved_dblmiss2ind(v) == QVTS_MISSING; }

TEST(DateBuiltins, IntdtAgreesWithTheCivilCalendar)
{
    // Three ends of February cover the century rule: 1900 has no February 29, while 2000 and 2020
    // do. 1582-10-20 lies less than a year after the calendar's first day, so a shift of -366
    // leaves the calendar.
    const QVTS_DATE_STRUCT starts[] = {dateOf(2020, 2, 28), dateOf(2019, 2, 28), dateOf(1900, 2, 28),
                                       dateOf(2000, 2, 28), dateOf(1999, 12, 31), dateOf(1960, 1, 1),
                                       dateOf(1582, 10, 20), dateOf(2400, 3, 1)};
    // 36524 is the length of a century with 24 leap days. -100000 goes back about 274 years, which
    // only the start in 1582 cannot take.
    const int shifts[] = {1, 2, -1, 365, 366, -366, 1000, -100000, 36524};
    for (const QVTS_DATE_STRUCT &d : starts)
        for (int n : shifts) {
            QVTS_DATE_STRUCT out{};
            int8_t ind = 0;
            // The 6 is the date's indicator and the 4 the shift's. The date comes back with 6,
            // whatever the shift's indicator is.
            qvintdt(&out, &ind, const_cast<QVTS_DATE_STRUCT *>(&d), 6, n, 4);
            // The expected date comes from plain day arithmetic in std::chrono, so it shares
            // nothing with the code under test: 2020-02-28 plus 2 passes the 29th and gives
            // 2020-03-01.
            const year_month_day want{sys_days{ymdOf(d)} + days{n}};
            if (want.year() < 1582y) {
                EXPECT_EQ(ind, -1) << show(d) << " + " << n << ": before the calendar";
                continue;
            }
            // Stops the test here, because without a value in the record the comparison of dates
            // below would mean nothing.
            ASSERT_EQ(ind, 6) << show(d) << " + " << n;
            EXPECT_EQ(ymdOf(out), want) << show(d) << " + " << n;
        }
}

TEST(DateBuiltins, IntdtKeepsIndicatorsAndTheDateOnANullOrZeroShift)
{
    QVTS_DATE_STRUCT d = dateOf(2020, 2, 28), out{};
    int8_t ind = 0;
    qvintdt(&out, &ind, &d, 6, 1, 4);
    EXPECT_EQ(show(out), "2020-2-29");
    // A shift of zero and a null shift both return the date unchanged. A null count does not make
    // the result null, even though its number here is 5.
    for (auto [n, nind] : {std::pair{0, 4}, std::pair{5, -1}}) {
        // Cleared each time, so that the second round cannot pass on the date left by the first.
        out = {};
        qvintdt(&out, &ind, &d, 6, n, nind);
        EXPECT_EQ(show(out), "2020-2-28");
        EXPECT_EQ(ind, 6);
    }
    // A recognisable date goes in first, to show that a missing input sets only the indicator.
    // That indicator is passed on as QVTS_MISSING and not turned into -1.
    out = dateOf(1, 1, 1);
    qvintdt(&out, &ind, &d, QVTS_MISSING, 1, 4);
    EXPECT_EQ(ind, QVTS_MISSING);
    EXPECT_EQ(show(out), "1-1-1") << "not written";
    // A day that does not exist gives null, and so does a null pointer, although both calls pass
    // the indicator of a present date.
    QVTS_DATE_STRUCT bad = dateOf(2021, 2, 29);
    qvintdt(&out, &ind, &bad, 6, 1, 4);
    EXPECT_EQ(ind, -1);
    qvintdt(&out, &ind, nullptr, 6, 1, 4);
    EXPECT_EQ(ind, -1);
}

TEST(DateBuiltins, RecordYearsBeforeTheCalendarAreNoTwoDigitYears)
{
    /* A record's year is the year itself: 49 and 50 are neither 2049 nor
     * 1950 but years before the calendar (1582), which has no date number. */
    struct Case {
        int year, month, day;
    } const cases[] = {{49, 12, 31}, {50, 1, 1}, {1, 1, 1}, {0, 6, 15}, {1581, 12, 31}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.year);
        QVTS_DATE_STRUCT d = dateOf(c.year, c.month, c.day), out{};
        int8_t ind = 0;
        // For 1581-12-31 the shifted date would be 1582-01-01, inside the calendar. The null
        // result shows that the starting date must itself be in range.
        qvintdt(&out, &ind, &d, 6, 1, 4);
        EXPECT_EQ(ind, -1);
        EXPECT_TRUE(isOrdinaryMissing(qved_date_to_orv_date(&d, 6)));
        QVTS_TIMESTAMP_STRUCT ts{};
        ts.year = QVTSSMALLINT(c.year);
        ts.month = QVTSUSMALLINT(c.month);
        ts.day = QVTSUSMALLINT(c.day);
        QVTS_TIMESTAMP_STRUCT later{};
        qvintts(&later, &ind, &ts, 16, 1, 4);
        EXPECT_EQ(ind, -1);
        EXPECT_TRUE(isOrdinaryMissing(qved_timestamp_to_orv_dt(&ts, 16)));
    }
    /* The calendar's first day still shifts. */
    QVTS_DATE_STRUCT first = dateOf(1582, 1, 1), out{};
    int8_t ind = 0;
    qvintdt(&out, &ind, &first, 6, 1, 4);
    EXPECT_EQ(show(out), "1582-1-2");
}

TEST(DateBuiltins, InttsShiftsBySecondsAndKeepsTheFraction)
{
    // The shift moves whole seconds and the nanoseconds ride along untouched. From 1960-01-01
    // 0:0:0 with fraction 5, one second back gives 23:59:59 of the day before, still with fraction
    // 5. 366 days after 2000-02-29 is 2001-03-01, because 2001 has no February 29.
    struct Case {
        QVTS_TIMESTAMP_STRUCT from;
        int n;
        const char *expected;
    } cases[] = {
        {stampOf(2020, 2, 28, 23, 59, 59, 999999999), 1, "2020-2-29 0:0:0.999999999"},
        {stampOf(2020, 12, 31, 23, 0, 0, 123456789), 3600, "2021-1-1 0:0:0.123456789"},
        {stampOf(1960, 1, 1, 0, 0, 0, 5), -1, "1959-12-31 23:59:59.5"},
        {stampOf(2000, 2, 29, 12, 30, 15, 250000000), 86400 * 366, "2001-3-1 12:30:15.250000000"},
        {stampOf(2024, 3, 10, 1, 2, 3, 0), -86400 * 10, "2024-2-29 1:2:3.0"},
    };
    for (const Case &c : cases) {
        QVTS_TIMESTAMP_STRUCT out{};
        int8_t ind = 0;
        qvintts(&out, &ind, const_cast<QVTS_TIMESTAMP_STRUCT *>(&c.from), 16, c.n, 4);
        EXPECT_EQ(ind, 16);
        EXPECT_EQ(show(out), c.expected) << show(c.from) << " + " << c.n;
    }
    QVTS_TIMESTAMP_STRUCT s = stampOf(2020, 1, 1, 0, 0, 0, 7), out{};
    int8_t ind = 0;
    // A null shift returns the timestamp as it is, while a null timestamp gives null whatever the
    // shift.
    qvintts(&out, &ind, &s, 16, 9, -1);
    EXPECT_EQ(show(out), show(s));
    qvintts(&out, &ind, &s, -1, 9, 4);
    EXPECT_EQ(ind, -1);
}

TEST(DateBuiltins, NumbersToRecordsAndBack)
{
    /* The civil calendar until the year 4000, which is no leap year here. */
    for (int n : {-138061, -1, 0, 1, 59, 60, 21914, 366 * 100, 700000}) {
        // The list starts at -138061, which is 1582-01-01 and the lowest valid number, and crosses
        // the epoch and the leap day of 1960. 700000 still falls before the year 4000, so
        // std::chrono can give the expected date.
        QVTS_DATE_STRUCT d{};
        int8_t ind = 0;
        qved_orv_date_to_date(&d, &ind, double(n), 8);
        ASSERT_EQ(ind, 6) << n;
        EXPECT_EQ(ymdOf(d), year_month_day{kEpoch + days{n}}) << n;
        EXPECT_EQ(qved_date_to_orv_date(&d, 6), double(n));
    }
    QVTS_DATE_STRUCT d{};
    int8_t ind = 0;
    QVTS_DATE_STRUCT last{9999, 12, 31};
    // Taken from the inverse conversion, because counting with std::chrono would include a
    // February 29 in the year 4000 and no longer agree.
    const double lastDay = qved_date_to_orv_date(&last, 6);
    qved_orv_date_to_date(&d, &ind, lastDay, 8);
    EXPECT_EQ(ind, 6);
    EXPECT_EQ(show(d), "9999-12-31") << "the last day a date holds";
    /* The calendar runs on to 20000-12-31 (6589335), past four year digits. */
    for (double bad : {-138062.0, lastDay + 1, 6589335.0, 6589336.0, qved_ind2dblmiss(QVTS_MISSING)}) {
        // -138062 is the day before the calendar begins and lastDay + 1 would need a five-digit
        // year. 6589335 is still a day of the calendar, but no date record can hold it.
        qved_orv_date_to_date(&d, &ind, bad, 8);
        EXPECT_EQ(ind, -1) << bad;
    }
    // Day 0 is valid, so the null result can only come from the indicator.
    qved_orv_date_to_date(&d, &ind, 0, -1);
    EXPECT_EQ(ind, -1);
    EXPECT_TRUE(isOrdinaryMissing(qved_date_to_orv_date(&d, -1)));
    EXPECT_TRUE(isOrdinaryMissing(qved_date_to_orv_date(nullptr, 6)));

    QVTS_TIMESTAMP_STRUCT t = stampOf(7, 7, 7, 0, 0, 0);
    // 3661.25 is 3600 + 60 + 1.25, that is 1:1:1 and a quarter of a second. The sevens mark the
    // date fields, so any write to them would show.
    qved_orv_time_to_time(&t, &ind, 3661.25, 8);
    EXPECT_EQ(ind, 16);
    EXPECT_EQ(show(t), "7-7-7 1:1:1.250000000") << "the date fields are not written";
    EXPECT_DOUBLE_EQ(qved_time_to_orv_time(&t, 16), 3661.25);
    // The fraction of this value is 999999999.9 nanoseconds. Rounded to the nearest it would be
    // 1000000000, a full second, which the field must not hold.
    qved_orv_time_to_time(&t, &ind, 59.9999999999, 8);
    EXPECT_LE(t.fraction, 999999999u) << "rounding stays inside the second";
    EXPECT_TRUE(isOrdinaryMissing(qved_time_to_orv_time(&t, QVTS_MISSING)));

    const double dt = 21914.0 * 86400 + 45296.5; /* 2019-12-31 12:34:56.5 */
    qved_orv_dt_to_timestamp(&t, &ind, dt, 8);
    EXPECT_EQ(ind, 16);
    EXPECT_EQ(show(t), "2019-12-31 12:34:56.500000000");
    EXPECT_DOUBLE_EQ(qved_timestamp_to_orv_dt(&t, 16), dt);
    // Negative numbers round down to the day: -1 is day -1 with 86399 seconds, not day 0 with a
    // negative time.
    qved_orv_dt_to_timestamp(&t, &ind, -1.0, 8);
    EXPECT_EQ(show(t), "1959-12-31 23:59:59.0");
    // More seconds than a 64-bit integer can count, so the range has to be tested before the
    // number is converted.
    qved_orv_dt_to_timestamp(&t, &ind, 1e20, 8);
    EXPECT_EQ(ind, -1);
    QVTS_TIMESTAMP_STRUCT bad = stampOf(2021, 2, 30, 0, 0, 0);
    EXPECT_TRUE(isOrdinaryMissing(qved_timestamp_to_orv_dt(&bad, 16)));
}

class DateText : public StringTest {};

TEST_F(DateText, TextToRecordsTableOfCases)
{
    // Each text goes to all three parsers and at most one accepts it: a timestamp is neither a
    // date nor a time. Trailing blanks are ignored but a leading blank is not, and hour 24 with
    // minutes after it is rejected.
    struct Case {
        const char32_t *text;
        const char *date, *time, *stamp; /* null: null */
    } cases[] = {
        {U"2020-02-29", "2020-2-29", nullptr, nullptr},
        {U"2020-02-29  ", "2020-2-29", nullptr, nullptr},
        {U" 2020-02-29", nullptr, nullptr, nullptr},
        {U"2021-02-29", nullptr, nullptr, nullptr},
        {U"2020-13-01", nullptr, nullptr, nullptr},
        {U"12:34:56", nullptr, "0-0-0 12:34:56.0", nullptr},
        {U"12:34:56.5  ", nullptr, "0-0-0 12:34:56.500000000", nullptr},
        {U"25:00:00", nullptr, nullptr, nullptr},
        {U"2020-01-02 03:04:05.123456789", nullptr, nullptr, "2020-1-2 3:4:5.123456789"},
        {U"2020-01-02 24:04:05", nullptr, nullptr, nullptr},
        {U"", nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Qualified because the show overloads of this file hide the one in strtest from plain
        // lookup.
        SCOPED_TRACE(strtest::show(c.text ? c.text : U"<null>"));
        VEXAC_STRING &s = nchar(varying(40, 40), c.text);
        QVTS_DATE_STRUCT d{};
        QVTS_TIMESTAMP_STRUCT t{}, ts{};
        int8_t dind = 0, tind = 0, tsind = 0;
        qved_strtodate(&d, &dind, &s);
        qved_strtotime(&t, &tind, &s);
        qved_strtotimestamp(&ts, &tsind, &s);
        EXPECT_EQ(dind, c.date ? 6 : -1);
        EXPECT_EQ(tind, c.time ? 16 : -1);
        EXPECT_EQ(tsind, c.stamp ? 16 : -1);
        // Compared only where text is expected, since a std::string must not be compared with a
        // null pointer.
        if (c.date) {
            EXPECT_EQ(show(d), c.date);
        }
        if (c.time) {
            EXPECT_EQ(show(t), c.time);
        }
        if (c.stamp) {
            EXPECT_EQ(show(ts), c.stamp);
        }
    }
    EXPECT_TRUE(codes().empty()) << "text that does not parse is not reported";
}

TEST(DateTextChar, CharTextGoesThroughTheScratchString)
{
    yaldtest::RunEnv env;
    env.vexa()->nls = static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE));
    // Must succeed before the CHAR conversions below run; the matching destroy call ends the test.
    ASSERT_EQ(qved_stringExecInit(env.vexa(), env.gcb()), 0u);
    std::string text = "2024-02-29 23:59:59";
    VEXAC_CHARSTRING c{};
    // Points into text without copying, so text has to outlive c.
    c.s = text.data();
    c.curlen = c.maxlen = c.alloclen = QVTSLEN(text.size());
    c.cei = NLS_CEI_UTF8;
    c.vexa = env.vexa();
    QVTS_TIMESTAMP_STRUCT ts{};
    int8_t ind = 0;
    qved_cstrtotimestamp(env.gcb(), &ts, &ind, &c);
    EXPECT_EQ(ind, 16);
    EXPECT_EQ(show(ts), "2024-2-29 23:59:59.0");
    // Shortens the value to "2024-02-29" without touching the bytes. The same ten characters are
    // then a date, but not a time.
    c.curlen = 10;
    QVTS_DATE_STRUCT d{};
    qved_cstrtodate(env.gcb(), &d, &ind, &c);
    EXPECT_EQ(show(d), "2024-2-29");
    qved_cstrtotime(env.gcb(), &ts, &ind, &c);
    EXPECT_EQ(ind, -1);
    // A current length of -1 marks the string as null.
    c.curlen = -1;
    qved_cstrtodate(env.gcb(), &d, &ind, &c);
    EXPECT_EQ(ind, -1);
    qved_stringExecDestroy(env.vexa(), env.gcb());
}

} // namespace
