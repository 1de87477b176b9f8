/*
 * datetime_numbers.cpp - INTDT, INTTS and the conversions between date,
 * time and datetime numbers and their records, through the calendar
 * helpers (yyyyddd form).  Any missing intermediate makes the result null.
 */
#include "host/dates/dates.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/datetime_builtins.h"

using namespace vexa::builtins;

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kNanosPerSecond = 1e9;

/* The calendar begins in 1582; its yyyyddd helpers take a year below 100
 * for two digits and widen it by the cutoff. */
constexpr double kFirstCalendarYear = 1582;
/* The calendar runs on past it, but a date is written and read with four
 * year digits: a later one has no value here. */
constexpr double kLastDateYear = 9999;

/* The date number of a record's year, month and day; NaN when the calendar
 * has none.  A record's year is written in full: the year 49 is no 2049. */
double dateNumber(double year, double month, double day)
{
    if (year < kFirstCalendarYear)
        return missingValue();
    const double j = qvfmtzjulymd(year, month, day);
    return std::isnan(j) ? j : qvfmtzdatjul(j);
}

/* Year, month and day of a date number; false for a missing one and for
 * one past the last year a date holds. */
bool calendarDate(double datenum, double &year, double &month, double &day)
{
    const double j = qvfmtzjuldat(datenum);
    if (std::isnan(j))
        return false;
    qvfmtzymdjul(&year, &month, &day, j);
    return !std::isnan(year) && !std::isnan(month) && !std::isnan(day) && std::trunc(year) <= kLastDateYear;
}

template <typename Rec> bool storeDate(Rec *target, double datenum)
{
    double y, m, d;
    if (!calendarDate(datenum, y, m, d))
        return false;
    target->year = QVTSSMALLINT(std::trunc(y));
    target->month = QVTSUSMALLINT(std::trunc(m));
    target->day = QVTSUSMALLINT(std::trunc(d));
    return true;
}

/* Hour, minute, second and nanoseconds of a time number (the time of day). */
bool storeTime(QVTS_TIMESTAMP_STRUCT *target, double t)
{
    const double h = qvfmtzhour(t), mi = qvfmtzminute(t), s = qvfmtzsecond(t);
    if (std::isnan(h) || std::isnan(mi) || std::isnan(s))
        return false;
    const double whole = std::trunc(s);
    /* Rounded half up; a second's last rounding step stays inside it. */
    const double nanos = std::trunc((s - whole) * kNanosPerSecond + 0.5);
    target->hour = QVTSUSMALLINT(std::trunc(h));
    target->minute = QVTSUSMALLINT(std::trunc(mi));
    target->second = QVTSUSMALLINT(whole);
    target->fraction = QVTSUINTEGER(std::min(nanos, kNanosPerSecond - 1));
    return true;
}

double timeNumber(const QVTS_TIMESTAMP_STRUCT *t)
{
    return double(t->fraction) / kNanosPerSecond + t->second + t->minute * 60.0 + t->hour * 3600.0;
}

/* Whole seconds of the clock fields, without the fraction. */
double wholeSeconds(const QVTS_TIMESTAMP_STRUCT *t)
{
    return t->second + t->minute * 60.0 + t->hour * 3600.0;
}

template <typename Rec> Rec *nullResult(Rec *target, int8_t *tind)
{
    *tind = QVTS_NULL_DATA;
    return target;
}

QVTS_DATE_STRUCT *moveRecord(QVTS_DATE_STRUCT *src, int8_t ind, QVTS_DATE_STRUCT *t, int8_t *tind)
{
    return qved_datemov(src, ind, t, tind);
}

QVTS_TIMESTAMP_STRUCT *moveRecord(QVTS_TIMESTAMP_STRUCT *src, int8_t ind, QVTS_TIMESTAMP_STRUCT *t,
                                  int8_t *tind)
{
    return qved_timemov(src, ind, t, tind);
}

/* What INTDT and INTTS do before any arithmetic: a source without value
 * passes its indicator on (the target is not written), a null record gives
 * null, and a null or zero shift copies the source.  True when done. */
template <typename Rec> bool unshifted(Rec *target, int8_t *tind, Rec *src, int8_t sind, int n, int nind)
{
    if (sind < 0)
        *tind = sind;
    else if (src == nullptr)
        nullResult(target, tind);
    else if (nind < 0 || n == 0)
        moveRecord(src, sind, target, tind);
    else
        return false;
    return true;
}

} // namespace

extern "C" {

QVTS_DATE_STRUCT *qvintdt(QVTS_DATE_STRUCT *target, int8_t *tind, QVTS_DATE_STRUCT *date,
                          int8_t dind, int n, int nind)
{
    if (unshifted(target, tind, date, dind, n, nind))
        return target;
    const double d = dateNumber(date->year, date->month, date->day);
    if (std::isnan(d) || !storeDate(target, d + n))
        return nullResult(target, tind);
    *tind = dind;
    return target;
}

QVTS_TIMESTAMP_STRUCT *qvintts(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                               QVTS_TIMESTAMP_STRUCT *stamp, int8_t sind, int n, int nind)
{
    if (unshifted(target, tind, stamp, sind, n, nind))
        return target;
    const double d = dateNumber(stamp->year, stamp->month, stamp->day);
    if (std::isnan(d))
        return nullResult(target, tind);
    /* The sum is formed in whole seconds, which a double holds exactly, and
     * the source's fraction is put back afterwards: added to the datetime
     * number first, it would round away digits and could tip the clock
     * over to the next second. */
    const double sum = d * kSecondsPerDay + wholeSeconds(stamp) + n;
    const double datePart = qvfmtzdatprt(sum), timePart = qvfmtztimprt(sum);
    if (std::isnan(datePart) || std::isnan(timePart))
        return nullResult(target, tind);
    const uint32_t fraction = stamp->fraction;
    if (!storeDate(target, datePart))
        return nullResult(target, tind);
    const double hours = std::trunc(timePart / 3600);
    const double minutes = std::trunc((timePart - hours * 3600) / 60);
    target->hour = QVTSUSMALLINT(hours);
    target->minute = QVTSUSMALLINT(minutes);
    target->second = QVTSUSMALLINT(std::trunc(timePart - hours * 3600 - minutes * 60));
    target->fraction = fraction;
    *tind = sind;
    return target;
}

QVTS_DATE_STRUCT *qved_orv_date_to_date(QVTS_DATE_STRUCT *target, int8_t *tind, double date,
                                        int8_t ind)
{
    if (ind < 0 || !storeDate(target, date))
        return nullResult(target, tind);
    *tind = QVTS_IND_DATE;
    return target;
}

QVTS_TIMESTAMP_STRUCT *qved_orv_time_to_time(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                             double time, int8_t ind)
{
    if (ind < 0 || !storeTime(target, time))
        return nullResult(target, tind);
    *tind = QVTS_IND_TIMESTAMP;
    return target;
}

QVTS_TIMESTAMP_STRUCT *qved_orv_dt_to_timestamp(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                                double datetime, int8_t ind)
{
    if (ind < 0)
        return nullResult(target, tind);
    const double timePart = qvfmtztimprt(datetime), datePart = qvfmtzdatprt(datetime);
    if (std::isnan(timePart) || std::isnan(datePart))
        return nullResult(target, tind);
    QVTS_TIMESTAMP_STRUCT r = *target;
    if (!storeTime(&r, timePart) || !storeDate(&r, datePart))
        return nullResult(target, tind);
    *target = r;
    *tind = QVTS_IND_TIMESTAMP;
    return target;
}

double qved_date_to_orv_date(QVTS_DATE_STRUCT *date, int ind)
{
    if (ind < 0 || date == nullptr)
        return missingValue();
    const double d = dateNumber(date->year, date->month, date->day);
    return std::isnan(d) ? missingValue() : d;
}

double qved_time_to_orv_time(QVTS_TIMESTAMP_STRUCT *time, int ind)
{
    if (ind < 0 || time == nullptr)
        return missingValue();
    return timeNumber(time);
}

double qved_timestamp_to_orv_dt(QVTS_TIMESTAMP_STRUCT *stamp, int ind)
{
    if (ind < 0 || stamp == nullptr)
        return missingValue();
    const double d = dateNumber(stamp->year, stamp->month, stamp->day);
    return std::isnan(d) ? missingValue() : d * kSecondsPerDay + timeNumber(stamp);
}

} // extern "C"
