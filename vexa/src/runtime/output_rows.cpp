// OUTPUT at run time: rows written into row blocks through the table's
// move entries, full blocks inserted in bulk or handed to the caller, and
// the binding of the variables the moves read.
#include "runtime/output_rows.h"
#include "runtime/table_ends.h"

#include <cstring>

#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/ts.h>

#include "core/value_types.h"
#include "core/vexa_int.h"
#include "core/vexa_parms.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/symbols/symbols.h"
#include "runtime/threads/thread_set.h"
#include "values/decimal/decimal_runtime.h"

namespace {

// Each thread of a thread program fills blocks of its own through moves
// that read its own variables; any other run has one slot and one set of
// moves.
int32_t slotIndex(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb)
{
    int32_t tid = qved_threadIndex(gcb);
    return tid < t->nslots ? tid : 0;
}

VexaOutSlot *slotOf(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb)
{
    return t->slots ? &t->slots[slotIndex(t, gcb)] : nullptr;
}

VexaMove *movesOf(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb)
{
    return t->threadMoves ? t->threadMoves[slotIndex(t, gcb)] : t->moves;
}

QVESQLBBlock *blockOf(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb)
{
    VexaOutSlot *s = slotOf(t, gcb);
    return s ? static_cast<QVESQLBBlock *>(s->block) : nullptr;
}

int64_t loadLength(const void *ind)
{
    int64_t v;
    std::memcpy(&v, ind, 8);
    return v;
}

// A null or missing indicator is a null in the table: the databases keep
// no missing values of their own.
int8_t nullOrPresent(int8_t ind) { return ind < 0 ? int8_t(QVTS_NULL_DATA) : ind; }

// Rows that go back to the program's caller (a thread program's parent)
// keep their missing values; a data source keeps none.
int8_t indicatorFor(const VEXAC_TABLE_INT *t, int8_t ind)
{
    return (t->role & VEXA_TROLE_ROWSET) ? ind : nullOrPresent(ind);
}

void storeIndicator(char *at, int64_t width, int64_t v)
{
    switch (width) {
    case 1: { int8_t b = int8_t(v); std::memcpy(at, &b, 1); break; }
    case 2: { int16_t b = int16_t(v); std::memcpy(at, &b, 2); break; }
    case 4: { int32_t b = int32_t(v); std::memcpy(at, &b, 4); break; }
    default: std::memcpy(at, &v, 8); break;
    }
}

bool isCharacter(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeCharStringVar ||
           t == VEXA_TypeString || t == VEXA_TypeStringVar || t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary ||
           t == VEXA_TypeBinaryVar;
}

// Kinds whose variable is read in place (512-517, 768, 770).
bool readInPlace(uint32_t kind)
{
    return (kind >= VEXA_MOVE_NATIVE && kind <= VEXA_MOVE_NATIVE + 5) || kind == VEXA_MOVE_NATIVE_IND1 ||
           kind == VEXA_MOVE_NATIVE_INDN;
}

// Points a move at its variable: a string at its descriptor's buffer
// pointer and length, a variable read in place also at its offsets in the
// row (the prologue binds while the row pointer names the vector's own
// row).
void bindMove(VexaMove &m, VEXAC_EXEC *gcb, Sym *var, void *data, void *ind)
{
    m.data = data;
    m.ind = ind;
    if (readInPlace(m.kind) && data && gcb && gcb->pdv) {
        const char *nb = *static_cast<char *const *>(gcb->pdv);
        m.rowData = static_cast<const char *>(data) - nb;
        m.rowInd = ind ? static_cast<const char *>(ind) - nb : 0;
    }
    (void)var;
}

// One move of a row; base: only the kinds the data source's own row needs.
void moveOne(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row, const VexaMove &m, bool base)
{
    char *at = row + m.offset;
    const auto *data = static_cast<const char *>(m.data);
    const auto *ind = static_cast<const int8_t *>(m.ind);
    if (!data && (m.kind < 256 || readInPlace(m.kind)))
        return; // a variable the run never bound: its item stays empty (null)
    if (readInPlace(m.kind)) {
        // The variable lives in the row its SET last read: the row pointer
        // leads the program data vector.
        const char *nb = *static_cast<char *const *>(gcb->pdv);
        data = nb + m.rowData;
        ind = reinterpret_cast<const int8_t *>(nb + m.rowInd);
    }
    switch (m.kind) {
    case VEXA_MOVE_V1: case VEXA_MOVE_V2: case VEXA_MOVE_V4: case VEXA_MOVE_V8: case VEXA_MOVE_BYTES:
    case VEXA_MOVE_NATIVE + 0: case VEXA_MOVE_NATIVE + 1: case VEXA_MOVE_NATIVE + 2: case VEXA_MOVE_NATIVE + 3:
    case VEXA_MOVE_NATIVE + 5:
        if (!base)
            std::memcpy(at, data, size_t(m.length));
        break;
    case VEXA_MOVE_DOUBLE_MISS:
    case VEXA_MOVE_NATIVE + 4: {
        double d;
        if (ind && *ind == 8)
            std::memcpy(&d, data, 8);
        else
            d = qved_ind2dblmiss(ind ? *ind : int8_t(QVTS_NULL_DATA));
        std::memcpy(at, &d, 8);
        break;
    }
    case VEXA_MOVE_DECIMAL: {
        if (base)
            break;
        const Sym *s = m.sym;
        int8_t di = ind ? *ind : int8_t(QVTS_NULL_DATA);
        int64_t n = 0;
        if (di > 0) {
            n = qved_decsexttocharround(t->instance, gcb, QVTSSMALLINT(s->length), QVTSSMALLINT(s->scale),
                                        reinterpret_cast<const decSext *>(data), di, at, QVTSLEN(m.length), 0);
            if (n < 1) {
                QVChar type[] = {'D', 'E', 'C', 'I', 'M', 'A', 'L'};
                qvedOutputErr(t->instance, VEXA_MSG_DECIMAL_TEXT, 7, type, s->namelen, s->name, int32_t(t->namelen),
                              t->name);
            }
        }
        storeIndicator(row + m.pair, 8, n > 0 ? n : int64_t(QVTS_NULL_DATA));
        break;
    }
    case VEXA_MOVE_STRATEGY: case VEXA_MOVE_CHAR: case VEXA_MOVE_NCHAR: {
        const char *text = *reinterpret_cast<char *const *>(data);
        if (text)
            std::memcpy(at, text, size_t(m.length));
        break;
    }
    case VEXA_MOVE_VARCHAR: case VEXA_MOVE_NVARCHAR: {
        if (base)
            break;
        const char *text = *reinterpret_cast<char *const *>(data);
        int64_t len = m.ind ? loadLength(m.ind) : 0;
        if (m.kind == VEXA_MOVE_NVARCHAR)
            len *= int64_t(sizeof(QVChar));
        if (text && len > 0)
            std::memcpy(at, text, size_t(len < m.length ? len : m.length));
        break;
    }
    default:
        if (base || !m.ind)
            break;
        switch (m.kind) {
        case VEXA_MOVE_IND1: case VEXA_MOVE_NATIVE_IND1: *reinterpret_cast<int8_t *>(at) = indicatorFor(t, *ind); break;
        case VEXA_MOVE_LEN8: case VEXA_MOVE_NLEN8: {
            int64_t len = loadLength(m.ind);
            if (len < 0)
                len = QVTS_NULL_DATA;
            else if (m.kind == VEXA_MOVE_NLEN8)
                len *= int64_t(sizeof(QVChar));
            storeIndicator(at, 8, len);
            break;
        }
        case VEXA_MOVE_LENN: case VEXA_MOVE_NLENN:
            if (isCharacter(m.sym->type)) {
                int64_t len = loadLength(m.ind);
                if (m.kind == VEXA_MOVE_NLENN && len >= 1)
                    len *= int64_t(sizeof(QVChar));
                storeIndicator(at, m.length, len);
            } else {
                storeIndicator(at, m.length, indicatorFor(t, *ind));
            }
            break;
        case VEXA_MOVE_DECIND8:
            // The decimal's value move wrote the text length; a null stays null.
            if (*ind <= 0)
                storeIndicator(at, 8, (t->role & VEXA_TROLE_ROWSET) ? int64_t(*ind) : int64_t(QVTS_NULL_DATA));
            break;
        case VEXA_MOVE_DECINDN: case VEXA_MOVE_NATIVE_INDN: storeIndicator(at, m.length, indicatorFor(t, *ind)); break;
        default: break;
        }
    }
}

// Drops a table whose rows could not all be written, so that it is left
// absent rather than half written.  A table that an earlier run completed
// and this run has not changed (each bulk insert adds all its rows or
// none) keeps those rows.
void discardTable(VEXAC_TABLE_INT *t)
{
    if (t->writeFailed)
        return;
    t->writeFailed = 1;
    // The table goes before the statement leaves the transaction of bulk
    // additions, so that no commit ever holds part of its rows.
    if (auto *stmt = static_cast<QVTSHandle *>(t->statement))
        qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_CLOSE));
    bool keep = t->complete && t->rowsStored == 0;
    // A table the database would not drop now (on SQLite, the run's own
    // reads hold it while their statements are open) is dropped at the
    // run's end, said so then if it still will not go.
    const bool dropped = keep || !t->sqlName || qved_tryDropTableText(t->instance, t->sqlName, t->sqlNameLen);
    t->dropDeferred = dropped ? 0 : 1;
    qved_BulkOpsTerm(t);
    // A table the run writes in place of another was the run's own: the
    // other is left as it was.
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(t, &n);
    if (!keep && (t->finalName || dropped))
        qvedOutputErr(t->instance, t->finalName ? VEXA_MSG_OUT_LEFT : VEXA_MSG_OUT_DISCARDED, n, shown);
}

// The table's rows are in: its part of the connection's transaction of
// bulk additions ends (the last table's end commits them all).
bool endBulk(VEXAC_TABLE_INT *t)
{
    auto *stmt = static_cast<QVTSHandle *>(t->statement);
    if (!stmt || t->writeFailed)
        return true;
    QVStatus st = qvtsCall(stmt, &QVTSOps::BulkOperations, int32_t(QVTS_BULK_END));
    if (QVTS_PASSED(st))
        return true;
    qvedOutputErrDiag(t->instance, stmt, QVTS_HANDLE_STMT, VEXA_MSG_BULK_ADD, int32_t(t->namelen), t->name);
    discardTable(t);
    return false;
}

void releaseBlock(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb)
{
    VexaOutSlot *s = slotOf(t, gcb);
    if (!s || !s->block)
        return;
    auto *b = static_cast<QVESQLBBlock *>(s->block);
    b->Release(b);
    s->block = nullptr;
}

// Rows that go back to a caller that has no receiver of row blocks.
void noReceiver(VEXAC_TABLE_INT *t)
{
    if (!t->writeFailed)
        qvedOutputErr(t->instance, VEXA_MSG_NO_RECEIVER, int32_t(t->namelen), t->name);
    t->writeFailed = 1;
}

// Hands a full block on: to the table store, or to the caller.
// The threads of a thread program share the table's one statement: each
// stores its own blocks, one at a time.
QVStatus storeShared(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    const bool locked = qved_threadLock(gcb) == 0;
    QVStatus st = qved_TableStoreBuffer(gcb, t);
    if (locked)
        qved_threadUnlock(gcb);
    return st;
}

QVStatus handOn(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (t->flags & VEXA_OUTF_DATASOURCE)
        return storeShared(gcb, t);
    VEXA_INT *v = t->instance;
    VexaOutSlot *s = slotOf(t, gcb);
    if (!v || !v->storeBufferFP) {
        noReceiver(t);
        return QVTS_ERROR;
    }
    void *block = s->block;
    s->block = nullptr; // the receiver owns it now
    return v->storeBufferFP(v->storeBufferH, block);
}

// A thread is done with the table: its block goes back, and the last
// thread's end releases the slots.  remaining: the users left after this
// one when the caller counted it off already, else -1.
void endUse(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, int32_t remaining = -1)
{
    releaseBlock(t, gcb);
    if (remaining < 0) {
        // The count is read before this thread counts itself off: after
        // that only the last thread may touch the table's fields.
        int32_t *users = t->users;
        if (!users)
            return;
        remaining = __atomic_sub_fetch(users, 1, __ATOMIC_ACQ_REL);
    }
    if (remaining > 0 || !t->users)
        return;
    t->users = nullptr;
    t->slots = nullptr; // all live in the execution pool
    t->threadMoves = nullptr;
    t->nslots = 0;
}

} // namespace

extern "C" {

int32_t qved_InterpVarmove(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row)
{
    const VexaMove *moves = movesOf(t, gcb);
    const char *nb = gcb && gcb->pdv ? *static_cast<char *const *>(gcb->pdv) : nullptr;
    for (int32_t i = 0; i < t->nmoves; i++) {
        const VexaMove &m = moves[i];
        // The common items inline: an 8-byte number and a data source's
        // flag byte, from the variable or from the row it was read into.
        if (m.data) {
            if (m.kind == VEXA_MOVE_V8) {
                std::memcpy(row + m.offset, m.data, 8);
                continue;
            }
            if (m.kind == VEXA_MOVE_NATIVE + 3 && nb) {
                std::memcpy(row + m.offset, nb + m.rowData, 8);
                continue;
            }
            if (m.ind && !(t->role & VEXA_TROLE_ROWSET) && (m.kind == VEXA_MOVE_IND1 || (m.kind == VEXA_MOVE_NATIVE_IND1 && nb))) {
                const int8_t ind = m.kind == VEXA_MOVE_IND1 ? *static_cast<const int8_t *>(m.ind)
                                                           : *reinterpret_cast<const int8_t *>(nb + m.rowInd);
                row[m.offset] = char(nullOrPresent(ind));
                continue;
            }
        }
        moveOne(t, gcb, row, m, false);
    }
    return 0;
}

int32_t qved_InterpVarmove_Base(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row)
{
    const VexaMove *moves = movesOf(t, gcb);
    for (int32_t i = 0; i < t->nmoves; i++)
        moveOne(t, gcb, row, moves[i], true);
    return 0;
}

VexaRowWriter qved_chooseRowWriter(const VexaMove *moves, int32_t n)
{
    bool special = false;
    for (int32_t i = 0; i < n; i++) {
        uint32_t k = moves[i].kind;
        if (k == VEXA_MOVE_DOUBLE_MISS || k == VEXA_MOVE_NATIVE + 4 || k == VEXA_MOVE_STRATEGY || k == VEXA_MOVE_CHAR)
            special = true;
        else
            return qved_InterpVarmove;
    }
    return special ? qved_InterpVarmove_Base : qved_InterpVarmove;
}

void qved_output(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (!t || t->writeFailed)
        return;
    VexaOutSlot *s = slotOf(t, gcb);
    if (!s) {
        qved_allocTableBuf(gcb, t);
        s = slotOf(t, gcb);
        if (!s)
            return;
    }
    auto *b = static_cast<QVESQLBBlock *>(s->block);
    if (!b || b->recordCount == s->capacity) {
        if (b && !QVTS_PASSED(handOn(gcb, t))) {
            gcb->status = 3;
            return;
        }
        releaseBlock(t, gcb);
        auto *g = static_cast<QVESQLBGenerator *>(t->bufgen);
        // Each row is cleared as it is written, so the block need not be.
        b = !g ? nullptr : g->ops->NewRawBuffer ? g->ops->NewRawBuffer(g) : g->ops->NewBuffer(g);
        if (!b) {
            qvedOutputErr(t->instance, VEXA_MSG_NOMEM);
            qved_ljmp_gcb(gcb, VEXA_MSG_NOMEM);
            return;
        }
        s->block = b;
        s->capacity = uint32_t(b->capacity / uint64_t(t->reclen));
        b->recordLength = uint64_t(t->reclen);
        b->recordCount = 0;
        VEXA_INT *v = t->instance;
        if (v && v->cancelled && __atomic_load_n(v->cancelled, __ATOMIC_RELAXED) != 0)
            gcb->status = 7;
    }
    char *row = static_cast<char *>(b->data) + b->recordCount * uint64_t(t->reclen);
    // Padding and the items a row's moves leave alone (a variable never
    // bound, text past its length) read as zero bytes.
    std::memset(row, 0, size_t(t->reclen));
    auto writer = t->writer ? t->writer : qved_InterpVarmove;
    writer(t, gcb, row);
    b->recordCount++;
    gcb->outputTable = t;
}

void qved_output_gant(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (gcb && !gcb->outputTable)
        gcb->outputTable = t;
}

void qved_allocTableBuf(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (!t || __atomic_load_n(&t->slots, __ATOMIC_ACQUIRE))
        return;
    VEXA_INT *v = t->instance;
    QVPool *pool = v && v->execPool ? v->execPool : v ? v->pool : nullptr;
    if (!pool)
        return;
    // The threads of a thread program share the table: the first makes a
    // slot and a set of moves for each.
    if (qved_threadLock(gcb) != 0)
        return;
    if (!t->slots) {
        const int32_t n = qved_threadCount(gcb);
        auto *users = static_cast<int32_t *>(pool->ops->Alloc(pool, sizeof(int32_t), QVM_ZERO));
        auto *slots = static_cast<VexaOutSlot *>(pool->ops->Alloc(pool, sizeof(VexaOutSlot) * size_t(n), QVM_ZERO));
        VexaMove **moves = nullptr;
        bool ok = users && slots;
        if (ok && gcb && gcb->thread && t->nmoves > 0) {
            moves = static_cast<VexaMove **>(pool->ops->Alloc(pool, sizeof(VexaMove *) * size_t(n), QVM_ZERO));
            ok = moves != nullptr;
            for (int32_t i = 0; ok && i < n; i++) {
                moves[i] = static_cast<VexaMove *>(pool->ops->Alloc(pool, sizeof(VexaMove) * size_t(t->nmoves), 0));
                ok = moves[i] != nullptr;
                if (ok)
                    std::memcpy(moves[i], t->moves, sizeof(VexaMove) * size_t(t->nmoves));
            }
        }
        if (!ok) {
            qved_threadUnlock(gcb);
            qvedOutputErr(v, VEXA_MSG_NOMEM);
            qved_ljmp_gcb(gcb, VEXA_MSG_NOMEM);
            return;
        }
        *users = n;
        t->users = users;
        t->threadMoves = moves;
        t->nslots = n;
        t->writeFailed = 0;
        t->rowsStored = 0;
        __atomic_store_n(&t->slots, slots, __ATOMIC_RELEASE);
    }
    qved_threadUnlock(gcb);
}

void qved_flushBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (!t || !t->slots)
        return;
    VEXA_INT *v = t->instance;
    VexaOutSlot *slot = slotOf(t, gcb);
    auto *b = static_cast<QVESQLBBlock *>(slot->block);
    if (v && v->storeBufferFP && b) {
        slot->block = nullptr;
        if (!QVTS_PASSED(v->storeBufferFP(v->storeBufferH, b)))
            gcb->status = 3;
    } else if (b && b->recordCount > 0) {
        // Rows for a caller that takes none: the run fails rather than
        // lose them without a word, as a full block does.
        noReceiver(t);
        gcb->status = 3;
    }
    endUse(t, gcb);
}

void qved_flushTableBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    if (!t || !t->slots)
        return;
    // Each thread stores its last block; the last thread to flush ends the
    // table's bulk insertion, after every other thread's rows are in.
    const bool locked = qved_threadLock(gcb) == 0;
    const int32_t remaining = t->users ? __atomic_sub_fetch(t->users, 1, __ATOMIC_ACQ_REL) : 0;
    const bool last = remaining == 0;
    if (!QVTS_PASSED(qved_TableStoreBuffer(gcb, t)) || (last && !endBulk(t)))
        gcb->status = 3;
    else if (last && !t->writeFailed)
        t->complete = 1;
    endUse(t, gcb, remaining);
    if (locked)
        qved_threadUnlock(gcb);
}

QVStatus qved_TableStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    QVESQLBBlock *b = blockOf(t, gcb);
    if (!b || b->recordCount == 0)
        return 0;
    QVStatus st = 0;
    if (t->writeFailed)
        st = QVTS_ERROR;
    else if (t->flags & VEXA_OUTF_BULK)
        st = BulkStoreBuffer(gcb, t);
    releaseBlock(t, gcb);
    if (!QVTS_PASSED(st))
        discardTable(t);
    return QVTS_PASSED(st) ? 0 : st;
}

void qved_releaseTableBlocks(VEXAC_TABLE_INT *t)
{
    // A run that failed before its last flush still holds blocks of rows
    // that were never stored.
    for (int32_t i = 0; t->slots && i < t->nslots; i++)
        if (auto *b = static_cast<QVESQLBBlock *>(t->slots[i].block)) {
            b->Release(b);
            t->slots[i].block = nullptr;
        }
}

QVStatus qved_BulkStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t) { return BulkStoreBuffer(gcb, t); }

QVStatus BulkStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t)
{
    VEXA_INT *v = t->instance;
    QVESQLBBlock *b = blockOf(t, gcb);
    auto *stmt = static_cast<QVTSHandle *>(t->statement);
    int32_t rows = int32_t(b->recordCount);
    if (t->rowStatusCap < rows) {
        if (t->rowStatus)
            v->pool->ops->Free(v->pool, t->rowStatus);
        t->rowStatus = static_cast<uint32_t *>(v->pool->ops->Alloc(v->pool, sizeof(uint32_t) * size_t(rows), QVM_ZERO));
        t->rowStatusCap = t->rowStatus ? rows : 0;
        if (!t->rowStatus) {
            qvedOutputErr(v, VEXA_MSG_NOMEM);
            return QV_NOMEM;
        }
    }
    if (!stmt) {
        qvedOutputErr(v, VEXA_MSG_BULK_NO_STMT);
        return QVTS_INVALID_HANDLE;
    }
    uint64_t base = reinterpret_cast<uint64_t>(b->data);
    struct Attr {
        int32_t attr;
        uint64_t value;
        int32_t len;
        QVStatus msg;
    } attrs[] = {
        {QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(t->rowStatus), QVTS_IS_POINTER, VEXA_MSG_BULK_NO_STMT},
        {QVTS_ATTR_ROW_ARRAY_SIZE, uint64_t(rows), QVTS_IS_UINTEGER, VEXA_MSG_BULK_ROW_COUNT},
        {QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER, VEXA_MSG_BULK_ROW_ADDRESS},
    };
    for (const Attr &a : attrs) {
        QVStatus st = qvtsCall(stmt, &QVTSOps::SetAttr, a.attr, a.value, a.len);
        if (!QVTS_PASSED(st)) {
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, a.msg);
            return st;
        }
    }
    for (int32_t i = 0; i < rows; i++)
        t->rowStatus[i] = QVTS_ROW_SUCCESS;
    QVStatus st = qvtsCall(stmt, &QVTSOps::BulkOperations, int32_t(QVTS_BULK_ADD));
    bool rowFailed = false;
    for (int32_t i = 0; i < rows; i++)
        if (t->rowStatus[i] == QVTS_ROW_ERROR) {
            rowFailed = true;
            qvedOutputErr(v, VEXA_MSG_BULK_ROW, (long long)(t->rowsStored + i + 1), int32_t(t->namelen), t->name);
        }
    if (!QVTS_PASSED(st)) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, VEXA_MSG_BULK_ADD, int32_t(t->namelen), t->name);
        return st;
    }
    if (st == QVTS_SUCCESS_WITH_INFO)
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
    t->rowsStored += rows;
    if (v->lastExec)
        v->lastExec->rowsAffected += rows;
    (void)gcb;
    return rowFailed ? QVTS_ERROR : 0;
}

namespace {

// The two addresses of a variable for the moves that read it: a string's
// value is its descriptor's text, read through the buffer pointer and the
// current length.
void bindAddresses(Sym *var, void **data, void **ind)
{
    if (isCharacter(var->type) && *data) {
        auto *desc = static_cast<VEXAC_CHARSTRING *>(*data);
        *data = &desc->s;
        *ind = &desc->curlen;
    }
}

} // namespace

void qved_NBbindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, Sym *var, void *data, void *ind, int32_t dataOffset,
                    int32_t indOffset)
{
    if (!vexa || !var)
        return;
    if (!(gcb && gcb->thread)) {
        qved_bindout(gcb, vexa, var, data, ind, dataOffset, indOffset);
        return;
    }
    // A thread of a thread program binds the moves its own blocks use.
    bindAddresses(var, &data, &ind);
    for (VEXAC_TABLE_INT *t = vexa->outputTables; t; t = t->next) {
        qved_allocTableBuf(gcb, t);
        VexaMove *moves = t->threadMoves ? movesOf(t, gcb) : nullptr;
        for (int32_t i = 0; moves && i < t->nmoves; i++)
            if (moves[i].sym == var)
                bindMove(moves[i], gcb, var, data, ind);
    }
}

void qved_bindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, Sym *var, void *data, void *ind, int32_t, int32_t)
{
    if (!vexa || !var)
        return;
    bindAddresses(var, &data, &ind);
    for (VEXAC_TABLE_INT *t = vexa->outputTables; t; t = t->next)
        for (int32_t i = 0; i < t->nmoves; i++)
            if (t->moves[i].sym == var)
                bindMove(t->moves[i], gcb, var, data, ind);
}

void qved_obindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, htbl *scope, const QVChar *name, int32_t len, void *data,
                   void *ind, int32_t dataOffset, int32_t indOffset)
{
    Sym *var = scope && name && len > 0 ? qved_symfnd(scope, name, len, 0) : nullptr;
    if (var && var->type == VEXA_TypeObj)
        qved_NBbindout(gcb, vexa, var, data, ind, dataOffset, indOffset);
}

void qved_releaseBindout(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    if (!vexa)
        return;
    // The moves of a thread of a thread program go with its slot, when its
    // set's last thread has flushed.
    if (gcb && gcb->thread)
        return;
    for (VEXAC_TABLE_INT *t = vexa->outputTables; t; t = t->next)
        for (int32_t i = 0; i < t->nmoves; i++)
            t->moves[i].data = t->moves[i].ind = nullptr;
}

} // extern "C"
