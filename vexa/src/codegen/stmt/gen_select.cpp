/*
 * gen_select.cpp - SELECT as a C switch over integer constants, or, in the
 * general form, as a chain of if and else over the WHEN conditions.
 *
 * A null or missing select value matches no WHEN; without OTHERWISE the
 * statement then does nothing.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "host/identifiers/identifiers_syms.h"

namespace {

// The value no integer WHEN may have: a null select value switches to it.
constexpr int32_t kNoValue = int32_t(0x80000005u);

void body(comp *c, Stmt *list)
{
    c->indent += 2;
    qved_genStmt(c, list);
    c->indent -= 2;
}

void switchForm(comp *c, Stmt *s)
{
    Expr *selector = s->u.select.selector;
    GenByFormat(c, "switch(%I < 0 ? %d : ", qved_exprSymbol(selector), kNoValue);
    qved_genCondValue(c, selector, 0);
    GenByFormat(c, ")\n");
    GenByFormat(c, "{\n");
    for (WhenNode *w = s->u.select.whens; w; w = w->next) {
        // A repeated value gets no label: its statements follow the
        // earlier clause's and never run.
        if (!(w->flags & VEXAC_WHEN_REPEATED) && w->when.expr) {
            GenByFormat(c, "case ");
            qved_genCondValue(c, w->when.expr, 0);
            GenByFormat(c, ":\n");
        }
        // A clause without statements falls through to the next one's.
        body(c, w->stmts);
        if (w->stmts || !w->next) {
            c->indent += 2;
            GenByFormat(c, "break;\n");
            c->indent -= 2;
        }
    }
    if (s->u.select.otherwise) {
        GenByFormat(c, "default:\n");
        body(c, s->u.select.otherwise);
        c->indent += 2;
        GenByFormat(c, "break;\n");
        c->indent -= 2;
    }
    GenByFormat(c, "}\n");
}

// One WHEN condition of the chain: "%I >= 0 && value", or its truth in line.
void whenTest(comp *c, Expr *e)
{
    if (qved_condInline(c, e, qved_exprInstrs(e))) {
        qved_genCondTruth(c, e);
        return;
    }
    GenByFormat(c, "%I >= 0 && ", qved_exprSymbol(e));
    qved_genCondValue(c, e, 0);
}

void generalForm(comp *c, Stmt *s)
{
    int32_t opened = 0;
    WhenNode *w = s->u.select.whens;
    while (w) {
        // A run of clauses without statements ends at the next clause
        // with statements (or at the end): any of their conditions runs
        // those statements.
        WhenNode *last = w;
        while (!last->stmts && last->next) last = last->next;
        for (WhenNode *n = w;; n = n->next) {
            if (n->when.expr && !qved_condInline(c, n->when.expr, qved_exprInstrs(n->when.expr)))
                GenLinearExpr(c, qved_exprInstrs(n->when.expr));
            if (n == last) break;
        }
        GenByFormat(c, "if(");
        if (w == last) {
            if (w->when.expr) whenTest(c, w->when.expr);
        } else {
            for (WhenNode *n = w;; n = n->next) {
                GenByFormat(c, "(");
                if (n->when.expr) whenTest(c, n->when.expr);
                GenByFormat(c, ")");
                if (n == last) break;
                GenByFormat(c, "||");
            }
        }
        GenByFormat(c, ")\n");
        GenByFormat(c, "{\n");
        body(c, last->stmts);
        GenByFormat(c, "}\n");
        w = last->next;
        if (w) {
            GenByFormat(c, "else /* # %d */\n", ++opened);
            GenByFormat(c, "{\n");
        }
    }
    if (s->u.select.otherwise) {
        // Without any WHEN the OTHERWISE list always runs.
        if (s->u.select.whens) GenByFormat(c, "else\n");
        GenByFormat(c, "{\n");
        body(c, s->u.select.otherwise);
        GenByFormat(c, "}\n");
    }
    for (int32_t k = opened; k >= 1; k--) GenByFormat(c, "} /* # %d */\n", k);
}

} // namespace

extern "C" void qved_genSelectStmt(comp *c, Stmt *s)
{
    qved_genStmtInstrs(c, s);
    if ((s->u.select.formFlags & VEXAC_SEL_GENERAL) || !s->u.select.selector)
        generalForm(c, s);
    else
        switchForm(c, s);
}
