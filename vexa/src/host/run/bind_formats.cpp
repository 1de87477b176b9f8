/*
 * bind_formats.cpp - the run's table of the program's format records.
 */
#include "host/run/bind_formats.h"

#include "core/format_ref.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "core/vexac_static_exec.h"

namespace {

// The format records of the instance's format scope, each at its index.
void fill(const htbl *formats, VEXAC_FORMAT **row, uint32_t count, uint32_t threads)
{
    // Each thread owns a run of count entries. With count 3 and two threads, the format numbered 1
    // is stored at entries 1 and 4.
    for (uint32_t b = 0; b < formats->nbuckets; b++) {
        for (Sym *s = formats->buckets[b]; s; s = s->next) {
            auto *f = static_cast<VEXAC_FORMAT *>(s->info);
            // A number outside 0 to count - 1 would land in another thread's entries or beyond the
            // table, so such a record is skipped and its entry keeps the null of the zero fill.
            if (!f || f->number < 0 || uint32_t(f->number) >= count) continue;
            // The format records are only read while the run formats
            // values: every thread shares the instance's record.
            for (uint32_t t = 0; t < threads; t++) row[t * count + uint32_t(f->number)] = f;
        }
    }
}

} // namespace

extern "C" void qved_bind_vexa_fmt(void *gcbp, void *instance)
{
    auto *vexa = static_cast<VEXA_INT *>(instance);
    auto *gcb = static_cast<VEXAC_EXEC *>(gcbp);
    const htbl *formats = vexa ? vexa->formatScope : nullptr;
    if (!formats || formats->nsyms == 0 || !gcb) {
        qvedOutputErr(vexa, VEXA_MSG_FORMATS_UNBOUND);
        return;
    }
    VEXA_THREADSET *set = gcb->thread ? gcb->thread->set : nullptr;
    const int k = set ? 1 : 0;
    // A set that reports no threads still gets one run of entries, so the size is not zero.
    const uint32_t threads = set && set->n > 0 ? uint32_t(set->n) : 1;
    VEXAC_STATIC_EXEC *shared = &vexa->staticExec;
    QVLock *lock = set ? set->lock : nullptr;
    if (lock && lock->ops->Acquire(lock, QVLOCK_EXCLUSIVE) != QV_OK) {
        qvedOutputErr(vexa, VEXA_MSG_FORMATS_UNBOUND);
        return;
    }
    // One table serves all threads of a set, so a thread that finds it set has only the lock to
    // give back.
    if (!shared->fmtarr[k]) {
        const uint32_t count = formats->nsyms;
        size_t bytes = sizeof(VEXAC_FORMAT *) * size_t(count) * threads;
        auto *row = static_cast<VEXAC_FORMAT **>(vexa->pool->ops->Alloc(vexa->pool, bytes, QVM_ZERO));
        if (row) {
            // The table is filled before its pointer is stored in the static block.
            fill(formats, row, count, threads);
            shared->fmtarr[k] = row;
        } else {
            // This path does not return early, because the lock still has to be released below.
            qvedOutputErr(vexa, VEXA_MSG_FORMATS_UNBOUND);
        }
    }
    if (lock) lock->ops->Release(lock);
}

extern "C" void qved_releaseFormatBinding(VEXA_INT *vexa)
{
    if (!vexa) return;
    for (VEXAC_FORMAT **&row : vexa->staticExec.fmtarr) {
        // Only the table goes back to the pool; the records it points at are left alone. Clearing
        // the pointer makes the next bind build a new table.
        if (row && vexa->pool) vexa->pool->ops->Free(vexa->pool, row);
        row = nullptr;
    }
}
