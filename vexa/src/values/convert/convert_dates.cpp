/*
 * convert_dates.cpp - dates, times and timestamps to text:
 * yyyy-mm-dd, hh:mm:ss[.fffffffff] and both with a blank between.
 *
 * Only the null indicator -1 gives null; other indicators are not looked
 * at.  A field outside what the form can print (a year outside 0 to 9999,
 * any other 16-bit field above 99) gives null without a report.  The
 * fraction is printed, as nine digits, only when it is not 0.
 */
#include "host/log/log.h"
#include "host/text/qvtext.h"
#include "values/convert/convert_support.h"

using namespace vexa::convert;

namespace {

constexpr size_t kTextCap = 40;

bool yearFits(QVTSSMALLINT year) { return year >= 0 && year <= 9999; }
bool fieldFits(QVTSUSMALLINT field) { return field <= 99; }

bool dateFits(QVTSSMALLINT year, QVTSUSMALLINT month, QVTSUSMALLINT day)
{
    return yearFits(year) && fieldFits(month) && fieldFits(day);
}

bool clockFits(const QVTS_TIMESTAMP_STRUCT *v)
{
    return fieldFits(v->hour) && fieldFits(v->minute) && fieldFits(v->second);
}

/* Stores the formatted text without its trailing blanks. */
void storeFormatted(void *instance, VEXAC_STRING *target, const QVChar *buf, size_t len,
                    QVStatus st)
{
    if (st != 0) {
        qved_nulltostr(instance, target);
        return;
    }
    storeText(target, buf, qvzstrp(buf, QVTSLEN(len)));
}

/* "hh:mm:ss", with ".fffffffff" when the fraction is not 0, after
 * "yyyy-mm-dd " for a timestamp. */
void storeClock(void *instance, VEXAC_STRING *target, const QVTS_TIMESTAMP_STRUCT *v,
                bool withDate)
{
    QVChar buf[kTextCap];
    size_t len = 0, clock = 0;
    QVStatus st = 0;
    if (withDate)
        st = qvzFormatBuff(nullptr, VEXA_QV("%.4d-%.2d-%.2d "), 0, buf, kTextCap, &len,
                           int(v->year), int(v->month), int(v->day));
    if (st == 0)
        st = v->fraction == 0
                 ? qvzFormatBuff(nullptr, VEXA_QV("%.2d:%.2d:%.2d"), 0, buf + len, kTextCap - len,
                                 &clock, int(v->hour), int(v->minute), int(v->second))
                 : qvzFormatBuff(nullptr, VEXA_QV("%.2d:%.2d:%.2d.%.9d"), 0, buf + len,
                                 kTextCap - len, &clock, int(v->hour), int(v->minute),
                                 int(v->second), int(v->fraction));
    storeFormatted(instance, target, buf, len + clock, st);
}

} // namespace

extern "C" {

VEXAC_STRING *qved_datetostr(void *instance, QVTS_DATE_STRUCT *value, int8_t ind,
                             VEXAC_STRING *target)
{
    if (ind == QVTS_NULL_DATA || !dateFits(value->year, value->month, value->day)) {
        qved_nulltostr(instance, target);
        return target;
    }
    QVChar buf[kTextCap];
    size_t len = 0;
    const QVStatus st = qvzFormatBuff(nullptr, VEXA_QV("%.4d-%.2d-%.2d"), 0, buf, kTextCap, &len,
                                      int(value->year), int(value->month), int(value->day));
    storeFormatted(instance, target, buf, len, st);
    return target;
}

VEXAC_STRING *qved_timetostr(void *instance, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                             VEXAC_STRING *target)
{
    if (ind == QVTS_NULL_DATA || !clockFits(value)) {
        qved_nulltostr(instance, target);
        return target;
    }
    storeClock(instance, target, value, false);
    return target;
}

VEXAC_STRING *qved_timestamptostr(void *instance, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                                  VEXAC_STRING *target)
{
    if (ind == QVTS_NULL_DATA || !dateFits(value->year, value->month, value->day) ||
        !clockFits(value)) {
        qved_nulltostr(instance, target);
        return target;
    }
    storeClock(instance, target, value, true);
    return target;
}

VEXAC_CHARSTRING *qved_datetocstr(VEXAC_EXEC *gcb, void *instance, QVTS_DATE_STRUCT *value,
                                  int8_t ind, VEXAC_CHARSTRING *target)
{
    qved_datetostr(instance, value, ind, scratchOf(gcb));
    qved_strtocstr(gcb, instance, scratchOf(gcb), target);
    return target;
}

VEXAC_CHARSTRING *qved_timetocstr(VEXAC_EXEC *gcb, void *instance, QVTS_TIMESTAMP_STRUCT *value,
                                  int8_t ind, VEXAC_CHARSTRING *target)
{
    qved_timetostr(instance, value, ind, scratchOf(gcb));
    qved_strtocstr(gcb, instance, scratchOf(gcb), target);
    return target;
}

VEXAC_CHARSTRING *qved_timestamptocstr(VEXAC_EXEC *gcb, void *instance,
                                       QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                                       VEXAC_CHARSTRING *target)
{
    qved_timestamptostr(instance, value, ind, scratchOf(gcb));
    qved_strtocstr(gcb, instance, scratchOf(gcb), target);
    return target;
}

} // extern "C"
