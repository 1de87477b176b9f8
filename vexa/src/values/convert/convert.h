/*
 * convert.h - conversions between NCHAR text and the other value kinds:
 * text to integer and double, numbers, dates, times and timestamps to text,
 * binary to text, NCHAR to CHAR and back, raw text into descriptors and the
 * stream builders that fill a descriptor from a series of byte chunks.
 *
 * Results go into the target descriptor passed by the caller (the room rule
 * of the string operations applies) or come back with a null indicator.
 * The CHAR forms convert through the execution block's scratch NCHAR
 * string, so one block must not run two of them at the same time.
 *
 * "instance" is the VEXA_INT (option bits, NLS object, number service,
 * transcode-error mode).  Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_CONVERT_H
#define VEXA_VALUES_CONVERT_H

#include <qvkernel/kernel/nls.h>

#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Text that the number service does not read as an integer. */
#define VEXA_MSG_NOT_AN_INTEGER 0x817ff2beu

/* ---- NCHAR and CHAR ------------------------------------------------------------- */

/* CHAR text in the source's encoding to QVChar text and back; always through
 * a transcoder, never padded.  A null source or a failure gives the null
 * assignment of the target. */
VEXAC_STRING *qved_cstrtostr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *source,
                             VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_strtocstr(VEXAC_EXEC *gcb, void *instance, VEXAC_STRING *source,
                                 VEXAC_CHARSTRING *target);

/* ---- text to numbers ------------------------------------------------------------ */

/* Indicator 4 and the value; -1 for null, blank or unreadable text (the
 * last reported with VEXA_MSG_NOT_AN_INTEGER) in both modes. */
intmax_t qved_strtoi(void *instance, VEXAC_STRING *text, int8_t *ind);
intmax_t qved_cstrtoi(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *text, int8_t *ind);
/* Indicator 8 and the value; null or unreadable text is null (ANSI mode) or
 * missing (ORV mode); text read as a missing value gives its indicator in
 * ORV mode. */
double qved_strtof(void *instance, VEXAC_STRING *text, int8_t *ind);
double qved_cstrtof(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *text, int8_t *ind);
/* Without indicator or message: 0 when nothing was read. */
int64_t qved_strtol(void *instance, const QVChar *text, QVTSLEN n);
double qved_strtod(void *instance, const QVChar *text, QVTSLEN n);
/* The indicator a missing-value literal (".", "._", ".A" to ".Z") stands for. */
int qved_strtoInd(void *instance, VEXAC_STRING *text);

/* ---- numbers, dates and times to text ---------------------------------------------- */

VEXAC_STRING *qved_dtostr(void *instance, double value, int8_t ind, VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_dtocstr(VEXAC_EXEC *gcb, void *instance, double value, int8_t ind,
                               VEXAC_CHARSTRING *target);
VEXAC_STRING *qved_itostr(void *instance, intmax_t value, int8_t ind, VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_itocstr(VEXAC_EXEC *gcb, void *instance, intmax_t value, int8_t ind,
                               VEXAC_CHARSTRING *target);
VEXAC_STRING *qved_datetostr(void *instance, QVTS_DATE_STRUCT *value, int8_t ind,
                             VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_datetocstr(VEXAC_EXEC *gcb, void *instance, QVTS_DATE_STRUCT *value,
                                  int8_t ind, VEXAC_CHARSTRING *target);
VEXAC_STRING *qved_timetostr(void *instance, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                             VEXAC_STRING *target);
VEXAC_STRING *qved_timestamptostr(void *instance, QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                                  VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_timetocstr(VEXAC_EXEC *gcb, void *instance, QVTS_TIMESTAMP_STRUCT *value,
                                  int8_t ind, VEXAC_CHARSTRING *target);
VEXAC_CHARSTRING *qved_timestamptocstr(VEXAC_EXEC *gcb, void *instance,
                                       QVTS_TIMESTAMP_STRUCT *value, int8_t ind,
                                       VEXAC_CHARSTRING *target);

/* ---- binary to text ------------------------------------------------------------------ */

/* The bytes become UTF-32 units in memory order (a partial last unit is
 * zero-filled), or CHAR bytes unchanged. */
VEXAC_STRING *qved_bstrtostr(void *instance, VEXAC_CHARSTRING *binary, VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_bstrtocstr(void *instance, VEXAC_CHARSTRING *binary,
                                  VEXAC_CHARSTRING *target);

/* ---- raw text into descriptors ----------------------------------------------------------- */

void qved_qvchartostr(const QVChar *text, QVTSLEN n, VEXAC_STRING *target);
void qved_qvchartocstr(VEXAC_EXEC *gcb, void *instance, const QVChar *text, QVTSLEN n,
                       VEXAC_CHARSTRING *target);
void qved_chartocstr(VEXAC_EXEC *gcb, void *instance, const char *bytes, QVTSLEN n, NLScei cei,
                     VEXAC_CHARSTRING *target);
void qved_chartobstr(const char *bytes, QVTSLEN n, VEXAC_CHARSTRING *target);

/* ---- stream builders ------------------------------------------------------------------------ */

/* init, any number of chunks, term.  A chunk call sets *consumed to the
 * input bytes taken; the caller offers the rest again with the next call.
 * A failed chunk leaves curlen -1 and returns the status. */
QVStatus qved_initstreamtostr(VEXAC_EXEC *gcb, void *instance, VEXAC_STRING *target);
QVStatus qved_initstreamtocstr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *target);
QVStatus qved_initstreamtobstr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *target);
QVStatus qved_streamtostr(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                          QVTSLEN *consumed, NLScei cei, QVNlsStreamState *state,
                          VEXAC_STRING *target);
QVStatus qved_streamtocstr(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                           QVTSLEN *consumed, NLScei cei, QVNlsStreamState *state,
                           VEXAC_CHARSTRING *target);
QVStatus qved_streamtobstr(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                           QVTSLEN *consumed, VEXAC_CHARSTRING *target);
QVStatus qved_termstreamtostr(VEXAC_EXEC *gcb, void *instance, VEXAC_STRING *target);
QVStatus qved_termstreamtocstr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *target);
QVStatus qved_termstreamtobstr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *target);

#ifdef __cplusplus
}
#endif
#endif
