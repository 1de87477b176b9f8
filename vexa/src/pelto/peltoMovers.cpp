// The reader's movers: the row mover of each input, the IN= mover, and the
// BY-vector mover that collates a row's BY keys into one byte string; the
// comparison of BY vectors and the FIRST./LAST. flags set from their
// changes.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

// Builds the movers that copy rows and BY keys, and works out group changes from the keys. Each
// bound column becomes one or more instructions defined on a mover, which is then closed with Done
// before it is used. The BY-vector mover writes all keys side by side into one byte string and
// records each key's place, so peltoByVarCmp and peltoFirstLast need only compare bytes. Its
// length sizes the vectors, so peltoCreateByVarMover must succeed before peltoCreateByVarVectors
// runs. Row movers and the IN= mover keep each column at its own offset, which lets several inputs
// fill one output row.
static uint32_t dataKind(uint32_t ctype)
{
    switch (ctype) {
    case 1: case 5:
        return QVEVP_KIND_TEXT;
    case 2:
        return QVEVP_KIND_BINARY;
    case 3: // QVChar text: compared by code units, not by their native bytes
        return QVEVP_KIND_UTEXT;
    case 4:
        return QVEVP_KIND_REAL;
    case 6:
        return QVEVP_KIND_DOUBLE;
    case 8: case 10: case 12: case 14:
        return QVEVP_KIND_INTEGER;
    case 17: case 18: case 19:
        return QVEVP_KIND_DATE;
    default:
        return QVEVP_KIND_NONE;
    }
}

// Columns the database orders by number (NUMERIC, DECIMAL, INTEGER,
// SMALLINT, FLOAT, REAL, DOUBLE, BIGINT, TINYINT).
static bool isNumberType(int32_t sqlType) { return (sqlType >= 2 && sqlType <= 8) || sqlType == -5 || sqlType == -6; }

// Bytes of the column's indicator; 0 and 8 both mean a 64-bit one (as the
// table services bind it), so a null key is never taken for a value.
static uint32_t indicatorCode(const PeltoCol *c)
{
    // Zero tells callers that there is no null state to carry; peltoCreateByVarMover then reserves
    // no extra byte for the key.
    if (c->indOffset == PELTO_NO_PLACE)
        return 0;
    switch (c->indSize) {
    case 0: case 8: return 8;
    case 1: case 2: case 4: return (uint32_t)c->indSize;
    default: return 0;
    }
}

static QVEVPMover *newMover(PELTO_INT *r)
{
    // Callers report a null result as PELTO_ST_NOMEM, whether the factory was absent or Create
    // gave nothing.
    if (r->movers == nullptr)
        return nullptr;
    QVStatus st = 0;
    return r->movers->ops->Create(r->movers, r->pool, r->parms.jnlh, &st);
}

int peltoMove1(void *mover, const void *source, void *target)
{
    QVEVPMover *m = (QVEVPMover *)mover;
    // Asks for exactly one row and succeeds only if one was moved. A null mover counts as failure,
    // so callers for whom a mover is optional, such as peltoCreateOneRow with inMover, test for it
    // first.
    return m != nullptr && m->ops->Move1(m, source, target, 1) == 1;
}

QVStatus peltoDestroyMover(void **slot)
{
    // Takes the address of the slot so that it can be cleared: a second call does nothing, and
    // peltoCreateRowMoverTabI sees that a new mover is needed.
    if (slot != nullptr && *slot != nullptr) {
        QVEVPMover *m = (QVEVPMover *)*slot;
        m->ops->Destroy(m);
        *slot = nullptr;
    }
    return 0;
}

static void baseInstr(evpInstr *in, const PeltoCol *c)
{
    // Fills only the source half; kind and target differ between collating and copying and are
    // left to the caller.
    memset(in, 0, sizeof *in);
    in->srcOffset = c->valueOffset;
    in->srcLength = (uint64_t)c->valueLength;
    in->srcKind = dataKind(c->boundCtype);
    in->srcIndOffset = c->indOffset == PELTO_NO_PLACE ? QVEVP_NO_INDICATOR : c->indOffset;
    in->srcIndCode = indicatorCode(c);
    in->srcCei = c->boundCei;
}

QVStatus peltoCreateByVarMover(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "peltoCreateByVarMover");
    QVEVPMover *m = newMover(r);
    if (m == nullptr)
        return PELTO_ST_NOMEM;
    // L is the running end of the vector. Each key starts where the one before it ended, with no
    // gaps, and peltoByVarCmp depends on that.
    uint64_t L = 0;
    QVStatus st = 0;
    for (int32_t j = 1; st == 0 && j <= r->byVarCount; j++) {
        PeltoByVar *k = r->byVars[j];
        PeltoCol *c = k->byCol;
        if (c->valueOffset == PELTO_NO_PLACE) {
            st = PELTO_ST_NOPOOL; // a BY key the caller did not bind
            break;
        }
        evpInstr in;
        baseInstr(&in, c);
        // The sort direction goes into the bytes themselves, so a lower vector means an earlier
        // row for either direction and the comparisons need not know the sort type.
        in.kind = k->sortType == PELTO_SORTTYPE_DESCENDING ? QVEVP_COLLATE_DESC : QVEVP_COLLATE_ASC;
        uint64_t start = L;
        bool ind = in.srcIndCode != 0;
        // Defines one integer part of a composite key. Copying in gives each part the key's
        // direction and indicator, so each part also takes the extra byte when there is an
        // indicator.
        auto field = [&](uint64_t off, uint64_t len) {
            evpInstr f = in;
            f.srcOffset = c->valueOffset + off;
            f.srcLength = len;
            f.srcKind = f.tgtKind = QVEVP_KIND_INTEGER;
            f.tgtOffset = L;
            f.tgtLength = len + (ind ? 1 : 0);
            L += f.tgtLength;
            return m->ops->Define(m, &f);
        };
        // Three two-byte parts at 0, 2 and 4 are collated one by one, so that the earlier part
        // decides first. They take 6 bytes, or 9 with an indicator.
        if (c->boundCtype == 17) {
            for (uint64_t off = 0; st == 0 && off <= 4; off += 2)
                st = field(off, 2);
        } else if (c->boundCtype == 18 || c->boundCtype == 19) {
            // Six two-byte parts and one four-byte part at 12 follow the same scheme: 16 bytes, or
            // 6 * 3 + 5 = 23 with an indicator.
            for (uint64_t off = 0; st == 0 && off <= 10; off += 2)
                st = field(off, 2);
            if (st == 0)
                st = field(12, 4);
        } else {
            // A number read as its text (a decimal variable's binding)
            // collates by its value, as the database's ORDER BY sorts it.
            const bool number = in.srcKind == QVEVP_KIND_TEXT && isNumberType(c->colinfo.type);
            if (number)
                in.srcKind = QVEVP_KIND_NUMTEXT;
            in.tgtOffset = L;
            // A binary key carries its length after its bytes (qvevp.h).
            const uint64_t place = (uint64_t)c->valueLength;
            const uint64_t lengthBytes = in.srcKind == QVEVP_KIND_BINARY ? QVEVP_BINARY_LENGTH_BYTES(place) : 0;
            // For number text bound with 20 bytes and an indicator this gives 20 + 3 + 1 = 24. The
            // length bytes apply to binary keys only.
            in.tgtLength = place + (number ? 3 : 0) + lengthBytes + (ind ? 1 : 0);
            in.tgtKind = in.srcKind;
            L += in.tgtLength;
            st = m->ops->Define(m, &in);
        }
        // The key's span is kept for the comparisons; for a composite key it covers all parts
        // together.
        k->vecOffset = start;
        k->vecLength = L - start;
        PELTO_LOG(l, 2, "by var: %.*s", (int)k->key.len, k->key.text);
        PELTO_LOG(l, 2, "new bvveclen: %llu", (unsigned long long)L);
    }
    if (st == 0) {
        evpParms d;
        memset(&d, 0, sizeof d);
        // Without keys L is still 0 here and the mover is closed with an empty target record.
        d.flags = QVEVP_DONE_BASE;
        d.srcRecordLength = r->recordLength;
        d.tgtRecordLength = L;
        st = m->ops->Done(m, &d);
        if (st != 0)
            PELTO_LOG(l, 2, "qvevpDoneVariables of byv_mover failed (status=0x%08xU)", (unsigned)st);
    }
    // The mover reaches the reader only after Done has succeeded; on failure it is destroyed here
    // and byVecMover and byVecLen keep their values.
    if (st != 0) {
        m->ops->Destroy(m);
    } else {
        r->byVecMover = m;
        r->byVecLen = L;
        PELTO_LOG(l, 2, "%hs byvar mover  = 0x%p", "peltoCreateByVarMover", (void *)m);
        PELTO_LOG(l, 2, "%hs byvar reclen = %llu", "peltoCreateByVarMover", (unsigned long long)L);
    }
    PELTO_RETURNS(l, "peltoCreateByVarMover", st);
    return st;
}

QVStatus peltoCreateByVarVectors(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    // Asks for at least one byte, so that a reader without BY keys still gets real pointers. All
    // vectors have the same size, which peltoCreateOneRow needs when it swaps an input's vector
    // with the current one.
    size_t n = r->byVecLen > 0 ? (size_t)r->byVecLen : 1;
    QVPool *p = r->pool;
    r->curByVector = p->ops->Alloc(p, n, QVM_ZERO);
    bool ok = r->curByVector != nullptr;
    // After the first failure no further allocation is tried, and the block below gives back the
    // vectors and clears their pointers.
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next)
        ok = ok && (t->byVector = p->ops->Alloc(p, n, QVM_ZERO)) != nullptr;
    if (!ok) {
        PELTO_LOG(l, 2, "qvmAlloc of byvect failed");
        p->ops->Free(p, r->curByVector);
        r->curByVector = nullptr;
        for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next) {
            p->ops->Free(p, t->byVector);
            t->byVector = nullptr;
        }
        return PELTO_ST_NOMEM;
    }
    return 0;
}

int32_t peltoByVarCmp(PELTO_INT *r, const void *a, const void *b, int32_t n)
{
    uint64_t len = 0;
    // The first n keys form a prefix of the vector, so one memcmp covers them. With key lengths 9
    // and 24, n = 1 compares 9 bytes and n = 2 compares 33. An n beyond byVarCount means all keys,
    // and no keys at all compare as equal.
    for (int32_t j = 1; j <= n && j <= r->byVarCount; j++)
        len += r->byVars[j]->vecLength;
    if (len == 0)
        return 0;
    int c = memcmp(a, b, (size_t)len);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

static void setFlag(PeltoCol *c, void *row, uint8_t v)
{
    // Flags nobody asked for have no column or no place in the row. A null row is allowed too:
    // mergeBlock passes one when the previous row belongs to a block already handed over.
    if (c == nullptr || row == nullptr || c->valueOffset == PELTO_NO_PLACE)
        return;
    uint8_t *p = (uint8_t *)row;
    memset(p + c->valueOffset, 0, (size_t)c->valueLength);
    p[c->valueOffset] = v;
    // The indicator receives the value's length, which marks the flag as not null; clearRow has
    // filled the row with 0xFF before.
    if (c->indOffset != PELTO_NO_PLACE) {
        uint32_t code = indicatorCode(c);
        int64_t len = c->valueLength;
        switch (code) {
        case 1: { int8_t x = (int8_t)len; memcpy(p + c->indOffset, &x, 1); break; }
        case 2: { int16_t x = (int16_t)len; memcpy(p + c->indOffset, &x, 2); break; }
        case 4: { int32_t x = (int32_t)len; memcpy(p + c->indOffset, &x, 4); break; }
        default: memcpy(p + c->indOffset, &len, 8); break;
        }
    }
}

void peltoClearFlags(PELTO_INT *r, void *row)
{
    for (int32_t j = 1; j <= r->byVarCount; j++) {
        setFlag(r->byVars[j]->firstCol, row, 0);
        setFlag(r->byVars[j]->lastCol, row, 0);
    }
}

void peltoFirstFirst(PELTO_INT *, PeltoRowCursor *cur, int32_t n, PeltoByVar **keys)
{
    // For a row with no predecessor in its group: there is nothing to compare, so the first n
    // FIRST. flags are set and the LAST. flags start at 0 until a later row or peltoLastLast sets
    // them.
    for (int32_t j = 1; j <= n; j++) {
        setFlag(keys[j]->firstCol, cur->row, 1);
        setFlag(keys[j]->lastCol, cur->row, 0);
    }
}

void peltoLastLast(PELTO_INT *, PeltoRowCursor *cur, int32_t n, PeltoByVar **keys)
{
    // Touches only the LAST. flags, so the FIRST. flags already worked out for this row stay.
    for (int32_t j = 1; j <= n; j++)
        setFlag(keys[j]->lastCol, cur->row, 1);
}

void peltoFirstLast(PELTO_INT *r, PeltoRowCursor *prev, PeltoRowCursor *cur, int32_t n, PeltoByVar **keys)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    const uint8_t *a = (const uint8_t *)prev->byVector, *b = (const uint8_t *)cur->byVector;
    // Finds the first differing byte over the whole vector, whatever n is. Equal vectors leave
    // both rows untouched.
    uint64_t i = 0;
    while (i < r->byVecLen && a[i] == b[i])
        i++;
    if (i == r->byVecLen) {
        PELTO_LOG(l, 2, "No change in by vector");
        return;
    }
    int32_t k = 1;
    // Skips the keys that end at or before the difference. With key 1 in bytes 0 to 8 and key 2 in
    // 9 to 32, a difference at byte 12 gives k = 2, and one at byte 3 gives k = 1.
    while (k <= n && keys[k]->vecOffset + keys[k]->vecLength <= i)
        k++;
    PELTO_LOG(l, 2, "change in by var #%d", k);
    // A change in one key also starts a new group for all keys after it, even if their own values
    // are equal. Flags are only set here, never cleared, so keys before k keep what their rows
    // already hold.
    for (int32_t j = k; j <= n; j++) {
        setFlag(keys[j]->firstCol, cur->row, 1);
        setFlag(keys[j]->lastCol, prev->row, 1);
    }
}

QVStatus peltoCopyOneColumn(PELTO_INT *, void *mover, PeltoCol *c)
{
    QVEVPMover *m = (QVEVPMover *)mover;
    evpInstr in;
    baseInstr(&in, c);
    in.kind = QVEVP_COPY;
    // A column may have an indicator in the row but no value; then only the indicator is moved.
    if (c->valueOffset == PELTO_NO_PLACE) {
        in.srcOffset = QVEVP_NO_INDICATOR;
        in.srcLength = 0;
    }
    // Source and target places are equal because input and output rows share one layout.
    in.tgtOffset = in.srcOffset;
    in.tgtLength = in.srcLength;
    in.tgtKind = in.srcKind;
    in.tgtIndOffset = in.srcIndOffset;
    in.tgtIndCode = in.srcIndCode;
    in.tgtCei = in.srcCei;
    if (in.srcOffset == QVEVP_NO_INDICATOR && in.srcIndCode == 0)
        return 0; // nothing of it is in the row
    return m->ops->Define(m, &in);
}

static QVStatus finishMover(PELTO_INT *r, QVEVPMover *m)
{
    evpParms d;
    memset(&d, 0, sizeof d);
    d.flags = QVEVP_DONE_BASE | (peltoIsaMerge(r) ? QVEVP_DONE_MERGE : 0);
    d.srcRecordLength = d.tgtRecordLength = r->recordLength;
    return m->ops->Done(m, &d);
}

QVStatus peltoCreateIndsFlagMover(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    QVEVPMover *m = nullptr;
    QVStatus st = 0;
    for (int32_t i = 1; st == 0 && i <= r->outColCount; i++) {
        PeltoCol *c = r->outCols[i];
        if (c->colinfo.flav != PELTO_COLFLAV_INDSFLAG)
            continue;
        // The mover is made at the first IN= column found. Returning here leaks nothing, since m
        // is still null.
        if (m == nullptr && (m = newMover(r)) == nullptr)
            return PELTO_ST_NOMEM;
        st = peltoCopyOneColumn(r, m, c);
    }
    // Without IN= columns inMover is not set, and peltoCreateOneRow skips that step when it is
    // null.
    if (m == nullptr)
        return 0;
    if (st == 0)
        st = finishMover(r, m);
    if (st != 0) {
        m->ops->Destroy(m);
        return st;
    }
    r->inMover = m;
    r->inMoverLen = r->recordLength;
    PELTO_LOG(l, 2, "%hs indsflag mover = 0x%p", "peltoCreateIndsFlagMover", (void *)m);
    return 0;
}

QVStatus peltoCreateRowMoverTabI(PELTO_INT *r, PeltoTab *tab)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoCreateRowMoverTabI", (void *)tab);
    if (tab->rowMover != nullptr)
        return 0; // made by an earlier execution
    QVEVPMover *m = newMover(r);
    if (m == nullptr)
        return PELTO_ST_NOMEM;
    QVStatus st = 0;
    bool merge = peltoIsaMerge(r);
    for (int32_t i = 1; st == 0 && i <= r->outColCount; i++) {
        PeltoCol *c = r->outCols[i];
        // In a merge an input copies only what it supplies, or it would overwrite columns laid
        // down by the inputs before it. The FIRST. and LAST. columns are copied from each input.
        bool take = !merge || c->tab == tab || c->colinfo.flav == PELTO_COLFLAV_FIRST ||
                    c->colinfo.flav == PELTO_COLFLAV_LAST;
        if (!take) {
            // A column listed under another input is still taken if this one has the same name and
            // did not drop it. Since peltoCreateOneRow moves the inputs in chain order, the last
            // matching input gives the value.
            PeltoCol *own = (PeltoCol *)peltoFindByKey(r, tab->byName, &c->key);
            take = own != nullptr && !own->dropped;
        }
        if (take)
            st = peltoCopyOneColumn(r, m, c);
    }
    if (st == 0 && (st = finishMover(r, m)) != 0)
        PELTO_LOG(l, 2, "qvevpDoneVariables of row_mover failed (status=0x%08xU)", (unsigned)st);
    // As with the BY mover, a mover that could not be completed is not attached, so a later call
    // tries again.
    if (st != 0) {
        m->ops->Destroy(m);
    } else {
        tab->rowMover = m;
        tab->rowMoverLen = r->recordLength;
        PELTO_LOG(l, 2, "%hs row mover  = 0x%p", "peltoCreateRowMoverTabI", (void *)m);
    }
    PELTO_RETURNS(l, "peltoCreateRowMoverTabI", st);
    return st;
}

} // extern "C"
