// Output columns after Prepare: their column-info records, their
// attributes from the inputs' statements, and the binding of one row layout
// on every input's data statement.
#include "pelto/pelto.h"

extern "C" {

// Finds an output column by its ordinal, or gives null. Ordinals start at 1 and index outCols
// directly, so slot 0 is not handed out: with three columns, 1 to 3 are good and 0 and 4 give
// null.
static PeltoCol *outputColumn(PELTO_INT *r, uint32_t n)
{
    if (r->outCols == nullptr || n == 0 || n > (uint32_t)r->outColCount)
        return nullptr;
    return r->outCols[n];
}

// The record returned lies inside the reader's column, so the caller must not free it, and a
// change made through it changes the column.
PELTO_COLINFO *peltoColumnInfo(PELTO_INT *r, uint32_t n)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%d)", "peltoColumnInfo", (int)n);
    PeltoCol *c = outputColumn(r, n);
    if (c == nullptr) {
        PELTO_LOG(l, 2, "colno out of range");
        PELTO_LOG(l, 2, "expect %d .. %d", 1, r->outColCount);
        return nullptr;
    }
    PELTO_LOG(l, 2, "[%d] %s", (int)n, peltoShowColInfo(r, &c->colinfo));
    PELTO_LOG(l, 3, "%hs returns 0x%p", "peltoColumnInfo", (void *)&c->colinfo);
    return &c->colinfo;
}

static const QVChar *orEmpty(const QVChar *t) { return t != nullptr ? t : VEXA_QV(""); }

// Passes the question to one input's statement and returns its answer unchanged. The ordinal n is
// sent as it is to whichever statement is picked, so a column must have the same position in every
// input's query.
QVStatus peltoColAttribute(PELTO_INT *r, uint32_t n, uint32_t field, void *value, int32_t buflen, int32_t *outlen)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%d, %s, 0x%p, %s, 0x%p)", "peltoColAttribute", (int)n, orEmpty(NameColAttr((int32_t)field)),
                value, orEmpty(NameBlen(buflen)), (void *)outlen);
    QVTSHandle *stmt = r->firstTab != nullptr ? r->firstTab->stmt : nullptr;
    // With VORN requested, or when the ordinal finds no column or the column has no input, the
    // first input's statement is kept and the service judges the ordinal.
    if (peltoIsaMerge(r) && r->vornRequested == 0) {
        // A MERGE reads each input with its own query: ask the column's input.
        PeltoCol *c = outputColumn(r, n);
        if (c != nullptr && c->tab != nullptr)
            stmt = c->tab->stmt;
    }
    PELTO_LOG(l, 2, "stmt = 0x%p", (void *)stmt);
    QVStatus st = stmt != nullptr ? peltoTS()->ColAttribute(stmt, (int32_t)n, field, value, buflen, outlen)
                                  : QVTS_INVALID_HANDLE;
    if (st == 0 && value != nullptr)
        PELTO_LOG(l, 2, "%s: %s", orEmpty(NameColAttr((int32_t)field)), peltoShowAttrValue(r, value, buflen));
    else if (st != 0)
        PELTO_LOG(l, 2, "QVTSColAttribute failed");
    PELTO_RETURNS(l, "peltoColAttribute", st);
    return st;
}

// Runs peltoColAttribute for one request after another and carries on past failures. The return
// value is 0 in all cases, so a caller that wants to see a failure has to pass statuses.
QVStatus peltoColAttrArray(PELTO_INT *r, uint32_t count, PELTO_COLATTRREQ *reqs, int32_t *statuses, int32_t flags)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%d, 0x%p, 0x%p, 0x%08x)", "peltoColAttrArray", (int)count, (void *)reqs, (void *)statuses,
                (unsigned)flags);
    for (uint32_t i = 0; reqs != nullptr && i < count; i++) {
        PELTO_COLATTRREQ &q = reqs[i];
        // A request without a buffer of its own gets its answer in inline_value, inside the
        // request itself. QVTS_IS_BIGINT then takes the place of the buffer length.
        QVStatus st = q.value != nullptr
                          ? peltoColAttribute(r, (uint32_t)q.column, q.field, q.value, q.buflen, q.outlen)
                          : peltoColAttribute(r, (uint32_t)q.column, q.field, &q.inline_value, QVTS_IS_BIGINT, q.outlen);
        if (statuses != nullptr)
            statuses[i] = (int32_t)st;
    }
    PELTO_RETURNS(l, "peltoColAttrArray", 0);
    return 0;
}

// Checks one binding before anything is bound. The ordinal must be from 1 to outColCount, the
// binding must be an output one, and a character target needs a cei of 0 or more. The first broken
// rule is the one logged.
QVStatus peltoCheckBindInfo(PELTO_INT *r, const PELTO_BINDINFO *b, int64_t index, QVLogger *l)
{
    PELTO_ENTER(l, "%hs(0x%p,%ld,0x%p)", "peltoCheckBindInfo", (const void *)b, (long)index, (void *)l);
    QVStatus st = 0;
    if (b->ordinal < 1 || b->ordinal > (uint32_t)r->outColCount) {
        PELTO_LOG(l, 2, "ordinal %ld is out of range (1..%ld)", (long)b->ordinal, (long)r->outColCount);
        st = PELTO_ST_BADARG;
    } else if (b->bindtype != QVTS_COL_OUTPUT) {
        PELTO_LOG(l, 2, "bindingtype %ld is not QVTS_COL_OUTPUT", (long)b->bindtype);
        st = PELTO_ST_BADARG;
    } else if (b->ctype == QVTS_C_CHAR && b->cei < 0) {
        PELTO_LOG(l, 2, "cei %ld must be specified when TargetCType is QVTS_C_CHAR", (long)b->cei);
        st = PELTO_ST_BADARG;
    }
    PELTO_RETURNS(l, "peltoCheckBindInfo", st);
    return st;
}

// Notes for each bound column where its value and indicator lie in the row. If an ordinal appears
// twice, the later element overwrites what the earlier one recorded.
static void recordPlaces(PELTO_INT *r, int32_t n, const PELTO_BINDINFO *elems)
{
    for (int32_t i = 0; i < n; i++) {
        const PELTO_BINDINFO &b = elems[i];
        PeltoCol *c = outputColumn(r, b.ordinal);
        if (c == nullptr)
            continue;
        // A binding without a value place resets the offset alone. Length, cei and type may still
        // hold an earlier binding's data, so valueOffset has to be tested before they are used.
        if (b.target == QVTS_NO_OFFSET) {
            c->valueOffset = PELTO_NO_PLACE;
        } else {
            c->valueOffset = (uint32_t)b.target;
            c->valueLength = b.tlen;
            c->boundCei = b.cei;
            c->boundCtype = b.ctype;
        }
        if (b.len_ind == QVTS_NO_OFFSET) {
            c->indOffset = PELTO_NO_PLACE;
        } else {
            c->indOffset = (uint32_t)b.len_ind;
            // The element's flags field carries the size of the indicator.
            c->indSize = (int32_t)b.flags;
        }
    }
}

// An ordinal without a column counts as read. peltoBindArray has checked the ordinals by the time
// it gets here.
static bool isUnread(PELTO_INT *r, uint32_t ordinal)
{
    PeltoCol *c = outputColumn(r, ordinal);
    return c != nullptr && peltoNotFetched(r, c);
}

// The bindings of the columns read.  A column the program never observes
// is selected as a null and not bound at all, so the fetch never stores
// it: its place in the row keeps what the cleared fetch block holds there
// (zero bytes: no value, an empty length), which a row built from it
// copies.  Nor are the FIRST. and LAST. flags the reader writes itself.
static QVStatus readBindings(PELTO_INT *r, int32_t n, const PELTO_BINDINFO *elems, int32_t *statuses,
                             const PELTO_BINDINFO **bound, int32_t *nb, int32_t **bstatuses)
{
    // Both arrays have room for all n elements, as the number kept isn't known yet. On success
    // they belong to the caller, which frees them. The out parameters are set only at the end, so
    // after a failure the caller still holds its own arrays.
    auto *kept = (PELTO_BINDINFO *)r->pool->ops->Alloc(r->pool, sizeof(PELTO_BINDINFO) * (size_t)n, QVM_ZERO);
    int32_t *kst = statuses != nullptr
                       ? (int32_t *)r->pool->ops->Alloc(r->pool, sizeof(int32_t) * (size_t)n, QVM_ZERO)
                       : nullptr;
    if (kept == nullptr || (statuses != nullptr && kst == nullptr)) {
        if (kept != nullptr)
            r->pool->ops->Free(r->pool, kept);
        return PELTO_ST_NOMEM;
    }
    // The kept elements move together in their old order. With ordinals 1, 2 and 3 and column 2
    // unread, kept holds 1 and 3 and the count is 2, so status 1 belongs to element 2 of the
    // original array.
    int32_t k = 0;
    for (int32_t i = 0; i < n; i++)
        if (!isUnread(r, elems[i].ordinal))
            kept[k++] = elems[i];
    *bound = kept;
    *nb = k;
    *bstatuses = kst;
    return 0;
}

// Works in stages: check all elements, drop the columns that aren't read, bind the rest on each
// input's statement, record the places, then hand back the statuses. One bad element stops the
// call before any statement is touched.
QVStatus peltoBindArray(PELTO_INT *r, int32_t n, const PELTO_BINDINFO *elems, int32_t *statuses, int32_t flags)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%ld,0x%p,0x%p,0x%08x)", "peltoBindArray", (long)n, (const void *)elems, (void *)statuses,
                (unsigned)flags);
    QVStatus st = 0;
    if (n < 1) {
        PELTO_LOG(l, 2, "nbindings must be positive (not %ld)", (long)n);
        st = PELTO_ST_BADARG;
    } else if (elems == nullptr) {
        PELTO_LOG(l, 2, "bindInfo is null");
        st = PELTO_ST_BADARG;
    }
    for (int32_t i = 0; st == 0 && i < n; i++)
        PELTO_LOG(l, 2, "[%d] %s", i, peltoShowBindInfo(r, &elems[i]));
    for (int32_t i = 0; st == 0 && i < n; i++)
        if ((st = peltoCheckBindInfo(r, &elems[i], i, l)) != 0)
            PELTO_LOG(l, 2, "peltoCheckBindInfo failed @ %ld", (long)i);
    // These start as the caller's own arrays, and readBindings replaces them if some columns may
    // be unread. The test of bound against elems further down relies on this to know whether there
    // are copies to free.
    const PELTO_BINDINFO *bound = elems;
    int32_t nb = n;
    int32_t *bstatuses = statuses;
    // Copies are made when columns were left unread, or when a local reader has BY keys and so may
    // write FIRST. and LAST. flags itself. Otherwise the caller's arrays go to the service
    // directly.
    if (st == 0 && (r->unreadCount > 0 || (r->byVarCount > 0 && peltoIsaLocal(r))) &&
        (st = readBindings(r, n, elems, statuses, &bound, &nb, &bstatuses)) != 0)
        PELTO_LOG(l, 2, "no room for the bindings of the columns read");
    if (st == 0) {
        const QVTSService *ts = peltoTS();
        // All inputs get the same offsets, so a row has the same layout whichever input it comes
        // from.
        for (PeltoTab *t = FirstTableWithStmt(r->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
            PELTO_LOG(l, 2, "table 0x%p; stmt 0x%p", (void *)t, (void *)t->stmt);
            QVStatus one = ts->BindArray(t->stmt, nb, bound, bstatuses, (uint32_t)flags);
            for (int32_t i = 0; bstatuses != nullptr && i < nb; i++)
                PELTO_LOG(l, 2, "[%d] returns 0x%08xU", i, (unsigned)bstatuses[i]);
            // A failure does not end the loop: the remaining inputs are still bound, and the
            // messages are collected from the statement that failed. A status that passes with
            // information is not treated as an error.
            if (!PELTO_PASSED(one)) {
                PELTO_LOG(l, 2, "QVTSBindArray failed");
                st = peltoFlushHandleMsgs(r, t->stmt, one);
            }
        }
        // The places come from the caller's full list, not from the shortened one. An unread
        // column thus gets its offsets too, and code that builds a row can find its place.
        if (st == 0)
            recordPlaces(r, n, elems);
    }
    // Spreads the shortened statuses over the full list, with 0 for an unread column. In the
    // example of ordinals 1, 2 and 3 with 2 unread, statuses a and b become a, 0, b. isUnread must
    // answer here as it did in readBindings, or k would drift from its element.
    if (bound != elems) {
        // Each bound column's status goes back to its own element.
        for (int32_t i = 0, k = 0; statuses != nullptr && i < n; i++)
            statuses[i] = isUnread(r, elems[i].ordinal) ? 0 : bstatuses[k++];
        r->pool->ops->Free(r->pool, (void *)bound);
        // bstatuses is null here when the caller passed no statuses, since readBindings then
        // allocates none.
        if (bstatuses != nullptr)
            r->pool->ops->Free(r->pool, bstatuses);
    }
    PELTO_RETURNS(l, "peltoBindArray", st);
    return st;
}

} // extern "C"
