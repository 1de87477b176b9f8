/*
 * string_functions.h - the string built-ins SUBSTR (on either side of an
 * assignment), LENGTH, REPEAT, COMPRESS, LOWCASE, UPCASE, DMNORM and the
 * concatenation family CAT, CATS, CATT and CATX.
 *
 * Each has an NCHAR form (qved_ prefix, QVChars of VEXAC_STRING, blank
 * U+0020) and a CHAR form (qved_c prefix, bytes of VEXAC_CHARSTRING, blank
 * 0x20 unless a form says otherwise).  The CHAR forms do not transcode: all
 * operands are taken to be in the result's encoding.  A result goes into
 * the descriptor passed first and is returned; the room rule of the core
 * string operations applies.
 *
 * Positions, lengths and counts arrive as doubles and are truncated toward
 * zero; a NaN one (and a negative SUBSTR length) is reported with
 * 0x817ff1a3 (argument number, function name) and the operation goes on
 * with a default.  Nothing here unwinds except running out of memory.
 *
 * Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_STRING_FUNCTIONS_H
#define VEXA_VALUES_STRING_FUNCTIONS_H

#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SUBSTR on the right of an assignment: from position (1-based) to the end,
 * or for length units.  Result and source may be one descriptor. */
VEXAC_STRING *qved_substr2(VEXAC_STRING *res, VEXAC_STRING *source, double position);
VEXAC_STRING *qved_substr3(VEXAC_STRING *res, VEXAC_STRING *source, double position, double length);
VEXAC_CHARSTRING *qved_csubstr2(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double position);
VEXAC_CHARSTRING *qved_csubstr3(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double position,
                                double length);

/* SUBSTR on the left of an assignment: units position to position + length
 * - 1 of the target are replaced by the source (blank-filled when the source
 * is shorter).  The two-argument forms run to the target's maximum length. */
void qved_psubstr2(VEXAC_STRING *target, VEXAC_STRING *source, int position, int8_t positionInd);
void qved_psubstr3(VEXAC_STRING *target, VEXAC_STRING *source, int position, int8_t positionInd,
                   int length, int8_t lengthInd);
void qved_cpsubstr2(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *source, int position,
                    int8_t positionInd);
void qved_cpsubstr3(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *source, int position,
                    int8_t positionInd, int length, int8_t lengthInd);

/* The length without trailing blanks; 0 for null. */
int64_t qved_length(VEXAC_STRING *source);
int64_t qved_clength(VEXAC_CHARSTRING *source);

/* The source n + 1 times (n < 0: empty). */
VEXAC_STRING *qved_repeat(VEXAC_STRING *res, VEXAC_STRING *source, double n);
VEXAC_CHARSTRING *qved_crepeat(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double n);

VEXAC_STRING *qved_lowcase(VEXAC_STRING *res, VEXAC_STRING *source);
VEXAC_STRING *qved_upcase(VEXAC_STRING *res, VEXAC_STRING *source);
VEXAC_CHARSTRING *qved_clowcase(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source);
VEXAC_CHARSTRING *qved_cupcase(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source);

/* The source without blanks, or without every character of the list. */
VEXAC_STRING *qved_compress1(VEXAC_STRING *res, VEXAC_STRING *source);
VEXAC_STRING *qved_compress(VEXAC_STRING *res, VEXAC_STRING *source, VEXAC_STRING *characters);
VEXAC_CHARSTRING *qved_ccompress1(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source);
VEXAC_CHARSTRING *qved_ccompress(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source,
                                 VEXAC_CHARSTRING *characters);

/* Concatenation of the first string and n further ones (CATX: of n strings
 * after the separator).  CAT keeps every piece whole, CATT cuts trailing
 * blanks, CATS and CATX leading and trailing ones; CATX puts the separator
 * between every two pieces. */
VEXAC_STRING *qved_cat(int n, VEXAC_STRING *res, VEXAC_STRING *first, ...);
VEXAC_STRING *qved_catt(int n, VEXAC_STRING *res, VEXAC_STRING *first, ...);
VEXAC_STRING *qved_cats(int n, VEXAC_STRING *res, VEXAC_STRING *first, ...);
VEXAC_STRING *qved_catx(int n, VEXAC_STRING *res, VEXAC_STRING *separator, ...);
VEXAC_CHARSTRING *qved_ccat(int n, VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *first, ...);
VEXAC_CHARSTRING *qved_ccatt(int n, VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *first, ...);
VEXAC_CHARSTRING *qved_ccats(int n, VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *first, ...);
VEXAC_CHARSTRING *qved_ccatx(int n, VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *separator, ...);

/* The left-aligned, upper-cased first n units of the source. */
VEXAC_STRING *qved_dmnorm(VEXAC_STRING *res, VEXAC_STRING *source, double n);
VEXAC_CHARSTRING *qved_cdmnorm(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double n);

/* One CHAR case converter of an instance (VEXA_INT caseConverters): the
 * list only grows while the instance lives. */
typedef struct VexaCaseConverter {
    struct VexaCaseConverter *next;
    NLScei cei;
    struct QVNlsCaseConv *conv;
} VexaCaseConverter;

/* Destroys the CHAR case converters the instance made on first use. */
void qved_caseConvertersDestroy(void *instance);

#ifdef __cplusplus
}
#endif
#endif
