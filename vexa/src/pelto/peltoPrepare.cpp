// Prepare: numbers the output columns and BY keys, asks vexa which columns
// it retains, then prepares the statement's queries on one of three roads:
// a stream source's fixed query, the unified query (data-source-side
// processing), or each input's own query.
#include "pelto/pelto.h"

#include <string.h>

// Takes the reader from a described set of inputs to prepared statements. peltoPrepare learns the
// dialect, settles the numbering of columns and keys, and then picks a road; the query text
// depends on both earlier steps, so their order matters. On the unified road the first input's
// statement carries the whole query and the other inputs give theirs up, marked by givenUp.
// peltoWithdrawUnified reads those marks to reopen the statements and falls back to
// peltoPrepareData.
#define QV(s) VEXA_QV(s)

extern "C" {

// Which SQL the connection speaks decides the collation and null-order
// words of the ORDER BY.
static void peltoLearnDialect(PELTO_INT *r)
{
    QVChar name[64] = {0};
    int64_t len = 0;
    const QVTSService *ts = peltoTS();
    // Set before the query for the name, so a missing service or a failed call leaves the dialect
    // at OTHER, for which the ORDER BY gets neither collation nor null-order words.
    r->dialect = PELTO_DIALECT_OTHER;
    if (ts == nullptr || !PELTO_PASSED(ts->GetInfo(r->parms.conh, QVTS_DBMS_NAME, name, (int32_t)sizeof name, &len)))
        return;
    char ascii[64];
    size_t n = 0;
    // Folds A to Z to lower case by adding 32, so that "PostgreSQL" is found by the search for
    // "postgres" below. The loop leaves one place for the terminator.
    for (; n + 1 < sizeof ascii && n < sizeof name / sizeof name[0] && name[n] != 0; n++)
        ascii[n] = (char)((name[n] >= 'A' && name[n] <= 'Z') ? name[n] + 32 : name[n]);
    ascii[n] = 0;
    if (strstr(ascii, "sqlite") != nullptr)
        r->dialect = PELTO_DIALECT_SQLITE;
    else if (strstr(ascii, "postgres") != nullptr)
        r->dialect = PELTO_DIALECT_POSTGRES;
}

static QVStatus DefineOutputColumns(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "DefineOutputColumns");
    QVStatus st = peltoBuildOutputColumns(r);
    if (st != 0)
        PELTO_LOG(l, 2, "failed to create outtab->cols");
    for (int32_t i = 1; st == 0 && i <= r->outColCount; i++) {
        PeltoCol *c = r->outCols[i];
        if (c == nullptr)
            continue;
        // Without a callback no column counts as retained.
        c->retained = r->parms.retainColumnFP != nullptr
                          ? r->parms.retainColumnFP(r->parms.retainColumnH, c->key.text, c->key.len, c->colinfo.type)
                          : 0;
        PELTO_LOG(l, 2, "%.*s (type=%ld) retained=%d", (int)c->key.len, c->key.text, (long)c->colinfo.type,
                  c->retained);
    }
    if (st == 0 && r->byVarCount > 0) {
        // One slot more than there are keys, because keys are numbered from 1 and slot 0 stays
        // empty.
        size_t bytes = sizeof(PeltoByVar *) * ((size_t)r->byVarCount + 1);
        PeltoByVar **keys = (PeltoByVar **)r->pool->ops->Alloc(r->pool, bytes, QVM_ZERO);
        if (keys == nullptr) {
            PELTO_LOG(l, 2, "failed to create outtab->byvarcols");
            st = PELTO_ST_NOMEM;
        } else {
            // The tree yields the keys in its own order; each key's number puts it back in BY
            // order. A number outside 1 to byVarCount would fall outside the array and is passed
            // over.
            for (PeltoByVar *k = (PeltoByVar *)r->byVarTree->ops->First(r->byVarTree); k != nullptr;
                 k = (PeltoByVar *)k->links.next)
                if (k->number >= 1 && k->number <= r->byVarCount)
                    keys[k->number] = k;
            // A refused key still took a number: close the gaps it left.
            int32_t n = 0;
            for (int32_t j = 1; j <= r->byVarCount; j++)
                if (keys[j] != nullptr) {
                    // With keys 1 and 3 left of three, key 3 moves to slot 2 and is renumbered 2,
                    // and byVarCount becomes 2. n never passes j, so no slot is overwritten before
                    // it has been read.
                    keys[++n] = keys[j];
                    keys[n]->number = n;
                }
            // Slots past the new count may still point to keys that moved down, so they are
            // cleared.
            for (int32_t j = n + 1; j <= r->byVarCount; j++)
                keys[j] = nullptr;
            r->byVarCount = n;
            // The old array goes only once its replacement is complete; when the allocation fails,
            // r->byVars is left as it was.
            r->pool->ops->Free(r->pool, r->byVars);
            r->byVars = keys;
        }
    }
    for (int32_t i = 1; st == 0 && i <= r->outColCount; i++)
        PELTO_LOG(l, 2, "col %d: %s", i, peltoShowColInfo(r, &r->outCols[i]->colinfo));
    // Needs no null test, as the closing of gaps leaves slots 1 to byVarCount filled.
    for (int32_t j = 1; st == 0 && j <= r->byVarCount; j++)
        PELTO_LOG(l, 2, "byvar %d: %.*s", j, (int)r->byVars[j]->key.len, r->byVars[j]->key.text);
    PELTO_RETURNS(l, "DefineOutputColumns", st);
    return st;
}

QVStatus peltoPrepareData(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    QVLogger *sql = peltoGetLogger(r, PELTO_LOG_SQL);
    PELTO_ENTER(l, "%hs()", "peltoPrepareData");
    int32_t tabs = 0;
    for (PeltoTab *t = r->firstTab; t != nullptr; t = t->next)
        tabs++;
    PELTO_LOG(l, 2, "%d tables, %d columns", tabs, r->outColCount);
    const QVTSService *ts = peltoTS();
    QVStatus st = 0;
    // The first failure ends the loop, so inputs after it stay unprepared and the status returned
    // is that of the failing one.
    for (PeltoTab *t = FirstTableWithStmt(r->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
        QVString *q = peltoDataQueryForTable(r, t, 0);
        if (q == nullptr) {
            PELTO_LOG(l, 2, "peltoDataQueryForTable failed");
            st = PELTO_ST_NOMEM;
            break;
        }
        if ((q = peltoAddClauses(r, q)) == nullptr) {
            PELTO_LOG(l, 2, "peltoAddClauses failed");
            st = PELTO_ST_NOMEM;
            break;
        }
        PELTO_LOG(sql, 3, "query for data: %.*S", (int)q->length, q->text);
        st = ts->Prepare(t->stmt, q->text, q->length);
        // Destroyed before the status is tested, so the failing and the passing path both release
        // the text.
        q->ops->Destroy(q);
        if (!PELTO_PASSED(st)) {
            PELTO_LOG(l, 2, "QVTSPrepare of data query failed");
            st = peltoFlushHandleMsgs(r, t->stmt, st);
            break;
        }
        // Comes after Prepare, because it works on the statement that now holds this input's
        // query.
        if (!PELTO_PASSED(st = peltoCatalogForTable(t, t->stmt)))
            break;
        int32_t n = 0;
        st = ts->NumResultCols(t->stmt, &n);
        if (!PELTO_PASSED(st)) {
            PELTO_LOG(l, 2, "QVTSNumResultCols failed");
            st = peltoFlushHandleMsgs(r, t->stmt, st);
            break;
        }
    }
    PELTO_RETURNS(l, "peltoPrepareData", st);
    return st;
}

static QVStatus peltoStreamPrepare(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    QVString *q = qved_qvstrcatText(peltoStringCreate(r, nullptr, 0, 1024), QV("select * from orvep.in"));
    if (q == nullptr)
        return PELTO_ST_NOMEM;
    PELTO_LOG(peltoGetLogger(r, PELTO_LOG_SQL), 3, "query for data: %.*S", (int)q->length, q->text);
    PeltoTab *t = FirstTableWithStmt(r->firstTab);
    // An input list without any statement gives an invalid handle status instead of a call through
    // a null table.
    QVStatus st = t != nullptr ? peltoTS()->Prepare(t->stmt, q->text, q->length) : QVTS_INVALID_HANDLE;
    // A passing status need not be zero; it is flattened to 0 below, while a failing one is
    // returned unchanged.
    if (!PELTO_PASSED(st))
        PELTO_LOG(l, 2, "QVTSPrepare failed (0x%08xU)", (unsigned)st);
    else
        st = 0;
    q->ops->Destroy(q);
    return st;
}

static QVStatus peltoUnifiedPrepare(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    QVLogger *sql = peltoGetLogger(r, PELTO_LOG_SQL);
    PELTO_ENTER(l, "%hs()", "peltoUnifiedPrepare");
    const QVTSService *ts = peltoTS();
    PeltoTab *first = r->firstTab;
    QVStatus st = 0;
    // The unified query runs on the first input's statement and no other, so a later input's
    // statement is no substitute.
    if (first == nullptr || first->stmt == nullptr) {
        st = QVTS_INVALID_HANDLE;
        PELTO_LOG(l, 2, "QVTSPrepare failed (0x%08xU)", (unsigned)st);
        PELTO_RETURNS(l, "peltoUnifiedPrepare", st);
        return st;
    }
    PELTO_LOG(l, 2, "unified query: %.*S", (int)r->unifiedQuery->length, r->unifiedQuery->text);
    // This catalog belongs to the input's own query. It is dropped here and loaded again from the
    // unified statement at the end; clearing the pointer and length keeps the freed block from
    // being used in between.
    r->pool->ops->Free(r->pool, first->catalog);
    first->catalog = nullptr;
    first->catalogLen = 0;
    // The first input keeps its statement. Only inputs that really had one are marked, so
    // peltoWithdrawUnified reopens exactly those.
    for (PeltoTab *t = first->next; t != nullptr; t = t->next)
        if (t->stmt != nullptr) {
            peltoFreeHandle(r, &t->stmt);
            t->givenUp = 1;
        }
    r->unifiedSet = 1;
    // Requested ahead of Prepare. The status is not looked at, so a refusal does not stop the
    // unified query.
    ts->SetStmtAttr(first->stmt, QVTS_ATTR_VORN_REQUESTED, 1, QVTS_IS_UINTEGER);
    PELTO_LOG(sql, 3, "unified query for set: %.*S", (int)r->unifiedQuery->length, r->unifiedQuery->text);
    st = ts->Prepare(first->stmt, r->unifiedQuery->text, r->unifiedQuery->length);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSPrepare failed (0x%08xU)", (unsigned)st);
    } else {
        uint64_t n = 0;
        // The vorn text is optional: if its length cannot be read, n is 0 and the whole step is
        // skipped with the prepare still passing.
        if (!PELTO_PASSED(ts->GetStmtAttr(first->stmt, QVTS_ATTR_VORN_LEN, &n, QVTS_IS_UINTEGER, nullptr)))
            n = 0;
        n &= 0xffffffffu;
        if (n > 0) {
            // The four bytes beyond the size told to the driver stay zero, so the text has an end
            // even when the driver fills all it was offered.
            QVChar *buf = (QVChar *)r->pool->ops->Alloc(r->pool, 4 * (size_t)n + 4, QVM_ZERO);
            if (buf == nullptr) {
                st = PELTO_ST_NOMEM;
            } else {
                if (PELTO_PASSED(ts->GetStmtAttr(first->stmt, QVTS_ATTR_VORN_TEXT, buf, (int32_t)(4 * n), nullptr))) {
                    int64_t len = 0;
                    // n is only an upper bound. The text ends at the first zero, or at n if there
                    // is none.
                    while ((uint64_t)len < n && buf[len] != 0)
                        len++;
                    r->vornText = peltoStringCreate(r, buf, len, 0);
                    if (r->vornText != nullptr)
                        PELTO_LOG(sql, 3, "vorn query for set: %.*S", (int)len, buf);
                }
                r->pool->ops->Free(r->pool, buf);
            }
        }
        // Skipped when the query failed or the buffer could not be allocated, so that st keeps the
        // first error.
        if (st == 0 || PELTO_PASSED(st))
            st = peltoCatalogForTable(first, first->stmt);
    }
    PELTO_RETURNS(l, "peltoUnifiedPrepare", st);
    return st;
}

// The caller gave up having the data source perform the SET whole: the
// inputs whose statements went to the unified query get them back, and
// every input is prepared with its own query again.
QVStatus peltoWithdrawUnified(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs()", "peltoWithdrawUnified");
    QVStatus st = 0;
    r->unifiedSet = 0;
    // Also covers the merge road, where vornText is set although no input gave up its statement.
    if (r->vornText != nullptr) {
        r->vornText->ops->Destroy(r->vornText);
        r->vornText = nullptr;
    }
    // Stops at the first statement that cannot be opened; the inputs after it keep their givenUp
    // mark.
    for (PeltoTab *t = r->firstTab; t != nullptr && PELTO_PASSED(st); t = t->next)
        if (t->givenUp) {
            t->givenUp = 0;
            st = peltoOpenDataStmt(r, t);
        }
    // Statements must be open by now, since peltoPrepareData prepares into them. It also puts the
    // first input's own query in place of the unified one on the statement that input kept.
    if (PELTO_PASSED(st))
        st = peltoPrepareData(r);
    PELTO_RETURNS(l, "peltoWithdrawUnified", st);
    return st;
}

QVStatus peltoPrepare(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs()", "peltoPrepare");
    peltoLearnDialect(r);
    QVStatus st = DefineOutputColumns(r);
    bool stream = false;
    if (st != 0) {
        PELTO_LOG(l, 2, "DefineOutputColumns failed");
        // Whatever DefineOutputColumns returned, the caller sees an out-of-memory status.
        st = PELTO_ST_NOMEM;
    } else if (r->parms.streamSource != nullptr) {
        stream = true;
        st = peltoStreamPrepare(r);
    } else if (!peltoIsaLocal(r)) {
        peltoUnifiedQuery(r);
        // peltoUnifiedQuery reports through r->unifiedQuery, so a null there is its failure.
        if (r->unifiedQuery == nullptr) {
            st = PELTO_ST_NOMEM;
        } else if (peltoIsaMerge(r)) {
            // For a merge the unified text is only kept as vornText; each input is still prepared
            // with its own query, and unifiedSet is not turned on here.
            r->vornText = peltoStringCreate(r, r->unifiedQuery->text, r->unifiedQuery->length, 0);
            st = r->vornText != nullptr ? peltoPrepareData(r) : PELTO_ST_NOMEM;
        } else {
            st = peltoUnifiedPrepare(r);
        }
    } else {
        st = peltoPrepareData(r);
    }
    // The stream road skips this listing of columns and keys, even when its prepare passed.
    if (PELTO_PASSED(st) && !stream) {
        PELTO_LOG(l, 2, "Aggregate Content {");
        for (int32_t i = 1; i <= r->outColCount; i++)
            PELTO_LOG(l, 2, "[%d] %s", i, peltoShowColInfo(r, &r->outCols[i]->colinfo));
        PELTO_LOG(l, 2, "}");
        peltoEmitByVarAVL(r, l, r->byVarTree);
        peltoEmitByNameAVL(r, l, r->outByName);
    }
    // Runs on every road and after a failure too, so it cannot count on prepared statements.
    peltoPostPrepareAPI(r);
    PELTO_RETURNS(l, "peltoPrepare", st);
    return st;
}

} // extern "C"
