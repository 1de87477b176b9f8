// The rows that come back from the database: fetched block by block into
// the thread program's row layout and handed to the thread instance's
// store-buffer callback; with BY variables every row also gets its
// BY-change entry, computed across block boundaries.
#include "indb/publish/publish.h"

#include <string.h>

#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/tables/ts.h>

#include "core/output_moves.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "runtime/threads/sort_thread.h"
#include "sema/symtab.h"

namespace {

QVESQLBGenerator *generatorOf(VEXA_INT *thread)
{
    VEXAC_TABLE_INT *rows = thread->rowsetTable;
    return rows ? static_cast<QVESQLBGenerator *>(rows->bufgen) : nullptr;
}

uint64_t recordLength(VEXA_INT *thread) { return thread->rowsetTable ? uint64_t(thread->rowsetTable->reclen) : 0; }

QVESQLBBlock *newBlock(VEXA_INT *thread)
{
    QVESQLBGenerator *g = generatorOf(thread);
    uint64_t len = recordLength(thread);
    QVESQLBBlock *b = g && len ? g->ops->NewBuffer(g) : nullptr;
    if (!b)
        return nullptr;
    b->recordLength = len;
    b->recordCount = 0;
    memset(b->data, 0, size_t(b->capacity));
    return b;
}

// One fetch into a fresh block: 0 with the block (rows in it), 0x80fff804
// at the end, or a failure (reported); a gateway that keeps delivering
// nothing ends the read as a failure.
QVStatus fetchBlock(VEXA_INT *prog, VEXA_INT *thread, QVIOGFetch *f, QVESQLBBlock **out)
{
    *out = nullptr;
    for (int32_t empty = 0;; empty++) {
        if (empty == VEXA_PUB_MAX_EMPTY_FETCHES) {
            qvedOutputErr(prog, VEXA_MSG_PUB_FETCH);
            return VEXA_MSG_PUB_FETCH;
        }
        QVESQLBBlock *b = newBlock(thread);
        if (!b) {
            qvedOutputErr(prog, VEXA_MSG_PUB_NOMEM);
            return VEXA_MSG_PUB_NOMEM;
        }
        f->rows = uint32_t(b->capacity / b->recordLength);
        f->data = b->data;
        f->delivered = 0;
        QVStatus st = f->stmt->ops->Fetch(f->stmt, f);
        b->recordCount = st == 0 && f->delivered <= f->rows ? f->delivered : 0;
        if (st == QVIOG_NO_MORE_ROWS) {
            qved_releaseBlock(b);
            return st;
        }
        if (st != 0) {
            qvedOutputErr(prog, VEXA_MSG_PUB_FETCH);
            qved_releaseBlock(b);
            return st;
        }
        if (b->recordCount == 0) {
            qved_releaseBlock(b);
            continue;
        }
        *out = b;
        return 0;
    }
}

// Hands a block on; the callback owns it from then on whatever it answers.
QVStatus handOff(VEXA_INT *prog, VEXA_INT *thread, QVESQLBBlock *b)
{
    if (!thread->storeBufferFP) {
        qvedOutputErr(prog, VEXA_MSG_PUB_HANDOFF);
        qved_releaseBlock(b);
        return VEXA_MSG_PUB_HANDOFF;
    }
    QVStatus st = thread->storeBufferFP(thread->storeBufferH, b);
    if (st != 0)
        qvedOutputErr(prog, VEXA_MSG_PUB_HANDOFF);
    return st;
}

// The thread's output column of a BY variable's name, with its move.
const VexaMove *outputColumn(VEXA_INT *thread, const QVEDSET_BYKEY *by)
{
    VEXAC_TABLE_INT *rows = thread->rowsetTable;
    for (int32_t i = 0; rows && i < rows->nmoves; i++) {
        const VexaMove &m = rows->moves[i];
        if ((m.kind & 0x100u) || !m.sym)
            continue;
        if (qvzseqn(m.sym->name, m.sym->namelen, by->name, by->namelen))
            return &m;
    }
    return nullptr;
}

bool knownKeyType(int32_t t)
{
    switch (t) {
    case QVTS_CHAR: case QVTS_NUMERIC: case QVTS_DECIMAL: case QVTS_VARCHAR: case QVTS_WCHAR: case QVTS_WVARCHAR:
    case QVTS_REAL: case QVTS_DOUBLE: case QVTS_INTEGER: case QVTS_SMALLINT: case QVTS_BIGINT: case QVTS_TINYINT:
    case QVTS_TYPE_DATE: case QVTS_TYPE_TIME: case QVTS_TYPE_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

// The BY read's state: the statement's mover and vector length, the
// blocks in hand and their vectors.
struct ByRead {
    VEXA_INT *prog, *thread;
    QVEDSET *set;
    QVIOGFetch *f;
    QVEVPMover *mover;
    uint64_t vecLen;
    QVPool *pool;
    QVESQLBBlock *a, *c;  // the block being walked, the next one
    uint8_t *av, *cv;     // their vectors, one a row
    QVESQLBBlock *out;    // the block being handed on
};

QVPool *runPool(VEXA_INT *v) { return v->execPool ? v->execPool : v->pool; }

// Vectors of a fetched block's rows; 0, or 3 after a report.
QVStatus vectorsOf(ByRead *r, QVESQLBBlock *b, uint8_t **vec)
{
    size_t n = size_t(b->recordCount) * size_t(r->vecLen ? r->vecLen : 1);
    *vec = static_cast<uint8_t *>(r->pool->ops->Alloc(r->pool, n, QVM_ZERO));
    if (!*vec) {
        qvedOutputErr(r->prog, VEXA_MSG_PUB_NOMEM);
        return VEXA_MSG_PUB_NOMEM;
    }
    // The kernel's mover answers 1 once it has moved all n rows.
    if (r->mover->ops->Move1(r->mover, b->data, *vec, int32_t(b->recordCount)) != 1) {
        qvedOutputErr(r->prog, VEXA_MSG_PUB_MOVED);
        return 3;
    }
    return 0;
}

void freeVectors(ByRead *r, uint8_t **v)
{
    if (*v)
        r->pool->ops->Free(r->pool, *v);
    *v = nullptr;
}

void endRead(ByRead *r)
{
    freeVectors(r, &r->av);
    freeVectors(r, &r->cv);
    qved_releaseBlock(r->a);
    qved_releaseBlock(r->c);
    qved_releaseBlock(r->out);
    r->a = r->c = r->out = nullptr;
    if (r->mover)
        r->mover->ops->Destroy(r->mover);
    r->mover = nullptr;
}

QVStatus defineMover(ByRead *r)
{
    VEXA_INT *sv = r->set->vexa ? r->set->vexa : r->prog;
    QVStatus st = 0;
    r->mover = sv->qvevp ? sv->qvevp->ops->Create(sv->qvevp, nullptr, r->thread->diagJnl, &st) : nullptr;
    if (!r->mover) {
        qvedOutputErr(sv, VEXA_MSG_PUB_BY_MOVER);
        return VEXA_THREAD_FAILED;
    }
    uint64_t at = 0;
    for (QVEDSET_BYKEY *by = r->set->byKeys; by; by = by->next) {
        const VexaMove *m = outputColumn(r->thread, by);
        if (!m) {
            const QVString *tn = r->thread->threadName;
            qvedOutputErr(r->prog, VEXA_MSG_PUB_BY_MISSING, int(by->namelen), by->name, tn ? int(tn->length) : 0,
                          tn ? tn->text : nullptr);
            qvedOutputErr(r->prog, VEXA_MSG_PUB_BY_MOVER);
            return VEXA_THREAD_FAILED;
        }
        if (!knownKeyType(m->sym->sqltype) ||
            AddByVarMover(r->mover, &at, by, m->sym, uint64_t(m->offset), uint64_t(qved_out_dlen(m->sym)),
                          uint64_t(m->pair), qved_pubLengthIndicator(m->sym) ? 8 : 1) != 0) {
            qvedOutputErr(r->prog, VEXA_MSG_PUB_BY_MOVER);
            return VEXA_THREAD_FAILED;
        }
    }
    r->vecLen = at;
    evpParms d;
    memset(&d, 0, sizeof d);
    d.srcRecordLength = recordLength(r->thread);
    d.tgtRecordLength = at;
    if (r->mover->ops->Done(r->mover, &d) != 0) {
        qvedOutputErr(r->prog, VEXA_MSG_PUB_BY_MOVER);
        return VEXA_THREAD_FAILED;
    }
    return 0;
}

// The next fetched block with its vectors into (c, cv); 0x80fff804 at
// the end of the rows.
QVStatus fetchNext(ByRead *r, QVESQLBBlock **b, uint8_t **v)
{
    QVStatus st = fetchBlock(r->prog, r->thread, r->f, b);
    if (st != 0)
        return st;
    return vectorsOf(r, *b, v);
}

QVStatus newOutBlock(ByRead *r)
{
    r->out = newBlock(r->thread);
    if (!r->out) {
        qvedOutputErr(r->prog, VEXA_MSG_PUB_NOMEM);
        return VEXA_MSG_PUB_NOMEM;
    }
    int32_t rows = int32_t(r->out->capacity / r->out->recordLength);
    r->out->meta = qved_NewMeta(r->prog, &r->set->byKeys, r->set->pool, rows, QVED_META_BYCHANGE);
    if (!r->out->meta) {
        qvedOutputErr(r->prog, VEXA_MSG_PUB_NOMEM);
        return VEXA_MSG_PUB_NOMEM;
    }
    return 0;
}

QVStatus readBy(ByRead *r)
{
    QVStatus st = defineMover(r);
    if (st != 0)
        return st;
    st = fetchNext(r, &r->a, &r->av);
    if (st == QVIOG_NO_MORE_ROWS)
        return 0; // an empty result: no rows, and no failure
    if (st != 0)
        return st;
    for (;;) {
        if ((st = newOutBlock(r)) != 0)
            return st;
        auto *meta = static_cast<QVED_BLOCKMETA *>(r->out->meta);
        const uint64_t n = r->a->recordCount;
        bool more = true;
        for (uint64_t i = 0; i < n; i++) {
            const uint8_t *cur = r->av + i * r->vecLen;
            const uint8_t *next = nullptr;
            if (i + 1 < n) {
                next = cur + r->vecLen;
            } else {
                st = fetchNext(r, &r->c, &r->cv);
                if (st == QVIOG_NO_MORE_ROWS)
                    more = false;
                else if (st != 0)
                    return st;
                next = more ? r->cv : nullptr;
            }
            // The last row of the whole read closes every BY group.
            meta->byChanges[i] = next ? computeLastDot(cur, next, r->vecLen, r->set->byKeys) : r->set->byKeys;
        }
        memcpy(r->out->data, r->a->data, size_t(n * r->a->recordLength));
        r->out->recordCount = n;
        QVESQLBBlock *done = r->out;
        r->out = nullptr;
        if ((st = handOff(r->prog, r->thread, done)) != 0)
            return st;
        freeVectors(r, &r->av);
        qved_releaseBlock(r->a);
        r->a = r->c;
        r->av = r->cv;
        r->c = nullptr;
        r->cv = nullptr;
        if (!more)
            return 0;
    }
}

} // namespace

extern "C" {

QVStatus qved_pubFetchPlain(VexaPublish *p, QVIOGFetch *f)
{
    for (;;) {
        QVESQLBBlock *b = nullptr;
        QVStatus st = fetchBlock(p->prog, p->thread, f, &b);
        if (st == QVIOG_NO_MORE_ROWS)
            return 0;
        if (st != 0)
            return st;
        if ((st = handOff(p->prog, p->thread, b)) != 0)
            return st;
    }
}

QVStatus qved_INDBGetDataBy(VEXA_INT *prog, VEXA_INT *thread, QVIOGFetch *f)
{
    ByRead r;
    memset(&r, 0, sizeof r);
    r.prog = prog;
    r.thread = thread;
    r.set = qved_setFromStatement(prog);
    r.f = f;
    r.pool = runPool(prog);
    if (!r.set || !r.set->byKeys)
        return VEXA_THREAD_FAILED;
    QVStatus st = readBy(&r);
    endRead(&r);
    return st;
}

} // extern "C"
