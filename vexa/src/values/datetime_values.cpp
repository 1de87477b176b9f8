/*
 * datetime_values.cpp - comparison and moves of date, time and timestamp
 * records with their indicators.
 */
#include "core/value_types.h"

namespace {

/* The null rule shared by the three comparisons: 1 with result indicator -1
 * when either side has no value. */
bool eitherNull(int inda, int indb, int8_t *resind)
{
    if (inda < 0 || indb < 0) {
        *resind = QVTS_NULL_DATA;
        return true;
    }
    *resind = QVTS_IND_INT;
    return false;
}

/* year (signed), month, day: the same leading fields in both records. */
template <typename Rec> int compareDate(const Rec *a, const Rec *b)
{
    if (a->year != b->year)
        return int(a->year) - int(b->year);
    if (a->month != b->month)
        return int(a->month) - int(b->month);
    return int(a->day) - int(b->day);
}

int compareTimeOfDay(const QVTS_TIMESTAMP_STRUCT *a, const QVTS_TIMESTAMP_STRUCT *b)
{
    if (a->hour != b->hour)
        return int(a->hour) - int(b->hour);
    if (a->minute != b->minute)
        return int(a->minute) - int(b->minute);
    if (a->second != b->second)
        return int(a->second) - int(b->second);
    /* Exact in 32 bits for nanosecond fractions below one second. */
    return int(int32_t(a->fraction - b->fraction));
}

} // namespace

extern "C" {

int qved_datecmp(const QVTS_DATE_STRUCT *a, int inda, const QVTS_DATE_STRUCT *b, int indb,
                 int8_t *resind)
{
    if (eitherNull(inda, indb, resind))
        return 1;
    return compareDate(a, b);
}

int qved_timecmp(const QVTS_TIMESTAMP_STRUCT *a, int inda, const QVTS_TIMESTAMP_STRUCT *b,
                 int indb, int8_t *resind)
{
    if (eitherNull(inda, indb, resind))
        return 1;
    return compareTimeOfDay(a, b);
}

int qved_timestampcmp(const QVTS_TIMESTAMP_STRUCT *a, int inda, const QVTS_TIMESTAMP_STRUCT *b,
                      int indb, int8_t *resind)
{
    if (eitherNull(inda, indb, resind))
        return 1;
    const int d = compareDate(a, b);
    return d != 0 ? d : compareTimeOfDay(a, b);
}

QVTS_DATE_STRUCT *qved_datemov(const QVTS_DATE_STRUCT *src, int srcind, QVTS_DATE_STRUCT *tgt,
                               int8_t *tgtind)
{
    tgt->year = src->year;
    tgt->month = src->month;
    tgt->day = src->day;
    *tgtind = static_cast<int8_t>(srcind);
    return tgt;
}

QVTS_TIMESTAMP_STRUCT *qved_timemov(const QVTS_TIMESTAMP_STRUCT *src, int srcind,
                                    QVTS_TIMESTAMP_STRUCT *tgt, int8_t *tgtind)
{
    *tgt = *src;
    *tgtind = static_cast<int8_t>(srcind);
    return tgt;
}

} // extern "C"
