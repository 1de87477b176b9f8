// The sort thread of a thread set: blocks from the set's block queue go to
// its write queue, passed through unchanged or sorted by the statement's
// BY variables through qvesort, with per-row BY-change entries in the
// metadata of every sorted block.
//
// No object with a destructor lives in these frames: a pool that runs dry
// in qved_alloct jumps back to the thread's recovery point.
#include "runtime/threads/sort_thread.h"

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/containers/qvesort.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/tables/ts.h>

#include <csetjmp>
#include <cstring>

#include "core/parm_flags.h"
#include "core/program_records.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "host/dates/dates.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/symbols/symbols.h"

namespace {

// Where qved_alloct ends the sort thread when a pool runs dry.
struct Recovery {
    sigjmp_buf jmp;
    QVStatus status;
};
thread_local Recovery *tRecovery = nullptr;

// What a sort holds, for the normal end and for the jump back alike.
struct SortRun {
    VEXA_SORTCTX *ctx;
    VEXA_INT *vexa;
    QVExtension *ext;
    QVESorter *sorter;
    QVESortSession *session;
    QVESortBatch *batch;
    QVESQLBBlock *current, *pending;
    uint8_t *vec[2];
    bool failed, stopped;
};

const QVChar kSortName[] = {'q', 'v', 'e', 's', 'o', 'r', 't'};
const QVChar kSortIface[] = {'Q', 'V', 'E', 'S', 'O', 'R', 'T'};

VEXA_SORTCTX *contextOf(VEXA_THREADSET *set)
{
    static_assert(sizeof(set->sortContext) == sizeof(VEXA_SORTCTX), "the thread set holds the sort context");
    return reinterpret_cast<VEXA_SORTCTX *>(set->sortContext);
}

QVEQUQueue *blockQueue(VEXA_SORTCTX *c) { return c->set->blockQueue; }
QVEQUQueue *writeQueue(VEXA_SORTCTX *c) { return c->set->writeQueue; }

// The next block of the block queue, or null at its end (closed and
// drained) or when the thread is asked to stop (*stopped).
QVESQLBBlock *takeBlock(VEXA_SORTCTX *c, bool *stopped)
{
    QVEQUQueue *q = blockQueue(c);
    for (;;) {
        uint32_t kind = 0;
        void *item = nullptr;
        QVStatus st = q ? q->ops->Get(q, &kind, &item, QVEQU_WAIT) : QV_CLOSED;
        if (st == QV_CANCELLED && stopped)
            *stopped = true;
        if (st != 0)
            return nullptr;
        if (item)
            return static_cast<QVESQLBBlock *>(item);
    }
}

// Puts a block on the write queue; false (the block released) when the
// queue takes no more or the thread is asked to stop.
bool putBlock(VEXA_SORTCTX *c, QVESQLBBlock *b)
{
    QVEQUQueue *q = writeQueue(c);
    QVStatus st = q ? q->ops->Put(q, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT) : QV_CLOSED;
    if (st != 0) {
        qved_releaseBlock(b);
        return false;
    }
    return true;
}

void drainBlockQueue(VEXA_SORTCTX *c)
{
    QVEQUQueue *q = blockQueue(c);
    if (!q)
        return;
    uint32_t kind = 0;
    void *item = nullptr;
    // Without waiting once asked to stop: the writers close the queue.
    while (q->ops->Get(q, &kind, &item, QVEQU_WAIT) == 0)
        qved_releaseBlock(item);
    while (q->ops->Get(q, &kind, &item, QVEQU_NOWAIT) == 0)
        qved_releaseBlock(item);
}

void passThrough(VEXA_SORTCTX *c)
{
    bool stopped = false;
    for (QVESQLBBlock *b; (b = takeBlock(c, &stopped)) != nullptr;)
        if (!putBlock(c, b))
            return;
}

// The kind and encoding (or collation function) of a BY variable's key.
void keyKind(const Sym *var, QVESortKey *k)
{
    switch (var->sqltype) {
    case QVTS_WVARCHAR: case QVTS_WCHAR: k->kind = QVESORT_KEY_TEXT; k->encoding = 27; break;
    case QVTS_TINYINT: case QVTS_BIGINT: case QVTS_INTEGER: case QVTS_SMALLINT: k->kind = QVESORT_KEY_INTEGER; break;
    case QVTS_CHAR: case QVTS_VARCHAR: k->kind = QVESORT_KEY_TEXT; k->encoding = uint32_t(var->cei); break;
    // Binary values sort by their bytes, as the data source orders them.
    case QVTS_BINARY: case QVTS_VARBINARY: case QVTS_LONGVARBINARY: k->kind = QVESORT_KEY_TEXT; k->encoding = 0; break;
    case QVTS_NUMERIC: case QVTS_DECIMAL: k->kind = QVESORT_KEY_COLLATE; break;
    case QVTS_REAL: k->kind = QVESORT_KEY_REAL; break;
    case QVTS_DOUBLE: k->kind = QVESORT_KEY_DOUBLE; break;
    case QVTS_TYPE_DATE: k->kind = QVESORT_KEY_COLLATE; k->collate = qvetsDateToByteCollateForm; break;
    case QVTS_TYPE_TIME: k->kind = QVESORT_KEY_COLLATE; k->collate = qvetsTimeToByteCollateForm; break;
    case QVTS_TYPE_TIMESTAMP: k->kind = QVESORT_KEY_COLLATE; k->collate = qvetsTimestampToByteCollateForm; break;
    default: k->kind = QVESORT_KEY_DOUBLE; break;
    }
}

// The BY variable of a key (in the scope of its FIRST. variable) and its
// bound column in the thread set; false when either is missing.
bool byColumn(VEXA_SORTCTX *c, const QVEDSET_BYKEY *by, Sym **var, VEXA_BOUNDCOL **col)
{
    htbl *scope = by->first ? by->first->scope : nullptr;
    Sym *s = scope ? qved_symfnd(scope, by->name, by->namelen, 0) : nullptr;
    if (!s)
        return false;
    for (VEXA_BOUNDCOL *n = c->set->columns; n; n = n->next)
        if (n->var == s) {
            *var = s;
            *col = n;
            return true;
        }
    return false;
}

// A new current sort block with its metadata; false when none is had (the
// failure is the caller's).  The block is the run's before its metadata is
// made, so that a jump back from qved_alloct releases it.
bool newSortBlock(SortRun *r)
{
    VEXA_SORTCTX *c = r->ctx;
    QVESQLBBlock *b = c->bufgen->ops->NewBuffer(c->bufgen);
    r->current = b;
    if (!b)
        return false;
    b->recordLength = c->reclen;
    b->recordCount = 0;
    int32_t rows = int32_t(b->capacity / c->reclen);
    b->meta = qved_NewMeta(r->vexa, &c->stmt->byKeys, c->stmt->pool, rows, QVED_META_BYCHANGE);
    return b->meta != nullptr;
}

QVED_BLOCKMETA *metaOf(QVESQLBBlock *b) { return static_cast<QVED_BLOCKMETA *>(b->meta); }

// A block of the end of the data: on the write queue when it has rows,
// else released; its slot emptied.
void putLast(VEXA_SORTCTX *c, QVESQLBBlock **slot)
{
    QVESQLBBlock *b = *slot;
    *slot = nullptr;
    if (b && b->recordCount > 0)
        putBlock(c, b);
    else
        qved_releaseBlock(b);
}

// Keys, input and set-up; false on a failure.
bool sortInput(SortRun *r)
{
    VEXA_SORTCTX *c = r->ctx;
    VEXA_THREADSET *set = c->set;
    r->ext = qved_qvExtLoad(kSortName, 7, set->jnl, QVESORT_MAJOR, QVESORT_MINOR, QVESORT_REVISION, nullptr);
    auto *factory = r->ext ? static_cast<QVESortFactory *>(r->ext->ops->Interface(r->ext, kSortIface, 7, set->jnl))
                           : nullptr;
    if (!factory)
        return false;
    QVESortParms p;
    std::memset(&p, 0, sizeof p);
    p.jnl = set->jnl;
    p.memLimit = r->vexa->attrMemlimit > 0 ? uint64_t(r->vexa->attrMemlimit) : 0;
    p.inputs = 1;
    p.inRecordLength = p.outRecordLength = uint32_t(c->reclen);
    p.batchRecords = uint32_t(65536 / c->reclen) ? uint32_t(65536 / c->reclen) : 1;
    QVStatus st = 0;
    r->sorter = factory->ops->Create(factory, &p, set->jnl, &st);
    if (!r->sorter)
        return false;
    const QVESorterOps *ops = r->sorter->ops;
    for (QVEDSET_BYKEY *by = c->stmt->byKeys; by; by = by->next) {
        Sym *var = nullptr;
        VEXA_BOUNDCOL *col = nullptr;
        if (!byColumn(c, by, &var, &col))
            return false;
        QVESortKey k;
        std::memset(&k, 0, sizeof k);
        k.offset = uint32_t(col->dataOffset);
        k.length = uint32_t(qved_out_dlen(var));
        k.descending = by->descending ? 1 : 0;
        k.indOffset = uint32_t(col->indOffset);
        k.indWidth = uint32_t(col->indWidth);
        keyKind(var, &k);
        if (ops->AddKey(r->sorter, &k) != 0)
            return false;
    }
    if (ops->EndKeys(r->sorter) != 0 || ops->Init(r->sorter) != 0 || ops->OpenInput(r->sorter, &r->session) != 0)
        return false;
    bool ok = true;
    for (QVESQLBBlock *b; (b = takeBlock(c, &r->stopped)) != nullptr;) {
        if (ok && b->recordCount > 0) {
            QVESortInput in;
            std::memset(&in, 0, sizeof in);
            in.count = uint32_t(b->recordCount);
            in.data = b->data;
            ok = b->recordLength == c->reclen && ops->Add(r->session, &in) == 0;
        }
        qved_releaseBlock(b);
        if (!ok)
            break;
    }
    QVESortSession *session = r->session;
    r->session = nullptr;
    if (!ok || r->stopped) {
        ops->End(session, QVESORT_ABANDON);
        return r->stopped;
    }
    return ops->End(session, QVESORT_END_INPUT) == 0;
}

// The mover of the BY vectors; false on a failure.
bool vectorMover(SortRun *r)
{
    VEXA_SORTCTX *c = r->ctx;
    QVEVPFactory *f = r->vexa->qvevp;
    QVStatus st = 0;
    c->byvMover = f ? f->ops->Create(f, nullptr, c->set->jnl, &st) : nullptr;
    if (!c->byvMover)
        return false;
    uint64_t len = 0;
    for (QVEDSET_BYKEY *by = c->stmt->byKeys; by; by = by->next) {
        Sym *var = nullptr;
        VEXA_BOUNDCOL *col = nullptr;
        if (!byColumn(c, by, &var, &col) ||
            AddByVarMover(c->byvMover, &len, by, var, uint64_t(col->dataOffset), uint64_t(qved_out_dlen(var)),
                          uint64_t(col->indOffset), col->indWidth) != 0)
            return false;
    }
    evpParms d;
    std::memset(&d, 0, sizeof d);
    d.flags = 0;
    d.srcRecordLength = c->reclen;
    d.tgtRecordLength = len;
    if (c->byvMover->ops->Done(c->byvMover, &d) != 0)
        return false;
    c->byvLen = len;
    QVPool *pool = r->vexa->execPool ? r->vexa->execPool : r->vexa->pool;
    for (uint8_t *&v : r->vec)
        v = static_cast<uint8_t *>(qved_alloct(r->vexa, pool, len ? len : 1, QVM_ZERO));
    return true;
}

// Sorted records into sort blocks with their BY-change entries; false on
// a failure.
bool sortOutput(SortRun *r)
{
    VEXA_SORTCTX *c = r->ctx;
    const QVESorterOps *ops = r->sorter->ops;
    QVEDSET_BYKEY *byList = c->stmt->byKeys;
    if (!newSortBlock(r))
        return false;
    uint64_t rows = r->current->capacity / c->reclen;
    QVEDSET_BYKEY **prevEntry = nullptr;
    int cur = 0;
    for (;;) {
        if (ops->NextBatch(r->sorter, &r->batch) != 0) {
            r->batch = nullptr;
            return false;
        }
        const auto *rec = static_cast<const uint8_t *>(r->batch->first);
        bool ok = true;
        for (uint32_t i = 0; i < r->batch->count && ok; i++, rec += r->batch->stride) {
            if (r->current->recordCount == rows) {
                r->pending = r->current;
                r->current = nullptr;
                if (!newSortBlock(r)) {
                    ok = false;
                    break;
                }
            }
            QVESQLBBlock *b = r->current;
            uint8_t *row = static_cast<uint8_t *>(b->data) + b->recordCount * c->reclen;
            std::memcpy(row, rec, c->reclen);
            if (c->byvMover->ops->Move1(c->byvMover, row, r->vec[cur], 1) != 1) {
                ok = false;
                break;
            }
            if (prevEntry)
                *prevEntry = computeLastDot(r->vec[1 - cur], r->vec[cur], c->byvLen, byList);
            cur = 1 - cur;
            prevEntry = metaOf(b)->byChanges + b->recordCount;
            // The full block goes now: its last row's entry is known.
            if (r->pending) {
                QVESQLBBlock *full = r->pending;
                r->pending = nullptr;
                if (!putBlock(c, full)) {
                    r->stopped = true;
                    ok = false;
                    break;
                }
            }
            b->recordCount++;
        }
        bool last = r->batch->state == QVESORT_BATCH_LAST;
        if (!ok)
            r->batch->state = QVESORT_BATCH_ABANDON;
        QVESortBatch *batch = r->batch;
        r->batch = nullptr;
        if (ops->GiveBack(r->sorter, batch) != 0 || !ok)
            return r->stopped;
        if (last)
            break;
    }
    putLast(c, &r->pending);
    // Every BY variable is LAST. at the end of the data.
    if (prevEntry)
        *prevEntry = byList;
    putLast(c, &r->current);
    return true;
}

// Frees what the sort holds; the sorter's destroy status.
QVStatus endSort(SortRun *r)
{
    VEXA_SORTCTX *c = r->ctx;
    QVPool *pool = r->vexa->execPool ? r->vexa->execPool : r->vexa->pool;
    for (uint8_t *&v : r->vec) {
        if (v)
            pool->ops->Free(pool, v);
        v = nullptr;
    }
    if (r->pending)
        qved_releaseBlock(r->pending);
    if (r->current)
        qved_releaseBlock(r->current);
    r->pending = r->current = nullptr;
    QVStatus st = 0;
    if (r->sorter) {
        if (r->batch) {
            r->batch->state = QVESORT_BATCH_ABANDON;
            r->sorter->ops->GiveBack(r->sorter, r->batch);
        }
        if (r->session)
            r->sorter->ops->End(r->session, QVESORT_ABANDON);
        st = r->sorter->ops->Destroy(r->sorter);
    }
    r->sorter = nullptr;
    r->batch = nullptr;
    r->session = nullptr;
    if (c->byvMover)
        c->byvMover->ops->Destroy(c->byvMover);
    c->byvMover = nullptr;
    if (r->ext)
        r->ext->ops->Destroy(r->ext);
    r->ext = nullptr;
    return st;
}

void destroyGenerator(VEXA_SORTCTX *c)
{
    if (c->bufgen)
        c->bufgen->ops->Destroy(c->bufgen);
    c->bufgen = nullptr;
}

QVStatus installCleanup(VEXA_SORTCTX *c)
{
    QVHandle *h = Exported_QVHandle;
    return h && h->SetCleanupHandler ? h->SetCleanupHandler(qved_sortThreadCleanup, c) : QV_INVALID;
}

} // namespace

extern "C" {

QVStatus qved_createSortThread(VEXA_THREADSET *set)
{
    VEXA_SORTCTX *c = contextOf(set);
    if (c->thread)
        return 0;
    VEXA_INT *v = set->vexa;
    QVHandle *h = Exported_QVHandle;
    if (c->reclen == 0) {
        auto *prog = static_cast<VexaLoadedProgram *>(set->program);
        VEXA_INT *child = prog ? prog->child : nullptr;
        if (child && child->rowsetTable)
            c->reclen = uint64_t(child->rowsetTable->reclen);
    }
    QVESQLBSet *bufs = v ? v->bufferSet : nullptr;
    c->bufgen = bufs && c->reclen ? bufs->ops->CreateGenerator(bufs, "YALD sort thread bufgen", c->reclen, set->jnl)
                                  : nullptr;
    if (!c->bufgen) {
        qvedOutputErr(v, VEXA_MSG_SORT_BUFGEN);
        return VEXA_MSG_SORT_BUFGEN;
    }
    c->stmt = set->statement;
    c->set = set;
    c->exitEvent = h->EventCreate(QVEVENT_MANUAL_RESET, "YALD sort thread exit");
    if (!c->exitEvent) {
        destroyGenerator(c);
        qvedOutputErr(v, VEXA_MSG_SORT_NOMEM);
        return VEXA_MSG_SORT_NOMEM;
    }
    c->thread = h->ThreadCreateEx(qved_sortThread, c, QVTHREAD_JOINED, c->exitEvent, "YALD sort thread");
    if (!c->thread) {
        destroyGenerator(c);
        auto *prog = static_cast<VexaLoadedProgram *>(set->program);
        QVString *name = prog ? prog->name : nullptr;
        qvedOutputErr(v, VEXA_MSG_SORT_THREAD, int32_t(name ? name->length : 0), name ? name->text : nullptr);
        return VEXA_MSG_SORT_THREAD;
    }
    return 0;
}

QVStatus qved_sortThread(void *arg)
{
    auto *c = static_cast<VEXA_SORTCTX *>(arg);
    if (installCleanup(c) != 0) {
        qved_sortThreadCleanup(nullptr, c);
        return VEXA_THREAD_FAILED;
    }
    // The instance through the statement: each _thread of the set writes
    // the set's own instance word again while this thread runs.
    VEXA_INT *v = c->stmt ? c->stmt->vexa : nullptr;
    if (!v || qved_pfTest(v, VEXA_PF_INDBYALD) || !c->stmt->byKeys) {
        passThrough(c);
        return 0;
    }
    SortRun r;
    std::memset(&r, 0, sizeof r);
    r.ctx = c;
    r.vexa = v;
    Recovery rec;
    rec.status = 0;
    if (sigsetjmp(rec.jmp, 0) != 0) {
        // A pool ran dry: qved_alloct has reported it.
        tRecovery = nullptr;
        endSort(&r);
        return rec.status;
    }
    tRecovery = &rec;
    bool ok = sortInput(&r) && (r.stopped || (vectorMover(&r) && sortOutput(&r)));
    tRecovery = nullptr;
    if (!ok)
        qvedOutputErr(v, VEXA_MSG_SORT_FAILED);
    QVStatus st = endSort(&r);
    return ok ? st : VEXA_THREAD_FAILED;
}

QVStatus qved_sortThreadCleanup(QVTask *, void *arg)
{
    auto *c = static_cast<VEXA_SORTCTX *>(arg);
    drainBlockQueue(c);
    // Its blocks outlive the generator; no block is drawn after this.
    destroyGenerator(c);
    if (QVEQUQueue *q = writeQueue(c))
        q->ops->Close(q, QVEQU_ANY_WRITER);
    return 0;
}

QVStatus AddByVarMover(QVEVPMover *mover, uint64_t *vecOffset, QVEDSET_BYKEY *by, Sym *var, uint64_t dataOffset,
                       uint64_t dataLength, uint64_t indOffset, int32_t indWidth)
{
    evpInstr in;
    std::memset(&in, 0, sizeof in);
    in.kind = by->descending ? QVEVP_COLLATE_DESC : QVEVP_COLLATE_ASC;
    in.srcOffset = dataOffset;
    in.srcLength = dataLength;
    in.srcIndOffset = indWidth > 0 ? indOffset : QVEVP_NO_INDICATOR;
    in.srcIndCode = indWidth > 0 ? uint32_t(indWidth) : 0;
    uint64_t start = *vecOffset;
    uint64_t at = start;
    QVStatus st = 0;
    auto field = [&](uint64_t off, uint64_t len, uint32_t kind) {
        in.srcOffset = off;
        in.srcLength = len;
        in.srcKind = in.tgtKind = kind;
        in.tgtOffset = at;
        // A binary key carries its length after its bytes (qvevp.h).
        in.tgtLength = len + (kind == QVEVP_KIND_BINARY ? QVEVP_BINARY_LENGTH_BYTES(len) : 0) + (in.srcIndCode ? 1 : 0);
        if (st == 0)
            st = mover->ops->Define(mover, &in);
        at += in.tgtLength;
    };
    switch (var->sqltype) {
    case QVTS_WVARCHAR: case QVTS_WCHAR:
        in.srcCei = 27;
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_TEXT);
        break;
    case QVTS_TINYINT: case QVTS_BIGINT: case QVTS_INTEGER: case QVTS_SMALLINT:
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_INTEGER);
        break;
    case QVTS_CHAR: case QVTS_NUMERIC: case QVTS_DECIMAL: case QVTS_VARCHAR:
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_TEXT);
        break;
    case QVTS_BINARY: case QVTS_VARBINARY: case QVTS_LONGVARBINARY:
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_BINARY);
        break;
    case QVTS_REAL:
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_REAL);
        break;
    case QVTS_DOUBLE:
        field(dataOffset, uint64_t(qved_in_dlen(var)), QVEVP_KIND_DOUBLE);
        break;
    case QVTS_TYPE_DATE: case QVTS_TYPE_TIME: case QVTS_TYPE_TIMESTAMP: {
        // Every part carries the indicator, so that two null values whose
        // places hold different bytes still give equal vectors.
        if (var->indsize & 8) {
            in.srcIndOffset = QVEVP_NO_INDICATOR;
            in.srcIndCode = 0;
        }
        int parts = var->sqltype == QVTS_TYPE_DATE ? 3 : 6;
        for (int i = 0; i < parts; i++)
            field(dataOffset + 2 * uint64_t(i), 2, QVEVP_KIND_INTEGER);
        if (var->sqltype != QVTS_TYPE_DATE)
            field(dataOffset + 12, 4, QVEVP_KIND_INTEGER);
        break;
    }
    default:
        break;
    }
    by->vecOffset = start;
    by->vecLength = at - start;
    *vecOffset = at;
    return st;
}

QVEDSET_BYKEY *computeLastDot(const uint8_t *prev, const uint8_t *cur, uint64_t length, QVEDSET_BYKEY *byList)
{
    uint64_t i = 0;
    // Sixteen bytes at a time while they agree.
    while (i + 16 <= length && std::memcmp(prev + i, cur + i, 16) == 0)
        i += 16;
    while (i < length && prev[i] == cur[i])
        i++;
    if (i >= length)
        return nullptr;
    for (QVEDSET_BYKEY *by = byList; by; by = by->next)
        if (by->vecOffset + by->vecLength > i)
            return by;
    return nullptr;
}

QVED_BLOCKMETA *qved_NewMeta(VEXA_INT *vexa, QVEDSET_BYKEY **prevSlot, QVPool *pool, int32_t rows, int32_t flags)
{
    if (flags == 0)
        return nullptr;
    size_t n = rows > 0 ? size_t(rows) : 1;
    auto *m = static_cast<QVED_BLOCKMETA *>(qved_alloct(vexa, pool, sizeof(QVED_BLOCKMETA), QVM_ZERO));
    if (!m)
        return nullptr;
    m->pool = pool;
    m->flags = uint32_t(flags);
    if (flags & QVED_META_BYCHANGE) {
        m->byChanges = static_cast<QVEDSET_BYKEY **>(qved_alloct(vexa, pool, n * sizeof(QVEDSET_BYKEY *), QVM_ZERO));
        m->byChangeCursor = m->byChanges;
        m->prevSlot = prevSlot;
    }
    if (flags & (QVED_META_INPUTS | QVED_META_INDSNAME | QVED_META_INPUTS8)) {
        m->inputs = static_cast<void **>(qved_alloct(vexa, pool, n * (sizeof(void *) + 1), QVM_ZERO));
        m->inputCursor = m->inputs;
        if (flags & QVED_META_INPUTS) {
            m->bytes = reinterpret_cast<uint8_t *>(m->inputs + n);
            m->byteCursor = m->bytes;
        }
    }
    return m;
}

void *qved_alloct(VEXA_INT *vexa, QVPool *pool, size_t size, QVFlags flags)
{
    void *p = pool ? pool->ops->Alloc(pool, size, flags) : nullptr;
    if (p)
        return p;
    qvedOutputErr(vexa, VEXA_MSG_SORT_NOMEM);
    if (Recovery *r = tRecovery) {
        r->status = VEXA_MSG_SORT_NOMEM;
        siglongjmp(r->jmp, 1);
    }
    return nullptr;
}

void qved_releaseBlock(void *block)
{
    auto *b = static_cast<QVESQLBBlock *>(block);
    if (!b)
        return;
    if (auto *m = static_cast<QVED_BLOCKMETA *>(b->meta)) {
        QVPool *pool = m->pool;
        b->meta = nullptr;
        if (pool) {
            pool->ops->Free(pool, m->byChanges);
            pool->ops->Free(pool, m->inputs);
            pool->ops->Free(pool, m);
        }
    }
    b->Release(b);
}

} // extern "C"
