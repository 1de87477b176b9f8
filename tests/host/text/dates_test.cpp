// Date numbers, yyyyddd, time parts, text parsing, sort keys and zpower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/dates/dates.h"
#include "host/text/qvtext.h"
#include "vexa_test_env.h"

namespace {

// Checks date conversions against known day numbers and range ends, runs text parsers over a table
// of good and bad inputs, and compares sort keys pairwise with the order of the values they came
// from. Missing numbers are NaN, so they are tested with this helper and never with equality. The
// conversions of two-digit years read a cutoff held by the kernel, which the fixture brings up
// first and the last test changes and puts back.
bool isMissing(double v) { return std::isnan(v); }

// The year cutoff is a kernel named value, so vexa must be bound.
class Dates : public ::testing::Test {
protected:
    void SetUp() override { yaldtest::kernel(); }
};

TEST_F(Dates, YearMonthDayToJulian) {
    // The result is year * 1000 + day of the year: 29 February is day 31 + 29 = 60.
    EXPECT_EQ(qvfmtzjulymd(2024, 2, 29), 2024060);
    EXPECT_TRUE(isMissing(qvfmtzjulymd(2023, 2, 29)));
    // The cutoff 1950 opens a window of a hundred years, 1950 to 2049, so 24 becomes 2024, 50
    // becomes 1950 and 49 becomes 2049.
    EXPECT_EQ(qvfmtzjulymd(24, 3, 1), 2024061);  // default cutoff 1950
    EXPECT_EQ(qvfmtzjulymd(50, 1, 1), 1950001);
    EXPECT_EQ(qvfmtzjulymd(49, 1, 1), 2049001);
    EXPECT_TRUE(isMissing(qvfmtzjulymd(4000, 2, 29)));  // the 4000-year rule
    EXPECT_TRUE(isMissing(qvfmtzjulymd(1581, 12, 31)));
    EXPECT_TRUE(isMissing(qvfmtzjulymd(2000, 13, 1)));
    EXPECT_TRUE(isMissing(qvfmtzjulymd(2000, NAN, 1)));
    EXPECT_EQ(qvfmtzjulymd(20000, 12, 31), 20000365);  // 20000 is no leap year
}

TEST_F(Dates, JulianToDateNumberAndBack) {
    EXPECT_EQ(qvfmtzdatjul(1960001), 0);
    // Day 0 is 1 January 1960. Forty years give 40 * 365 + 10 leap days = 14610, and day 60 of
    // 2000 lies 59 days further on.
    EXPECT_EQ(qvfmtzdatjul(2000060), 14669);
    EXPECT_EQ(qvfmtzdatjul(1582001), -138061);
    EXPECT_EQ(qvfmtzdatjul(1960000), -1);  // day part 0: 31 December before
    EXPECT_TRUE(isMissing(qvfmtzdatjul(1500001)));
    EXPECT_TRUE(isMissing(qvfmtzdatjul(2023366)));
    EXPECT_TRUE(isMissing(qvfmtzdatjul(0)));
    EXPECT_EQ(qvfmtzjuldat(0), 1960001);
    // Fractions round down and not toward zero, so -0.5 belongs to the last day of 1959.
    EXPECT_EQ(qvfmtzjuldat(-0.5), 1959365);
    EXPECT_EQ(qvfmtzjuldat(-138061), 1582001);
    // One past the last day that converts, 6589335, which is 31 December 20000.
    EXPECT_TRUE(isMissing(qvfmtzjuldat(6589336)));
    EXPECT_EQ(qvfmtzjuldat(6589335), 20000365);
    double dotA = zwMissVal('A');
    double r = qvfmtzjuldat(dotA);
    // Compared byte by byte, because a NaN never equals itself and its kind is held in its bits.
    EXPECT_EQ(std::memcmp(&r, &dotA, sizeof r), 0);  // a special missing value keeps its kind
    // Round trip over leap years and range ends.
    for (double d : {-138061.0, -1.0, 0.0, 59.0, 14669.0, 2000000.0, 6589335.0})
        EXPECT_EQ(qvfmtzdatjul(qvfmtzjuldat(d)), d) << d;
    double y, m, dd;
    qvfmtzymdjul(&y, &m, &dd, 2024060);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(dd, 29);
    // A day part of 0 is not an error here: it comes back as month 1, day 0.
    qvfmtzymdjul(&y, &m, &dd, 2024000);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(dd, 0);
    qvfmtzymdjul(&y, &m, &dd, 1234567);
    EXPECT_TRUE(isMissing(y) && isMissing(m) && isMissing(dd));
}

TEST_F(Dates, DatetimeParts) {
    // The day part rounds down, so the time part is never negative: one second before the epoch is
    // day -1 at 86399 seconds, or 23:59:59.
    EXPECT_EQ(qvfmtzdatprt(-1), -1);
    EXPECT_EQ(qvfmtztimprt(-1), 86399);
    EXPECT_EQ(qvfmtzhour(-1), 23);
    EXPECT_EQ(qvfmtzminute(-1), 59);
    EXPECT_EQ(qvfmtzsecond(-0.5), 59.5);
    EXPECT_EQ(qvfmtzhour(3600 * 5 + 61), 5);
    EXPECT_EQ(qvfmtzminute(3600 * 5 + 61), 1);
    EXPECT_EQ(qvfmtzdatprt(86400.0 * 3 + 5), 3);
    // This is 6589336 * 86400, the first second after the last valid day. The value below is
    // -138061 * 86400, the start of the first valid day.
    EXPECT_TRUE(isMissing(qvfmtzdatprt(569318630400.0)));
    EXPECT_EQ(qvfmtzdatprt(-11928470400.0), -138061);
    EXPECT_TRUE(isMissing(qvfmtztimprt(NAN)));
}

std::vector<QVChar> Q(const std::string &s) { return std::vector<QVChar>(s.begin(), s.end()); }

// A result of 0 or more is success and counts the digits of the fraction; -1 means the text has
// the wrong shape and -2 that a field is out of range. Second 60 passes at 23:59 but not at 22:59,
// and year 0 is refused for a date but accepted in a timestamp.
TEST_F(Dates, ParseTexts) {
    struct Case {
        const char *text;
        int kind;  // 0 date, 1 time, 2 timestamp
        int rc;
    } cases[] = {
        {"2024-02-29", 0, 0},   {"2023-02-29", 0, -2},     {"123-01-01", 0, -1},
        {"0000-01-01", 0, -2},  {"2024-1-5", 0, 0},         {"2024-01", 0, -1},
        {"2024-01-x1", 0, -1},  {"2024-13-01", 0, -2},      {"23:59:60", 1, 0},
        {"22:59:60", 1, -2},    {"12:30:15.1234567891", 1, 10}, {"12:30", 1, -1},
        {"24:00:00", 1, -2},    {"12::00", 1, -1},          {"12:30:15.", 1, -1},
        {"2024-02-29 12:00:00.5", 2, 1}, {"0000-01-01 00:00:00", 2, 0},
        {"2024-02-30 12:00:00", 2, -2}, {"2024-02-29", 2, -1},
    };
    for (const Case &c : cases) {
        auto q = Q(c.text);
        int n = static_cast<int>(q.size());
        QVTS_DATE_STRUCT d{};
        QVTS_TIMESTAMP_STRUCT t{};
        int rc = c.kind == 0   ? tqlCharToDate(nullptr, q.data(), n, &d)
                 : c.kind == 1 ? tqlCharToTimeF(nullptr, q.data(), n, &t)
                               : tqlCharToTimeStampF(nullptr, q.data(), n, &t);
        EXPECT_EQ(rc, c.rc) << c.text;
    }
    auto q = Q("12:30:15.1234567891");
    QVTS_TIMESTAMP_STRUCT t{};
    tqlCharToTimeF(nullptr, q.data(), static_cast<int>(q.size()), &t);
    // The fraction is held in billionths of a second, so the tenth digit is dropped although the
    // return value counts it. A lone 5 is scaled up to 500000000.
    EXPECT_EQ(t.fraction, 123456789u);
    auto q2 = Q("2024-02-29 12:00:00.5");
    tqlCharToTimeStampF(nullptr, q2.data(), static_cast<int>(q2.size()), &t);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.fraction, 500000000u);
}

TEST_F(Dates, ValidDate) {
    EXPECT_TRUE(tqlValidDate(0, 1, 1));
    // Here 4000 is a leap year and year 0 is valid, unlike in qvfmtzjulymd, which gives missing
    // for 29 February 4000.
    EXPECT_TRUE(tqlValidDate(4000, 2, 29));
    EXPECT_FALSE(tqlValidDate(2023, 2, 29));
    EXPECT_FALSE(tqlValidDate(2023, 13, 1));
    EXPECT_FALSE(tqlValidDate(2023, 1, 0));
    EXPECT_TRUE(tqlValidDate(1900, 2, 28));
    EXPECT_FALSE(tqlValidDate(1900, 2, 29));
}

// Calls the function twice, first without buffers to learn the total key size and then to fill a
// buffer of that size. The keys have equal width, so the buffer is cut into as many pieces as
// there are values. The list must not be empty, since the width comes from dividing by its size.
template <typename T>
std::vector<std::vector<uint8_t>> keysOf(VexaCollateFn fn, const std::vector<T> &vals, bool desc) {
    size_t keysize = 0;
    EXPECT_EQ(fn(nullptr, nullptr, vals.size() * sizeof(T), nullptr, 0, &keysize, 0), 0u);
    std::vector<uint8_t> buf(keysize);
    size_t written = 0;
    EXPECT_EQ(fn(nullptr, vals.data(), vals.size() * sizeof(T), buf.data(), buf.size(), &written,
                 desc),
              0u);
    EXPECT_EQ(written, keysize);
    size_t each = keysize / vals.size();
    std::vector<std::vector<uint8_t>> keys;
    for (size_t i = 0; i < vals.size(); ++i)
        keys.emplace_back(buf.begin() + i * each, buf.begin() + (i + 1) * each);
    return keys;
}

// Checks that the memcmp order of the keys is the order given by less.
template <typename T, typename Less>
void expectKeyOrder(VexaCollateFn fn, const std::vector<T> &vals, Less less) {
    for (bool desc : {false, true}) {
        auto keys = keysOf(fn, vals, desc);
        for (size_t i = 0; i < vals.size(); ++i)
            for (size_t j = 0; j < vals.size(); ++j) {
                int c = std::memcmp(keys[i].data(), keys[j].data(), keys[i].size());
                bool lt = less(vals[i], vals[j]), gt = less(vals[j], vals[i]);
                // Descending keys must give the exact reverse order, so the two expectations
                // change places.
                if (desc) std::swap(lt, gt);
                EXPECT_EQ(c < 0, lt) << i << " vs " << j << (desc ? " desc" : "");
                // Both directions are checked, so two values of which neither is less must have
                // identical keys.
                EXPECT_EQ(c > 0, gt) << i << " vs " << j << (desc ? " desc" : "");
            }
    }
}

TEST(SortKeys, IntegersAndDates) {
    // The negative numbers would sort last if their sign bit were left as it is, and 256 against 1
    // would go wrong if the low byte came first.
    std::vector<int32_t> ints = {0, -1, 1, INT32_MIN, INT32_MAX, 256, -256};
    expectKeyOrder(collint4, ints, [](int32_t a, int32_t b) { return a < b; });
    std::vector<QVTS_DATE_STRUCT> dates = {{-1, 12, 31}, {0, 1, 1}, {2024, 2, 29}, {2024, 3, 1},
                                           {1999, 12, 31}};
    expectKeyOrder(qvetsDateToByteCollateForm, dates, [](const auto &a, const auto &b) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
}

// The magnitude goes in lowest byte first. The value is mag / 10^scale, so 199 with scale 2 is
// 1.99 and 3 with scale -2 is 300; sign 1 is positive and 0 negative.
VexaSqlNumeric num(int sign, int scale, unsigned long long mag) {
    VexaSqlNumeric n{};
    n.precision = 38;
    n.scale = static_cast<int8_t>(scale);
    n.sign = static_cast<uint8_t>(sign);
    for (int i = 0; i < 8; ++i) n.val[i] = static_cast<uint8_t>(mag >> (8 * i));
    return n;
}

double numValue(const VexaSqlNumeric &n) {
    unsigned long long mag = 0;
    for (int i = 7; i >= 0; --i) mag = (mag << 8) | n.val[i];
    double v = static_cast<double>(mag) / std::pow(10.0, n.scale);
    // A negative zero compares equal to zero, so both must get the same key whatever their scales.
    return n.sign ? v : -v;
}

TEST(SortKeys, NumericsOrderByValueWhateverTheirScales) {
    std::vector<VexaSqlNumeric> vals = {
        num(1, 1, 100),  // 10.0
        num(1, 0, 2),    // 2
        num(1, 2, 199),  // 1.99
        num(1, 0, 0),    // 0
        num(0, 3, 0),    // -0.000
        num(0, 1, 5),    // -0.5
        num(0, 0, 12),   // -12
        num(0, 2, 1200), // -12.00 (equal to -12)
        num(1, -2, 3),   // 300
        num(1, 5, 123456789),
    };
    expectKeyOrder(qvetsNumericToByteCollateForm, vals,
                   [](const auto &a, const auto &b) { return numValue(a) < numValue(b); });
}

TEST(SortKeys, TimesAndTimestamps) {
    std::vector<QVTS_TIMESTAMP_STRUCT> ts = {{2024, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 1},
                                             {-5, 6, 1, 23, 59, 59, 0}, {2023, 12, 31, 23, 0, 0, 0}};
    expectKeyOrder(qvetsTimestampToByteCollateForm, ts, [](const auto &a, const auto &b) {
        return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.fraction) <
               std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.fraction);
    });
    // The same records ordered by time of day alone: the one from year -5, first among the
    // timestamps, is last here because its time is 23:59:59.
    expectKeyOrder(qvetsTimeToByteCollateForm, ts, [](const auto &a, const auto &b) {
        return std::tie(a.hour, a.minute, a.second, a.fraction) <
               std::tie(b.hour, b.minute, b.second, b.fraction);
    });
}

TEST(SortKeys, FrameChecksAndFill) {
    int32_t v[2] = {1, 2};
    uint8_t keys[12];
    size_t written = 0;
    EXPECT_EQ(collint4(nullptr, v, 7, keys, 12, &written, 0), 0x803fc009u);  // not whole records
    EXPECT_EQ(collint4(nullptr, v, 8, keys, 4, &written, 0), 0x803fc009u);   // too small
    EXPECT_EQ(collint4(nullptr, v, 8, keys, 12, nullptr, 0), 0x803fc009u);
    EXPECT_EQ(collint4(nullptr, nullptr, 8, keys, 12, &written, 0), 0x803fc009u);
    ASSERT_EQ(collint4(nullptr, v, 8, keys, 12, &written, 1), 0u);
    // Two keys take 8 of the 12 bytes. The 4 left over are filled, with 0xFF in this descending
    // run, and count as written.
    EXPECT_EQ(written, 12u);  // a gap under 16 bytes is filled
    EXPECT_EQ(keys[8], 0xFF);
    uint8_t big[40];
    ASSERT_EQ(collint4(nullptr, v, 8, big, 40, &written, 0), 0u);
    // Here 32 bytes are left over, too many to be filled, so only the keys themselves are counted.
    EXPECT_EQ(written, 8u);
}

TEST(Power, StatusesAndValues) {
    int st;
    zpower(&st, -8, 1.0 / 3);
    // Status 2 is a negative base with a fractional exponent, 3 is zero to a negative power, and 1
    // is a result too large for a double.
    EXPECT_EQ(st, 2);
    zpower(&st, 0, -1);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(zpower(&st, -2, 3), -8);
    // The status is written on success too, so the 3 from the call before does not linger.
    EXPECT_EQ(st, 0);
    zpower(&st, 10, 400);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(zpower(&st, 2, -2), 0.25);
    EXPECT_EQ(zpower(&st, -1, 5), -1);
    EXPECT_EQ(zpower(&st, 0, 2), 0);
    // Too small for a double, the result becomes 0 and, unlike overflow, counts as success.
    EXPECT_EQ(zpower(&st, 10, -400), 0);
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(zpower(&st, 2, 0.5), std::sqrt(2.0));
}

}  // namespace

namespace {

TEST_F(Dates, YearCutoffComesFromTheNamedValue) {
    QVHandle *h = yaldtest::kernel();
    int64_t cutoff = 1900;
    // The name's length is passed without its terminator, hence the - 1.
    ASSERT_EQ(h->NamedSet(QV_NAME_YEARCUTOFF, sizeof(QV_NAME_YEARCUTOFF) - 1, QVNAMED_NUMBER,
                          &cutoff),
              0u);
    EXPECT_EQ(qvfmtzjulymd(49, 1, 1), 1949001);
    // A two-digit year in yyyyddd form goes through the same cutoff, so 99001 means 1999001.
    EXPECT_EQ(qvfmtzdatjul(99001), qvfmtzdatjul(1999001));
    cutoff = 1950;
    // Puts back the cutoff that the other tests count on for their two-digit years.
    h->NamedSet(QV_NAME_YEARCUTOFF, sizeof(QV_NAME_YEARCUTOFF) - 1, QVNAMED_NUMBER, &cutoff);
    EXPECT_EQ(qvfmtzjulymd(49, 1, 1), 2049001);
}

}  // namespace
