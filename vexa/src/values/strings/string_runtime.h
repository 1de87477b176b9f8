/*
 * string_runtime.h - the core operations on NCHAR, CHAR and binary string
 * descriptors: growth, moves in both null regimes, null assignment,
 * concatenation, TRIM, LEFT, comparisons, freeing and the adjustment of
 * strings after a table read.
 *
 * Every operation that writes n units into a target first takes room: a
 * varying target below its maximum grows to n units; then at most its
 * allocated length (varying) or maximum length (fixed) is written.
 *
 * A "c" before an operation names the CHAR form, "b" the binary form, no
 * letter the NCHAR form.  Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_STRING_RUNTIME_H
#define VEXA_VALUES_STRING_RUNTIME_H

#include "host/host.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Execution-block flag: transcoding warnings and most transcoding failure
 * reports are suppressed. */
#define VEXAC_EXEC_QUIET 0x8u

/* Messages of the CHAR move. */
#define VEXA_MSG_TRANSCODE_CUT      0x817ff1a6u /* converted text was cut to its room */
#define VEXA_MSG_TRANSCODE_REPLACED 0x817ff1a7u /* unconvertible characters were replaced */
#define VEXA_MSG_TRANSCODE_FAILED  0x817ff382u

/* Growth of a varying string to hold at least n units; the new alloclen. */
QVStrSize qvedStringGrow(VEXAC_STRING *s, QVTSLEN n);
QVStrSize qvedCharStringGrow(VEXAC_CHARSTRING *s, QVTSLEN n);

/* Return a varying string's buffer to its pool; fixed strings are left alone. */
void qved_freestr(void *descriptor);
void qved_cfreestr(void *descriptor);
/* Stores n as the current length of either descriptor and returns it. */
QVTSLEN qved_initstr(void *descriptor, QVTSLEN n);

/* Moves (source first).  A fixed target is padded to its maximum length. */
void qved_strmov(VEXAC_STRING *source, VEXAC_STRING *target);
VEXAC_STRING *qved_strmov2(VEXAC_STRING *source, VEXAC_STRING *target);
void qved_bstrmov(VEXAC_CHARSTRING *source, VEXAC_CHARSTRING *target);
VEXAC_CHARSTRING *qved_bstrmov2(VEXAC_CHARSTRING *source, VEXAC_CHARSTRING *target);
/* CHAR move, transcoding between the descriptors' encodings when needed. */
void qved_cstrmov(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                  VEXAC_CHARSTRING *target);
VEXAC_CHARSTRING *qved_cstrmov2(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                                VEXAC_CHARSTRING *target);

/* Null assignment: null in ANSI mode or for a varying target; otherwise a
 * fixed target is filled with blanks (zero bytes for binary). */
VEXAC_STRING *qved_nulltostr(void *instance, VEXAC_STRING *target);
VEXAC_CHARSTRING *qved_nulltocstr(void *instance, VEXAC_CHARSTRING *target);
VEXAC_CHARSTRING *qved_nulltobstr(void *instance, VEXAC_CHARSTRING *target);

/* The blank byte of an encoding and filling bytes with it; nls is the
 * kernel's NLS object (QVNLS *) or null. */
int qved_blankchar(void *nls, int cei);
void qved_blankpad(void *nls, NLScei cei, char *p, int n);
/* Length of p without trailing bytes equal to blank; n < 0: up to the NUL. */
int qved_strip(const char *p, QVTSLEN n, int blank);

/* Concatenation (s1, s2, result): a null operand counts as empty. */
VEXAC_STRING *qved_strcat(VEXAC_STRING *s1, VEXAC_STRING *s2, VEXAC_STRING *res);
VEXAC_CHARSTRING *qved_cstrcat(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2, VEXAC_CHARSTRING *res);
/* Trimmed concatenation; left-aligns and trims both operands in place. */
VEXAC_STRING *qved_strtrimcat(VEXAC_STRING *s1, VEXAC_STRING *s2, VEXAC_STRING *res);
VEXAC_CHARSTRING *qved_cstrtrimcat(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2,
                                   VEXAC_CHARSTRING *res);

/* TRIM and LEFT (result first); result and source may be one descriptor. */
VEXAC_STRING *qved_trim(VEXAC_STRING *res, VEXAC_STRING *source);
VEXAC_CHARSTRING *qved_ctrim(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source);
VEXAC_STRING *qved_left(VEXAC_STRING *res, VEXAC_STRING *source);
VEXAC_CHARSTRING *qved_cleft(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source);

/* Comparison with trailing blanks ignored: *ind = 4, or -1 (result 1) when
 * either operand is null. */
int qved_strcmp(VEXAC_STRING *s1, VEXAC_STRING *s2, int8_t *ind);
int qved_cstrcmp(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2, int8_t *ind);
int64_t qved_strcmpTrim(int8_t *ind, VEXAC_STRING *s1, VEXAC_STRING *s2);
int64_t qved_cstrcmpTrim(int8_t *ind, VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2);
/* Comparison where trailing blanks count: *ind = 8, or -1 (result 0). */
int64_t qved_strcmpNoTrim(int8_t *ind, VEXAC_STRING *s1, VEXAC_STRING *s2);
int64_t qved_cstrcmpNoTrim(int8_t *ind, VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2);

/* After a table read: curlen holds the stored byte count, -1 (null data) or
 * -4 (length unknown).  options points at the instance's option bytes. */
void qvedAdjustVarString(const uint8_t *options, VEXAC_STRING *s);
void qvedAdjustVarCharString(const uint8_t *options, VEXAC_CHARSTRING *s);
void qvedAdjustVarBinaryString(const uint8_t *options, VEXAC_CHARSTRING *s);
void qvedAdjustString(const uint8_t *options, VEXAC_STRING *s);
void qvedAdjustCharString(const uint8_t *options, VEXAC_CHARSTRING *s, void *nls);
void qvedAdjustBinaryString(const uint8_t *options, VEXAC_CHARSTRING *s);

/* What string work needs in a new execution block: the transcoder cache
 * (through the instance's qveaa factory) and the scratch NCHAR string (from
 * the instance pool, maximum 2147483647, no execution block).  0, or
 * 0x817ff30a when memory ran out (nothing is left behind). */
QVStatus qved_stringExecInit(VEXA_INT *vexa, VEXAC_EXEC *gcb);
/* Destroys every cached transcoder, the cache and the scratch string. */
void qved_stringExecDestroy(VEXA_INT *vexa, VEXAC_EXEC *gcb);

#ifdef __cplusplus
}
#endif
#endif
