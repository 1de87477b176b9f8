/*
 * pelto_hostext.h - what the reader uses of the kernel's ordered-set
 * extension "qveavl" (interface "QVEAVL"): trees of caller-owned records
 * that begin with two link words (next and previous in key order) and carry
 * their key at a fixed offset.  The reader keys its trees on names
 * (key kind 14: a QVChar text and its 64-bit length).
 *
 * The layout is the extension's; the reader names it here so that it
 * depends only on these few operations.
 */
#ifndef VEXA_PELTO_PELTO_HOSTEXT_H
#define VEXA_PELTO_PELTO_HOSTEXT_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/qvk.h>
#include <qvkernel/qvvmove.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELTO_TREE_EXT_NAME "qveavl"
#define PELTO_TREE_INTERFACE "QVEAVL"
#define PELTO_TREE_KEY_NAME 14
#define PELTO_TREE_PRESENT 1u

#define PELTO_QUEUE_EXT_NAME "qvequ"
#define PELTO_QUEUE_INTERFACE "QVEQU"
#define PELTO_MOVER_EXT_NAME "qvevp"
#define PELTO_MOVER_INTERFACE "QVEVP"

/* The two link words at the start of every record. */
typedef struct PeltoTreeLinks {
    void *next;
    void *prev;
} PeltoTreeLinks;

/* Creation block: linked, key offset, key kind, unique. */
typedef struct PeltoTreeParms {
    uint32_t linked;
    uint32_t keyOffset;
    uint32_t keyKind;
    uint32_t unique;
} PeltoTreeParms;

typedef struct PeltoTree PeltoTree;
typedef struct PeltoTreeOps {
    QVStatus (*Insert)(PeltoTree *t, void *record, void **existing); /* 0 or PELTO_TREE_PRESENT */
    void *(*Find)(PeltoTree *t, const void *key);
    void *(*First)(PeltoTree *t);
    void *(*Last)(PeltoTree *t);
    QVStatus (*Remove)(PeltoTree *t, void *record);
    int64_t (*Count)(PeltoTree *t);
    void (*Destroy)(PeltoTree *t);
} PeltoTreeOps;
struct PeltoTree {
    const PeltoTreeOps *ops;
};

typedef struct PeltoTreeFactory PeltoTreeFactory;
typedef struct PeltoTreeFactoryOps {
    PeltoTree *(*Create)(PeltoTreeFactory *f, const PeltoTreeParms *parms, QVPool *pool,
                         const char *name);
} PeltoTreeFactoryOps;
struct PeltoTreeFactory {
    const PeltoTreeFactoryOps *ops;
};

/* ---- qvequ: bounded blocking queues of (kind, item) pairs ---------------- */

#define PELTO_ITEM_BLOCK 0x100u /* a row block */
#define PELTO_ITEM_QUEUE 0x200u /* an inner queue */
#define PELTO_QUEUE_KIND 0x13u  /* always 0x10, one writer 0x02, one reader 0x01 */
#define PELTO_QUEUE_WAIT 1
#define PELTO_QUEUE_ANY_WRITER (-1)

/* Creation record: 72 bytes, zero but for these fields. */
typedef struct PeltoQueueParms {
    uint32_t writers;
    uint32_t depth;
    uint32_t reserved0[2];
    uint32_t kind;
    uint32_t reserved1[13];
} PeltoQueueParms;

typedef struct PeltoQueue PeltoQueue;
typedef struct PeltoQueueOps {
    /* 0, QV_CLOSED, QV_TIMEOUT or QV_CANCELLED. */
    QVStatus (*Put)(PeltoQueue *q, uint32_t kind, void *item, int32_t wait);
    QVStatus (*Get)(PeltoQueue *q, uint32_t *kind, void **item, int32_t wait);
    QVStatus (*Close)(PeltoQueue *q, int32_t writer);
    void (*Destroy)(PeltoQueue *q);
} PeltoQueueOps;
struct PeltoQueue {
    const PeltoQueueOps *ops;
};

typedef struct PeltoQueueFactory PeltoQueueFactory;
typedef struct PeltoQueueFactoryOps {
    PeltoQueue *(*Create)(PeltoQueueFactory *f, const PeltoQueueParms *parms, QVJournal *jnl,
                          const char *name);
} PeltoQueueFactoryOps;
struct PeltoQueueFactory {
    const PeltoQueueFactoryOps *ops;
};

/* ---- row blocks of vexa's block generator ---------------------------------- */

typedef struct PeltoBlock PeltoBlock;
struct PeltoBlock {
    void (*Release)(PeltoBlock *b);
    uint64_t capacity;     /* bytes at data */
    uint64_t recordCount;
    uint64_t recordLength;
    void *data;
    void *meta;            /* never written by the reader */
};

typedef struct PeltoBlockGenerator PeltoBlockGenerator;
typedef struct PeltoBlockGeneratorOps {
    PeltoBlock *(*NewBuffer)(PeltoBlockGenerator *g);
    void (*Destroy)(PeltoBlockGenerator *g);
} PeltoBlockGeneratorOps;
struct PeltoBlockGenerator {
    const PeltoBlockGeneratorOps *ops;
    uint64_t recordLength;
    uint64_t capacity;
};

#ifdef __cplusplus
static_assert(sizeof(PeltoQueueParms) == 72, "the queue creation record is 72 bytes");
static_assert(offsetof(PeltoQueueParms, kind) == 16);
static_assert(offsetof(PeltoBlock, capacity) == 8 && offsetof(PeltoBlock, data) == 32 &&
                  sizeof(PeltoBlock) == 48,
              "the row block's fields");
}
#endif
#endif
