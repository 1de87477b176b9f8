// The columns each SET and MERGE statement reads.  A statement's reader is
// prepared while the statement is parsed, before the rest of the program is
// known, so it first selects every column of its inputs.  Once the whole
// program is checked, each data column whose variable the program can never
// observe is left unread: the data source then neither reads, sorts nor
// sends it.  The variable stays declared with its type and its place in the
// row, so nothing else moves; its value is simply never filled in.
//
// A variable is observed when the program references it anywhere (any
// statement or expression, in any method; arrays and variable lists mark
// their members as well), when it reaches an output table or the rows
// handed back to the caller (each output's own KEEP=, DROP= and RENAME=
// already applied to its column set), or when the WHERE text names it.  BY
// keys and the reader's flag columns (FIRST., LAST., IN=, INDSNAME=,
// INDSNUM=) are always read.  Whatever takes variables without naming them
// makes every column observed: PUT _ALL_, the debugger, statement trace, C
// source units, thread programs and thread sets (they hand the record on),
// packages compiled or used (their objects can take variables by name at
// run time), scoring runs, and in-database runs (the reader keeps every
// column itself when it hands its statement to the data source).
#include "driver/set/qvedset_columns.h"

#include <qvkernel/containers/qveavl.h>

#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "core/sym.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"
#include "sema/validate/columns.h"
#include "sema/walk/walk.h"

namespace {

const PELTO_METHODS &methodsOf(void *reader) { return static_cast<PELTO_INT_HEAD *>(reader)->m; }

uint32_t putAllFound(Stmt *s, visitor *v)
{
    if (s->kind == VEXAC_StmtPut && s->u.put.items == nullptr)
        *static_cast<bool *>(v->payload) = true;
    return 0;
}

// Expressions are passed over: only statements are looked at.
uint32_t skipExpression(Expr *, visitor *) { return 1; }

bool hasPutAll(comp *c)
{
    bool found = false;
    visitor v{};
    v.stmtPre = putAllFound;
    v.exprCustom = skipExpression;
    v.payload = &found;
    qved_VisitStmtRange(c->firstStmt, nullptr, &v);
    return found;
}

// An object that is not one of the compiler's own (the program's own
// object, the SET and MERGE statement objects): a package's.
bool usesObjects(comp *c)
{
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        const Sym *s = it.cur;
        if (s->type != VEXA_TypeObj || s == c->thisSym)
            continue;
        const auto *o = static_cast<const ObjInfo *>(s->info);
        if (!o || !o->setStmt)
            return true;
    }
    return false;
}

// Whether some means the program has can observe every variable at once.
bool everyColumnObserved(comp *c)
{
    VEXA_INT *v = c->vexa;
    return qved_pfTest(v, VEXA_PF_CSOURCE) || qved_pfTest(v, VEXA_PF_TRACE) || qved_pfTest(v, VEXA_PF_PACKAGE) ||
           qved_pfTest(v, VEXA_PF_EP) ||
           v->debug != nullptr || v->threadName != nullptr || v->threadProgram != nullptr ||
           v->threadSets != nullptr || v->packageFullName != nullptr || hasPutAll(c) || usesObjects(c);
}

// Whether the variable is a column of an output that keeps its rows; an
// output without a column set observes everything.
bool reachesOutput(comp *c, const Sym *var)
{
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next) {
        const VEXAC_TABLE_INT *out = info->out;
        if (!out || out->role == VEXA_TROLE_NULL)
            continue;
        auto *set = static_cast<QVEAVL *>(out->columns);
        if (!set)
            return true;
        for (auto *n = static_cast<VexaColumnNode *>(set->ops->First(set)); n;
             n = static_cast<VexaColumnNode *>(n->next))
            if (n->sym == var)
                return true;
    }
    return false;
}

bool isWordChar(QVChar ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch > 0x7f;
}

// Whether a word of the WHERE text (a bare word, or a name in double
// quotes) is the name.
bool namedInWhere(const QVEDSET *set, const QVChar *name, int64_t len)
{
    const QVChar *w = set->where;
    const int64_t n = set->whereLen;
    for (int64_t i = 0; w && i < n;) {
        if (w[i] == '"') {
            int64_t j = i + 1;
            while (j < n && w[j] != '"')
                j++;
            if (qvzsCompareNorm(w + i + 1, j - i - 1, name, len))
                return true;
            i = j + 1;
        } else if (isWordChar(w[i])) {
            int64_t j = i;
            while (j < n && isWordChar(w[j]))
                j++;
            if (qvzsCompareNorm(w + i, j - i, name, len))
                return true;
            i = j;
        } else {
            i++;
        }
    }
    return false;
}

bool observed(comp *c, const QVEDSET *set, const QVEDSET_COL *col, const PELTO_COLINFO *ci)
{
    const Sym *s = col->var;
    if (ci->flav != PELTO_COLFLAV_DATA)
        return true;
    if (s->flags & (VEXA_SYMF_REFD | VEXA_SYMF_LVAL | VEXA_SYMF_VARINFO) || s->arrays)
        return true;
    if (namedInWhere(set, s->name, s->namelen) || namedInWhere(set, ci->clientname, ci->clientnameLen))
        return true;
    return reachesOutput(c, s);
}

} // namespace

extern "C" QVStatus qvedsetChooseColumns(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (!v || !v->setObjects || everyColumnObserved(c))
        return 0;
    for (VexaSetList *n = v->setObjects; n; n = n->next) {
        QVEDSET *set = n->set;
        QVEDSET_TAB *first = set ? set->tables : nullptr;
        if (!first || !set->reader)
            continue;
        auto *r = static_cast<PELTO_INT *>(set->reader);
        const PELTO_METHODS &m = methodsOf(r);
        bool any = false;
        for (const QVEDSET_COL *col = first->columns; col; col = col->next) {
            const PELTO_COLINFO *ci = m.ColumnInfo(r, uint32_t(col->number));
            if (!ci || observed(c, set, col, ci))
                continue;
            if (!QVTS_PASSED(m.SetStmtAttr(r, PELTO_ATTR_UNREAD_COLUMN, uint64_t(col->number), QVTS_IS_UINTEGER)))
                return 2;
            any = true;
        }
        if (any && !QVTS_PASSED(m.SetStmtAttr(r, PELTO_ATTR_COLUMNS_CHOSEN, 0, QVTS_IS_UINTEGER))) {
            qvedOutputErr(v, 0x817ff3dfu, set->line, qved_getKeywordByToken(int32_t(set->token)), 0u);
            return 2;
        }
    }
    return 0;
}
