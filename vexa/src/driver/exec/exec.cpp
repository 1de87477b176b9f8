// Execution of a compiled module: execution blocks, the named entry points
// with the prologue and epilogue rules, and the loop that calls "run".
//
// The entry points are generated C code that unwinds to the block's
// recovery point: no frame here that an unwind crosses or lands in holds an
// object with a destructor.
#include "driver/exec/exec.h"

#include <string.h>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qveaa.h>

#include "core/parm_flags.h"
#include "core/vexac_exec.h"
#include "driver/output/output_tables.h"
#include "runtime/output_rows.h"
#include "driver/instance/vexa.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "core/value_types.h"
#include "core/vexa_threads.h"
#include "values/decimal/decimal_runtime.h"
#include "values/strategy/strategy_string.h"
#include "values/strings/string_runtime.h"

#define QV(s) VEXA_QV(s)

namespace {

// Generated entry points return nothing: what they have to say is in the
// block's status.
typedef void (*EntryFP)(VEXAC_EXEC *);

constexpr QVStatus kNoEntry = 0x817ff393u;
constexpr int64_t kMaxEntryName = 255;

bool isName(const QVChar *name, int64_t len, const char *want)
{
    int64_t n = (int64_t)strlen(want);
    if (name == nullptr || len != n)
        return false;
    for (int64_t i = 0; i < n; i++)
        if (name[i] != (QVChar)(unsigned char)want[i])
            return false;
    return true;
}

// The status an unwind brought: a jump cannot carry 0, so a run ended with
// 0 (the debugger's exit) is marked on the block instead.
QVStatus landedStatus(const VEXAC_EXEC *gcb, int rc)
{
    return (gcb->flags & (int32_t)VEXAC_EXEC_ENDED_OK) ? 0 : static_cast<QVStatus>(rc);
}

bool ended(const VEXAC_EXEC *gcb) { return (gcb->flags & (int32_t)VEXAC_EXEC_ENDED_OK) != 0; }

QVChar kPrologue[] = {'_', 'p', 'r', 'o', 'l', 'o', 'g', 'u', 'e', 0};
QVChar kEpilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e', 0};

// The function of the module named by the QVChar text (ASCII names only).
EntryFP findEntry(VEXA_INT *v, const QVChar *name, int64_t len)
{
    auto *m = static_cast<QVCGModule *>(v->compiledModule);
    if (m == nullptr || name == nullptr || len <= 0 || len > kMaxEntryName)
        return nullptr;
    char buf[kMaxEntryName + 1];
    for (int64_t i = 0; i < len; i++) {
        if (name[i] == 0 || name[i] > 0x7f)
            return nullptr;
        buf[i] = (char)name[i];
    }
    buf[len] = 0;
    return reinterpret_cast<EntryFP>(m->ops->FindFunction(m, buf));
}

// An 8-bit copy of the entry name for the timing lines.
int64_t nameBytes(const QVChar *name, int64_t len, char *out, int64_t cap)
{
    int64_t n = 0;
    for (; name != nullptr && n < len && n < cap - 1; n++)
        out[n] = name[n] < 0x80 ? (char)name[n] : '?';
    out[n] = 0;
    return n;
}

// term ran to its end: the run's tables may take their places.  The
// threads of a thread set share their program's table records and may all
// end at once; the mark is read only after they have been joined.
void markRanToEnd(VEXA_INT *v)
{
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
        __atomic_store_n(&t->ranToEnd, uint8_t(1), __ATOMIC_RELAXED);
}

bool marksOnly(QVStatus c) { return c == VEXA_MSG_NOMEM || c == 0x817ff37bu || c == 0x817ff37eu; }

void releaseBlock(VEXA_INT *v, VEXAC_EXEC *gcb)
{
    if (gcb->execScratch != nullptr)
        gcb->execScratch->ops->Destroy(gcb->execScratch);
    gcb->execScratch = nullptr;
    VexaExecPoolBlock *pb = gcb->execPoolBlock;
    if (pb != nullptr && pb->pool != nullptr) {
        pb->pool->ops->Free(pb->pool, pb->alloc);
        pb->pool->ops->Free(pb->pool, pb);
    }
    gcb->execPoolBlock = nullptr;
    qved_stringExecDestroy(v, gcb);
    YALDStringContextDestroy(static_cast<YALDStringContexth>(gcb->stringContext));
    gcb->stringContext = nullptr;
    if (v->lastExec == gcb)
        v->lastExec = nullptr;
    v->pool->ops->Free(v->pool, gcb);
}

} // namespace

extern "C" {

QVStatus vexaCreateExec(VEXA_INT *v, VEXAC_EXEC **out, QVJournal *jnl, void *thread)
{
    if (out != nullptr)
        *out = nullptr;
    if (v == nullptr || out == nullptr)
        return 4;
    if (v->compiledModule == nullptr || v->cgSession == nullptr || v->externOutTable == nullptr)
        return 4;
    if (v->execPool == nullptr)
        return VEXA_MSG_NOMEM;
    auto *gcb = static_cast<VEXAC_EXEC *>(v->pool->ops->Alloc(v->pool, sizeof(VEXAC_EXEC), QVM_ZERO));
    if (gcb == nullptr)
        return VEXA_MSG_NOMEM;
    v->lastExec = gcb;
    gcb->jnlh = jnl != nullptr ? jnl : v->diagJnl;
    gcb->thread = static_cast<VEXA_THREAD *>(thread);
    gcb->rt_vector = v->rtVector;
    gcb->rt_length = v->rtLength;
    gcb->pool = v->execPool;
    gcb->tthread = Exported_QVHandle->CurrentTask();
    // The errors of this run decide whether it ended well.
    if (thread == nullptr)
        __atomic_store_n(&v->runErrors, 0u, __ATOMIC_RELAXED);
    if (gcb->tthread == nullptr) {
        *out = gcb;
        return 2;
    }
    {
        uint64_t bits = VEXA_MISSING_BITS(VEXA_MISSING_CODE_ORDINARY);
        memcpy(&gcb->missing, &bits, sizeof bits);
    }
    if (qved_pfTest(v, VEXA_PF_ANSIMODE))
        gcb->flags |= 0x1;
    if (v->packageFullName == nullptr) {
        static const QVChar run[] = {'r', 'u', 'n'};
        gcb->runEntry = findEntry(v, run, 3);
        if (gcb->runEntry == nullptr) {
            qvedOutputErr(v, kNoEntry, 3, run);
            *out = gcb;
            return 4;
        }
    }
    if (v->stateWord & VEXA_STATE_OUTPUT_PREPARED)
        gcb->flags |= 0x2;
    gcb->execScratch = MakeHash0(v);
    gcb->execPoolBlock = static_cast<VexaExecPoolBlock *>(
        v->execPool->ops->Alloc(v->execPool, sizeof(VexaExecPoolBlock), QVM_ZERO));
    if (gcb->execScratch == nullptr || gcb->execPoolBlock == nullptr) {
        *out = gcb;
        return VEXA_MSG_NOMEM;
    }
    gcb->execPoolBlock->pool = v->execPool;
    gcb->execPoolBlock->limit = 0x7fffffff;
    gcb->execPoolBlock->vexa = v;
    QVStatus decStatus = 0;
    if (v->flags & VEXA_INT_DECIMAL) {
        decStatus = qved_InitDecContext(v, &gcb->decContext);
        if (decStatus != 0) {
            *out = gcb;
            return decStatus;
        }
    }
    gcb->stringContext = YALDStringContextCreate(v, gcb);
    if (gcb->stringContext == nullptr) {
        *out = gcb;
        return 4;
    }
    if (qved_stringExecInit(v, gcb) != 0) {
        *out = gcb;
        return VEXA_MSG_NOMEM;
    }
    gcb->static_gcb = &v->staticExec;
    auto *t = static_cast<VEXA_THREAD *>(thread);
    if (t != nullptr && t->set != nullptr)
        v->staticExec.nthreads = (uint32_t)t->set->n;
    *out = gcb;
    return decStatus;
}

// "_epilogue" after a failed entry: the run's line stays the one the entry
// failed at (its own lines are the epilogue's), so that what reports the
// failure afterwards names the statement that failed.
static QVStatus epilogueKeepingLine(VEXA_INT *v, VEXAC_EXEC *gcb)
{
    const int32_t failedAt = gcb->line;
    QVStatus st = vexaExecute(v, gcb, kEpilogue, 9);
    gcb->line = failedAt;
    return st;
}

QVStatus vexaExecute(VEXA_INT *v, VEXAC_EXEC *gcb, const QVChar *name, int64_t len)
{
    if (v == nullptr || gcb == nullptr)
        return 4;
    char bytes[kMaxEntryName + 1];
    int64_t nb = nameBytes(name, len, bytes, sizeof bytes);
    volatile QVStatus around = 0; // the result of this call's prologue or epilogue run
    const bool isInit = isName(name, len, "init");
    const bool isTerm = isName(name, len, "term");
    const bool isEpilogue = isName(name, len, "_epilogue");
    // A run that has been ended runs nothing more but its epilogue.
    if (ended(gcb) && !isEpilogue) {
        if (!(gcb->flags & (int32_t)VEXAC_EXEC_EPI_CALLED))
            vexaExecute(v, gcb, kEpilogue, 9);
        if (isTerm)
            markRanToEnd(v);
        return 0;
    }
    if (isInit) {
        qved_logTimer(v, QVLOG_DEBUG, "starting execution", (int64_t)0, (const char *)nullptr);
        QVStatus st = vexaExecute(v, gcb, kPrologue, 9);
        if (st != 0 || ended(gcb))
            return st;
        around = st;
    }
    EntryFP fn = findEntry(v, name, len);
    if (fn == nullptr) {
        if (name != nullptr)
            qvedOutputErr(v, kNoEntry, (int32_t)len, name);
        return 4;
    }
    // The caller's recovery point (a nested run of "_prologue" or
    // "_epilogue" arms the same one) comes back when this call returns.
    VexaRecovery saved;
    memcpy(&saved, &gcb->recovery, sizeof saved);
    volatile bool finished = false;
    // An unwind keeps only the flags that survive it; that "_epilogue" ran
    // before must survive too, so that it never runs twice.
    const int32_t epiBefore = gcb->flags & (int32_t)VEXAC_EXEC_EPI_CALLED;
    int rc = VEXA_RECOVERY_ARM(&gcb->recovery);
    if (rc != 0) {
        QVStatus c = landedStatus(gcb, rc);
        qved_logTimer(v, QVLOG_TRACE, "early termination of ", (int64_t)0, bytes, nb, (const char *)nullptr);
        memcpy(&gcb->recovery, &saved, sizeof saved);
        gcb->flags |= epiBefore;
        if (marksOnly(c)) {
            gcb->flags |= (int32_t)VEXAC_EXEC_EPI_CALLED;
            return c;
        }
        if (!isEpilogue && !(gcb->flags & (int32_t)VEXAC_EXEC_EPI_CALLED))
            epilogueKeepingLine(v, gcb);
        return c;
    }
    if (isTerm && gcb->status == VEXA_DONE) {
        gcb->status = VEXA_OK;
        finished = true;
    }
    VEXA_LOGF(v->ext->loggers[VEXA_LOG_CALLS], QVLOG_TRACE, QV("before function %hs"), bytes);
    fn(gcb);
    VEXA_LOGF(v->ext->loggers[VEXA_LOG_CALLS], QVLOG_TRACE, QV("after function %hs"), bytes);
    memcpy(&gcb->recovery, &saved, sizeof saved);
    if (isTerm) {
        if (!(gcb->flags & (int32_t)VEXAC_EXEC_EPI_CALLED))
            around = gcb->status != 0 ? epilogueKeepingLine(v, gcb) : vexaExecute(v, gcb, kEpilogue, 9);
        qved_logTimer(v, QVLOG_INFO, "finished execution", (int64_t)0, (const char *)nullptr);
    }
    if (isEpilogue)
        gcb->flags |= (int32_t)VEXAC_EXEC_EPI_CALLED;
    if (isTerm && gcb->status == 0 && around == 0)
        markRanToEnd(v);
    if (gcb->status != 0)
        return (QVStatus)gcb->status;
    if (finished)
        return VEXA_DONE;
    return around;
}

QVStatus vexaExecuteRunLoop(VEXA_INT *v, VEXAC_EXEC *gcb, int32_t *early)
{
    if (early != nullptr)
        *early = 0;
    if (v == nullptr || gcb == nullptr || gcb->runEntry == nullptr)
        return 4;
    if (ended(gcb))
        return VEXA_DONE;
    VexaRecovery saved;
    memcpy(&saved, &gcb->recovery, sizeof saved);
    int rc = VEXA_RECOVERY_ARM(&gcb->recovery);
    if (rc != 0) {
        memcpy(&gcb->recovery, &saved, sizeof saved);
        qved_logTimer(v, QVLOG_DEBUG, "early termination of run", (int64_t)0, (const char *)nullptr);
        if (early != nullptr)
            *early = 1;
        return ended(gcb) ? VEXA_DONE : landedStatus(gcb, rc);
    }
    qved_logTimer(v, QVLOG_DEBUG, "before first call of run", (int64_t)0, (const char *)nullptr);
    while (gcb->status == VEXA_OK)
        gcb->runEntry(gcb);
    qved_logTimer(v, QVLOG_DEBUG, "after final call of run", (int64_t)0, (const char *)nullptr);
    memcpy(&gcb->recovery, &saved, sizeof saved);
    return (QVStatus)gcb->status;
}

QVStatus vexaDestroyExec(VEXA_INT *v, VEXAC_EXEC **pgcb)
{
    if (v == nullptr || pgcb == nullptr || *pgcb == nullptr)
        return 0;
    // The bulk insertion of every output table ends with the run; then
    // the tables it wrote take their places, or are dropped when it did
    // not end well.
    const bool whole = (*pgcb)->thread == nullptr; // not one thread of several sharing the tables
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next) {
        qved_BulkOpsTerm(t);
        if (whole)
            qved_releaseTableBlocks(t);
    }
    qved_endRunTables(v);
    releaseBlock(v, *pgcb);
    *pgcb = nullptr;
    return 0;
}

} // extern "C"
