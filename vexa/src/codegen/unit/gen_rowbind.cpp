/*
 * gen_rowbind.cpp - the rows of SET and MERGE statements: where each
 * result column lies in the row the reader fills (its data at an offset
 * aligned for its C type, then the 8-byte length indicators of the text,
 * binary and decimal columns, then the one-byte indicators of the others),
 * the column-scatter function of each statement that moves a row into the
 * program's variables, the statement's three calls and the runtime
 * entries they use.
 *
 * Every statement's variables stay in the program data vector: the row is
 * read through the scatter function, never overlaid in place.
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
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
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
// Columns whose indicator is a length (8 bytes) rather than a flag byte.
bool hasLength(uint32_t t) { return isText(t) || isBinary(t) || isDecimal(t); }

// The width of the text a decimal column delivers, or the byte size.
int64_t dataLength(const Sym *s)
{
    if (isDecimal(s->type) && s->kind == VEXA_SymVar && s->info)
        return static_cast<const DecimalInfo *>(s->info)->inlen;
    return s->storsize;
}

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
        col->dataLength = uint64_t(dataLength(s));
        offset += col->dataLength;
        if (hasLength(s->type)) {
            col->indSize = 0;
            lengths++;
        } else {
            col->indSize = 1;
            flags++;
        }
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

void qved_layoutSetRows(comp *c)
{
    c->flags &= ~VEXAC_NATIVEBIND;
    for (VexaSetList *n = c->vexa->setObjects; n; n = n->next)
        if (!layoutStatement(c, n->set)) qved_ljmp_comp(c, VEXA_GENERIC);
}

void qved_genColScatters(comp *c)
{
    int number = 0;
    for (VexaSetList *n = c->vexa->setObjects; n; n = n->next) scatterFunction(c, n->set, ++number);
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
        GenByFormat(c, "_gcb->status = _nbdestset(_gcb,");
        writeStatementName(c, obj);
        GenByFormat(c, ");\n");
        statusCheck(c);
    } else if (qvzseqn(m->name, m->namelen, getrow, 7)) {
        GenByFormat(c, qvedsetUseSlim(set, c) ? "_gcb->status = _nbgetrowslim(_gcb," : "_gcb->status = _nbgetrow(_gcb,");
        writeStatementName(c, obj);
        GenByFormat(c, ");\n");
        statusCheck(c);
    }
    GenUniqLabel(c, nullptr);
}

} // extern "C"
