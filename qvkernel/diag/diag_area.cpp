/*
 * diag_area.cpp - stacked diagnostics areas (push, pop) and copying one
 * area into another.
 *
 * A saved area is a full copy of a manager.  The built-in out-of-memory
 * record lives inside each area's block, so whenever area fields move
 * between blocks the list link to the built-in record is moved with them.
 */
#include "diag_internal.h"

#include <string.h>

static const QVChar kHY001[5] = {'H', 'Y', '0', '0', '1'};

/* Points the list link that leads to `from` (a built-in record) at `to`. */
static void relinkBuiltin(TSDiagMgr *area, DiagRec *from, DiagRec *to)
{
    for (DiagRec **p = &area->recs; *p != nullptr; p = &(*p)->next) {
        if (*p == from) {
            *p = to;
            return;
        }
    }
}

/* Moves the area fields (records, header, counters, saved area, filter
 * list, options) of src into dst. */
static void moveArea(TSDiagMgr *dst, TSDiagMgr *src)
{
    dst->recs = src->recs;
    dst->returnCode = src->returnCode;
    dst->rowOffset = src->rowOffset;
    dst->count = src->count;
    dst->lastNumber = src->lastNumber;
    dst->rankHead = nullptr;
    dst->pushed = src->pushed;
    dst->filter = src->filter;
    dst->filterLen = src->filterLen;
    dst->filterCap = src->filterCap;
    dst->options = src->options;
    dst->oomNumber = src->oomNumber;
    dst->oom.number = src->oom.number;
    dst->oom.next = src->oom.next;
    if (src->oomNumber != 0)
        relinkBuiltin(dst, &src->oom, &dst->oom);
}

/* Frees the filter list of an area (held in m's pool). */
static void freeFilter(TSDiagMgr *m, TSDiagMgr *area)
{
    if (area->filter != nullptr)
        m->pool->ops->Free(m->pool, area->filter);
}

/* The saved area takes the place of the current one, whose filter list goes. */
static void restoreSaved(TSDiagMgr *m, TSDiagMgr *saved)
{
    freeFilter(m, m);
    moveArea(m, saved);
}

/* Removes every record and resets the counters; the return code stays. */
static void emptyArea(TSDiagMgr *m)
{
    tsd_freeRecords(m);
    tsd_resetCounters(m);
}

static DiagRec *reverse(DiagRec *list)
{
    DiagRec *out = nullptr;
    while (list != nullptr) {
        DiagRec *next = list->next;
        list->next = out;
        out = list;
        list = next;
    }
    return out;
}

/* Copies the saved area's records into the current one as new records,
 * oldest first, so that the list keeps their order. */
static QVStatus copySavedRecords(TSDiagMgr *m, TSDiagMgr *saved)
{
    saved->recs = reverse(saved->recs);
    QVStatus st = 0;
    for (DiagRec *r = saved->recs; r != nullptr && st == 0; r = r->next) {
        if (m->count >= TSD_MAX_RECORDS) {
            st = TSD_ERROR;
            break;
        }
        int32_t n = tsd_textLength(r);
        if (n > TSD_TEXT_MAX)
            n = TSD_TEXT_MAX;
        DiagRec *nr = (DiagRec *)m->pool->ops->Alloc(m->pool, tsd_recordSize(n), QVM_ZERO);
        if (nr == nullptr) {
            tsd_noteOutOfMemory(m);
            st = TSD_NOMEM;
            break;
        }
        QVChar *text = nr->text;
        memcpy(text, r->text, (size_t)n * sizeof(QVChar));
        nr->textLen = n;
        nr->native = r->native;
        memcpy(nr->sqlstate, r->sqlstate, sizeof nr->sqlstate);
        nr->column = -1;
        nr->number = ++m->lastNumber;
        nr->next = m->recs;
        m->recs = nr;
        m->count++;
        tsd_invalidateRank(m);
        if (r->column != 0)
            st = tsd_setFieldNoLock(m, nr->number, TSD_DIAG_COLUMN_NUMBER, r->column, 0);
        if (st == 0 && r->row != 0)
            st = tsd_setFieldNoLock(m, nr->number, TSD_DIAG_ROW_NUMBER, r->row, 0);
    }
    saved->recs = reverse(saved->recs);
    return st;
}

QVStatus tsd_push(TSDiagMgr *m, uint32_t flags)
{
    TSDiagMgr *saved = (TSDiagMgr *)m->pool->ops->Alloc(m->pool, sizeof(TSDiagMgr), QVM_ZERO);
    if (saved == nullptr) {
        QVStatus st = tsd_lockExclusive(m);
        if (st != 0)
            return st;
        if (m->count < TSD_MAX_RECORDS)
            tsd_noteOutOfMemory(m);
        tsd_unlock(m);
        return TSD_NOMEM;
    }
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0) {
        m->pool->ops->Free(m->pool, saved);
        return st;
    }
    memcpy((void *)saved, (const void *)m, sizeof(TSDiagMgr));
    if (m->oomNumber != 0)
        relinkBuiltin(saved, &m->oom, &saved->oom);
    saved->rankHead = nullptr;

    /* A fresh current area with its own copy of the filter list. */
    m->pushed = saved;
    m->recs = nullptr;
    m->count = 0;
    m->lastNumber = 0;
    m->rankHead = nullptr;
    m->oomNumber = 0;
    m->oom.next = nullptr;
    if (saved->filter != nullptr) {
        m->filter = (QVChar *)m->pool->ops->Alloc(m->pool, (size_t)saved->filterCap * sizeof(QVChar), 0);
        if (m->filter != nullptr) {
            memcpy(m->filter, saved->filter, (size_t)saved->filterCap * sizeof(QVChar));
        } else {
            m->filterLen = 0;
            m->filterCap = 0;
        }
    }

    if ((flags & TSD_PUSH_COPY) != 0) {
        st = copySavedRecords(m, saved);
        if (st != 0) {
            /* Undo: the areas stand as before the call. */
            emptyArea(m);
            restoreSaved(m, saved);
            m->pool->ops->Free(m->pool, saved);
        }
    }
    tsd_unlock(m);
    return st;
}

QVStatus tsd_pop(TSDiagMgr *m, uint32_t flags)
{
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    TSDiagMgr *saved = m->pushed;
    if (saved == nullptr) {
        tsd_unlock(m);
        return TSD_ERROR;
    }
    if ((flags & TSD_POP_MERGE) != 0) {
        m->pushed = saved->pushed;
        st = copyNoLock(m, saved);
        emptyArea(saved);
        freeFilter(m, saved);
    } else {
        bool empty = (flags & TSD_POP_EMPTY) != 0, keep = (flags & TSD_POP_KEEP) != 0;
        if (empty || !keep)
            emptyArea(m);
        if (empty || keep)
            emptyArea(saved);
        if (keep) {
            m->pushed = saved->pushed;
            freeFilter(m, saved);
        } else {
            restoreSaved(m, saved);
        }
    }
    m->pool->ops->Free(m->pool, saved);
    tsd_unlock(m);
    return st;
}

QVStatus copyNoLock(TSDiagMgr *dst, TSDiagMgr *src)
{
    DiagRec *chain = nullptr;
    DiagRec **tail = &chain;
    int32_t linked = 0;
    int32_t i = 0;
    for (DiagRec *r = src->recs; r != nullptr; r = r->next, i++) {
        if (memcmp(r->sqlstate, kHY001, sizeof kHY001) == 0) {
            if (dst->oomNumber == 0)
                tsd_noteOutOfMemory(dst);
            continue;
        }
        int32_t n = tsd_textLength(r);
        DiagRec *nr = (DiagRec *)dst->pool->ops->Alloc(dst->pool, tsd_recordSize(n), QVM_ZERO);
        if (nr == nullptr) {
            while (chain != nullptr) {
                DiagRec *next = chain->next;
                dst->pool->ops->Free(dst->pool, chain);
                chain = next;
            }
            tsd_noteOutOfMemory(dst);
            return TSD_NOMEM;
        }
        memcpy((void *)nr, (const void *)r, tsd_recordSize(n));
        nr->textLen = n;
        nr->number = (uint32_t)(src->count - i) + dst->lastNumber;
        nr->next = nullptr;
        nr->rankNext = nullptr;
        *tail = nr;
        tail = &nr->next;
        linked++;
    }
    if (chain != nullptr) {
        *tail = dst->recs;
        dst->recs = chain;
        dst->count += linked;
        dst->lastNumber = chain->number;
    }
    tsd_invalidateRank(dst);
    return 0;
}

QVStatus tsd_copy(TSDiagMgr *m, TSDiagMgr *source, uint32_t flags)
{
    uint32_t both = TSD_COPY_CLEAR_SOURCE | TSD_COPY_CLEAR_DEST;
    if (source == m)
        return (flags & both) == both ? m->ops.clear(m, 0) : 0;
    if ((flags & TSD_COPY_CLEAR_DEST) != 0)
        m->ops.clear(m, 0);
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    st = tsd_lockShared(source);
    if (st != 0) {
        tsd_unlock(m);
        return st;
    }
    st = copyNoLock(m, source);
    tsd_unlock(source);
    tsd_unlock(m);
    if ((flags & TSD_COPY_CLEAR_SOURCE) != 0)
        source->ops.clear(source, 0);
    return st;
}
