// Row layouts of the output tables: where each column's value and null
// information sit in a row of a row block, the move entries that carry
// them there from the program's variables, the binding of the bulk-insert
// statement's columns to that layout, and the block generator.
#include <cstring>

#include <qvkernel/containers/qveavl.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/ts.h>

#include "codegen/unit/gen_rowbind.h"
#include "core/vexa_int.h"
#include "driver/output/output_tables.h"
#include "driver/output/sql_text.h"
#include "driver/instance/vexa.h"
#include "frontend/options/options.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "runtime/output_rows.h"
#include "sema/symtab.h"
#include "sema/validate/columns.h"

namespace {

// One column of the layout (compile pool).
struct Col {
    Sym *sym;
    const QVChar *name; // the column's name in the table
    int64_t namelen;
    uint32_t ordinal;   // the table's result column, 0 while unmatched
    int64_t valOff, indOff;
    uint32_t indSize;   // 1, or 0 for an 8-byte length
};

struct Layout {
    Col *cols;
    int32_t n;
};

bool isDecimal(uint32_t t) { return t == VEXA_TypeDec || t == VEXA_TypeNum; }

bool isCharOrBinary(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeCharStringVar ||
           t == VEXA_TypeString || t == VEXA_TypeStringVar || t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary ||
           t == VEXA_TypeBinaryVar;
}

// The SQL type a column's value travels as.
int32_t sqlTypeOf(const Sym *s) { return isDecimal(s->type) ? (s->type == VEXA_TypeDec ? QVTS_DECIMAL : QVTS_NUMERIC) : s->sqltype; }

// Bytes of a column's value in the row: decimals travel as their text.
int64_t dataLength(const Sym *s)
{
    // A decimal without its information is written as its digits, a sign
    // and a point.
    if (isDecimal(s->type) && !(s->kind == VEXA_SymVar && s->info))
        return s->length + 2;
    return qved_out_dlen(s);
}

int64_t alignUp(int64_t v, int64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

uint32_t valueKind(const Sym *s, int64_t len)
{
    uint32_t t = s->type;
    if (isDecimal(t))
        return VEXA_MOVE_DECIMAL;
    if (t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary)
        return VEXA_MOVE_STRATEGY;
    if (isCharOrBinary(t)) {
        switch (s->sqltype) {
        case QVTS_CHAR: case QVTS_BINARY: return VEXA_MOVE_CHAR;
        case QVTS_WCHAR: return VEXA_MOVE_NCHAR;
        case QVTS_VARCHAR: case QVTS_VARBINARY: return VEXA_MOVE_VARCHAR;
        case QVTS_WVARCHAR: return VEXA_MOVE_NVARCHAR;
        default: return VEXA_MOVE_V1;
        }
    }
    switch (len) {
    case 1: return VEXA_MOVE_V1;
    case 2: return VEXA_MOVE_V2;
    case 4: return VEXA_MOVE_V4;
    case 8: return VEXA_MOVE_V8;
    default: return VEXA_MOVE_BYTES;
    }
}

VexaMove move(int64_t offset, int64_t length, uint32_t kind, Sym *s)
{
    VexaMove m{};
    m.offset = offset;
    m.length = length;
    m.kind = kind;
    m.sym = s;
    return m;
}

// The columns of a table in column order, with their names after renaming.
Layout columnsOf(comp *c, VexaTableInfo *info)
{
    Layout l{nullptr, 0};
    auto *set = static_cast<QVEAVL *>(info->out->columns);
    int64_t n = set ? set->ops->Count(set) : 0;
    if (n <= 0)
        return l;
    l.cols = static_cast<Col *>(qved_alloc(c, c->pool, sizeof(Col) * size_t(n), QVM_ZERO));
    const VexaTableOptions *o = info->options;
    for (auto *node = static_cast<VexaColumnNode *>(set->ops->First(set)); node && l.n < n;
         node = static_cast<VexaColumnNode *>(node->next)) {
        Col &col = l.cols[l.n++];
        col.sym = node->sym;
        VexaNameRef ref{node->sym->name, node->sym->namelen};
        VexaRename *r = o ? vexaGetRename(o->renames, &ref) : nullptr;
        col.name = r ? r->newName : node->sym->name;
        col.namelen = r ? r->newLen : node->sym->namelen;
    }
    return l;
}

// Lays the record out: values in column order, each aligned for its SQL
// type, then the indicators (8-byte lengths aligned to 8, one-byte ones
// unaligned); the record rounded up to its largest alignment.  The moves
// go into the table record from the execution pool.  0, or 1 after a
// report.
int32_t ownLayout(comp *c, VEXAC_TABLE_INT *out, Layout &l)
{
    VEXA_INT *v = c->vexa;
    auto *moves = static_cast<VexaMove *>(qved_alloc(c, c->pool, sizeof(VexaMove) * size_t(2 * l.n + 1), QVM_ZERO));
    int32_t nm = 0;
    int64_t at = 0, maxAlign = 1;
    for (int32_t i = 0; i < l.n; i++) {
        Col &col = l.cols[i];
        Sym *s = col.sym;
        if (s->type == VEXA_TypeYALDChar || s->type == VEXA_TypeYALDBinary) {
            QVChar name[64];
            int64_t n = qved_LoadTypeName(v, int32_t(s->type), name, 64);
            qvedOutputErr(v, VEXA_MSG_OUT_TYPE, int32_t(n), name);
            return 1;
        }
        // Values are aligned as the rows of SET and MERGE are.
        uint64_t offset = uint64_t(at);
        uint32_t align = uint32_t(maxAlign);
        if (!qved_alignReclen(c, sqlTypeOf(s), &offset, &align))
            return 1;
        at = int64_t(offset);
        maxAlign = align;
        col.valOff = at;
        int64_t len = dataLength(s);
        uint32_t kind = valueKind(s, len);
        // A number read in place comes from the row the reader filled.
        if ((s->flags & VEXA_SYMF_NATIVEBIND) && kind <= VEXA_MOVE_BYTES && kind != VEXA_MOVE_DOUBLE_MISS)
            kind += VEXA_MOVE_NATIVE;
        moves[nm++] = move(at, len, kind, s);
        at += len;
    }
    for (int32_t i = 0; i < l.n; i++) {
        Col &col = l.cols[i];
        Sym *s = col.sym;
        uint32_t kind;
        if (isDecimal(s->type) || isCharOrBinary(s->type)) {
            kind = isDecimal(s->type) ? VEXA_MOVE_DECIND8 : s->type == VEXA_TypeString ? VEXA_MOVE_NLEN8 : VEXA_MOVE_LEN8;
            at = alignUp(at, 8);
            maxAlign = 8;
            col.indSize = 0;
            col.indOff = at;
            moves[nm++] = move(at, 8, kind, s);
            at += 8;
        } else {
            kind = (s->flags & VEXA_SYMF_NATIVEBIND) ? VEXA_MOVE_NATIVE_IND1 : VEXA_MOVE_IND1;
            col.indSize = 1;
            col.indOff = at;
            moves[nm++] = move(at, 1, kind, s);
            at += 1;
        }
    }
    for (int32_t i = 0; i < l.n; i++)
        moves[i].pair = l.cols[i].indOff;
    if (maxAlign == 8 || maxAlign == 4 || maxAlign == 2)
        at = alignUp(at, maxAlign);
    QVPool *keep = v->execPool ? v->execPool : v->pool;
    out->moves = static_cast<VexaMove *>(qved_alloc(c, keep, sizeof(VexaMove) * size_t(nm), QVM_ZERO));
    std::memcpy(out->moves, moves, sizeof(VexaMove) * size_t(nm));
    out->nmoves = nm;
    out->ncols = l.n;
    out->reclen = at;
    out->writer = qved_chooseRowWriter(out->moves, nm);
    return 0;
}

// Bytes of a block of rows bound for a table: each full block is one bulk
// insert, so a larger block takes fewer statement runs and fewer turns at
// the connection, with a few blocks' memory however many rows are written.
constexpr uint64_t kTableBlockBytes = 262144;

// blockBytes: 0 for the buffer set's own block size.
bool makeGenerator(comp *c, VEXAC_TABLE_INT *out, const char *name, const char *where, uint64_t blockBytes = 0)
{
    VEXA_INT *v = c->vexa;
    QVESQLBSet *set = v->bufferSet;
    QVESQLBGenerator *g = nullptr;
    if (set && blockBytes && set->ops->CreateGeneratorOf)
        g = set->ops->CreateGeneratorOf(set, name, uint64_t(out->reclen), blockBytes, v->diagJnl);
    else if (set)
        g = set->ops->CreateGenerator(set, name, uint64_t(out->reclen), v->diagJnl);
    if (!g) {
        QVChar text[32];
        int32_t n = 0;
        for (; where[n]; n++)
            text[n] = (unsigned char)where[n];
        qvedOutputErr(v, VEXA_MSG_OUT_INTERNAL, n, text);
        return false;
    }
    out->bufgen = g;
    return true;
}

// The text of a quoted name between its quotes with its doubled quotes
// undone (in the compile's pool); *outlen its length.
const QVChar *unquotedName(comp *c, const QVChar *text, int64_t len, int64_t *outlen)
{
    auto *out = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * size_t(len), 0));
    *outlen = vexa_sql::unquoteInto(out, text, len);
    return out;
}

// The name a program column gives the table: a quoted name its text between
// the quotes, each doubled quote in it one quote.
const QVChar *columnName(comp *c, const Col &col, int64_t *len)
{
    const QVChar *cn = col.name;
    *len = col.namelen;
    if (*len >= 2 && cn[0] == '"' && cn[*len - 1] == '"')
        cn = unquotedName(c, cn, *len, len);
    return cn;
}

// A result column that no program column names: when the database cut a
// longer name to its own limit (PostgreSQL keeps 63 bytes of a name), the
// message names that column and what the database made of it.
void reportUnmatched(comp *c, const VEXAC_TABLE_INT *out, const Layout &l, const QVChar *name, int32_t len)
{
    for (int32_t k = 0; k < l.n && len > 0; k++) {
        int64_t cl = 0;
        const QVChar *cn = columnName(c, l.cols[k], &cl);
        if (l.cols[k].ordinal == 0 && cl > len && qvzsCompareNorm(cn, len, name, len)) {
            qvedOutputErr(c->vexa, VEXA_MSG_OUT_NAME_CUT, int32_t(out->namelen), out->name, int32_t(cl), cn, len,
                          len, name);
            return;
        }
    }
    qvedOutputErr(c->vexa, VEXA_MSG_OUT_COLUMN, int32_t(out->namelen), out->name);
}

// Gives each result column of the table the program column of its name;
// a result column no program column names fails the table.
bool matchColumns(comp *c, VexaTableInfo *info, QVTSHandle *stmt, Layout &l)
{
    VEXAC_TABLE_INT *out = info->out;
    int32_t ncols = 0;
    if (!QVTS_PASSED(qvtsCall(stmt, &QVTSOps::NumResultCols, &ncols)))
        ncols = -1;
    for (int32_t i = 1; i <= ncols; i++) {
        QVChar name[513];
        int32_t len = 0, sqltype = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        bool found = false;
        if (QVTS_PASSED(qvtsCall(stmt, &QVTSOps::DescribeCol, i, name, 513, &len, &sqltype, &size, &digits, &nullable))) {
            if (len > 512)
                len = 512;
            for (int32_t k = 0; k < l.n && !found; k++) {
                Col &col = l.cols[k];
                int64_t cl = 0;
                const QVChar *cn = columnName(c, col, &cl);
                if (col.ordinal == 0 && qvzsCompareNorm(cn, cl, name, len)) {
                    col.ordinal = uint32_t(i);
                    found = true;
                }
            }
            if (!found) {
                reportUnmatched(c, out, l, name, len);
                return false;
            }
        }
        if (!found) {
            qvedOutputErr(c->vexa, VEXA_MSG_OUT_COLUMN, int32_t(out->namelen), out->name);
            return false;
        }
    }
    for (int32_t k = 0; k < l.n; k++)
        if (l.cols[k].ordinal == 0) {
            qvedOutputErr(c->vexa, VEXA_MSG_OUT_COLUMN, int32_t(out->namelen), out->name);
            return false;
        }
    return ncols >= 0;
}

// Binds the statement's columns row-wise to the layout.
bool bindColumns(comp *c, VEXAC_TABLE_INT *out, QVTSHandle *stmt, const Layout &l)
{
    VEXA_INT *v = c->vexa;
    if (!QVTS_PASSED(qvtsCall(stmt, &QVTSOps::SetAttr, int32_t(QVTS_ATTR_ROW_BIND_TYPE), uint64_t(out->reclen),
                              int32_t(QVTS_IS_UINTEGER)))) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, VEXA_MSG_OUT_BIND);
        return false;
    }
    auto *b = static_cast<QVTSBindInfo *>(qved_alloc(c, c->pool, sizeof(QVTSBindInfo) * size_t(l.n), QVM_ZERO));
    for (int32_t i = 0; i < l.n; i++) {
        const Col &col = l.cols[i];
        const Sym *s = col.sym;
        b[i].ordinal = col.ordinal;
        b[i].ctype = uint32_t(qved_qvts2CType(sqlTypeOf(s)));
        b[i].bindtype = QVTS_COL_OUTPUT;
        b[i].target = uint64_t(col.valOff);
        b[i].tlen = dataLength(s);
        b[i].len_ind = uint64_t(col.indOff);
        b[i].sqltype = int16_t(sqlTypeOf(s));
        b[i].cei = (s->type == VEXA_TypeCharString) ? s->cei : 0;
        b[i].flags = col.indSize;
    }
    if (!QVTS_PASSED(qvtsCall(stmt, &QVTSOps::BindArray, int64_t(l.n), static_cast<const QVTSBindInfo *>(b),
                              static_cast<int32_t *>(nullptr), 0u))) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, VEXA_MSG_OUT_BIND);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

int32_t TableVOSKColOffsets(comp *c, VexaTableInfo *info)
{
    Layout l = columnsOf(c, info);
    return ownLayout(c, info->out, l);
}

int32_t qved_virtualColOffsets(comp *c, VexaTableInfo *info)
{
    VEXAC_TABLE_INT *out = info->out;
    if (out->reclen > 0)
        return 0;
    Layout l = columnsOf(c, info);
    if (ownLayout(c, out, l) != 0)
        return 1;
    if (out->reclen < 1) {
        qvedOutputErr(c->vexa, VEXA_MSG_OUT_EMPTY_ROW);
        return 1;
    }
    if (out == c->vexa->rowsetTable)
        c->vexa->outRecordLen = uint64_t(out->reclen);
    return makeGenerator(c, out, "YALD Virtual Table BufGen", "VirtualColOffsets") ? 0 : 1;
}

// A table of a data source: its result columns are matched by name, the
// record is laid out here (the data sources of the kernel offer no bound
// row of their own for an insert), and the statement's columns are bound
// to it.
int32_t TableColOffsets(comp *c, VexaTableInfo *info)
{
    VEXAC_TABLE_INT *out = info->out;
    auto *stmt = static_cast<QVTSHandle *>(out->statement);
    Layout l = columnsOf(c, info);
    if (!matchColumns(c, info, stmt, l))
        return 1;
    if (ownLayout(c, out, l) != 0)
        return 1;
    if (!bindColumns(c, out, stmt, l))
        return 1;
    return makeGenerator(c, out, "YALD Output Table BufGen", "TableColOffsets", kTableBlockBytes) ? 0 : 1;
}

} // extern "C"
