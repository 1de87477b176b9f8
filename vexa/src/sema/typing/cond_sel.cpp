// Typing of conditional and selection expressions: one result type for
// every branch, and the branches converted to it.
#include "sema/typing/typing.h"

#include "core/parm_flags.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/run/rtpool.h"
#include "sema/sema_text.h"
#include "sema/symtab.h"
#include "sema/typing/value_set.h"

namespace {

// Walks the operands of a conditional or a selection, settles a common type and gives the whole
// expression one temporary for its result. WalkCondExpr treats nested ELSE conditionals as a chain
// that its outermost node decides. WalkSelExpr first enters the WHEN values, then gathers the
// result types, and converts only when all of them are known. The value set and the general flag
// pass between the selection helpers: once the flag is set, the set is no longer used and each
// WHEN becomes a test.
constexpr int64_t kNoValue = (int64_t)0xFFFFFFFF80000005ull; // chooses the general form

Expr *asCondition(comp *c, Expr *e) { return AsNumericScalar(c, e); }

// Relies on the numeric type codes rising with width; equal types are not wider.
bool widerNumeric(uint32_t a, uint32_t b)
{
    return qved_typeIsNumeric(a) && qved_typeIsNumeric(b) && a > b;
}

// Parses the text of an integer literal; false when it is not one.
bool literalValue(const Sym *s, int64_t *out)
{
    const QVChar *t = s->name;
    int64_t n = s->namelen, i = 0;
    bool neg = false;
    // The index moves past either sign, and only a minus sets neg. A sign alone is no literal, and
    // "1.5" fails at its point.
    if (i < n && (t[i] == '-' || t[i] == '+'))
        neg = t[i++] == '-';
    if (i >= n)
        return false;
    uint64_t v = 0;
    for (; i < n; i++) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (uint64_t)(t[i] - '0');
    }
    *out = neg ? -(int64_t)v : (int64_t)v;
    return true;
}

// The slot lives in the compilation, so each literal is looked up once and then shared. The text
// must fit the 8-character buffer with its terminator.
Sym *predefinedLiteral(comp *c, Sym *&slot, const char *text, uint32_t type, uint32_t tag)
{
    if (!slot) {
        QVChar name[8];
        int n = qved_formatQV(name, 8, "%s", text);
        slot = qved_symlkp(VEXAC_GLOBALSCOPE(c), name, n, VEXA_SymLiteral, type, 0, 0);
        slot->littag = tag;
    }
    return slot;
}

struct ResultType {
    uint32_t type = VEXA_TypeNull;
    int64_t length = 0;
    bool set = false;
};

void contribute(ResultType *r, const Expr *e)
{
    // Null results leave the type open, so a selection of NULL and a number takes the number's
    // type.
    if (!e || e->type == VEXA_TypeNull)
        return;
    if (!r->set) {
        r->type = e->type;
        r->length = e->length;
        r->set = true;
    } else if (widerNumeric(e->type, r->type)) {
        r->type = e->type;
        r->length = e->length;
    } else if ((qved_typeIsChar(r->type) || qved_typeIsBinary(r->type)) && e->length > r->length) {
        r->length = e->length;
    }
}

} // namespace

extern "C" {

void WalkCondExpr(comp *c, Expr *e)
{
    Expr *elseValue = e->right.expr;
    // The chain flags must be set before the walk below, since the nested node reads
    // VEXAC_COND_IN_CHAIN to know that it must not convert or take a temporary itself.
    if (elseValue && elseValue->kind == VEXAC_ExprCond) {
        e->formFlags |= VEXAC_COND_HAS_CHAIN;
        elseValue->formFlags |= VEXAC_COND_IN_CHAIN;
    }
    WalkExpr(c, e->u.expr);
    e->u.expr = asCondition(c, e->u.expr);
    WalkExpr(c, e->left.expr);
    WalkExpr(c, e->right.expr);
    // The branches are read again because their types are only known after the walk.
    Expr *th = e->left.expr, *el = e->right.expr;
    if (!th || !el)
        return;
    bool thNum = qved_typeIsNumeric(th->type), elNum = qved_typeIsNumeric(el->type);
    if (e->formFlags & VEXAC_COND_IN_CHAIN) {
        // Only recorded: the outermost node of the chain decides.
        const Expr *from = ((elNum && !thNum) || widerNumeric(el->type, th->type)) ? el : th;
        e->type = from->type;
        e->length = from->length;
        return;
    }
    // The ELSE value gives the type only when both are numeric and it is the wider one; otherwise
    // the THEN value does.
    const Expr *from = widerNumeric(el->type, th->type) ? el : th;
    uint32_t type = from->type;
    int64_t length = from->length;
    qved_setExprType(c, e, type, length);
    Sym *temp = qved_allocTemp(c, e, type, VEXA_SymTemp);
    // Goes down the chain so that all its nodes share one type and one temporary. An ELSE that is
    // itself a chain node is not converted, as its own branches are.
    for (Expr *n = e; n; n = (n->formFlags & VEXAC_COND_HAS_CHAIN) ? n->right.expr : nullptr) {
        n->type = type;
        n->length = length;
        n->flags |= VEXAC_EXPR_MARKED;
        n->temp = temp;
        n->left.expr = CheckTypeAndConvert(c, n->left.expr, type, 0, VEXA_CEI_DEFAULT);
        if (!(n->formFlags & VEXAC_COND_HAS_CHAIN))
            n->right.expr = CheckTypeAndConvert(c, n->right.expr, type, 0, VEXA_CEI_DEFAULT);
    }
}

// Null means that no set can be used: silently for a selector that is not an integer, with an
// error when the set could not be created. The caller destroys the set it gets.
QVEAA *qved_selectorValueSet(comp *c, Expr *selector, int32_t line, QVStatus failCode)
{
    ValueKindCheck(c, selector, VEXA_VK_SCALAR);
    if (!qved_typeIsInteger(selector->type))
        return nullptr;
    QVEAA *set = qved_valueSetCreate(c);
    if (!set) {
        qvedOutputErrLine(c, failCode, line);
        c->flags |= VEXAC_SEMERR;
    }
    return set;
}

void qved_whenEnter(comp *c, WhenNode *w, QVEAA *set, int *general)
{
    WalkExpr(c, w->when.expr);
    // WHEN values stand in parentheses: the value inside decides.
    Expr *when = w->when.expr;
    Sym *lit = qved_exprScalar(when);
    int64_t v = 0;
    if (!when || !qved_constantTree(qved_bareExpr(when)) || !lit || !qved_typeIsInteger(when->type) ||
        !literalValue(lit, &v) || v == kNoValue)
        *general = 1;
    else if (!*general && qved_valueSetAdd(set, v) == 0)
        w->flags |= VEXAC_WHEN_REPEATED;
}

// With a selector the test is value equal to selector; without one the value is itself a condition
// and is compared with 0.
Expr *qved_whenCondition(comp *c, Expr *when, Expr *selector, MethodRec *method)
{
    Expr *test;
    if (selector) {
        test = qved_newBinary(c, VEXAC_ExprEqEq, when, selector);
    } else {
        Sym *zero = predefinedLiteral(c, c->lit0, "0", VEXA_TypeInt, VEXA_LIT_ORDINARY);
        test = qved_newBinary(c, VEXAC_ExprNe, when, qved_newScalar(c, zero, when->line, method));
    }
    test->line = when->line;
    WalkExpr(c, test);
    return test;
}

void WalkSelExpr(comp *c, Expr *e)
{
    Expr *selector = e->left.expr;
    auto *whens = static_cast<WhenNode *>(e->right.ptr);
    int general = selector == nullptr;
    QVEAA *set = nullptr;
    if (selector) {
        WalkExpr(c, selector);
        set = qved_selectorValueSet(c, selector, e->line, VEXA_MSG_SELECT_FORM);
        if (!set)
            general = 1;
    }
    for (WhenNode *w = whens; w; w = w->next)
        qved_whenEnter(c, w, set, &general);
    qved_valueSetDestroy(set);
    ResultType rt;
    WhenNode *last = nullptr;
    for (WhenNode *w = whens; w; w = w->next) {
        last = w;
        auto *result = static_cast<Expr *>(w->spare);
        WalkExpr(c, result);
        contribute(&rt, result);
    }
    // Only the last WHEN must have a result; the conversion loop below passes over earlier ones
    // that have none.
    if (!whens || !last->spare) {
        qvedOutputErrLine(c, VEXA_MSG_SELECT_FORM, e->line);
        c->flags |= VEXAC_SEMERR;
    }
    if (!e->args.expr) {
        // The default depends on the gathered type, so it is chosen after the results: missing for
        // a double outside ANSI mode, otherwise NULL.
        bool missing = rt.type == VEXA_TypeDouble && !qved_pfTest(c->vexa, VEXA_PF_ANSIMODE);
        Sym *lit = missing ? predefinedLiteral(c, c->litMissing, ".", VEXA_TypeDouble, VEXA_LIT_MISSING)
                           : predefinedLiteral(c, c->litNull, "NULL", VEXA_TypeNull, VEXA_LIT_NULL);
        e->args.expr = qved_newScalar(c, lit, e->line, e->method);
    }
    WalkExpr(c, e->args.expr);
    // If no WHEN result had a type, the OTHERWISE value alone decides, and if that is null too the
    // whole selection is null.
    if (rt.set)
        contribute(&rt, e->args.expr);
    else if (e->args.expr->type == VEXA_TypeNull)
        rt = ResultType{VEXA_TypeNull, 0, true};
    else
        contribute(&rt, e->args.expr);
    // The rewrite waits until all WHEN values are entered, because one of them changes the form of
    // all: in WHEN 1, WHEN x the second sets the flag, and the first also becomes a comparison.
    if (general) {
        e->formFlags |= VEXAC_SEL_GENERAL;
        for (WhenNode *w = whens; w; w = w->next) {
            if (w->when.expr)
                w->when.expr = qved_whenCondition(c, w->when.expr, selector, e->method);
        }
    }
    for (WhenNode *w = whens; w; w = w->next)
        if (w->spare)
            w->spare = CheckTypeAndConvert(c, static_cast<Expr *>(w->spare), rt.type, 0,
                                           VEXA_CEI_DEFAULT);
    e->args.expr = CheckTypeAndConvert(c, e->args.expr, rt.type, 0, VEXA_CEI_DEFAULT);
    qved_setExprType(c, e, rt.type, rt.length);
    e->temp = qved_allocTemp(c, e, rt.type, VEXA_SymTemp);
}

} // extern "C"
