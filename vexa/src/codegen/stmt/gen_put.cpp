/*
 * gen_put.cpp - the PUT statement as one call of "_put": per item a
 * directive text (a wide literal), its length, and the typed values its
 * directives consume; a null text ends the list.
 */
#include <cstring>
#include <string>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "core/arrayrec.h"
#include "sema/symtab.h"

namespace {

bool isLiteral(const Sym *s) { return s && s->kind == VEXA_SymLiteral; }

// A variable's name as written, copied where the run can still read it.
const QVChar *nameForRun(comp *c, const Sym *s, int32_t &len)
{
    const QVChar *text = s->wname ? s->wname : s->name;
    len = s->wname ? s->wnamelen : s->namelen;
    QVPool *pool = c->vexa->execPool ? c->vexa->execPool : c->vexa->pool;
    auto *copy = static_cast<QVChar *>(qved_alloc(c, pool, size_t(len + 1) * sizeof(QVChar), QVM_ZERO));
    std::memcpy(copy, text, size_t(len) * sizeof(QVChar));
    return copy;
}

// The subscripts of an array element item, or null.
ExprList *subscripts(Expr *item)
{
    Expr *e = qved_bareExpr(item);
    return e && e->kind == VEXAC_ExprArr ? e->left.list : nullptr;
}

// The variable an item is named by: the scalar, or an element's array.
Sym *namedSymbol(Expr *item)
{
    Sym *s = qved_exprScalar(item);
    return s ? s : qved_exprArray(item);
}

const ArrayBound *firstBound(Expr *item)
{
    Sym *a = qved_exprArray(item);
    auto *rec = a ? static_cast<const ArrayRec *>(a->info) : nullptr;
    return rec ? rec->bounds : nullptr;
}

bool delimited(const Expr *item, bool more)
{
    const Expr *f = item->putClose;
    return more && (!f || (f->flags & VEXAC_EXPR_FMT_DELIM) || (item->flags & VEXAC_EXPR_NAME));
}

// The directive text of one item and its length.
void directive(comp *c, Expr *item, Sym *named, bool more)
{
    int32_t length = 0;
    GenByFormat(c, "(QVChar *)%{");
    if (item->flags & VEXAC_EXPR_NAME) {
        if (qved_cgCSource(c) && named) {
            GenByFormat(c, "%R", named);
            length += named->namelen;
        } else {
            GenByFormat(c, "%%s");
            length += 2;
        }
        // An element: its subscripts as written, "[%d,%d]".
        if (qved_exprArray(item)) {
            GenByFormat(c, "[");
            length += 1;
            bool first = true;
            for (ExprList *n = subscripts(item); n; n = n->next) {
                GenByFormat(c, first ? "%%d" : ",%%d");
                length += first ? 2 : 3;
                first = false;
            }
            GenByFormat(c, "]");
            length += 1;
        }
        GenByFormat(c, "=");
        length += 1;
    }
    const Expr *f = item->putClose;
    const char *letter = f ? ((f->flags & VEXAC_EXPR_FMT_BINOUT) ? "%u" : "%t") : FormatForType(item->type);
    GenByFormat(c, "%s", letter ? letter : "");
    length += letter ? int32_t(std::strlen(letter)) : 0;
    if (delimited(item, more)) {
        GenByFormat(c, " ");
        length += 1;
    }
    GenByFormat(c, "%}, %d, ", length);
}

// The value of a bare operand as a pointer or a number.
void scalarValue(comp *c, Expr *item, Sym *s)
{
    if (s && isLiteral(s) && qved_cgIsString(s->type) && s->info)
        GenByFormat(c, "%V", static_cast<Sym *>(s->info));
    else if (s && qved_cgIsString(s->type) && qved_symIsMiss(s->name, s->namelen) && isLiteral(s))
        GenByFormat(c, "_gcb->missing");
    else if (s)
        GenByFormat(c, "%A", s);
    else
        GenExpr(c, item);
}

// The calls of one PUT statement.  A line of many items is built a few
// items a call (so that no call has more arguments than a C compiler
// takes) in a string of the statement's own, each call starting from the
// text so far; the last call writes the line.
struct PutCalls {
    int32_t total; // items of the line
    int32_t done;  // items written so far
    bool parts;    // whether the line is built in parts
};

constexpr int32_t kPutItemsPerCall = 16;

void putCall(comp *c, const PutCalls &pc)
{
    bool last = pc.total - pc.done <= kPutItemsPerCall;
    GenByFormat(c, "_put(%H,_gcb,%s,\n", c, pc.parts && !last ? "&_putpart" : "NULL");
    if (pc.parts && pc.done > 0) GenByFormat(c, "(QVChar *)%{%%t%}, 2, &_putpart,\n");
}

PutCalls putOpen(comp *c, int32_t total)
{
    PutCalls pc{total, 0, total > kPutItemsPerCall && !qved_cgCSource(c)};
    if (pc.parts) {
        GenByFormat(c, "{\n");
        GenByFormat(c, "struct VEXAC_STRING _putpart = { 0, 0x7fffffff, 0, 0, _gpdv->_pool, %d, %H, _gcb };\n",
                    QV_CEI_UTF32, c);
    }
    if (qved_cgCSource(c))
        GenByFormat(c, "_put(\n");
    else
        putCall(c, pc);
    c->indent += 2;
    return pc;
}

void putBeforeItem(comp *c, PutCalls &pc)
{
    if (pc.parts && pc.done > 0 && pc.done % kPutItemsPerCall == 0) {
        GenByFormat(c, "NULL);\n");
        putCall(c, pc);
    }
    pc.done++;
}

void putClose(comp *c, const PutCalls &pc)
{
    GenByFormat(c, "NULL);\n");
    c->indent -= 2;
    if (pc.parts) {
        GenByFormat(c, "_freestr(&_putpart);\n");
        GenByFormat(c, "}\n");
    }
}

// The variables PUT _ALL_ writes, with their directive letters: the scalar
// and string variables.
const char *putAllLetter(Sym *v)
{
    uint32_t t = v->type;
    bool varying = t == VEXA_TypeCharStringVar || t == VEXA_TypeStringVar || t == VEXA_TypeBinaryVar;
    const char *letter = varying ? "%%TYPE-ERROR%%" : FormatForType(t);
    if (!qvedSymIsaVariable(v) || !(qved_cgIsScalar(t) || qved_cgIsString(t)) || !letter) return nullptr;
    return letter;
}

} // namespace

extern "C" {

void emitPutArgVal(comp *c, Expr *item)
{
    Sym *scalar = qved_exprScalar(item), *temp = qved_exprTemp(item);
    Sym *named = namedSymbol(item);
    if ((item->flags & VEXAC_EXPR_NAME) && !qved_cgCSource(c) && named) {
        int32_t len = 0;
        const QVChar *name = nameForRun(c, named, len);
        GenByFormat(c, "%p,(QVStrSize)%d,", const_cast<QVChar *>(name), len);
    }
    // A named element's subscripts: the 0-based index plus the lower bound.
    if (item->flags & VEXAC_EXPR_NAME) {
        const ArrayBound *b = firstBound(item);
        for (ExprList *n = subscripts(item); n && b; n = n->next, b = b->next) {
            Sym *t = qved_putSubscript(n);
            if (t) GenByFormat(c, "%V+%d, %I,", t, int(b->low), t);
        }
    }
    if (item->putClose) {
        Sym *f = qved_exprSymbol(item->putClose);
        if (f) GenByFormat(c, "%V", f);
        return;
    }
    uint32_t t = qved_cgStringBase(item->type);
    if (t == VEXA_TypeCharString || t == VEXA_TypeString || t == VEXA_TypeBinary) {
        Sym *s = temp ? temp : (isLiteral(scalar) && scalar->info) ? static_cast<Sym *>(scalar->info) : scalar;
        if (!s) return;
        GenByFormat(c, "%V->s,(QVStrSize)%V->curlen", s, s);
        Sym *own = scalar ? scalar : named ? named : s;
        if (t == VEXA_TypeCharString) GenByFormat(c, ",%d", int(own->cei));
        return;
    }
    if (qved_cgIsStrategy(t)) {
        if (temp)
            GenByFormat(c, "%A", temp);
        else
            scalarValue(c, item, scalar);
        return;
    }
    if (qved_cgIsScalar(t)) {
        if (qved_cgIsDecimal(t)) {
            qved_genPrecisionScale(c, item);
            GenByFormat(c, ",");
        }
        // A number is passed by value even for a missing literal: its
        // indicator says it is missing.
        Sym *s = temp ? temp : scalar;
        if (s) GenByFormat(c, "%A,%I", s, s);
    }
}

Sym *qved_putSubscript(ExprList *n)
{
    Expr *e = n ? n->expr : nullptr;
    return !e ? nullptr : e->temp ? e->temp : qved_exprSymbol(e);
}

void qved_genPutItem(comp *c, Expr *item, bool more)
{
    directive(c, item, namedSymbol(item), more);
    emitPutArgVal(c, item);
    GenByFormat(c, ",\n");
}

void PutStmt(comp *c, Stmt *s)
{
    ExprList *items = s->u.put.items;
    if (!items) {
        // PUT _ALL_: every variable of the global scope.
        htbl_itr it;
        int32_t total = 0;
        for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it))
            if (putAllLetter(it.cur)) total++;
        PutCalls pc = putOpen(c, total);
        bool first = true;
        for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
            Sym *v = it.cur;
            uint32_t t = v->type;
            const char *letter = putAllLetter(v);
            if (!letter) continue;
            putBeforeItem(c, pc);
            bool value = t != VEXA_TypeCharStringVar && t != VEXA_TypeStringVar && t != VEXA_TypeBinaryVar;
            int32_t len = 0;
            const QVChar *name = nameForRun(c, v, len);
            GenByFormat(c, "(QVChar *)%{%s%%s=%s%}, %d,", first ? "" : " ", letter, first ? 5 : 6);
            GenByFormat(c, " %p,(QVStrSize)%d, ", const_cast<QVChar *>(name), len);
            if (value) {
                if (qved_cgIsDecimal(t)) {
                    qved_genSymPrecisionScale(c, v);
                    GenByFormat(c, ",%A, %I", v, v);
                } else if (qved_cgIsScalar(t)) {
                    GenByFormat(c, "%A, %I", v, v);
                } else if (t == VEXA_TypeCharString) {
                    GenByFormat(c, "%V->s,(QVStrSize)%V->curlen,%d", v, v, int(v->cei));
                } else if (t == VEXA_TypeString || t == VEXA_TypeBinary) {
                    GenByFormat(c, "%V->s,(QVStrSize)%V->curlen", v, v);
                } else {
                    GenByFormat(c, "%A", v);
                }
            }
            GenByFormat(c, ",\n");
            first = false;
        }
        putClose(c, pc);
        GenUniqLabel(c, nullptr);
        return;
    }
    qved_genStmtInstrs(c, s);
    int32_t total = 0;
    for (ExprList *n = items; n; n = n->next)
        if (n->expr) total++;
    PutCalls pc = putOpen(c, total);
    for (ExprList *n = items; n; n = n->next) {
        Expr *item = n->expr;
        if (!item) continue;
        putBeforeItem(c, pc);
        qved_genPutItem(c, item, n->next != nullptr);
    }
    putClose(c, pc);
    GenUniqLabel(c, nullptr);
}

} // extern "C"
