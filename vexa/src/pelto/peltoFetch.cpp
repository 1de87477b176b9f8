// The fetch frame on vexa's reader thread: set-up of the input statements
// for block fetching, the plain SET read (rows fetched straight into the
// blocks that are queued), the block loop of SET BY and MERGE BY, and the
// two-level queue protocol: inner data queues of row blocks inside the
// outer queue.
//
// Every exit closes the inner queue the reader still writes, so a reading
// thread never waits on it for ever; the outer queue is closed at the end
// of a complete read and left to vexa otherwise.  A failure is never
// reported as the normal end.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

// raw: a block of rows the caller writes whole, left uncleared.
static QVESQLBBlock *newBlock(PELTO_INT *r, bool raw)
{
    QVESQLBGenerator *g = (QVESQLBGenerator *)r->blockGenerator;
    QVESQLBBlock *b = nullptr;
    if (g != nullptr)
        b = raw && g->ops->NewRawBuffer != nullptr ? g->ops->NewRawBuffer(g) : g->ops->NewBuffer(g);
    if (b == nullptr) {
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PRIVATE), 3, "bufgenNewBuffer failed");
        return nullptr;
    }
    b->recordLength = r->recordLength;
    b->recordCount = 0;
    return b;
}

QVESQLBBlock *peltoNewBuf(PELTO_INT *r) { return newBlock(r, false); }

// The blocks of the SET BY and MERGE BY loops: each row they hand on is
// filled with its nulls before its values are copied in, every byte of it.
static QVESQLBBlock *newBuiltRows(PELTO_INT *r) { return newBlock(r, true); }

static void releaseBlock(QVESQLBBlock **b)
{
    if (*b != nullptr) {
        (*b)->Release(*b);
        *b = nullptr;
    }
}

// The parameter block of every inner data queue: one writer, four blocks
// deep.
static const QVEQUParms qparms = {1, 4, {0, 0}, PELTO_QUEUE_KIND, {0}};

static QVEQUQueue *peltoCreateDataQueue(PELTO_INT *r)
{
    QVEQUParms p = qparms;
    QVEQUQueue *q = r->queues->ops->Create(r->queues, &p, r->parms.jnlh, "pelto inner queue");
    if (q == nullptr)
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PRIVATE), 2, "qvequCreate failed");
    return q;
}

static void closeOpenQueue(PELTO_INT *r, QVLogger *l)
{
    if (r->openQueue != nullptr) {
        PELTO_LOG(l, 3, "Closing data queue 0x%p", r->openQueue);
        QVEQUQueue *q = (QVEQUQueue *)r->openQueue;
        q->ops->Close(q, QVEQU_ANY_WRITER);
        r->openQueue = nullptr;
    }
}

static QVStatus put(QVLogger *l, QVEQUQueue *q, uint32_t kind, void *item)
{
    QVStatus st = q->ops->Put(q, kind, item, QVEQU_WAIT);
    if (!PELTO_PASSED(st))
        PELTO_LOG(l, 2, "qvequInC failed (status=0x%08xU)", (unsigned)st);
    return PELTO_PASSED(st) ? 0 : st;
}

// Opens an inner queue and hands it to the outer queue.
static QVStatus openQueue(PELTO_INT *r, QVLogger *l, QVEQUQueue *outer)
{
    QVEQUQueue *q = peltoCreateDataQueue(r);
    if (q == nullptr)
        return PELTO_ST_NOMEM;
    PELTO_LOG(l, 3, "Using new data queue 0x%p", (void *)q);
    QVStatus st = put(l, outer, QVEQU_ITEM_QUEUE, q);
    if (st != 0) {
        q->ops->Destroy(q); // nobody else holds it
        return st;
    }
    r->openQueue = q;
    return 0;
}

static QVStatus sendBlock(PELTO_INT *r, QVLogger *l, QVESQLBBlock *b)
{
    PELTO_LOG(l, 3, "Sending buffer 0x%p with %llu recs into queue 0x%p", (void *)b,
              (unsigned long long)b->recordCount, r->openQueue);
    return put(l, (QVEQUQueue *)r->openQueue, QVEQU_ITEM_BLOCK, b);
}

static void closeOuter(QVLogger *l, QVEQUQueue *outer)
{
    PELTO_LOG(l, 3, "Closing outer queue 0x%p", (void *)outer);
    outer->ops->Close(outer, QVEQU_ANY_WRITER);
}

// 1 when the read is to stop: the reader thread is done or the statement
// was cancelled.
static int stopAsked(QVLogger *l, QVTask *task, volatile int64_t *cancelMe)
{
    if (task != nullptr && __atomic_load_n(&task->state, __ATOMIC_ACQUIRE) == QVTASK_STOP_REQUESTED) {
        PELTO_LOG(l, 2, "thread is done");
        return 1;
    }
    if (__atomic_load_n(cancelMe, __ATOMIC_RELAXED) != 0) {
        PELTO_LOG(l, 2, "thread is cancelled");
        return 1;
    }
    return 0;
}

static QVTask *currentTask(void)
{
    QVHandle *h = Exported_QVHandle;
    return h != nullptr && h->CurrentTask != nullptr ? h->CurrentTask() : nullptr;
}

// One fetch of an input into the block at data; rows in *rows.
static QVStatus fetchInto(PELTO_INT *r, QVLogger *l, PeltoTab *t, void *data, uint32_t *rows)
{
    t->bindOffset = (uint64_t)(uintptr_t)data;
    t->rowsFetched = 0;
    QVStatus st = peltoTS()->Fetch(t->stmt);
    *rows = 0;
    if (PELTO_PASSED(st)) {
        if (t->rowsFetched == 0)
            return PELTO_ST_NO_COLUMNS; // no data
        if (st == QVTS_SUCCESS_WITH_INFO) {
            st = peltoFlushInfoMsgs(r, t->stmt, (int32_t)t->rowsFetched, (const uint32_t *)t->rowStatusArray);
            if (!PELTO_PASSED(st)) {
                PELTO_LOG(l, 2, "peltoFlushInfoMsgs failed (status=0x%08xU)", (unsigned)st);
                return st;
            }
        }
        *rows = t->rowsFetched;
        return 0;
    }
    if (st == QVTS_NO_DATA)
        return st;
    PELTO_LOG(l, 2, "QVTSFetch failed");
    return peltoFlushHandleMsgs(r, t->stmt, st);
}

QVStatus peltoFetchTabRows(PELTO_INT *r, QVLogger *l, PeltoTab *t, void *data, uint32_t *rows)
{
    QVStatus st = fetchInto(r, l, t, data, rows);
    // FIRST. and LAST. no query fetches start at 0 in every row of an
    // input, as the data source's constants did; the BY transitions then
    // mark the rows whose flags are 1.
    if (st == 0 && r->byVarCount > 0 && r->byVars[1]->firstCol != nullptr &&
        peltoNotFetched(r, r->byVars[1]->firstCol))
        for (uint32_t k = 0; k < *rows; k++)
            peltoClearFlags(r, (uint8_t *)data + (uint64_t)k * r->recordLength);
    return st;
}

static QVStatus peltoFetchSet(PELTO_INT *r, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe)
{
    PELTO_ENTER(l, "%hs(0x%p)", "peltoFetchSet", (void *)r);
    QVTask *task = currentTask();
    QVESQLBBlock *b = peltoNewBuf(r);
    QVStatus st = b != nullptr ? 0 : PELTO_ST_NOMEM;
    PeltoTab *cur = FirstTableWithStmt(r->firstTab);
    while (st == 0) {
        if (stopAsked(l, task, cancelMe))
            break;
        r->blockData = b->data;
        r->rowsFilled = 0;
        // Inputs that answered no data are not asked again.
        QVStatus pass = QVTS_NO_DATA;
        while (cur != nullptr) {
            uint32_t rows = 0;
            pass = fetchInto(r, l, cur, b->data, &rows);
            if (pass == PELTO_ST_NO_COLUMNS)
                pass = r->parms.streamSource != nullptr ? 0 : QVTS_NO_DATA;
            if (pass != QVTS_NO_DATA) {
                r->rowsFilled = rows;
                break;
            }
            cur = NextTableWithStmt(cur);
        }
        if (pass == QVTS_NO_DATA) {
            releaseBlock(&b);
            closeOuter(l, outer);
            st = QVTS_NO_DATA;
            break;
        }
        if ((st = pass) != 0)
            break;
        if (r->rowsFilled > 0) {
            b->recordCount = r->rowsFilled;
            if (r->openQueue == nullptr && (st = openQueue(r, l, outer)) != 0)
                break;
            if ((st = sendBlock(r, l, b)) != 0)
                break;
            b = nullptr;
            closeOpenQueue(r, l);
        } else {
            // A stream source with nothing new: the reading threads still
            // see an (empty) inner queue go by.
            releaseBlock(&b);
            if (r->openQueue == nullptr && (st = openQueue(r, l, outer)) != 0)
                break;
            closeOpenQueue(r, l);
        }
        if ((b = peltoNewBuf(r)) == nullptr)
            st = PELTO_ST_NOMEM;
    }
    releaseBlock(&b);
    closeOpenQueue(r, l);
    PELTO_RETURNS(l, "peltoFetchSet", st);
    return st;
}

// The FIRST. (LAST.) flag of the first BY key in the block's first (last)
// row: whether a top-level group starts (ends) there.
static int flagOfFirstKey(PELTO_INT *r, QVESQLBBlock *b, bool last)
{
    if (b->data == nullptr || b->recordCount == 0 || r->byVarCount < 1)
        return 0;
    PeltoCol *c = last ? r->byVars[1]->lastCol : r->byVars[1]->firstCol;
    if (c == nullptr || c->valueOffset == PELTO_NO_PLACE)
        return 0;
    uint64_t row = last ? b->recordCount - 1 : 0;
    return ((const uint8_t *)b->data)[row * b->recordLength + c->valueOffset] != 0;
}

int peltoIsaFirstBuffer(PELTO_INT *r, QVESQLBBlock *b) { return flagOfFirstKey(r, b, false); }

int peltoIsaFinalBuffer(PELTO_INT *r, QVESQLBBlock *b) { return flagOfFirstKey(r, b, true); }

// The block loop of SET BY and MERGE BY.
static QVStatus peltoFetchAllBy(PELTO_INT *r, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe,
                                QVStatus (*perBlock)(PELTO_INT *))
{
    QVTask *task = currentTask();
    QVESQLBBlock *b = newBuiltRows(r);
    if (b == nullptr)
        return PELTO_ST_NOMEM;
    QVStatus st = 0;
    for (;;) {
        r->blockData = b->data;
        r->rowsPerBlock = (uint32_t)(b->capacity / r->recordLength);
        QVStatus blk = perBlock(r);
        if (!PELTO_PASSED(blk)) {
            releaseBlock(&b);
            closeOpenQueue(r, l);
            if (blk == QVTS_NO_DATA) {
                // The normal end, unless an input ended with a failure.
                st = peltoInputFailure(r);
                if (st == 0) {
                    closeOuter(l, outer);
                    st = QVTS_NO_DATA;
                }
            } else {
                st = blk;
            }
            break;
        }
        if (stopAsked(l, task, cancelMe)) {
            st = 0;
            break;
        }
        b->recordCount = r->rowsFilled;
        // With one reading thread every block goes into one inner queue;
        // otherwise each top-level group has a queue of its own.
        bool first = !r->packGroups && peltoIsaFirstBuffer(r, b);
        bool final = !r->packGroups && peltoIsaFinalBuffer(r, b);
        if ((first || r->openQueue == nullptr)) {
            closeOpenQueue(r, l);
            if ((st = openQueue(r, l, outer)) != 0)
                break;
        }
        if ((st = sendBlock(r, l, b)) != 0)
            break;
        b = nullptr;
        if (final)
            closeOpenQueue(r, l);
        if ((b = newBuiltRows(r)) == nullptr) {
            st = PELTO_ST_NOMEM;
            break;
        }
    }
    releaseBlock(&b);
    closeOpenQueue(r, l);
    return st;
}

QVStatus peltoFetchAllSetBy(PELTO_INT *r, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe)
{
    return peltoFetchAllBy(r, l, outer, cancelMe, peltoFetchSetBy);
}

QVStatus peltoFetchAllMergeBy(PELTO_INT *r, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe)
{
    return peltoFetchAllBy(r, l, outer, cancelMe, peltoFetchMergeBy);
}

QVStatus peltoFetchAll(PELTO_INT *r, void *qData, void *bufgen, volatile int64_t *cancelMe)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    QVLogger *pl = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p,0x%p,0x%p)", "peltoFetchAll", qData, bufgen, (void *)cancelMe);
    QVStatus st = 0;
    if (qData == nullptr) {
        PELTO_LOG(l, 2, "qData is required");
        st = PELTO_ST_BADARG;
    } else if (bufgen == nullptr) {
        PELTO_LOG(l, 2, "bufgen is required");
        st = PELTO_ST_BADARG;
    } else if (cancelMe == nullptr) {
        PELTO_LOG(l, 2, "cancelMe is required");
        st = PELTO_ST_BADARG;
    } else if (r->recordLength == 0 || r->outCols == nullptr) {
        PELTO_LOG(l, 2, "the row is not bound");
        st = PELTO_ST_BADARG;
    } else if (r->queues == nullptr || r->movers == nullptr) {
        PELTO_LOG(l, 2, "the queue or mover extension is not available");
        st = PELTO_ST_NOTSUP;
    }
    if (st != 0) {
        PELTO_RETURNS(l, "peltoFetchAll", st);
        return st;
    }
    r->blockGenerator = bufgen;
    r->openQueue = nullptr;
    QVESQLBBlock *probe = peltoNewBuf(r);
    if (probe == nullptr)
        st = PELTO_ST_NOMEM;
    else if (probe->capacity < r->recordLength)
        st = PELTO_ST_BADARG; // a block must hold one row
    uint64_t perFetch = probe != nullptr ? probe->capacity / r->recordLength : 0;
    const QVTSService *ts = peltoTS();
    for (PeltoTab *t = FirstTableWithStmt(r->firstTab); st == 0 && t != nullptr; t = NextTableWithStmt(t)) {
        t->maxrecs = (uint32_t)perFetch;
        PELTO_LOG(pl, 2, "table %.*s, stmt=0x%p, maxrecs=%llu", t->nameLen, t->name, (void *)t->stmt,
                  (unsigned long long)perFetch);
        t->rowStatusArray = r->pool->ops->Alloc(r->pool, 8 * (size_t)perFetch, QVM_ZERO);
        if (t->rowStatusArray == nullptr) {
            PELTO_LOG(pl, 2, "qvmAlloc of rowStatusArray failed");
            st = PELTO_ST_NOMEM;
            break;
        }
        QVStatus one = ts->SetStmtAttr(t->stmt, QVTS_ATTR_ROW_ARRAY_SIZE, perFetch, QVTS_IS_UINTEGER);
        if (!PELTO_PASSED(one)) {
            PELTO_LOG(pl, 2, "QVTSSetStmtAttr failed QVTS_ATTR_ROW_ARRAY_SIZE");
            st = peltoFlushHandleMsgs(r, t->stmt, one);
            break;
        }
        one = ts->SetStmtAttr(t->stmt, QVTS_ATTR_ROW_STATUS_PTR, (uint64_t)(uintptr_t)t->rowStatusArray,
                              QVTS_IS_POINTER);
        if (!PELTO_PASSED(one)) {
            PELTO_LOG(pl, 2, "QVTSSetStmtAttr failed QVTS_ATTR_ROW_STATUS_PTR");
            st = peltoFlushHandleMsgs(r, t->stmt, one);
            break;
        }
    }
    releaseBlock(&probe);
    // Each execution reads from the start.
    r->byReadStarted = 0;
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next) {
        t->fetchStatus = 0;
        t->rowsRead = 0;
    }
    if (st == 0) {
        QVEQUQueue *outer = (QVEQUQueue *)qData;
        if (peltoIsaMerge(r))
            st = peltoFetchAllMergeBy(r, l, outer, cancelMe);
        else if (r->byVarCount == 0)
            st = peltoFetchSet(r, l, outer, cancelMe);
        else
            st = peltoFetchAllSetBy(r, l, outer, cancelMe);
    }
    // Closing, on every path: blocks the inputs still hold go back.
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next) {
        if (t->rowBlock != nullptr)
            peltoEndTab(r, t, t->fetchStatus != 0 ? t->fetchStatus : QVTS_NO_DATA);
        r->pool->ops->Free(r->pool, t->rowStatusArray);
        t->rowStatusArray = nullptr;
        if (t->stmt != nullptr)
            ts->SetStmtAttr(t->stmt, QVTS_ATTR_ROW_STATUS_PTR, 0, QVTS_IS_POINTER);
    }
    r->blockGenerator = nullptr;
    PELTO_RETURNS(l, "peltoFetchAll", st);
    return st;
}

} // extern "C"
