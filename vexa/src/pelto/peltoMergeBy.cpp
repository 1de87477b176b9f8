// MERGE BY: at each step the lowest current BY value among the inputs is
// taken and one row of every input whose current row holds that value is
// laid into one output row; each of those inputs moves on by one row.  The
// n-th rows of a BY group pair up; an input that runs out of rows for the
// value leaves its columns null (or missing) in the rows that follow.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

int32_t peltoGroupWidth(PELTO_INT *r);
QVStatus peltoStartByRead(PELTO_INT *r, int merge);

static int32_t matchWidth(PELTO_INT *r) { return r->partitionCount != 0 ? r->partitionCount : r->byVarCount; }

static int matches(PELTO_INT *r, PeltoTab *u, int32_t m)
{
    return u->fetchStatus == 0 && u->curRow != nullptr && peltoByVarCmp(r, u->byVector, r->curByVector, m) == 0;
}

// Fills the output row with nulls (missing DOUBLEs outside ANSI mode).
static void clearRow(PELTO_INT *r)
{
    uint8_t *row = (uint8_t *)r->curOutRow;
    memset(row, 0xFF, (size_t)r->recordLength);
    if (!r->parms.nullBehavior)
        return;
    for (int32_t i = 1; i <= r->outColCount; i++) {
        PeltoCol *c = r->outCols[i];
        if (c->colinfo.type == QVTS_DOUBLE && c->indOffset != PELTO_NO_PLACE)
            row[c->indOffset] = 0xA8;
    }
}

QVStatus peltoCreateOneRow(PELTO_INT *r, PeltoTab *t)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    clearRow(r);
    if (r->inMover != nullptr) {
        if (!peltoMove1(r->inMover, t->curRow, r->curOutRow)) {
            PELTO_LOG(l, 2, "qvevpMove1 failed to copy indsflags");
            return QVTS_ERROR;
        }
        PELTO_LOG(l, 2, "moved indsflags");
    }
    void *v = r->curByVector;
    r->curByVector = t->byVector;
    t->byVector = v;
    if (!peltoMove1(t->rowMover, t->curRow, r->curOutRow)) {
        PELTO_LOG(l, 2, "qvevpMove1 failed to copy row");
        return QVTS_ERROR;
    }
    int32_t m = matchWidth(r);
    for (PeltoTab *u = t->next; u != nullptr; u = u->next)
        if (matches(r, u, m) && !peltoMove1(u->rowMover, u->curRow, r->curOutRow)) {
            PELTO_LOG(l, 2, "qvevpMove1 failed to copy row");
            return QVTS_ERROR;
        }
    return 0;
}

static QVStatus advanceContributors(PELTO_INT *r, PeltoTab *t)
{
    int32_t m = matchWidth(r);
    // Which inputs contributed is decided before any of them moves on.
    PeltoTab *contrib[64];
    int32_t nc = 0;
    for (PeltoTab *u = t->next; u != nullptr && nc < 64; u = u->next)
        if (matches(r, u, m))
            contrib[nc++] = u;
    QVStatus st = peltoAdvanceTabI(r, t, r->byVarCount);
    for (int32_t i = 0; st == 0 && i < nc; i++)
        st = peltoAdvanceTabI(r, contrib[i], m);
    return st;
}

// Copies the FIRST. and LAST. value and indicator bytes of every key.
static void copyFlags(PELTO_INT *r, const void *from, void *to)
{
    for (int32_t j = 1; j <= r->byVarCount; j++) {
        PeltoCol *cols[2] = {r->byVars[j]->firstCol, r->byVars[j]->lastCol};
        for (PeltoCol *c : cols) {
            if (c == nullptr || c->valueOffset == PELTO_NO_PLACE)
                continue;
            memcpy((uint8_t *)to + c->valueOffset, (const uint8_t *)from + c->valueOffset, (size_t)c->valueLength);
            if (c->indOffset != PELTO_NO_PLACE)
                memcpy((uint8_t *)to + c->indOffset, (const uint8_t *)from + c->indOffset,
                       c->indSize == 1 || c->indSize == 2 || c->indSize == 4 ? (size_t)c->indSize : 8);
        }
    }
}

// The key vector beside the temporary row.
static QVStatus allocTempKeys(PELTO_INT *r, PeltoRowCursor *temp)
{
    size_t vecBytes = r->byVecLen > 0 ? (size_t)r->byVecLen : 1;
    if ((temp->byVector = r->pool->ops->Alloc(r->pool, vecBytes, QVM_ZERO)) == nullptr) {
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PUBLIC), 2, "failed to create merge temprow");
        return PELTO_ST_NOMEM;
    }
    return 0;
}

// A new output row for the group t's keys begin: its FIRST. flags are set and
// the inputs that gave it move on.
static QVStatus startGroup(PELTO_INT *r, PeltoTab *t, int32_t n)
{
    QVStatus st = peltoCreateOneRow(r, t);
    if (st != 0)
        return st;
    PeltoRowCursor out = {r->curOutRow, nullptr, r->curByVector};
    peltoFirstFirst(r, &out, n, r->byVars);
    return advanceContributors(r, t);
}

// A further output row of the group under way: it keeps the flags worked
// out in temp, and the inputs that gave it move on.
static QVStatus continueGroup(PELTO_INT *r, PeltoTab *t, const PeltoRowCursor *temp)
{
    QVStatus st = peltoCreateOneRow(r, t);
    if (st == 0)
        st = advanceContributors(r, t);
    if (st == 0)
        copyFlags(r, temp->row, r->curOutRow);
    return st;
}

static QVStatus mergeBlock(PELTO_INT *r, PeltoRowCursor *temp)
{
    int32_t g = peltoGroupWidth(r), n = r->byVarCount;
    uint8_t *end = (uint8_t *)r->blockData + (uint64_t)r->rowsPerBlock * r->recordLength;
    uint32_t rows = 0;
    QVStatus st = 0;
    r->curOutRow = r->blockData;
    PeltoTab *t = r->byReadStarted ? peltoPickLowestTable(r) : nullptr;
    if (t != nullptr && peltoByVarCmp(r, t->byVector, r->curByVector, g) == 0) {
        if ((st = allocTempKeys(r, temp)) != 0)
            return st;
        memcpy(temp->row, t->curRow, (size_t)r->recordLength);
        memcpy(temp->byVector, t->byVector, (size_t)r->byVecLen);
        PeltoRowCursor prev = {nullptr, nullptr, r->curByVector};
        peltoFirstLast(r, &prev, temp, n, r->byVars);
        if ((st = continueGroup(r, t, temp)) != 0)
            return st;
        rows = 1;
    } else {
        if (!r->byReadStarted && (st = peltoStartByRead(r, 1)) != 0)
            return st;
        // The key width is known once the reading has started.
        if ((st = allocTempKeys(r, temp)) != 0)
            return st;
        if ((t = peltoPickLowestTable(r)) == nullptr)
            return QVTS_NO_DATA;
        if ((st = startGroup(r, t, n)) != 0)
            return st;
        rows = 1;
    }
    for (;;) {
        for (;;) {
            t = peltoPickLowestTable(r);
            if (t == nullptr || peltoByVarCmp(r, t->byVector, r->curByVector, 1) != 0)
                break;
            memcpy(temp->row, t->curRow, (size_t)r->recordLength);
            memcpy(temp->byVector, t->byVector, (size_t)r->byVecLen);
            PeltoRowCursor cur = {r->curOutRow, nullptr, r->curByVector};
            peltoFirstLast(r, &cur, temp, n, r->byVars);
            r->curOutRow = (uint8_t *)r->curOutRow + r->recordLength;
            if ((uint8_t *)r->curOutRow >= end) {
                r->rowsFilled = rows;
                return 0;
            }
            if ((st = continueGroup(r, t, temp)) != 0)
                return st;
            rows++;
        }
        PeltoRowCursor last = {r->curOutRow, nullptr, r->curByVector};
        peltoLastLast(r, &last, n, r->byVars);
        if (!r->packGroups || t == nullptr)
            break;
        // One reading thread: the next group goes on in this block.
        r->curOutRow = (uint8_t *)r->curOutRow + r->recordLength;
        if ((uint8_t *)r->curOutRow >= end)
            break;
        if ((st = startGroup(r, t, n)) != 0)
            return st;
        rows++;
    }
    r->rowsFilled = rows;
    return 0;
}

QVStatus peltoFetchMergeBy(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    r->rowsFilled = 0;
    PeltoRowCursor temp = {r->pool->ops->Alloc(r->pool, (size_t)r->recordLength, QVM_ZERO), nullptr, nullptr};
    if (temp.row == nullptr) {
        PELTO_LOG(l, 2, "failed to create merge temprow");
        return PELTO_ST_NOMEM;
    }
    QVStatus st = mergeBlock(r, &temp);
    if (st != 0)
        r->rowsFilled = 0;
    r->pool->ops->Free(r->pool, temp.row);
    r->pool->ops->Free(r->pool, temp.byVector);
    return st;
}

} // extern "C"
