// Date numbers, the yyyyddd form, date and time parts, ANSI date/time text
// parsing and the calendar test.
//
// Calendar: proleptic Gregorian back to 1582, with one more rule: a year
// divisible by 4000 is not a leap year.  Day 0 is 1960-01-01.
#include "host/dates/dates.h"
#include "host/text/qvtext.h"

#include <cmath>
#include <cstdint>

// February is 0 here because its length depends on the year; read month lengths through
// monthLength.
const int dpm[12] = {31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// pows[n - 1] turns a fraction of n digits into billionths: ".5" is 5 * pows[0] = 500000000.
const int64_t pows[9] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};

namespace {

// Lower bounds are inclusive, upper bounds exclusive. The datetime bounds are the date bounds
// times 86400 and must change with them.
constexpr double kMinDate = -138061;        // 1582-01-01
constexpr double kEndDate = 6589336;        // one past 20000-12-31
constexpr double kMinDatetime = -11928470400.0;
constexpr double kEndDatetime = 569318630400.0;
constexpr double kSecondsPerDay = 86400;

double missing() { return zwMissVal('.'); }

// So 1960 and 2000 are leap years, 1900 and 4000 are not.
bool isLeap(int64_t y) {
    return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) && y % 4000 != 0;
}

// Rounds towards minus infinity, where C++ division truncates: -1 by 4 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Date number of 1 January of year y (y >= 1).
int64_t jan1(int64_t y) {
    // Counts the leap days of completed years only, as that of y itself comes after 1 January. For
    // 1960: 715400 + 489 - 19 + 4 - 0 - 715875 + 1 = 0.
    int64_t p = y - 1;
    return y * 365 + floorDiv(p, 4) - floorDiv(p, 100) + floorDiv(p, 400) - floorDiv(p, 4000) -
           715875 + 1;
}

// m0 counts from 0, so 1 is February.
int monthLength(int64_t y, int m0) { return m0 == 1 ? 28 + (isLeap(y) ? 1 : 0) : dpm[m0]; }

// The default stands unless the handle table is there, offers NamedGet and that call returns 0.
// The option is read again for each two-digit year.
int64_t yearCutoff() {
    int64_t cutoff = VEXA_DEFAULT_YEARCUTOFF;
    QVHandle *h = Exported_QVHandle;
    if (h != nullptr && h->NamedGet != nullptr) {
        int64_t v = 0;
        if (h->NamedGet(QV_NAME_YEARCUTOFF, sizeof(QV_NAME_YEARCUTOFF) - 1, QVNAMED_NUMBER, &v) == 0)
            cutoff = v;
    }
    return cutoff;
}

// A two-digit year widened by the cutoff: with 1950, 49 is 2049, 50 is 1950.
int64_t widenYear(int64_t t) {
    int64_t c = yearCutoff();
    // Keeps cm within 0..99 even for a negative cutoff, so that c - cm is the start of a century.
    int64_t cm = ((c % 100) + 100) % 100;
    return c - cm + t + (t < cm ? 100 : 0);
}

// Validates a yyyyddd value; on success y (widened) and d.
bool splitJulian(double j, int64_t &y, int64_t &d) {
    // The upper bound is the last day of 20000, which has 365 days since it divides by 4000.
    if (std::isnan(j) || j <= 0 || j > 20000365) return false;
    int64_t J = static_cast<int64_t>(j);
    y = J / 1000;
    d = J - 1000 * y;
    if ((y >= 100 && y <= 1581) || d > 366) return false;
    // Widening must come before the last check, which needs the full year: with cutoff 1950, 60366
    // passes as day 366 of 1960, while 61366 fails.
    if (y < 100) y = widenYear(y);
    return d <= 365 + (isLeap(y) ? 1 : 0);
}

bool inDatetimeRange(double x) { return x >= kMinDatetime && x < kEndDatetime; }

}  // namespace

extern "C" {

double qvfmtzjulymd(double year, double month, double day) {
    // The tests are negated so that a NaN, for which every comparison is false, is refused too.
    if (!(month >= 1 && month <= 12) || !(day >= 1 && day <= 31) || !(year >= 0) ||
        (year > 99 && (year < 1582 || year > 20000)))
        return missing();
    int64_t y = static_cast<int64_t>(year);
    if (y <= 99) y = widenYear(y);
    int m0 = static_cast<int>(month - 1);
    int64_t dd = static_cast<int64_t>(day);
    if (dd > monthLength(y, m0)) return missing();
    // Days of the months before this one: 1 March 1960 gives 31 + 29, plus day 1, hence 1960061.
    int64_t before = 0;
    for (int m = 0; m < m0; ++m) before += monthLength(y, m);
    return static_cast<double>(y * 1000 + dd + before);
}

// The inverse of qvfmtzjuldat: 1960061 gives 0 + 61 - 1 = 60.
double qvfmtzdatjul(double j) {
    int64_t y, d;
    if (!splitJulian(j, y, d)) return missing();
    return static_cast<double>(jan1(y) + d - 1);
}

// The return value is 0 in either case; failure shows only as missing values in all three outputs.
int qvfmtzymdjul(double *year, double *month, double *day, double j) {
    int64_t y, d;
    if (!splitJulian(j, y, d)) {
        *year = *month = *day = missing();
        return 0;
    }
    // Takes whole months off the day of the year: for 1960061, 61 - 31 - 29 leaves day 1 of month
    // 3.
    int m0 = 0;
    while (m0 < 11 && d > monthLength(y, m0)) d -= monthLength(y, m0++);
    *year = static_cast<double>(y);
    *month = m0 + 1;
    *day = static_cast<double>(d);
    return 0;
}

double qvfmtzjuldat(double x) {
    if (std::isnan(x)) return x;  // a special missing value keeps its kind
    if (x < kMinDate || x >= kEndDate) return missing();
    // Floor, not truncation, so that -0.5 belongs to day -1, which is 1959365.
    int64_t D = static_cast<int64_t>(std::floor(x));
    // The mean year length gives only an estimate; the two loops move y until D lies between its 1
    // January and the next.
    int64_t y = 1960 + static_cast<int64_t>(std::floor(static_cast<double>(D) / 365.2425));
    while (jan1(y) > D) --y;
    while (jan1(y + 1) <= D) ++y;
    return static_cast<double>(y * 1000 + (D - jan1(y) + 1));
}

double qvfmtzdatprt(double x) {
    if (std::isnan(x)) return x;
    if (!inDatetimeRange(x)) return missing();
    // Measuring from the lower bound keeps the quotient non-negative, so trunc acts as floor:
    // second -1 falls on day -1, not day 0.
    return std::trunc((x - kMinDatetime) / kSecondsPerDay) + kMinDate;
}

double qvfmtztimprt(double x) {
    // Unlike qvfmtzdatprt, a special missing value becomes the ordinary one here.
    if (std::isnan(x) || !inDatetimeRange(x)) return missing();
    // The lower bound is a whole number of days, so the shift leaves the time of day unchanged and
    // makes it non-negative: -1 gives 86399.
    return std::fmod(x <= 0 ? x - kMinDatetime : x, kSecondsPerDay);
}

double qvfmtzhour(double x) {
    if (std::isnan(x) || !inDatetimeRange(x)) return missing();
    double r = std::fmod(x, kSecondsPerDay);
    return std::trunc(std::fabs((r < 0 ? r + kSecondsPerDay : r) / 3600));
}

// Seconds since midnight, also before 1960: -1 gives 86399. A negative whole day gives 86400
// instead of 0; the callers reduce it by 3600 or 60, where both are the same.
static double timeOfDay(double x) {
    double r = std::fmod(x, kSecondsPerDay);
    return x < 0 ? kSecondsPerDay - std::fabs(r) : r;
}

double qvfmtzminute(double x) {
    if (std::isnan(x) || !inDatetimeRange(x)) return missing();
    return std::trunc(std::trunc(std::fmod(timeOfDay(x), 3600)) / 60);
}

// Keeps the fraction of the second, where hour and minute are truncated.
double qvfmtzsecond(double x) {
    if (std::isnan(x) || !inDatetimeRange(x)) return missing();
    return std::fmod(timeOfDay(x), 60);
}

int tqlValidDate(int year, int month, int day) {
    // Round trip through the Julian Day Number of the proleptic Gregorian
    // calendar (no 4000-year rule here).
    int64_t a = floorDiv(14 - month, 12);
    // The year is counted from March, with January and February in the one before, so that a leap
    // day falls at its end.
    int64_t y = static_cast<int64_t>(year) + 4800 - a;
    int64_t m = month + 12 * a - 3;
    int64_t jdn = day + floorDiv(153 * m + 2, 5) + 365 * y + floorDiv(y, 4) - floorDiv(y, 100) +
                  floorDiv(y, 400) - 32045;
    // The way back: 146097 days make 400 years, 1461 make four years, and 153 make five months
    // counted from March.
    int64_t f = jdn + 32044;
    int64_t b = floorDiv(4 * f + 3, 146097);
    int64_t c = f - floorDiv(146097 * b, 4);
    int64_t dd = floorDiv(4 * c + 3, 1461);
    int64_t e = c - floorDiv(1461 * dd, 4);
    int64_t mm = floorDiv(5 * e + 2, 153);
    int64_t rday = e - floorDiv(153 * mm + 2, 5) + 1;
    int64_t rmonth = mm + 3 - 12 * floorDiv(mm, 10);
    int64_t ryear = 100 * b + dd - 4800 + floorDiv(mm, 10);
    // A day that does not exist comes back as another date, 2023-02-30 as 2023-03-02, and so fails
    // the comparison.
    return ryear == year && rmonth == month && rday == day;
}

}  // extern "C"

namespace {

// Strict integer field: optional sign, then only digits, the whole field.
// Returns false when the field does not parse.
bool parseField(const QVChar *s, int64_t len, int64_t &out) {
    if (len <= 0) return false;
    int64_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        if (++i == len) return false;
    }
    int64_t v = 0;
    for (; i < len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Refuses before multiplying, so v * 10 + 9 cannot overflow.
        if (v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

int64_t findChar(const QVChar *s, int64_t from, int64_t len, QVChar c) {
    for (int64_t i = from; i < len; ++i)
        if (s[i] == c) return i;
    return -1;
}

// Parses year-month-day up to `end` (exclusive); the day field ends at end.
int parseDatePart(const QVChar *s, int64_t end, bool allowYear0, int64_t &y, int64_t &m,
                  int64_t &d) {
    int64_t p1 = findChar(s, 0, end, '-');
    // The year needs at least four characters, which also rules out a leading minus sign.
    if (p1 < 0 || p1 < 4) return -1;
    int64_t p2 = findChar(s, p1 + 1, end, '-');
    if (p2 < 0 || p2 - p1 - 1 < 1) return -1;
    if (!parseField(s, p1, y) || !parseField(s + p1 + 1, p2 - p1 - 1, m) ||
        !parseField(s + p2 + 1, end - p2 - 1, d))
        return -1;
    if (y < 0 || m < 0 || d < 0) return -1;
    // -2 marks text of the right form with an unacceptable value, -1 text that does not parse.
    if (y == 0 && !allowYear0) return -2;
    return 0;
}

// hh:mm:ss[.fffffffff] from s[0..len); returns -1, -2 or the number of
// fraction digits.
int parseTimePart(const QVChar *s, int64_t len, QVTS_TIMESTAMP_STRUCT *out) {
    int64_t p1 = findChar(s, 0, len, ':');
    if (p1 < 1) return -1;
    int64_t p2 = findChar(s, p1 + 1, len, ':');
    if (p2 < 0 || p2 == p1 + 1) return -1;
    int64_t dot = findChar(s, p2 + 1, len, '.');
    int64_t secEnd = dot < 0 ? len : dot;
    if (secEnd == p2 + 1) return -1;
    int64_t h, mi, se;
    if (!parseField(s, p1, h) || !parseField(s + p1 + 1, p2 - p1 - 1, mi) ||
        !parseField(s + p2 + 1, secEnd - p2 - 1, se))
        return -1;
    if (h < 0 || mi < 0 || se < 0) return -1;
    int64_t fraction = 0;
    int digits = 0;
    if (dot >= 0) {
        int64_t n = len - dot - 1;
        if (n < 1) return -1;
        for (int64_t i = 0; i < n; ++i) {
            QVChar c = s[dot + 1 + i];
            if (c < '0' || c > '9') return -1;
            // Digits past the ninth are checked and counted in the result but do not enter the
            // fraction.
            if (i < 9) fraction = fraction * 10 + (c - '0');
        }
        digits = static_cast<int>(n);
        fraction *= pows[(n < 9 ? n : 9) - 1];
    }
    // Seconds 60 and 61 are accepted for leap seconds, but only in hour 23.
    if (h > 23 || mi > 59 || se > 61 || (se >= 60 && h != 23)) return -2;
    out->hour = static_cast<uint16_t>(h);
    out->minute = static_cast<uint16_t>(mi);
    out->second = static_cast<uint16_t>(se);
    out->fraction = static_cast<uint32_t>(fraction);
    return digits;
}

}  // namespace

extern "C" {

// Year 0 is refused here but accepted in a timestamp. out is filled before the calendar test, so
// use it only after a 0.
int tqlCharToDate(void *, const QVChar *text, int len, QVTS_DATE_STRUCT *out) {
    if (text == nullptr || len <= 0) return -1;
    int64_t y, m, d;
    int rc = parseDatePart(text, len, false, y, m, d);
    if (rc != 0) return rc;
    out->year = static_cast<int16_t>(y);
    out->month = static_cast<uint16_t>(m);
    out->day = static_cast<uint16_t>(d);
    return (y <= INT16_MAX && m <= 12 && tqlValidDate(static_cast<int>(y), static_cast<int>(m),
                                                      static_cast<int>(d)))
               ? 0
               : -2;
}

// Sets the time fields only; the date fields of out are left as they were.
int tqlCharToTimeF(void *, const QVChar *text, int len, QVTS_TIMESTAMP_STRUCT *out) {
    if (text == nullptr || len <= 0) return -1;
    return parseTimePart(text, len, out);
}

int tqlCharToTimeStampF(void *, const QVChar *text, int len, QVTS_TIMESTAMP_STRUCT *out) {
    if (text == nullptr || len <= 0) return -1;
    // The first blank separates date and time; a second one would land in the hour field and fail
    // there.
    int64_t blank = findChar(text, 0, len, ' ');
    if (blank < 0) return -1;  // a date without time
    int64_t y, m, d;
    int rc = parseDatePart(text, blank, true, y, m, d);
    if (rc != 0) return rc;
    if (y > INT16_MAX || m > 12 ||
        !tqlValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)))
        return -2;
    out->year = static_cast<int16_t>(y);
    out->month = static_cast<uint16_t>(m);
    out->day = static_cast<uint16_t>(d);
    return parseTimePart(text + blank + 1, len - blank - 1, out);
}

// Raises x to the power y. status is 0 on success, 1 for a result too large, 2 for a negative base
// with a fractional exponent, 3 for base zero with an exponent not above zero; each nonzero status
// comes with a missing value.
double zpower(int *status, double x, double y) {
    *status = 0;
    if (x == 0) {
        if (y > 0) return 0.0;
        *status = 3;
        return missing();
    }
    if (y == 1) return x;
    if (y == 0) return 1.0;
    bool whole = false, odd = false;
    if (std::fabs(y) < 9007199254740992.0 && y == std::trunc(y)) {
        whole = true;
        odd = std::fmod(std::fabs(y), 2.0) == 1.0;
    }
    if (x < 0 && !whole) {
        *status = 2;
        return missing();
    }
    double ax = std::fabs(x);
    if (ax == 1) return (x < 0 && odd) ? -1.0 : 1.0;
    if (std::fabs(y) >= 1.3407807929943e154) {
        if ((ax > 1 && y > 0) || (ax < 1 && y < 0)) {
            *status = 1;
            return missing();
        }
        return 0.0;
    }
    // Estimates the natural logarithm of the result, nudged away from zero, so range is decided
    // before anything is computed. Too small a result becomes 0 with status 0.
    double t = 1.0000000000000007 * y * std::log(ax);
    if (t >= 709.782712893384) {
        *status = 1;
        return missing();
    }
    if (t <= -708.3964185) return 0.0;
    double r;
    if (whole && std::fabs(t) < 72.0873067782343) {
        uint64_t n = static_cast<uint64_t>(std::fabs(y));
        double base = ax, acc = 1.0;
        // Repeated squaring over the bits of the exponent: for 5, binary 101, acc takes base and
        // base^4. A negative exponent inverts at the end.
        while (n != 0) {
            if (n & 1) acc *= base;
            base *= base;
            n >>= 1;
        }
        r = y < 0 ? 1.0 / acc : acc;
    } else {
        r = std::pow(ax, y);
    }
    return (x < 0 && odd) ? -r : r;
}

int min(int a, int b) { return a < b ? a : b; }

}  // extern "C"
