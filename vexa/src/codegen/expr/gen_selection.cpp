/*
 * gen_selection.cpp - selection expressions: an if-chain over the WHEN
 * conditions, or a C switch over the selector's value, each assigning the
 * node's temporary from the chosen result or from OTHERWISE.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/expr/gen_selection.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/instr/instr.h"

namespace {

// The sentinel case of a null selector; no WHEN value can equal it.
constexpr int32_t kNullSelector = -2147483643;

// Null for a WHEN that has no result of its own; both generators then let it share the result of
// the next WHEN that has one.
Expr *resultOf(const WhenNode *w) { return static_cast<Expr *>(w->spare); }

// The temporary from a result: the result's instructions, then the
// assignment.
void assignResult(comp *c, Sym *t, Expr *result)
{
    GenLinearExpr(c, qved_exprInstrs(result));
    GenAssign(c, t, result, nullptr);
    GenByFormat(c, ";\n");
    GenUniqLabel(c, nullptr);
}

// The indicator test comes first, so a null condition counts as false and its value is not looked
// at.
void condition(comp *c, Expr *cond)
{
    Sym *s = qved_exprSymbol(cond);
    GenByFormat(c, "(%I >= 0 && ", s);
    qved_genOperand(c, cond);
    GenByFormat(c, ")");
}

} // namespace

extern "C" {

// Consecutive WHENs up to one with a result form a group, and each later group nests in the else
// of the one before. WHENs a and b sharing r1, then c with r2, give if(a || b) {r1} else { if(c)
// {r2} else { OTHERWISE } }, so groups is 2 and two braces are closed at the end.
void GenSelExprIf(comp *c, Expr *e)
{
    Sym *t = e->temp;
    if (!t) return;
    int groups = 0;
    const WhenNode *first = static_cast<WhenNode *>(e->right.ptr);
    while (first) {
        const WhenNode *last = first;
        while (last && !resultOf(last)) last = last->next;
        // Trailing WHENs with no result after them produce no code.
        if (!last) break;
        // These instructions must precede the if that reads their values. Every condition of the
        // group is therefore evaluated, while those of later groups run only inside the else.
        for (const WhenNode *w = first; w != last->next; w = w->next)
            if (w->when.expr) GenLinearExpr(c, qved_exprInstrs(w->when.expr));
        GenByFormat(c, "if(");
        const char *sep = "";
        for (const WhenNode *w = first; w != last->next; w = w->next) {
            if (!w->when.expr) continue;
            GenByFormat(c, "%s", sep);
            condition(c, w->when.expr);
            sep = "\n   || ";
        }
        GenByFormat(c, ")\n  {\n");
        c->indent += 4;
        assignResult(c, t, resultOf(last));
        c->indent -= 4;
        GenByFormat(c, "  }\n");
        GenByFormat(c, "else {");
        GenByFormat(c, "\n");
        groups++;
        first = last->next;
    }
    if (groups) c->indent += 4;
    if (e->args.expr) assignResult(c, t, e->args.expr);
    if (groups) c->indent -= 4;
    for (int i = 0; i < groups; i++) GenByFormat(c, "}\n");
    e->flags |= VEXAC_EXPR_NOSEMI;
}

void GenSelExprSwitch(comp *c, Expr *e)
{
    Sym *t = e->temp;
    Expr *selector = e->left.expr;
    if (!t || !selector) return;
    // A null selector takes the sentinel value, matches no case and so reaches default.
    GenByFormat(c, "switch(%I < 0 ? %d : ", qved_exprSymbol(selector), kNullSelector);
    qved_genOperand(c, selector);
    GenByFormat(c, ")\n");
    c->indent += 2;
    GenByFormat(c, "{\n");
    c->indent += 2;
    for (const WhenNode *w = static_cast<WhenNode *>(e->right.ptr); w; w = w->next) {
        // A WHEN flagged as repeated gets no label, because C rejects two equal case labels in a
        // switch.
        if (!(w->flags & VEXAC_WHEN_REPEATED) && w->when.expr) {
            GenByFormat(c, "case ");
            qved_genOperand(c, w->when.expr);
            GenByFormat(c, ":\n");
        }
        // Without a break, this label falls through to the next WHEN's code.
        if (!resultOf(w)) continue;
        c->indent += 2;
        assignResult(c, t, resultOf(w));
        GenByFormat(c, "break;\n");
        c->indent -= 2;
    }
    GenByFormat(c, "default:\n");
    c->indent += 2;
    // With no OTHERWISE, default leaves the temporary unassigned.
    if (e->args.expr) assignResult(c, t, e->args.expr);
    GenByFormat(c, "break;\n");
    c->indent -= 4;
    GenByFormat(c, "}\n");
    c->indent -= 2;
    e->flags |= VEXAC_EXPR_NOSEMI;
}

} // extern "C"
