/*
 * Bulk addition of rows (the common operation of both back ends): the rows
 * a caller laid out for a cursor's bound columns are inserted into the
 * cursor's table through one array execute of an INSERT statement made
 * from the bindings.  The back ends run an array execute in one
 * transaction step (a savepoint on SQLite, one parameter array on ODBC),
 * so a call adds every row or none.
 *
 * The table comes from the vendor attribute QVTS_ATTR_BULK_TABLE, as the
 * qualified name the caller wrote for the cursor's SELECT.  Where the back
 * end keeps a transaction of bulk additions (SQLite in autocommit mode),
 * the statements that add rows share one transaction, committed when the
 * last of them is released.
 *
 * Test hook: with QVTS_TEST_FAIL_BULK_ROW=N in the environment, the call
 * that would add the N-th row through a statement refuses its rows (row
 * status 5 for that row), as a database refusing a value would; with
 * QVTS_TEST_NO_BULK_ADD set, connections do not offer bulk addition.
 */
#include "ts/ts_diag.h"
#include "ts/ts_internal.h"
#include "ts/ts_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int64_t failRowFromEnvironment() {
    const char *v = std::getenv("QVTS_TEST_FAIL_BULK_ROW");
    return v && *v ? std::atoll(v) : 0;
}

void appendQV(std::u32string &out, const char *ascii) {
    for (; *ascii; ascii++) out.push_back(static_cast<unsigned char>(*ascii));
}

/* A column name as an SQL identifier: in double quotes, inner ones doubled. */
void appendIdentifier(std::u32string &out, const QVChar *name, int32_t len) {
    out.push_back(U'"');
    for (int32_t i = 0; i < len; i++) {
        if (name[i] == U'"') out.push_back(U'"');
        out.push_back(static_cast<char32_t>(name[i]));
    }
    out.push_back(U'"');
}

/* Copies the diagnostics of the insert statement onto the cursor. */
void passDiagnostics(TSHandle *from, TSHandle *to) {
    for (int32_t pos = 1;; pos++) {
        QVChar state[6] = {0};
        QVChar text[1024];
        int32_t native = 0, len = 0;
        QVStatus st = qvtsCall(&from->pub, &QVTSOps::GetDiagRec, pos, state, &native, text, 1024, &len);
        if (!QVTS_PASSED(st)) break;
        char s[6];
        for (int i = 0; i < 5; i++) s[i] = static_cast<char>(state[i]);
        s[5] = 0;
        tsDiagAdd(to, s, static_cast<uint32_t>(native), text, len < 1024 ? len : 1023);
    }
}

QVStatus refuse(TSHandle *h, const char *state, const char *text) {
    tsDiagAddf(h, state, 0, "%s", text);
    return QVTS_ERROR;
}

/* The kept insert statement was made from this text and the current bindings. */
bool keptInsertServes(const TSHandle *h, const std::u32string &sql) {
    return h->st.bulk && h->st.bulkText && h->st.bulkEpoch == h->st.bindEpoch && h->st.bulkTextLen == sql.size() &&
           std::memcmp(h->st.bulkText, sql.data(), sql.size() * sizeof(char32_t)) == 0;
}

/* The kept insert statement still serves without asking the cursor for its
 * columns again: the bindings are the ones it was made for, and it names
 * the same table (a cursor prepared afresh has dropped it).  Each question
 * takes the connection's lock, which the reading thread of a program
 * holds while it fetches. */
bool keptInsertStands(const TSHandle *h, const TSKeptAttr *table) {
    static constexpr char32_t kHead[] = U"INSERT INTO ";
    constexpr size_t head = sizeof kHead / sizeof kHead[0] - 1;
    const size_t n = static_cast<size_t>(table->len) / 4;
    return h->st.bulk && h->st.bulkText && h->st.bulkEpoch == h->st.bindEpoch && h->st.bulkTextLen > head + n + 1 &&
           std::memcmp(h->st.bulkText, kHead, head * sizeof(char32_t)) == 0 &&
           std::memcmp(h->st.bulkText + head, table->bytes, n * sizeof(char32_t)) == 0 &&
           h->st.bulkText[head + n] == U' ' && h->st.bulkText[head + n + 1] == U'(';
}

/* Keeps the text of the insert statement just made, where the back end
 * lets one insert statement serve every call. */
void keepInsertText(TSHandle *h, const std::u32string &sql) {
    if (!h->hooks || !h->hooks->keepsBulkInsert) return;
    auto *copy = static_cast<char32_t *>(std::malloc(sql.size() * sizeof(char32_t) + 1));
    if (!copy) return; // not kept: the next call makes its statement again
    std::memcpy(copy, sql.data(), sql.size() * sizeof(char32_t));
    h->st.bulkText = copy;
    h->st.bulkTextLen = sql.size();
    h->st.bulkEpoch = h->st.bindEpoch;
}

void forgetInsertText(TSHandle *h) {
    std::free(h->st.bulkText);
    h->st.bulkText = nullptr;
    h->st.bulkTextLen = 0;
}

/* Makes the insert statement for the cursor's current bindings, or keeps
 * the one made by an earlier call when it still fits them. */
QVStatus prepareInsert(TSHandle *h) {
    const TSKeptAttr *table = tsKeptAttr(h, QVTS_ATTR_BULK_TABLE);
    if (!table || !table->bytes || table->len <= 0)
        return refuse(h, "HY010", "Bulk addition needs the table name (QVTS_ATTR_BULK_TABLE).");
    const TSBindSet &cols = h->st.cols;
    if (cols.n == 0) return refuse(h, "HY010", "Bulk addition needs bound columns.");
    if (keptInsertStands(h, table)) return 0;
    std::u32string sql;
    appendQV(sql, "INSERT INTO ");
    sql.append(static_cast<const char32_t *>(table->bytes), static_cast<size_t>(table->len) / 4);
    appendQV(sql, " (");
    TSBound *types = static_cast<TSBound *>(std::calloc(static_cast<size_t>(cols.n), sizeof(TSBound)));
    if (!types) return QV_NOMEM;
    QVStatus st = 0;
    for (int32_t i = 0; i < cols.n && QVTS_PASSED(st); i++) {
        QVChar name[1024];
        int32_t namelen = 0, sqltype = 0, digits = 0, nullable = 0;
        uint64_t colsize = 0;
        st = qvtsCall(&h->pub, &QVTSOps::DescribeCol, static_cast<int32_t>(cols.v[i].ordinal), name, 1024, &namelen,
                      &sqltype, &colsize, &digits, &nullable);
        if (!QVTS_PASSED(st)) break;
        if (i) appendQV(sql, ", ");
        appendIdentifier(sql, name, namelen < 1024 ? namelen : 1023);
        types[i].sqltype = sqltype;
        types[i].colsize = colsize;
        types[i].digits = digits;
    }
    appendQV(sql, ") VALUES (");
    for (int32_t i = 0; i < cols.n; i++) appendQV(sql, i ? ", ?" : "?");
    appendQV(sql, ")");
    if (QVTS_PASSED(st) && keptInsertServes(h, sql)) {
        std::free(types);
        return st;
    }
    tsBulkRelease(h);
    QVTSHandle *ins = nullptr;
    if (QVTS_PASSED(st)) st = qvtsCall(&h->pub, &QVTSOps::AllocStmt, &ins, 0);
    if (QVTS_PASSED(st)) {
        TSHandle *b = tsH(ins);
        h->st.bulk = b;
        b->st.bulkOwner = h;
        st = qvtsCall(ins, &QVTSOps::Prepare, reinterpret_cast<const QVChar *>(sql.data()),
                      static_cast<int64_t>(sql.size()));
        for (int32_t i = 0; i < cols.n && QVTS_PASSED(st); i++) {
            const TSBound &c = cols.v[i];
            QVTSBindInfo e{};
            e.ordinal = static_cast<uint32_t>(i + 1);
            e.ctype = c.ctype;
            e.bindtype = QVTS_PARAM_INPUT;
            e.target = c.target;
            e.tlen = c.tlen;
            e.len_ind = c.ind;
            e.sqltype = static_cast<int16_t>(types[i].sqltype);
            e.digits = static_cast<int16_t>(types[i].digits);
            e.colsize = static_cast<uint32_t>(types[i].colsize);
            e.cei = c.cei;
            e.flags = static_cast<uint32_t>(c.indsize == 8 ? 0 : c.indsize);
            st = qvtsCall(ins, &QVTSOps::BindArray, static_cast<int64_t>(1), &e, static_cast<int32_t *>(nullptr),
                          0u);
        }
        if (!QVTS_PASSED(st)) passDiagnostics(b, h);
        else keepInsertText(h, sql);
    }
    std::free(types);
    return st;
}

} // namespace

bool tsBulkAddOffered() {
    const char *v = std::getenv("QVTS_TEST_NO_BULK_ADD");
    return !(v && *v);
}

QVStatus tsBulkOperations(void *ctx, int32_t operation) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT) return QVTS_INVALID_HANDLE;
    if (operation == QVTS_BULK_END) return tsBulkEnd(h);
    if (operation != QVTS_BULK_ADD) return refuse(h, "HYC00", "Only the bulk addition of rows is supported.");
    uint64_t rows = h->st.rowArraySize ? h->st.rowArraySize : 1;
    const int64_t failRow = failRowFromEnvironment();
    const int64_t before = h->st.bulkRows;
    h->st.bulkRows += static_cast<int64_t>(rows);
    if (failRow > before && failRow <= before + static_cast<int64_t>(rows)) {
        if (h->st.rowStatus)
            for (uint64_t k = 0; k < rows; k++)
                h->st.rowStatus[k] = static_cast<int64_t>(k) == failRow - before - 1 ? QVTS_ROW_ERROR : QVTS_ROW_NOROW;
        tsDiagAddf(h, "22000", 0, "The test hook refuses row %lld of the rows added through this statement.", static_cast<long long>(failRow));
        return QVTS_ERROR;
    }
    // The rows of every call join one transaction where the back end keeps
    // one (SQLite: one commit at the end instead of one a block).
    if (!h->st.bulkJoined && h->hooks && h->hooks->bulkTransaction &&
        QVTS_PASSED(h->hooks->bulkTransaction(h, true)))
        h->st.bulkJoined = true;
    if (h->hooks && h->hooks->bulkCopy)
        if (int copied = h->hooks->bulkCopy(h); copied != 0) {
            if (copied > 0) return 0;
            // The copy failed as a whole (a session the server ended): its
            // reason is the statement's, and no row is said to be refused.
            if (h->st.rowStatus)
                for (uint64_t k = 0; k < rows; k++) h->st.rowStatus[k] = QVTS_ROW_NOROW;
            return QVTS_ERROR;
        }
    // Where the back end allows it, one insert statement serves every call;
    // elsewhere each call prepares its insert afresh (the ODBC driver of
    // PostgreSQL keeps memory of every re-execution of a prepared array
    // insert).
    QVStatus prep = prepareInsert(h);
    if (!QVTS_PASSED(prep)) {
        tsBulkRelease(h);
        return prep;
    }
    TSHandle *b = h->st.bulk;
    b->st.paramBindType = h->st.rowBindType;
    b->st.paramBindOffsetPtr = h->st.rowBindOffsetPtr;
    b->st.paramsetSize = rows;
    b->st.paramStatus = h->st.rowStatus;
    QVStatus st = qvtsCall(&b->pub, &QVTSOps::Execute);
    passDiagnostics(b, h);
    if (!QVTS_PASSED(st) || !h->hooks || !h->hooks->keepsBulkInsert) tsBulkRelease(h);
    return st;
}

QVStatus tsBulkEnd(TSHandle *h) {
    if (h->hooks && h->hooks->bulkFinish)
        if (QVStatus st = h->hooks->bulkFinish(h); !QVTS_PASSED(st)) {
            if (h->st.bulkJoined && h->hooks->bulkTransaction) h->hooks->bulkTransaction(h, false);
            h->st.bulkJoined = false;
            return st;
        }
    if (!h->st.bulkJoined) return 0;
    h->st.bulkJoined = false;
    return h->hooks && h->hooks->bulkTransaction ? h->hooks->bulkTransaction(h, false) : 0;
}

void tsBulkRelease(TSHandle *h) {
    if (TSHandle *owner = h->st.bulkOwner) {
        owner->st.bulk = nullptr;
        forgetInsertText(owner);
        h->st.bulkOwner = nullptr;
    }
    forgetInsertText(h);
    if (TSHandle *b = h->st.bulk) {
        h->st.bulk = nullptr;
        b->st.bulkOwner = nullptr;
        qvtsCall(&b->pub, &QVTSOps::FreeHandle, &b->pub);
    }
}
