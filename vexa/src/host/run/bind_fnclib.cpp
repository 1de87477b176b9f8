/*
 * bind_fnclib.cpp - the run's prepared calls of host function-library
 * functions.  They live in the execution pool, with the module.
 */
#include "host/run/bind_fnclib.h"

#include <string.h>

#include "core/fnclib.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "core/vexac_static_exec.h"

namespace {

// Prepares, once per module and thread kind, the argument blocks through which host library calls
// are made. The bind entry point picks the row and the number of threads, takes the thread set's
// lock if there is one, finds the longest argument list and has one record filled per thread. The
// main program writes into the call sites' own blocks, while threads get copies sized from each
// site's argument count. The release function must run before the instance is bound again, since a
// row that is already set is kept.
size_t blockSize(const FNCPAR *p) { return sizeof(FNCPAR) + sizeof(FNCARG) * size_t(p->par[0].loc.argc); }

// The prepared calls of one thread: the sites' blocks (copied for threads),
// each text argument pointed at the thread's X_STRING of its position, and
// the thread named in `persist` for the functions that keep state per
// thread.
bool prepare(VEXA_INT *v, VEXAC_QVFNC *row, uint32_t nsites, uint32_t maxArgs, bool copy)
{
    QVPool *pool = v->execPool;
    // The zero fill matters: a call site without a block is skipped below, and its entry then
    // reads as null.
    row->fncpar = static_cast<FNCPAR **>(pool->ops->Alloc(pool, sizeof(FNCPAR *) * nsites, QVM_ZERO));
    // Arguments count from 1, hence the extra string: with maxArgs 3 there are four, and arguments
    // 1 to 3 use xstr[1] to xstr[3]. The sites of one thread share these strings by position.
    row->xstr = static_cast<X_STRING *>(pool->ops->Alloc(pool, sizeof(X_STRING) * (maxArgs + 1), QVM_ZERO));
    if (!row->fncpar || !row->xstr) return false;
    for (uint32_t i = 0; i < nsites; i++) {
        FNCPAR *site = v->fnclibSites[i];
        if (!site) continue;
        FNCPAR *p = site;
        // The lines below write thread-specific pointers into the block, so threads cannot share
        // one.
        if (copy) {
            p = static_cast<FNCPAR *>(pool->ops->Alloc(pool, blockSize(site), QVM_ZERO));
            if (!p) return false;
            memcpy(p, site, blockSize(site));
        }
        p->persist = row;
        // par[0] holds the argument count itself, so the arguments run from 1 to argc inclusive.
        for (long j = 1; j <= p->par[0].loc.argc; j++)
            if (p->par[j].type & FNCARG_TEXT) p->par[j].loc.tloc = &row->xstr[j];
        row->fncpar[i] = p;
    }
    return true;
}

} // namespace

extern "C" void qved_bind_vexa_qvfnc(void *gcbp, void *instance)
{
    auto *vexa = static_cast<VEXA_INT *>(instance);
    auto *gcb = static_cast<VEXAC_EXEC *>(gcbp);
    if (!vexa || !gcb || !vexa->fnclibSites || vexa->fnclibSiteCount == 0 || !vexa->execPool) {
        qvedOutputErr(vexa, VEXA_MSG_FNCLIB_UNBOUND);
        return;
    }
    VEXA_THREADSET *set = gcb->thread ? gcb->thread->set : nullptr;
    const int k = set ? 1 : 0;
    const uint32_t threads = set && set->n > 0 ? uint32_t(set->n) : 1;
    QVLock *lock = set ? set->lock : nullptr;
    if (lock && lock->ops->Acquire(lock, QVLOCK_EXCLUSIVE) != QV_OK) {
        qvedOutputErr(vexa, VEXA_MSG_FNCLIB_UNBOUND);
        return;
    }
    VEXAC_STATIC_EXEC *shared = &vexa->staticExec;
    // Tested with the lock held, so the first thread to arrive builds the rows for the whole set
    // and later ones find them ready.
    if (!shared->qvfncarr[k]) {
        const uint32_t nsites = vexa->fnclibSiteCount;
        uint32_t maxArgs = 0;
        for (uint32_t i = 0; i < nsites; i++)
            if (FNCPAR *p = vexa->fnclibSites[i]; p && uint32_t(p->par[0].loc.argc) > maxArgs)
                maxArgs = uint32_t(p->par[0].loc.argc);
        QVPool *pool = vexa->execPool;
        auto *rows = static_cast<VEXAC_QVFNC *>(pool->ops->Alloc(pool, sizeof(VEXAC_QVFNC) * threads, QVM_ZERO));
        bool ok = rows != nullptr;
        // The first failure ends the loop, and the row is then left null instead of pointing at
        // half-prepared records.
        for (uint32_t t = 0; ok && t < threads; t++) ok = prepare(vexa, &rows[t], nsites, maxArgs, k == 1);
        if (ok)
            shared->qvfncarr[k] = rows;
        else
            qvedOutputErr(vexa, VEXA_MSG_FNCLIB_UNBOUND);
    }
    if (lock) lock->ops->Release(lock);
}

extern "C" void qved_releaseFnclibBinding(VEXA_INT *vexa)
{
    if (!vexa) return;
    for (VEXAC_QVFNC *&row : vexa->staticExec.qvfncarr) row = nullptr;
    vexa->staticExec.vexa_fnch = nullptr;
}
