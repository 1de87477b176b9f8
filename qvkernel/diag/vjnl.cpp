/*
 * vjnl.cpp - the virtual journal.
 *
 * Every operation but Destroy runs under the virtual journal's lock, when it
 * has one.  The plain form of an operation passes it to the backing journal;
 * the forwarding form passes it to the backing journal first and then to the
 * callback table.  A backing journal that a caller registered belongs to the
 * caller: the virtual journal destroys only the ones it made.
 */
#include "vjnl.h"

#include <string.h>

static VJnl *self(QVJournal *j)
{
    return (VJnl *)j;
}

static void lockV(VJnl *v)
{
    if (v->lock != nullptr)
        v->lock->ops->Acquire(v->lock, QVLOCK_EXCLUSIVE);
}

static void unlockV(VJnl *v)
{
    if (v->lock != nullptr)
        v->lock->ops->Release(v->lock);
}

static QVStatus reportStatus(QVJournal *report, QVStatus status, ...)
{
    if (report == nullptr)
        return 0;
    va_list ap;
    va_start(ap, status);
    QVStatus st = report->ops->StatusToJnl(report, 4, status, ap);
    va_end(ap);
    return st;
}

/* Forgets the backing journal, destroying it when it was made here. */
static void dropBacking(VJnl *v)
{
    if (v->backing != nullptr && v->madeBacking)
        v->backing->ops->Destroy(v->backing);
    v->backing = nullptr;
    v->madeBacking = 0;
}

static QVJournal *makeBacking(VJnl *v)
{
    return v->h->JournalCreate(&v->jnlParms, 0, "VJnl Backing Journal");
}

/* The backing journal, made on first need in owned-backing mode.  Answers
 * 0x803fc009 when there is none to be had. */
static QVStatus backingOf(VJnl *v, QVJournal **out)
{
    *out = v->backing;
    if (v->backing != nullptr)
        return 0;
    if (v->noBacking || !v->ownedBacking)
        return QV_NOWAITOBJ;
    QVJournal *j = makeBacking(v);
    if (j == nullptr)
        return QV_NOMEM;
    if (v->cb->Register != nullptr) {
        QVStatus st = v->cb->Register(v->cb, j);
        if (st != 0) {
            j->ops->Destroy(j);
            return st;
        }
    }
    v->backing = j;
    v->madeBacking = 1;
    *out = j;
    return 0;
}

/* The backing journal for a forwarding form: in no-backing mode the
 * operation goes straight to the callback. */
static QVStatus forwardBacking(VJnl *v, QVJournal **out)
{
    QVStatus st = backingOf(v, out);
    if (st != 0 && v->noBacking) {
        *out = nullptr;
        return 0;
    }
    return st;
}

/* ---- plain forms ---------------------------------------------------------- */

#define VJNL_PLAIN(call)                                       \
    VJnl *v = self(j);                                         \
    lockV(v);                                                  \
    QVJournal *b;                                              \
    QVStatus st = backingOf(v, &b);                            \
    if (st == 0)                                               \
        st = call;                                             \
    unlockV(v);                                                \
    return st

static QVStatus vjnlFlush(QVJournal *j)
{
    VJNL_PLAIN(b->ops->Flush(b));
}

static QVStatus vjnlMessageToBuf(QVJournal *j, const QVChar *fmt, size_t fmtlen, QVChar *buf,
                                 size_t cap, size_t *len, va_list args)
{
    VJNL_PLAIN(b->ops->MessageToBuf(b, fmt, fmtlen, buf, cap, len, args));
}

static QVStatus vjnlMessageToJnl(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt,
                                 va_list args)
{
    VJNL_PLAIN(b->ops->MessageToJnl(b, level, code, fmt, args));
}

static QVStatus vjnlStatusToBuf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap,
                                size_t *len, va_list args)
{
    VJNL_PLAIN(b->ops->StatusToBuf(b, status, buf, cap, len, args));
}

static QVStatus vjnlStatusToJnl(QVJournal *j, int32_t level, QVStatus status, va_list args)
{
    VJNL_PLAIN(b->ops->StatusToJnl(b, level, status, args));
}

static QVStatus vjnlConcat(QVJournal *j, void *arg, uint8_t flag)
{
    VJNL_PLAIN(b->ops->Concat(b, arg, flag));
}

static QVStatus vjnlTee(QVJournal *j, void *a, void *c)
{
    VJNL_PLAIN(b->ops->Tee(b, a, c));
}

static QVStatus vjnlConfig(QVJournal *j, int32_t option, void *value, void *)
{
    VJNL_PLAIN(b->ops->Config(b, option, value, nullptr));
}

static int vjnlHasData(QVJournal *j)
{
    VJnl *v = self(j);
    lockV(v);
    QVJournal *b;
    int has = backingOf(v, &b) == 0 && b->ops->HasData(b);
    unlockV(v);
    return has;
}

/* ---- forwarding forms ------------------------------------------------------ */

/* The backing journal's operation first; on success the callback's. */
#define VJNL_FORWARD(backingCall, callbackCall)                \
    VJnl *v = self(j);                                         \
    lockV(v);                                                  \
    QVJournal *b;                                              \
    QVStatus st = forwardBacking(v, &b);                       \
    if (st == 0 && b != nullptr)                               \
        st = backingCall;                                      \
    if (st == 0)                                               \
        st = callbackCall;                                     \
    unlockV(v);                                                \
    return st

static QVStatus vjnlFlushX(QVJournal *j)
{
    VJNL_FORWARD(b->ops->Flush(b), v->cb->Flush(v->cb));
}

/* Calls a backing journal's operation with its own copy of the argument
 * list, which the callback then reads again. */
template <typename Op, typename... Args>
static QVStatus withCopy(Op op, va_list args, Args... before)
{
    va_list copy;
    va_copy(copy, args);
    QVStatus st = op(before..., copy);
    va_end(copy);
    return st;
}

static QVStatus vjnlMessageToJnlX(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt,
                                  va_list args)
{
    VJNL_FORWARD(withCopy(b->ops->MessageToJnl, args, b, level, code, fmt),
                 v->cb->MessageToJnl(v->cb, level, code, fmt, args));
}

static QVStatus vjnlStatusToJnlX(QVJournal *j, int32_t level, QVStatus status, va_list args)
{
    VJNL_FORWARD(withCopy(b->ops->StatusToJnl, args, b, level, status),
                 v->cb->StatusToJnl(v->cb, level, status, args));
}

static QVStatus vjnlConcatX(QVJournal *j, void *arg, uint8_t flag)
{
    VJNL_FORWARD(b->ops->Concat(b, arg, flag), v->cb->Concat(v->cb, arg, flag));
}

static QVStatus vjnlConfigX(QVJournal *j, int32_t option, void *value, void *reserved)
{
    VJNL_FORWARD(b->ops->Config(b, option, value, nullptr), v->cb->Config(v->cb, option, value, reserved));
}

static int vjnlHasDataX(QVJournal *j)
{
    VJnl *v = self(j);
    lockV(v);
    QVJournal *b;
    int has = 0;
    if (forwardBacking(v, &b) == 0) {
        if (b != nullptr && b->ops->HasData(b))
            has = 1;
        else
            has = v->cb->HasData(v->cb);
    }
    unlockV(v);
    return has;
}

/* ---- registration and destruction ----------------------------------------- */

static QVStatus vjnlRegisterJnlP(VJnl *v, QVJournal *backing)
{
    if (v->cb->Register == nullptr)
        return QV_NOWAITOBJ;
    lockV(v);
    if (backing != nullptr && v->backing != nullptr) {
        QVStatus st = v->cb->Register(v->cb, nullptr);
        if (st != 0) {
            unlockV(v);
            return st;
        }
    }
    QVStatus st = v->cb->Register(v->cb, backing);
    QVJournal *kept = st == 0 ? backing : nullptr;
    if (v->backing != kept)
        dropBacking(v); /* a previous journal made here goes; a registered one stays its owner's */
    v->backing = kept;
    unlockV(v);
    return st;
}

/* Releases everything a virtual journal holds (also a half-made one). */
static void release(VJnl *v)
{
    if (v->backing != nullptr && v->cb != nullptr && v->cb->Register != nullptr)
        v->cb->Register(v->cb, nullptr);
    dropBacking(v);
    if (v->lock != nullptr)
        v->lock->ops->Destroy(v->lock);
    QVPool *pool = v->pool;
    if (v->ownsPool)
        pool->ops->Destroy(pool);
    else
        pool->ops->Free(pool, v);
}

static void vjnlDestroy(QVJournal *j)
{
    release(self(j));
}

/* ---- creation ------------------------------------------------------------------ */

static bool forwardsAnything(const VJnlCallbacks *cb)
{
    return cb->Flush != nullptr || cb->MessageToJnl != nullptr || cb->StatusToJnl != nullptr ||
           cb->Concat != nullptr || cb->HasData != nullptr || cb->Config != nullptr;
}

extern "C" VJnl *vjnl_Create(QVHandle *h, const VJnlCreateBlock *block, QVJournal *report,
                             const char *name)
{
    QVPool *pool = block->pool;
    bool ownsPool = false;
    if (pool == nullptr) {
        QVPoolParms pp;
        memset(&pp, 0, sizeof pp);
        pp.flags = 0x30020001u;
        pp.initsize = sizeof(VJnl);
        pp.jnl = report;
        pp.name = "VJnl Pool";
        pool = h->PoolCreate(&pp);
        if (pool == nullptr)
            return nullptr;
        ownsPool = true;
    }
    VJnl *v = (VJnl *)pool->ops->Alloc(pool, sizeof(VJnl), QVM_ZERO);
    if (v == nullptr) {
        if (ownsPool)
            pool->ops->Destroy(pool);
        return nullptr;
    }
    v->pool = pool;
    v->ownsPool = ownsPool;
    v->h = h;
    v->jnlParms = block->jnlParms;

    /* A creator that asks for a journal without a lock gets none; the lazy
     * flag is then read inverted (from a copy: the caller's block stays). */
    uint32_t flags = block->flags;
    if ((v->jnlParms.flags & 1u) != 0) {
        flags ^= VJNL_LAZY_BACKING;
    } else {
        QVLockParms lp;
        memset(&lp, 0, sizeof lp);
        v->lock = h->LockCreate(&lp, report, "VJnl Lock");
        if (v->lock == nullptr) {
            release(v);
            return nullptr;
        }
        v->jnlParms.flags |= 1u; /* the backing journal needs no lock of its own */
    }

    VJnlCallbacks *cb = block->cb;
    v->cb = cb;
    if (cb == nullptr || !forwardsAnything(cb)) {
        reportStatus(report, QV_NOTSUP);
        v->cb = nullptr;
        release(v);
        return nullptr;
    }
    if ((flags & VJNL_NO_BACKING) != 0) {
        v->noBacking = 1;
    } else if (cb->Register == nullptr || (flags & VJNL_LAZY_BACKING) != 0) {
        v->ownedBacking = 1;
        if ((flags & VJNL_LAZY_BACKING) == 0) {
            v->backing = makeBacking(v);
            if (v->backing == nullptr) {
                reportStatus(report, QV_NOMEM);
                release(v);
                return nullptr;
            }
            v->madeBacking = 1;
        }
    }

    v->base.ops = &v->slots;
    memcpy(v->eye, "nevo", 4);
    v->name = name;
    v->slots.Destroy = vjnlDestroy;
    v->slots.MessageToBuf = vjnlMessageToBuf;
    v->slots.StatusToBuf = vjnlStatusToBuf;
    v->slots.Tee = vjnlTee;
    v->slots.Flush = cb->Flush != nullptr ? vjnlFlushX : vjnlFlush;
    v->slots.MessageToJnl = cb->MessageToJnl != nullptr ? vjnlMessageToJnlX : vjnlMessageToJnl;
    v->slots.StatusToJnl = cb->StatusToJnl != nullptr ? vjnlStatusToJnlX : vjnlStatusToJnl;
    v->slots.Concat = cb->Concat != nullptr ? vjnlConcatX : vjnlConcat;
    v->slots.HasData = cb->HasData != nullptr ? vjnlHasDataX : vjnlHasData;
    v->slots.Config = cb->Config != nullptr ? vjnlConfigX : vjnlConfig;
    v->RegisterJnlP = vjnlRegisterJnlP;
    if (cb->Register != nullptr && v->backing != nullptr)
        cb->Register(cb, v->backing);
    return v;
}
