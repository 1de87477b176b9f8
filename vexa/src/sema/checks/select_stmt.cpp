// SELECT: integer WHEN values are kept in a value set (a repeated one is
// marked); any other WHEN turns every WHEN into a condition.
#include "sema/checks/checks.h"

#include "sema/typing/typing.h"
#include "sema/typing/value_set.h"

extern "C" void SelectStmt(comp *c, Stmt *s)
{
    auto &sel = s->u.select;
    Expr *selector = sel.selector;
    int general = selector == nullptr;
    QVEAA *set = nullptr;
    if (selector) {
        WalkExpr(c, selector);
        set = qved_selectorValueSet(c, selector, s->line, VEXA_MSG_SELECT_VALUES);
        general = set == nullptr;
    }
    for (WhenNode *w = sel.whens; w; w = w->next) {
        qved_whenEnter(c, w, set, &general);
        qved_walkStmtList(c, w->stmts);
    }
    qved_valueSetDestroy(set);
    qved_walkStmtList(c, sel.otherwise);
    if (!general)
        return;
    sel.formFlags |= VEXAC_SEL_GENERAL;
    for (WhenNode *w = sel.whens; w; w = w->next)
        if (w->when.expr)
            w->when.expr = qved_whenCondition(c, w->when.expr, selector, w->when.expr->method);
}
