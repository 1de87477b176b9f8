// The parent's side of a thread set: `_threadset` takes the row blocks the
// sort thread passes on, one row a call, and moves each bound column of
// the row into the parent's variable; with BY variables it sets their
// FIRST. and LAST. variables from the block's per-row BY-change entries.
#include "runtime/threads/thread_set.h"

#include <cstring>

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/kernel_access.h"
#include "host/names/names.h"
#include "runtime/qvedset.h"
#include "runtime/threads/sort_thread.h"
#include "values/decimal/decimal_runtime.h"
#include "values/strings/string_runtime.h"

namespace {

int64_t indicatorAt(const char *at, int32_t width)
{
    switch (width) {
    case 1: { int8_t v; std::memcpy(&v, at, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, at, 4); return v; }
    default: { int64_t v; std::memcpy(&v, at, 8); return v; }
    }
}

bool isStringType(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeCharStringVar ||
           t == VEXA_TypeString || t == VEXA_TypeStringVar || t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary ||
           t == VEXA_TypeBinaryVar;
}

int64_t least(int64_t a, int64_t b) { return a < b ? a : b; }

// A CHAR or binary value of len bytes into its descriptor: a fixed
// variable takes its whole size, padded; a varying one the value's length.
// Never more than the variable holds.
void moveBytes(VEXAC_CHARSTRING *d, const char *src, int64_t len, bool varying, char pad)
{
    int64_t room = d->maxlen > 0 ? d->maxlen : 0;
    int64_t n = least(len, room);
    int64_t want = varying ? n : room;
    if (d->alloclen < want || !d->s)
        qvedCharStringGrow(d, QVTSLEN(want));
    if (!d->s)
        return;
    int64_t have = least(want, d->alloclen);
    n = least(n, have);
    std::memcpy(d->s, src, size_t(n));
    if (!varying && have > n)
        std::memset(d->s + n, pad, size_t(have - n));
    d->curlen = QVTSLEN(varying ? n : have);
}

void moveChars(VEXAC_STRING *d, const char *src, int64_t bytes, bool varying)
{
    int64_t room = d->maxlen > 0 ? d->maxlen : 0;
    int64_t n = least(bytes / int64_t(sizeof(QVChar)), room);
    int64_t want = varying ? n : room;
    if (d->alloclen < want || !d->s)
        qvedStringGrow(d, QVTSLEN(want));
    if (!d->s)
        return;
    int64_t have = least(want, d->alloclen);
    n = least(n, have);
    std::memcpy(d->s, src, size_t(n) * sizeof(QVChar));
    for (int64_t k = n; !varying && k < have; k++)
        d->s[k] = QVChar(' ');
    d->curlen = QVTSLEN(varying ? n : have);
}

// One bound column of the row into its parent variable.
void moveColumn(VEXAC_EXEC *gcb, VEXA_INT *v, const VEXA_BOUNDCOL &col, const char *row)
{
    const Sym *s = col.var;
    if (!s || !col.data)
        return;
    const int64_t ind = indicatorAt(row + col.indOffset, col.indWidth);
    const char *value = row + col.dataOffset;
    const uint32_t t = s->type;
    const bool varying = (s->flags & VEXA_SYMF_VARYING) != 0;
    auto *ind8 = static_cast<int8_t *>(col.ind);
    if (ind <= 0) {
        if (isStringType(t)) {
            auto *d = static_cast<VEXAC_CHARSTRING *>(col.data); // curlen leads both descriptors
            d->curlen = QVTSLEN(ind);
        } else if (ind8) {
            // A missing decimal stays missing (its code travels as the
            // indicator), as it does on the program's own thread.
            *ind8 = int8_t(ind);
        }
        return;
    }
    switch (t) {
    case VEXA_TypeDec: case VEXA_TypeNum:
        qved_chartodecsextround(v, gcb, value, QVTSLEN(ind), QVTSSMALLINT(s->length), QVTSSMALLINT(s->scale),
                                static_cast<decSext *>(col.data), ind8);
        break;
    case VEXA_TypeCharString:
        moveBytes(static_cast<VEXAC_CHARSTRING *>(col.data), value, ind, varying, char(col.padChar));
        break;
    case VEXA_TypeBinary:
        moveBytes(static_cast<VEXAC_CHARSTRING *>(col.data), value, ind, varying, 0);
        break;
    case VEXA_TypeString:
        moveChars(static_cast<VEXAC_STRING *>(col.data), value, ind, varying);
        break;
    case VEXA_TypeYALDChar: case VEXA_TypeCharStringVar: case VEXA_TypeStringVar: case VEXA_TypeYALDBinary:
    case VEXA_TypeBinaryVar:
        break;
    default:
        if (ind8)
            *ind8 = int8_t(ind);
        std::memcpy(col.data, value, size_t(s->storsize > 0 ? s->storsize : 0));
        break;
    }
}


void writeFlag(const VEXA_BOUNDCOL *list, const Sym *var, int8_t value)
{
    for (const VEXA_BOUNDCOL *b = list; b; b = b->next)
        if (b->var == var && b->data) {
            *static_cast<int8_t *>(b->data) = value;
            if (b->ind)
                *static_cast<int8_t *>(b->ind) = 1;
        }
}

void firstLastOf(QVESQLBBlock *b, QVEDSET *statement, const VEXA_BOUNDCOL *flags)
{
    auto *meta = b ? static_cast<QVED_BLOCKMETA *>(b->meta) : nullptr;
    if (!meta || !(meta->flags & QVED_META_BYCHANGE) || !meta->byChangeCursor)
        return;
    QVEDSET_BYKEY *head = statement ? statement->byKeys : nullptr;
    if (head) {
        QVEDSET_BYKEY *prevMark = meta->prevSlot ? *meta->prevSlot : nullptr;
        QVEDSET_BYKEY *curMark = *meta->byChangeCursor;
        bool first = false, last = false;
        for (QVEDSET_BYKEY *k = head; k; k = k->next) {
            first = first || k == prevMark;
            last = last || k == curMark;
            writeFlag(flags, k->first, first ? 1 : 0);
            writeFlag(flags, k->last, last ? 1 : 0);
        }
    }
    meta->prevSlot = meta->byChangeCursor;
    meta->byChangeCursor++;
}

} // namespace

extern "C" {

void setFirstLastVars(void *block, QVEDSET *statement, int32_t)
{
    // A program has one SET FROM: its set is the instance's.
    VEXA_INT *v = statement ? statement->vexa : nullptr;
    VEXA_THREADSET *set = v ? v->threadSets : nullptr;
    firstLastOf(static_cast<QVESQLBBlock *>(block), statement, set ? set->firstLast : nullptr);
}

void qved_threadset(void *gcbp, void *setp)
{
    auto *gcb = static_cast<VEXAC_EXEC *>(gcbp);
    auto *set = static_cast<VEXA_THREADSET *>(setp);
    VEXA_INT *v = set->vexa;
    QVEDSET *statement = set->statement;
    QVESQLBBlock *old = nullptr;
    auto *b = set->current;
    if (!b || uint64_t(set->rowIndex) >= b->recordCount) {
        uint32_t kind = 0;
        void *item = nullptr;
        QVESQLBBlock *next = nullptr;
        while (!next && set->writeQueue && set->writeQueue->ops->Get(set->writeQueue, &kind, &item, QVEQU_WAIT) == 0) {
            next = static_cast<QVESQLBBlock *>(item);
            if (next && next->recordCount == 0) {
                qved_releaseBlock(next);
                next = nullptr;
            }
        }
        if (!next) {
            if (b)
                qved_releaseBlock(b);
            set->current = nullptr;
            // The caller's cancel stops the threads part way: a set that
            // ends so has not reached the end of its rows, and the run is
            // cancelled rather than done (its term does not run).
            gcb->status = qved_iscancel(gcb->tthread, v ? (void *)v->cancelled : nullptr) ? VEXA_CANCEL : VEXA_DONE;
            return;
        }
        if (statement)
            resetMetadataPtrs(next, b, statement);
        old = b;
        b = set->current = next;
        set->rowIndex = 0;
    }
    if (statement)
        firstLastOf(b, statement, set->firstLast);
    if (old)
        qved_releaseBlock(old);
    const char *row = static_cast<const char *>(b->data) + uint64_t(set->rowIndex) * b->recordLength;
    for (const VEXA_BOUNDCOL *col = set->columns; col; col = col->next)
        moveColumn(gcb, v, *col, row);
    set->rowIndex++;
}

void qved_threadBindColumn(VEXA_INT *vexa, Sym *var, void *data, void *ind)
{
    for (VEXA_THREADSET *set = vexa ? vexa->threadSets : nullptr; set; set = set->next) {
        for (VEXA_BOUNDCOL *col = set->columns; col; col = col->next)
            if (col->var == var) {
                col->data = data;
                col->ind = ind;
            }
        for (VEXA_BOUNDCOL *col = set->firstLast; col; col = col->next)
            if (col->var == var) {
                col->data = data;
                col->ind = ind;
            }
    }
}

} // extern "C"
