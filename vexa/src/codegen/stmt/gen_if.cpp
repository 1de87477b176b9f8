/*
 * gen_if.cpp - IF and the subsetting IF as a C if, and the value of a
 * condition that IF, SELECT and the loop tests share.
 *
 * A condition is true when its indicator is not negative (neither null nor
 * missing) and its value is not zero: a null condition is false.  A
 * comparison of plain numbers (or AND/OR of such) is tested in line from
 * its operands' values and indicators, with no temporary.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/unit/gen_types.h"
#include "host/identifiers/identifiers_syms.h"

namespace {

// The nodes of a condition written in line: few enough for a fixed record.
constexpr uint32_t kMaxInlineNodes = 16;

struct InlineNodes {
    Expr *nodes[kMaxInlineNodes];
    uint32_t count;
};

bool comparison(uint32_t op) { return op >= VEXAC_ExprGt && op <= VEXAC_ExprEqEq; }

// A variable or literal of a binary, integer or floating type: compared by
// the numeric macro, not a runtime call.
bool plainNumber(const Expr *e)
{
    if (!e || e->kind != VEXAC_ExprScalar || !e->u.sym) return false;
    uint32_t t = e->u.sym->type;
    return t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble && !qved_cgIsDecimal(t) && !qved_cgIsDecimal(e->type);
}

// A parenthesis around a condition changes nothing of its test.
Expr *unparen(Expr *e)
{
    while (e && e->kind == VEXAC_ExprParen) e = e->u.expr;
    return e;
}

bool logical(const Expr *e)
{
    return e && e->kind == VEXAC_ExprBinOp && (comparison(e->u.op) || e->u.op == VEXAC_ExprAnd || e->u.op == VEXAC_ExprOr);
}

// "X ^= 0" over a comparison, AND or OR X (a WHEN without a select value):
// X's indicator is null or present, so the test is X's own truth.
Expr *truthOfNotZero(comp *c, Expr *e)
{
    if (e->u.op != VEXAC_ExprNe) return nullptr;
    Expr *r = e->right.expr, *l = unparen(e->left.expr);
    if (!r || r->kind != VEXAC_ExprScalar || r->u.sym != c->lit0 || !logical(l)) return nullptr;
    return l;
}

// A comparison of plain numbers, or AND/OR of such: its nodes collected.
bool collectInline(comp *c, Expr *e, InlineNodes *in)
{
    e = unparen(e);
    if (!logical(e) || !e->temp || (e->flags & VEXAC_EXPR_TEMPVALID)) return false;
    if (in->count == kMaxInlineNodes) return false;
    in->nodes[in->count++] = e;
    uint32_t op = e->u.op;
    if (Expr *x = truthOfNotZero(c, e)) return collectInline(c, x, in);
    if (comparison(op)) return plainNumber(e->left.expr) && plainNumber(e->right.expr);
    return collectInline(c, e->left.expr, in) && collectInline(c, e->right.expr, in);
}

bool inTree(const InlineNodes *in, const Expr *e)
{
    for (uint32_t i = 0; i < in->count; i++)
        if (in->nodes[i] == e) return true;
    return false;
}

// The truth of a comparison whose operand that is not the constant is
// missing, which compares below every value (`onRight`: that operand is
// on the right); -1 for an operator not listed.
int missingTruth(uint32_t op, bool onRight)
{
    switch (op) {
    case VEXAC_ExprEqEq: return 0;
    case VEXAC_ExprNe: return 1;
    case VEXAC_ExprLt:
    case VEXAC_ExprLe: return onRight ? 0 : 1;
    case VEXAC_ExprGt:
    case VEXAC_ExprGe: return onRight ? 1 : 0;
    default: return -1;
    }
}

} // namespace

extern "C" {

int qved_condInline(comp *c, Expr *cond, InstrList *list)
{
    InlineNodes in{};
    if (!collectInline(c, cond, &in)) return 0;
    // Every instruction of the condition is one of its nodes: nothing else
    // is computed before the test.
    for (uint32_t i = 0; list && i < list->count; i++) {
        Expr *e = list->items[i];
        if (e && qved_ExprHasSideEffect(e) && !inTree(&in, e)) return 0;
    }
    return 1;
}

void qved_genCondTruth(comp *c, Expr *cond)
{
    cond = unparen(cond);
    if (Expr *x = truthOfNotZero(c, cond)) {
        qved_genCondTruth(c, x);
        return;
    }
    uint32_t op = cond->u.op;
    if (op == VEXAC_ExprAnd || op == VEXAC_ExprOr) {
        // A comparison, AND or OR is null or present, never missing: the
        // operators' null rules come down to C's && and || over the truths.
        GenByFormat(c, "(");
        qved_genCondTruth(c, cond->left.expr);
        GenByFormat(c, op == VEXAC_ExprAnd ? " && " : " || ");
        qved_genCondTruth(c, cond->right.expr);
        GenByFormat(c, ")");
        return;
    }
    Sym *a = qved_exprSymbol(cond->left.expr), *b = qved_exprSymbol(cond->right.expr);
    bool lc = qved_numericConstantTree(c, cond->left.expr) != 0;
    bool rc = qved_numericConstantTree(c, cond->right.expr) != 0;
    if (lc != rc) {
        // One operand a constant: the other's truth when missing is known
        // here, and the test is C's && and || over its indicator, which a
        // back end without an optimiser turns into jumps, not a value.
        Sym *v = lc ? b : a;
        int missing = missingTruth(op, lc);
        if (missing == 0) {
            GenByFormat(c, "(%I >= 0 && %V %O %V)", v, a, int(op), b);
            return;
        }
        if (missing == 1) {
            GenByFormat(c, "((%I >= 0 && %V %O %V) || (%I < 0 && %I != QVTS_NULL_DATA))", v, a, int(op), b, v, v);
            return;
        }
    }
    GenByFormat(c, lc && rc ? "_CMP_TRUE_LR_CONST" : lc ? "_CMP_TRUE_L_CONST" : rc ? "_CMP_TRUE_R_CONST" : "_CMP_TRUE");
    GenByFormat(c, "(%V,%O,%V, %I,%I)", a, int(op), b, a, b);
}

void qved_genCondValue(comp *c, Expr *e, int asArgument)
{
    if (qved_exprScalar(e)) {
        GenScalar(c, e);
        return;
    }
    Sym *t = qved_exprTemp(e);
    if (t) GenByFormat(c, asArgument ? "%A" : "%V", t);
}

void qved_genCondTest(comp *c, Expr *e)
{
    bool dec = qved_cgIsDecimal(e->type);
    if (dec) GenByFormat(c, "(!_decsextiszero(%H,", c);
    qved_genCondValue(c, e, 1);
    if (dec) GenByFormat(c, "))");
}

void IfStmt(comp *c, Stmt *s)
{
    // Each branch ends where the IF does.
    int follows = c->lineStoreFollows;
    c->lineStoreFollows = 0;
    Expr *cond = s->u.ifs.cond;
    Sym *sym = cond ? qved_exprSymbol(cond) : nullptr;
    if (!sym) return; // the checks reported the statement; nothing runs
    bool subset = (s->flags & VEXAC_STMT_SUBSET_IF) != 0;
    if (qved_condInline(c, cond, qved_stmtInstrs(s))) {
        GenByFormat(c, subset ? "if (!" : "if (");
        qved_genCondTruth(c, cond);
        GenByFormat(c, ")\n");
    } else {
        qved_genStmtInstrs(c, s);
        // The subsetting IF runs its branch (a RETURN) when the condition is
        // not true.
        GenByFormat(c, subset ? "if (%I < 0 || !(" : "if (%I >= 0 && ", sym);
        qved_genCondTest(c, cond);
        GenByFormat(c, subset ? "))\n" : ")\n");
    }
    // Each branch is one block that writes its own braces.
    c->indent += 2;
    if (s->u.ifs.thenList) {
        c->lineStoreFollows = follows;
        qved_genStmt(c, s->u.ifs.thenList);
    } else
        GenByFormat(c, ";\n");
    c->indent -= 2;
    if (!s->u.ifs.elseList) return;
    GenByFormat(c, "else\n");
    c->indent += 2;
    c->lineStoreFollows = follows;
    qved_genStmt(c, s->u.ifs.elseList);
    c->indent -= 2;
}

} // extern "C"
