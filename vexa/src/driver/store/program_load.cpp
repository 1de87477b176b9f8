// Stored threads and packages read back: the query of a stored-program
// table, the reader that checks and places its rows and deciphers the
// text, the compile of a stored text, and the loader that compiles a
// stored thread or package in a clone of the instance.
#include "driver/store/program_load.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <qvkernel/tables/ts.h>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/store/program_cipher.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_format.h"
#include "driver/store/stored_rows.h"
#include "driver/output/sql_text.h"
#include "host/text/qvtext.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/sql_helpers.h"

namespace {

constexpr int64_t kMaxCipherDigits = 9;

bool passed(QVStatus st) { return QVTS_PASSED(st); }

thread_local uint32_t lastLoadFailure = 0;

QVPool *keepPool(VEXA_INT *v) { return v->noreset ? v->noreset->pool : v->pool; }

bool appendAscii(QVString *s, const char *a) { return s->ops->Append(s, a, int64_t(std::strlen(a)), 20) == 0; }

// A name as an SQL identifier: a well-formed quoted name stays as written;
// any other goes in double quotes, inner ones doubled.
bool appendIdentifier(QVString *s, const QVChar *name, int64_t n)
{
    if (qved_isQuotedName(name, n))
        return s->ops->Append(s, name, n, 27) == 0;
    static const QVChar q[] = {'"', '"'};
    bool ok = s->ops->Append(s, q, 1, 27) == 0;
    for (int64_t i = 0; ok && i < n; i++)
        ok = s->ops->Append(s, name + i, 1, 27) == 0 && (name[i] != '"' || s->ops->Append(s, q, 1, 27) == 0);
    return ok && s->ops->Append(s, q, 1, 27) == 0;
}

// Characters of a cell before its first blank (at most a cell).
int64_t cellText(const QVChar *cell)
{
    int64_t n = 0;
    while (n < VEXA_SP_CELL && cell[n] != ' ' && cell[n] != 0)
        n++;
    return n;
}

bool cellIs(const QVChar *cell, const char *ascii)
{
    int64_t n = int64_t(std::strlen(ascii));
    if (cellText(cell) != n)
        return false;
    for (int64_t i = 0; i < n; i++)
        if (cell[i] != QVChar((unsigned char)ascii[i]))
            return false;
    return true;
}

bool isBase32(QVChar ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '2' && ch <= '7') || ch == '='; }

// A copy of a name (from pool) in the case the connection gives bare
// names; a quoted name stays as written.  Null for no name; false when
// memory ran out.
bool foldedCopy(QVPool *pool, const QVChar *name, int64_t n, int32_t identCase, QVChar **out)
{
    *out = nullptr;
    if (!name || n < 1)
        return true;
    *out = static_cast<QVChar *>(pool->ops->Alloc(pool, size_t(n) * sizeof(QVChar), 0));
    if (!*out)
        return false;
    std::memcpy(*out, name, size_t(n) * sizeof(QVChar));
    qved_foldIdentifierCase(*out, n, identCase);
    return true;
}

// Rows as they arrive: cells and row numbers in fetch order, in a buffer
// of 256 cells that doubles as it fills, so that memory follows the rows
// read and never a number a row states.
struct ArrivedRows {
    QVPool *pool;
    QVChar *cells;
    double *ids;
    int64_t count, cap;
};

bool keepRow(ArrivedRows &a, const StoredRow &row)
{
    if (a.count == a.cap) {
        int64_t grown = a.cap ? 2 * a.cap : VEXA_SP_GROW / int64_t(sizeof(QVChar)) / VEXA_SP_CELL;
        if (grown > VEXA_SP_MAX_ROWS)
            grown = VEXA_SP_MAX_ROWS;
        if (grown <= a.cap)
            return false;
        auto *nc = static_cast<QVChar *>(
            a.pool->ops->Realloc(a.pool, a.cells, size_t(grown) * VEXA_SP_CELL * sizeof(QVChar), 0));
        if (!nc)
            return false;
        a.cells = nc;
        auto *ni = static_cast<double *>(a.pool->ops->Realloc(a.pool, a.ids, size_t(grown) * sizeof(double), 0));
        if (!ni)
            return false;
        a.ids = ni;
        a.cap = grown;
    }
    std::memcpy(a.cells + a.count * VEXA_SP_CELL, row.cell, sizeof row.cell);
    a.ids[a.count++] = row.id;
    return true;
}

// The arrived cells placed by row number: the numbers must be 1 to the
// number of rows, each once.  Null when they are not (or without memory,
// *noMemory set).
QVChar *placeRows(const ArrivedRows &a, bool *noMemory)
{
    *noMemory = false;
    auto *cells = static_cast<QVChar *>(a.pool->ops->Alloc(a.pool, size_t(a.count) * VEXA_SP_CELL * sizeof(QVChar), 0));
    auto *seen = static_cast<uint8_t *>(a.pool->ops->Alloc(a.pool, size_t(a.count), QVM_ZERO));
    bool ok = cells && seen;
    *noMemory = !ok;
    for (int64_t i = 0; ok && i < a.count; i++) {
        int64_t at = int64_t(a.ids[i]) - 1;
        ok = at >= 0 && at < a.count && !seen[at];
        if (ok) {
            seen[at] = 1;
            std::memcpy(cells + at * VEXA_SP_CELL, a.cells + i * VEXA_SP_CELL, VEXA_SP_CELL * sizeof(QVChar));
        }
    }
    if (seen)
        a.pool->ops->Free(a.pool, seen);
    if (!ok && cells) {
        a.pool->ops->Free(a.pool, cells);
        cells = nullptr;
    }
    return cells;
}

// Reads the rows of a stored-program table into cells placed by row
// number.  A row number must be a whole number from 1 to the number of
// rows, each once; the cells then run from 1 to the number of rows
// without a gap.
QVStatus readRows(VEXA_INT *v, QVTSHandle *stmt, QVPool *pool, QVChar **cellsOut, int64_t *rowsOut)
{
    StoredRow row;
    std::memset(&row, 0, sizeof row);
    QVTSBindInfo b[3];
    std::memset(b, 0, sizeof b);
    const uint64_t offs[3][2] = {{offsetof(StoredRow, id), offsetof(StoredRow, idLen)},
                                 {offsetof(StoredRow, sum), offsetof(StoredRow, sumLen)},
                                 {offsetof(StoredRow, cell), offsetof(StoredRow, cellLen)}};
    for (int i = 0; i < 3; i++) {
        b[i].ordinal = uint32_t(i + 1);
        b[i].ctype = i < 2 ? QVTS_C_DOUBLE : QVTS_C_QVCHAR;
        b[i].bindtype = QVTS_COL_OUTPUT;
        b[i].target = offs[i][0];
        b[i].tlen = i < 2 ? 8 : int64_t(sizeof row.cell);
        b[i].len_ind = offs[i][1];
    }
    uint64_t base = reinterpret_cast<uint64_t>(&row);
    if (!passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_ROW_BIND_TYPE), uint64_t(sizeof row),
                         int32_t(QVTS_IS_UINTEGER))) ||
        !passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_ROW_BIND_OFFSET_PTR),
                         reinterpret_cast<uint64_t>(&base), int32_t(QVTS_IS_POINTER))) ||
        !passed(qvtsCall(stmt, &QVTSOps::BindArray, int64_t(3), static_cast<const QVTSBindInfo *>(b),
                         static_cast<int32_t *>(nullptr), 0u)))
        return 2;
    QVStatus st = qved_qvtsExecute(v, stmt);
    if (st == QVTS_SUCCESS_WITH_INFO) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
    } else if (st != 0) {
        // A data source that checks the query only when it runs it: the
        // table is not there to be read.
        lastLoadFailure = VEXA_LOAD_NOT_FOUND;
        return 2;
    }
    ArrivedRows arrived = {pool, nullptr, nullptr, 0, 0};
    QVStatus result = 0;
    for (;;) {
        row.idLen = row.sumLen = row.cellLen = 0;
        st = qvtsCall(stmt, &QVTSOps::Fetch);
        if (st == QVTS_SUCCESS_WITH_INFO)
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        else if (st != 0)
            break;
        if (row.idLen < 1 || row.sumLen < 1 || row.cellLen < 1) {
            result = 2;
            break;
        }
        // A short cell came back without its trailing blanks.
        int64_t got = row.cellLen / int64_t(sizeof(QVChar));
        for (int64_t i = got < 0 ? 0 : got; i < VEXA_SP_CELL; i++)
            row.cell[i] = ' ';
        double id = row.id;
        if (!std::isfinite(id) || id < 1 || id > double(VEXA_SP_MAX_ROWS) || id != std::floor(id) ||
            !std::isfinite(row.sum)) {
            result = 2;
            break;
        }
        if (VEXAMakeCheckSum(row.cell, VEXA_SP_CELL, id) != row.sum) {
            qvedOutputErr(v, VEXA_MSG_SP_CHECKSUM);
            result = 2;
            break;
        }
        if (arrived.count == VEXA_SP_MAX_ROWS) {
            result = 2;
            break;
        }
        if (!keepRow(arrived, row)) {
            result = 0x817ff30au;
            break;
        }
    }
    if (result == 0 && (st != QVTS_NO_DATA || arrived.count < 4))
        result = 2;
    QVChar *cells = nullptr;
    if (result == 0) {
        bool noMemory = false;
        cells = placeRows(arrived, &noMemory);
        if (!cells)
            result = noMemory ? 0x817ff30au : 2;
    }
    if (arrived.cells)
        pool->ops->Free(pool, arrived.cells);
    if (arrived.ids)
        pool->ops->Free(pool, arrived.ids);
    if (result != 0)
        return result;
    *cellsOut = cells;
    *rowsOut = arrived.count;
    return 0;
}

QVStatus loadFromTable(VEXA_INT *v, QVTSHandle *conn, const QVChar *cat, int64_t catLen, const QVChar *schema,
                       int64_t schemaLen, const QVChar *table, int64_t tableLen, const QVString *options,
                       uint32_t kind, QVString **out, void *a, void *b, void *c, int flag)
{
    if (out)
        *out = nullptr;
    lastLoadFailure = 0;
    QVPool *pool = keepPool(v);
    // Bare names in the case the connection gives them, as the writer
    // named the table.
    const int32_t identCase = vexa_sql::identifierCase(conn);
    QVChar *names[3] = {nullptr, nullptr, nullptr};
    QVString *query = foldedCopy(pool, cat, catLen, identCase, &names[0]) &&
                              foldedCopy(pool, schema, schemaLen, identCase, &names[1]) &&
                              foldedCopy(pool, table, tableLen, identCase, &names[2])
                          ? createProgramQuery(v, names[0], catLen, names[1], schemaLen, names[2], tableLen, options,
                                               kind)
                          : nullptr;
    for (QVChar *n : names)
        if (n)
            pool->ops->Free(pool, n);
    if (!query)
        return 2;
    QVTSHandle *stmt = nullptr;
    bool ok = conn && passed(qvtsCall(conn, &QVTSOps::AllocStmt, &stmt, 0)) && stmt;
    if (ok) {
        qved_fwdStmtAttr(v, stmt);
        ok = passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_OUTPUT_NTS), uint64_t(0),
                             int32_t(QVTS_IS_INTEGER))) &&
             passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20115), uint64_t(1), int32_t(QVTS_IS_INTEGER))) &&
             (!(flag & 1) ||
              passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20125), uint64_t(1), int32_t(QVTS_IS_INTEGER)))) &&
             (!(a && b) ||
              (passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20126), reinterpret_cast<uint64_t>(a),
                               int32_t(QVTS_IS_POINTER))) &&
               passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20127), reinterpret_cast<uint64_t>(b),
                               int32_t(QVTS_IS_POINTER))))) &&
             (!c || passed(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(20128), reinterpret_cast<uint64_t>(c),
                                    int32_t(QVTS_IS_POINTER))));
    }
    if (ok) {
        QVStatus st = qved_qvtsPrepare(v, stmt, query);
        if (st == QVTS_SUCCESS_WITH_INFO)
            qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        ok = passed(st);
    }
    query->ops->Destroy(query);
    // A table that cannot be read is not there for the loader.
    if (!ok)
        lastLoadFailure = VEXA_LOAD_NOT_FOUND;
    QVChar *cells = nullptr;
    int64_t nrows = 0;
    QVStatus result = ok ? readRows(v, stmt, pool, &cells, &nrows) : 2;
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
    if (result != 0 && !lastLoadFailure)
        lastLoadFailure = VEXA_LOAD_DAMAGED;
    if (result != 0)
        return result;
    QVString *text = nullptr;
    result = qved_decodeStoredRows(v, pool, cells, nrows, table, tableLen, kind, &text);
    pool->ops->Free(pool, cells);
    if (result != 0 && !lastLoadFailure)
        lastLoadFailure = VEXA_LOAD_DAMAGED;
    if (result == 0 && out)
        *out = text;
    else if (text)
        text->ops->Destroy(text);
    return result;
}

} // namespace

extern "C" {

QVString *createProgramQuery(VEXA_INT *v, const QVChar *cat, int64_t catLen, const QVChar *schema, int64_t schemaLen,
                             const QVChar *table, int64_t tableLen, const QVString *options, uint32_t kind)
{
    if (!v->qvstring || !table || tableLen < 1)
        return nullptr;
    QVString *q = v->qvstring->ops->Create(v->qvstring, keepPool(v), nullptr, 0, 128);
    if (!q)
        return nullptr;
    static const QVChar dot[] = {'.'};
    bool ok = appendAscii(q, "SELECT ORV_ROWID_,ORV_CHECKSUM_,") &&
              appendAscii(q, qved_storedColumn(kind)) && appendAscii(q, " FROM ");
    if (ok && cat && catLen > 0)
        ok = appendIdentifier(q, cat, catLen) && q->ops->Append(q, dot, 1, 27) == 0;
    if (ok && schema && schemaLen > 0)
        ok = appendIdentifier(q, schema, schemaLen) && q->ops->Append(q, dot, 1, 27) == 0;
    ok = ok && appendIdentifier(q, table, tableLen);
    // Data-source options stand for no SQL of the data sources: a query
    // asked with them is not made.
    if (!ok || (options && options->length > 0)) {
        q->ops->Destroy(q);
        return nullptr;
    }
    return q;
}

uint32_t qved_lastLoadFailure(void) { return lastLoadFailure; }

void qved_noteLoadFailure(uint32_t reason) { lastLoadFailure = reason; }

QVString *qved_bindStoredText(VEXA_INT *v, QVPool *pool, uint32_t kind, const QVChar *table, int64_t tableLen,
                              const QVString *text)
{
    if (!v->qvstring || !table || tableLen < 1 || tableLen > VEXA_SP_CELL * 8)
        return nullptr;
    auto *name = static_cast<QVChar *>(pool->ops->Alloc(pool, size_t(tableLen + 1) * sizeof(QVChar), 0));
    if (!name)
        return nullptr;
    std::memcpy(name, table, size_t(tableLen) * sizeof(QVChar));
    const int64_t n = qved_NormalizeAllIdents(name, tableLen);
    char head[64];
    std::snprintf(head, sizeof head, "yald stored program %u %lld:", kind, static_cast<long long>(n));
    QVString *bound = v->qvstring->ops->Create(v->qvstring, pool, nullptr, 0,
                                               int32_t(n + (text ? text->length : 0) + 64));
    static const QVChar kEnd[] = {'\n'};
    bool ok = bound && appendAscii(bound, head) && bound->ops->Append(bound, name, n, 27) == 0 &&
              bound->ops->Append(bound, kEnd, 1, 27) == 0 &&
              (!text || text->length < 1 || bound->ops->Append(bound, text->text, text->length, 27) == 0);
    pool->ops->Free(pool, name);
    if (!ok && bound) {
        bound->ops->Destroy(bound);
        bound = nullptr;
    }
    return bound;
}

namespace {

// The program text of a deciphered AES text when it carries the binding
// of this kind and table; null (and the text destroyed) otherwise.
QVString *unbind(VEXA_INT *v, QVPool *pool, uint32_t kind, const QVChar *table, int64_t tableLen, QVString *plain)
{
    QVString *expected = qved_bindStoredText(v, pool, kind, table, tableLen, nullptr);
    QVString *program = nullptr;
    if (expected && plain->length >= expected->length &&
        std::memcmp(plain->text, expected->text, size_t(expected->length) * sizeof(QVChar)) == 0)
        program = v->qvstring->ops->Create(v->qvstring, pool, plain->text + expected->length,
                                           plain->length - expected->length, 0);
    if (expected)
        expected->ops->Destroy(expected);
    plain->ops->Destroy(plain);
    return program;
}

} // namespace

QVStatus qved_decodeStoredRows(VEXA_INT *v, QVPool *pool, const QVChar *cells, int64_t nrows, const QVChar *table,
                               int64_t tableLen, uint32_t kind, QVString **out)
{
    *out = nullptr;
    if (!cells || nrows < 4 || nrows > VEXA_SP_MAX_ROWS)
        return 2;
    auto cell = [&](int64_t r) { return cells + (r - 1) * VEXA_SP_CELL; };
    static const char kHeader[] = VEXA_SP_HEADER;
    for (int i = 0; i < VEXA_SP_HEADER_LEN; i++)
        if (cell(1)[i] != QVChar((unsigned char)kHeader[i])) {
            qvedOutputErr(v, VEXA_MSG_SP_HEADER);
            return 2;
        }
    bool v11 = cellIs(cell(2), "1.1");
    if (!v11 && !cellIs(cell(2), "1.0")) {
        qvedOutputErr(v, VEXA_MSG_SP_VERSION);
        return 2;
    }
    int64_t head = v11 ? 4 : 3;
    if (nrows < head + 1)
        return 2;
    int64_t cipherLen = 0;
    if (!qved_parseCount(cell(3), cellText(cell(3)), kMaxCipherDigits, &cipherLen))
        return 2;
    uint8_t *material = nullptr;
    int64_t matLen = 0;
    if (v11) {
        // Key material is decimal digits.
        int64_t n = cellText(cell(4));
        if (n < 1)
            return 2;
        for (int64_t i = 0; i < n; i++)
            if (cell(4)[i] < '0' || cell(4)[i] > '9')
                return 2;
        material = qved_utf8Of(pool, cell(4), n, &matLen);
        if (!material)
            return 0x817ff30au;
    }
    int64_t nb = nrows - head;
    int64_t last = cellText(cell(nrows));
    int64_t chars = (nb - 1) * VEXA_SP_CELL + last;
    auto *b32 = static_cast<uint8_t *>(pool->ops->Alloc(pool, size_t(chars) + 1, 0));
    QVStatus result = b32 ? 0 : 0x817ff30au;
    for (int64_t i = 0; result == 0 && i < chars; i++) {
        QVChar ch = cells[(head + i / VEXA_SP_CELL) * VEXA_SP_CELL + i % VEXA_SP_CELL];
        if (!isBase32(ch))
            result = 2;
        else
            b32[i] = uint8_t(ch);
    }
    if (result == 0)
        result = qved_decodeStored(v, pool, v11, material, matLen, b32, chars, cipherLen, table, tableLen, 0, out);
    if (result == 0 && v11) {
        // Written for another table or kind (or before texts were bound):
        // refused as a damaged text is.
        *out = unbind(v, pool, kind, table, tableLen, *out);
        if (!*out)
            result = 2;
    }
    if (b32)
        pool->ops->Free(pool, b32);
    if (material)
        pool->ops->Free(pool, material);
    return result;
}

namespace {

// The stored-program table both slots name first: the connection, the
// catalog, schema and table names with their lengths, the table options.
struct StoredTableRef {
    QVTSHandle *conn;
    const QVChar *cat;
    int64_t catLen;
    const QVChar *schema;
    int64_t schemaLen;
    const QVChar *table;
    int64_t tableLen;
    const QVString *options;
};

StoredTableRef readTableRef(va_list *ap)
{
    StoredTableRef t;
    t.conn = static_cast<QVTSHandle *>(va_arg(*ap, void *));
    t.cat = va_arg(*ap, const QVChar *);
    t.catLen = va_arg(*ap, int64_t);
    t.schema = va_arg(*ap, const QVChar *);
    t.schemaLen = va_arg(*ap, int64_t);
    t.table = va_arg(*ap, const QVChar *);
    t.tableLen = va_arg(*ap, int64_t);
    t.options = va_arg(*ap, const QVString *);
    return t;
}

} // namespace

QVStatus vexaLoadProgramFromTable(VEXA_INT *v, ...)
{
    va_list ap;
    va_start(ap, v);
    const StoredTableRef t = readTableRef(&ap);
    uint32_t kind = uint32_t(va_arg(ap, int));
    auto **out = va_arg(ap, QVString **);
    void *a = va_arg(ap, void *);
    void *b = va_arg(ap, void *);
    void *c = va_arg(ap, void *);
    int flag = va_arg(ap, int);
    va_end(ap);
    if (!v)
        return 2;
    return loadFromTable(v, t.conn, t.cat, t.catLen, t.schema, t.schemaLen, t.table, t.tableLen, t.options, kind, out, a,
                         b, c, flag);
}

QVStatus vexaCompileStoredProgramQVString(VEXA_INT *v, QVString *text)
{
    qved_pfSet(v, VEXA_PF_LOADQVX);
    qved_pfSet(v, VEXA_PF_NOSTORE);
    return v->iface.compileQVString(v, text);
}

QVStatus vexaCompileStoredProgram(VEXA_INT *v, ...)
{
    va_list ap;
    va_start(ap, v);
    const StoredTableRef t = readTableRef(&ap);
    auto *source = va_arg(ap, QVString *);
    uint32_t kind = uint32_t(va_arg(ap, int));
    (void)va_arg(ap, void *); // a journal the slot does not read
    void *a = va_arg(ap, void *);
    void *b = va_arg(ap, void *);
    void *c = va_arg(ap, void *);
    va_end(ap);
    if (!v)
        return 2;
    QVString *text = nullptr;
    QVStatus st = loadFromTable(v, t.conn, t.cat, t.catLen, t.schema, t.schemaLen, t.table, t.tableLen, t.options, kind,
                                &text, a, b, c, 0);
    if (st != 0)
        return st;
    if (source && source->ops->Replace(source, text->text, text->length, 27) != 0) {
        text->ops->Destroy(text);
        return 0x817ff30au;
    }
    st = vexaCompileStoredProgramQVString(v, text);
    text->ops->Destroy(text);
    return st;
}

} // extern "C"
