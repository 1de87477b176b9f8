/*
 * datetime_builtins.h - the date and time built-ins: INTDT and INTTS (a
 * date shifted by days, a timestamp by seconds), TO_DATE, TO_TIME and
 * TO_TIMESTAMP from a number or from text (AS_ the same), and TO_DOUBLE
 * from a date, time or timestamp.
 *
 * The numbers are date numbers (days since 1960-01-01), time numbers
 * (seconds since midnight) and datetime numbers (seconds since
 * 1960-01-01T00:00:00).  A record result goes into the target with its
 * indicator: 6 for a date, 16 for a time or timestamp, -1 for null; input
 * the calendar cannot take gives null, never a report.
 *
 * Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_DATETIME_BUILTINS_H
#define VEXA_VALUES_DATETIME_BUILTINS_H

#include "core/vexac_exec.h"
#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The date plus n days, the timestamp plus n seconds (its fraction kept);
 * the target takes the source's indicator. */
QVTS_DATE_STRUCT *qvintdt(QVTS_DATE_STRUCT *target, int8_t *tind, QVTS_DATE_STRUCT *date,
                          int8_t dind, int n, int nind);
QVTS_TIMESTAMP_STRUCT *qvintts(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                               QVTS_TIMESTAMP_STRUCT *stamp, int8_t sind, int n, int nind);

/* Numbers to records. */
QVTS_DATE_STRUCT *qved_orv_date_to_date(QVTS_DATE_STRUCT *target, int8_t *tind, double date,
                                        int8_t ind);
QVTS_TIMESTAMP_STRUCT *qved_orv_time_to_time(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                             double time, int8_t ind);
QVTS_TIMESTAMP_STRUCT *qved_orv_dt_to_timestamp(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                                double datetime, int8_t ind);

/* Records to numbers: the ordinary missing value for null. */
double qved_date_to_orv_date(QVTS_DATE_STRUCT *date, int ind);
double qved_time_to_orv_time(QVTS_TIMESTAMP_STRUCT *time, int ind);
double qved_timestamp_to_orv_dt(QVTS_TIMESTAMP_STRUCT *stamp, int ind);

/* Text ("yyyy-mm-dd", "hh:mm:ss[.fffffffff]", both with one blank
 * between; trailing blanks allowed) to records.  TO_TIME writes only the
 * time fields. */
QVTS_DATE_STRUCT *qved_strtodate(QVTS_DATE_STRUCT *target, int8_t *tind, VEXAC_STRING *text);
QVTS_TIMESTAMP_STRUCT *qved_strtotime(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                      VEXAC_STRING *text);
QVTS_TIMESTAMP_STRUCT *qved_strtotimestamp(QVTS_TIMESTAMP_STRUCT *target, int8_t *tind,
                                           VEXAC_STRING *text);
/* The CHAR forms read the text through the block's scratch NCHAR string. */
QVTS_DATE_STRUCT *qved_cstrtodate(VEXAC_EXEC *gcb, QVTS_DATE_STRUCT *target, int8_t *tind,
                                  VEXAC_CHARSTRING *text);
QVTS_TIMESTAMP_STRUCT *qved_cstrtotime(VEXAC_EXEC *gcb, QVTS_TIMESTAMP_STRUCT *target,
                                       int8_t *tind, VEXAC_CHARSTRING *text);
QVTS_TIMESTAMP_STRUCT *qved_cstrtotimestamp(VEXAC_EXEC *gcb, QVTS_TIMESTAMP_STRUCT *target,
                                            int8_t *tind, VEXAC_CHARSTRING *text);

#ifdef __cplusplus
}
#endif
#endif
