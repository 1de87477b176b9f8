/*
 * strategy_string.h - strategy strings: the values of the types YALDChar
 * and YALDBinary.  A strategy string is a CHAR descriptor with a table of
 * thirteen operations; every store into the string goes through the
 * destination's table and every read out of it through the source's.
 *
 * The operations work in any encoding the kernel's NLS object knows: they
 * transcode through pipelines cached in the execution block's string
 * context, never cut a character in two, never write past a target, pad
 * fixed values with the encoding's own blank and keep a UTF-32 copy of the
 * text for reading numbers.
 *
 * Plain C: generated code calls these entries through the tables.
 */
#ifndef VEXA_VALUES_STRATEGY_STRING_H
#define VEXA_VALUES_STRATEGY_STRING_H

#include "core/base.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the record ----------------------------------------------------------------- */

/* Flags of c.flags. */
#define YALDSTR_VARYING      0x1u   /* grows up to maxlen; a null store makes it null */
#define YALDSTR_KEEP_INIT    0x4u   /* initialisation keeps the given length and content */
#define YALDSTR_BLANK_20     0x10u  /* the encoding's blank is the byte 0x20 */
#define YALDSTR_BLANK_40     0x20u  /* the encoding's blank is the byte 0x40 */
#define YALDSTR_CHARCOUNT    0x80u  /* maxCharLength holds the characters of the text */
#define YALDSTR_CHARCOUNT2   0x100u /* set, cleared and carried with YALDSTR_CHARCOUNT */
#define YALDSTR_QVCACHED     0x200u /* qvs holds the UTF-32 copy of the text */
#define YALDSTR_CACHE_BITS   0x380u /* cleared by every store */

typedef struct YALDStringStrategy YALDStringStrategy;
typedef const YALDStringStrategy *YALDStringStrategyh;

typedef struct YALDString {
    VEXAC_CHARSTRING c;          /* lengths in bytes; c.cei 0 for binary values */
    YALDStringStrategyh strategy;
    QVTSLEN maxCharLength;       /* declared characters; with YALDSTR_CHARCOUNT the text's */
    QVChar *qvs;                 /* UTF-32 copy of the text, from c.pool */
    QVTSLEN qvalloclen;          /* bytes allocated for qvs */
} YALDString;

VEXA_LAYOUT_CHECK(sizeof(YALDString) == 104, "strategy string is 104 bytes");
VEXA_LAYOUT_CHECK(offsetof(YALDString, strategy) == 72, "strategy at 72");
VEXA_LAYOUT_CHECK(offsetof(YALDString, maxCharLength) == 80, "maxCharLength at 80");
VEXA_LAYOUT_CHECK(offsetof(YALDString, qvs) == 88, "qvs at 88");
VEXA_LAYOUT_CHECK(offsetof(YALDString, qvalloclen) == 96, "qvalloclen at 96");

/* ---- the operation table ------------------------------------------------------------ */

struct YALDStringStrategy {
    QVStatus (*nullToStr)(YALDString *s);
    QVStatus (*charToStr)(const char *text, QVTSLEN bytes, NLScei cei, YALDString *target);
    QVStatus (*qvcharToStr)(const QVChar *text, QVTSLEN chars, YALDString *target);
    QVStatus (*vexaCStrToStr)(const VEXAC_CHARSTRING *source, YALDString *target);
    QVStatus (*vexaStrToStr)(const VEXAC_STRING *source, YALDString *target);
    QVStatus (*floatToStr)(double value, int8_t srcInd, YALDString *target);
    QVStatus (*strMove)(const YALDString *source, YALDString *target);
    QVStatus (*strCopy)(const YALDString *source, YALDString *target);
    QVStatus (*strToVEXACStr)(const YALDString *source, VEXAC_CHARSTRING *target);
    QVStatus (*strToVEXAStr)(const YALDString *source, VEXAC_STRING *target);
    QVStatus (*strToFloat)(const YALDString *source, double *value, int8_t *valueInd);
    QVStatus (*strGrow)(YALDString *s, QVTSLEN size);
    QVStatus (*strBlankPad)(YALDString *s, QVTSLEN from);
};

VEXA_LAYOUT_CHECK(sizeof(YALDStringStrategy) == 104, "strategy table is 104 bytes");
VEXA_LAYOUT_CHECK(offsetof(YALDStringStrategy, strMove) == 48, "strMove at 48");
VEXA_LAYOUT_CHECK(offsetof(YALDStringStrategy, strToVEXACStr) == 64, "strToVEXACStr at 64");
VEXA_LAYOUT_CHECK(offsetof(YALDStringStrategy, strToVEXAStr) == 72, "strToVEXAStr at 72");
VEXA_LAYOUT_CHECK(offsetof(YALDStringStrategy, strBlankPad) == 96, "strBlankPad at 96");

/* The character table, installed by both initialisers, and the binary
 * table, defined for completeness and installed by nothing. */
VEXA_EXPORT extern const YALDStringStrategy gYALDCStrStrategy;
VEXA_EXPORT extern const YALDStringStrategy gYALDBStrStrategy;

/* ---- the string context of an execution block ------------------------------------------ */

typedef struct YALDStringContext YALDStringContext;
typedef YALDStringContext *YALDStringContexth;

/* The context from the instance pool, or null (0x803fc002 is reported when
 * memory ran out; a missing NLS object, locale, lock or hash reports nothing). */
YALDStringContexth YALDStringContextCreate(VEXA_INT *instance, VEXAC_EXEC *gcb);
/* Destroys the pipelines, the lock and the string managers; null is accepted. */
QVStatus YALDStringContextDestroy(YALDStringContexth context);

/* The pipeline between two encodings, made on first use and kept. */
QVStatus _YALDStrGetPipeline(YALDStringContexth context, int32_t sourceCei, int32_t targetCei,
                             void **pipeline);
/* What an NLS or hash status means under the transcode-error mode: 0 when
 * the work goes on, else the failing status (or an unwind on the block's
 * own thread). */
QVStatus _YALDStrLogStatus(YALDStringContexth context, QVStatus status, const char *operation);

/* ---- initialisation ------------------------------------------------------------------------ */

QVStatus YALDStrCharInit(VEXA_INT *instance, VEXAC_EXEC *gcb, NLScei cei, QVPoolh pool,
                         char *buffer, QVTSLEN curlen, QVTSLEN maxlen, QVTSLEN alloclen,
                         QVTSLEN maxCharLength, QVFlags flags, YALDString *s);
QVStatus YALDStrBinaryInit(VEXA_INT *instance, VEXAC_EXEC *gcb, QVPoolh pool, char *buffer,
                           QVTSLEN curlen, QVTSLEN maxlen, QVTSLEN alloclen,
                           QVTSLEN maxCharLength, QVFlags flags, YALDString *s);

/* ---- members shared by both tables -------------------------------------------------------- */

QVStatus _YALDStrGrow(YALDString *s, QVTSLEN need);

/* ---- character table members --------------------------------------------------------------- */

QVStatus _YALDNullToCStr(YALDString *s);
QVStatus _YALDCharToCStr(const char *text, QVTSLEN bytes, NLScei cei, YALDString *target);
QVStatus _YALDQVCharToCStr(const QVChar *text, QVTSLEN chars, YALDString *target);
QVStatus _YALDVEXACStrToCStr(const VEXAC_CHARSTRING *source, YALDString *target);
QVStatus _YALDVEXAStrToCStr(const VEXAC_STRING *source, YALDString *target);
QVStatus _YALDFloatToCStr(double value, int8_t indicator, YALDString *target);
QVStatus _YALDCStrMove(const YALDString *source, YALDString *target);
QVStatus _YALDCStrCopy(const YALDString *source, YALDString *target);
QVStatus _YALDCStrToVEXACStr(const YALDString *source, VEXAC_CHARSTRING *target);
QVStatus _YALDCStrToVEXAStr(const YALDString *source, VEXAC_STRING *target);
QVStatus _YALDCStrToFloat(const YALDString *source, double *value, int8_t *indicator);
QVStatus _YALDCStrBlankPad(YALDString *s, QVTSLEN from);

/* The transcoding move behind the character members: hint is an upper
 * bound of the characters in the text. */
QVStatus _YALDCharToCStrWithHint(const char *text, QVTSLEN bytes, NLScei cei, QVTSLEN hint,
                                 YALDString *target);
/* Fills qvs with the UTF-32 copy of the text and maxCharLength with its
 * character count. */
QVStatus _YALDStrCacheQVString(YALDString *s);

/* ---- binary table members -------------------------------------------------------------------- */

QVStatus _YALDNullToBStr(YALDString *s);
QVStatus _YALDCharToBStr(const char *text, QVTSLEN bytes, NLScei cei, YALDString *target);
QVStatus _YALDQVCharToBStr(const QVChar *text, QVTSLEN chars, YALDString *target);
QVStatus _YALDVEXACStrToBStr(const VEXAC_CHARSTRING *source, YALDString *target);
QVStatus _YALDVEXAStrToBStr(const VEXAC_STRING *source, YALDString *target);
QVStatus _YALDFloatToBStr(double value, int8_t indicator, YALDString *target);
QVStatus _YALDBStrCopy(const YALDString *source, YALDString *target);
QVStatus _YALDBStrToVEXACStr(const YALDString *source, VEXAC_CHARSTRING *target);
QVStatus _YALDBStrToVEXAStr(const YALDString *source, VEXAC_STRING *target);
QVStatus _YALDBStrToFloat(const YALDString *source, double *value, int8_t *indicator);
QVStatus _YALDBStrBlankPad(YALDString *s, QVTSLEN from);

/* ---- message codes ---------------------------------------------------------------------------- */

#define YALDSTR_MSG_NLS_FAILED  0x817ff3d5u /* an NLS or hash operation failed (name, status) */
#define YALDSTR_MSG_BINARY_REFUSED 0x817ff3d7u /* binary data cannot take the value (operation) */
#define YALDSTR_NLS_REFUSED     0x803fe809u /* the kernel refused the conversion */
#define YALDSTR_NO_PIPELINE     0x803fc009u /* no pipeline could be made */

#ifdef __cplusplus
}
#endif
#endif
