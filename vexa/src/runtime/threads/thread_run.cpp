// The threads of a thread set: the first `_thread` of a set makes what the
// threads share (the lock, the queues to and from the sort thread, the sort
// thread itself), each `_thread` starts one thread-program thread, whose
// body runs the program's execution block in the child instance; the
// threads' full row blocks go to the sort thread; `_endthreads` waits for
// every thread and fails the parent's run when one of them failed.
#include "runtime/threads/thread_set.h"

#include <csetjmp>
#include <cstring>

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

#include "core/vexa_int.h"
#include "core/program_records.h"
#include "host/host.h"
#include "runtime/qvedset.h"
#include "runtime/threads/sort_thread.h"

namespace {

constexpr QVChar kInit[] = {'i', 'n', 'i', 't'};
constexpr QVChar kTerm[] = {'t', 'e', 'r', 'm'};
constexpr QVChar kEpilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e'};

VexaLoadedProgram *programOf(const VEXA_THREADSET *set) { return static_cast<VexaLoadedProgram *>(set->program); }

VEXA_INT *childOf(const VEXA_THREADSET *set)
{
    VexaLoadedProgram *p = programOf(set);
    return p && p->kind == 1 ? p->child : nullptr;
}

int32_t depthOf(int32_t n) { return 2 * n > 4 ? 2 * n : 4; }

[[noreturn]] void failStart(VEXAC_EXEC *gcb, VEXA_INT *v, QVStatus code)
{
    qvedOutputErr(v, code);
    qved_ljmp_gcb(gcb, code);
    for (;;) {
    }
}

QVEQUQueue *makeQueue(VEXA_INT *v, int32_t writers, int32_t depth, uint32_t kind, QVJournal *jnl, const char *name)
{
    QVEQUParms p{};
    p.writers = uint32_t(writers);
    p.depth = uint32_t(depth);
    p.kind = kind;
    return v->qvequ ? v->qvequ->ops->Create(v->qvequ, &p, jnl, name) : nullptr;
}

// The one-time set-up of the set, on the parent's thread, before its
// first thread starts: nothing here changes while threads run.
void startSet(VEXAC_EXEC *gcb, VEXA_INT *v, VEXA_THREADSET *set)
{
    if (set->lock)
        return;
    QVLockParms lp{};
    set->lock = Exported_QVHandle->LockCreate(&lp, static_cast<QVJournal *>(gcb->jnlh), "YALD SHMEM LOCK");
    if (!set->lock)
        failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    if (!set->jnl)
        set->jnl = static_cast<QVJournal *>(gcb->jnlh);
    set->vexa = v;
    set->self = set;
    set->flags &= ~VEXA_TSET_ARGS_PASSED;
    const int32_t n = set->n > 0 ? set->n : 1;
    set->writeQueue = makeQueue(v, 1, depthOf(n), QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | QVEQU_KIND_ONE_READER,
                                set->jnl, "YALD Sorter Write Queue");
    uint32_t kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_READER | (n == 1 ? QVEQU_KIND_ONE_WRITER : 0u);
    set->blockQueue = makeQueue(v, n, depthOf(n), kind, set->jnl, "YALD Thread Block Sort Queue");
    if (!set->writeQueue || !set->blockQueue)
        failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    // The child hands its blocks to this set (a second SET FROM of the
    // same thread program runs after the first one ended).
    if (VEXA_INT *child = childOf(set)) {
        child->iface.setStoreBuffer(child, qved_threadBuffer, set);
        // The errors the threads report count for this set's run.
        __atomic_store_n(&child->runErrors, 0u, __ATOMIC_RELAXED);
    }
    QVStatus st = qved_createSortThread(set);
    if (st != 0)
        qved_ljmp_gcb(gcb, st);
}

// Every block a queue holds, released; with QVEQU_WAIT until every writer
// has closed it.  The queue itself stays.
void drain(QVEQUQueue *q, int32_t wait = QVEQU_NOWAIT)
{
    if (!q)
        return;
    uint32_t kind = 0;
    void *item = nullptr;
    while (q->ops->Get(q, &kind, &item, wait) == 0)
        if (kind == QVEQU_ITEM_BLOCK || kind == 0)
            qved_releaseBlock(item);
}

QVStatus waitForEnd(QVEvent *ev)
{
    QVTask *task = Exported_QVHandle->DefaultWait();
    int32_t which = 0;
    QVStatus st = 0;
    task->ops->Wait(task, 1, &ev, &which, QVWAIT_ANY, QVWAIT_INFINITE);
    if (ev->ops->ExitStatus(ev, &st) != 0)
        return VEXA_THREAD_EXIT_FAILED;
    return st;
}

// The result of one entry of the thread program: 0, 6 or a failure.
QVStatus runEntries(VEXA_INT *child, VEXAC_EXEC *gcb)
{
    QVStatus st = child->iface.execute(child, gcb, kInit, 4);
    if (st == VEXA_OK) {
        int32_t early = 0;
        st = child->iface.executeRunLoop(child, gcb, &early);
    }
    if (st == VEXA_DONE)
        return child->iface.execute(child, gcb, kTerm, 4);
    // The failure is reported at the line where it happened, not at the
    // epilogue's.
    const int32_t failedAt = gcb->line;
    if (!(gcb->flags & int32_t(VEXAC_EXEC_EPI_CALLED)))
        child->iface.execute(child, gcb, kEpilogue, 9);
    gcb->line = failedAt;
    return st == VEXA_OK ? VEXA_GENERIC : st;
}

bool succeeded(QVStatus st) { return st == VEXA_OK || st == VEXA_DONE; }

// A thread asked to stop (the caller's cancel, or the parent's end before
// the end of the rows) has not failed.
bool stopped(QVStatus st) { return st == VEXA_CANCEL; }

} // namespace

extern "C" {

void qved_thread(VEXAC_EXEC *gcb, void *instance, void *record)
{
    auto *v = static_cast<VEXA_INT *>(instance);
    auto *r = static_cast<VEXA_THREAD *>(record);
    if (!r || !r->set)
        return;
    VEXA_THREADSET *set = r->set;
    startSet(gcb, v, set);
    r->self = r;
    if (!r->exitEvent)
        r->exitEvent = Exported_QVHandle->EventCreate(QVEVENT_MANUAL_RESET, "YALD thread exit event");
    if (!r->argsEvent)
        r->argsEvent = Exported_QVHandle->EventCreate(QVEVENT_MANUAL_RESET, "YALD thread arguments event");
    if (!r->exitEvent || !r->argsEvent)
        failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    // Arguments passed before this thread started reach it too.
    if (set->flags & VEXA_TSET_ARGS_PASSED)
        r->argsEvent->ops->Post(r->argsEvent);
    VexaLoadedProgram *prog = programOf(set);
    QVThreadEntry entry = prog && prog->kind == 1 ? qved_runThread : reinterpret_cast<QVThreadEntry>(prog ? prog->start : nullptr);
    r->thread = entry ? Exported_QVHandle->ThreadCreateEx(entry, r, QVTHREAD_JOINED, r->exitEvent, "YALD thread program")
                      : nullptr;
    if (!r->thread) {
        const QVString *name = prog ? prog->name : nullptr;
        qvedOutputErr(v, VEXA_MSG_THREAD_CREATE, name ? int32_t(name->length) : 0, name ? name->text : nullptr);
        qved_ljmp_gcb(gcb, VEXA_MSG_THREAD_CREATE);
    }
}

QVStatus qved_runThread(void *record)
{
    auto *r = static_cast<VEXA_THREAD *>(record);
    VEXA_THREADSET *set = r->set;
    VEXA_INT *child = childOf(set);
    if (Exported_QVHandle->SetCleanupHandler(qved_threadCleanup, r) != 0) {
        set->blockQueue->ops->Close(set->blockQueue, r->threadId);
        return VEXA_THREAD_EXIT_FAILED;
    }
    Exported_QVHandle->SetExceptionHandler(qved_threadException, r);
    if (!child)
        return VEXA_THREAD_EXIT_FAILED;
    // Execution blocks of one instance are made and destroyed one at a time.
    VEXAC_EXEC *gcb = nullptr;
    set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE);
    QVStatus st = child->iface.createExec(child, &gcb, set->jnl, r);
    set->lock->ops->Release(set->lock);
    if (st != 0 || !gcb) {
        if (gcb) {
            set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE);
            child->iface.destroyExec(child, &gcb);
            set->lock->ops->Release(set->lock);
        }
        qvedOutputErr(set->vexa, VEXA_MSG_THREAD_FAILED, unsigned(st));
        return VEXA_THREAD_EXIT_FAILED;
    }
    r->gcb = gcb;
    qved_setThreadRunLine(&gcb->line);
    qved_setThreadRunSource(child->storedFrom);
    VEXAC_EXEC *volatile held = gcb;
    if (sigsetjmp(r->recovery, 1) != 0) {
        // An exception on the thread: its code is reported, the epilogue
        // gives back what the run holds.
        gcb = held;
        Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
        qved_setPackageRunLine(nullptr);
        qved_setPackageRunSource(nullptr);
        qvedOutputErr(set->vexa, QVStatus(r->status));
        if (!(gcb->flags & int32_t(VEXAC_EXEC_EPI_CALLED)))
            child->iface.execute(child, gcb, kEpilogue, 9);
        st = VEXA_THREAD_EXIT_FAILED;
    } else {
        st = runEntries(child, gcb);
        if (!succeeded(st) && !stopped(st)) {
            qvedOutputErr(set->vexa, VEXA_MSG_THREAD_FAILED, unsigned(st));
            st = VEXA_THREAD_EXIT_FAILED;
        }
    }
    Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
    qved_setThreadRunLine(nullptr);
    qved_setPackageRunLine(nullptr);
    qved_setPackageRunSource(nullptr);
    qved_setThreadRunSource(nullptr);
    r->gcb = nullptr;
    set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE);
    child->iface.destroyExec(child, &gcb);
    set->lock->ops->Release(set->lock);
    return st;
}

QVStatus qved_threadCleanup(QVTask *, void *record)
{
    auto *r = static_cast<VEXA_THREAD *>(record);
    if (r && r->set && r->set->blockQueue)
        r->set->blockQueue->ops->Close(r->set->blockQueue, r->threadId);
    return 0;
}

QVStatus qved_threadException(QVTask *, void *record, int32_t kind)
{
    if (kind == QVEXC_INTERRUPT || kind == QVEXC_TERMINATE)
        return QVEXC_PASS;
    auto *r = static_cast<VEXA_THREAD *>(record);
    r->status = int32_t(qved_hostExceptionCode(kind));
    siglongjmp(r->recovery, 1);
}

QVStatus qved_hostExceptionCode(int32_t kind)
{
    switch (kind) {
    case QVEXC_ACCESS: return VEXA_MSG_EXC_ACCESS;
    case QVEXC_ILLEGAL: return VEXA_MSG_EXC_ILLEGAL;
    case QVEXC_ARITH: return VEXA_MSG_EXC_ARITH;
    default: return VEXA_MSG_EXC_UNKNOWN;
    }
}

QVStatus qved_threadBuffer(void *setp, void *block)
{
    auto *set = static_cast<VEXA_THREADSET *>(setp);
    auto *b = static_cast<QVESQLBBlock *>(block);
    if (!b)
        return 0;
    if (b->recordCount == 0 || !set || !set->blockQueue) {
        qved_releaseBlock(b);
        return 0;
    }
    // A full queue waits for the sort thread; a stop request ends the wait
    // and the block goes back.
    if (set->blockQueue->ops->Put(set->blockQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT) != 0)
        qved_releaseBlock(b);
    return 0;
}

QVStatus qved_endThreads(void *setp, VEXAC_EXEC *gcb)
{
    auto *set = static_cast<VEXA_THREADSET *>(setp);
    if (!set)
        return 0;
    // The rows nobody reads go back, so that no thread waits on a full
    // queue; then the threads end.
    if (set->current) {
        qved_releaseBlock(set->current);
        set->current = nullptr;
    }
    drain(set->writeQueue);
    if (set->blockQueue != set->writeQueue)
        drain(set->blockQueue);
    bool failed = false;
    const int32_t n = set->n > 0 ? set->n : 1;
    for (int32_t i = 0; i < n; i++) {
        VEXA_THREAD *r = &set->records[i];
        if (!r->exitEvent || !r->argsEvent || !r->thread)
            continue;
        // A thread still waiting for its arguments gets none.
        r->argsEvent->ops->Post(r->argsEvent);
        while (r->exitEvent->ops->IsPosted(r->exitEvent) == 0) {
            drain(set->writeQueue);
            drain(set->blockQueue);
            QVEvent *ev = r->exitEvent;
            int32_t which = 0;
            QVTask *task = Exported_QVHandle->DefaultWait();
            task->ops->Wait(task, 1, &ev, &which, QVWAIT_ANY, 20);
        }
        if (waitForEnd(r->exitEvent) == VEXA_THREAD_EXIT_FAILED)
            failed = true;
    }
    auto *sortThread = static_cast<QVThread *>(set->sortContext[VEXA_SORT_THREAD]);
    auto *sortEnd = static_cast<QVEvent *>(set->sortContext[VEXA_SORT_EXIT_EVENT]);
    if (sortThread) {
        sortThread->ops->RequestStop(sortThread);
        drain(set->writeQueue, QVEQU_WAIT);
        // A sort that failed fails the run: the parent has seen only part
        // of the set.
        QVStatus st = sortEnd ? waitForEnd(sortEnd) : 0;
        if (st == VEXA_THREAD_EXIT_FAILED || st == VEXA_MSG_SORT_NOMEM)
            failed = true;
    }
    // A thread that was never started never ends its reads: the SET
    // statements of the thread program are ended here, so that their
    // readers let go of the database before the run ends.
    bool allStarted = true;
    for (int32_t i = 0; i < n; i++)
        allStarted = allStarted && set->records[i].thread;
    if (!allStarted)
        qvedsetEndUnfinishedReads(childOf(set));
    qved_freeThreadSetObjects(set);
    if (sortThread)
        sortThread->ops->Destroy(sortThread);
    if (sortEnd)
        sortEnd->ops->Destroy(sortEnd);
    set->sortContext[VEXA_SORT_THREAD] = set->sortContext[VEXA_SORT_EXIT_EVENT] = nullptr;
    if (set->lock)
        set->lock->ops->Destroy(set->lock);
    set->lock = nullptr;
    if (failed && gcb)
        gcb->status = VEXA_GENERIC;
    // An error a thread reported (an overflow, a failed conversion) is an
    // error of the parent's run: its output tables do not replace the
    // tables it found.
    VEXA_INT *child = childOf(set);
    const uint32_t threadErrors = child ? __atomic_exchange_n(&child->runErrors, 0u, __ATOMIC_RELAXED) : 0u;
    if (threadErrors != 0 && set->vexa)
        __atomic_add_fetch(&set->vexa->runErrors, threadErrors, __ATOMIC_RELAXED);
    return 0;
}

void qved_freeThreadSetObjects(VEXA_THREADSET *set)
{
    drain(set->writeQueue);
    drain(set->blockQueue);
    if (set->writeQueue)
        set->writeQueue->ops->Destroy(set->writeQueue);
    if (set->blockQueue && set->blockQueue != set->writeQueue)
        set->blockQueue->ops->Destroy(set->blockQueue);
    set->writeQueue = set->blockQueue = nullptr;
    const int32_t n = set->n > 0 ? set->n : 1;
    for (int32_t i = 0; i < n; i++) {
        VEXA_THREAD *r = &set->records[i];
        if (r->thread)
            r->thread->ops->Destroy(r->thread);
        if (r->argsEvent)
            r->argsEvent->ops->Destroy(r->argsEvent);
        if (r->exitEvent)
            r->exitEvent->ops->Destroy(r->exitEvent);
        r->thread = nullptr;
        r->argsEvent = r->exitEvent = nullptr;
    }
}

QVStatus qved_stopThread(VEXAC_EXEC *, void *record)
{
    auto *r = static_cast<VEXA_THREAD *>(record);
    if (r && r->thread)
        r->thread->ops->RequestStop(r->thread);
    return 0;
}

QVStatus qved_threadLock(VEXAC_EXEC *gcb)
{
    VEXA_THREADSET *set = gcb && gcb->thread ? gcb->thread->set : nullptr;
    return set && set->lock ? set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE) : 0;
}

void qved_threadUnlock(VEXAC_EXEC *gcb)
{
    VEXA_THREADSET *set = gcb && gcb->thread ? gcb->thread->set : nullptr;
    if (set && set->lock)
        set->lock->ops->Release(set->lock);
}

int32_t qved_threadIndex(const VEXAC_EXEC *gcb) { return gcb && gcb->thread ? gcb->thread->threadId : 0; }

int32_t qved_threadCount(const VEXAC_EXEC *gcb)
{
    return gcb && gcb->thread && gcb->thread->set && gcb->thread->set->n > 0 ? gcb->thread->set->n : 1;
}

} // extern "C"
