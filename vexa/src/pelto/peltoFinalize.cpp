// FinalizeTable: the current input's kept columns become output columns
// (same-named ones merge, their types aligned), the input must carry every
// BY key, and it gets its data statement; an input that fails is discarded.
#include "pelto/pelto.h"

extern "C" {

// Turns the last input in the reader's list into part of the output, or removes it again.
// peltoFinalizeTable rebuilds the input's name tree, merges its kept columns into r->outByName,
// checks the BY keys against the rebuilt tree and then opens the statement for the rows. The order
// matters: the key check ties BY variables to output columns, so the merge must have run before
// it. The output columns and r->outColCount are shared by all inputs and are not rolled back when
// one fails; discardInput only cuts their link to it.
static QVStatus peltoAggregateTabN(PELTO_INT *r, PeltoTab *tab)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "peltoAggregateTabN");
    PELTO_LOG(l, 2, "processing table %.*s", tab->nameLen, tab->name);
    int32_t n = r->outColCount;
    PeltoCol *candidate = nullptr;
    bool allDropped = true;
    QVStatus st = 0;
    for (int32_t i = 1; i <= tab->colCount && st == 0; i++) {
        PeltoCol *in = &tab->cols[i];
        PELTO_LOG(l, 2, "col %d, %s", i, peltoShowColInfo(r, &in->colinfo));
        if (in->dropped) {
            PELTO_LOG(l, 2, "skipping dropped column");
            continue;
        }
        allDropped = false;
        // One candidate can serve several columns: after a merge it is used again, and a new one
        // is allocated only once the output tree has taken it over.
        if (candidate == nullptr &&
            (candidate = (PeltoCol *)r->pool->ops->Alloc(r->pool, sizeof(PeltoCol), QVM_ZERO)) == nullptr) {
            PELTO_LOG(l, 2, "failed to create candidate");
            st = PELTO_ST_NOMEM;
            break;
        }
        // The number is provisional. With 5 output columns a new name becomes number 6, while a
        // merged column takes n back to 5 below.
        n++;
        candidate->number = n;
        candidate->tab = tab;
        candidate->dropped = 0;
        if ((st = ColinfoCopyData(r, &candidate->colinfo, &in->colinfo)) != 0) {
            PELTO_LOG(l, 2, "failed to copy colinfo");
            peltoReleaseAttributes(&candidate->colinfo);
            break;
        }
        PeltoCol *entered = peltoAddByClientName(r, r->outByName, candidate);
        if (entered == nullptr) {
            peltoReleaseAttributes(&candidate->colinfo);
            st = PELTO_ST_NOMEM;
            break;
        }
        // Getting the candidate itself back means the name was new; another record is the output
        // column that already bears the name.
        if (entered == candidate) {
            if (peltoColIsaByVar(r, candidate))
                peltoByVarColumnType(r, &candidate->colinfo);
            PELTO_LOG(l, 2, "col %d becomes output col %d", i, n);
            // The shared tree holds this column from now on, so the count has to follow at once.
            // Clearing candidate then keeps the Free at the end away from it.
            r->outColCount = n; // kept even when a later column fails
            candidate = nullptr;
            continue;
        }
        n--;
        peltoReleaseAttributes(&candidate->colinfo);
        if (peltoIsFlagFlavour(entered->colinfo.flav)) {
            // A data column never merges into an IN=, FIRST., LAST. or input
            // name or number column: the flag would be lost.
            PELTO_LOG(l, 2, "column %.*s has the name of a flag column", in->colinfo.clientnameLen,
                      in->colinfo.clientname);
            st = PELTO_ST_DUPLICATE;
        } else if (peltoAlignColumnTypes(r, &entered->colinfo, &in->colinfo) != 0) {
            PELTO_LOG(l, 2, "type mismatch for colname %.*s", in->colinfo.clientnameLen, in->colinfo.clientname);
            st = PELTO_ST_TYPE_MISMATCH;
        }
    }
    if (st == 0) {
        if (allDropped) {
            PELTO_LOG(l, 2, "table %.*s dropped all columns?", tab->nameLen, tab->name);
            st = PELTO_ST_NO_COLUMNS;
        } else {
            PELTO_LOG(l, 2, "table %.*s complete", tab->nameLen, tab->name);
            r->outColCount = n;
            PELTO_LOG(l, 2, "now %d output columns", n);
        }
    }
    // A candidate left here had its last column merged or failed, and those paths have already
    // released its attributes.
    if (candidate != nullptr)
        r->pool->ops->Free(r->pool, candidate);
    PELTO_RETURNS(l, "peltoAggregateTabN", st);
    return st;
}

// Looks up the BY variables in the input's own tree. The rebuild put only kept columns there, so a
// key column that was dropped counts as missing.
static QVStatus peltoKeysInTabN(PELTO_INT *r, PeltoTab *tab)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "peltoKeysInTabN");
    PELTO_LOG(l, 2, "processing table %.*s", tab->nameLen, tab->name);
    QVStatus st = 0;
    for (PeltoByVar *b = (PeltoByVar *)r->byVarTree->ops->First(r->byVarTree); b != nullptr;
         b = (PeltoByVar *)b->links.next) {
        PeltoCol *in = (PeltoCol *)peltoFindByKey(r, tab->byName, &b->key);
        if (in == nullptr) {
            PELTO_LOG(l, 2, "%.*s does not contain key %.*s", tab->nameLen, tab->name, (int)b->key.len, b->key.text);
            // This points into the BY variable's record and is not a copy.
            r->missingKey = &b->key;
            st = PELTO_ST_NOT_FOUND;
            break;
        }
        in->colinfo.flav = PELTO_COLFLAV_BYVAR;
        // The first input ties the BY variable to its output column. Later inputs have merged into
        // that same column and need no second lookup.
        if (b->byCol == nullptr) {
            PeltoCol *out = (PeltoCol *)peltoFindByKey(r, r->outByName, &in->key);
            if (out == nullptr) {
                PELTO_LOG(l, 2, "failed to find key %.*s in output table?", (int)b->key.len, b->key.text);
                st = PELTO_ST_NOPOOL;
                break;
            }
            b->byCol = out;
            out->colinfo.flav = PELTO_COLFLAV_BYVAR;
        }
    }
    PELTO_RETURNS(l, "peltoKeysInTabN", st);
    return st;
}

// Hands the statement an address as a 64-bit attribute value. The variable behind it must stay in
// place as long as the statement can use it; the calls below pass fields of the input that owns
// the statement.
static QVStatus setPointerAttr(PELTO_INT *r, QVTSHandle *stmt, int32_t attr, void *where, const QVChar *failure)
{
    QVStatus st = peltoTS()->SetStmtAttr(stmt, attr, (uint64_t)(uintptr_t)where, QVTS_IS_POINTER);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PUBLIC), 2, "%s", failure);
        st = peltoFlushHandleMsgs(r, stmt, st);
    }
    return st;
}

// A statement already in tab->stmt is freed by peltoAllocHandle before the new one is made. After
// a failed step the new statement stays in tab->stmt, where discardInput finds it.
QVStatus peltoOpenDataStmt(PELTO_INT *r, PeltoTab *tab)
{
    QVStatus st = peltoAllocHandle(r, &tab->stmt);
    if (PELTO_PASSED(st))
        st = peltoDataStmtAttrs(r, tab->stmt);
    if (PELTO_PASSED(st))
        st = setPointerAttr(r, tab->stmt, QVTS_ATTR_ROW_BIND_OFFSET_PTR, &tab->bindOffset,
                            VEXA_QV("QVTSSetAttr/QVTS_ATTR_ROW_BIND_OFFSET_PTR failed"));
    if (PELTO_PASSED(st))
        st = setPointerAttr(r, tab->stmt, QVTS_ATTR_ROWS_FETCHED_PTR, &tab->rowsFetched,
                            VEXA_QV("QVTSSetAttr/QVTS_ATTR_ROWS_FETCHED_PTR failed"));
    return st;
}

// Takes a failed input out of the list (it is the last one) with what it owns.
static void discardInput(PELTO_INT *r, PeltoTab *tab)
{
    // The list is singly linked, so the predecessor has to be searched for. If there is none, tab
    // was the only input.
    PeltoTab *prev = nullptr;
    for (PeltoTab *t = r->firstTab; t != nullptr && t != tab; t = t->next)
        prev = t;
    if (prev == nullptr)
        r->firstTab = nullptr;
    else
        prev->next = nullptr;
    r->lastTab = prev;
    // The statement goes first because it holds addresses of fields in tab. peltoFreeHandle leaves
    // the slot filled when a step is refused, and the handle is then freed directly.
    if (tab->stmt != nullptr && peltoFreeHandle(r, &tab->stmt) != 0 && tab->stmt != nullptr)
        peltoTS()->FreeHandle(tab->stmt);
    // Output columns that came from the input stay; none may reach it now.
    for (PeltoCol *c = (PeltoCol *)r->outByName->ops->First(r->outByName); c != nullptr;
         c = (PeltoCol *)c->links.next)
        if (c->tab == tab)
            c->tab = nullptr;
    // An input whose description failed has colCount 0, so a null cols is not read here.
    for (int32_t i = 1; i <= tab->colCount; i++)
        peltoReleaseAttributes(&tab->cols[i].colinfo);
    // The tree's records are elements of tab->cols, so the tree goes before the array.
    if (tab->byName != nullptr)
        tab->byName->ops->Destroy(tab->byName);
    r->pool->ops->Free(r->pool, tab->cols);
    r->pool->ops->Free(r->pool, tab);
}

QVStatus peltoFinalizeTable(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(void)", "peltoFinalizeTable");
    PeltoTab *tab = r->lastTab;
    QVStatus st = 0;
    // With no input at all there is nothing to discard and the function returns at once. An input
    // without columns goes on to discardInput.
    if (tab == nullptr || tab->cols == nullptr) {
        PELTO_LOG(l, 2, "no current table");
        st = PELTO_ST_BADARG;
        if (tab == nullptr) {
            PELTO_RETURNS(l, "peltoFinalizeTable", st);
            return st;
        }
    }
    // The tree is rebuilt even when treeStale is 0, because KEEP and DROP change which columns
    // belong in it without setting that mark.
    if (st == 0 && PELTO_PASSED(st = peltoBuildAVL_TabN(r))) {
        tab->treeStale = 0;
        if ((st = peltoAggregateTabN(r, tab)) == 0 && (st = peltoKeysInTabN(r, tab)) == 0) {
            st = peltoOpenDataStmt(r, tab);
        }
    }
    if (!PELTO_PASSED(st))
        discardInput(r, tab);
    peltoPostFinalizeTableAPI(r);
    PELTO_RETURNS(l, "peltoFinalizeTable", st);
    return st;
}

} // extern "C"
