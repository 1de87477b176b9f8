/*
 * put_builtins.h - PUT(value, format): a number, a date, time or
 * timestamp, NCHAR text or binary bytes formatted with a bound format into
 * a text (NCHAR) or binary target.  A date, time or timestamp is formatted
 * as its date, time or datetime number.  A failure leaves the target null.
 *
 * Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_PUT_BUILTINS_H
#define VEXA_VALUES_PUT_BUILTINS_H

#include "core/format_ref.h"
#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

VEXAC_STRING *qvputd(VEXAC_STRING *target, double value, VEXAC_FORMAT *fmt);
/* A BIGINT with all its digits; a negative indicator formats the value's
 * missing or null state as qvputd does. */
VEXAC_STRING *qvputbi(VEXAC_STRING *target, int64_t value, int ind, VEXAC_FORMAT *fmt);
VEXAC_STRING *qvputdt(VEXAC_STRING *target, QVTS_DATE_STRUCT *value, int8_t ind, VEXAC_FORMAT *fmt);
VEXAC_STRING *qvputtm(VEXAC_STRING *target, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                      VEXAC_FORMAT *fmt);
VEXAC_STRING *qvputts(VEXAC_STRING *target, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                      VEXAC_FORMAT *fmt);
VEXAC_STRING *qvputs(VEXAC_STRING *target, VEXAC_STRING *value, VEXAC_FORMAT *fmt);
VEXAC_STRING *qvputb(VEXAC_STRING *target, VEXAC_CHARSTRING *value, VEXAC_FORMAT *fmt);

VEXAC_CHARSTRING *qvputdb(VEXAC_CHARSTRING *target, double value, VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputbib(VEXAC_CHARSTRING *target, int64_t value, int ind, VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputdtb(VEXAC_CHARSTRING *target, QVTS_DATE_STRUCT *value, int8_t ind,
                           VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputtmb(VEXAC_CHARSTRING *target, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                           VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputtsb(VEXAC_CHARSTRING *target, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                           VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputsb(VEXAC_CHARSTRING *target, VEXAC_STRING *value, VEXAC_FORMAT *fmt);
VEXAC_CHARSTRING *qvputbb(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *value, VEXAC_FORMAT *fmt);

#ifdef __cplusplus
}
#endif
#endif
