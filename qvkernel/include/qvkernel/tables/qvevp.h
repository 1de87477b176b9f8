/*
 * qvevp.h - the value-mover extension "qvevp": small move programs,
 * compiled once, that copy fields of one row layout into another or
 * collate them into an order-preserving byte string (a BY vector).
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEVP", which answers the mover factory.  A mover takes one
 * instruction per field (evpInstr), then Done with the record lengths,
 * and from then on Move1 runs the instructions over records.  Collate
 * instructions write each field so that a plain unsigned byte comparison
 * of two targets orders them as the values order:
 *   - a present/null byte first when the field has an indicator (null and
 *     missing values, any negative indicator, sort lowest);
 *   - integers big-endian with the sign bit flipped;
 *   - REAL and DOUBLE by their IEEE bits (negatives inverted, positives
 *     with the sign bit set), big-endian;
 *   - text and binary by their bytes (UTF-8 text thereby in code-point
 *     order), UTF-32 text by its code units written big-endian, the rest
 *     of the field zero, so a shorter value sorts before every longer
 *     value it begins;
 *   - descending fields (kind 4) with every byte inverted.
 * A mover is used by one thread at a time.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEVP_H
#define QVKERNEL_QVEVP_H

#include <qvkernel/kernel/qvk.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEVP_EXT_NAME "qvevp"
#define QVEVP_INTERFACE "QVEVP"
#define QVEVP_MAJOR 1
#define QVEVP_MINOR 1
#define QVEVP_REVISION 0

/* Instruction kinds. */
#define QVEVP_COPY         1u
#define QVEVP_COLLATE_ASC  3u
#define QVEVP_COLLATE_DESC 4u

/* Data kinds. */
#define QVEVP_KIND_NONE    0u
#define QVEVP_KIND_DOUBLE  1u
#define QVEVP_KIND_TEXT    2u /* character and binary bytes */
#define QVEVP_KIND_INTEGER 3u /* signed, 1, 2, 4 or 8 bytes, native order */
#define QVEVP_KIND_DATE    6u /* date and time records (copied only) */
#define QVEVP_KIND_REAL    7u
#define QVEVP_KIND_UTEXT   8u /* UTF-32 text: 4-byte code units, native order */
/* The text of a decimal number ([sign] digits [. digits] [E [sign] digits]),
 * collated by its value: its collated form takes 3 bytes more than the text
 * (text that is no number collates as zero). */
#define QVEVP_KIND_NUMTEXT 9u
/* Binary bytes, collated as the bytes zero-padded to the value's place and
 * then their length, big-endian, in the QVEVP_BINARY_LENGTH_BYTES of the
 * place that follow it: values that differ only by trailing zero bytes stay
 * apart, the shorter first.  Without an indicator the whole place is the
 * value. */
#define QVEVP_KIND_BINARY  10u
#define QVEVP_BINARY_LENGTH_BYTES(n) \
    ((n) < 0x100u ? 1u : (n) < 0x10000u ? 2u : (n) < 0x100000000ull ? 4u : 8u)

/* Indicator codes are the bytes of the indicator, 0 for none. */
#define QVEVP_NO_INDICATOR 0xffffffffull /* indicator offset of a field without one */

/* Done flags. */
#define QVEVP_DONE_BASE  0x10u
#define QVEVP_DONE_MERGE 0x40u

/* One move instruction: 160 bytes, zero but for the fields used. */
typedef struct evpInstr {
    uint32_t kind;          /*   0 */
    uint32_t r0;
    uint64_t srcOffset;     /*   8 */
    uint64_t srcLength;     /*  16 */
    uint32_t srcKind;       /*  24 */
    uint32_t r1;
    uint64_t srcIndOffset;  /*  32 */
    uint32_t srcIndCode;    /*  40 */
    int32_t srcCei;         /*  44 */
    uint64_t tgtOffset;     /*  48 */
    uint64_t tgtLength;     /*  56 */
    uint32_t tgtKind;       /*  64 */
    uint32_t r2;
    uint64_t tgtIndOffset;  /*  72: copy only */
    uint32_t tgtIndCode;    /*  80: copy only */
    int32_t tgtCei;         /*  84: copy only */
    uint8_t zero[72];       /*  88 */
} evpInstr;

/* Done parameters: 64 bytes. */
typedef struct evpParms {
    uint32_t flags;
    uint32_t r0;
    uint64_t srcRecordLength;
    uint64_t tgtRecordLength;
    uint8_t zero[40];
} evpParms;

typedef struct QVEVPMover QVEVPMover;
typedef struct QVEVPMoverOps {
    /* 0, QV_INVALID for an instruction it cannot run, QV_NOMEM. */
    QVStatus (*Define)(QVEVPMover *m, const evpInstr *instr);
    /* 0, or QV_INVALID when a field lies outside its record. */
    QVStatus (*Done)(QVEVPMover *m, const evpParms *parms);
    /* Moves n records (source and target advance by their record lengths);
     * 1 on success, 0 when the mover is not done. */
    int32_t (*Move1)(QVEVPMover *m, const void *source, void *target, int32_t n);
    void (*Destroy)(QVEVPMover *m);
} QVEVPMoverOps;
struct QVEVPMover {
    const QVEVPMoverOps *ops;
};

typedef struct QVEVPFactory QVEVPFactory;
typedef struct QVEVPFactoryOps {
    /* A new mover, or null with *status set (QV_NOMEM).  pool and the
     * journal may be null. */
    QVEVPMover *(*Create)(QVEVPFactory *f, QVPool *pool, QVJournal *jnl, QVStatus *status);
} QVEVPFactoryOps;
struct QVEVPFactory {
    const QVEVPFactoryOps *ops;
};

#ifdef __cplusplus
static_assert(sizeof(evpInstr) == 160, "a move instruction is 160 bytes");
static_assert(offsetof(evpInstr, srcIndOffset) == 32 && offsetof(evpInstr, tgtOffset) == 48 &&
                  offsetof(evpInstr, tgtIndOffset) == 72 && offsetof(evpInstr, tgtCei) == 84,
              "the move instruction's fields");
static_assert(sizeof(evpParms) == 64, "the done parameters are 64 bytes");
}
#endif
#endif
