/*
 * dates.h - date, time and sort-key helpers shared by the date built-ins,
 * the scanner and the sort thread: date numbers and the yyyyddd form, date
 * and time parts of datetime numbers, strict ANSI date/time/timestamp text
 * parsing, the calendar test, byte-collating sort keys and the power
 * function with a status.
 */
#ifndef VEXA_HOST_DATES_H
#define VEXA_HOST_DATES_H

#include "host/host.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Name of the host named value that holds the two-digit-year cutoff. */
#define QV_NAME_YEARCUTOFF "QV_NAME_YEARCUTOFF"
#define VEXA_DEFAULT_YEARCUTOFF 1950

double qvfmtzjulymd(double year, double month, double day);
double qvfmtzdatjul(double yyyyddd);
int qvfmtzymdjul(double *year, double *month, double *day, double yyyyddd);
double qvfmtzjuldat(double datenum);
double qvfmtzdatprt(double datetime);
double qvfmtztimprt(double datetime);
double qvfmtzhour(double t);
double qvfmtzminute(double t);
double qvfmtzsecond(double t);

VEXA_EXPORT int tqlCharToDate(void *ctx, const QVChar *text, int len, QVTS_DATE_STRUCT *out);
VEXA_EXPORT int tqlCharToTimeF(void *ctx, const QVChar *text, int len, QVTS_TIMESTAMP_STRUCT *out);
VEXA_EXPORT int tqlCharToTimeStampF(void *ctx, const QVChar *text, int len,
                                    QVTS_TIMESTAMP_STRUCT *out);
int tqlValidDate(int year, int month, int day);

/* Text parsers shared by the literals of the compiler and the run-time
 * conversions of text: date "yyyy-mm-dd", time "hh:mm:ss[.fffffffff]",
 * timestamp "date time".  0, or 0x803fc003 for text that does not fit. */
VEXA_EXPORT QVStatus qvedParseDate(VEXA_INT *vexa, const QVChar *text, int64_t len,
                                   int64_t *year, int64_t *month, int64_t *day);
VEXA_EXPORT QVStatus qvedParseTime(VEXA_INT *vexa, const QVChar *text, int64_t len,
                                   int64_t *hour, int64_t *minute, int64_t *second,
                                   int64_t *fraction);
VEXA_EXPORT QVStatus qvedParseTimeStamp(VEXA_INT *vexa, const QVChar *text, int64_t len,
                                        int64_t *year, int64_t *month, int64_t *day,
                                        int64_t *hour, int64_t *minute, int64_t *second,
                                        int64_t *fraction);

/* Sort-key builders: (context, values, size of values, keys, key buffer
 * size, written out, descending) -> status.  Without a key buffer they
 * store the key size the values need. */
typedef QVStatus (*VexaCollateFn)(void *ctx, const void *values, size_t valsize, uint8_t *keys,
                                  size_t keysize, size_t *written, int descending);
VEXA_EXPORT QVStatus collint4(void *ctx, const void *values, size_t valsize, uint8_t *keys,
                              size_t keysize, size_t *written, int descending);
VEXA_EXPORT QVStatus qvetsNumericToByteCollateForm(void *ctx, const void *values, size_t valsize,
                                                   uint8_t *keys, size_t keysize, size_t *written,
                                                   int descending);
QVStatus qvetsDateToByteCollateForm(void *ctx, const void *values, size_t valsize, uint8_t *keys,
                                    size_t keysize, size_t *written, int descending);
QVStatus qvetsTimeToByteCollateForm(void *ctx, const void *values, size_t valsize, uint8_t *keys,
                                    size_t keysize, size_t *written, int descending);
QVStatus qvetsTimestampToByteCollateForm(void *ctx, const void *values, size_t valsize,
                                         uint8_t *keys, size_t keysize, size_t *written,
                                         int descending);

/* x to the power y; *status 0 with the result, 1 overflow, 2 negative base
 * with a fractional exponent, 3 zero base with a non-positive exponent (the
 * result is then the missing value). */
double zpower(int *status, double x, double y);

/* ODBC numeric record, 19 bytes. */
typedef struct VexaSqlNumeric {
    uint8_t precision;
    int8_t scale;
    uint8_t sign; /* 1 positive, 0 negative */
    uint8_t val[16]; /* little-endian magnitude */
} VexaSqlNumeric;

#ifdef __cplusplus
}

/* Days per month, February 0 (28 plus the leap day is computed). */
extern const int dpm[12];
/* Entry k - 1 turns a fraction written with k digits into nanoseconds. */
extern const int64_t pows[9];
#endif
#endif
