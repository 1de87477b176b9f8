// Locks: exclusive acquisition is recursive for its holder; shared
// acquisitions by several threads coexist.  The holder of the exclusive
// lock may also acquire it shared (counted as one more exclusive hold).
// A shared holder asking for the exclusive lock waits for itself: callers
// never upgrade.
#include "kernel.h"

#include <pthread.h>
#include <stdlib.h>

namespace {

struct Lock {
    QVLock base;
    pthread_mutex_t m;
    pthread_cond_t cv;
    bool owned;
    pthread_t owner;
    int32_t depth;  // exclusive holds by the owner
    int32_t shared; // shared holds
};

bool mine(const Lock *l) { return l->owned && pthread_equal(l->owner, pthread_self()); }

QVStatus lock_acquire(QVLock *lock, int mode)
{
    Lock *l = (Lock *)lock;
    if (mode != QVLOCK_EXCLUSIVE && mode != QVLOCK_SHARED)
        return QV_INVALID;
    pthread_mutex_lock(&l->m);
    if (mine(l)) {
        l->depth++;
    } else if (mode == QVLOCK_EXCLUSIVE) {
        while (l->owned || l->shared > 0)
            pthread_cond_wait(&l->cv, &l->m);
        l->owned = true;
        l->owner = pthread_self();
        l->depth = 1;
    } else {
        while (l->owned)
            pthread_cond_wait(&l->cv, &l->m);
        l->shared++;
    }
    pthread_mutex_unlock(&l->m);
    return QV_OK;
}

QVStatus lock_release(QVLock *lock)
{
    Lock *l = (Lock *)lock;
    QVStatus rc = QV_OK;
    pthread_mutex_lock(&l->m);
    if (mine(l)) {
        if (--l->depth == 0) {
            l->owned = false;
            pthread_cond_broadcast(&l->cv);
        }
    } else if (l->shared > 0 && !l->owned) {
        if (--l->shared == 0)
            pthread_cond_broadcast(&l->cv);
    } else {
        rc = QV_INVALID; // the caller holds nothing
    }
    pthread_mutex_unlock(&l->m);
    return rc;
}

void lock_destroy(QVLock *lock)
{
    if (!lock)
        return;
    Lock *l = (Lock *)lock;
    pthread_mutex_destroy(&l->m);
    pthread_cond_destroy(&l->cv);
    free(l);
}

const QVLockOps kLockOps = {lock_acquire, lock_release, lock_destroy};

} // namespace

QVLock *qvk_LockCreate(const QVLockParms *parms, QVJournal *jnl, const char *name)
{
    Lock *l = (Lock *)calloc(1, sizeof(Lock));
    if (!l)
        return nullptr;
    l->base.ops = &kLockOps;
    pthread_mutex_init(&l->m, nullptr);
    pthread_cond_init(&l->cv, nullptr);
    if (parms && (parms->flags & QVLOCK_HELD)) {
        l->owned = true;
        l->owner = pthread_self();
        l->depth = 1;
    }
    return &l->base;
}
