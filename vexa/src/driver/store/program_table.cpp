// The table writer of stored programs: after a thread, package or stored
// data program is compiled with the request to store it, its text is
// enciphered and written into a new stored-program table of the catalog
// its statement names (or, with NOPERSIST, kept in the compile's program
// repository).  A table that replaces an existing one is written in one
// transaction, so a failed store leaves the old program in place.
#include "driver/store/program_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <qvkernel/tables/ts.h>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/output/output_tables.h"
#include "driver/store/program_cipher.h"
#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_rows.h"
#include "frontend/options/options.h"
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


// Whether the connection adds rows in bulk (information item 146); false
// when it cannot say.
bool bulkOffered(QVTSHandle *conn, bool *bulk)
{
    uint64_t attrs = 0;
    int64_t len = 0;
    QVStatus st = qvtsCall(conn, &QVTSOps::GetInfo, int32_t(QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1),
                           static_cast<void *>(&attrs), int32_t(sizeof attrs), &len);
    *bulk = passed(st) && (attrs & QVTS_CA1_BULK_ADD) != 0;
    return passed(st);
}

// The rows of a stored-program table, in the row buffer's layout.
struct EncodedRows {
    StoredRow *rows = nullptr;
    int64_t count = 0;
};

// Enciphers the text and lays it out in rows: header, version, cipher
// length, key material (version 1.1), then the base32 text in cells.
bool encodeRows(comp *c, const VexaTableInfo *info, const QVString *text, EncodedRows &enc)
{
    VEXA_INT *v = c->vexa;
    QVPool *pool = c->pool;
    QVChar *b32 = nullptr;
    uint64_t b32Size = 0, b32Bytes = 0;
    QVChar material[200];
    int32_t matLen = 0, cipherLen = 0;
    uint8_t v11 = 0;
    const bool proprietary = (v->stateWord & VEXA_STATE_ORV_CIPHER) != 0;
    // An AES text carries its kind and table; the proprietary form has no
    // key, so nothing it carries could be trusted.
    QVString *bound = proprietary ? nullptr
                                  : qved_bindStoredText(v, pool, TableType(c), info->out->name, info->out->namelen, text);
    if (!proprietary && !bound)
        return false;
    const int encrypted = qvedEncryptProgram(v, pool, bound ? bound : text, &b32, &b32Size, material, &matLen,
                                             &cipherLen, &v11, &b32Bytes, info, proprietary ? 1 : 0);
    if (bound)
        bound->ops->Destroy(bound);
    if (encrypted != 0)
        return false;
    int64_t chars = int64_t(b32Bytes / sizeof(QVChar));
    int64_t head = v11 ? 4 : 3;
    int64_t nrows = head + (chars + VEXA_SP_CELL - 1) / VEXA_SP_CELL;
    auto *rows = static_cast<StoredRow *>(pool->ops->Alloc(pool, size_t(nrows) * sizeof(StoredRow), QVM_ZERO));
    if (rows) {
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
    }
    pool->ops->Free(pool, b32);
    enc.rows = rows;
    enc.count = rows ? nrows : 0;
    return rows != nullptr;
}

// Manual commit for the store, when the connection commits each statement
// itself; true when it was switched (and must be switched back).
bool beginTransaction(QVTSHandle *conn)
{
    uint64_t autoCommit = 1;
    int64_t len = 0;
    // Asked for as an integer: a byte length would ask for text.
    return passed(qvtsCall(conn, &QVTSOps::GetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), static_cast<void *>(&autoCommit),
                           int32_t(QVTS_IS_UBIGINT), &len)) &&
           autoCommit != 0 &&
           passed(qvtsCall(conn, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), uint64_t(0),
                           int32_t(QVTS_IS_UINTEGER)));
}

// Commits what the store wrote, or rolls all of it back; false when the
// commit failed.
bool endTransaction(QVTSHandle *conn, bool commit)
{
    bool ok = passed(qvtsCall(conn, &QVTSOps::EndTran, int32_t(commit ? QVTS_COMMIT : QVTS_ROLLBACK)));
    qvtsCall(conn, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT), uint64_t(1), int32_t(QVTS_IS_UINTEGER));
    return ok;
}

// The statements of a store are made before its transaction begins:
// making text can unwind the compile when memory runs out.
SqlText createText(comp *c, QVTSHandle *conn, const VexaTableInfo *info, const SqlText &name, uint32_t kind)
{
    SqlText sql{c, nullptr, 0, 0};
    put(sql, "CREATE TABLE ");
    putText(sql, name.p, name.n);
    put(sql, " (ORV_ROWID_ ");
    putTypeName(sql, conn, QVTS_DOUBLE, 0, "DOUBLE");
    put(sql, ", ORV_CHECKSUM_ ");
    putTypeName(sql, conn, QVTS_DOUBLE, 0, "DOUBLE");
    put(sql, ", ");
    put(sql, qved_storedColumn(kind));
    put(sql, " ");
    putTypeName(sql, conn, QVTS_CHAR, VEXA_SP_CELL, "CHAR(200)");
    put(sql, " )");
    return sql;
}

SqlText insertText(comp *c, const VexaTableInfo *info, const SqlText &name, uint32_t kind)
{
    SqlText sql{c, nullptr, 0, 0};
    put(sql, "INSERT INTO ");
    putText(sql, name.p, name.n);
    put(sql, "(ORV_ROWID_,ORV_CHECKSUM_,");
    put(sql, qved_storedColumn(kind));
    put(sql, ") VALUES(?, ?, ?)");
    return sql;
}

bool createTable(comp *c, QVTSHandle *stmt, const SqlText &sql)
{
    QVStatus st = qved_qvtsExecDirectText(c->vexa, stmt, sql.p, sql.n);
    if (st != 0)
        qvedOutputErrDiag(c->vexa, stmt, QVTS_HANDLE_STMT, 0);
    return passed(st);
}

// One prepared INSERT executed once a row, in row-number order.
bool insertRows(comp *c, QVTSHandle *stmt, const SqlText &sql, EncodedRows &enc)
{
    VEXA_INT *v = c->vexa;
    qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_UNPREPARE));
    bool ok = passed(qvtsCall(stmt, &QVTSOps::Prepare, static_cast<const QVChar *>(sql.p), sql.n)) &&
              passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20115), uint64_t(1), int32_t(QVTS_IS_INTEGER)));
    for (int64_t r = 0; ok && r < enc.count; r++) {
        StoredRow &row = enc.rows[r];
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
    return ok;
}

// The statement of a bulk addition and what it was given, released by
// endBulk on every path.
struct BulkStore {
    QVTSHandle *stmt = nullptr;
    bool attr20026 = false;
    uint32_t *status = nullptr;
    QVTSBindInfo *binds = nullptr;
};

// Every row in one bulk addition through the cursor SELECT * FROM the new
// table, its three columns bound row-wise to the row buffer.
bool addRowsInBulk(comp *c, QVTSHandle *conn, VexaTableInfo *info, const SqlText &name, EncodedRows &enc,
                   BulkStore &bs)
{
    VEXA_INT *v = c->vexa;
    QVPool *pool = c->pool;
    auto set = [&](int32_t attr, uint64_t value, int32_t len) {
        return passed(qvtsCall(bs.stmt, &QVTSOps::SetAttr, attr, value, len));
    };
    // A statement of its own: cursor settings precede its first prepare.
    if (!passed(qvtsCall(conn, &QVTSOps::AllocStmt, &bs.stmt, 0)) || !bs.stmt) {
        bs.stmt = nullptr;
        return false;
    }
    set(QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_INTEGER);
    if (!set(20125, 1, QVTS_IS_INTEGER))
        return false;
    info->out->reclen = VEXA_SP_ROW;
    bool ok = BulkOpsPrep(c, bs.stmt, info, name);
    bs.attr20026 = (info->out->flags & VEXA_OUTF_ATTR20026) != 0;
    info->out->flags &= ~VEXA_OUTF_ATTR20026;
    ok = ok && set(20125, 0, QVTS_IS_INTEGER) && set(20115, 1, QVTS_IS_INTEGER) &&
         set(QVTS_ATTR_ROW_BIND_TYPE, VEXA_SP_ROW, QVTS_IS_UINTEGER);
    if (!ok)
        return false;
    // The data source's bulk addition reads the cursor's bound columns.
    bs.binds = static_cast<QVTSBindInfo *>(pool->ops->Alloc(pool, 3 * sizeof(QVTSBindInfo), QVM_ZERO));
    if (!bs.binds)
        return false;
    const uint64_t value[3] = {offsetof(StoredRow, id), offsetof(StoredRow, sum), offsetof(StoredRow, cell)};
    const uint64_t length[3] = {offsetof(StoredRow, idLen), offsetof(StoredRow, sumLen), offsetof(StoredRow, cellLen)};
    for (int i = 0; i < 3; i++) {
        QVTSBindInfo &b = bs.binds[i];
        b.ordinal = uint32_t(i + 1);
        b.ctype = i < 2 ? QVTS_C_DOUBLE : QVTS_C_QVCHAR;
        b.bindtype = QVTS_COL_OUTPUT;
        b.target = value[i];
        b.tlen = i < 2 ? 8 : VEXA_SP_CELL * int64_t(sizeof(QVChar));
        b.len_ind = length[i];
        b.cei = 27;
    }
    ok = passed(qvtsCall(bs.stmt, &QVTSOps::BindArray, int64_t(3), static_cast<const QVTSBindInfo *>(bs.binds),
                         static_cast<int32_t *>(nullptr), 0u));
    pool->ops->Free(pool, bs.binds);
    bs.binds = nullptr;
    bs.status = ok ? static_cast<uint32_t *>(pool->ops->Alloc(pool, size_t(enc.count) * sizeof(uint32_t), QVM_ZERO))
                   : nullptr;
    uint64_t base = reinterpret_cast<uint64_t>(enc.rows);
    ok = ok && bs.status && set(QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(bs.status), QVTS_IS_POINTER) &&
         set(QVTS_ATTR_ROW_ARRAY_SIZE, uint64_t(enc.count), QVTS_IS_UINTEGER) &&
         set(QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    if (!ok)
        return false;
    QVStatus st = qvtsCall(bs.stmt, &QVTSOps::BulkOperations, int32_t(QVTS_BULK_ADD));
    if (st == QVTS_SUCCESS_WITH_INFO) {
        qvedOutputErrDiag(v, bs.stmt, QVTS_HANDLE_STMT, 0);
    } else if (st != 0) {
        qvedOutputErrDiag(v, bs.stmt, QVTS_HANDLE_STMT, VEXA_MSG_SP_BULK_ADD, int32_t(info->out->namelen),
                          info->out->name);
        return false;
    }
    for (int64_t r = 0; r < enc.count; r++)
        if (bs.status[r] == QVTS_ROW_ERROR)
            return false;
    // The additions leave the connection's transaction of bulk additions.
    st = qvtsCall(bs.stmt, &QVTSOps::BulkOperations, int32_t(QVTS_BULK_END));
    if (!passed(st))
        qvedOutputErrDiag(v, bs.stmt, QVTS_HANDLE_STMT, VEXA_MSG_SP_BULK_ADD, int32_t(info->out->namelen),
                          info->out->name);
    return passed(st);
}

void endBulk(comp *c, BulkStore &bs)
{
    QVPool *pool = c->pool;
    if (bs.stmt) {
        if (bs.attr20026)
            qvtsCall(bs.stmt, &QVTSOps::SetAttr, int32_t(20026), uint64_t(0), int32_t(QVTS_IS_UINTEGER));
        qvtsCall(bs.stmt, &QVTSOps::FreeHandle, bs.stmt);
    }
    if (bs.status)
        pool->ops->Free(pool, bs.status);
    if (bs.binds)
        pool->ops->Free(pool, bs.binds);
    bs = BulkStore();
}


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
    auto *conn = static_cast<QVTSHandle *>(info->out->connection);
    SqlText name{c, nullptr, 0, 0, identifierCase(conn)};
    writeTableName(name, info);
    return qved_dropTableOn(c->vexa, conn, kind, name.p, name.n, 1) != 0;
}

static QVStatus storeProgram(comp *c)
{
    VEXA_INT *v = c->vexa;
    VexaTableInfo *info = qved_tableInfo(c->storedProgTable);
    const Sym *cat = info ? info->catalog : nullptr;
    VEXAC_TABLE_INT *out = info ? info->out : nullptr;
    int32_t catLen = cat ? cat->namelen : 0;
    const QVChar *catName = cat ? cat->name : nullptr;
    int32_t tabLen = out ? int32_t(out->namelen) : 0;
    const QVChar *tabName = out ? out->name : nullptr;
    // The text as the source gave it (the parser marks up its own buffer),
    // its lines numbered as the source numbers them.
    auto *rec = static_cast<const QVString *>(c->programText);
    int64_t sourceLen = 0;
    const QVChar *stored = qved_storedProgramSource(c, rec, &sourceLen);
    QVString source = {nullptr, const_cast<QVChar *>(stored), sourceLen};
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
    if (qved_refuseOptionsWithoutSql(c, info)) {
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    if (kind == 0 || !info || !out || !text) {
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    if (TableConnection(c, info) != 0) {
        qvedOutputErr(v, VEXA_MSG_SP_NO_CONN);
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    // A name the database would cut would store the program in the table
    // of every name that shares the kept part.
    if (tableNameCut(c, info, VEXA_MSG_SP_NAME_CUT)) {
        qvedOutputErr(v, VEXA_MSG_SP_NOT_STORED, catLen, catName, tabLen, tabName);
        return 1;
    }
    auto *conn = static_cast<QVTSHandle *>(out->connection);
    QVPool *pool = c->pool;
    bool bulk = false;
    bool ok = bulkOffered(conn, &bulk);
    EncodedRows enc;
    ok = ok && encodeRows(c, info, text, enc);
    QVTSHandle *stmt = nullptr;
    if (ok)
        ok = passed(qvtsCall(conn, &QVTSOps::AllocStmt, &stmt, 0)) && stmt;
    if (ok) {
        qved_fwdStmtAttr(v, stmt);
        ok = passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_OUTPUT_NTS), uint64_t(0),
                             int32_t(QVTS_IS_INTEGER))) &&
             passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20115), uint64_t(1), int32_t(QVTS_IS_INTEGER)));
    }
    SqlText name{c, nullptr, 0, 0, identifierCase(conn)};
    writeTableName(name, info);
    const SqlText create = createText(c, conn, info, name, kind), insert = insertText(c, info, name, kind);
    // One transaction from the drop to the last row: a replaced program
    // stays until its successor is complete.
    bool manual = ok && beginTransaction(conn);
    if (ok && info->options && info->options->overwrite)
        ok = DropTable(c, info, stmt, kind) == 0;
    ok = ok && createTable(c, stmt, create);
    BulkStore bs;
    if (ok && bulk)
        ok = addRowsInBulk(c, conn, info, name, enc, bs);
    else if (ok)
        ok = insertRows(c, stmt, insert, enc);
    endBulk(c, bs);
    if (manual && !endTransaction(conn, ok))
        ok = false;
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
    if (enc.rows)
        pool->ops->Free(pool, enc.rows);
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

QVStatus CreateProgramTable(comp *c)
{
    // What is said about the store is said at the statement that names
    // its table.
    const int32_t keptLine = c->line, keptRuleLine = c->ps ? c->ps->ruleLine : 0;
    if (c->storedProgLine > 0) {
        c->line = c->storedProgLine;
        if (c->ps)
            c->ps->ruleLine = 0;
    }
    const QVStatus st = storeProgram(c);
    c->line = keptLine;
    if (c->ps)
        c->ps->ruleLine = keptRuleLine;
    return st;
}

} // extern "C"
