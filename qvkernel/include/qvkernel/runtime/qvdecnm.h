/*
 * qvdecnm.h - the host decimal extension "qvdecnm": 192-bit decimal
 * floating-point numbers of 52 significant digits (exponent limits
 * -98303..98304 for the adjusted exponent), their contexts and the
 * arithmetic, comparison, conversion and rescale operations on them.
 *
 * Loading: QVHandle.ExtLoad("qvdecnm") gives a QVExtension; its Interface
 * entry for the name QVDECNM_INTERFACE answers a QVDecnmCreateFn, which
 * makes the extension object (QVDecnm).  The object's first member is its
 * operation table; the tables address their operations by slot position,
 * so every table is a fixed array of pointers with reserved gaps.
 *
 * The 24 bytes of a value are the extension's own encoding; callers only
 * copy them.  A zero-filled value is +0.  Status bits and rounding codes
 * follow the General Decimal Arithmetic conditions and rounding numbers.
 *
 * Plain C: the runtime and generated code may include it.
 */
#ifndef QVKERNEL_QVDECNM_H
#define QVKERNEL_QVDECNM_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVDECNM_NAME      "qvdecnm"
#define QVDECNM_INTERFACE "QVDECNM"

/* Shape of the numbers of context kind 192. */
#define QVDEC_KIND192   192
#define QVDEC_DIGITS    52
#define QVDEC_EMAX      98304
#define QVDEC_EMIN      (-98303)

/* A value: 24 bytes, copied whole. */
typedef struct QVDec192 {
    uint64_t w[3];
} QVDec192;

/* A context: precision, exponent limits, rounding and status; opaque. */
typedef struct QVDecContext {
    uint64_t w[4];
} QVDecContext;

/* Status bits of a context. */
#define QVDEC_CONVERSION_SYNTAX    0x00000001u
#define QVDEC_DIVISION_BY_ZERO     0x00000002u
#define QVDEC_DIVISION_IMPOSSIBLE  0x00000004u
#define QVDEC_DIVISION_UNDEFINED   0x00000008u
#define QVDEC_INSUFFICIENT_STORAGE 0x00000010u
#define QVDEC_INEXACT              0x00000020u
#define QVDEC_INVALID_CONTEXT      0x00000040u
#define QVDEC_INVALID_OPERATION    0x00000080u
#define QVDEC_OVERFLOW             0x00000200u
#define QVDEC_CLAMPED              0x00000400u
#define QVDEC_ROUNDED              0x00000800u
#define QVDEC_SUBNORMAL            0x00001000u
#define QVDEC_UNDERFLOW            0x00002000u

/* Rounding codes. */
#define QVDEC_ROUND_CEILING   0 /* toward plus infinity */
#define QVDEC_ROUND_UP        1 /* away from zero */
#define QVDEC_ROUND_HALF_UP   2
#define QVDEC_ROUND_HALF_EVEN 3 /* the default */
#define QVDEC_ROUND_HALF_DOWN 4
#define QVDEC_ROUND_DOWN      5 /* toward zero */
#define QVDEC_ROUND_FLOOR     6 /* toward minus infinity */
#define QVDEC_ROUND_05UP      7 /* toward zero, unless the last digit would be 0 or 5 */

typedef struct QVDecnm QVDecnm;

/* Context operations (slot positions in the comments). */
typedef struct QVDecContextOps {
    void *reserved0;                                                   /* 0 */
    QVDecContext *(*Init)(QVDecContext *c, int32_t kind);              /* 1: ready, status clear */
    int32_t (*Rounding)(const QVDecContext *c);                        /* 2 */
    void (*SetRounding)(QVDecContext *c, int32_t rounding);            /* 3 */
    void *reserved4[5];                                                /* 4-8 */
    int32_t (*ByteOrderTest)(int32_t kind);                            /* 9: 0 when it fits */
    uint32_t (*Status)(const QVDecContext *c);                         /* 10 */
    uint32_t (*TestStatus)(const QVDecContext *c, uint32_t mask);      /* 11 */
    QVDecContext *(*ClearStatus)(QVDecContext *c);                     /* 12 */
} QVDecContextOps;

/* Number operations (slot positions in the comments).  Slot 0 is the
 * handle several operations take first.  Text scale -1 means the value's
 * own digits; precision 0 or less means no precision. */
typedef struct QVDecNumberOps {
    void *handle;                                                                           /* 0 */
    void *reserved1;                                                                        /* 1 */
    QVDec192 *(*FromDouble)(void *h, QVDec192 *r, QVDecContext *c, double d);               /* 2 */
    QVDec192 *(*FromInt32)(QVDec192 *r, int32_t i);                                         /* 3 */
    QVDec192 *(*FromInt64)(QVDec192 *r, int64_t i, QVDecContext *c);                        /* 4 */
    void *reserved5[4];                                                                     /* 5-8 */
    int32_t (*Exponent)(const QVDec192 *v);                                                 /* 9 */
    void *reserved10[4];                                                                    /* 10-13 */
    double (*ToDouble)(void *h, const QVDec192 *v, QVDecContext *c, int32_t rounding);      /* 14 */
    void *reserved15[2];                                                                    /* 15-16 */
    int64_t (*ToInt64)(const QVDec192 *v, QVDecContext *c, int32_t rounding);               /* 17 */
    void *reserved18[22];                                                                   /* 18-39 */
    QVDec192 *(*Rescale)(void *h, QVDec192 *v, int32_t p, int32_t s, QVDecContext *c);      /* 40 */
    int64_t (*ToChar)(void *h, const QVDec192 *v, char *buf, int64_t cap, int32_t p, int32_t s,
                      int32_t option, QVDecContext *c);                                     /* 41 */
    QVDec192 *(*FromChar)(void *h, QVDec192 *r, const char *text, int64_t len, int32_t p,
                          int32_t s, QVDecContext *c);                                      /* 42 */
    int64_t (*ToQVChar)(void *h, const QVDec192 *v, QVChar *buf, int64_t cap, int32_t p,
                        int32_t s, int32_t option, QVDecContext *c);                        /* 43 */
    QVDec192 *(*FromQVChar)(void *h, QVDec192 *r, const QVChar *text, int64_t len, int32_t p,
                            int32_t s, QVDecContext *c);                                    /* 44 */
    QVDec192 *(*Abs)(QVDec192 *r, const QVDec192 *a, QVDecContext *c);                      /* 45 */
    QVDec192 *(*Add)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);   /* 46 */
    void *reserved47;                                                                       /* 47 */
    QVDec192 *(*Divide)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);/* 48 */
    void *reserved49[4];                                                                    /* 49-52 */
    QVDec192 *(*Max)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);   /* 53 */
    void *reserved54;                                                                       /* 54 */
    QVDec192 *(*Min)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);   /* 55 */
    void *reserved56;                                                                       /* 56 */
    QVDec192 *(*Negate)(QVDec192 *r, const QVDec192 *a, QVDecContext *c);                   /* 57 */
    QVDec192 *(*Multiply)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c); /* 58 */
    void *reserved59[12];                                                                   /* 59-70 */
    QVDec192 *(*Subtract)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c); /* 71 */
    QVDec192 *(*ToIntegral)(QVDec192 *r, const QVDec192 *a, QVDecContext *c, int32_t rounding); /* 72 */
    void *reserved73[2];                                                                    /* 73-74 */
    QVDec192 *(*Compare)(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);  /* 75 */
    void *reserved76[5];                                                                    /* 76-80 */
    QVDec192 *(*Copy)(QVDec192 *dst, const QVDec192 *src);                                  /* 81 */
    void *reserved82[5];                                                                    /* 82-86 */
    int32_t (*Digits)(const QVDec192 *v);                                                   /* 87 */
    void *reserved88;                                                                       /* 88 */
    int32_t (*IsFinite)(const QVDec192 *v);                                                 /* 89 */
    void *reserved90[6];                                                                    /* 90-95 */
    int32_t (*IsSigned)(const QVDec192 *v);                                                 /* 96 */
    void *reserved97;                                                                       /* 97 */
    int32_t (*IsZero)(const QVDec192 *v);                                                   /* 98 */
} QVDecNumberOps;

/* The extension object's table (slot positions in the comments). */
typedef struct QVDecnmOps {
    void *reserved0[2];                                                /* 0-1 */
    void (*Destroy)(QVDecnm *e);                                       /* 2: unloads */
    void *reserved3[6];                                                /* 3-8 */
    const QVDecContextOps *(*ContextOps)(QVDecnm *e);                  /* 9 */
    void *reserved10[8];                                               /* 10-17 */
    const QVDecNumberOps *(*NumberOps)(QVDecnm *e);                    /* 18 */
} QVDecnmOps;

struct QVDecnm {
    const QVDecnmOps *ops;
};

/* What the Interface entry answers: makes the extension object over the
 * loaded extension, which the object's Destroy unloads.  Null when out of
 * memory. */
typedef QVDecnm *(*QVDecnmCreateFn)(QVExtension *loaded, QVJournal *jnl);

#ifdef __cplusplus
}
#endif
#endif
