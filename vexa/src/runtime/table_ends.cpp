// The ends of the tables a run writes, as the run time needs them: the
// bulk insertion statement of a table ended and freed, and a table dropped
// by name (only a table of stored programs of the kind asked for, when a
// kind of stored programs is asked for).  The compile and the run's end
// (driver/output) use the same entries.
#include "runtime/table_ends.h"

#include <cstring>

#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/tables/ts.h>

#include "core/output_moves.h"
#include "host/host.h"
#include "host/sql_helpers.h"
#include "host/text/qvtext.h"

namespace {

bool passed(QVStatus st) { return QVTS_PASSED(st); }

void freeStatement(QVTSHandle *stmt)
{
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
}

QVTSHandle *instanceConnection(VEXA_INT *v)
{
    return v && v->getConHandleFP ? static_cast<QVTSHandle *>(v->getConHandleFP(v->getConHandleH)) : nullptr;
}

} // namespace

void qved_BulkOpsTerm(VEXAC_TABLE_INT *t)
{
    auto *stmt = static_cast<QVTSHandle *>(t->statement);
    if (!stmt)
        return;
    if (t->flags & VEXA_OUTF_ATTR20026) {
        qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20026), uint64_t(0), int32_t(QVTS_IS_UINTEGER));
        t->flags &= ~VEXA_OUTF_ATTR20026;
    }
    freeStatement(stmt);
    t->statement = nullptr;
}

QVStatus qved_dropTableText(VEXA_INT *v, uint32_t kind, const QVChar *name, int64_t len, int32_t quiet)
{
    return qved_dropTableOn(v, instanceConnection(v), kind, name, len, quiet);
}

namespace {

// The DROP of qved_dropTableOn: true when the table went; a failure is
// reported when asked.
bool dropOn(VEXA_INT *v, QVTSHandle *conn, uint32_t kind, const QVChar *name, int64_t len, bool report)
{
    static const char *const kThird[] = {nullptr, "ORV_TEXTPACKAGE_", "ORV_TEXTTHREAD_", "ORV_TEXTPROGRAM_"};
    QVTSHandle *stmt = nullptr;
    bool ok = conn && passed(qvtsCall(conn, &QVTSOps::AllocStmt, &stmt, 0)) && stmt;
    if (ok) {
        qved_fwdStmtAttr(v, stmt);
        qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_OUTPUT_NTS), uint64_t(0), int32_t(QVTS_IS_UINTEGER));
    }
    auto text = [&](const char *head, QVChar *buf, int64_t cap) {
        int64_t n = 0;
        for (const char *p = head; *p && n < cap; p++)
            buf[n++] = (unsigned char)*p;
        for (int64_t i = 0; i < len && n < cap; i++)
            buf[n++] = name[i];
        return n;
    };
    int64_t cap = len + 32;
    auto *buf = static_cast<QVChar *>(v->pool->ops->Alloc(v->pool, size_t(cap) * sizeof(QVChar), 0));
    ok = ok && buf;
    if (ok && kind >= 1 && kind <= 3) {
        // Only a table of stored programs of that kind is dropped.
        int64_t n = text("SELECT * FROM ", buf, cap);
        int32_t ncols = 0;
        ok = passed(qvtsCall(stmt, &QVTSOps::Prepare, static_cast<const QVChar *>(buf), n)) &&
             passed(qvtsCall(stmt, &QVTSOps::NumResultCols, &ncols)) && ncols == 3;
        if (ok) {
            QVChar col[256];
            int32_t clen = 0, sqltype = 0, digits = 0, nullable = 0;
            uint64_t size = 0;
            ok = passed(qvtsCall(stmt, &QVTSOps::DescribeCol, 3, col, 256, &clen, &sqltype, &size, &digits, &nullable));
            const char *want = kThird[kind];
            ok = ok && clen == int32_t(std::strlen(want));
            for (int32_t i = 0; ok && i < clen; i++)
                ok = qvtolower(col[i]) == qvtolower((unsigned char)want[i]);
        }
        if (stmt)
            qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_UNPREPARE));
    }
    if (ok) {
        int64_t n = text("DROP TABLE ", buf, cap);
        ok = passed(qved_qvtsExecDirectText(v, stmt, buf, n));
    }
    if (!ok && report) {
        QVStatus code = kind == 1 ? VEXA_MSG_DROP_PACKAGE : kind == 2 ? VEXA_MSG_DROP_THREAD : VEXA_MSG_DROP_TABLE;
        if (stmt)
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, code, int32_t(len), name);
        else
            qvedOutputErr(v, code, int32_t(len), name);
    }
    if (buf)
        v->pool->ops->Free(v->pool, buf);
    freeStatement(stmt);
    return ok;
}

} // namespace

QVStatus qved_dropTableOn(VEXA_INT *v, QVTSHandle *conn, uint32_t kind, const QVChar *name, int64_t len,
                          int32_t quiet)
{
    return dropOn(v, conn, kind, name, len, !quiet) || quiet ? 0 : QVTS_ERROR;
}

int32_t qved_tryDropTableText(VEXA_INT *v, const QVChar *name, int64_t len)
{
    return dropOn(v, instanceConnection(v), 4, name, len, false) ? 1 : 0;
}
