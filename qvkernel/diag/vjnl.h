/*
 * vjnl.h - the virtual journal: an object that looks like a kernel journal
 * (its first member is a journal operations table in the kernel's slot
 * order) and forwards every operation to a backing kernel journal and, for
 * the operations its owner chooses, to a table of callbacks.
 *
 * Built into the kernel as well as into vexa: depends only on the kernel's
 * public interface.
 */
#ifndef VEXA_HOST_VJNL_H
#define VEXA_HOST_VJNL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VJnl VJnl;
typedef struct VJnlCallbacks VJnlCallbacks;

/* Callback table; any entry may be null.  Register is called with a new or
 * adopted backing journal and with null when the virtual journal lets it
 * go; the others receive the forwarded operation's arguments. */
struct VJnlCallbacks {
    QVStatus (*Register)(VJnlCallbacks *cb, QVJournal *backing);
    QVStatus (*Flush)(VJnlCallbacks *cb);
    QVStatus (*MessageToJnl)(VJnlCallbacks *cb, int32_t level, QVStatus code, const QVChar *fmt,
                             va_list args);
    QVStatus (*StatusToJnl)(VJnlCallbacks *cb, int32_t level, QVStatus status, va_list args);
    QVStatus (*Concat)(VJnlCallbacks *cb, void *arg, uint8_t flag);
    int (*HasData)(VJnlCallbacks *cb);
    QVStatus (*Config)(VJnlCallbacks *cb, int32_t option, void *value, void *reserved);
};

/* vjnl_Create flags */
#define VJNL_NO_BACKING   0x2u /* never a backing journal: forwarding goes to the callbacks only */
#define VJNL_LAZY_BACKING 0x4u /* create the owned backing journal when first needed */

typedef struct VJnlCreateBlock {
    QVJournalParms jnlParms; /* copied; used whenever the backing journal is created */
    VJnlCallbacks *cb;       /* required */
    QVPool *pool;            /* null: the virtual journal makes a pool of its own */
    uint32_t flags;          /* VJNL_NO_BACKING, VJNL_LAZY_BACKING */
} VJnlCreateBlock;

/* Backing modes, fixed at creation. */
#define VJNL_MODE_NONE    0 /* no backing journal ever */
#define VJNL_MODE_OWNED   1 /* the virtual journal makes its backing journal */
#define VJNL_MODE_ADOPTED 2 /* the backing journal is given through RegisterJnlP */

struct VJnl {
    QVJournal base;          /* base.ops points at `slots` */
    char eye[4];             /* "nevo" */
    const char *name;
    QVJournalOps slots;      /* plain or forwarding form of each operation */
    void *empty[2];
    QVStatus (*RegisterJnlP)(VJnl *v, QVJournal *backing);
    VJnlCallbacks *cb;
    QVJournalParms jnlParms; /* the copy */
    QVJournal *backing;
    QVPool *pool;
    QVLock *lock;            /* "VJnl Lock", or null */
    uint8_t ownsPool;
    uint8_t ownedBacking;    /* owned-backing mode */
    uint8_t noBacking;       /* no-backing mode */
    uint8_t madeBacking;     /* the current backing journal was made here (and is destroyed here) */
    QVHandle *h;             /* the handle table given at creation */
};

/* Makes a virtual journal, or null; failures are written at level 4 to the
 * report journal when one is given.  The creation block is not changed. */
VJnl *vjnl_Create(QVHandle *h, const VJnlCreateBlock *block, QVJournal *report, const char *name);

#ifdef __cplusplus
}
#endif
#endif
