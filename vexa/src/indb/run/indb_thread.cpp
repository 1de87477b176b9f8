// The in-database run of a thread set: `_startINDBYALD` makes the set's
// lock, events and block queue and starts the in-database thread, which
// builds the two program texts and publishes them; the rows that come back
// reach the program through the block queue, which is also the set's
// write queue.  `_endINDBYALD` stops the thread, drains the queue while
// it waits for the thread's end, and tears the set down.
#include "indb/indb.h"

#include <csetjmp>
#include <cstring>

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "host/log/log.h"
#include "runtime/threads/sort_thread.h"
#include "runtime/threads/thread_set.h"

// Runs a thread set inside the database with one thread, in three steps. The start call fills in
// the set, points the child instance's store buffer at it and then creates the thread. The thread
// makes an execution block, builds the two texts and publishes them. The end call asks for a stop
// and empties the queue while it waits. The set is the shared state: its lock guards making and
// destroying the execution block, and its block queue carries the returned rows.
#define QV(s) VEXA_QV(s)

namespace {

// There is no null at the end, so execute is given the length 9.
constexpr QVChar kEpilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e'};
// A complete publish ends with 6, so a thread's exit status of 0 does not stand for one.
constexpr QVStatus kDone = 6;

VexaLoadedProgram *programOf(const VEXA_THREADSET *set) { return static_cast<VexaLoadedProgram *>(set->program); }

// Null without a program, or with one whose kind is not 1. The start call then sets no store
// buffer, and the thread ends as failed.
VEXA_INT *childOf(const VEXA_THREADSET *set)
{
    VexaLoadedProgram *p = programOf(set);
    return p && p->kind == 1 ? p->child : nullptr;
}

// qved_ljmp_gcb jumps out of the start call, and the endless loop keeps the promise of noreturn.
// What was made before the failure stays recorded in the set.
[[noreturn]] void failStart(VEXAC_EXEC *gcb, VEXA_INT *v, QVStatus code)
{
    qvedOutputErr(v, code);
    qved_ljmp_gcb(gcb, code);
    for (;;) {
    }
}

// Every block the queue holds now, released.
void drain(QVEQUQueue *q)
{
    uint32_t kind = 0;
    void *item = nullptr;
    while (q && q->ops->Get(q, &kind, &item, QVEQU_NOWAIT) == 0)
        qved_releaseBlock(item);
}

// Waits for the thread's end; the blocks it still puts are released
// meanwhile, so that it never waits on a full queue.
QVStatus waitForEnd(VEXA_THREADSET *set, QVEvent *ev)
{
    QVTask *task = Exported_QVHandle->DefaultWait();
    // Each round empties the queue before it waits, and the wait has to come back even if the
    // event is not posted: otherwise a thread standing at a full queue would never reach its end.
    while (ev->ops->IsPosted(ev) == 0) {
        drain(set->blockQueue);
        int32_t which = 0;
        task->ops->Wait(task, 1, &ev, &which, QVWAIT_ANY, 20);
    }
    QVStatus st = 0;
    if (ev->ops->ExitStatus(ev, &st) != 0)
        return VEXA_THREAD_EXIT_FAILED;
    return st;
}

// The thread's work once its execution block is made: 6 after a complete
// publish, else the failure's exit status.
QVStatus publishTexts(VEXA_THREAD *r, VEXA_INT *prog, VEXA_INT *child)
{
    QVLogger *l = qved_getLogger(prog, VEXA_LOG_YALDIP_ANY);
    VexaLoadedProgram *lp = programOf(r->set);
    QVString *threadText = CreateINDBYALDStr(prog, child, lp ? lp->text : nullptr, 1);
    QVString *dataText = CreateINDBYALDStr(prog, prog, prog->keptProgramText, 0);
    QVStatus st = kDone;
    if (!threadText || !dataText) {
        qvedOutputErr(prog, VEXA_MSG_INDB_NO_TEXTS);
        st = VEXA_THREAD_EXIT_FAILED;
    } else {
        // lp is not null here: the thread comes this far only with a child instance, and childOf
        // takes that from the same program.
        const QVString *in = lp->text, *data = prog->keptProgramText;
        VEXA_LOGF(l, 2, QV("thread inp: %.*s"), int(in->length), in->text);
        VEXA_LOGF(l, 2, QV("thread pgm: %.*s"), int(threadText->length), threadText->text);
        VEXA_LOGF(l, 2, QV("data inp: %.*s"), int(data->length), data->text);
        VEXA_LOGF(l, 2, QV("data pgm: %.*s"), int(dataText->length), dataText->text);
        if (vexaPubINDBYALD(prog, child, threadText, dataText) != 0) {
            qvedOutputErr(prog, VEXA_MSG_INDB_PUBLISH);
            st = VEXA_THREAD_EXIT_FAILED;
        }
    }
    if (threadText)
        threadText->ops->Destroy(threadText);
    if (dataText)
        dataText->ops->Destroy(dataText);
    return st;
}

// Does nothing without an execution block. The run relies on this when there is no child, since it
// then calls with both null and child must not be touched.
void destroyExec(VEXA_THREADSET *set, VEXA_INT *child, VEXAC_EXEC **gcb)
{
    if (!*gcb)
        return;
    set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE);
    child->iface.destroyExec(child, gcb);
    set->lock->ops->Release(set->lock);
}

} // namespace

extern "C" {

void qved_startINDBYALD(VEXAC_EXEC *gcb, void *instance, void *threadSet)
{
    auto *v = static_cast<VEXA_INT *>(instance);
    auto *set = static_cast<VEXA_THREADSET *>(threadSet);
    QVLogger *l = qved_getLogger(v, VEXA_LOG_YALDIP_ANY);
    VEXA_LOGF(l, 2, QV("entering %hs"), "qved_startINDBYALD");
    if (!set || !set->records)
        return;
    QVHandle *h = Exported_QVHandle;
    if (!set->jnl)
        set->jnl = static_cast<QVJournal *>(gcb->jnlh);
    if (!set->lock) {
        QVLockParms lp{};
        set->lock = h->LockCreate(&lp, set->jnl, "YALD SHMEM LOCK");
        if (!set->lock)
            failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    }
    set->vexa = v;
    set->self = set;
    VEXA_THREAD *r = &set->records[0];
    // Cleared before anything is made, so that after a failed start the end call finds no old
    // handles to wait on.
    r->exitEvent = r->argsEvent = nullptr;
    r->thread = nullptr;
    r->set = set;
    r->exitEvent = h->EventCreate(QVEVENT_MANUAL_RESET, "YALD in-database thread exit");
    r->argsEvent = r->exitEvent ? h->EventCreate(QVEVENT_MANUAL_RESET, "YALD in-database thread event") : nullptr;
    if (!r->exitEvent || !r->argsEvent)
        failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    if (!set->blockQueue) {
        QVEQUParms p{};
        p.writers = 1;
        // Two blocks for each thread of the set, but at least 4: an n of 1 or 2 gives 4, an n of 3
        // gives 6.
        p.depth = uint32_t(2 * set->n > 4 ? 2 * set->n : 4);
        p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | QVEQU_KIND_ONE_READER;
        set->blockQueue = v->qvequ ? v->qvequ->ops->Create(v->qvequ, &p, set->jnl, "INDBYALD Thread Block Write Queue")
                                   : nullptr;
        if (!set->blockQueue)
            failStart(gcb, v, VEXA_MSG_THREAD_NOMEM);
    }
    if (!set->writeQueue)
        set->writeQueue = set->blockQueue;
    // The rows the gateway returns come to this set.
    if (VEXA_INT *child = childOf(set))
        child->iface.setStoreBuffer(child, qved_threadBuffer, set);
    // The new thread can run at once and reads the set's instance, lock and journal, so these and
    // the store buffer have to be in place before this call.
    r->thread = h->ThreadCreateEx(qved_runINDBYALD, r, QVTHREAD_JOINED, r->exitEvent, "YALD in-database thread");
    if (!r->thread) {
        const QVString *name = programOf(set) ? programOf(set)->name : nullptr;
        qvedOutputErr(v, VEXA_MSG_THREAD_CREATE, name ? int32_t(name->length) : 0, name ? name->text : nullptr);
        qved_ljmp_gcb(gcb, VEXA_MSG_THREAD_CREATE);
    }
    VEXA_LOGF(l, 2, QV("leaving  %hs"), "qved_startINDBYALD");
}

QVStatus qved_runINDBYALD(void *record)
{
    auto *r = static_cast<VEXA_THREAD *>(record);
    VEXA_THREADSET *set = r->set;
    VEXA_INT *prog = set->vexa;
    VEXA_INT *child = childOf(set);
    QVLogger *l = qved_getLogger(prog, VEXA_LOG_YALDIP_ANY);
    VEXA_LOGF(l, 2, QV("entering %hs"), "qved_runINDBYALD");
    if (Exported_QVHandle->SetCleanupHandler(qved_threadCleanup, r) != 0) {
        qved_threadCleanup(nullptr, r);
        return VEXA_THREAD_EXIT_FAILED;
    }
    Exported_QVHandle->SetExceptionHandler(qved_threadException, r);
    VEXAC_EXEC *gcb = nullptr;
    QVStatus st = VEXA_THREAD_EXIT_FAILED;
    if (child) {
        set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE);
        st = child->iface.createExec(child, &gcb, set->jnl, r);
        set->lock->ops->Release(set->lock);
    }
    if (st != 0 || !gcb) {
        // No thread instance to run in: a failure, not an empty result.
        destroyExec(set, child, &gcb);
        qvedOutputErr(prog, VEXA_MSG_THREAD_FAILED, unsigned(st));
        Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
        return VEXA_THREAD_EXIT_FAILED;
    }
    r->gcb = gcb;
    // A volatile copy keeps its value over the jump back to sigsetjmp, which a plain local need
    // not do.
    VEXAC_EXEC *volatile held = gcb;
    if (sigsetjmp(r->recovery, 1) != 0) {
        gcb = held;
        // Taken off first, so that a failure in the epilogue does not come back to this same
        // recovery point.
        Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
        qvedOutputErr(prog, QVStatus(r->status));
        // The flag tells whether the epilogue has been called already, and keeps it from running a
        // second time.
        if (!(gcb->flags & int32_t(VEXAC_EXEC_EPI_CALLED)))
            child->iface.execute(child, gcb, kEpilogue, 9);
        st = VEXA_THREAD_EXIT_FAILED;
    } else {
        st = publishTexts(r, prog, child);
    }
    Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
    VEXA_LOGF(l, 2, QV("leaving %hs"), "qved_runINDBYALD");
    r->gcb = nullptr;
    destroyExec(set, child, &gcb);
    return st;
}

QVStatus qved_endINDBYALD(void *threadSet)
{
    auto *set = static_cast<VEXA_THREADSET *>(threadSet);
    if (!set || !set->records)
        return 0;
    VEXA_THREAD *first = &set->records[0];
    if (first->thread)
        first->thread->ops->RequestStop(first->thread);
    if (set->current) {
        qved_releaseBlock(set->current);
        set->current = nullptr;
    }
    // Makes room before the wait, so that a thread held at a full queue can go on after the stop
    // request.
    drain(set->blockQueue);
    QVStatus result = 0;
    // The in-database run uses record 0 even when n is 0, so at least one record is looked at.
    const int32_t n = set->n > 0 ? set->n : 1;
    for (int32_t i = 0; i < n; i++) {
        VEXA_THREAD *r = &set->records[i];
        if (r->exitEvent && r->argsEvent && r->thread)
            result = waitForEnd(set, r->exitEvent);
    }
    qved_freeThreadSetObjects(set);
    // The lock goes after the waits, because the thread takes it once more to destroy its
    // execution block.
    if (set->lock)
        set->lock->ops->Destroy(set->lock);
    set->lock = nullptr;
    return result;
}

} // extern "C"
