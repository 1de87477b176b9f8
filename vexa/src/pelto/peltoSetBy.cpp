// SET BY: every input is fetched into blocks of its own and its rows are
// interleaved by their BY vectors into the output blocks, marking FIRST.
// and LAST. of every key.  The input cursors (first fetch, advance, the
// choice of the lowest input) serve MERGE BY as well.
//
// The inputs arrive sorted by their queries' ORDER BY; an input whose next
// row sorts before the row just taken is reported and ends the read, so
// rows are never merged into wrong groups.  A failing fetch of any input
// ends the read with its status.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

void peltoEndTab(PELTO_INT *, PeltoTab *t, QVStatus status)
{
    t->fetchStatus = (int32_t)status;
    if (t->rowBlock != nullptr) {
        QVESQLBBlock *b = (QVESQLBBlock *)t->rowBlock;
        b->Release(b);
    }
    t->rowBlock = nullptr;
    t->curRow = t->endRow = nullptr;
    t->rowsFetched = 0;
}

QVStatus peltoInputFailure(PELTO_INT *r)
{
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next)
        if (t->fetchStatus != 0 && (QVStatus)t->fetchStatus != QVTS_NO_DATA)
            return (QVStatus)t->fetchStatus;
    return 0;
}

QVStatus peltoFetchTabRows(PELTO_INT *r, QVLogger *l, PeltoTab *t, void *data, uint32_t *rows);

static int hasRow(const PeltoTab *t) { return t->fetchStatus == 0 && t->curRow != nullptr; }

QVStatus peltoFetchTabI(PELTO_INT *r, PeltoTab *t)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    if (t->rowBlock != nullptr) {
        QVESQLBBlock *old = (QVESQLBBlock *)t->rowBlock;
        old->Release(old);
        t->rowBlock = nullptr;
    }
    if (t->stmt == nullptr) {
        peltoEndTab(r, t, QVTS_NO_DATA);
        return QVTS_NO_DATA;
    }
    QVESQLBBlock *b = peltoNewBuf(r);
    if (b == nullptr) {
        peltoEndTab(r, t, PELTO_ST_NOMEM);
        return PELTO_ST_NOMEM;
    }
    uint32_t rows = 0;
    QVStatus st = peltoFetchTabRows(r, l, t, b->data, &rows);
    if (st == PELTO_ST_NO_COLUMNS)
        st = QVTS_NO_DATA;
    if (st == 0 && !peltoMove1(r->byVecMover, b->data, t->byVector)) {
        PELTO_LOG(l, 2, "qvevpMove1 failed to extract byvect");
        st = QVTS_ERROR;
    }
    PELTO_LOG(l, 2, "table %.*s (status=0x%08xU)", t->nameLen, t->name, (unsigned)st);
    if (st != 0) {
        b->Release(b);
        peltoEndTab(r, t, st);
        return st;
    }
    b->recordCount = rows;
    t->rowBlock = b;
    t->curRow = b->data;
    t->endRow = (uint8_t *)b->data + (uint64_t)rows * r->recordLength;
    t->fetchStatus = 0;
    return 0;
}

// The input's rows must not go backwards in BY order.
static QVStatus checkOrder(PELTO_INT *r, PeltoTab *t, int32_t keys)
{
    if (peltoByVarCmp(r, t->byVector, r->curByVector, keys) >= 0)
        return 0;
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    unsigned long long row = (unsigned long long)t->rowsRead + 1;
    PELTO_LOG(l, 2, "table %.*s is not in BY order at row %llu", t->nameLen, t->name, row);
    peltoDiagnostic(r, t->stmt, PELTO_DIAG_READER, (int32_t)PELTO_ST_NOT_IN_BY_ORDER, t->nameLen, t->name, row);
    peltoEndTab(r, t, PELTO_ST_NOT_IN_BY_ORDER);
    return PELTO_ST_NOT_IN_BY_ORDER;
}

QVStatus peltoAdvanceTabI(PELTO_INT *r, PeltoTab *t, int32_t checkKeys)
{
    if (t->rowBlock == nullptr)
        return 0;
    t->rowsRead++;
    t->curRow = (uint8_t *)t->curRow + r->recordLength;
    QVStatus st;
    if (t->curRow < t->endRow) {
        if (!peltoMove1(r->byVecMover, t->curRow, t->byVector)) {
            PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PRIVATE), 2, "qvevpMove1 failed to extract byvect");
            peltoEndTab(r, t, QVTS_ERROR);
            return QVTS_ERROR;
        }
        st = 0;
    } else {
        st = peltoFetchTabI(r, t);
        if (st == QVTS_NO_DATA)
            return 0;
        if (st != 0)
            return st;
    }
    return checkOrder(r, t, checkKeys);
}

QVStatus peltoFetchFirstFromEach(PELTO_INT *r)
{
    QVStatus result = 0;
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next) {
        if (t->fetchStatus != 0)
            continue;
        QVStatus st = peltoCreateRowMoverTabI(r, t);
        if (st == 0)
            st = peltoFetchTabI(r, t);
        if (st != 0 && st != QVTS_NO_DATA)
            result = st;
    }
    return result;
}

PeltoTab *peltoPickLowestTable(PELTO_INT *r)
{
    PeltoTab *best = nullptr;
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next)
        if (hasRow(t) && (best == nullptr || peltoByVarCmp(r, best->byVector, t->byVector, r->byVarCount) > 0))
            best = t;
    return best;
}

static void swapVectors(PELTO_INT *r, PeltoTab *t)
{
    void *v = r->curByVector;
    r->curByVector = t->byVector;
    t->byVector = v;
}

static QVStatus buildSetRow(PELTO_INT *r, PeltoTab *t)
{
    memset(r->curOutRow, r->parms.nullBehavior ? 0xA8 : 0xFF, (size_t)r->recordLength);
    swapVectors(r, t);
    if (!peltoMove1(t->rowMover, t->curRow, r->curOutRow)) {
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PRIVATE), 2, "qvevpMove1 failed to copy row");
        return QVTS_ERROR;
    }
    return 0;
}

int32_t peltoGroupWidth(PELTO_INT *r) { return r->partitionCount != 0 ? r->partitionCount : 1; }

// Movers, vectors and the first rowset of every input, once per read.
QVStatus peltoStartByRead(PELTO_INT *r, int merge)
{
    QVStatus st = 0;
    if (r->byVecMover == nullptr)
        st = peltoCreateByVarMover(r);
    if (st == 0 && r->curByVector == nullptr)
        st = peltoCreateByVarVectors(r);
    if (st == 0 && merge && r->inMover == nullptr)
        st = peltoCreateIndsFlagMover(r);
    if (st == 0)
        st = peltoFetchFirstFromEach(r);
    if (st == 0)
        r->byReadStarted = 1;
    return st;
}

QVStatus peltoFetchSetBy(PELTO_INT *r)
{
    PeltoRowCursor out = {r->blockData, (uint8_t *)r->blockData + (uint64_t)r->rowsPerBlock * r->recordLength,
                          nullptr};
    int32_t g = peltoGroupWidth(r), n = r->byVarCount;
    uint32_t rows = 0;
    r->rowsFilled = 0;
    QVStatus st = 0;
    PeltoTab *t = r->byReadStarted ? peltoPickLowestTable(r) : nullptr;
    r->curOutRow = out.row;
    if (t != nullptr && peltoByVarCmp(r, t->byVector, r->curByVector, g) == 0) {
        // The group of the last row goes on in this block: only the FIRST.
        // marks of the row to come are set, the previous row has gone.
        PeltoRowCursor prev = {nullptr, nullptr, r->curByVector}, next = {t->curRow, nullptr, t->byVector};
        peltoFirstLast(r, &prev, &next, n, r->byVars);
        if ((st = buildSetRow(r, t)) != 0 || (st = peltoAdvanceTabI(r, t, n)) != 0)
            return st;
        rows = 1;
    } else {
        if (!r->byReadStarted && (st = peltoStartByRead(r, 0)) != 0)
            return st;
        if ((t = peltoPickLowestTable(r)) == nullptr)
            return QVTS_NO_DATA;
        if ((st = buildSetRow(r, t)) != 0)
            return st;
        out.byVector = r->curByVector;
        peltoFirstFirst(r, &out, n, r->byVars);
        if ((st = peltoAdvanceTabI(r, t, n)) != 0)
            return st;
        rows = 1;
    }
    for (;;) {
        for (;;) {
            t = peltoPickLowestTable(r);
            if (t == nullptr || peltoByVarCmp(r, t->byVector, r->curByVector, g) != 0)
                break;
            PeltoRowCursor prev = {r->curOutRow, nullptr, r->curByVector}, next = {t->curRow, nullptr, t->byVector};
            peltoFirstLast(r, &prev, &next, n, r->byVars);
            r->curOutRow = (uint8_t *)r->curOutRow + r->recordLength;
            if (r->curOutRow >= out.end) {
                r->rowsFilled = rows;
                return 0;
            }
            if ((st = buildSetRow(r, t)) != 0 || (st = peltoAdvanceTabI(r, t, n)) != 0)
                return st;
            rows++;
        }
        PeltoRowCursor last = {r->curOutRow, nullptr, r->curByVector};
        peltoLastLast(r, &last, n, r->byVars);
        if (!r->packGroups || t == nullptr)
            break;
        // One reading thread: the next group goes on in this block.
        r->curOutRow = (uint8_t *)r->curOutRow + r->recordLength;
        if (r->curOutRow >= out.end)
            break;
        if ((st = buildSetRow(r, t)) != 0)
            return st;
        PeltoRowCursor first = {r->curOutRow, nullptr, r->curByVector};
        peltoFirstFirst(r, &first, n, r->byVars);
        if ((st = peltoAdvanceTabI(r, t, n)) != 0)
            return st;
        rows++;
    }
    r->rowsFilled = rows;
    return 0;
}

} // extern "C"
