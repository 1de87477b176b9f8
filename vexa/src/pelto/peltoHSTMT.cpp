// The reader's statement handles: allocating and freeing them on the
// connection, the attributes the reader sets on them, and handing the
// diagnostic records of a failing call to the caller's callback.
#include "pelto/pelto.h"

#include "diag.h"

#include <string.h>

extern "C" {

// Makes, sets up and frees statement handles, and passes on what the table services report about
// them. peltoFlushHandleMsgs gives a handle to the caller's callback by way of peltoDiagnostic and
// returns the status it was given, so it fits into an assignment. peltoFreeHandle unprepares,
// closes and frees in that order, stops at the first refusal and clears the slot only when all
// three passed; a slot still filled tells its caller that the handle was not given up.
// peltoDataStmtAttrs builds on peltoMetaStmtAttrs, and peltoFlushInfoMsgs sorts the records of a
// fetch.
QVStatus peltoFreeHandle(PELTO_INT *r, QVTSHandle **slot)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoFreeHandle", (void *)slot);
    QVStatus st = 0;
    if (slot == nullptr) {
        PELTO_LOG(l, 2, "p_stmt is null");
        st = PELTO_ST_BADARG;
    } else {
        PELTO_LOG(l, 2, "stmt = 0x%p", (void *)*slot);
        // An empty slot is no error: the status stays 0.
        if (*slot != nullptr) {
            const QVTSService *ts = peltoTS();
            QVTSHandle *stmt = *slot;
            if (!PELTO_PASSED(st = ts->FreeStmt(stmt, QVTS_UNPREPARE))) {
                PELTO_LOG(l, 2, "QVTSFreeStmt/UNPREPARE failed");
                st = peltoFlushHandleMsgs(r, stmt, st);
            } else if (!PELTO_PASSED(st = ts->FreeStmt(stmt, QVTS_CLOSE))) {
                PELTO_LOG(l, 2, "QVTSFreeStmt/CLOSE failed");
                st = peltoFlushHandleMsgs(r, stmt, st);
            } else if (!PELTO_PASSED(st = ts->FreeHandle(stmt))) {
                PELTO_LOG(l, 2, "QVTSFreeHandle failed");
                st = peltoFlushHandleMsgs(r, stmt, st);
            } else {
                *slot = nullptr;
                PELTO_LOG(l, 3, "set stmt to 0x%p", (void *)*slot);
            }
        }
    }
    PELTO_RETURNS(l, "peltoFreeHandle", st);
    return st;
}

// Frees what the slot holds before filling it, so on entry the slot must be null or hold a live
// handle. If the old statement cannot be freed, no new one is made and the slot keeps the old one.
QVStatus peltoAllocHandle(PELTO_INT *r, QVTSHandle **slot)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoAllocHandle", (void *)slot);
    QVStatus st = 0;
    if (slot == nullptr) {
        PELTO_LOG(l, 2, "p_stmt is null");
        st = PELTO_ST_BADARG;
    } else if (!PELTO_PASSED(st = peltoFreeHandle(r, slot))) {
        PELTO_LOG(l, 2, "peltoFreeHandle failed");
        st = peltoFlushHandleMsgs(r, *slot, st);
    } else {
        // The new handle goes into a local first, so the slot stays null when the allocation
        // fails.
        QVTSHandle *stmt = nullptr;
        st = peltoTS()->AllocHandle(QVTS_HANDLE_STMT, r->parms.conh, &stmt);
        if (!PELTO_PASSED(st)) {
            PELTO_LOG(l, 2, "QVTSAllocHandle failed");
            // There is no statement to ask, so the callback gets a null handle.
            st = peltoFlushHandleMsgs(r, nullptr, st);
        } else {
            *slot = stmt;
            PELTO_LOG(l, 3, "stmt = 0x%p", (void *)stmt);
        }
    }
    PELTO_RETURNS(l, "peltoAllocHandle", st);
    return st;
}

// One attribute to set, without its value. The value comes from a second array under the same
// index, because it can depend on r->parms while the steps are static.
struct StmtAttrStep {
    int32_t attr;
    // Gets the value as a uint64_t, so it needs one conversion of long long size, such as %llu or
    // %08llx.
    const QVChar *logFormat;
    // Tells SetStmtAttr how to take the value, for example QVTS_IS_UINTEGER or QVTS_IS_BIGINT.
    int32_t lengthCode;
};

// Sets the attributes one after the other; the first refusal ends it.
static QVStatus setStmtAttrs(PELTO_INT *r, QVTSHandle *stmt, const StmtAttrStep *steps,
                             const uint64_t *values, int count, QVLogger *l)
{
    const QVTSService *ts = peltoTS();
    for (int i = 0; i < count; i++) {
        if (qved_loggerTakes(l, 2))
            qved_logf(l, 2, VEXA_LINE_TEXT, VEXA_FILE_TEXT, steps[i].logFormat, values[i]);
        QVStatus st = ts->SetStmtAttr(stmt, steps[i].attr, values[i], steps[i].lengthCode);
        if (!PELTO_PASSED(st)) {
            PELTO_LOG(l, 2, "QVTSSetStmtAttr failed (0x%08xU)", (unsigned)st);
            // Attributes set in earlier rounds are not taken back.
            return peltoFlushHandleMsgs(r, stmt, st);
        }
    }
    return 0;
}

// The number 20018 has no name among the table services' attributes.
enum { kAllowRebind = 20018 };

// Serves the metadata statement of a new input and, through peltoDataStmtAttrs, the data statement
// too.
QVStatus peltoMetaStmtAttrs(PELTO_INT *r, QVTSHandle *stmt)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoMetaStmtAttrs", (void *)stmt);
    static const StmtAttrStep steps[] = {
        {QVTS_ATTR_QVSQL_CHILD_FLAGS, VEXA_QV("QVSQL_CHILD_FLAGS=%08llx"), QVTS_IS_UINTEGER},
        {QVTS_ATTR_QVSQL_SPECIAL_FLAGS, VEXA_QV("QVSQL_SPECIAL_FLAGS=%08llx"), QVTS_IS_UINTEGER},
    };
    const uint64_t values[] = {r->parms.childFlags, r->parms.specialFlags};
    // The count has to match both arrays, as setStmtAttrs reads them up to it without another
    // check.
    QVStatus st = setStmtAttrs(r, stmt, steps, values, 2, l);
    PELTO_RETURNS(l, "peltoMetaStmtAttrs", st);
    return st;
}

QVStatus peltoDataStmtAttrs(PELTO_INT *r, QVTSHandle *stmt)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoDataStmtAttrs", (void *)stmt);
    QVStatus st = peltoMetaStmtAttrs(r, stmt);
    if (PELTO_PASSED(st)) {
        static const StmtAttrStep steps[] = {
            {QVTS_ATTR_NULL_BEHAVIOR, VEXA_QV("NULL_BEHAVIOR=%llu"), QVTS_IS_UINTEGER},
            {QVTS_ATTR_QVSQL_STMT_MEM_LIMIT, VEXA_QV("QVSQL_STMT_MEM_LIMIT=%lld"), QVTS_IS_BIGINT},
            {QVTS_ATTR_XCODE_WARN, VEXA_QV("XCODE_WARN=%llu"), QVTS_IS_UINTEGER},
            {QVTS_ATTR_OUTPUT_NTS, VEXA_QV("OUTPUT_NTS=%llu"), QVTS_IS_UINTEGER},
            {kAllowRebind, VEXA_QV("ALLOW_REBIND=%llu"), QVTS_IS_UINTEGER},
            {QVTS_ATTR_BUF_WRITE_VOIDS, VEXA_QV("BUF_WRITE_VOIDS=%llu"), QVTS_IS_UINTEGER},
        };
        // The values stand in the order of the steps. The first three come from the parameters;
        // the last three are fixed, with OUTPUT_NTS and ALLOW_REBIND at 0 and BUF_WRITE_VOIDS at
        // 1.
        const uint64_t values[] = {r->parms.nullBehavior, (uint64_t)r->parms.stmtMemLimit,
                                   r->parms.xcodeWarn, 0, 0, 1};
        st = setStmtAttrs(r, stmt, steps, values, 6, l);
    }
    PELTO_RETURNS(l, "peltoDataStmtAttrs", st);
    return st;
}

// The callback gets the address of the argument list, which is valid only until va_end, so it must
// read its arguments before it returns.
QVStatus peltoDiagnostic(PELTO_INT *r, QVTSHandle *handle, int32_t kind, int32_t code, ...)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_CALLBACK);
    PELTO_ENTER(l, "%hs(0x%p,%d,0x%08xU)", "peltoDiagnostic", (void *)handle, kind, (unsigned)code);
    va_list ap;
    va_start(ap, code);
    QVStatus st = r->parms.diagnosticMsgFP(r->parms.diagnosticMsgH, handle, kind, code, &ap);
    va_end(ap);
    PELTO_RETURNS(l, "peltoDiagnostic", st);
    return st;
}

QVStatus peltoFlushHandleMsgs(PELTO_INT *r, QVTSHandle *handle, QVStatus status)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p,0x%08xU)", "peltoFlushHandleMsgs", (void *)handle, (unsigned)status);
    // The callback's own status is ignored, so it cannot replace the error that is being reported.
    peltoDiagnostic(r, handle, QVTS_HANDLE_STMT, 0);
    PELTO_RETURNS(l, "peltoFlushHandleMsgs", status);
    return status;
}

// SQLSTATE 01004, string data right truncated. It has no terminating zero and is therefore
// compared by its size.
static const QVChar kTruncated[5] = {'0', '1', '0', '0', '4'};

// Removes the newest records while they only say a value was cut.
static int IgnoreDiagRecs(QVTSHandle *stmt)
{
    int removed = 0;
    TSDiagMgr *m = stmt != nullptr ? stmt->diag : nullptr;
    // The head is read afresh in each round, as clear takes it away. Another state ends the loop:
    // with 01004, 01004, some other state and 01004 from newest to oldest, two records go and the
    // last one stays.
    while (m != nullptr && m->count > 0 && m->recs != nullptr) {
        DiagRec *newest = m->recs;
        // A record number of 0 stops the loop before 1 is subtracted from it.
        if (newest->number == 0 || memcmp(newest->sqlstate, kTruncated, sizeof kTruncated) != 0)
            break;
        m->ops.clear(m, (int32_t)newest->number - 1);
        removed++;
    }
    return removed;
}

QVStatus peltoFlushInfoMsgs(PELTO_INT *r, QVTSHandle *stmt, int32_t rows, const uint32_t *rowStatus)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs(0x%p,%d,0x%p)", "peltoFlushInfoMsgs", (void *)stmt, rows, (const void *)rowStatus);
    // Truncation records go before anything is reported, so a fetch that only cut values does not
    // reach the callback.
    int removed = IgnoreDiagRecs(stmt);
    PELTO_LOG(l, 2, "IgnoreDiagRecs removed %d diag recs", removed);
    QVStatus st = 0;
    // The callback runs once for each failed row. If the second of 3 rows failed, the log names
    // row 1, since i counts from 0.
    for (int32_t i = 0; rowStatus != nullptr && i < rows; i++)
        if (rowStatus[i] == QVTS_ROW_ERROR) {
            PELTO_LOG(l, 2, "QVTSFetch failed to fetch row %d", i);
            st = peltoFlushHandleMsgs(r, stmt, QVTS_ROW_ERROR);
        }
    // After a failed row the records have already been handed over. Otherwise what is left is
    // passed on with status 0, and the fetch still counts as passed.
    if (st == 0) {
        int32_t count = stmt != nullptr && stmt->diag != nullptr ? stmt->diag->count : 0;
        PELTO_LOG(l, 2, "tsdRecCount returned %d", count);
        if (count > 0)
            peltoFlushHandleMsgs(r, stmt, 0);
    }
    PELTO_RETURNS(l, "peltoFlushInfoMsgs", st);
    return st;
}

} // extern "C"
