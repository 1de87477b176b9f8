/*
 * gen_put_array.cpp - PUT of a whole array: the loop over its elements
 * (every dimension counted from 0, the first outermost), each element put
 * into a string, and the strings joined into the item's text, one blank
 * between elements unless the item's format forbids it.
 */
#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"

namespace {


// The i-th argument of a call (0: the call's result), or null.
Expr *argument(Expr *call, int i)
{
    ArgNode *a = call && call->u.func ? call->u.func->args : nullptr;
    for (; a && i > 0; i--) a = a->next;
    return a ? a->expr : nullptr;
}

ExprList *subscripts(Expr *x)
{
    x = qved_bareExpr(x);
    return x && x->kind == VEXAC_ExprArr ? x->left.list : nullptr;
}

const ArrayRec *arrayOf(Expr *x)
{
    Sym *a = qved_exprArray(x);
    return a ? static_cast<const ArrayRec *>(a->info) : nullptr;
}

// A parameter array whose element count is known only at run time.
bool runTimeCount(Sym *a, const ArrayRec *rec)
{
    return a && a->kind == VEXA_SymParmArr && (rec->flags & VEXA_ARRF_NOBNDS);
}

// The loop variable of one subscript: the subscript's own symbol.
Sym *loopIndex(ExprList *n) { return n && n->expr ? qved_exprSymbol(n->expr) : nullptr; }

bool separated(const Expr *x)
{
    const Expr *f = x->putClose;
    return !f || (f->flags & VEXAC_EXPR_FMT_DELIM) || (x->flags & VEXAC_EXPR_NAME);
}

} // namespace

extern "C" {

void qved_genPutLoopOpen(comp *c, Expr *call)
{
    Expr *x = argument(call, 1);
    Sym *a = qved_exprArray(x);
    const ArrayRec *rec = arrayOf(x);
    if (!rec) return;
    const ArrayBound *b = rec->bounds;
    for (ExprList *n = subscripts(x); n && b; n = n->next, b = b->next) {
        // The loop runs the subscript as written, from the lower bound to
        // the upper one; the element read rebases it.
        Sym *t = loopIndex(n);
        if (!t) continue;
        GenByFormat(c, "for(%N=%d, %I=%L; %N<=(", t, int(b->low), t, int(t->type), t);
        if (runTimeCount(a, rec))
            qved_genNumelemName(c, a);
        else
            GenByFormat(c, "%d", int(b->high));
        GenByFormat(c, "); ++%N)\n", t);
        c->indent += 2;
    }
    GenByFormat(c, "{\n");
    c->indent += 2;
}

void qved_genPutArray(comp *c, Expr *call)
{
    Expr *result = argument(call, 0), *x = argument(call, 1), *format = argument(call, 2);
    if (!x) return;
    Sym *target = qved_exprSymbol(result);
    Expr *own = x->putClose;
    x->putClose = format;
    GenByFormat(c, "_put(");
    c->indent += 2;
    if (!qved_cgCSource(c)) {
        if (target)
            GenByFormat(c, "%H,_gcb,%N,\n", c, target);
        else
            GenByFormat(c, "%H,_gcb,NULL,\n", c);
    }
    qved_genPutItem(c, x, false);
    GenByFormat(c, "NULL);\n");
    c->indent -= 2;
    x->putClose = own;
    // The name is printed with every element, not again for the whole;
    // the element's own format, once used, is marked as delimited.
    x->flags &= ~VEXAC_EXPR_NAME;
    if (format) format->flags |= VEXAC_EXPR_FMT_DELIM;
}

void qved_genPutLoopClose(comp *c, Expr *call)
{
    Sym *line = qved_exprSymbol(argument(call, 0)), *work = qved_exprSymbol(argument(call, 1));
    Expr *x = argument(call, 2);
    Sym *element = qved_exprSymbol(argument(call, 3));
    const ArrayRec *rec = arrayOf(x);
    if (!line || !work || !element || !rec) return;
    // Every element but the first joins the line after a separator; both
    // are appended in place, so a line of n elements costs O(n), not a
    // copy of the whole line for each element.
    GenByFormat(c, "if (");
    bool first = true;
    const ArrayBound *b = rec->bounds;
    for (ExprList *n = subscripts(x); n && b; n = n->next, b = b->next) {
        Sym *t = loopIndex(n);
        if (!t) continue;
        GenByFormat(c, first ? "%N!=%d" : " || %N!=%d", t, int(b->low));
        first = false;
    }
    GenByFormat(c, ")\n  {\n");
    if (separated(x))
        GenByFormat(c, "    _strcat(%V, &__blankStr, %V);\n", line, line);
    GenByFormat(c, "    _strcat(%V, %V, %V);\n", line, element, line);
    GenByFormat(c, "  }\nelse\n");
    GenByFormat(c, "  _strmov(%V, %V);\n", element, line);
    c->indent -= 2;
    GenByFormat(c, "}\n");
    c->indent -= 2 * int(rec->ndims);
    // After the loops every subscript is null (or missing).
    Sym *firstSub = nullptr;
    for (ExprList *n = subscripts(x); n; n = n->next) {
        Sym *t = loopIndex(n);
        if (!t) continue;
        if (!firstSub) firstSub = t;
        GenByFormat(c, "%I=", t);
    }
    if (firstSub) GenByFormat(c, "%M;\n", int(firstSub->type));
}

} // extern "C"
