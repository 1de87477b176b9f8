// The reader's inputs: tables and SQL texts described by a metadata query,
// KEEP, DROP and RENAME on the current input, and IN= flags (the name keys
// and trees the lookups go through are in peltoNames.cpp).
#include "pelto/pelto.h"

#include <string.h>

// Builds the list of inputs and edits the columns of the last one. peltoAddTable and peltoAddSQL
// both go through peltoAddInput, which appends a PeltoTab, prepares a query that yields no rows
// and fills tab->cols and tab->byName from its description. KEEP, DROP and RENAME then change
// marks and names in the columns of r->lastTab; a rename leaves the tree behind, and treeStale
// makes the next KEEP or DROP rebuild it. An input that could not be described stays last in the
// list with cols null, which those calls treat as no current input, until peltoFinalizeTable
// removes it.
#define QV(s) VEXA_QV(s)

extern "C" {

// An apostrophe, held in memory because the append call takes a pointer and a length.
static const QVChar kSq = 0x27;

// Takes every record out of a name tree.
static void emptyTree(QVEAVL *t)
{
    // Asking for the first record each time avoids stepping on from one that is already out. The
    // records are elements of a column array and are not freed here.
    while (void *first = t->ops->First(t))
        t->ops->Remove(t, first);
}

// Gives the length without trailing blanks and semicolons. An SQL text is later set in
// parentheses, where a final semicolon would end the statement too early. For "SELECT 1 ; " with
// length 11 the result is 8, and a text of nothing but blanks gives 0.
int32_t peltoTrimLengthSQL(const QVChar *text, int32_t len)
{
    // A length of 0 stands for a zero-terminated text.
    if (len == 0)
        len = (int32_t)zwStrTLen(text);
    while (len > 0) {
        QVChar c = text[len - 1];
        if (c != 0x20 && c != 0x3b && !qvnlsisspace(c))
            break;
        len--;
    }
    return len;
}

// Returns tab itself if it has a statement. Inputs that were added but not yet finalized have none
// and are passed over; a null tab gives null.
PeltoTab *FirstTableWithStmt(PeltoTab *tab)
{
    while (tab != nullptr && tab->stmt == nullptr)
        tab = tab->next;
    return tab;
}

// The search starts behind tab, so a loop over the inputs moves on and ends with null.
PeltoTab *NextTableWithStmt(PeltoTab *tab) { return tab != nullptr ? FirstTableWithStmt(tab->next) : nullptr; }

// Writes the input as it stands after FROM. A table T with options x gives T {OPTIONS x }, and the
// SQL text SELECT 1 gives ( SELECT 1 ) "SQLTAB". The appends return the string to go on with, so
// the caller must use the result in place of s.
QVString *peltoCatTableRef(PELTO_INT *r, QVString *s, PeltoTab *tab)
{
    if (tab->isTable) {
        s = peltoCatIdentifier(r, s, tab->name, tab->nameLen);
        if (tab->dbopts != nullptr) {
            s = qved_qvstrcatText(s, QV(" {OPTIONS "));
            s = qved_qvstrcatTextL(s, tab->dbopts, tab->dboptsLen);
            s = qved_qvstrcatText(s, QV(" }"));
        }
        return s;
    }
    s = qved_qvstrcatText(s, QV("( "));
    s = qved_qvstrcatTextL(s, tab->name, tab->nameLen);
    // A text that may end in a line comment gets its closing parenthesis on
    // a line of its own.
    bool lineComment = qvzsndx(tab->name, tab->nameLen, QV("--"), 2) >= 0;
    // The search also finds two hyphens inside a quoted literal. The line break is then not
    // needed, but it does not change what the query means.
    s = qved_qvstrcatText(s, lineComment ? QV("\n) ") : QV(" ) "));
    return qved_qvstrcatText(s, QV("\"SQLTAB\""));
}

// ---- adding an input -------------------------------------------------------------------

QVChar *peltoPoolCopyText(QVPool *pool, const QVChar *text, int64_t len)
{
    // One character more than len is allocated, for the terminating zero.
    QVChar *c = (QVChar *)pool->ops->Alloc(pool, ((size_t)len + 1) * sizeof(QVChar), 0);
    if (c != nullptr) {
        // With len 0 the text is not read, so it may be null.
        if (len > 0)
            memcpy(c, text, (size_t)len * sizeof(QVChar));
        c[len] = 0;
    }
    return c;
}

// Copies the name and options into the pool and appends a new input. Linking comes last, after all
// allocations, so a failure leaves the list as it was.
static QVStatus peltoDefineTabN(PELTO_INT *r, const QVChar *name, int32_t len, const QVChar *dbopts,
                                int32_t dboptsLen, uint32_t isTable)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p,%d,0x%p,%d,%d)", "peltoDefineTabN", (const void *)name, len,
                (const void *)dbopts, dboptsLen, (int)isTable);
    QVStatus st = 0;
    // These stand before the first goto because C++ does not allow a jump past an initialised
    // variable into its scope. Null tells the code after done what was never made.
    QVChar *optsCopy = nullptr, *nameCopy = nullptr;
    QVEAVL *tree = nullptr;
    PeltoTab *tab = nullptr;
    if (name == nullptr) {
        PELTO_LOG(l, 2, "name is null");
        st = PELTO_ST_BADARG;
        goto done;
    }
    PELTO_LOG(l, 2, "name is %.*s", len, name);
    if (dbopts != nullptr) {
        PELTO_LOG(l, 2, "dbopts is %.*s", dboptsLen, dbopts);
        if ((optsCopy = peltoPoolCopyText(r->pool, dbopts, dboptsLen)) == nullptr) {
            st = PELTO_ST_NOMEM;
            goto done;
        }
    }
    if ((tree = peltoCreateTree(r)) == nullptr) {
        PELTO_LOG(l, 2, "failed to create byname");
        st = PELTO_ST_NOMEM;
        goto done;
    }
    tab = (PeltoTab *)r->pool->ops->Alloc(r->pool, sizeof(PeltoTab), QVM_ZERO);
    // nameCopy is null if either allocation failed, so one test covers both.
    nameCopy = tab != nullptr ? peltoPoolCopyText(r->pool, name, len) : nullptr;
    if (nameCopy == nullptr) {
        PELTO_LOG(l, 2, "failed to alloc table");
        st = PELTO_ST_NOMEM;
        goto done;
    }
    tab->name = nameCopy;
    tab->nameLen = len;
    tab->isTable = isTable;
    tab->dbopts = optsCopy;
    tab->dboptsLen = optsCopy != nullptr ? dboptsLen : 0;
    tab->byName = tree;
    // peltoCatalogForTable is given only the input and finds the reader through this field.
    tab->reader = r;
    if (r->lastTab == nullptr) {
        tab->number = 1;
        r->firstTab = tab;
    } else {
        // Counting on from the last input means that the number of a discarded one is given again:
        // after input 3 is discarded, the next input is 3 too.
        tab->number = r->lastTab->number + 1;
        r->lastTab->next = tab;
    }
    r->lastTab = tab;
done:
    // On these paths tab was not linked into the list, so nothing else points to it when it is
    // freed.
    if (st != 0) {
        if (tree != nullptr)
            tree->ops->Destroy(tree);
        r->pool->ops->Free(r->pool, optsCopy);
        r->pool->ops->Free(r->pool, tab);
    }
    PELTO_RETURNS(l, "peltoDefineTabN", st);
    return st;
}

// The false condition asks for the columns of the input without its rows, for example SELECT *
// FROM T WHERE 1 = 0. The caller owns the string and must destroy it.
static QVString *peltoCreateMetaQueryTabN(PELTO_INT *r, PeltoTab *tab)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "peltoCreateMetaQueryTabN");
    QVString *q = peltoStringCreate(r, nullptr, 0, 1024);
    q = qved_qvstrcatText(q, QV("SELECT * FROM "));
    q = peltoCatTableRef(r, q, tab);
    q = qved_qvstrcatText(q, QV(" WHERE 1 = 0"));
    // This one test stands for the creation and all the appends before it.
    if (q == nullptr) {
        PELTO_LOG(l, 2, "failed to create query");
    } else {
        PELTO_LOG(l, 2, "query: %.*s", (int)q->length, q->text);
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_SQL), 2, "query for metadata: %.*S", (int)q->length, q->text);
    }
    PELTO_LOG(l, 3, "%hs returns 0x%p", "peltoCreateMetaQueryTabN", (void *)q);
    return q;
}

// Asks the prepared statement for the input's catalog name and its offload mark. The earlier
// catalog is freed before the first thing that can fail, so an old name does not survive a failed
// call.
QVStatus peltoCatalogForTable(PeltoTab *tab, QVTSHandle *stmt)
{
    PELTO_INT *r = tab->reader;
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_LOG(l, 2, "tabinfo: %.*S", tab->nameLen, tab->name);
    r->pool->ops->Free(r->pool, tab->catalog);
    tab->catalog = nullptr;
    tab->catalogLen = 0;
    if (stmt == nullptr)
        return QVTS_INVALID_HANDLE;
    // Room for 256 characters and a terminating zero.
    enum { kCatalogChars = 257 };
    QVChar buf[kCatalogChars];
    int64_t outlen = 0;
    const QVTSService *ts = peltoTS();
    QVStatus st = ts->GetStmtAttr(stmt, QVTS_ATTR_QVSQL_UNIQUE_CATALOG, buf, (int32_t)sizeof buf, &outlen);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSGetStmtAttr failed (0x%08xU)", (unsigned)st);
        return st;
    }
    // The answer may be longer than the buffer: keep what the buffer holds.
    int64_t n = outlen / 4;
    // outlen counts bytes, 4 to a character: 40 gives 10 characters, while 2000 gives 500 and is
    // cut to 256.
    if (n > kCatalogChars - 1)
        n = kCatalogChars - 1;
    // A negative answer counts as no catalog.
    if (n < 0)
        n = 0;
    tab->catalogLen = (int32_t)n;
    PELTO_LOG(l, 2, "catalog length: %d", tab->catalogLen);
    // Without characters, catalog stays null and its length 0.
    if (n > 0) {
        tab->catalog = peltoPoolCopyText(r->pool, buf, (int32_t)n);
        if (tab->catalog == nullptr) {
            tab->catalogLen = 0;
            return PELTO_ST_NOMEM;
        }
        PELTO_LOG(l, 2, "catalog name: %s", tab->catalog);
    }
    // This status becomes the result, so peltoAddInput fails when the offload attribute cannot be
    // read, even though the catalog was.
    st = ts->GetStmtAttr(stmt, QVTS_ATTR_QVSQL_FULLY_OFFLOADED, &tab->fullyOffloaded, QVTS_IS_UINTEGER, nullptr);
    if (PELTO_PASSED(st))
        PELTO_LOG(l, 2, "offloaded? %u", tab->fullyOffloaded);
    else
        PELTO_LOG(l, 2, "QVTSGetStmtAttr failed (0x%08xU)", (unsigned)st);
    return st;
}

// Describes the result columns of the prepared query and enters them by name. The input gets the
// array only when all of them passed, so tab->cols is either null or complete.
static QVStatus peltoColsForTabN(PELTO_INT *r, PeltoTab *tab, QVTSHandle *stmt)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoColsForTabN", (void *)stmt);
    int32_t count = 0;
    PeltoCol *cols = nullptr;
    QVStatus st = peltoTS()->NumResultCols(stmt, &count);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSNumResultCols failed");
        st = peltoFlushHandleMsgs(r, stmt, st);
        goto done;
    }
    PELTO_LOG(l, 2, "%d columns", count);
    if (count <= 0) {
        PELTO_LOG(l, 2, "zero columns in table");
        st = PELTO_ST_NO_COLUMNS;
        goto done;
    }
    // Columns are numbered from 1, so one element more is allocated and element 0 stays unused: 3
    // columns take 4 elements.
    cols = (PeltoCol *)r->pool->ops->Alloc(r->pool, sizeof(PeltoCol) * ((size_t)count + 1), QVM_ZERO);
    if (cols == nullptr) {
        PELTO_LOG(l, 2, "failed to alloc cols");
        st = PELTO_ST_NOMEM;
        goto done;
    }
    for (int32_t i = 1; i <= count; i++) {
        cols[i].tab = tab;
        cols[i].number = i;
        cols[i].colinfo.flav = PELTO_COLFLAV_DATA;
    }
    for (int32_t i = 1; i <= count; i++) {
        QVStatus dst = DescribeColumn(r, stmt, &cols[i].colinfo, i);
        if (!PELTO_PASSED(dst)) {
            PELTO_LOG(l, 2, "DescribeColumn failed %d", i);
            st = dst;
            goto done;
        }
        PeltoCol *entered = peltoAddByClientName(r, tab->byName, &cols[i]);
        if (entered == nullptr) {
            st = PELTO_ST_NOMEM;
            goto done;
        }
        // Two columns of one input with the same name are refused here, before a RENAME could tell
        // them apart.
        if (entered != &cols[i]) {
            PELTO_LOG(l, 2, "duplicate name: %.*s", cols[i].colinfo.clientnameLen, cols[i].colinfo.clientname);
            PELTO_LOG(l, 2, "col=%d, col=%d", entered->number, i);
            st = PELTO_ST_DUPLICATE;
            goto done;
        }
    }
    tab->colCount = count;
    tab->cols = cols;
    peltoEmitTabInfo(r, tab, l);
done:
    if (!PELTO_PASSED(st) && cols != nullptr) {
        // The tree is emptied first because its records lie in cols. Columns the loop did not
        // reach are still zeroed from the allocation and go through the same release.
        emptyTree(tab->byName);
        for (int32_t i = 1; i <= count; i++)
            peltoReleaseAttributes(&cols[i].colinfo);
        r->pool->ops->Free(r->pool, cols);
    }
    PELTO_RETURNS(l, "peltoColsForTabN", st);
    return st;
}

// The body of AddTable and AddSQL.  The metadata statement is freed on
// every path once it was made.
static QVStatus peltoAddInput(PELTO_INT *r, QVLogger *l, const QVChar *name, int32_t len,
                              const QVChar *dbopts, int32_t dboptsLen, uint32_t isTable)
{
    QVTSHandle *meta = nullptr;
    QVString *query = nullptr;
    PeltoTab *tab = nullptr;
    // The statement is made before the input is defined, so if the connection refuses it, nothing
    // is added to the list.
    QVStatus st = peltoAllocHandle(r, &meta);
    if (PELTO_PASSED(st))
        st = peltoMetaStmtAttrs(r, meta);
    if (!PELTO_PASSED(st))
        goto done;
    if ((st = peltoDefineTabN(r, name, len, dbopts, dboptsLen, isTable)) != 0)
        goto done;
    // peltoDefineTabN appends, so the new input is the last one.
    tab = r->lastTab;
    if ((query = peltoCreateMetaQueryTabN(r, tab)) == nullptr) {
        st = PELTO_ST_NOMEM;
        goto done;
    }
    // The query is prepared and described but not executed.
    st = peltoTS()->Prepare(meta, query->text, query->length);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "QVTSPrepare failed (0x%08xU)", (unsigned)st);
        st = peltoFlushHandleMsgs(r, meta, st);
        goto done;
    }
    st = peltoCatalogForTable(tab, meta);
    if (PELTO_PASSED(st))
        st = peltoColsForTabN(r, tab, meta);
    if (PELTO_PASSED(st)) {
        // Here a refused release becomes the result. The release after done ignores its status
        // instead, so the error that led there is kept.
        st = peltoFreeHandle(r, &meta);
        if (meta != nullptr) // unprepare or close refused: the handle still goes
            peltoTS()->FreeHandle(meta);
        // Keeps the code after done from freeing the handle a second time.
        meta = nullptr;
    }
done:
    if (query != nullptr)
        query->ops->Destroy(query);
    if (meta != nullptr && peltoFreeHandle(r, &meta) != 0 && meta != nullptr)
        peltoTS()->FreeHandle(meta); // the statement must not outlive a failed description
    return st;
}

QVStatus peltoAddTable(PELTO_INT *r, const QVChar *name, int32_t len, const QVChar *dbopts, int32_t dboptsLen)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d,0x%p,%d)", "peltoAddTable", (const void *)name, len, (const void *)dbopts, dboptsLen);
    // Options given without a length are taken as zero-terminated.
    if (dbopts != nullptr && dboptsLen == 0)
        dboptsLen = (int32_t)zwStrTLen(dbopts);
    PELTO_LOG(l, 2, "adding table %.*s", len, name);
    if (dbopts != nullptr)
        PELTO_LOG(l, 2, "dbopts: %.*s", dboptsLen, dbopts);
    // The final 1 makes peltoCatTableRef write the name as an identifier and not as a query in
    // parentheses.
    QVStatus st = peltoAddInput(r, l, name, len, dbopts, dboptsLen, 1);
    // This runs whatever the status is.
    peltoPostAddTableAPI(r);
    PELTO_RETURNS(l, "peltoAddTable", st);
    return st;
}

// Adds a query as an input. The SQL text takes the place of the table name in tab->name, and the
// input has no options.
QVStatus peltoAddSQL(PELTO_INT *r, const QVChar *sql, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoAddSQL", (const void *)sql, len);
    QVStatus st = 0;
    QVChar *copy = nullptr;
    if (sql == nullptr) {
        PELTO_LOG(l, 2, "sql is null");
        st = PELTO_ST_BADARG;
    } else {
        // Trimming comes first, so that the check and the copy both see the text without its final
        // semicolon.
        len = peltoTrimLengthSQL(sql, len);
        PELTO_LOG(l, 2, "sql: %.*s", len, sql);
        if (peltoSqlHasSeveralStatements(sql, len)) {
            // The text becomes a derived table: it must be one query.
            PELTO_LOG(l, 2, "sql holds more than one statement");
            st = PELTO_ST_BADARG;
        } else if ((copy = peltoPoolCopyText(r->pool, sql, len)) == nullptr) {
            PELTO_LOG(l, 2, "failed to dup sql");
            st = PELTO_ST_NOMEM;
        } else {
            st = peltoAddInput(r, l, copy, len, nullptr, 0, 0);
            // The copy is freed only when the last input's name does not point at it, since that
            // name would dangle otherwise.
            if (!PELTO_PASSED(st) && (r->lastTab == nullptr || r->lastTab->name != copy))
                r->pool->ops->Free(r->pool, copy);
        }
    }
    peltoPostAddTableAPI(r);
    PELTO_RETURNS(l, "peltoAddSQL", st);
    return st;
}

// The flag is entered as a 4-byte integer column.
QVStatus peltoAddIndsFlag(PELTO_INT *r, const QVChar *name, int32_t len)
{
    return peltoAddFlagColumn(r, "peltoAddIndsFlag", PELTO_COLFLAV_INDSFLAG, name, len, QVTS_INTEGER, 4);
}

// ---- KEEP, DROP, RENAME -------------------------------------------------------------------

QVStatus peltoBuildAVL_TabN(PELTO_INT *r)
{
    // Works on r->lastTab, which must not be null.
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(void)", "peltoBuildAVL_TabN");
    PeltoTab *tab = r->lastTab;
    QVStatus st = 0;
    // Renamed columns still sit under their old keys, so all records are taken out and entered
    // again.
    emptyTree(tab->byName);
    for (int32_t i = 1; i <= tab->colCount; i++) {
        PeltoCol *c = &tab->cols[i];
        // Dropped columns stay out. Once a rename has forced a rebuild, KEEP and DROP no longer
        // find them.
        if (c->dropped)
            continue;
        PeltoCol *entered = peltoAddByClientName(r, tab->byName, c);
        if (entered == nullptr)
            return PELTO_ST_NOMEM;
        if (entered == c) {
            PELTO_LOG(l, 2, "[%d] %.*s added as %.*s", i, c->colinfo.clientnameLen, c->colinfo.clientname,
                      (int)c->key.len, c->key.text);
        } else {
            // The loop goes on so that later clashes are logged too. If column 2 was renamed to
            // the name of column 3, column 2 is entered and column 3 is reported with 2 as the
            // previous one.
            st = PELTO_ST_DUPLICATE;
            PELTO_LOG(l, 2, "[%d] duplicate name %.*s", i, c->colinfo.clientnameLen, c->colinfo.clientname);
            PELTO_LOG(l, 2, "treated as: %.*s", (int)c->key.len, c->key.text);
            PELTO_LOG(l, 2, "prev col: %d", entered->number);
        }
    }
    peltoEmitTabInfo(r, tab, l);
    PELTO_RETURNS(l, "peltoBuildAVL_TabN", st);
    return st;
}

// Rebuilds only after a rename. If that fails the mark stays, and the next KEEP or DROP tries
// again.
static QVStatus refreshStaleTree(PELTO_INT *r, PeltoTab *tab)
{
    if (!tab->treeStale)
        return 0;
    QVStatus st = peltoBuildAVL_TabN(r);
    if (PELTO_PASSED(st))
        tab->treeStale = 0;
    return st;
}

// Sets marks only. The columns remain in the tree, so later KEEP calls can still find them.
static void peltoDropAllColumns(PELTO_INT *r, PeltoTab *tab)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_LOG(l, 2, "table %.*s", tab->nameLen, tab->name);
    for (int32_t i = 1; i <= tab->colCount; i++) {
        PELTO_LOG(l, 2, "dropping col %d: %.*s", i, (int)tab->cols[i].key.len, tab->cols[i].key.text);
        tab->cols[i].dropped = 1;
    }
}

// KEEP, DROP and RENAME act on the current input.
static QVStatus needInput(PELTO_INT *r, QVLogger *l, const QVChar *name)
{
    // cols is null when the description of the last input failed.
    if (r->lastTab == nullptr || r->lastTab->cols == nullptr) {
        PELTO_LOG(l, 2, "no current table");
        return PELTO_ST_BADARG;
    }
    if (name == nullptr) {
        PELTO_LOG(l, 2, "name is null");
        return PELTO_ST_BADARG;
    }
    return 0;
}

QVStatus peltoKeepColumn(PELTO_INT *r, const QVChar *name, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoKeepColumn", (const void *)name, len);
    PeltoTab *tab = r->lastTab;
    QVStatus st = needInput(r, l, name);
    PeltoCol *c = nullptr;
    if (st == 0) {
        PELTO_LOG(l, 2, "keeping column %.*s", len, name);
        st = refreshStaleTree(r, tab);
    }
    if (PELTO_PASSED(st)) {
        // A passing status need not be 0, and from here the lookup alone decides the result.
        st = 0;
        if ((c = (PeltoCol *)peltoFindByName(r, tab->byName, name, len)) == nullptr) {
            PELTO_LOG(l, 2, "column does not exist");
            st = PELTO_ST_NOT_FOUND;
        } else {
            // The first KEEP drops everything and then takes its own column back: with a, b and c,
            // KEEP b leaves only b, even if b was dropped before. The lookup has already
            // succeeded, so an unknown name drops nothing.
            if (!tab->keepSeen) {
                peltoDropAllColumns(r, tab);
                tab->keepSeen = 1;
            }
            if (!c->dropped) {
                PELTO_LOG(l, 2, "column already kept");
                st = PELTO_ST_DUPLICATE;
            } else {
                c->dropped = 0;
            }
        }
    }
    PELTO_RETURNS(l, "peltoKeepColumn", st);
    peltoPostKeepColAPI(r);
    return st;
}

// Marks the column but leaves it in the tree until the next rebuild. A second DROP before that
// still finds it and returns PELTO_ST_DUPLICATE.
QVStatus peltoDropColumn(PELTO_INT *r, const QVChar *name, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d)", "peltoDropColumn", (const void *)name, len);
    PeltoTab *tab = r->lastTab;
    QVStatus st = needInput(r, l, name);
    if (st == 0) {
        PELTO_LOG(l, 2, "dropping column %.*s", len, name);
        st = refreshStaleTree(r, tab);
    }
    if (PELTO_PASSED(st)) {
        st = 0;
        PeltoCol *c = (PeltoCol *)peltoFindByName(r, tab->byName, name, len);
        if (c == nullptr) {
            PELTO_LOG(l, 2, "column %.*s not found", len, name);
            st = PELTO_ST_NOT_FOUND;
        } else if (c->dropped) {
            PELTO_LOG(l, 2, "%.*s already dropped", len, name);
            st = PELTO_ST_DUPLICATE;
        } else {
            c->dropped = 1;
            // From now on peltoRenameColumn refuses dropped columns of this input.
            tab->dropSeen = 1;
        }
    }
    PELTO_RETURNS(l, "peltoDropColumn", st);
    peltoPostDropColAPI(r);
    return st;
}

// Changes the client name and label of a column, while its number and place in tab->cols stay the
// same.
QVStatus peltoRenameColumn(PELTO_INT *r, const QVChar *oldName, int32_t oldLen, const QVChar *newName,
                           int32_t newLen)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p,%d,0x%p,%d)", "peltoRenameColumn", (const void *)oldName, oldLen,
                (const void *)newName, newLen);
    PeltoTab *tab = r->lastTab;
    QVStatus st = needInput(r, l, oldName);
    if (st == 0 && newName == nullptr)
        st = PELTO_ST_BADARG;
    PeltoCol *c = nullptr;
    if (st == 0) {
        PELTO_LOG(l, 2, "old column name %.*s", oldLen, oldName);
        PELTO_LOG(l, 2, "new column name %.*s", newLen, newName);
        // The tree is not refreshed here, so the lookup goes by the names from before any renames
        // still pending. Two columns can therefore swap names: a to b and then b to a finds both
        // original columns.
        if ((c = (PeltoCol *)peltoFindByName(r, tab->byName, oldName, oldLen)) == nullptr) {
            PELTO_LOG(l, 2, "named column does not exist");
            st = PELTO_ST_NOT_FOUND;
        } else if (tab->dropSeen && c->dropped) {
            PELTO_LOG(l, 2, "column was dropped");
            st = PELTO_ST_DROPPED;
        }
    }
    if (st == 0) {
        // Set before the name changes. If the allocations below fail, the rebuild just enters the
        // unchanged names again.
        tab->treeStale = 1;
        // The column is delivered under the name the program wrote, its
        // quotes taken off.
        int32_t clientLen = 0;
        QVChar *client = peltoColumnNameFromWritten(r, newName, newLen, &clientLen);
        QVString *label = client != nullptr ? peltoStringCreate(r, nullptr, 0, 1024) : nullptr;
        // The label is the new name between apostrophes, so Total gives 'Total'. A failure in
        // these steps is caught by the null test below.
        label = qved_qvstrcatTextL(label, &kSq, 1);
        label = qved_qvstrqcatTextL(label, client, clientLen);
        label = qved_qvstrcatTextL(label, &kSq, 1);
        if (client == nullptr || label == nullptr) {
            PELTO_LOG(l, 2, "failed to create new label");
            if (label != nullptr)
                label->ops->Destroy(label);
            st = PELTO_ST_NOMEM;
        } else {
            // Without a DROP on this input, a column left out by KEEP can still be renamed, and
            // that brings it back into the output.
            c->dropped = 0;
            c->colinfo.clientname = client;
            c->colinfo.clientnameLen = clientLen;
            // The column owns its label, so the old one is destroyed before the pointer is
            // replaced.
            if (c->colinfo.label != nullptr)
                c->colinfo.label->ops->Destroy(c->colinfo.label);
            c->colinfo.label = label;
        }
    }
    PELTO_RETURNS(l, "peltoRenameColumn", st);
    // This runs after a refused rename as well.
    peltoPostRenameColAPI(r);
    return st;
}

} // extern "C"
