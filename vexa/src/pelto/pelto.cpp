// The library's binding entries and entry, the factory, and the reader's
// life-cycle methods: Destroy, Execute, FreeStmt, Cancel, the locality
// predicates and the method table.
#include "pelto/pelto.h"

#include <string.h>

// Takes the kernel's handle table when the library is bound, builds the factory from it, and runs
// the calls that act on a whole reader. The handle table sits in one global, which the factory
// entry and the lookup of the table services both read, so a binding entry has to run first. The
// factory hands out peltoCreate, and a reader's method table leads back to the functions here.
// Execute, FreeStmt and Cancel each walk the inputs that have a statement and turn a failure into
// a status through peltoFlushHandleMsgs. Factory and reader each own a pool, which is destroyed
// last.
#define PELTO_API __attribute__((visibility("default")))

extern "C" {

QVHandle *Exported_QVHandle = nullptr;

// ---- binding entries: the kernel calls them right after loading the library ----

PELTO_API QVStatus qvextent(QVHandle *h)
{
    // A null handle leaves the earlier one in place, and the caller still gets QV_OK. Release
    // order keeps writes made before this call from moving past the store of the pointer.
    if (h != nullptr)
        __atomic_store_n(&Exported_QVHandle, h, __ATOMIC_RELEASE);
    return QV_OK;
}

PELTO_API QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor)
{
    // Either pointer may be null when the caller does not want that number; the handle is taken in
    // any case.
    if (major != nullptr)
        *major = PELTO_VERSION_MAJOR;
    if (minor != nullptr)
        *minor = PELTO_VERSION_MINOR;
    return qvextent(h);
}

const QVTSService *peltoTS(void)
{
    // The service is looked up anew on each call, so nothing has to be refreshed when the handle
    // changes. Before binding the result is null.
    QVHandle *h = Exported_QVHandle;
    return h != nullptr ? (const QVTSService *)h->Service(QVTS_SERVICE_NAME) : nullptr;
}

// ---- the factory ------------------------------------------------------------------

static QVStatus PELTOGetVersion(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);

static QVStatus PELTOGetReqVersion(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    // The factory argument is not used, and each output may be null on its own. The status is 0
    // whichever of them are filled.
    if (major != nullptr)
        *major = PELTO_VERSION_MAJOR;
    if (minor != nullptr)
        *minor = PELTO_VERSION_MINOR;
    if (revision != nullptr)
        *revision = PELTO_VERSION_REVISION;
    return 0;
}

// The version the reader is (the same as the one it asks for).
static QVStatus PELTOGetVersion(PELTO_EXT *f, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    return PELTOGetReqVersion(f, major, minor, revision);
}

static QVStatus PELTODestroyExt(PELTO_EXT *f)
{
    if (f == nullptr)
        return 0;
    // The factory record was allocated from the pool destroyed next, so its logger has to be used
    // before that. Afterwards f points to freed memory.
    PELTO_LOG(f->loggers[PELTO_LOG_FACTORY], 2, "factory destroyed");
    f->pool->ops->Destroy(f->pool);
    return 0;
}

// The entry: the factory of readers.  The kernel's pool has no owner slot,
// so the second argument has nowhere to go.
PELTO_API PELTO_EXT *pelto(void *, void *)
{
    // Without an earlier binding call there is no kernel to ask for a pool, and the caller gets
    // null instead of a factory.
    QVHandle *h = Exported_QVHandle;
    if (h == nullptr)
        return nullptr;
    QVPoolParms parms;
    // Clears the fields that are not set here, so the kernel does not read stray stack values.
    memset(&parms, 0, sizeof parms);
    parms.name = "PELTO Extension";
    QVPool *pool = h->PoolCreate(&parms);
    if (pool == nullptr)
        return nullptr;
    PELTO_EXT *f = (PELTO_EXT *)pool->ops->Alloc(pool, sizeof(PELTO_EXT), QVM_ZERO);
    if (f == nullptr) {
        // Nothing else refers to the new pool yet, so it must be given back here or it would be
        // lost.
        pool->ops->Destroy(pool);
        return nullptr;
    }
    f->pool = pool;
    // Copies the four letters only, with no terminating zero; eye is not to be read as a C string.
    memcpy(f->eye, "nevo", 4);
    f->GetReqVersion = PELTOGetReqVersion;
    f->GetVersion = PELTOGetVersion;
    f->DestroyExt = PELTODestroyExt;
    f->create = peltoCreate;
    // Has to come before the first PELTO_LOG on this factory, which reads the loggers array.
    peltoInitLoggers(f->loggers, PELTO_LOG_COUNT);
    PELTO_LOG(f->loggers[PELTO_LOG_FACTORY], 2, "factory created");
    return f;
}

// ---- destroy ----------------------------------------------------------------------

void peltoReleaseAttributes(PELTO_COLINFO *ci)
{
    // Holds the addresses of the fields, not their values, so that each field can be set to null
    // after its string is destroyed. A second call on the same record then does nothing.
    QVString **objects[] = {&ci->label, &ci->format, &ci->informat};
    for (QVString **o : objects)
        if (*o != nullptr) {
            (*o)->ops->Destroy(*o);
            *o = nullptr;
        }
}

static void releaseExtension(QVExtension **e)
{
    if (*e != nullptr) {
        (*e)->ops->Destroy(*e);
        *e = nullptr;
    }
}

static void destroyTree(QVEAVL **t)
{
    if (*t != nullptr) {
        (*t)->ops->Destroy(*t);
        *t = nullptr;
    }
}

QVStatus peltoDestroy(PELTO_INT *reader)
{
    if (reader == nullptr)
        return 0;
    // Fetched before anything is torn down, because the closing log line runs when the reader's
    // pool no longer exists.
    QVLogger *l = peltoGetLogger(reader, PELTO_LOG_PUBLIC);
    const QVTSService *ts = peltoTS();
    // Every output column sits in the output name tree, listed by number or
    // not yet.
    if (reader->outByName != nullptr)
        for (PeltoCol *c = (PeltoCol *)reader->outByName->ops->First(reader->outByName); c != nullptr;
             c = (PeltoCol *)c->links.next)
            peltoReleaseAttributes(&c->colinfo);
    // The walk above follows links stored in the column records of this tree, so the tree may go
    // only after it.
    destroyTree(&reader->outByName);
    destroyTree(&reader->byVarTree);
    for (PeltoTab *t = reader->firstTab; t != nullptr; t = t->next)
        peltoDestroyMover(&t->rowMover);
    peltoDestroyMover(&reader->byVecMover);
    peltoDestroyMover(&reader->inMover);
    for (PeltoTab *t = reader->firstTab; t != nullptr; t = t->next) {
        // Columns count from 1: with colCount 3 the loop visits elements 1, 2 and 3 and leaves out
        // the empty element 0. The test of cols covers an input that has a count but no array.
        for (int32_t i = 1; i <= t->colCount && t->cols != nullptr; i++)
            peltoReleaseAttributes(&t->cols[i].colinfo);
        destroyTree(&t->byName);
        // The reader made the statement, so it also gives the handle back.
        if (t->stmt != nullptr && ts != nullptr) {
            // The handle goes last, since the three calls before it still need it. Their statuses
            // are not looked at, so a failure does not stop the rest of the teardown.
            ts->FreeStmt(t->stmt, QVTS_UNPREPARE);
            ts->FreeStmt(t->stmt, QVTS_CLOSE);
            ts->FreeStmt(t->stmt, QVTS_UNBIND);
            ts->FreeHandle(t->stmt);
        }
        t->stmt = nullptr;
    }
    // Extensions go after the trees and movers destroyed above, which came from the factories of
    // qveavl and qvevp.
    releaseExtension(&reader->qvstring);
    releaseExtension(&reader->qveavl);
    releaseExtension(&reader->qvequ);
    releaseExtension(&reader->qvevp);
    reader->pool->ops->Destroy(reader->pool);
    PELTO_LOG(l, 2, "destroyed");
    return 0;
}

QVStatus peltoGenericDestroy(PELTO_INT *reader) { return peltoDestroy(reader); }

// ---- Execute, FreeStmt, Cancel -------------------------------------------------------

QVStatus peltoExecute(PELTO_INT *reader)
{
    QVLogger *l = peltoGetLogger(reader, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(void)", "peltoExecute");
    const QVTSService *ts = peltoTS();
    QVStatus result = 0;
    for (PeltoTab *t = FirstTableWithStmt(reader->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
        QVStatus st = ts->Execute(t->stmt);
        // QVTS_SUCCESS_WITH_INFO counts as passed and leaves the result alone. A failure does not
        // end the loop: if the second of three inputs fails, the third is still executed and the
        // second's status is returned. With several failures the last one decides.
        if (!PELTO_PASSED(st)) {
            PELTO_LOG(l, 2, "QVTSExecute table %.*s failed", t->nameLen, t->name);
            result = peltoFlushHandleMsgs(reader, t->stmt, st);
        }
    }
    PELTO_RETURNS(l, "peltoExecute", result);
    return result;
}

QVStatus peltoFreeStmt(PELTO_INT *reader, uint32_t option)
{
    QVLogger *l = peltoGetLogger(reader, PELTO_LOG_PUBLIC);
    // The text is worked out outside the log macro, so the level is tested here first; otherwise
    // each call would use up a scratch buffer for nothing.
    if (qved_loggerTakes(l, 3)) {
        const QVChar *text = option == QVTS_CLOSE       ? VEXA_QV("QVTS_CLOSE")
                             : option == QVTS_UNBIND    ? VEXA_QV("QVTS_UNBIND")
                             : option == QVTS_UNPREPARE ? VEXA_QV("QVTS_UNPREPARE")
                                                        : nullptr;
        // An option without a name above is logged as its number.
        if (text == nullptr) {
            QVChar *buf = peltoNextScratchBuffer(reader);
            safeBufWrapup(safecatULL(buf, buf + PELTO_SCRATCH_CHARS, option), buf + PELTO_SCRATCH_CHARS);
            text = buf;
        }
        PELTO_LOG(l, 3, "%hs(%s)", "peltoFreeStmt", text);
    }
    const QVTSService *ts = peltoTS();
    QVStatus result = 0;
    for (PeltoTab *t = FirstTableWithStmt(reader->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
        QVTSHandle *stmt = t->stmt;
        QVStatus st;
        if (option == QVTS_DROP) {
            st = ts->FreeHandle(stmt);
            // Cleared only on success, so that peltoDestroy does not free the handle a second
            // time. After a failed drop the input keeps its handle.
            if (st == 0)
                t->stmt = nullptr;
        } else {
            st = ts->FreeStmt(stmt, (int32_t)option);
        }
        // Stricter than peltoExecute: any status but 0 ends the loop, QVTS_SUCCESS_WITH_INFO
        // included, and later inputs keep their statements as they were.
        if (st != 0) {
            result = peltoFlushHandleMsgs(reader, stmt, st);
            break;
        }
    }
    PELTO_RETURNS(l, "peltoFreeStmt", result);
    return result;
}

QVStatus peltoCancel(PELTO_INT *reader)
{
    QVLogger *l = peltoGetLogger(reader, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs()", "peltoCancel");
    const QVTSService *ts = peltoTS();
    QVStatus result = 0;
    for (PeltoTab *t = FirstTableWithStmt(reader->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
        QVStatus st = ts->Cancel(t->stmt);
        // The first status other than 0 ends the loop, so the inputs after it get no Cancel call.
        if (st != 0) {
            result = peltoFlushHandleMsgs(reader, t->stmt, st);
            break;
        }
    }
    PELTO_RETURNS(l, "peltoCancel", result);
    return result;
}

// ---- predicates -------------------------------------------------------------------------

int peltoIsaMerge(PELTO_INT *reader) { return reader->parms.action == PELTO_ACTION_MERGE; }

int peltoIsaLocal(PELTO_INT *reader)
{
    // Either condition is enough: localOnly 1 with vornRequested 1 is local, localOnly 0 with
    // vornRequested 1 is not.
    return reader->parms.localOnly != 0 || reader->vornRequested == 0;
}

int peltoIsaLocalMerge(PELTO_INT *reader) { return peltoIsaLocal(reader) && peltoIsaMerge(reader); }

int peltoIsaLocalUnsortedSet(PELTO_INT *reader)
{
    // Any action other than MERGE counts as a set here. A single partition or BY key makes the
    // answer 0.
    return peltoIsaLocal(reader) && reader->partitionCount == 0 && reader->byVarCount == 0 &&
           !peltoIsaMerge(reader);
}

// ---- the method table ------------------------------------------------------------------

void peltoFillMethods(PELTO_INT *reader)
{
    // A reference into the reader itself, so the assignments change this reader's table and no
    // other. Filling it again gives the same table.
    PELTO_METHODS &m = reader->head.m;
    m.AddTable = peltoAddTable;
    m.AddSQL = peltoAddSQL;
    m.AddIndsFlag = peltoAddIndsFlag;
    m.DropColumn = peltoDropColumn;
    m.KeepColumn = peltoKeepColumn;
    m.RenameColumn = peltoRenameColumn;
    m.FinalizeTable = peltoFinalizeTable;
    m.WhereClause = peltoWhereClause;
    m.PartitionBy = peltoPartitionBy;
    m.OrderBy = peltoOrderBy;
    m.IsAscending = peltoIsAscending;
    m.IsDescending = peltoIsDescending;
    m.AddFirst = peltoAddFirst;
    m.AddLast = peltoAddLast;
    m.AddIndsName = peltoAddIndsName;
    m.AddIndsNum = peltoAddIndsNum;
    m.Prepare = peltoPrepare;
    m.Execute = peltoExecute;
    m.SetStmtAttr = peltoSetStmtAttr;
    m.GetStmtAttr = peltoGetStmtAttr;
    m.GetInfo = peltoGetInfo;
    m.NumResultCols = peltoNumResultCols;
    m.ColumnInfo = peltoColumnInfo;
    m.ColAttribute = peltoColAttribute;
    m.ColAttrArray = peltoColAttrArray;
    m.BindArray = peltoBindArray;
    m.FetchAll = peltoFetchAll;
    m.FreeStmt = peltoFreeStmt;
    m.Cancel = peltoCancel;
    m.Destroy = peltoDestroy;
}

// The hooks that rewrite the table; every method table of a reader is the
// same one, so a rewrite restores it should anything have changed it.
void peltoPostCreateAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostAddTableAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostFinalizeTableAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostWhereAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostPartitionByAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostOrderByAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostPrepareAPI(PELTO_INT *r) { peltoFillMethods(r); }
void peltoPostExecuteAPI(PELTO_INT *r) { peltoFillMethods(r); }

// The hooks of the methods that leave the table as it is.
void peltoPostAddIndsFlagAPI(PELTO_INT *) {}
void peltoPostKeepColAPI(PELTO_INT *) {}
void peltoPostDropColAPI(PELTO_INT *) {}
void peltoPostRenameColAPI(PELTO_INT *) {}
void peltoPostIsAscendingAPI(PELTO_INT *) {}
void peltoPostIsDescendingAPI(PELTO_INT *) {}
void peltoPostAddFirstAPI(PELTO_INT *) {}
void peltoPostAddLastAPI(PELTO_INT *) {}
void peltoPostAddIndsNameAPI(PELTO_INT *) {}
void peltoPostAddIndsNumAPI(PELTO_INT *) {}

} // extern "C"
