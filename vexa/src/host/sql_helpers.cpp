/*
 * SQL statement helpers over the kernel's table services.  Every operation
 * goes through the handle's own operation table, else its fallback table
 * (qvtsCall).  Statement text is logged with any password of a connection
 * string in it masked.
 */
#include "host/sql_helpers.h"

#include "core/parm_flags.h"
#include "diag.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"

#include <string.h>

namespace {

// Statements are allocated, configured, prepared, executed and freed here, with prepare and
// execute outcomes written to the SQL logger. Instance settings become statement attributes
// through one forwarder, which reports a refusal and turns it into a single status. There are two
// ways to a configured statement: qved_qvtsAllocStmt sets it up at once, while qved_SQLAllocStmt
// returns it bare and qved_SQLPrepare sets it up before preparing. Execution then leaves its
// SQLSTATE and row counts on the execution block.
constexpr QVStatus kNoHandle = QVTS_INVALID_HANDLE;

const QVTSService *tsService()
{
    return Exported_QVHandle ? static_cast<const QVTSService *>(Exported_QVHandle->Service(QVTS_SERVICE_NAME))
                             : nullptr;
}

// Statement handles come in two kinds, and both count.
bool isStatement(const QVTSHandle *h) { return h && (h->kind == QVTS_HANDLE_STMT || h->kind == QVTS_HANDLE_STMT2); }

/* One line on the SQL logger: level 4 "passed" for 0 and success with
 * information, level 5 "failed" otherwise.  With text, the text follows
 * with its passwords masked (an empty text when it cannot be masked). */
void logOutcome(VEXA_INT *vexa, const char *line, const QVChar *fmt, QVTSHandle *stmt, QVStatus st,
                const QVChar *text, int64_t len, bool withText)
{
    QVLogger *l = qved_getLogger(vexa, VEXA_LOG_SQL);
    bool passed = QVTS_PASSED(st);
    int32_t level = passed ? QVLOG_INFO : QVLOG_WARN;
    // The level is checked before any masking, so a line the logger does not take costs no buffer
    // and no service call.
    if (!l || !qved_loggerTakes(l, level))
        return;
    const QVChar *outcome = passed ? VEXA_QV("passed") : VEXA_QV("failed");
    if (!withText) {
        qved_logf(l, level, line, VEXA_FILE_TEXT, fmt, static_cast<void *>(stmt), outcome, st);
        return;
    }
    // Masking may lengthen a short password to its eight asterisks.
    QVChar small[1024];
    // Capacity is counted in QVChars, not bytes. A text of 504 gives 1024 and stays in the stack
    // buffer; 505 gives 1026 and needs the pool.
    int64_t cap = len * 2 + 16;
    QVChar *buf = small;
    QVPool *pool = vexa ? vexa->pool : nullptr;
    if (cap > 1024) {
        buf = pool ? static_cast<QVChar *>(pool->ops->Alloc(pool, static_cast<size_t>(cap) * sizeof(QVChar), 0))
                   : nullptr;
        if (!buf) {
            buf = small;
            // A capacity of 0 marks the failed allocation: masking is skipped below, and the line
            // is still logged, with an empty text.
            cap = 0;
        }
    } else {
        cap = 1024;
    }
    const QVTSService *ts = tsService();
    int64_t n = 0;
    // Unless masking succeeded, the length is forced to 0, so the raw statement text never reaches
    // the log. The format's precision takes this length, so the buffer's content is not printed
    // either.
    if (!ts || cap == 0 || !QVTS_PASSED(ts->MaskSecrets(text, len, buf, cap, &n)))
        n = 0;
    qved_logf(l, level, line, VEXA_FILE_TEXT, fmt, static_cast<void *>(stmt), outcome, st, static_cast<int>(n),
              buf);
    if (buf != small)
        pool->ops->Free(pool, buf);
}

/* Sets one statement attribute through the handle's tables. */
QVStatus setAttr(QVTSHandle *stmt, int32_t attr, uint64_t value, int32_t len)
{
    if (!stmt)
        return kNoHandle;
    return qvtsCall(stmt, &QVTSOps::SetAttr, attr, value, len);
}

/* A forwarder: the attribute, or its message and QVED_ATTR_REFUSED. */
QVStatus forward(VEXA_INT *vexa, QVTSHandle *stmt, int32_t attr, uint64_t value, int32_t len, QVStatus msg)
{
    // Success with information counts as accepted, and its diagnostics are not reported here.
    if (QVTS_PASSED(setAttr(stmt, attr, value, len)))
        return 0;
    // Only this message takes an argument, the refused flags.
    if (msg == QVED_MSG_CHILD_FLAGS)
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, msg, vexa->childDriverFlags);
    else
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, msg);
    return QVED_ATTR_REFUSED;
}

/* Allocates a statement from whatever handle the connection callback gave:
 * a connection allocates its own, a statement a sibling on its connection. */
QVStatus allocFrom(QVTSHandle *h, QVTSHandle **out)
{
    *out = nullptr;
    // The handle comes from a callback or a caller, so its eye mark is checked before its kind is
    // trusted to choose the operation.
    if (!h || h->eye != QVTS_HANDLE_EYE)
        return kNoHandle;
    switch (h->kind) {
    case QVTS_HANDLE_DBC:
    case QVTS_HANDLE_DBC2:
    case QVTS_HANDLE_STMT:
    case QVTS_HANDLE_STMT2:
        return qvtsCall(h, &QVTSOps::AllocStmt, out, 0);
    default:
        return kNoHandle;
    }
}

QVTSHandle *programConnection(VEXA_INT *vexa)
{
    // Null covers both a missing callback and a callback that has no connection to give; callers
    // treat the two alike.
    if (!vexa || !vexa->getConHandleFP)
        return nullptr;
    return static_cast<QVTSHandle *>(vexa->getConHandleFP(vexa->getConHandleH));
}

void freeStatement(QVTSHandle *stmt) { qvtsCall(stmt, &QVTSOps::FreeHandle, stmt); }

/* The two attributes every statement of the helpers gets after the
 * forwarded settings; false after reporting a refusal. */
bool outputAttrs(VEXA_INT *vexa, QVTSHandle *stmt)
{
    // The first refusal ends the setup, so the second attribute is not tried after it.
    if (!QVTS_PASSED(setAttr(stmt, QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER))) {
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, QVED_MSG_OUTPUT_NTS);
        return false;
    }
    if (!QVTS_PASSED(setAttr(stmt, QVTS_ATTR_BUF_WRITE_VOIDS, 1, QVTS_IS_UINTEGER))) {
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, QVED_MSG_BUF_WRITE_VOIDS);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

QVStatus qved_qvtsPrepareTextL(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text, int32_t len)
{
    // A null statement is not called but still logged, as failed with the invalid-handle status.
    QVStatus st = stmt ? qvtsCall(stmt, &QVTSOps::Prepare, text, static_cast<int64_t>(len)) : kNoHandle;
    logOutcome(vexa, VEXA_LINE_TEXT, VEXA_QV("stmt=0x%08p:prepare:%s:rc=0x%08x:%.*s"), stmt, st, text, len, true);
    return st;
}

QVStatus qved_qvtsPrepareText(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text)
{
    // A null text is passed on as null with length 0, so its length is never measured.
    return qved_qvtsPrepareTextL(vexa, stmt, text, text ? static_cast<int32_t>(zwStrTLen(text)) : 0);
}

QVStatus qved_qvtsPrepare(VEXA_INT *vexa, QVTSHandle *stmt, QVString *sql)
{
    return qved_qvtsPrepareTextL(vexa, stmt, sql ? sql->text : nullptr, sql ? static_cast<int32_t>(sql->length) : 0);
}

QVStatus qved_qvtsExecDirect(VEXA_INT *vexa, QVTSHandle *stmt, QVString *sql)
{
    return qved_qvtsExecDirectText(vexa, stmt, sql ? sql->text : nullptr, sql ? sql->length : 0);
}

QVStatus qved_qvtsExecDirectText(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text, int64_t len)
{
    QVStatus st = stmt ? qvtsCall(stmt, &QVTSOps::ExecDirect, text, len) : kNoHandle;
    logOutcome(vexa, VEXA_LINE_TEXT, VEXA_QV("0x%08p:exec-direct:%s:rc=0x%08x:%.*s"), stmt, st, text, len, true);
    return st;
}

QVStatus qved_qvtsExecute(VEXA_INT *vexa, QVTSHandle *stmt)
{
    QVStatus st = stmt ? qvtsCall(stmt, &QVTSOps::Execute) : kNoHandle;
    logOutcome(vexa, VEXA_LINE_TEXT, VEXA_QV("stmt=0x%08p:execute:%s:rc=0x%08x"), stmt, st, nullptr, 0, false);
    return st;
}

QVStatus qved_fwdChildDriverFlags(VEXA_INT *vexa, QVTSHandle *stmt)
{
    return forward(vexa, stmt, QVTS_ATTR_QVSQL_CHILD_FLAGS, vexa->childDriverFlags, QVTS_IS_UINTEGER,
                   QVED_MSG_CHILD_FLAGS);
}

QVStatus qved_fwdNullOrMiss(VEXA_INT *vexa, QVTSHandle *stmt)
{
    // Nulls in ANSI mode (0), missing values otherwise (1).
    uint64_t behavior = qved_pfTest(vexa, VEXA_PF_ANSIMODE) ? 0 : 1;
    return forward(vexa, stmt, QVTS_ATTR_NULL_BEHAVIOR, behavior, QVTS_IS_UINTEGER, QVED_MSG_NULL_BEHAVIOR);
}

QVStatus qved_fwdMemLimit(VEXA_INT *vexa, QVTSHandle *stmt)
{
    // A limit of 0 means none is set: the attribute is left untouched and the call counts as a
    // success.
    if (vexa->attrMemlimit == 0)
        return 0;
    return forward(vexa, stmt, QVTS_ATTR_QVSQL_STMT_MEM_LIMIT, static_cast<uint64_t>(vexa->attrMemlimit),
                   QVTS_IS_BIGINT, QVED_MSG_MEM_LIMIT);
}

QVStatus qved_fwdXcodeWarn(VEXA_INT *vexa, QVTSHandle *stmt)
{
    return forward(vexa, stmt, QVTS_ATTR_XCODE_WARN, vexa->transcodeErrorMode, QVTS_IS_UINTEGER,
                   QVED_MSG_XCODE_WARN);
}

QVStatus qved_fwdStmtAttr(VEXA_INT *vexa, QVTSHandle *stmt)
{
    // The four settings are forwarded before the results are combined, so one refusal does not
    // hide the messages of the others. Joining the calls directly with || would stop at the first.
    QVStatus a = qved_fwdChildDriverFlags(vexa, stmt);
    QVStatus b = qved_fwdNullOrMiss(vexa, stmt);
    QVStatus c = qved_fwdMemLimit(vexa, stmt);
    QVStatus d = qved_fwdXcodeWarn(vexa, stmt);
    return a || b || c || d ? QVED_ATTR_REFUSED : 0;
}

QVTSHandle *qved_qvtsAllocStmt(VEXA_INT *vexa, QVTSHandle *handle)
{
    // Only a null handle falls back to the program's connection. If that is missing too, the
    // result is null with no message, unlike qved_SQLAllocStmt, which reports it.
    if (!handle)
        handle = programConnection(vexa);
    if (!handle)
        return nullptr;
    QVTSHandle *stmt;
    // The handle is tested as well as the status, so a passing call that gave no statement is also
    // a failure.
    if (!QVTS_PASSED(allocFrom(handle, &stmt)) || !stmt)
        return nullptr;
    // A statement that cannot be set up is freed: the caller gets none to free.
    if (qved_fwdStmtAttr(vexa, stmt) != 0 || !outputAttrs(vexa, stmt)) {
        freeStatement(stmt);
        return nullptr;
    }
    return stmt;
}

QVTSHandle *qved_SQLAllocStmt(VEXA_INT *vexa)
{
    QVTSHandle *conn = programConnection(vexa);
    if (!conn) {
        qvedOutputErrDiag(vexa, nullptr, QVTS_HANDLE_DBC, QVED_MSG_NO_STMT);
        return nullptr;
    }
    QVTSHandle *stmt;
    if (!QVTS_PASSED(allocFrom(conn, &stmt)) || !stmt) {
        qvedOutputErrDiag(vexa, conn, QVTS_HANDLE_DBC, QVED_MSG_NO_STMT);
        return nullptr;
    }
    // The statement carries no forwarded settings yet; qved_SQLPrepare applies them.
    return stmt;
}

QVStatus qved_SQLPrepare(VEXA_INT *vexa, QVString *sql, QVTSHandle *stmt)
{
    if (!stmt)
        return QVTS_ERROR;
    // The attributes are set on each prepare, so a statement prepared again picks up the
    // instance's current settings. Any refusal stops before the text is sent.
    if (qved_fwdStmtAttr(vexa, stmt) != 0)
        return QVTS_ERROR;
    if (!outputAttrs(vexa, stmt))
        return QVTS_ERROR;
    QVStatus st = qved_qvtsPrepare(vexa, stmt, sql);
    if (st == 0)
        return 0;
    // Success with information has its diagnostics reported and then becomes a plain 0. Other
    // non-zero statuses collapse into QVTS_ERROR, so the exact code is found only in the log line.
    if (st == QVTS_SUCCESS_WITH_INFO) {
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, 0);
        return 0;
    }
    return QVTS_ERROR;
}

QVStatus qved_SQLExecute(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVString *, QVTSHandle *stmt)
{
    if (!stmt)
        return QVTS_ERROR;
    QVStatus st = qved_qvtsExecute(vexa, stmt);
    if (st != 0) {
        // The SQLSTATE kept is that of the highest-ranked record (position 1).
        TSDiagMgr *m = stmt->diag;
        // A statement may have no diagnostics manager or no records; lastSqlState then keeps its
        // earlier value. The message text and native code are fetched only because the call
        // returns them, and are dropped.
        if (m && m->count >= 1) {
            QVChar text[512];
            uint32_t native = 0;
            int32_t textlen = 0;
            m->ops.getDiagRec(m, 1, gcb->lastSqlState, &native, text, 512, &textlen);
        }
        // Unlike qved_SQLPrepare, a failure keeps its own status here, and the row counts stay as
        // they were.
        if (st != QVTS_SUCCESS_WITH_INFO)
            return st;
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, 0);
    }
    // -1 stands for an unknown count, both as the starting value and as an answer. A failed or
    // unknown count leaves the block's fields alone and does not fail the execution.
    int64_t count = -1;
    QVStatus rc = qvtsCall(stmt, &QVTSOps::RowCount, &count);
    if (QVTS_PASSED(rc) && count != -1) {
        // One field accumulates and the other is replaced: runs affecting 3 and then 2 rows add 5
        // to rowsAffected and leave lastRowCount at 2.
        gcb->rowsAffected += count;
        gcb->lastRowCount = static_cast<int32_t>(count);
    }
    return 0;
}

QVStatus qved_SQLFreeStmt(VEXA_INT *, QVTSHandle *stmt)
{
    // Null and connection handles are ignored, so a cleanup path may call this without a
    // statement. The result is 0 even if freeing fails.
    if (isStatement(stmt))
        freeStatement(stmt);
    return 0;
}

} // extern "C"
