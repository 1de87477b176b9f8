/*
 * gen_rowbind.cpp - the rows of SET and MERGE statements: where each
 * result column lies in the row the reader fills (its data at an offset
 * aligned for its C type, then the 8-byte length indicators of the text,
 * binary and decimal columns, then the one-byte indicators of the others),
 * the column-scatter function of each statement that moves what cannot be
 * read in place into the program's variables, the statement's three calls
 * and the runtime entries they use.
 *
 * A program with one SET or MERGE reads its numbers, dates and times in
 * place: the unit overlays the row with `struct _nativeBindPDV` and those
 * variables live in the row the reader filled (block read).  Text and
 * binary columns are always copied into the variables' own buffers, so
 * that a varying string that grows from its pool never writes into a row
 * it does not own.  Every other program copies each column (block bind
 * information).
 */
#include <cstdio>
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "host/text/qvtext.h"
#include "codegen/prelude.h"
#include "codegen/rtlink.h"
#include "codegen/unit/gen_rowbind.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"
#include "values/strings/string_runtime.h"

namespace {

constexpr QVStatus kUnsupportedAlign = 0x817ff2b8u;
constexpr QVStatus kRecordTooLong = 0x817ff346u;

bool ansi(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0; }

bool isText(uint32_t t) { return t == VEXA_TypeCharString || t == VEXA_TypeString; }
bool isBinary(uint32_t t) { return t == VEXA_TypeBinary; }
bool isDecimal(uint32_t t) { return t == VEXA_TypeDec || t == VEXA_TypeNum; }

// The alignment a column's SQL type needs in the row, 0 when unknown.
uint32_t alignmentOf(int32_t sqltype)
{
    switch (sqltype) {
    case QVTS_CHAR: case QVTS_VARCHAR: case QVTS_NUMERIC: case QVTS_DECIMAL: case QVTS_BINARY:
    case QVTS_VARBINARY: case QVTS_TINYINT:
        return 1;
    case QVTS_SMALLINT: case QVTS_TYPE_DATE:
        return 2;
    case QVTS_WCHAR: case QVTS_WVARCHAR: case QVTS_INTEGER: case QVTS_REAL: case QVTS_TYPE_TIME:
    case QVTS_TYPE_TIMESTAMP:
        return 4;
    case QVTS_BIGINT: case QVTS_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

uint64_t roundUp(uint64_t v, uint64_t to) { return to > 1 ? (v + to - 1) / to * to : v; }

QVEDSET *statementOf(const Sym *obj)
{
    auto *o = obj ? static_cast<const ObjInfo *>(obj->info) : nullptr;
    return o ? static_cast<QVEDSET *>(o->setStmt) : nullptr;
}

void writeStatementName(comp *c, const Sym *obj)
{
    auto *o = static_cast<const ObjInfo *>(obj->info);
    if (o && o->varName) qved_genCode(c, o->varNameLen, o->varName);
}

void statusCheck(comp *c)
{
    if (c->packageLang == VEXA_PackLang_YALD) GenByFormat(c, "if (_gcb->status != VEXA_OK) goto __done;\n");
}

// The place of every column of one statement in its row, and the row's
// length; false when a column cannot be placed.
bool layoutStatement(comp *c, QVEDSET *set)
{
    QVEDSET_TAB *t = set->tables;
    if (!t || !t->columns) return true;
    uint64_t offset = 0;
    uint32_t maxAlign = 1;
    int32_t lengths = 0, flags = 0;
    for (QVEDSET_COL *col = t->columns; col; col = col->next) {
        Sym *s = col->var;
        if (s->type == VEXA_TypeYALDChar || s->type == VEXA_TypeYALDBinary) {
            qved_cgPending(c, "strategy strings read by SET");
            return false;
        }
        if (!qved_alignReclen(c, s->sqltype, &offset, &maxAlign)) return false;
        s->flags &= ~VEXA_SYMF_NATIVEBIND;
        col->dataOffset = offset;
        col->dataLength = uint64_t(qved_in_dlen(s));
        offset += col->dataLength;
        if (!isDecimal(s->type)) qved_symSetIndSize(s);
        col->indSize = qved_in_indSize(s);
        if (col->indSize == 0)
            lengths++;
        else
            flags++;
    }
    uint64_t lengthAt = roundUp(offset, 8), flagAt = lengthAt + 8 * uint64_t(lengths);
    if (lengths) maxAlign = 8;
    for (QVEDSET_COL *col = t->columns; col; col = col->next) {
        Sym *s = col->var;
        if (col->indSize == 0) {
            col->indOffset = lengthAt;
            lengthAt += 8;
        } else {
            col->indOffset = flagAt++;
        }
        if ((s->flags & VEXA_SYMF_CIDSLENDIF) && (isText(s->type) || isBinary(s->type))) {
            // Said of the SET or MERGE that reads the column.
            const int32_t keptLine = c->line;
            c->line = set->line;
            qvedSymOutputErr(c, 0x817ff0ccu, s);
            c->line = keptLine;
            s->flags &= ~VEXA_SYMF_CIDSLENDIF;
        }
    }
    uint64_t length = roundUp(flagAt, maxAlign);
    if (length == 0) length = 1;
    if (length > 0x7fffffffull) {
        qvedOutputErr(c->vexa, kRecordTooLong);
        return false;
    }
    t->recordLength = uint32_t(length);
    return true;
}

// The lines that move one column of the row at base into its variable.
void scatterColumn(comp *c, const QVEDSET_COL *col)
{
    Sym *s = col->var;
    const unsigned long long data = col->dataOffset, ind = col->indOffset;
    const uint32_t t = s->type;
    GenUniqLabel(c, nullptr);
    if (isDecimal(t)) {
        GenByFormat(c, "ind = *(QVTSLEN *)(base+%llu);\n", ind);
        GenByFormat(c, "%I = ind > 0 ? %L : %M;\n", s, (int)t, (int)t);
        GenByFormat(c, "if (%I > 0)\n", s);
        GenByFormat(c, "  _chartodecsextround(%H,_gcb,base+%llu,ind/sizeof(char),", c, data);
        qved_genSymPrecisionScale(c, s);
        GenByFormat(c, ",&%N,&%I);\n", s, s);
        return;
    }
    if (isText(t) || isBinary(t)) {
        const bool nchar = t == VEXA_TypeString;
        const bool varying = (s->flags & VEXA_SYMF_VARYING) != 0;
        const unsigned long long max = (unsigned long long)s->length;
        GenByFormat(c, "ind = *(QVTSLEN *)(base+%llu);\n", ind);
        if (nchar) GenByFormat(c, "ind = ((ind <= 0) ? ind : ind/sizeof(QVChar));\n");
        if (!varying && !ansi(c) && !isBinary(t)) {
            // A missing text is read as blanks, in full.
            GenByFormat(c, "ind = ((ind == (-4) || ind >= %llu) ? %llu : (ind < 0) ? 0 : ind);\n", max, max);
        } else {
            GenByFormat(c, "ind = ((ind == (-4) || ind >= %llu) ? %llu : ind);\n", max, max);
        }
        GenByFormat(c, "if (ind > 0)\n");
        GenByFormat(c, "  _memcpy(%N->s, base+%llu, ind%s);\n", s, data, nchar ? "*sizeof(QVChar)" : "");
        if (varying) {
            GenByFormat(c, "%N->curlen = ind;\n", s);
            return;
        }
        GenByFormat(c, "%N->curlen = ((ind < 0) ? ind : %llu);\n", s, max);
        GenByFormat(c, "if (ind >= 0 && ind < %llu)\n", max);
        if (nchar)
          GenByFormat(c, "  _YALD_FT(%N->s+ind,32,%llu-ind);\n", s, max);
        else
          GenByFormat(c, "  _memset(%N->s+ind,%d,%llu-ind);\n", s,
                      isBinary(t) ? 0 : qved_blankchar(c->vexa->nls, s->cei), max);
        return;
    }
    if (s->flags & VEXA_SYMF_NATIVEBIND) {
        // Read in place: only a null's indicator becomes the program's code.
        GenByFormat(c, "if (%I <= 0)\n", s);
        GenByFormat(c, "  %I = %M;\n", s, (int)t);
        return;
    }
    // Numbers, dates and times: a flag byte, then the value when present.
    GenByFormat(c, "%I = *(int8_t *)(base+%llu);\n", s, ind);
    GenByFormat(c, "if (%I > 0)\n", s);
    GenByFormat(c, "  _memcpy(&%N,base+%llu,%d);\n", s, data, int(s->storsize));
    GenByFormat(c, "else\n");
    GenByFormat(c, "  %I = %M;\n", s, (int)t);
}

void scatterFunction(comp *c, QVEDSET *set, int number)
{
    QVEDSET_TAB *t = set->tables;
    if (!t || !t->columns) return;
    char name[32];
    std::snprintf(name, sizeof name, "__colscat%d", number);
    size_t n = std::strlen(name) + 1;
    t->colscatName = static_cast<char *>(set->pool->ops->Alloc(set->pool, n, 0));
    if (!t->colscatName) {
        qvedOutputErr(c->vexa, VEXA_MSG_NOMEM);
        qved_ljmp_comp(c, 0x817ff30au);
    }
    std::memcpy(t->colscatName, name, n);
    GenByFormat(c, "\n");
    GenByFormat(c, "void %s", name);
    GenByFormat(c, "(struct VEXAC_EXEC *_gcb, struct QVEDSET_TAB *tp, int tid,\n");
    GenByFormat(c, "char *prior_base, char *base, int missfill)\n");
    GenByFormat(c, "{\n");
    GenByFormat(c, "_pdvp _gpdv = (_gcb->pdv);\n");
    GenByFormat(c, "int8_t *__lindf = &_gpdv->_indf[0];\n");
    GenByFormat(c, "int8_t *__lind = &_gpdv->_ind[0];\n");
    GenByFormat(c, "QVTSLEN ind;\n");
    GenByFormat(c, "(void)tp; (void)tid; (void)prior_base; (void)missfill; (void)ind;\n");
    GenByFormat(c, "(void)__lindf; (void)__lind;\n");
    GenByFormat(c, "\n");
    for (QVEDSET_COL *col = t->columns; col; col = col->next) scatterColumn(c, col);
    GenByFormat(c, "}\n\n");
}

// A column read in place by block read: a number, date or time.
bool readInPlace(const Sym *s)
{
    const uint32_t t = s->type;
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble && !isDecimal(t)) || t == VEXA_TypeDate ||
           t == VEXA_TypeTime || t == VEXA_TypeTimeStamp;
}

// The one statement block read may serve, or null: the program has exactly
// one SET or MERGE, reads no thread, runs as a compiled module, and no
// column is an array element, a variable-information variable or a
// decimal (a decimal arrives as text and is converted).
QVEDSET *blockReadStatement(comp *c)
{
    VEXA_INT *v = c->vexa;
    VexaSetList *n = v->setObjects;
    if (!(c->flags & VEXAC_NATIVEBIND) || !n || n->next || v->threadSets || qved_cgCSource(c) ||
        qved_pfTest(v, VEXA_PF_NEO))
        return nullptr;
    QVEDSET *set = n->set;
    if (!set || (set->flags & QVEDSET_DECLAREDVAR) || !set->tables || !set->tables->columns) return nullptr;
    int inPlace = 0;
    for (QVEDSET_COL *col = set->tables->columns; col; col = col->next) {
        const Sym *s = col->var;
        if (s->arrays || (s->flags & VEXA_SYMF_VARINFO) || isDecimal(s->type) || col->indSize > 1) return nullptr;
        if (readInPlace(s)) inPlace++;
    }
    return inPlace ? set : nullptr;
}

// `struct _nativeBindPDV`: the row as the reader fills it, the numbers'
// values and flag bytes under their variables' names, every other byte
// covered by filler.
void writeRowStruct(comp *c, QVEDSET_TAB *t)
{
    struct Field {
        uint64_t at;
        uint64_t size;
        Sym *sym;
        bool indicator;
    };
    int32_t n = 0;
    for (QVEDSET_COL *col = t->columns; col; col = col->next)
        if (readInPlace(col->var)) n += 2;
    auto *fields = static_cast<Field *>(qved_alloc(c, c->pool, sizeof(Field) * size_t(n ? n : 1), QVM_ZERO));
    int32_t k = 0;
    for (QVEDSET_COL *col = t->columns; col; col = col->next) {
        if (!readInPlace(col->var)) continue;
        fields[k++] = Field{col->dataOffset, uint64_t(col->var->storsize), col->var, false};
        fields[k++] = Field{col->indOffset, 1, col->var, true};
    }
    // In offset order (few fields: insertion sort).
    for (int32_t i = 1; i < k; i++)
        for (int32_t j = i; j > 0 && fields[j].at < fields[j - 1].at; j--) {
            Field f = fields[j];
            fields[j] = fields[j - 1];
            fields[j - 1] = f;
        }
    GenByFormat(c, "struct _nativeBindPDV\n{\n");
    uint64_t at = 0;
    int gap = 0;
    for (int32_t i = 0; i < k; i++) {
        const Field &f = fields[i];
        if (f.at > at) GenByFormat(c, "  char __nbfill%d[%llu];\n", gap++, (unsigned long long)(f.at - at));
        if (f.indicator)
            GenByFormat(c, "  int8_t _ind%R;\n", f.sym);
        else
            GenByFormat(c, "  %T %R;\n", (int)f.sym->type, (int)VEXA_SymVar, f.sym);
        at = f.at + f.size;
    }
    if (t->recordLength > at)
        GenByFormat(c, "  char __nbfill%d[%llu];\n", gap, (unsigned long long)(t->recordLength - at));
    GenByFormat(c, "};\n");
    // The overlay and the reader's row must agree to the byte.
    GenByFormat(c, "typedef char __nbPDVsize[(sizeof(struct _nativeBindPDV) == %llu) ? 1 : -1];\n",
                (unsigned long long)t->recordLength);
}

} // namespace

extern "C" {

int qved_alignReclen(comp *c, int32_t sqltype, uint64_t *offset, uint32_t *maxAlign)
{
    uint32_t a = alignmentOf(sqltype);
    if (a == 0) {
        char text[96];
        int n = std::snprintf(text, sizeof text, "qved_alignReclen: unsupported qvtstype=%d / ctype=%d", sqltype,
                              qved_qvts2CType(sqltype));
        QVChar q[96];
        for (int i = 0; i < n && i < 95; i++) q[i] = QVChar(uint8_t(text[i]));
        qvedOutputErr(c->vexa, kUnsupportedAlign, n, q);
        return 0;
    }
    if (offset) *offset = roundUp(*offset, a);
    if (maxAlign && *maxAlign < a) *maxAlign = a;
    return 1;
}

void CreateBlockBindInfo(comp *c)
{
    c->flags &= ~VEXAC_NATIVEBIND;
    for (VexaSetList *n = c->vexa->setObjects; n; n = n->next)
        if (!layoutStatement(c, n->set)) qved_ljmp_comp(c, VEXA_GENERIC);
}

void GenNativeBindPDV(comp *c)
{
    // A data source's own row layout is asked of the reader of the
    // program's one SET statement; no source here delivers one, so the way
    // is given up unless the reader names a record length.
    QVEDSET *set = c->firstSetStmt ? blockReadStatement(c) : nullptr;
    auto *r = set ? static_cast<PELTO_INT *>(set->reader) : nullptr;
    int64_t length = 0;
    int32_t outlen = 0;
    if (!r || set->token != QVEDSET_TOKEN_SET ||
        !QVTS_PASSED(reinterpret_cast<PELTO_INT_HEAD *>(r)->m.GetStmtAttr(r, QVTS_ATTR_NATIVE_ROW_BIND_TYPE, &length,
                                                                          int32_t(sizeof length), &outlen)) ||
        length <= 0) {
        c->flags &= ~VEXAC_NATIVEBIND;
        return;
    }
    // A source that offers its own row: its column offsets are not read
    // here, so the row stays the generator's (block read).
    c->flags &= ~VEXAC_NATIVEBIND;
}

void GenBlockReadPDV(comp *c)
{
    QVEDSET *set = blockReadStatement(c);
    if (!set) {
        c->flags &= ~VEXAC_NATIVEBIND;
        return;
    }
    QVEDSET_TAB *t = set->tables;
    writeRowStruct(c, t);
    GenByFormat(c, "typedef struct _nativeBindPDV *_nbPDVp;\n\n");
    for (QVEDSET_COL *col = t->columns; col; col = col->next)
        if (readInPlace(col->var)) col->var->flags |= VEXA_SYMF_NATIVEBIND;
    c->flags |= VEXAC_NATIVEBIND;
}

void qved_layoutSetRows(comp *c)
{
    // Every statement's row is laid out; then the one statement of a
    // program that has one may be read in place.
    const bool one = (c->flags & VEXAC_NATIVEBIND) != 0;
    CreateBlockBindInfo(c);
    if (one) c->flags |= VEXAC_NATIVEBIND;
    GenNativeBindPDV(c);
    if (one) c->flags |= VEXAC_NATIVEBIND;
    GenBlockReadPDV(c);
}

void qved_genBoundInit(comp *c)
{
    if (!(c->flags & VEXAC_NATIVEBIND)) return;
    for (VexaSetList *n = c->vexa->setObjects; n; n = n->next)
        for (QVEDSET_TAB *t = n->set ? n->set->tables : nullptr; t; t = t->next)
            for (QVEDSET_COL *col = t->columns; col; col = col->next)
                if (col->var->flags & VEXA_SYMF_NATIVEBIND)
                    GenByFormat(c, "%I = %M;\n", col->var, (int)col->var->type);
}

int32_t GenColScatter(comp *c, QVEDSET *set)
{
    scatterFunction(c, set, ++c->scatterCount);
    return 0;
}

void qved_genColScatters(comp *c)
{
    c->scatterCount = 0;
    for (VexaSetList *n = c->vexa->setObjects; n; n = n->next) GenColScatter(c, n->set);
}

void qvedset_defineExterns(comp *c)
{
    if (qved_cgCSource(c)) return;
    // The statement and its input reach generated code by pointer only.
    GenByFormat(c, "struct QVEDSET;\nstruct QVEDSET_TAB;\n");
    qved_rtlDeclDef(c, "_nbdestset", reinterpret_cast<void *>(&qvedsetNBDestroy),
                    "static QVStatus (*%s)(struct VEXAC_EXEC*, struct QVEDSET*)");
    qved_rtlDeclDef(c, "_nbgetrow", reinterpret_cast<void *>(&qvedsetNBGetRow),
                    "static QVStatus (*%s)(struct VEXAC_EXEC *, void*)");
    qved_rtlDeclDef(c, "_nbgetrowslim", reinterpret_cast<void *>(&qvedsetNBGetRowSlim),
                    "static QVStatus (*%s)(struct VEXAC_EXEC *, void*)");
    qved_rtlDeclDef(c, "_nbinitset", reinterpret_cast<void *>(&qvedsetNBBind),
                    "static QVStatus (*%s)(struct VEXAC_EXEC *, void*, char**, void*)");
    GenByFormat(c, "\n");
}

void qved_genSetCall(comp *c, Stmt *s)
{
    Sym *obj = s->u.call.object;
    Sym *m = s->u.call.method;
    QVEDSET *set = statementOf(obj);
    static const QVChar getrow[] = {'_', 'g', 'e', 't', 'r', 'o', 'w', 0};
    static const QVChar destroy[] = {'_', 'd', 'e', 's', 't', 'r', 'o', 'y', 0};
    static const QVChar create[] = {'_', 'c', 'r', 'e', 'a', 't', 'e', 0};
    if (!set || !m) {
        GenUniqLabel(c, nullptr);
        return;
    }
    if (qvzseqn(m->name, m->namelen, create, 7)) {
        GenByFormat(c, "_gcb->status = _nbinitset(_gcb,");
        writeStatementName(c, obj);
        GenByFormat(c, (c->flags & VEXAC_NATIVEBIND) ? ",&_gpdv->_nbPDV," : ",NULL,");
        GenByFormat(c, "_gpdv->_pool);\n");
        statusCheck(c);
    } else if (qvzseqn(m->name, m->namelen, destroy, 8)) {
        // The epilogue ends its statements first: a reader that failed
        // skips the statements after it, never the epilogue's own end
        // (output buffers, objects, threads, the program's scope and pool).
        GenByFormat(c, "_gcb->status = _nbdestset(_gcb,");
        writeStatementName(c, obj);
        GenByFormat(c, ");\n");
        if (c->packageLang == VEXA_PackLang_YALD) GenByFormat(c, "if (_gcb->status != VEXA_OK) goto __epilogue;\n");
    } else if (qvzseqn(m->name, m->namelen, getrow, 7)) {
        GenByFormat(c, qvedsetUseSlim(set, c) ? "_gcb->status = _nbgetrowslim(_gcb," : "_gcb->status = _nbgetrow(_gcb,");
        writeStatementName(c, obj);
        GenByFormat(c, ");\n");
        statusCheck(c);
    }
    GenUniqLabel(c, nullptr);
}

} // extern "C"
