// The run of a SET or MERGE statement: the reader's row is bound and its
// inputs executed, a reader thread runs the reader's FetchAll, and the
// program takes the rows from the row blocks the reader queues (an outer
// queue of inner data queues of blocks), one row per getter call, each row
// scattered into the program's variables by the generated function of the
// input.  Rows are never copied on the way: the row pointer moves inside
// the block.
#include "runtime/qvedset.h"

#include <cstring>

#include "core/pelto_ext.h"
#include "core/sym.h"
#include "host/identifiers/identifiers.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/host.h"
#include "host/names/names.h"
#include "runtime/threads/sort_thread.h"
#include "runtime/threads/thread_set.h"
#include "values/decimal/decimal_runtime.h"

#include <csetjmp>
#include <pthread.h>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

extern "C" {

/* The reader thread and what it shares with the reading threads. */
struct QVEDSET_SHARED {
    QVPool *pool;
    VEXA_INT *vexa;
    PELTO_INT *reader;
    QVEQUQueue *outer;
    QVESQLBGenerator *generator;
    QVThread *thread;
    QVEDSET_TAB *first;
    volatile int64_t cancel;    /* the reader polls it during the read */
    QVStatus fetchStatus;       /* what FetchAll answered */
    QVStatus exitStatus;        /* the reader thread's result */
    int32_t line;
    uint32_t token;
    int reported;               /* the failure of the read has been reported */
    QVEvent *exitEvent;         /* posted when the reader thread ends, with its exit status */
    sigjmp_buf recovery;        /* the reader thread's recovery point */
    QVStatus errorStatus;       /* the message code of an exception on the reader thread */
    QVEDSET_BYKEY *byList;      /* the statement's BY list */
    /* Rows a reading thread of several ended without reading (a STOP in
     * one thread of a thread set) go to the others: the cursors that
     * handed rows back, and who may still read them.  Guarded by
     * handBackLock; every change is broadcast on handBackChanged. */
    int32_t handBack;           /* several reading threads: the lock and the counts are in use */
    int32_t reading;            /* threads with rows in hand, which may hand some back */
    int32_t waiting;            /* threads at the end of the rows, waiting for rows handed back */
    int32_t unbound;            /* reading threads that have not started reading yet */
    struct QVEDSET_CURSOR *handedBack;
    pthread_mutex_t handBackLock;
    pthread_cond_t handBackChanged;
};

/* What the caller's resource tracker is handed to cancel a read: the
 * tracker record, its data the shared data. */
typedef QVTrackRecord QVEDSET_CANCEL;

/* One reading thread's place in the rows. */
struct QVEDSET_CURSOR {
    uint8_t flags;              /* 1: in use; 2: the next row taken goes on a group begun elsewhere */
    QVESQLBBlock *previous;     /* the block held when the getter answered done */
    QVESQLBBlock *current;      /* the block rows are taken from */
    char **row;                 /* where the current row's address goes */
    char *rowCell;              /* the cursor's own row pointer, when none was given */
    char *ownRow;               /* the program's own row, when its variables live in the rows read */
    uint64_t rowLength;
    QVPool *pool;
    QVEQUQueue *inner;          /* the inner data queue being drained */
    QVTask *task;               /* the reading thread's task, inside a thread program */
    uint8_t reading;            /* counted in the shared data's reading threads */
    QVESQLBBlock *leftBlock;    /* handed back: the rows after the last one read */
    QVEQUQueue *leftInner;      /* handed back: the rest of the inner queue */
    QVEDSET_CURSOR *nextLeft;   /* the next cursor that handed rows back */
};

} // extern "C"

namespace {

constexpr QVStatus kInfo = QVTS_SUCCESS_WITH_INFO;
// Put on the outer queue after rows were handed back, to wake a thread
// waiting there for the reader.
constexpr uint32_t kHandedBackItem = 0x300u;
constexpr QVStatus kThreadFailed = 0x80fff802u;
constexpr QVStatus kBindFailed = 0x817ff218u, kRowLengthRefused = 0x817ff206u, kExecuteFailed = 0x817ff35au,
                   kNoGenerator = 0x817ff232u, kReadFailed = 0x817ff3efu, kReaderNotStarted = 0x817ff41cu;

bool passed(QVStatus st) { return st == 0 || st == kInfo; }

const PELTO_METHODS &methodsOf(PELTO_INT *r) { return reinterpret_cast<PELTO_INT_HEAD *>(r)->m; }

template <class T> T *zalloc(QVPool *pool, size_t n = 1)
{
    return static_cast<T *>(pool->ops->Alloc(pool, sizeof(T) * n, QVM_ZERO));
}

void release(QVESQLBBlock **b)
{
    if (*b) {
        (*b)->Release(*b);
        *b = nullptr;
    }
}

// Every block an inner queue still holds given back, then the queue
// destroyed; only once its writer, the reader thread, has ended.
void drainInner(QVEQUQueue *q)
{
    uint32_t kind;
    void *item;
    while (q->ops->Get(q, &kind, &item, QVEQU_NOWAIT) == 0)
        if (kind == QVEQU_ITEM_BLOCK)
            static_cast<QVESQLBBlock *>(item)->Release(static_cast<QVESQLBBlock *>(item));
    q->ops->Destroy(q);
}

bool stopRequested(const QVTask *task) { return task && __atomic_load_n(&task->state, __ATOMIC_ACQUIRE) == QVTASK_STOP_REQUESTED; }

uint32_t ctypeOf(const Sym *s)
{
    switch (s->type) {
    case VEXA_TypeDec: case VEXA_TypeNum: return QVTS_C_CHAR;
    default: return uint32_t(qved_qvts2CType(s->sqltype));
    }
}

bool isNchar(uint32_t t) { return t == VEXA_TypeString || t == VEXA_TypeStringVar; }

} // namespace

extern "C" {

QVStatus qvedsetCleanup(QVTask *, void *shared)
{
    auto *sh = static_cast<QVEDSET_SHARED *>(shared);
    sh->outer->ops->Close(sh->outer, QVEQU_ANY_WRITER);
    return 0;
}

QVStatus qvedsetException(QVTask *, void *shared, int32_t kind)
{
    if (kind == QVEXC_INTERRUPT || kind == QVEXC_TERMINATE)
        return QVEXC_PASS;
    auto *sh = static_cast<QVEDSET_SHARED *>(shared);
    sh->errorStatus = qved_hostExceptionCode(kind);
    siglongjmp(sh->recovery, 1);
}

QVStatus qvedsetCancel(QVEDSET_CANCEL *record)
{
    auto *sh = record ? static_cast<QVEDSET_SHARED *>(record->data) : nullptr;
    if (sh && sh->reader)
        methodsOf(sh->reader).Cancel(sh->reader);
    return 0;
}

// The reader thread's cleanup handler, and the cancel record when the
// instance has a resource tracker; 0 or 3.
QVStatus PrepareSetLoader(QVEDSET_SHARED *sh, QVTask *task, const char *trackerName, QVEDSET_CANCEL **out)
{
    *out = nullptr;
    if (Exported_QVHandle->SetCleanupHandler(qvedsetCleanup, sh) != 0) {
        sh->outer->ops->Close(sh->outer, QVEQU_ANY_WRITER);
        qvedOutputErr(sh->vexa, VEXA_MSG_NOMEM);
        return 3;
    }
    if (sh->vexa->cancelTrack && task && task->state != QVTASK_STOP_REQUESTED &&
        __atomic_load_n(&sh->cancel, __ATOMIC_RELAXED) == 0) {
        auto *rec = static_cast<QVEDSET_CANCEL *>(sh->pool->ops->Alloc(sh->pool, sizeof(QVEDSET_CANCEL), QVM_ZERO));
        if (!rec) {
            qvedOutputErr(sh->vexa, QV_NOMEM);
            return kThreadFailed;
        }
        std::memcpy(rec->eye, "nevo", 4);
        rec->name = trackerName;
        rec->cancel = qvedsetCancel;
        rec->data = sh;
        *out = rec;
    }
    return 0;
}

// After a SET BY or MERGE BY read: the blocks the reader kept for its
// inputs are given back.
QVStatus termBlockFetch(QVEDSET_SHARED *, QVTask *, QVEDSET_TAB *) { return 0; }

QVStatus DataFetcher(void *parm)
{
    auto *sh = static_cast<QVEDSET_SHARED *>(parm);
    QVTask *task = Exported_QVHandle->CurrentTask();
    QVEDSET_CANCEL *cancel = nullptr;
    QVStatus st = PrepareSetLoader(sh, task, "VEXA:DataFetcher Cancel Resource Tracker", &cancel);
    if (st == kThreadFailed) {
        sh->exitStatus = kThreadFailed;
        return kThreadFailed;
    }
    if (st == 0) {
        Exported_QVHandle->SetExceptionHandler(qvedsetException, sh);
        if (sigsetjmp(sh->recovery, 1) != 0) {
            Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
            qvedOutputErr(sh->vexa, sh->errorStatus);
            sh->fetchStatus = sh->errorStatus;
            sh->exitStatus = kThreadFailed;
            return kThreadFailed;
        }
        auto *tracker = static_cast<QVTracker *>(sh->vexa->cancelTrack);
        void *tracked = cancel ? tracker->ops->Register(tracker, cancel) : nullptr;
        st = methodsOf(sh->reader).FetchAll(sh->reader, sh->outer, sh->generator, &sh->cancel);
        Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
        if (tracked)
            tracked = tracker->ops->Update(tracker, QVTRACK_DONE, cancel);
        if (sh->byList)
            termBlockFetch(sh, task, sh->first);
        if (tracked)
            tracker->ops->Remove(tracker, tracked, QVTRACK_REMOVE);
        if (cancel)
            sh->pool->ops->Free(sh->pool, cancel);
    }
    // The reading threads learn of the end through the outer queue, on
    // every path (the cleanup handler closes it too, which then does
    // nothing).
    sh->outer->ops->Close(sh->outer, QVEQU_ANY_WRITER);
    sh->fetchStatus = st;
    // A read its reading threads ended early has not failed: its last
    // hand-over may have been refused.
    const bool cancelled = __atomic_load_n(&sh->cancel, __ATOMIC_ACQUIRE) != 0;
    sh->exitStatus = st == 0 || st == QVTS_NO_DATA || cancelled ? 0 : kThreadFailed;
    return sh->exitStatus;
}

} // extern "C"

namespace {

// The set-up of the first reading thread: the row bound, the inputs
// executed and the reader thread started; 0 or 3.
QVStatus startReading(QVEDSET *set, int32_t readers)
{
    VEXA_INT *v = set->vexa;
    PELTO_INT *r = static_cast<PELTO_INT *>(set->reader);
    QVEDSET_TAB *first = set->tables;
    if (!r || !first)
        return 3;
    const PELTO_METHODS &m = methodsOf(r);
    m.FreeStmt(r, 0);
    m.FreeStmt(r, 2);
    if (!first->colscat && first->colscatName && v->compiledModule) {
        auto *module = static_cast<QVCGModule *>(v->compiledModule);
        first->colscat = reinterpret_cast<QVEDSET_ColScatter>(module->ops->FindFunction(module, first->colscatName));
    }
    int32_t n = 0;
    for (QVEDSET_COL *col = first->columns; col; col = col->next)
        n++;
    auto *binds = zalloc<BindInfo>(set->pool, size_t(n ? n : 1));
    auto *statuses = zalloc<int32_t>(set->pool, size_t(n ? n : 1));
    if (!binds || !statuses)
        return 3;
    int32_t i = 0;
    for (QVEDSET_COL *col = first->columns; col; col = col->next, i++) {
        BindInfo &b = binds[i];
        const Sym *s = col->var;
        int64_t data = 0, ind = 0;
        qved_getSymNBOffsets(first, s, &data, &ind);
        // The lengths the compile placed (a decimal's lives in its compile
        // information, gone by now).
        const uint32_t indSize = col->indSize;
        b.ordinal = uint32_t(col->number);
        b.ctype = ctypeOf(s);
        b.bindtype = QVTS_COL_OUTPUT;
        b.target = uint64_t(data);
        b.tlen = int64_t(col->dataLength);
        b.cei = isNchar(s->type) ? 27 : s->cei;
        b.len_ind = uint64_t(ind);
        b.flags = indSize == 0 ? 8 : indSize;
    }
    QVStatus st = m.BindArray(r, n, binds, statuses, 0);
    bool refused = !passed(st);
    for (int32_t k = 0; k < n && !refused; k++)
        refused = !passed(QVStatus(statuses[k]));
    set->pool->ops->Free(set->pool, binds);
    set->pool->ops->Free(set->pool, statuses);
    if (refused) {
        qvedOutputErr(v, kBindFailed);
        return 3;
    }
    if (!passed(m.SetStmtAttr(r, QVTS_ATTR_ROW_BIND_TYPE, first->recordLength, QVTS_IS_UINTEGER))) {
        qvedOutputErr(v, kRowLengthRefused);
        return 3;
    }
    // One reading thread: BY groups may share blocks; several take whole
    // groups each.
    m.SetStmtAttr(r, PELTO_ATTR_READING_THREADS, uint64_t(readers), QVTS_IS_UINTEGER);
    st = m.Execute(r);
    if (!passed(st)) {
        qvedOutputErr(v, kExecuteFailed);
        return 3;
    }
    auto *sh = zalloc<QVEDSET_SHARED>(set->pool);
    if (!sh)
        return 3;
    sh->pool = set->pool;
    sh->vexa = v;
    sh->reader = r;
    sh->first = first;
    sh->line = set->line;
    sh->token = set->token;
    sh->byList = set->byKeys;
    if (readers > 1) {
        pthread_mutex_init(&sh->handBackLock, nullptr);
        pthread_cond_init(&sh->handBackChanged, nullptr);
        sh->handBack = 1;
        sh->unbound = readers;
    }
    set->shared = sh;
    set->readers = readers;
    sh->generator = v->bufferSet ? v->bufferSet->ops->CreateGenerator(v->bufferSet, "YALD NB Input Table Bufgen",
                                                                      first->recordLength, v->diagJnl)
                                 : nullptr;
    if (!sh->generator) {
        qvedOutputErr(v, kNoGenerator);
        return 3;
    }
    QVEQUParms qp{};
    qp.writers = 1;
    qp.depth = uint32_t(2 * readers > 4 ? 2 * readers : 4);
    qp.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | (readers == 1 ? QVEQU_KIND_ONE_READER : 0u);
    sh->outer = v->qvequ ? v->qvequ->ops->Create(v->qvequ, &qp, v->diagJnl, "YALD Outer Queue") : nullptr;
    if (!sh->outer)
        return 3;
    sh->exitEvent = Exported_QVHandle->EventCreate(QVEVENT_MANUAL_RESET, "YALD NB Thread Block Read Exit Event");
    if (!sh->exitEvent)
        return 3;
    sh->thread = Exported_QVHandle->ThreadCreateEx(DataFetcher, sh, QVTHREAD_JOINED, sh->exitEvent,
                                                   "YALD qvedset NB Block Read Thread");
    if (!sh->thread) {
        qvedOutputErr(v, kReaderNotStarted, sh->line, qved_getKeywordByToken(int32_t(sh->token)));
        sh->outer->ops->Close(sh->outer, QVEQU_ANY_WRITER);
        return 3;
    }
    return 0;
}

constexpr uint8_t kResumesGroup = 2;

// The first row of a block handed on in the middle of a BY group starts
// the group for the thread that reads it: every FIRST. flag of the row is
// set (in the flag's own form, a one in its first byte); the LAST. flags
// stay where the group ends.
void startGroupAt(QVEDSET *set, QVESQLBBlock *b)
{
    QVEDSET_TAB *tab = set->tables;
    if (!tab || !b || !b->data || b->recordCount == 0)
        return;
    for (QVEDSET_BYKEY *k = set->byKeys; k; k = k->next)
        for (QVEDSET_COL *col = tab->columns; col && k->first; col = col->next) {
            if (col->var != k->first || col->dataLength == 0)
                continue;
            int64_t data = 0, ind = 0;
            qved_getSymNBOffsets(tab, col->var, &data, &ind);
            auto *flag = static_cast<uint8_t *>(b->data) + data;
            std::memset(flag, 0, size_t(col->dataLength));
            flag[0] = 1;
        }
}

// A block for a cursor that took rows handed back mid-group: the first
// one it gets after the hand-over starts the group.
QVESQLBBlock *resumed(QVEDSET *set, QVEDSET_CURSOR *cur, QVESQLBBlock *b)
{
    if (cur->flags & kResumesGroup) {
        cur->flags &= uint8_t(~kResumesGroup);
        startGroupAt(set, b);
    }
    return b;
}

// Rows handed back by a reading thread that ended before its rows did,
// taken by this one: the rest of its inner queue becomes this cursor's,
// the rest of its block (or none) is answered.  False when none wait.
bool takeHandedBack(QVEDSET_SHARED *sh, QVEDSET_CURSOR *cur, QVESQLBBlock **block)
{
    if (!sh->handBack || !__atomic_load_n(&sh->handedBack, __ATOMIC_ACQUIRE))
        return false;
    pthread_mutex_lock(&sh->handBackLock);
    QVEDSET_CURSOR *from = sh->handedBack;
    if (from) {
        // Stored atomically: other threads look at it without the lock.
        __atomic_store_n(&sh->handedBack, from->nextLeft, __ATOMIC_RELEASE);
        cur->inner = from->leftInner;
        *block = from->leftBlock;
        cur->flags |= kResumesGroup;
        from->leftInner = nullptr;
        from->leftBlock = nullptr;
        from->nextLeft = nullptr;
        if (!cur->reading) {
            cur->reading = 1;
            sh->reading++;
        }
    }
    pthread_mutex_unlock(&sh->handBackLock);
    return from != nullptr;
}

// At the end of the reader's rows: while another thread still has rows in
// hand it may hand some back, so this one waits for that thread's end.
// True when rows were handed back meanwhile.
bool waitForHandedBack(QVEDSET_SHARED *sh, QVEDSET_CURSOR *cur)
{
    if (!sh->handBack)
        return false;
    pthread_mutex_lock(&sh->handBackLock);
    if (cur->reading) {
        cur->reading = 0;
        sh->reading--;
    }
    sh->waiting++;
    while (!sh->handedBack && sh->reading > 0 && !stopRequested(cur->task))
        pthread_cond_wait(&sh->handBackChanged, &sh->handBackLock);
    sh->waiting--;
    const bool more = sh->handedBack != nullptr && !stopRequested(cur->task);
    pthread_cond_broadcast(&sh->handBackChanged);
    pthread_mutex_unlock(&sh->handBackLock);
    return more;
}

// This thread has no rows in hand any more: the threads waiting for it
// look again.
void endReading(QVEDSET_SHARED *sh, QVEDSET_CURSOR *cur)
{
    if (!sh || !sh->handBack || !cur->reading)
        return;
    pthread_mutex_lock(&sh->handBackLock);
    cur->reading = 0;
    sh->reading--;
    pthread_cond_broadcast(&sh->handBackChanged);
    pthread_mutex_unlock(&sh->handBackLock);
}

} // namespace

// The next block with rows, or what was last got (none, or a block
// without rows) at the end.
extern "C" QVESQLBBlock *GetNextBuffer(VEXAC_EXEC *, QVEDSET *set, QVEDSET_CURSOR *cur)
{
    QVEDSET_SHARED *sh = set->shared;
    for (;;) {
        if (cur->inner) {
            uint32_t kind;
            void *item;
            QVStatus st = cur->inner->ops->Get(cur->inner, &kind, &item, QVEQU_WAIT);
            if (st == 0) {
                if (kind != QVEQU_ITEM_BLOCK)
                    continue;
                auto *b = static_cast<QVESQLBBlock *>(item);
                if (b->recordCount > 0)
                    return resumed(set, cur, b);
                b->Release(b);
                continue;
            }
            // A wait that ended before its writer closed the queue (the
            // reading thread was asked to stop) leaves it in the cursor:
            // the reader may still put into it, and the end of the read
            // destroys it once the reader has ended.
            if (st != QV_CLOSED)
                return nullptr;
            cur->inner->ops->Destroy(cur->inner);
            cur->inner = nullptr;
            // The group handed on ended with its queue.
            cur->flags &= uint8_t(~kResumesGroup);
        }
        if (!sh)
            return nullptr;
        QVESQLBBlock *handed = nullptr;
        if (takeHandedBack(sh, cur, &handed)) {
            if (handed && handed->recordCount > 0)
                return resumed(set, cur, handed);
            if (handed)
                handed->Release(handed);
            continue;
        }
        uint32_t kind;
        void *item;
        QVStatus st = sh->outer->ops->Get(sh->outer, &kind, &item, QVEQU_WAIT);
        if (st != 0) {
            if (st == QV_CLOSED && waitForHandedBack(sh, cur))
                continue;
            return nullptr;
        }
        if (kind == QVEQU_ITEM_QUEUE)
            cur->inner = static_cast<QVEQUQueue *>(item);
        else if (kind == QVEQU_ITEM_BLOCK)
            static_cast<QVESQLBBlock *>(item)->Release(static_cast<QVESQLBBlock *>(item));
    }
}

namespace {

// The reader asked to end its read at its next block: a hand-over it
// waits on ends too, so nobody waits for rows nobody will read.
void cancelRead(QVEDSET_SHARED *sh)
{
    __atomic_store_n(&sh->cancel, 1, __ATOMIC_RELEASE);
    if (sh->thread)
        sh->thread->ops->RequestStop(sh->thread);
}

// The end of the rows: a failed read is reported once, by the reading
// thread, after the rows that came before the failure.  A reading thread
// asked to stop ends the read first, so that the reader ends too.
void endOfRows(QVEDSET *set, QVEDSET_CURSOR *cur)
{
    QVEDSET_SHARED *sh = set->shared;
    if (!sh || !sh->thread)
        return;
    if (stopRequested(cur->task))
        cancelRead(sh);
    endReading(sh, cur);
    QVStatus exit = 0;
    sh->thread->ops->Join(sh->thread, &exit);
    // The database's records, reported as the rows were read, say why.
    if (exit != 0 && __atomic_exchange_n(&sh->reported, 1, __ATOMIC_ACQ_REL) == 0)
        qvedOutputErr(sh->vexa, kReadFailed, sh->line, qved_getKeywordByToken(int32_t(sh->token)));
}

// A decimal's text longer than its place in the row was cut by the data
// source: it is no value of the column, so it is not read (the scatter
// would read past its place) but reported, and the value is null.
void refuseCutDecimals(QVEDSET *set, const QVEDSET_TAB *t, QVESQLBBlock *b)
{
    for (const QVEDSET_COL *col = t->columns; col; col = col->next) {
        const Sym *s = col->var;
        if (col->indSize != 0 || !s || (s->type != VEXA_TypeDec && s->type != VEXA_TypeNum))
            continue;
        for (uint64_t k = 0; k < b->recordCount; k++) {
            char *len = static_cast<char *>(b->data) + k * b->recordLength + col->indOffset;
            int64_t n;
            std::memcpy(&n, len, sizeof n);
            if (n <= int64_t(col->dataLength))
                continue;
            n = QVTS_NULL_DATA;
            std::memcpy(len, &n, sizeof n);
            qvedOutputErr(set->vexa, VEXA_MSG_DEC_PRECISION, int(s->length), int(s->scale));
        }
    }
}

// One row: the cursor moved to it and the row scattered; 0 or VEXA_DONE.
QVStatus getRow(VEXAC_EXEC *gcb, QVEDSET *set)
{
    if (!set->cursors)
        return VEXA_DONE;
    const int32_t tid = qved_threadIndex(gcb);
    if (tid >= set->ncursors)
        return VEXA_DONE;
    QVEDSET_CURSOR *cur = &set->cursors[tid];
    QVEDSET_TAB *first = set->tables;
    char *prior = *cur->row;
    // A thread of a thread program asked to stop ends at its next row.
    const bool stop = stopRequested(cur->task);
    if (stop || !cur->current || cur->current->recordCount == 0) {
        QVESQLBBlock *b = stop ? nullptr : GetNextBuffer(gcb, set, cur);
        if (!b || b->recordCount == 0) {
            if (b)
                b->Release(b);
            if (cur->current) {
                release(&cur->previous);
                cur->previous = cur->current;
                cur->current = nullptr;
            }
            endOfRows(set, cur);
            return VEXA_DONE;
        }
        refuseCutDecimals(set, first, b);
        *cur->row = static_cast<char *>(b->data);
        resetMetadataPtrs(b, cur->current, set);
        release(&cur->current);
        release(&cur->previous);
        cur->current = b;
    } else {
        *cur->row += cur->current->recordLength;
    }
    if (first->colscat)
        first->colscat(gcb, first, tid, prior, *cur->row, 0);
    cur->current->recordCount--;
    return 0;
}

// The reader thread stopped and every queued block given back: the
// reader ends at its next block (a hand-over it waits on ends too), and
// only then are the queues it wrote emptied and destroyed.
} // namespace

extern "C" QVStatus DestroySharedData(QVEDSET *set)
{
    QVEDSET_SHARED *sh = set->shared;
    if (!sh)
        return 0;
    cancelRead(sh);
    QVStatus exit = 0;
    if (sh->thread) {
        sh->thread->ops->Join(sh->thread, &exit);
        exit = sh->exitStatus;
    }
    for (int32_t i = 0; set->cursors && i < set->ncursors; i++)
        if (set->cursors[i].inner) {
            drainInner(set->cursors[i].inner);
            set->cursors[i].inner = nullptr;
        }
    // Rows handed back that no thread took (every other one had ended).
    while (QVEDSET_CURSOR *from = sh->handedBack) {
        sh->handedBack = from->nextLeft;
        from->nextLeft = nullptr;
        release(&from->leftBlock);
        if (from->leftInner)
            drainInner(from->leftInner);
        from->leftInner = nullptr;
    }
    if (sh->handBack) {
        pthread_mutex_destroy(&sh->handBackLock);
        pthread_cond_destroy(&sh->handBackChanged);
    }
    if (sh->outer) {
        uint32_t kind;
        void *item;
        while (sh->outer->ops->Get(sh->outer, &kind, &item, QVEQU_NOWAIT) == 0) {
            if (kind == QVEQU_ITEM_BLOCK)
                static_cast<QVESQLBBlock *>(item)->Release(static_cast<QVESQLBBlock *>(item));
            else if (kind == QVEQU_ITEM_QUEUE)
                drainInner(static_cast<QVEQUQueue *>(item));
        }
    }
    if (sh->thread)
        sh->thread->ops->Destroy(sh->thread);
    if (sh->exitEvent)
        sh->exitEvent->ops->Destroy(sh->exitEvent);
    if (sh->outer)
        sh->outer->ops->Destroy(sh->outer);
    if (sh->generator)
        sh->generator->ops->Destroy(sh->generator);
    set->shared = nullptr;
    set->pool->ops->Free(set->pool, sh);
    return exit;
}

namespace {

// Variables read in place keep the last row's values once its block is
// given back.
void keepLastRow(QVEDSET_CURSOR *cur)
{
    if (cur->ownRow && cur->row && *cur->row && *cur->row != cur->ownRow) {
        std::memcpy(cur->ownRow, *cur->row, cur->rowLength);
        *cur->row = cur->ownRow;
    }
}

// A cursor ended while its program runs keeps the last row in the
// program's variables and gives its row cell back to the program's pool.
// One still open when the instance ends (the epilogue skips the statements
// after one whose read failed) outlived that program: its variables and
// pool are gone, so only its blocks go back to the reader.
void endCursor(QVEDSET_CURSOR *cur, bool programAlive = true)
{
    if (!(cur->flags & 1))
        return;
    cur->flags &= ~1;
    if (programAlive)
        keepLastRow(cur);
    release(&cur->previous);
    release(&cur->current);
    if (programAlive && cur->rowCell && cur->pool)
        cur->pool->ops->Free(cur->pool, cur->rowCell);
    cur->rowCell = nullptr;
    if (!programAlive) {
        cur->row = nullptr;
        cur->ownRow = nullptr;
    }
}

// A thread of several that ends its read before the end of the rows (a
// STOP in a thread program's run) hands the rows it took and did not read
// to the other threads: the rest of its block after the row it read last,
// and the rest of its inner queue.  Not when the read is ending for all
// (a stop request, a cancel) or no other thread is left to read them.
void handBackRows(QVEDSET *set, QVEDSET_CURSOR *cur)
{
    QVEDSET_SHARED *sh = set->shared;
    if (!sh || !sh->handBack || !(cur->flags & 1))
        return;
    QVESQLBBlock *b = cur->current;
    const bool rowsLeft = (b && b->recordCount > 0 && cur->row && *cur->row) || cur->inner;
    const bool goingOn = !stopRequested(cur->task) && __atomic_load_n(&sh->cancel, __ATOMIC_ACQUIRE) == 0;
    char *next = b && b->recordCount > 0 && cur->row && *cur->row ? *cur->row + b->recordLength : nullptr;
    keepLastRow(cur);
    pthread_mutex_lock(&sh->handBackLock);
    const int32_t others = sh->reading - (cur->reading ? 1 : 0) + sh->waiting + sh->unbound;
    const bool give = rowsLeft && goingOn && others > 0;
    if (give) {
        if (next) {
            b->capacity -= uint64_t(next - static_cast<char *>(b->data));
            b->data = next;
            cur->leftBlock = b;
            cur->current = nullptr;
        }
        cur->leftInner = cur->inner;
        cur->inner = nullptr;
        cur->nextLeft = sh->handedBack;
        __atomic_store_n(&sh->handedBack, cur, __ATOMIC_RELEASE);
    }
    if (cur->reading) {
        cur->reading = 0;
        sh->reading--;
    }
    pthread_cond_broadcast(&sh->handBackChanged);
    pthread_mutex_unlock(&sh->handBackLock);
    // A thread waiting on the outer queue for the reader looks at what
    // was handed back; once the reader has closed it, the threads wait on
    // the broadcast instead.  The wake never waits for room: a full queue
    // has no thread waiting in it, and every thread looks for rows handed
    // back before it takes the next item, while waiting here could hold
    // every ending thread (and the run) on a queue no one drains.
    if (give)
        sh->outer->ops->Put(sh->outer, kHandedBackItem, nullptr, QVEQU_NOWAIT);
}

void destroyReader(QVEDSET *set)
{
    if (set->reader) {
        auto *r = static_cast<PELTO_INT *>(set->reader);
        methodsOf(r).Destroy(r);
        set->reader = nullptr;
    }
}

} // namespace

extern "C" {

QVStatus qvedsetNBBind(VEXAC_EXEC *gcb, void *statement, char **row, void *pool)
{
    auto *set = static_cast<QVEDSET *>(statement);
    if (!set)
        return 3;
    // The threads of a thread program read one statement: the first sets
    // it up under the set's lock, each keeps a cursor of its own.
    const int32_t tid = qved_threadIndex(gcb), readers = qved_threadCount(gcb);
    QVStatus locked = qved_threadLock(gcb);
    if (locked != 0)
        return locked;
    QVStatus st = 0;
    if (!set->cursors) {
        st = startReading(set, readers);
        // A set-up that failed part way gives back what it made, and the
        // inputs it opened are closed: nothing reads them, and an open
        // cursor would hold its tables until the instance ends.
        if (st != 0) {
            DestroySharedData(set);
            if (auto *r = static_cast<PELTO_INT *>(set->reader))
                methodsOf(r).FreeStmt(r, 0);
        }
        if (st == 0) {
            set->cursors = zalloc<QVEDSET_CURSOR>(set->pool, size_t(readers));
            set->ncursors = set->cursors ? readers : 0;
        }
        if (st != 0 || !set->cursors)
            st = 3;
    }
    qved_threadUnlock(gcb);
    if (st != 0)
        return st;
    if (tid >= set->ncursors)
        return 3;
    QVEDSET_CURSOR *cur = &set->cursors[tid];
    cur->flags = 1;
    cur->task = gcb && gcb->thread ? Exported_QVHandle->CurrentTask() : nullptr;
    cur->pool = static_cast<QVPool *>(pool);
    cur->current = cur->previous = nullptr;
    if (QVEDSET_SHARED *sh = set->shared; sh && sh->handBack) {
        pthread_mutex_lock(&sh->handBackLock);
        if (sh->unbound > 0)
            sh->unbound--;
        cur->reading = 1;
        sh->reading++;
        pthread_mutex_unlock(&sh->handBackLock);
    }
    if (row) {
        cur->row = row;
        cur->ownRow = *row;
        cur->rowLength = set->tables ? set->tables->recordLength : 0;
    } else {
        QVPool *p = cur->pool ? cur->pool : set->pool;
        cur->pool = p;
        cur->rowCell = static_cast<char *>(p->ops->Alloc(p, sizeof(char *), QVM_ZERO));
        if (!cur->rowCell)
            return 3;
        cur->row = reinterpret_cast<char **>(cur->rowCell);
    }
    return 0;
}

QVStatus qvedsetNBGetRow(VEXAC_EXEC *gcb, void *set) { return getRow(gcb, static_cast<QVEDSET *>(set)); }

QVStatus qvedsetNBGetRowSlim(VEXAC_EXEC *gcb, void *set) { return getRow(gcb, static_cast<QVEDSET *>(set)); }

QVStatus qvedsetNBDestroy(VEXAC_EXEC *gcb, QVEDSET *set)
{
    if (!set || !set->cursors)
        return 0;
    const int32_t tid = qved_threadIndex(gcb);
    if (tid < set->ncursors) {
        handBackRows(set, &set->cursors[tid]);
        endCursor(&set->cursors[tid]);
    }
    QVStatus locked = qved_threadLock(gcb);
    if (locked != 0)
        return locked;
    QVStatus st = 0;
    if (__atomic_sub_fetch(&set->readers, 1, __ATOMIC_ACQ_REL) == 0) {
        st = DestroySharedData(set);
        destroyReader(set);
    }
    qved_threadUnlock(gcb);
    return st;
}

QVStatus qvedsetDestroy(QVEDSET *set, int32_t)
{
    if (!set || !(set->flags & QVEDSET_LIVE))
        return 0;
    set->flags &= ~QVEDSET_LIVE;
    DestroySharedData(set);
    if (set->cursors) {
        for (int32_t i = 0; i < set->ncursors; i++)
            endCursor(&set->cursors[i], false);
        set->pool->ops->Free(set->pool, set->cursors);
        set->cursors = nullptr;
        set->ncursors = 0;
    }
    destroyReader(set);
    return 0;
}

void resetMetadataPtrs(void *newBlock, void *oldBlock, QVEDSET *statement)
{
    auto *nb = static_cast<QVESQLBBlock *>(newBlock);
    auto *meta = nb ? static_cast<QVED_BLOCKMETA *>(nb->meta) : nullptr;
    if (!meta)
        return;
    meta->inputCursor = meta->inputs;
    meta->byteCursor = meta->bytes;
    meta->byChangeCursor = meta->byChanges;
    auto *ob = static_cast<QVESQLBBlock *>(oldBlock);
    auto *old = ob ? static_cast<QVED_BLOCKMETA *>(ob->meta) : nullptr;
    meta->prevSlot = old ? old->prevSlot : (statement ? &statement->byKeys : nullptr);
}

void qvedsetEndUnfinishedReads(VEXA_INT *v)
{
    for (VexaSetList *n = v ? v->setObjects : nullptr; n; n = n->next) {
        QVEDSET *set = n->set;
        if (!set || !set->cursors || (!set->shared && !set->reader))
            continue;
        for (int32_t i = 0; i < set->ncursors; i++)
            endCursor(&set->cursors[i]);
        set->readers = 0;
        DestroySharedData(set);
        destroyReader(set);
    }
}

void qvedsetDestroyAll(VEXA_INT *v)
{
    for (VexaSetList *n = v ? v->setObjects : nullptr; n; n = n->next)
        qvedsetDestroy(n->set, 1);
    if (v)
        v->setObjects = nullptr;
}

} // extern "C"
