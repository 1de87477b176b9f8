// Whether an expression is used as one value or as a whole array where its
// place needs that.
#include "sema/typing/typing.h"

#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {


void scalarUse(comp *c, Expr *e)
{
    Expr *b = qved_bareExpr(e);
    if (!b || !(b->flags & VEXAC_EXPR_ARRAY))
        return;
    c->flags |= VEXAC_NOCODEGEN;
    Sym *s = b->kind == VEXAC_ExprArr ? b->u.sym : nullptr;
    if (!s) {
        qvedOutputErrLine(c, VEXA_MSG_WHOLE_ARRAY_USE, b->line);
        return;
    }
    // A non-array in an array reference was reported when it was typed.
    if (qved_symKindIsVariable(s->kind))
        return;
    qved_reportNotAVariable(c, b->line, s);
}

void wholeArray(comp *c, Expr *e)
{
    if (!e || (e->flags & VEXAC_EXPR_ARRAY))
        return;
    c->flags |= VEXAC_NOCODEGEN;
    if (e->kind != VEXAC_ExprScalar || !e->u.sym) {
        qvedOutputErrLine(c, VEXA_MSG_NOT_WHOLE_ARRAY, e->line);
        return;
    }
    Sym *s = e->u.sym;
    // An array named as a scalar was reported when it was typed.
    if (qved_symKindIsArray(s->kind))
        return;
    qvedOutputErrLineSym(c, qved_symKindIsVariable(s->kind) ? VEXA_MSG_NOT_AN_ARRAY_V
                                                    : VEXA_MSG_NOT_AN_ARRAY_K,
                         e->line, s);
}

} // namespace

extern "C" void ValueKindCheck(comp *c, Expr *e, int mode)
{
    if (mode == VEXA_VK_ARRAY)
        wholeArray(c, e);
    else
        scalarUse(c, e);
}
