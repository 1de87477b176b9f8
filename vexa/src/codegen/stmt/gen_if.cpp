/*
 * gen_if.cpp - IF and the subsetting IF as a C if, and the value of a
 * condition that IF, SELECT and the loop tests share.
 *
 * A condition is true when its indicator is not negative (neither null nor
 * missing) and its value is not zero: a null condition is false.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/unit/gen_types.h"
#include "host/identifiers/identifiers_syms.h"

extern "C" {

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
    Expr *cond = s->u.ifs.cond;
    Sym *sym = cond ? qved_exprSymbol(cond) : nullptr;
    if (!sym) return; // the checks reported the statement; nothing runs
    bool subset = (s->flags & VEXAC_STMT_SUBSET_IF) != 0;
    qved_genStmtInstrs(c, s);
    // The subsetting IF runs its branch (a RETURN) when the condition is
    // not true.
    GenByFormat(c, subset ? "if (%I < 0 || !(" : "if (%I >= 0 && ", sym);
    qved_genCondTest(c, cond);
    GenByFormat(c, subset ? "))\n" : ")\n");
    // Each branch is one block that writes its own braces.
    c->indent += 2;
    if (s->u.ifs.thenList)
        qved_genStmt(c, s->u.ifs.thenList);
    else
        GenByFormat(c, ";\n");
    c->indent -= 2;
    if (!s->u.ifs.elseList) return;
    GenByFormat(c, "else\n");
    c->indent += 2;
    qved_genStmt(c, s->u.ifs.elseList);
    c->indent -= 2;
}

} // extern "C"
