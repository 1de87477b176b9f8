/*
 * gen_expr.cpp - GenExpr: one expression node as C text, dispatched by
 * kind; the scalar form of a bare operand, instruction statements,
 * conditional expressions and the null-string call.
 */
#include "codegen/unit/gen_threads.h"
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/expr/gen_selection.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {



// Asgn and the comparisons over strings, decimals, dates or binary values
// are runtime calls; over numbers they are macros.
bool isFunOp(const Expr *e)
{
    // Concatenation is a function call whatever its operand types, so it is settled before the
    // operands are looked at.
    uint32_t op = e->u.op;
    if (op == VEXAC_ExprConcat || op == VEXAC_ExprTrimcat) return true;
    // A range test on the operator codes: it relies on the assignment and the comparisons being
    // numbered together, from Asgn to EqEq. A new operator placed between them would be treated as
    // one of them.
    if (op < VEXAC_ExprAsgn || op > VEXAC_ExprEqEq || !e->left.expr || !e->right.expr) return false;
    uint32_t a = e->left.expr->type, b = e->right.expr->type;
    // These are range tests too and depend on the order of the type codes.
    auto str = [](uint32_t t) { return t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar; };
    auto bin = [](uint32_t t) { return t >= VEXA_TypeYALDBinary && t <= VEXA_TypeBinaryVar; };
    // Both operands must belong to the same family. Two dates go to GenFunOp, while a date beside
    // a number goes to GenBinOp.
    return (str(a) && str(b)) || (qved_cgIsDecimal(a) && qved_cgIsDecimal(b)) || (qved_cgIsDateTime(a) && qved_cgIsDateTime(b)) ||
           (bin(a) && bin(b));
}

// The operand of a condition: its scalar form, or its temporary.
void conditionValue(comp *c, Expr *cond)
{
    // The indicator is tested first, so a null condition counts as false and takes the else
    // branch. The text ends with an open brace that condExpr closes.
    Sym *s = qved_exprSymbol(cond);
    bool dec = qved_cgIsDecimal(cond->type);
    GenByFormat(c, "if (%I >= 0 && ", s);
    // A decimal has no C truth value, so it is compared with zero by a runtime call and the answer
    // is negated.
    if (dec) GenByFormat(c, "(!_decsextiszero(%H,", c);
    if (qved_exprScalar(cond))
        GenScalar(c, cond);
    else
        GenByFormat(c, "%A", s);
    if (dec) GenByFormat(c, "))");
    GenByFormat(c, ")\n  {\n");
}

void exprInstrs(comp *c, Expr *e)
{
    GenLinearExpr(c, qved_exprInstrs(e));
}

void condExpr(comp *c, Expr *e)
{
    Expr *cond = e->u.expr, *then = e->left.expr, *other = e->right.expr;
    if (!cond || !e->temp) return;
    conditionValue(c, cond);
    c->indent += 4;
    if (then) {
        // The branch's own instructions are written inside its braces, so at run time only the
        // chosen side is computed; the assignment then reads their results.
        exprInstrs(c, then);
        GenAssign(c, e->temp, then, nullptr);
        GenByFormat(c, ";\n");
        GenUniqLabel(c, nullptr);
    }
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    // Without an else expression the empty branch leaves the temporary unchanged.
    if (!other) {
        GenByFormat(c, "else {\n");
        GenByFormat(c, "}\n");
        return;
    }
    GenByFormat(c, "else\n  {\n");
    c->indent += 4;
    exprInstrs(c, other);
    GenAssign(c, e->temp, other, nullptr);
    GenByFormat(c, ";\n  ");
    c->indent -= 4;
    GenUniqLabel(c, nullptr);
    GenByFormat(c, "}\n");
}

} // namespace

extern "C" {

void GenScalar(comp *c, Expr *e)
{
    switch (e->kind) {
    case VEXAC_ExprScalar: {
        Sym *s = e->u.sym;
        if (!s) return;
        // The text of a string literal lives in a variable symbol kept in info; that variable is
        // printed in place of the literal.
        if (qved_cgIsString(s->type) && s->kind == VEXA_SymLiteral && s->info)
            GenByFormat(c, "%V", static_cast<Sym *>(s->info));
        else if (s->kind == VEXA_SymLiteral && qved_symIsMiss(s->name, s->namelen))
            GenByFormat(c, "_gcb->missing");
        else
            GenByFormat(c, "%A", s);
        break;
    }
    // GenExpr handles the parentheses and comes back here for a bare operand inside them, so the
    // recursion goes one level down each time.
    case VEXAC_ExprParen: GenExpr(c, e); break;
    case VEXAC_ExprFormat: qved_genFormatRef(c, e); break;
    default: break;
    }
}

void GenExpr(comp *c, Expr *e)
{
    if (!e) return;
    // A node that has been computed once is printed as its temporary from then on. Without this, a
    // nested use would write the call or assignment again and repeat its effects.
    if ((e->flags & VEXAC_EXPR_TEMPVALID) && e->temp) {
        GenByFormat(c, "%V", e->temp);
        return;
    }
    switch (e->kind) {
    case VEXAC_ExprScalar:
    case VEXAC_ExprFormat: GenScalar(c, e); break;
    case VEXAC_ExprUnOp: GenUnOp(c, e); break;
    case VEXAC_ExprBinOp:
        if (isFunOp(e))
            GenFunOp(c, e);
        else
            GenBinOp(c, e);
        break;
    case VEXAC_ExprParen: GenByFormat(c, "(%E)", e->u.expr); break;
    case VEXAC_ExprConvert: GenConvert(c, e); break;
    case VEXAC_ExprCond: condExpr(c, e); break;
    // Constant lists and IN write nothing here, even when they appear as a node of their own.
    case VEXAC_ExprConsList:
    case VEXAC_ExprIn: break;
    case VEXAC_ExprFunc:
        // A call with a signature row is a built-in; one without goes to the host function
        // library.
        if (e->u.func && e->u.func->sig)
            GenFuncExpr(c, e);
        else
            GenFuncExpr_qvfnc(c, e);
        break;
    case VEXAC_ExprArr: GenArrExpr(c, e); break;
    case VEXAC_ExprMeth: GenMethodCall(c, e); break;
    case VEXAC_ExprNew: GenNewExpr(c, e); break;
    case VEXAC_ExprDelete: GenDeleteExpr(c, e); break;
    case VEXAC_ExprSel:
        if (e->formFlags & VEXAC_SEL_GENERAL)
            GenSelExprIf(c, e);
        else
            GenSelExprSwitch(c, e);
        break;
    case VEXAC_ExprThread: qved_genThreadExpr(c, e); break;
    default: break;
    }
    // Set only after the node's text has been written, because the test at the top would otherwise
    // replace the computation with a read of an unset temporary.
    if (e->temp && (e->flags & VEXAC_EXPR_USETEMP)) e->flags |= VEXAC_EXPR_TEMPVALID;
}

void GenLinearExpr(comp *c, InstrList *list)
{
    for (uint32_t i = 0; list && i < list->count; i++) {
        Expr *e = list->items[i];
        // Operands without effects are not statements; they are printed where the expression that
        // uses them refers to them.
        if (!e || !qved_ExprHasSideEffect(e)) continue;
        // Parentheses compute nothing of their own: the value inside is an
        // instruction before them (a subscript in parentheses has an index
        // temporary, which its array element reads from that value).
        if (e->kind == VEXAC_ExprParen) continue;
        c->flags |= VEXAC_PRINTIND;
        GenByFormat(c, "%E", e);
        // Nodes that write complete statements set this flag while they are being printed, so it
        // can be read only after the %E above.
        if (e->flags & VEXAC_EXPR_NOSEMI) {
            GenByFormat(c, "\n");
        } else {
            GenByFormat(c, ";\n");
            GenUniqLabel(c, nullptr);
        }
        // Set again after the node, whatever the nested printing did to the flag, so the text that
        // follows starts with it on.
        c->flags |= VEXAC_PRINTIND;
    }
}

void qved_genStmtInstrs(comp *c, Stmt *s)
{
    GenLinearExpr(c, qved_stmtInstrs(s));
}

// Writes a complete statement with its semicolon, unlike the conversion of a null operand in
// GenConvert, which leaves it to the caller. The symbol has to be of a string or binary type, as
// the entry is chosen by its base type.
void GenNullToStr(comp *c, Sym *s)
{
    uint32_t t = qved_cgStringBase(s->type);
    const char *call = t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary ? "_YALDNullToStr("
                       : t == VEXA_TypeCharString                         ? "_nulltocstr("
                       : t == VEXA_TypeString                             ? "_nulltostr("
                       : t == VEXA_TypeBinary                             ? "_nulltobstr("
                                                                          : "";
    GenByFormat(c, "%s", call);
    if (!qved_cgCSource(c) && !qved_cgIsStrategy(t)) GenByFormat(c, "%H,", c);
    // A symbol that is a pointer to a pointer is dereferenced once, so the entry gets the same
    // kind of argument as for an ordinary variable.
    if (s->kind == VEXA_SymPointerPointer) GenByFormat(c, "*");
    GenByFormat(c, "%V);\n", s);
}

} // extern "C"
