/*
 * sql_builtins.cpp - SQLSUB and SQLEXEC (one statement text prepared and
 * executed on the program's connection), SQLSTATE and SQLROWS (what the
 * last one left in the execution block).
 */
#include <qvkernel/tables/ts.h>

#include "core/vexa_int.h"
#include "host/sql_helpers.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"

using namespace vexa::strings;

namespace {

/* Set to 0 on every statement before it is prepared. */
constexpr int32_t kStmtAttrBeforePrepare = 20018;

constexpr int kFailed = -1;

bool passed(QVStatus st) { return st == 0 || st == QVTS_SUCCESS_WITH_INFO; }

/* Allocate, set up, prepare, execute and free one statement; each failure
 * is reported with the statement's diagnostics and ends the cycle. */
int runStatement(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVString *sql)
{
    QVTSHandle *stmt = qved_SQLAllocStmt(vexa);
    if (stmt == nullptr)
        return kFailed;
    const int len = int(sql->length);
    bool ok = passed(qvtsCall(stmt, &QVTSOps::SetAttr, kStmtAttrBeforePrepare, uint64_t(0),
                              int32_t(QVTS_IS_UINTEGER)));
    if (!ok)
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, VEXA_MSG_SQL_ATTR_FAILED);
    if (ok && !(ok = passed(qved_SQLPrepare(vexa, sql, stmt))))
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, VEXA_MSG_SQL_PREPARE_FAILED, len, sql->text);
    if (ok && !(ok = passed(qved_SQLExecute(vexa, gcb, sql, stmt))))
        qvedOutputErrDiag(vexa, stmt, QVTS_HANDLE_STMT, VEXA_MSG_SQL_EXECUTE_FAILED, len, sql->text);
    qved_SQLFreeStmt(vexa, stmt);
    return ok ? 0 : kFailed;
}

/* The instance a statement text names and its string factory; false when
 * either is missing (nothing can run). */
template <typename Desc> bool statementSetup(VEXAC_EXEC *gcb, Desc *statement, VEXA_INT *&vexa,
                                             QVStringFactory *&f, QVTSLEN &len)
{
    vexa = statement ? static_cast<VEXA_INT *>(statement->vexa) : nullptr;
    f = vexa != nullptr && vexa->pool != nullptr ? vexa->qvstring : nullptr;
    len = f != nullptr && statement->s != nullptr ? lengthOf(statement) : 0;
    return f != nullptr && gcb != nullptr;
}

} // namespace

extern "C" {

int qved_sqlsub(VEXAC_EXEC *gcb, VEXAC_STRING *statement)
{
    VEXA_INT *vexa;
    QVStringFactory *f;
    QVTSLEN len;
    if (!statementSetup(gcb, statement, vexa, f, len))
        return kFailed;
    QVString *sql = f->ops->Create(f, vexa->pool, statement->s, len, 0);
    if (sql == nullptr)
        return kFailed;
    const int rc = runStatement(vexa, gcb, sql);
    sql->ops->Destroy(sql);
    return rc;
}

int qved_csqlsub(VEXAC_EXEC *gcb, VEXAC_CHARSTRING *statement)
{
    VEXA_INT *vexa;
    QVStringFactory *f;
    QVTSLEN len;
    if (!statementSetup(gcb, statement, vexa, f, len))
        return kFailed;
    /* Room for the text in QVChars whatever its encoding. */
    const int32_t hint = int32_t(std::min<QVTSLEN>(4 * len, 2147483647));
    QVString *sql = f->ops->Create(f, vexa->pool, nullptr, 0, hint);
    if (sql == nullptr)
        return kFailed;
    const QVStatus st = len > 0 ? sql->ops->Append(sql, statement->s, len, statement->cei) : 0;
    const int rc = st != 0 ? int(st) : runStatement(vexa, gcb, sql);
    sql->ops->Destroy(sql);
    return rc;
}

VEXAC_STRING *qved_sqlstate(VEXAC_EXEC *gcb, VEXAC_STRING *target)
{
    const QVTSLEN n = writable(target, 5);
    moveUnits(target->s, gcb->lastSqlState, n);
    target->curlen = n;
    return target;
}

int qved_sqlrows(VEXAC_EXEC *gcb) { return gcb->lastRowCount; }

} // extern "C"
