/*
 * qvtext_tables.h - the built-in Unicode case and class tables of the QVChar
 * primitives (qvtext.h).  The data is generated (qvtext_tables.c, written by
 * tools/unicode/gen_unicode_tables) and read-only.
 *
 * Case mapping: zwz_metatable has one entry per 128 code points of U+0000 to
 * U+FFFF: -1 when the block has no mapping, else the offset of the block's
 * 128 deltas in zwz_upshift and zwz_downshift.  A delta of 0 means no
 * mapping; -128 means that the mapping stands in the pair list (zwz_upaux,
 * zwz_downaux), which ends with a pair whose from value is 0.
 *
 * Class ranges: sorted, disjoint, inclusive (low, high) code point ranges.
 * ansi_ccl: the class word of the NLS class test for every ASCII code.
 */
#ifndef VEXA_HOST_QVTEXT_TABLES_H
#define VEXA_HOST_QVTEXT_TABLES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVCharRange {
    uint32_t low, high;
} QVCharRange;

typedef struct QVCasePair {
    uint32_t from, to;
} QVCasePair;

#define QVTEXT_CASE_BLOCKS 19
#define QVTEXT_DELTA_FAR   (-128)

extern const int16_t zwz_metatable[512];
extern const int8_t zwz_upshift[QVTEXT_CASE_BLOCKS * 128];
extern const int8_t zwz_downshift[QVTEXT_CASE_BLOCKS * 128];
extern const QVCasePair zwz_upaux[];
extern const QVCasePair zwz_downaux[];

extern const QVCharRange digitranges[], spaceranges[], xdigitranges[], controlranges[], lowerranges[],
    upperranges[], alpharanges[], punctranges[], printranges[], graphranges[];
extern const size_t digitranges_count, spaceranges_count, xdigitranges_count, controlranges_count,
    lowerranges_count, upperranges_count, alpharanges_count, punctranges_count, printranges_count,
    graphranges_count;

extern const uint32_t ansi_ccl[128];

#ifdef __cplusplus
}
#endif
#endif
