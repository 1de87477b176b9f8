/*
 * qvesort.h - the sort extension "qvesort": sorts fixed-length records by
 * keys inside them, stably, in memory while they fit the memory limit and
 * through sorted runs merged from temporary files beyond it.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVESORT", which answers the sorter factory.  A sorter takes
 * its keys (AddKey, then EndKeys and Init), one input session of record
 * blocks (OpenInput, Add for each block, End), and then hands the sorted
 * records out in batches (NextBatch, GiveBack) until the batch whose state
 * is QVESORT_BATCH_LAST.  Records are copied when added: a block may be
 * reused as soon as Add returns.  Records with equal keys come out in the
 * order they went in.
 *
 * Key order, key by key:
 *   - a key with an indicator (width 1, 2, 4 or 8, signed, native order)
 *     whose indicator is negative is null or missing: all such values are
 *     equal and sort before every value (after every value when the key is
 *     descending), as an ORDER BY with NULLS FIRST ascending and NULLS LAST
 *     descending sorts them;
 *   - QVESORT_KEY_INTEGER: signed integers of the key's length (1, 2, 4, 8);
 *   - QVESORT_KEY_DOUBLE, QVESORT_KEY_REAL: numerically, -0 equal to +0;
 *     NaNs above every number;
 *   - QVESORT_KEY_TEXT: characters in code-point order, a shorter value
 *     before every longer one it begins; the value's bytes are the
 *     indicator's count (without an indicator, up to the first zero
 *     character or the key's length); encoding 27 is QVChar text, 0 binary,
 *     any other an encoding of the kernel's NLS object;
 *   - QVESORT_KEY_COLLATE with a collation-form function: the bytes the
 *     function writes for the value (dates, times, timestamps); without
 *     one, the value is decimal text ("-12.50", "3", "1.5E3", leading and
 *     trailing blanks allowed) ordered numerically, never as text.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVESORT_H
#define QVKERNEL_QVESORT_H

#include <qvkernel/kernel/qvk.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVESORT_EXT_NAME "qvesort"
#define QVESORT_INTERFACE "QVESORT"
#define QVESORT_MAJOR 1
#define QVESORT_MINOR 0
#define QVESORT_REVISION 0

/* Key kinds */
#define QVESORT_KEY_DOUBLE  0u
#define QVESORT_KEY_TEXT    2u
#define QVESORT_KEY_INTEGER 5u
#define QVESORT_KEY_COLLATE 7u
#define QVESORT_KEY_REAL    8u

/* Collation-form function: (context, values, bytes of the values, key
 * buffer, its size, bytes written, descending) -> status; without a key
 * buffer it stores the size of one key. */
typedef QVStatus (*QVESortCollateFn)(void *ctx, const void *values, size_t valsize, uint8_t *keys,
                                     size_t keysize, size_t *written, int descending);

/* One key: 64 bytes, zero but for these fields. */
typedef struct QVESortKey {
    uint32_t offset;          /*  0: of the value in the record */
    uint32_t length;          /*  4: bytes of the value's place */
    uint32_t kind;            /*  8: QVESORT_KEY_* */
    uint8_t descending;       /* 12: 1 sorts the key descending */
    uint8_t r0[3];
    uint32_t indOffset;       /* 16: of the indicator in the record */
    uint32_t indWidth;        /* 20: 1, 2, 4 or 8; 0 for none */
    uint8_t r1[8];
    QVESortCollateFn collate; /* 32: QVESORT_KEY_COLLATE only */
    uint8_t r2[20];
    uint32_t encoding;        /* 60: QVESORT_KEY_TEXT only */
} QVESortKey;

/* Sorter parameters: 184 bytes, zero but for these fields. */
typedef struct QVESortParms {
    QVJournal *jnl;           /*  0: where the sorter reports, or null */
    uint8_t r0[16];
    uint64_t memLimit;        /* 24: bytes the sorter may hold before it spills; 0: 256 MiB */
    uint32_t inputs;          /* 32: 1 */
    uint32_t inRecordLength;  /* 36 */
    uint32_t outRecordLength; /* 40: the same as the input's */
    uint8_t unique;           /* 44: 0 keeps records with equal keys */
    uint8_t r1;
    uint8_t unstable;         /* 46: 0 keeps equal records in input order */
    uint8_t r2[13];
    uint32_t batchRecords;    /* 60: records a batch holds at most (0 counts as 1) */
    uint8_t r3[120];
} QVESortParms;

/* One block of input records: 24 bytes. */
typedef struct QVESortInput {
    uint32_t count;           /*  0: records at data */
    uint32_t r0;
    const void *data;         /*  8: count records of inRecordLength bytes */
    uint32_t zero;            /* 16: 0 */
    uint32_t r1;
} QVESortInput;

/* Batch states */
#define QVESORT_BATCH_MORE    0u
#define QVESORT_BATCH_LAST    1u /* no batch follows */
#define QVESORT_BATCH_ABANDON 2u /* set by the caller before GiveBack: the read ends here */

/* A batch of sorted records, the sorter's until given back: 32 bytes. */
typedef struct QVESortBatch {
    uint32_t count;           /*  0: records in the batch */
    uint32_t r0;
    const void *first;        /*  8: the first record */
    uint32_t state;           /* 16: QVESORT_BATCH_* */
    uint32_t r1;
    uint64_t stride;          /* 24: bytes from one record to the next */
} QVESortBatch;

/* End of the input: complete or abandoned. */
#define QVESORT_END_INPUT   0
#define QVESORT_ABANDON     1

typedef struct QVESorter QVESorter;
typedef struct QVESortSession QVESortSession;
typedef struct QVESorterOps {
    /* 0, or QV_INVALID for a key the sorter cannot order; after Init. */
    QVStatus (*AddKey)(QVESorter *s, const QVESortKey *key);
    /* The key set is complete: QV_INVALID when a key lies outside the record. */
    QVStatus (*EndKeys)(QVESorter *s);
    /* Work areas made: 0 or QV_NOMEM. */
    QVStatus (*Init)(QVESorter *s);
    /* The one input session: 0, or QV_INVALID before Init or a second time. */
    QVStatus (*OpenInput)(QVESorter *s, QVESortSession **session);
    /* Adds a block's records: 0, QV_NOMEM, QV_IOERROR (a run could not be
     * written), QV_INVALID (a key's value the sorter cannot read). */
    QVStatus (*Add)(QVESortSession *session, const QVESortInput *block);
    /* QVESORT_END_INPUT or QVESORT_ABANDON; the session is gone after it.
     * 0, or the status of the last run's sort or write. */
    QVStatus (*End)(QVESortSession *session, int32_t how);
    /* The next batch: 0 with *batch, QV_INVALID before the input ended or
     * while a batch is out, QV_NOMEM, QV_IOERROR. */
    QVStatus (*NextBatch)(QVESorter *s, QVESortBatch **batch);
    /* Gives a batch back; a state of QVESORT_BATCH_ABANDON ends the read. */
    QVStatus (*GiveBack)(QVESorter *s, QVESortBatch *batch);
    /* Frees everything, temporary files included: 0, or the first failure
     * the sorter met. */
    QVStatus (*Destroy)(QVESorter *s);
} QVESorterOps;
struct QVESorter {
    const QVESorterOps *ops;
};
struct QVESortSession {
    const QVESorterOps *ops;
    QVESorter *sorter;
};

typedef struct QVESortFactory QVESortFactory;
typedef struct QVESortFactoryOps {
    /* A new sorter, or null with *status (QV_INVALID for bad parameters,
     * QV_NOMEM). */
    QVESorter *(*Create)(QVESortFactory *f, const QVESortParms *parms, QVJournal *jnl, QVStatus *status);
} QVESortFactoryOps;
struct QVESortFactory {
    const QVESortFactoryOps *ops;
};

#ifdef __cplusplus
static_assert(sizeof(QVESortKey) == 64 && offsetof(QVESortKey, indOffset) == 16 &&
                  offsetof(QVESortKey, collate) == 32 && offsetof(QVESortKey, encoding) == 60,
              "a sort key is 64 bytes");
static_assert(sizeof(QVESortParms) == 184 && offsetof(QVESortParms, memLimit) == 24 &&
                  offsetof(QVESortParms, inRecordLength) == 36 && offsetof(QVESortParms, unique) == 44 &&
                  offsetof(QVESortParms, unstable) == 46 && offsetof(QVESortParms, batchRecords) == 60,
              "the sort parameters are 184 bytes");
static_assert(sizeof(QVESortInput) == 24 && offsetof(QVESortInput, data) == 8, "an input block record is 24 bytes");
static_assert(sizeof(QVESortBatch) == 32 && offsetof(QVESortBatch, state) == 16 &&
                  offsetof(QVESortBatch, stride) == 24,
              "a batch record is 32 bytes");
}
#endif
#endif
