// Statement actions: the WHERE text, BY keys with their order, the FIRST.
// and LAST. columns of a key, and the INDSNAME= and INDSNUM= columns.
#include "pelto/pelto.h"

extern "C" {

// Stores the trimmed condition text as the reader's WHERE clause. The checks run in order: null
// text, a MERGE reader, then more than one statement. r->where is assigned only once the new
// string exists, so a rejected or failed call leaves an earlier clause in place.
QVStatus peltoWhereClause(PELTO_INT *r, const QVChar *text, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoWhereClause", (const void *)text, len);
    QVStatus st = 0;
    if (text == nullptr) {
        PELTO_LOG(l, 2, "clause is null");
        st = PELTO_ST_BADARG;
    } else {
        // The trimmed length replaces len from here on, so the log, the statement check and the
        // stored string all work on the same text.
        len = peltoTrimLengthSQL(text, len);
        PELTO_LOG(l, 2, "clause %.*s", len, text);
        if (peltoIsaMerge(r)) {
            PELTO_LOG(l, 2, "MERGE does not support where-clause at this time");
            st = PELTO_ST_NOTSUP;
        } else if (peltoSqlHasSeveralStatements(text, len)) {
            // The condition goes into every query: it may not end one.
            PELTO_LOG(l, 2, "clause holds more than one statement");
            st = PELTO_ST_BADARG;
        } else {
            QVString *s = peltoStringCreate(r, text, len, 0);
            if (s == nullptr) {
                PELTO_LOG(l, 2, "qvStringCreate failed to create whereclause");
                st = PELTO_ST_NOMEM;
            } else {
                r->where = s;
            }
        }
    }
    // This hook runs on failure as well as success, unlike the BY hooks below, so code behind it
    // can't take r->where as newly set.
    peltoPostWhereAPI(r);
    PELTO_RETURNS(l, "peltoWhereClause", st);
    return st;
}

// Adds one BY key for peltoPartitionBy or peltoOrderBy, which differ in flav. Both use the same
// tree, so a column given to one of them is a duplicate when given to the other.
static QVStatus peltoAddByVar(PELTO_INT *r, const QVChar *name, int32_t len, int32_t flav)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    // The number is taken before the arguments are checked, so a rejected key uses one up too.
    // After a first key with number 1, a duplicate takes 2 and the next good key gets 3: numbers
    // rise in call order but may have gaps.
    int32_t number = ++r->byVarCount;
    PELTO_LOG(l, 2, "%hs(0x%p,%d,%s)", "peltoAddByVar", (const void *)name, len, SortFlavAsText(flav));
    QVStatus st = 0;
    PeltoKey key = {nullptr, 0};
    if (name == nullptr || len < 0) {
        st = PELTO_ST_BADARG;
    } else if ((st = LoadKey(&key, name, len, r->pool)) == 0) {
        // The lookup comes before the allocation, so a duplicate leaves the tree and curByVar
        // untouched.
        if (peltoFindByKey(r, r->byVarTree, &key) != nullptr) {
            PELTO_LOG(l, 2, "colnum already used");
            st = PELTO_ST_DUPLICATE;
        } else {
            PeltoByVar *b = (PeltoByVar *)r->pool->ops->Alloc(r->pool, sizeof(PeltoByVar), QVM_ZERO);
            if (b == nullptr) {
                PELTO_LOG(l, 2, "failed to create candidate");
                st = PELTO_ST_NOMEM;
            } else {
                b->key = key;
                b->number = number;
                b->sortFlav = flav;
                // The key stays unordered until peltoIsAscending or peltoIsDescending changes it
                // through curByVar.
                b->sortType = PELTO_SORTTYPE_UNORDERED;
                // Any result other than b means the tree did not take the entry. Nothing refers to
                // b then, so it goes back to the pool here.
                if (peltoAddByKey(r, r->byVarTree, b) != b) {
                    r->pool->ops->Free(r->pool, b);
                    st = PELTO_ST_NOMEM;
                } else {
                    // This makes b the key that the next sort direction call applies to. It is set
                    // last, so it points to an entry that is in the tree.
                    r->curByVar = b;
                }
            }
        }
    }
    PELTO_LOG(l, 2, "%hs returns 0x%08xU", "peltoAddByVar", (unsigned)st);
    return st;
}

QVStatus peltoPartitionBy(PELTO_INT *r, const QVChar *name, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoPartitionBy", (const void *)name, len);
    QVStatus st = peltoAddByVar(r, name, len, PELTO_SORTFLAV_PARTITION);
    if (st == 0) {
        // Unlike byVarCount, this counts accepted keys only.
        r->partitionCount++;
        peltoPostPartitionByAPI(r);
    }
    PELTO_RETURNS(l, "peltoPartitionBy", st);
    return st;
}

QVStatus peltoOrderBy(PELTO_INT *r, const QVChar *name, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoOrderBy", (const void *)name, len);
    QVStatus st = peltoAddByVar(r, name, len, PELTO_SORTFLAV_ORDERBY);
    if (st == 0)
        peltoPostOrderByAPI(r);
    PELTO_RETURNS(l, "peltoOrderBy", st);
    return st;
}

// Sets the direction of the key added last, so it has to follow a successful peltoPartitionBy or
// peltoOrderBy. A second call for the same key overwrites the first direction, and a call before
// there is a key gets PELTO_ST_BADARG.
static QVStatus setSortType(PELTO_INT *r, int32_t type, const char *name)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs()", name);
    QVStatus st = 0;
    if (r->curByVar == nullptr) {
        PELTO_LOG(l, 2, "byvarN is null");
        st = PELTO_ST_BADARG;
    } else {
        r->curByVar->sortType = type;
    }
    PELTO_RETURNS(l, name, st);
    return st;
}

QVStatus peltoIsAscending(PELTO_INT *r)
{
    QVStatus st = setSortType(r, PELTO_SORTTYPE_ASCENDING, "peltoIsAscending");
    if (st == 0)
        peltoPostIsAscendingAPI(r);
    return st;
}

QVStatus peltoIsDescending(PELTO_INT *r)
{
    QVStatus st = setSortType(r, PELTO_SORTTYPE_DESCENDING, "peltoIsDescending");
    if (st == 0)
        peltoPostIsDescendingAPI(r);
    return st;
}

// Shared body of the four wrappers below, and also of the IN= flavour. flav selects the column
// kind, the shape of the trace line and the hook, while method serves the trace alone. A new
// flavour needs a case in the switch, or it gets no hook.
QVStatus peltoAddFlagColumn(PELTO_INT *r, const char *method, int32_t flav, const QVChar *name, int32_t len,
                              int32_t type, uint64_t size)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    // For these flavours the trace leaves out type and size. For the wrappers of FIRST. and LAST.
    // they are fixed values that the caller did not pass.
    if (flav == PELTO_COLFLAV_FIRST || flav == PELTO_COLFLAV_LAST || flav == PELTO_COLFLAV_INDSFLAG)
        PELTO_ENTER(l, "%hs(0x%p, %d)", method, (const void *)name, len);
    else
        PELTO_ENTER(l, "%hs(0x%p, %d, %d, %d)", method, (const void *)name, len, type, (int)size);
    QVStatus st = peltoAddColumn(r, flav, name, len, type, size);
    if (st != 0)
        PELTO_LOG(l, 2, "AddColumn failed");
    // The method's hook: IN= on every outcome, the others on success.
    switch (flav) {
    case PELTO_COLFLAV_INDSFLAG: peltoPostAddIndsFlagAPI(r); break;
    case PELTO_COLFLAV_FIRST: if (st == 0) peltoPostAddFirstAPI(r); break;
    case PELTO_COLFLAV_LAST: if (st == 0) peltoPostAddLastAPI(r); break;
    case PELTO_COLFLAV_INDSNAME: if (st == 0) peltoPostAddIndsNameAPI(r); break;
    case PELTO_COLFLAV_INDSNUM: if (st == 0) peltoPostAddIndsNumAPI(r); break;
    default: break;
    }
    PELTO_RETURNS(l, method, st);
    return st;
}

QVStatus peltoAddFirst(PELTO_INT *r, const QVChar *name, int32_t len)
{
    // The flag is a four-byte integer, so the caller gives a name and no type or size.
    return peltoAddFlagColumn(r, "peltoAddFirst", PELTO_COLFLAV_FIRST, name, len, QVTS_INTEGER, 4);
}

QVStatus peltoAddLast(PELTO_INT *r, const QVChar *name, int32_t len)
{
    return peltoAddFlagColumn(r, "peltoAddLast", PELTO_COLFLAV_LAST, name, len, QVTS_INTEGER, 4);
}

QVStatus peltoAddIndsName(PELTO_INT *r, const QVChar *name, int32_t len, int32_t type, uint64_t size)
{
    // Here the caller chooses type and size, and they go to peltoAddColumn as given.
    return peltoAddFlagColumn(r, "peltoAddIndsName", PELTO_COLFLAV_INDSNAME, name, len, type, size);
}

QVStatus peltoAddIndsNum(PELTO_INT *r, const QVChar *name, int32_t len, int32_t type, uint64_t size)
{
    return peltoAddFlagColumn(r, "peltoAddIndsNum", PELTO_COLFLAV_INDSNUM, name, len, type, size);
}

} // extern "C"
