/*
 * gen_operators.cpp - the instruction of a unary or binary operator node:
 * a null-aware macro of the prelude or a runtime entry, writing the node's
 * temporary and its indicator.
 */
#include <algorithm>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

bool ansi(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0; }
bool isNumeric(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble; }
bool withIndicator(uint32_t t) { return isNumeric(t) || qved_cgIsDateTime(t); }

bool isConstant(comp *c, const Expr *e) { return e && qved_numericConstantTree(c, e) != 0; }

// The missing constant a null or missing operand gives its result.
void missingConstant(comp *c, Sym *v)
{
    if (ansi(c)) {
        GenByFormat(c, "QVTS_NULL_DATA");
        return;
    }
    if (v && v->kind == VEXA_SymLiteral) {
        QVChar letter = qved_symIsMiss(v->name, v->namelen);
        if (letter) {
            GenByFormat(c, "QVTS_MISSING%s", EncodeMissingIndicator(letter));
            return;
        }
    }
    GenByFormat(c, v && v->type == VEXA_TypeDouble ? "QVTS_MISSING" : "QVTS_NULL_DATA");
}

// An operand of a runtime call: "%A" of its temporary, else its scalar form.
void operand(comp *c, Expr *e)
{
    if (Sym *t = qved_exprTemp(e))
        GenByFormat(c, "%A", t);
    else
        GenScalar(c, e);
}

// The decimal entry of a binary operator.  ** has none: the checker makes
// it an operation on doubles whatever its operands are.
const char *decimalEntry(uint32_t op)
{
    switch (op) {
    case VEXAC_ExprAdd: return "_decsextadd";
    case VEXAC_ExprSub: return "_decsextsub";
    case VEXAC_ExprMult: return "_decsextmult";
    case VEXAC_ExprDiv: return "_decsextdiv";
    case VEXAC_ExprSumAdd: return "_decsextsumadd";
    case VEXAC_ExprSumSub: return "_decsextsumsub";
    case VEXAC_ExprMin: return "_decsextmin";
    case VEXAC_ExprMax: return "_decsextmax";
    default: return nullptr;
    }
}

void decimalBinOp(comp *c, Expr *e, Sym *t, Sym *a, Sym *b)
{
    uint32_t op = e->u.op;
    const char *entry = decimalEntry(op);
    if (!entry) return;
    int32_t sa = a ? a->scale : 0, sb = b ? b->scale : 0;
    if (op == VEXAC_ExprMult)
        t->scale = std::min(sa + sb, 52);
    else if (op == VEXAC_ExprDiv)
        t->scale = 52;
    else
        t->scale = std::max(sa, sb);
    GenByFormat(c, "%s(%H,_gcb,%A,%I,%A,%I,&%V,&%I)", entry, c, a, a, b, b, t, t);
}

void assignment(comp *c, Expr *e, Sym *t, Sym *b)
{
    Sym *target = qved_exprScalar(e->left.expr);
    if (!target) return;
    if (target->type == VEXA_TypeObj) {
        GenByFormat(c, "_objupdate(%H, &%V, %V);\n", c, target, b);
        return;
    }
    GenByFormat(c, isConstant(c, e->right.expr) ? "_ASGN_CONST" : "_ASGN");
    GenByFormat(c, "(%V,%V,%V, %I,%J,", t, target, b, b, target);
    missingConstant(c, b);
    GenByFormat(c, ",%J,%L,%L)", t, int(target->type), int(t->type));
}

// An operand of a checked operation: its value or indicator, the element
// itself where it is the element the operation writes in place (through
// the pointers to its value and indicator the caller declared).
void checkedOperand(comp *c, Expr *x, Expr *element, bool indicator)
{
    if (x && x == element)
        GenByFormat(c, indicator ? "(*__eli)" : "(*__elv)");
    else
        GenByFormat(c, indicator ? "%I" : "%V", qved_exprSymbol(x));
}

} // namespace

extern "C" {

int qved_isCheckedIntOp(comp *c, const Expr *e)
{
    uint32_t op = e->u.op;
    return e->kind == VEXAC_ExprBinOp && e->temp && qved_cgIsInteger(e->temp->type) && !qved_cgCSource(c) &&
           (op == VEXAC_ExprAdd || op == VEXAC_ExprSub || op == VEXAC_ExprMult);
}

void qved_genCheckedIntOp(comp *c, Expr *e, Expr *element)
{
    // Integer results are checked for overflow: null and a report, never a wrap.
    uint32_t op = e->u.op;
    int T = int(e->temp->type);
    const char *m = op == VEXAC_ExprAdd ? "_IADD" : op == VEXAC_ExprSub ? "_ISUB" : "_IMUL";
    // A literal operand is written in the check's bounds, not copied:
    // on the right as it is, on the left of a sum or product by
    // swapping the operands (both commute, the exact value too).  A
    // constant tree stays general: its value may be an overflow's null.
    bool ll = qved_numericConstantOp(e->left.expr) != 0, rl = qved_numericConstantOp(e->right.expr) != 0;
    bool swap = ll && !rl && op != VEXAC_ExprSub;
    Expr *x = swap ? e->right.expr : e->left.expr, *y = swap ? e->left.expr : e->right.expr;
    GenByFormat(c, "%s%s(", m, (!ll && rl) || swap ? "_R_CONST" : "");
    for (int indicator = 0; indicator < 2; indicator++) {
        if (element)
            checkedOperand(c, element, element, indicator);
        else
            GenByFormat(c, indicator ? "%I" : "%V", e->temp);
        GenByFormat(c, ",");
        checkedOperand(c, x, element, indicator);
        GenByFormat(c, ",");
        checkedOperand(c, y, element, indicator);
        GenByFormat(c, indicator ? "," : ", ");
    }
    GenByFormat(c, "%L,%M,%H)", T, T, c);
}

void GenBinOp(comp *c, Expr *e)
{
    Sym *t = e->temp;
    Sym *a = qved_exprSymbol(e->left.expr), *b = qved_exprSymbol(e->right.expr);
    if (!t || !b) return;
    uint32_t op = e->u.op;
    int T = int(t->type);
    if (op == VEXAC_ExprAsgn) {
        assignment(c, e, t, b);
        return;
    }
    if (!a) return;
    if (qved_cgIsDecimal(t->type) && decimalEntry(op)) {
        decimalBinOp(c, e, t, a, b);
        return;
    }
    bool lc = isConstant(c, e->left.expr), rc = isConstant(c, e->right.expr);
    switch (op) {
    case VEXAC_ExprDiv:
        // Integer division never traps: a zero divisor or the one quotient
        // that does not fit gives the null or missing value.
        if (qved_pfTest(c->vexa, VEXA_PF_DBZ_IGNORE) || qved_cgIsInteger(t->type) || qved_cgIsInteger(a->type) ||
            qved_cgIsInteger(b->type)) {
            // A literal 0 divisor gives the null or missing value at once (a C
            // compiler would warn about the division the macro never runs).
            if (!qved_cgCSource(c) && rc && b == c->lit0) {
                GenByFormat(c, "_DOP_DIV_ZERO(%I,%M, %H)", t, T, c);
                return;
            }
            GenByFormat(c, "_DOP(%V,%V,%V, %I,%I,%I,%L,%M,%H)", t, a, b, t, a, b, T, T, c);
            return;
        }
        [[fallthrough]];
    case VEXAC_ExprAdd:
    case VEXAC_ExprSub:
    case VEXAC_ExprMult:
        if (qved_isCheckedIntOp(c, e)) {
            qved_genCheckedIntOp(c, e, nullptr);
            return;
        }
        GenByFormat(c, lc ? "_BOP_L_CONST" : rc ? "_BOP_R_CONST" : "_BOP");
        GenByFormat(c, "(%V,%V,%O,%V, %I,%I,%I,%L,%M)", t, a, int(op), b, t, a, b, T, T);
        return;
    case VEXAC_ExprSumAdd:
    case VEXAC_ExprSumSub:
        if (qved_cgIsInteger(t->type) && !qved_cgCSource(c)) {
            // An integer sum statement leaves out a null operand as _SUMOP
            // does, and is checked as + and - are: an overflow is reported
            // and gives null, never a wrapped value.
            GenByFormat(c, "do { if (%I<0 && %I<0) %I=%M; else if (%I<0) { %I=%L; %V=%V; } ", a, b, t, T, a, t, T, t, b);
            GenByFormat(c, "else if (%I<0) { %I=%L; %V=%V; } else ", b, t, T, t, a);
            GenByFormat(c, "%s(%V,%V,%V, %I,%I,%I,%L,%M,%H); } while (0)", op == VEXAC_ExprSumAdd ? "_IADD" : "_ISUB", t, a,
                        b, t, a, b, T, T, c);
            return;
        }
        GenByFormat(c, "_SUMOP(%V,%V,%O,%V, %I,%I,%I,%L,%M)", t, a, int(op), b, t, a, b, T, T);
        return;
    case VEXAC_ExprPow:
        GenByFormat(c, "_FOP(%V,%V,%V, %I,%I,%I,%L,_pow,%M)", t, a, b, t, a, b, T, T);
        return;
    case VEXAC_ExprMin:
    case VEXAC_ExprMax:
        GenByFormat(c, op == VEXAC_ExprMin ? "_MINOP" : "_MAXOP");
        GenByFormat(c, "(%V,%V,%V, %I,%I,%I,%L)", t, a, b, t, a, b, T);
        return;
    case VEXAC_ExprGt:
    case VEXAC_ExprLt:
    case VEXAC_ExprLe:
    case VEXAC_ExprGe:
    case VEXAC_ExprNe:
    case VEXAC_ExprEqEq:
        GenByFormat(c, lc && rc ? "_CMP_LR_CONST" : lc ? "_CMP_L_CONST" : rc ? "_CMP_R_CONST" : "_CMP");
        GenByFormat(c, "(%V,%V,%O,%V, %L,%I,%I,%I)", t, a, int(op), b, T, t, a, b);
        return;
    case VEXAC_ExprOr:
    case VEXAC_ExprAnd:
        if (qved_cgIsDecimal(a->type)) {
            GenByFormat(c, "(%V=%s(%H,_gcb,%A,%I,%A,%I,&%I))", t,
                        op == VEXAC_ExprOr ? "_decsextor" : "_decsextand", c, a, a, b, b, t);
            return;
        }
        GenByFormat(c, op == VEXAC_ExprOr ? "_OR" : "_AND");
        GenByFormat(c, "(%V,%V,%V, %L,%I,%I,%I)", t, a, b, T, t, a, b);
        return;
    case VEXAC_ExprComma:
        GenByFormat(c, "%V=(%I<0) ? (%I=", t, b, t);
        missingConstant(c, b);
        GenByFormat(c, ") : (%I=%L,%V)", t, T, b);
        return;
    default: return;
    }
}

void GenUnOp(comp *c, Expr *e)
{
    Sym *t = e->temp;
    Expr *x = e->left.expr;
    Sym *a = qved_exprSymbol(x);
    if (!t || !a) return;
    uint32_t op = e->u.op;
    int T = int(t->type);
    switch (op) {
    case VEXAC_ExprPlus:
    case VEXAC_ExprMinus:
        if (qved_cgIsDecimal(a->type)) {
            t->scale = a->scale;
            GenByFormat(c, op == VEXAC_ExprPlus ? "_decsextplus(" : "_decsextminus(");
            GenByFormat(c, "%H,_gcb,%A,%I,&%V,&%I)", c, a, a, t, t);
            return;
        }
        GenByFormat(c, isConstant(c, x) ? "_UOP_CONST(" : "_UOP(");
        GenByFormat(c, "%V,%O,%V, %I,%I,%L,%M)", t, int(op), a, t, a, T, T);
        return;
    case VEXAC_ExprNot: {
        bool dec = qved_cgIsDecimal(a->type);
        GenByFormat(c, "_NOT(%V,", t);
        if (dec) GenByFormat(c, "(!_decsextiszero(%H,", c);
        operand(c, x);
        if (dec) GenByFormat(c, "))");
        GenByFormat(c, ",%I,%I,%L)", t, a, T);
        return;
    }
    case VEXAC_ExprSDeref: GenByFormat(c, "%V = *%V", t, a); return;
    case VEXAC_ExprDeref:
        GenByFormat(c, "_DEREF(%V, %s%V, %I, %I, %L,", t, a->kind == VEXA_SymPointerPointer ? "*" : "", a, t, a, T);
        if (t->type != VEXA_TypeDouble || ansi(c))
            GenByFormat(c, "QVTS_NULL_DATA");
        else if (a->type == VEXA_TypeDouble)
            GenByFormat(c, "%I", a);
        else
            GenByFormat(c, "QVTS_MISSING");
        GenByFormat(c, ")");
        return;
    default: return;
    }
}

void GenFunOp(comp *c, Expr *e)
{
    Sym *t = e->temp;
    Expr *l = e->left.expr, *r = e->right.expr;
    if (!l || !r) return;
    uint32_t op = e->u.op;
    if (op == VEXAC_ExprConcat || op == VEXAC_ExprTrimcat) {
        if (!t) return;
        GenByFormat(c, e->type == VEXA_TypeString || e->type == VEXA_TypeStringVar ? "_str" : "_cstr");
        GenByFormat(c, op == VEXAC_ExprConcat ? "cat(" : "trimcat(");
        for (Expr *x : {l, r}) {
            if (qved_exprTemp(x))
                GenByFormat(c, "%V,", qved_exprTemp(x));
            else {
                GenScalar(c, x);
                GenByFormat(c, ",");
            }
        }
        GenByFormat(c, "%N)", t);
        return;
    }
    if (op >= VEXAC_ExprGt && op <= VEXAC_ExprEqEq) {
        if (!t) return;
        uint32_t lt = l->type;
        const char *macro = qved_cgIsDateTime(lt) ? "_DTCMP" : qved_cgIsDecimal(lt) ? "_DECCMP"
                            : qved_cgStringBase(lt) == VEXA_TypeString ? "_CMPS" : "_CMPCS";
        GenByFormat(c, "%s(%A,", macro, t);
        for (Expr *x : {l, r}) {
            operand(c, x);
            GenByFormat(c, ",");
            if (withIndicator(x->type)) GenByFormat(c, "%I,", qved_exprSymbol(x));
        }
        GenByFormat(c, "%O,&%J", int(op), t);
        if (lt == VEXA_TypeDate) GenByFormat(c, ",_datecmp");
        if (lt == VEXA_TypeTime) GenByFormat(c, ",_timecmp");
        if (lt == VEXA_TypeTimeStamp) GenByFormat(c, ",_timestampcmp");
        if (qved_cgIsDecimal(lt)) GenByFormat(c, ",%H", c);
        GenByFormat(c, ")");
        return;
    }
    if (op != VEXAC_ExprAsgn) {
        static const QVChar where[] = {'G', 'e', 'n', 'F', 'u', 'n', 'O', 'p', 0};
        qvedOutputErr(c->vexa, 0x817ff2b8u, 8, where);
        return;
    }
    // Assignment: the right operand into the left one.
    Sym *target = qved_exprSymbol(l), *src = qved_exprSymbol(r);
    if (!target || !src) return;
    uint32_t tt = qved_cgStringBase(target->type);
    bool rounding = false;
    if (qved_cgIsDecimal(tt)) {
        bool plain;
        // A method's result is a temporary of the type the method declares.
        if (target->kind == VEXA_SymTemp && !(target->flags & VEXA_SYMF_RETIND))
            plain = true;
        else if (target->length != 0)
            plain = qved_cgDecimalFitsDeclared(src, target);
        else if (target->kind != VEXA_SymParm && target->kind != VEXA_SymParmArr &&
                 !(target->flags & VEXA_SYMF_RETIND)) {
            target->scale = src->scale;
            plain = true;
        } else
            plain = false;
        rounding = !plain;
        GenByFormat(c, plain ? "_decsextmov(%H,_gcb," : "_decsextassign(%H,_gcb,", c);
    } else if (qved_cgIsStrategy(tt)) {
        GenByFormat(c, "(_YALDStrCopy(");
    } else if (tt == VEXA_TypeCharString) {
        GenByFormat(c, "(_cstrmov(");
        if (!qved_cgCSource(c)) GenByFormat(c, "_gcb,%H, ", c);
    } else if (tt == VEXA_TypeString) {
        GenByFormat(c, "(_strmov(");
    } else if (tt == VEXA_TypeBinary) {
        GenByFormat(c, "(_bstrmov(");
    } else if (tt == VEXA_TypeDate) {
        GenByFormat(c, "_datemov(");
    } else if (tt == VEXA_TypeTime || tt == VEXA_TypeTimeStamp) {
        GenByFormat(c, "_timemov(");
    } else {
        return;
    }
    operand(c, r);
    GenByFormat(c, ",");
    if (withIndicator(r->type)) GenByFormat(c, "%I,", src);
    if (rounding) {
        qved_genSymPrecisionScale(c, target);
        GenByFormat(c, ",");
    }
    operand(c, l);
    if (withIndicator(tt)) GenByFormat(c, ",&%J", target);
    GenByFormat(c, ")");
    if (qved_cgIsString(tt)) {
        GenByFormat(c, ", ");
        operand(c, l);
        GenByFormat(c, ")");
    }
}

} // extern "C"
