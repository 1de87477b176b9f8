// The sort thread's pass-through road alone, until the sort thread is in:
// every block of the threads goes on to the parent unchanged.
#include "runtime/threads/sort_thread.h"

#include <qvkernel/qvequ.h>
#include <qvkernel/qvesqlb.h>

#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "host/host.h"

extern "C" {

// A null block is accepted and ignored; otherwise the block's own Release is called and its
// metadata is left untouched.
void qved_releaseBlock(void *block)
{
    if (auto *b = static_cast<QVESQLBBlock *>(block))
        b->Release(b);
}

// Runs as the cleanup handler that qved_sortThread registers, so the normal return there needs no
// Close of its own.
QVStatus qved_sortThreadCleanup(QVTask *, void *context)
{
    auto *ctx = static_cast<VEXA_SORTCTX *>(context);
    ctx->set->writeQueue->ops->Close(ctx->set->writeQueue, QVEQU_ANY_WRITER);
    return 0;
}

QVStatus qved_sortThread(void *context)
{
    auto *ctx = static_cast<VEXA_SORTCTX *>(context);
    VEXA_THREADSET *set = ctx->set;
    // Without a registered handler nothing else would close the write queue for this thread, so
    // the failure path closes it here before returning.
    if (Exported_QVHandle->SetCleanupHandler(qved_sortThreadCleanup, ctx) != 0) {
        set->writeQueue->ops->Close(set->writeQueue, QVEQU_ANY_WRITER);
        return VEXA_THREAD_FAILED;
    }
    uint32_t kind = 0;
    void *item = nullptr;
    // Ends at the first Get that does not return 0. A block the write queue refuses still belongs
    // to this thread, so it is released, and the loop keeps emptying the block queue.
    while (set->blockQueue->ops->Get(set->blockQueue, &kind, &item, QVEQU_WAIT) == 0)
        if (set->writeQueue->ops->Put(set->writeQueue, kind, item, QVEQU_WAIT) != 0)
            qved_releaseBlock(item);
    return 0;
}

QVStatus qved_createSortThread(VEXA_THREADSET *set)
{
    auto *ctx = reinterpret_cast<VEXA_SORTCTX *>(set->sortContext);
    // A repeated call for the same set succeeds without starting a second thread.
    if (ctx->thread)
        return 0;
    // Set before the thread is created, because qved_sortThread reads it as soon as it starts.
    ctx->set = set;
    ctx->exitEvent = Exported_QVHandle->EventCreate(QVEVENT_MANUAL_RESET, "YALD sort thread exit event");
    if (!ctx->exitEvent) {
        qvedOutputErr(set->vexa, VEXA_MSG_SORT_NOMEM);
        return VEXA_MSG_SORT_NOMEM;
    }
    ctx->thread = Exported_QVHandle->ThreadCreateEx(qved_sortThread, ctx, QVTHREAD_JOINED, ctx->exitEvent,
                                                    "YALD sort thread");
    if (!ctx->thread) {
        qvedOutputErr(set->vexa, VEXA_MSG_SORT_THREAD);
        return VEXA_MSG_SORT_THREAD;
    }
    return 0;
}

} // extern "C"
