/*
 * value_types.h - the value representations generated code and the runtime
 * exchange: scalar types, null indicators, missing doubles, date and
 * timestamp records and the NCHAR, CHAR and binary string descriptors.
 *
 * Plain C: generated units are laid out against the same sizes and offsets,
 * which the static checks below pin down.
 */
#ifndef VEXA_VALUES_VALUE_TYPES_H
#define VEXA_VALUES_VALUE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#include "core/decsext.h"

#ifdef __cplusplus
extern "C" {
#define VEXA_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define VEXA_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif

/* ---- scalar types ---------------------------------------------------------- */

typedef int8_t QVTSTINYINT;
typedef int16_t QVTSSMALLINT;
typedef uint16_t QVTSUSMALLINT;
typedef int32_t QVTSINTEGER;
typedef uint32_t QVTSUINTEGER;
typedef int64_t QVTSBIGINT;
typedef float QVTSREAL;
typedef double QVTSDOUBLE;
typedef int64_t QVTSLEN;   /* a length or count of characters or bytes */
typedef int64_t QVStrSize;
typedef uint8_t QVBoolean;
typedef int32_t NLScei;    /* encoding id of character data */

#define NLS_CEI_UTF8  20
#define NLS_CEI_UTF32 27   /* the encoding of QVChar text */

/* ---- null indicators -------------------------------------------------------- */

/* 0 and above: present (the value's byte size); below 0: no value. */
#define QVTS_NULL_DATA          (-1)
#define QVTS_MISSING            (-88) /* "." */
#define QVTS_MISSING_UNDERSCORE (-89) /* "._" */
#define QVTS_MISSING_A (-87)
#define QVTS_MISSING_B (-86)
#define QVTS_MISSING_C (-85)
#define QVTS_MISSING_D (-84)
#define QVTS_MISSING_E (-83)
#define QVTS_MISSING_F (-82)
#define QVTS_MISSING_G (-81)
#define QVTS_MISSING_H (-80)
#define QVTS_MISSING_I (-79)
#define QVTS_MISSING_J (-78)
#define QVTS_MISSING_K (-77)
#define QVTS_MISSING_L (-76)
#define QVTS_MISSING_M (-75)
#define QVTS_MISSING_N (-74)
#define QVTS_MISSING_O (-73)
#define QVTS_MISSING_P (-72)
#define QVTS_MISSING_Q (-71)
#define QVTS_MISSING_R (-70)
#define QVTS_MISSING_S (-69)
#define QVTS_MISSING_T (-68)
#define QVTS_MISSING_U (-67)
#define QVTS_MISSING_V (-66)
#define QVTS_MISSING_W (-65)
#define QVTS_MISSING_X (-64)
#define QVTS_MISSING_Y (-63)
#define QVTS_MISSING_Z (-62)

/* Byte sizes stored as the indicator of a present value. */
#define QVTS_IND_INT       4  /* int results and comparison results */
#define QVTS_IND_DOUBLE    8  /* double and bigint */
#define QVTS_IND_DECIMAL   24
#define QVTS_IND_DATE      6
#define QVTS_IND_TIMESTAMP 16 /* time and timestamp */

/* ---- missing doubles -------------------------------------------------------- */

/* A missing double is a NaN 0xFFFF0000_00000000 with its code in byte 5
 * (bits 40-47): 0xFF "._", 0xFE ".", 0xFD ".A" down to 0xE4 ".Z".  Any other
 * NaN reads as ".". */
#define VEXA_MISSING_CODE_UNDERSCORE 0xFFu
#define VEXA_MISSING_CODE_ORDINARY   0xFEu
#define VEXA_MISSING_CODE_A          0xFDu
#define VEXA_MISSING_BITS(code) (0xFFFF000000000000ull | ((uint64_t)(code) << 40))

/* Indicators of ".A" to ".Z" by letter offset, and the character that stands
 * for a missing value in text, indexed by indicator + 89. */
extern const int8_t MissIndicator[26];
extern const QVChar MissLetter[28];

/* ---- date and timestamp records --------------------------------------------- */

typedef struct tagQVTS_DATE_STRUCT {
    QVTSSMALLINT year;
    QVTSUSMALLINT month;
    QVTSUSMALLINT day;
} QVTS_DATE_STRUCT;

/* Also holds TIME values, of which only hour, minute, second and fraction count. */
typedef struct tagQVTS_TIMESTAMP_STRUCT {
    QVTSSMALLINT year;
    QVTSUSMALLINT month;
    QVTSUSMALLINT day;
    QVTSUSMALLINT hour;
    QVTSUSMALLINT minute;
    QVTSUSMALLINT second;
    QVTSUINTEGER fraction; /* nanoseconds */
} QVTS_TIMESTAMP_STRUCT;

VEXA_LAYOUT_CHECK(sizeof(QVTS_DATE_STRUCT) == 6, "date record is 6 bytes");
VEXA_LAYOUT_CHECK(offsetof(QVTS_DATE_STRUCT, month) == 2, "date month at 2");
VEXA_LAYOUT_CHECK(offsetof(QVTS_DATE_STRUCT, day) == 4, "date day at 4");
VEXA_LAYOUT_CHECK(sizeof(QVTS_TIMESTAMP_STRUCT) == 16, "timestamp record is 16 bytes");
VEXA_LAYOUT_CHECK(offsetof(QVTS_TIMESTAMP_STRUCT, hour) == 6, "timestamp hour at 6");
VEXA_LAYOUT_CHECK(offsetof(QVTS_TIMESTAMP_STRUCT, minute) == 8, "timestamp minute at 8");
VEXA_LAYOUT_CHECK(offsetof(QVTS_TIMESTAMP_STRUCT, second) == 10, "timestamp second at 10");
VEXA_LAYOUT_CHECK(offsetof(QVTS_TIMESTAMP_STRUCT, fraction) == 12, "timestamp fraction at 12");
VEXA_LAYOUT_CHECK(sizeof(decSext) == 24, "decimal value is 24 bytes");

/* ---- string descriptors ------------------------------------------------------ */

struct VEXAC_EXEC;

/* NCHAR text in QVChars.  curlen -1 is null.  pool null: a fixed string whose
 * buffer holds at least maxlen units; pool set: a varying string that grows
 * from the pool up to maxlen. */
typedef struct VEXAC_STRING {
    QVTSLEN curlen;
    QVTSLEN maxlen;
    QVTSLEN alloclen;
    QVChar *s;        /* not NUL-terminated */
    void *pool;       /* QVPool of a varying string */
    int cei;
    void *vexa;       /* the instance: messages, option bits, NLS object */
    void *gcb;        /* the execution block to unwind on failure, or null */
} VEXAC_STRING;

/* CHAR (bytes in encoding cei) and binary (cei 0) values. */
typedef struct VEXAC_CHARSTRING {
    QVTSLEN curlen;
    QVTSLEN maxlen;
    QVTSLEN alloclen;
    char *s;
    QVPoolh pool;
    NLScei cei;
    void *vexa;
    struct VEXAC_EXEC *gcb;
    QVFlags flags;    /* strategy strings only; the core operations leave it alone */
} VEXAC_CHARSTRING;

VEXA_LAYOUT_CHECK(sizeof(VEXAC_STRING) == 64, "NCHAR descriptor is 64 bytes");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, maxlen) == 8, "maxlen at 8");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, alloclen) == 16, "alloclen at 16");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, s) == 24, "s at 24");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, pool) == 32, "pool at 32");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, cei) == 40, "cei at 40");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, vexa) == 48, "vexa at 48");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_STRING, gcb) == 56, "gcb at 56");
VEXA_LAYOUT_CHECK(sizeof(VEXAC_CHARSTRING) == 72, "CHAR descriptor is 72 bytes");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, s) == 24, "s at 24");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, pool) == 32, "pool at 32");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, cei) == 40, "cei at 40");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, vexa) == 48, "vexa at 48");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, gcb) == 56, "gcb at 56");
VEXA_LAYOUT_CHECK(offsetof(VEXAC_CHARSTRING, flags) == 64, "flags at 64");

/* ---- indicators and missing doubles ------------------------------------------ */

int8_t qved_dblmiss2ind(double value);      /* value must be a NaN */
double qved_ind2dblmiss(int8_t indicator);
int32_t qved_indSizeToByteLen(int32_t code);

/* ---- date, time and timestamp records ----------------------------------------- */

/* Either indicator negative: *resind = -1 and 1.  Otherwise *resind = 4 and the
 * difference of the first unequal field (callers use only its sign). */
int qved_datecmp(const QVTS_DATE_STRUCT *a, int inda, const QVTS_DATE_STRUCT *b, int indb,
                 int8_t *resind);
int qved_timecmp(const QVTS_TIMESTAMP_STRUCT *a, int inda, const QVTS_TIMESTAMP_STRUCT *b,
                 int indb, int8_t *resind);
int qved_timestampcmp(const QVTS_TIMESTAMP_STRUCT *a, int inda, const QVTS_TIMESTAMP_STRUCT *b,
                      int indb, int8_t *resind);
QVTS_DATE_STRUCT *qved_datemov(const QVTS_DATE_STRUCT *src, int srcind, QVTS_DATE_STRUCT *tgt,
                               int8_t *tgtind);
QVTS_TIMESTAMP_STRUCT *qved_timemov(const QVTS_TIMESTAMP_STRUCT *src, int srcind,
                                    QVTS_TIMESTAMP_STRUCT *tgt, int8_t *tgtind);

#ifdef __cplusplus
}
#endif
#endif
