/*
 * qvequ.h - the queue extension "qvequ": bounded blocking queues of
 * (kind, item) pairs with a writer count.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEQU", which answers the queue factory.  Put blocks while the
 * queue is full, Get while it is empty; once every writer has closed, Get
 * drains what is left and then answers QV_CLOSED.  A blocked call also ends
 * (QV_CANCELLED) when the calling thread's task is asked to stop.  Every
 * operation may be called from any thread.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEQU_H
#define QVKERNEL_QVEQU_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEQU_EXT_NAME "qvequ"
#define QVEQU_INTERFACE "QVEQU"
#define QVEQU_MAJOR 1
#define QVEQU_MINOR 1
#define QVEQU_REVISION 0

/* Item kinds the system puts into its queues. */
#define QVEQU_ITEM_BLOCK 0x100u /* a row block */
#define QVEQU_ITEM_QUEUE 0x200u /* an inner queue */

/* Kind flags of the creation record. */
#define QVEQU_KIND_ONE_READER 0x01u
#define QVEQU_KIND_ONE_WRITER 0x02u
#define QVEQU_KIND_BASE       0x10u /* always set */

/* Put and Get: wait for room or for an item (1), or answer QV_TIMEOUT at
 * once (0). */
#define QVEQU_WAIT   1
#define QVEQU_NOWAIT 0

/* Close: the writer that closes; QVEQU_ANY_WRITER is any one of them. */
#define QVEQU_ANY_WRITER (-1)

/* Creation record: 72 bytes, zero but for these fields. */
typedef struct QVEQUParms {
    uint32_t writers;      /*  0: writers that must close; 0 counts as 1 */
    uint32_t depth;        /*  4: items the queue holds; 0 counts as 1 */
    uint32_t reserved0[2]; /*  8 */
    uint32_t kind;         /* 16: QVEQU_KIND_* */
    uint32_t reserved1[13];
} QVEQUParms;

#ifdef __cplusplus
static_assert(sizeof(QVEQUParms) == 72, "the queue creation record is 72 bytes");
#else
_Static_assert(sizeof(QVEQUParms) == 72, "the queue creation record is 72 bytes");
#endif

typedef struct QVEQUQueue QVEQUQueue;
typedef struct QVEQUQueueOps {
    /* 0, QV_CLOSED (every writer has closed), QV_TIMEOUT or QV_CANCELLED. */
    QVStatus (*Put)(QVEQUQueue *q, uint32_t kind, void *item, int32_t wait);
    /* 0 with *kind and *item, QV_CLOSED at the end, QV_TIMEOUT or QV_CANCELLED. */
    QVStatus (*Get)(QVEQUQueue *q, uint32_t *kind, void **item, int32_t wait);
    /* One writer is done; QV_CLOSED when every writer has closed already. */
    QVStatus (*Close)(QVEQUQueue *q, int32_t writer);
    /* Items still queued are dropped, not released. */
    void (*Destroy)(QVEQUQueue *q);
} QVEQUQueueOps;
struct QVEQUQueue {
    const QVEQUQueueOps *ops;
};

typedef struct QVEQUFactory QVEQUFactory;
typedef struct QVEQUFactoryOps {
    /* A new queue; name is for diagnostics and may be null; the journal
     * may be null.  Null when memory ran out. */
    QVEQUQueue *(*Create)(QVEQUFactory *f, const QVEQUParms *parms, QVJournal *jnl,
                          const char *name);
} QVEQUFactoryOps;
struct QVEQUFactory {
    const QVEQUFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
