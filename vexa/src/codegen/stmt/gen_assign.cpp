/*
 * gen_assign.cpp - the assignment statement: a plain arithmetic value as
 * one C assignment behind a single null test (straight code), a checked
 * integer operation straight into its variable, every other value through
 * the _RHS macros, the decimal entries or the string moves.
 */
#include <cerrno>
#include <cstdlib>
#include <string>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_loop_locals.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "sema/walk/walk.h"

namespace {

bool ansi(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0; }
bool isNumberType(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble; }
bool isMissingLiteral(const Sym *s) { return s && s->kind == VEXA_SymLiteral && qved_symIsMiss(s->name, s->namelen); }
bool isLiteral(const Sym *s) { return s && s->kind == VEXA_SymLiteral; }

void instrs(comp *c, Stmt *s)
{
    if (s) qved_genStmtInstrs(c, s);
}

// ---- straight code -----------------------------------------------------

// The straight-code test, null status, indicator test and rendering are
// walks over the value with one callback each; none marks the tree.

struct VetPayload {
    comp *c;
    int32_t reject; // the kind of the first node that is not straight code, 0 while none
};

// Only scalars, parentheses, unary plus and minus, + - * (and / while
// zero divisors are not ignored) and widening numeric conversions.
bool straightNode(comp *c, const Expr *e)
{
    switch (e->kind) {
    case VEXAC_ExprScalar: return e->u.sym != nullptr;
    case VEXAC_ExprParen: return e->u.expr != nullptr;
    case VEXAC_ExprUnOp:
        return (e->u.op == VEXAC_ExprPlus || e->u.op == VEXAC_ExprMinus) && e->left.expr;
    case VEXAC_ExprBinOp: {
        uint32_t op = e->u.op;
        // Integer arithmetic is checked for overflow by its instruction.
        return !qved_cgIsInteger(e->type) &&
               (op == VEXAC_ExprAdd || op == VEXAC_ExprSub || op == VEXAC_ExprMult ||
                (op == VEXAC_ExprDiv && !qved_pfTest(c->vexa, VEXA_PF_DBZ_IGNORE))) &&
               e->left.expr && e->right.expr;
    }
    case VEXAC_ExprConvert: {
        const Expr *x = e->u.expr;
        return x && isNumberType(e->type) && !qved_cgIsDecimal(e->type) && isNumberType(x->type) &&
               !qved_cgIsDecimal(x->type) && x->type <= e->type;
    }
    default: return false;
    }
}

uint32_t vetExpr(Expr *e, visitor *v)
{
    auto *p = static_cast<VetPayload *>(v->payload);
    if (p->reject == 0 && !straightNode(p->c, e))
        p->reject = e->kind ? int32_t(e->kind) : -1;
    return 0;
}

// 2: a null or missing literal occurs; 1: a variable does; 0: literals only.
uint32_t exprNodeStatus(Expr *e, visitor *v)
{
    auto *status = static_cast<int32_t *>(v->payload);
    if (*status == 2) return 0;
    int32_t here = 1;
    switch (e->kind) {
    case VEXAC_ExprScalar: {
        const Sym *s = e->u.sym;
        if (isLiteral(s)) here = isMissingLiteral(s) || (s->indSlot >= 1 && s->indSlot <= 29) ? 2 : 0;
        break;
    }
    case VEXAC_ExprParen: case VEXAC_ExprConvert: case VEXAC_ExprUnOp: case VEXAC_ExprBinOp: here = 0; break;
    default: break;
    }
    if (here > *status) *status = here;
    return 0;
}

struct IndicatorPayload {
    comp *c;
    int32_t count;
};

// The indicators of the scalar leaves that may be null, or'ed together
// (a loop's index known present is not one of them).
uint32_t emitSymbIndicators(Expr *e, visitor *v)
{
    auto *p = static_cast<IndicatorPayload *>(v->payload);
    if (e->kind == VEXAC_ExprScalar && !(e->flags & VEXAC_EXPR_NOTNULL) &&
        !qved_loopIndexKnownPresent(p->c, e->u.sym)) {
        GenByFormat(p->c, "%s%I", p->count ? "|" : "(", e->u.sym);
        p->count++;
    }
    return 0;
}

// One node's place in the rendering: the text written before each child
// (the first, then every later one), and the text that closes the node.
struct RenderFrame {
    RenderFrame *prev;
    const char *first;
    int32_t laterOp; // the operator written before a later child, -1 for none
    int32_t pos, last;
    const char *closing;
};

struct RenderPayload {
    comp *c;
    RenderFrame *cur;
};

// The value as one C expression of the tree's own shape: each operation in
// parentheses of its own, so the C meaning is the tree's whatever passes
// reshaped it.
uint32_t rawExprPreActor(Expr *e, visitor *v)
{
    auto *p = static_cast<RenderPayload *>(v->payload);
    comp *c = p->c;
    RenderFrame *parent = p->cur;
    if (parent->pos == 0)
        GenByFormat(c, "%s", parent->first);
    else if (parent->laterOp >= 0)
        GenByFormat(c, "%O", int(parent->laterOp));
    if (parent->pos < parent->last) parent->pos++;
    auto *f = static_cast<RenderFrame *>(qved_alloc(c, c->pool, sizeof(RenderFrame), QVM_ZERO));
    f->prev = parent;
    f->first = "";
    f->laterOp = -1;
    f->closing = "";
    p->cur = f;
    switch (e->kind) {
    case VEXAC_ExprScalar: GenByFormat(c, "%V", e->u.sym); break;
    case VEXAC_ExprParen:
        GenByFormat(c, "(");
        f->closing = ")";
        break;
    case VEXAC_ExprUnOp:
        GenByFormat(c, "%O(", int(e->u.op));
        f->closing = ")";
        break;
    case VEXAC_ExprBinOp:
        f->first = "(";
        f->laterOp = int32_t(e->u.op);
        f->last = 1;
        f->closing = ")";
        break;
    case VEXAC_ExprConvert:
        GenByFormat(c, "(%T)(", int(e->type), int(VEXA_SymTemp));
        f->closing = ")";
        break;
    default: break;
    }
    return 0;
}

uint32_t rawExprPostActor(Expr *, visitor *v)
{
    auto *p = static_cast<RenderPayload *>(v->payload);
    RenderFrame *f = p->cur;
    GenByFormat(p->c, "%s", f->closing);
    p->cur = f->prev;
    p->c->pool->ops->Free(p->c->pool, f);
    return 0;
}

// One walk over the value with these callbacks, its nodes left unmarked.
void walkValue(Expr *e, ExprVisitFn pre, ExprVisitFn post, void *payload)
{
    visitor v{};
    v.exprPre = pre;
    v.exprPost = post;
    v.payload = payload;
    qved_VisitExprSilent(e, &v);
}

bool straight(comp *c, Expr *e)
{
    if (!e) return false;
    VetPayload payload{c, 0};
    walkValue(e, vetExpr, nullptr, &payload);
    return payload.reject == 0;
}

int status(Expr *e)
{
    int32_t st = 0;
    walkValue(e, exprNodeStatus, nullptr, &st);
    return st;
}

int indicators(comp *c, Expr *e)
{
    IndicatorPayload payload{c, 0};
    walkValue(e, nullptr, emitSymbIndicators, &payload);
    return payload.count;
}

void value(comp *c, Sym *target, Expr *e)
{
    GenByFormat(c, "%V = ", target);
    RenderFrame root{nullptr, "(", -1, 0, 1, ")"};
    RenderPayload payload{c, &root};
    walkValue(e, rawExprPreActor, rawExprPostActor, &payload);
    GenByFormat(c, "%s;\n", root.closing);
}

void genStraightCode(comp *c, Sym *target, Expr *e)
{
    int st = status(e);
    Sym *src = e->kind == VEXAC_ExprScalar ? e->u.sym : nullptr;
    bool toD = target->type == VEXA_TypeDouble, fromD = e->type == VEXA_TypeDouble;
    // A null number put into a double becomes missing, but not with SQL
    // null values: there a null stays null.
    const char *conv = toD && !fromD ? (ansi(c) ? "" : "_NULL_TO_MISS") : fromD && !toD ? "_MISS_TO_NULL" : "";
    int T = int(target->type);
    if (st == 0) {
        value(c, target, e);
        GenUniqLabel(c, nullptr);
        GenByFormat(c, "%J = %L;\n", target, T);
    } else if (st == 2) {
        if (src) {
            GenByFormat(c, "%V = %V;\n", target, src);
            GenUniqLabel(c, nullptr);
            GenByFormat(c, "%J = %s(%I);\n", target, conv, src);
        } else {
            GenByFormat(c, "%J = %M;\n", target, T);
        }
    } else if (src) {
        GenByFormat(c, "%V = %V;\n", target, src);
        GenUniqLabel(c, nullptr);
        GenByFormat(c, "%J = (%I<0) ? %s(%I) : %L;\n", target, src, conv, src, T);
    } else {
        GenByFormat(c, "if ((");
        int n = indicators(c, e);
        GenByFormat(c, n ? ")" : "0");
        GenByFormat(c, ") < 0) {\n");
        c->indent += 2;
        GenByFormat(c, "%J = %M;\n", target, T);
        GenUniqLabel(c, nullptr);
        c->indent -= 2;
        GenByFormat(c, "} else {\n");
        c->indent += 2;
        value(c, target, e);
        GenUniqLabel(c, nullptr);
        GenByFormat(c, "%J = %L;\n", target, T);
        GenUniqLabel(c, nullptr);
        c->indent -= 2;
        GenByFormat(c, "}\n");
        return;
    }
    GenUniqLabel(c, nullptr);
}

// ---- the general form ----------------------------------------------------

// An integer literal under a conversion, written as a cast that is known
// not to overflow, an overflow report, or the null form.
void convertedLiteral(comp *c, Sym *target, Expr *cv, Sym *lit)
{
    GenByFormat(c, "%V=", target);
    std::string text;
    for (int32_t i = 0; i < lit->namelen; i++) text += char(lit->name[i]);
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    bool readable = end && end != text.c_str() && *end == 0;
    bool overflow = errno == ERANGE;
    uint32_t to = cv->type;
    if (!readable && !overflow) {
        GenByFormat(c, qved_cgIsInteger(target->type) ? "_RHS_NULL(0, %I, QVTS_NULL_DATA)" : "_RHS_NULL(0.0, %I,QVTS_MISSING)",
                    target);
        return;
    }
    const char *prefix = nullptr;
    switch (to) {
    case VEXA_TypeTinyInt: prefix = !overflow && v >= -127 && v <= 127 ? "_RHS_CAST_TI_NOOF(" : nullptr; break;
    case VEXA_TypeSmallInt: prefix = !overflow && v >= -32767 && v <= 32767 ? "_RHS_CAST_SI_NOOF(" : nullptr; break;
    case VEXA_TypeInt:
        prefix = !overflow && v >= -2147483647LL && v <= 2147483647LL ? "_RHS_CAST_INT_NOOF(" : nullptr;
        break;
    case VEXA_TypeBigInt: prefix = !overflow && v > INT64_MIN ? "_RHS_CAST_BI_NOOF(" : nullptr; break;
    case VEXA_TypeReal: prefix = "_RHS_CAST_REAL("; break;
    case VEXA_TypeDouble: prefix = "_RHS_CAST_DOUBLE("; break;
    default:
        GenByFormat(c, qved_cgIsInteger(target->type) ? "_RHS_NULL(0, %I, QVTS_NULL_DATA)" : "_RHS_NULL(0.0, %I,QVTS_MISSING)",
                    target);
        return;
    }
    bool intOverflow = qved_cgIsInteger(to) && !prefix;
    if (prefix) GenByFormat(c, "%s", prefix);
    if (intOverflow)
        GenByFormat(c, "_RHS_INT_OF(%V, %I, %H)", lit, target, c);
    else
        GenByFormat(c, "%N, %I, %L)", lit, target, int(target->type));
}

// The source of a string move, followed by ",".
void stringSource(comp *c, Expr *e)
{
    if (Sym *tmp = qved_exprTemp(e)) {
        GenByFormat(c, "%N,", tmp);
        return;
    }
    if (e->kind == VEXAC_ExprScalar && e->u.sym) {
        Sym *s = e->u.sym;
        if (isLiteral(s) && qved_cgIsString(s->type) && s->info)
            GenByFormat(c, "%V", static_cast<Sym *>(s->info));
        else if (isMissingLiteral(s))
            GenByFormat(c, "_gcb->missing");
        else
            GenByFormat(c, "%A", s);
    } else {
        GenExpr(c, e);
    }
    GenByFormat(c, ",");
}

// A checked integer sum, difference or product of the same type as the
// variable it is assigned to writes the variable and its indicator itself:
// the checked forms read both operands before they write, and give the
// value and indicator the copy from their temporary would give.  Only a
// plain variable of the program or a method, reached by name, with an
// indicator of its own.
void cutTimeFraction(comp *c, Sym *target)
{
    if (uint32_t unit = qved_cgTimeFractionUnit(target))
        GenByFormat(c, "%V.fraction -= %V.fraction %% %uu;\n", target, target, unsigned(unit));
}

bool checkedIntoTarget(comp *c, const Sym *target, const Expr *e)
{
    constexpr uint64_t kReachedOtherwise = VEXA_SYMF_NATIVEBIND | VEXA_SYMF_RETIND | VEXA_SYMF_BYREF |
                                           VEXA_SYMF_BIND | VEXA_SYMF_ALLORV | VEXA_SYMF_RETPTR |
                                           VEXA_SYMF_METHRET | VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM;
    if (qved_cgCSource(c) || e->kind != VEXAC_ExprBinOp || !e->temp || !e->left.expr || !e->right.expr)
        return false;
    uint32_t op = e->u.op;
    if (op != VEXAC_ExprAdd && op != VEXAC_ExprSub && op != VEXAC_ExprMult) return false;
    // A variable without an indicator slot of its own reads as a constant one.
    return target->kind == VEXA_SymVar && (target->flags & kReachedOtherwise) == 0 &&
           target->indSlot >= VEXAC_FIRST_IND_SLOT &&
           qved_cgIsInteger(target->type) && target->type == e->temp->type && e->temp->kind == VEXA_SymTemp;
}

} // namespace

extern "C" {

void GenAssign(comp *c, Sym *target, Expr *e, Stmt *s)
{
    uint32_t t = qved_cgStringBase(target->type);
    Sym *v = qved_exprSymbol(e);
    if (!v) return;
    if (qved_cgIsDecimal(t)) {
        instrs(c, s);
        bool fits;
        if (target->length == 0) {
            fits = target->kind != VEXA_SymParm && target->kind != VEXA_SymParmArr &&
                   !(target->flags & VEXA_SYMF_RETIND);
            if (fits) target->scale = v->scale;
        } else {
            fits = qved_cgDecimalFitsDeclared(v, target);
        }
        if (fits) {
            GenByFormat(c, "%V=_RHS(%V,%I,%I,%L,QVTS_NULL_DATA)", target, v, v, target, int(target->type));
        } else {
            GenByFormat(c, "_decsextassign(%H,_gcb,%A,%I,", c, v, v);
            qved_genSymPrecisionScale(c, target);
            GenByFormat(c, ",&%V,&%I)", target, target);
        }
        return;
    }
    if (qved_cgIsScalar(t) || t == VEXA_TypeObj) {
        int T = int(target->type);
        if (qved_numericConstantOp(e)) {
            GenByFormat(c, "%V=_RHS_CONST(%V, %I,%L)", target, v, target, T);
            return;
        }
        if (e->kind == VEXAC_ExprConvert && e->u.expr && e->u.expr->kind == VEXAC_ExprScalar &&
            qved_numericConstantOp(e->u.expr) && qved_cgIsInteger(e->u.expr->type)) {
            convertedLiteral(c, target, e, e->u.expr->u.sym);
            return;
        }
        if (s && !qved_numericConstantTree(c, e) && checkedIntoTarget(c, target, e)) {
            Sym *temp = e->temp;
            e->temp = target;
            instrs(c, s);
            e->temp = temp;
            return;
        }
        instrs(c, s);
        if (qved_numericConstantTree(c, e)) {
            GenByFormat(c, "%V=_RHS_CONST(%V, %I,%L)", target, v, target, T);
            return;
        }
        GenByFormat(c, "%V=_RHS(%V, %I,%J,%L,", target, v, v, target, T);
        if (target->type == VEXA_TypeDouble && !ansi(c))
            GenByFormat(c, v->type == VEXA_TypeDouble ? "%I" : "QVTS_MISSING", v);
        else
            GenByFormat(c, "QVTS_NULL_DATA");
        GenByFormat(c, ")");
        return;
    }
    if (qved_cgIsStrategy(t)) {
        instrs(c, s);
        GenByFormat(c, "_YALDStrCopy(");
        stringSource(c, e);
        GenByFormat(c, "%N)", target);
        return;
    }
    if (t == VEXA_TypeCharString || t == VEXA_TypeString || t == VEXA_TypeBinary) {
        instrs(c, s);
        if (t == VEXA_TypeCharString) {
            GenByFormat(c, "_cstrmov(");
            if (!qved_cgCSource(c)) GenByFormat(c, "_gcb,%H, ", c);
        } else {
            GenByFormat(c, t == VEXA_TypeString ? "_strmov(" : "_bstrmov(");
        }
        stringSource(c, e);
        GenByFormat(c, "%N)", target);
    }
}

int qved_assignQuiet(comp *c, Stmt *s)
{
    Sym *target = s->u.assign.target;
    Expr *e = s->u.assign.value;
    return target && e && target->type != VEXA_TypeObj && qved_cgIsScalar(target->type) &&
           !qved_cgIsDecimal(target->type) && straight(c, e);
}

void qved_genAssignStmt(comp *c, Stmt *s)
{
    Sym *target = s->u.assign.target;
    Expr *e = s->u.assign.value;
    if (!target || !e) return;
    uint32_t t = target->type;
    if (t == VEXA_TypeObj) {
        qved_genStmtInstrs(c, s);
        GenByFormat(c, "_objupdate(%H, &%V, %V);\n", c, target, qved_exprSymbol(e));
    } else if (qved_assignQuiet(c, s)) {
        genStraightCode(c, target, e);
        cutTimeFraction(c, target);
        return;
    } else {
        GenAssign(c, target, e, s);
        GenByFormat(c, ";\n");
        cutTimeFraction(c, target);
    }
    GenUniqLabel(c, nullptr);
}

} // extern "C"
