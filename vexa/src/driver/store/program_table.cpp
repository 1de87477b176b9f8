// The table writer of stored programs: after a thread, package or stored
// data program is compiled with the request to store it, its text is
// enciphered and written into a new stored-program table of the catalog
// its statement names (or, with NOPERSIST, kept in the compile's program
// repository).  A table that replaces an existing one is written in one
// transaction, so a failed store leaves the old program in place.
#include "driver/store/program_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <qvkernel/ts.h>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/output/output_tables.h"
#include "driver/output/sql_text.h"
#include "driver/store/program_cipher.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_rows.h"
#include "frontend/parse/parse_engine.h"
#include "host/host.h"
#include "host/sql_helpers.h"

using namespace vexa_sql;

namespace {

bool passed(QVStatus st) { return QVTS_PASSED(st); }

void putAscii(QVChar *cell, const char *text)
{
    for (int i = 0; i < VEXA_SP_CELL; i++)
        cell[i] = ' ';
    for (int i = 0; text[i] && i < VEXA_SP_CELL; i++)
        cell[i] = (unsigned char)text[i];
}

void seal(StoredRow &r, int64_t number)
{
    r.idLen = 8;
    r.id = double(number);
    r.sumLen = 8;
    r.cellLen = VEXA_SP_CELL * int64_t(sizeof(QVChar));
    r.sum = VEXAMakeCheckSum(r.cell, VEXA_SP_CELL, r.id);
}

// The SQL name of a type of the size on the connection, else the
// standard one.
void putTypeName(SqlText &t, QVTSHandle *conn, int32_t sqltype, uint64_t size, const char *standard)
{
    const QVTSService *ts = tableServices();
    QVChar name[64];
    int32_t n = 0;
    if (ts && ts->TypeName && passed(ts->TypeName(conn, sqltype, size, 0, name, 63, &n)) && n > 0 && n < 64) {
        putText(t, name, n);
        if (size && std::find(name, name + n, QVChar('(')) == name + n)
            put(t, "(200)");
    } else {
        put(t, standard);
    }
}

const VEXAC_TABLE_INT *outOf(const VexaTableInfo *info) { return info ? info->out : nullptr; }

} // namespace

extern "C" {

uint32_t TableType(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (v->threadName || v->threadProgram == v)
        return 2;
    if (v->packageFullName || v->packageName)
        return 1;
    if (v->storedProgName)
        return 3;
    return 0;
}

int TableConnection(comp *c, VexaTableInfo *info)
{
    VEXAC_TABLE_INT *out = info ? info->out : nullptr;
    auto *cat = info && info->catalog ? static_cast<VexaCatalogInfo *>(info->catalog->info) : nullptr;
    if (out && !out->connection && cat)
        out->connection = cat->conn;
    if (!out || !out->connection) {
        static const QVChar kFn[] = {'T', 'a', 'b', 'l', 'e', 'C', 'o', 'n', 'n', 'e', 'c', 't', 'i', 'o', 'n', 0};
        qvedOutputErr(c->vexa, VEXA_MSG_SP_INTERNAL, 15, kFn);
        return 1;
    }
    return 0;
}

int DropTable(comp *c, VexaTableInfo *info, QVTSHandle * /*stmt*/, uint32_t kind)
{
    SqlText name{c, nullptr, 0, 0};
    writeTableName(name, info);
    writeTableOpts(name, info);
    return qved_dropTableOn(c->vexa, static_cast<QVTSHandle *>(info->out->connection), kind, name.p, name.n, 1) != 0;
}

QVStatus CreateProgramTable(comp *c)
{
    VEXA_INT *v = c->vexa;
    VexaTableInfo *info = qved_tableInfo(c->storedProgTable);
    const Sym *cat = info ? info->catalog : nullptr;
    const VEXAC_TABLE_INT *out = outOf(info);
    int32_t catLen = cat ? cat->namelen : 0;
    const QVChar *catName = cat ? cat->name : nullptr;
    int32_t tabLen = out ? int32_t(out->namelen) : 0;
    const QVChar *tabName = out ? out->name : nullptr;
    // The text as the source gave it: the parser marks up its own buffer.
    auto *rec = static_cast<const QVString *>(c->programText);
    QVString source = {nullptr, const_cast<QVChar *>(qved_programSource(c, rec)), rec ? rec->length : 0};
    const QVString *text = source.text ? &source : nullptr;
    if (qved_pfTest(v, VEXA_PF_NOPERSIST)) {
        // The repository keeps its own copy, in its pool.
        QVPool *rp = qved_programRepoPool(c->ps->repository);
        QVString *kept = rp && text && v->qvstring
                             ? v->qvstring->ops->Create(v->qvstring, rp, text->text, text->length, 0)
                             : nullptr;
        const QVChar *kc = nullptr, *kt = nullptr;
        int64_t kcl = 0, ktl = 0;
        if (!kept || !qved_programKeyParts(c, c->storedProgTable, &kc, &kcl, &kt, &ktl)) {
            qvedOutputErr(v, VEXA_MSG_REPO_REFUSED, tabLen, tabName);
            return 2;
        }
        return SaveToProgramRepo(c, c->ps->repository, kc, kcl, kt, ktl, TableType(c), kept);
    }
    uint32_t kind = TableType(c);
    if (kind == 0 || !info || !out || !text) {
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    if (TableConnection(c, info) != 0) {
        qvedOutputErr(v, VEXA_MSG_SP_NO_CONN);
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    auto *conn = static_cast<QVTSHandle *>(out->connection);
    QVPool *pool = c->pool;
    QVChar *b32 = nullptr;
    uint64_t b32Size = 0, b32Bytes = 0;
    QVChar material[200];
    int32_t matLen = 0, cipherLen = 0;
    uint8_t v11 = 0;
    StoredRow *rows = nullptr;
    QVTSHandle *stmt = nullptr;
    bool manual = false;
    bool ok = qvedEncryptProgram(v, pool, text, &b32, &b32Size, material, &matLen, &cipherLen, &v11, &b32Bytes,
                                 info, (v->stateWord & VEXA_STATE_ORV_CIPHER) ? 1 : 0) == 0;
    int64_t chars = int64_t(b32Bytes / sizeof(QVChar));
    int64_t head = v11 ? 4 : 3;
    int64_t nrows = head + (chars + VEXA_SP_CELL - 1) / VEXA_SP_CELL;
    if (ok) {
        rows = static_cast<StoredRow *>(pool->ops->Alloc(pool, size_t(nrows) * sizeof(StoredRow), QVM_ZERO));
        ok = rows != nullptr;
    }
    if (ok) {
        char num[32];
        putAscii(rows[0].cell, VEXA_SP_HEADER);
        putAscii(rows[1].cell, v11 ? "1.1" : "1.0");
        std::snprintf(num, sizeof num, "%d", int(cipherLen));
        putAscii(rows[2].cell, num);
        if (v11) {
            putAscii(rows[3].cell, "");
            std::memcpy(rows[3].cell, material, size_t(matLen) * sizeof(QVChar));
        }
        for (int64_t r = head; r < nrows; r++) {
            int64_t from = (r - head) * VEXA_SP_CELL;
            int64_t n = chars - from < VEXA_SP_CELL ? chars - from : VEXA_SP_CELL;
            putAscii(rows[r].cell, "");
            std::memcpy(rows[r].cell, b32 + from, size_t(n) * sizeof(QVChar));
        }
        for (int64_t r = 0; r < nrows; r++)
            seal(rows[r], r + 1);
        ok = passed(qvtsCall(conn, &QVTSOps::AllocStmt, &stmt, 0)) && stmt;
    }
    if (ok) {
        qved_fwdStmtAttr(v, stmt);
        ok = passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_OUTPUT_NTS), uint64_t(0),
                             int32_t(QVTS_IS_INTEGER))) &&
             passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20115), uint64_t(1), int32_t(QVTS_IS_INTEGER)));
    }
    // One transaction from the drop to the last row: a replaced program
    // stays until its successor is complete.
    if (ok) {
        uint64_t autoCommit = 1;
        int64_t len = 0;
        if (passed(qvtsCall(conn, &QVTSOps::GetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), static_cast<void *>(&autoCommit),
                            int32_t(sizeof autoCommit), &len)) &&
            autoCommit != 0)
            manual = passed(qvtsCall(conn, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), uint64_t(0),
                                     int32_t(QVTS_IS_UINTEGER)));
    }
    SqlText name{c, nullptr, 0, 0};
    writeTableName(name, info);
    if (ok && info->options && info->options->overwrite)
        ok = DropTable(c, info, stmt, kind) == 0;
    if (ok) {
        SqlText sql{c, nullptr, 0, 0};
        put(sql, "CREATE TABLE ");
        putText(sql, name.p, name.n);
        writeTableOpts(sql, info);
        put(sql, " (ORV_ROWID_ ");
        putTypeName(sql, conn, QVTS_DOUBLE, 0, "DOUBLE");
        put(sql, ", ORV_CHECKSUM_ ");
        putTypeName(sql, conn, QVTS_DOUBLE, 0, "DOUBLE");
        put(sql, ", ");
        put(sql, qved_storedColumn(kind));
        put(sql, " ");
        putTypeName(sql, conn, QVTS_CHAR, VEXA_SP_CELL, "CHAR(200)");
        put(sql, " )");
        QVStatus st = qved_qvtsExecDirectText(v, stmt, sql.p, sql.n);
        if (st != 0)
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        ok = passed(st);
    }
    if (ok) {
        SqlText sql{c, nullptr, 0, 0};
        put(sql, "INSERT INTO ");
        putText(sql, name.p, name.n);
        writeTableOpts(sql, info);
        put(sql, "(ORV_ROWID_,ORV_CHECKSUM_,");
        put(sql, qved_storedColumn(kind));
        put(sql, ") VALUES(?, ?, ?)");
        qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_UNPREPARE));
        ok = passed(qvtsCall(stmt, &QVTSOps::Prepare, static_cast<const QVChar *>(sql.p), sql.n));
        for (int64_t r = 0; ok && r < nrows; r++) {
            StoredRow &row = rows[r];
            ok = passed(qvtsCall(stmt, &QVTSOps::BindParameter, 1, 1, int32_t(QVTS_C_DOUBLE), int32_t(QVTS_DOUBLE),
                                 uint64_t(100), 0, static_cast<void *>(&row.id), int64_t(8), &row.idLen)) &&
                 passed(qvtsCall(stmt, &QVTSOps::BindParameter, 2, 1, int32_t(QVTS_C_DOUBLE), int32_t(QVTS_DOUBLE),
                                 uint64_t(100), 0, static_cast<void *>(&row.sum), int64_t(8), &row.sumLen)) &&
                 passed(qvtsCall(stmt, &QVTSOps::BindParameter, 3, 1, int32_t(QVTS_C_QVCHAR), int32_t(QVTS_WCHAR),
                                 uint64_t(VEXA_SP_CELL), 0, static_cast<void *>(row.cell), row.cellLen, &row.cellLen)) &&
                 passed(qved_qvtsExecute(v, stmt));
            qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_CLOSE));
        }
        if (!ok)
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
    }
    if (manual) {
        if (!passed(qvtsCall(conn, &QVTSOps::EndTran, int32_t(ok ? QVTS_COMMIT : QVTS_ROLLBACK))))
            ok = false;
        qvtsCall(conn, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), uint64_t(1), int32_t(QVTS_IS_UINTEGER));
    }
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
    if (b32)
        pool->ops->Free(pool, b32);
    if (rows)
        pool->ops->Free(pool, rows);
    if (!ok) {
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    if (!qved_pfTest(v, VEXA_PF_TABLE_NOMSG)) {
        static const char *const kWord[] = {"", "package", "thread", "program"};
        qvedOutputErr(v, VEXA_MSG_SP_STORED, kWord[kind], tabLen, tabName, catLen, catName, tabLen, tabName);
    }
    return 0;
}

} // extern "C"
