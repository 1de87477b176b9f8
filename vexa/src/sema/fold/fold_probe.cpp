// The fold probe: computes what folding would make of an expression tree's
// numeric operators, without changing the tree or reporting, to tell
// whether the fold would report an overflow or a division by zero.  A pass
// that puts literals where variables stood asks it before it lets them
// stand, so that it never brings a message to compile time.
#include "sema/fold/fold.h"

#include <cmath>

#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/walk/walk.h"

namespace {

struct Probe {
    bool constant = false;
    LiteralValue v{};
    bool reports = false;
};

Expr *bare(Expr *e)
{
    while (e && e->kind == VEXAC_ExprParen && e->u.expr)
        e = e->u.expr;
    return e;
}

bool reserved(const Sym *s) { return s->namelen > 2 && s->name[0] == '_' && s->name[1] == '_'; }

bool isString(Expr *e) { return qved_stringConstantOp(bare(e)) != 0; }

// A computed value in a wider arithmetic type, as folding reads the literal
// it would have made.
LiteralValue widened(const LiteralValue &v, uint32_t type)
{
    LiteralValue out = v;
    out.type = type;
    if (v.type == type)
        return out;
    if (type == VEXA_TypeDouble)
        out.v.d = v.type == VEXA_TypeInt ? (double)v.v.i : (double)v.v.b;
    else if (type == VEXA_TypeBigInt)
        out.v.b = v.v.i;
    return out;
}

bool foldedBinary(uint32_t op)
{
    return (op >= VEXAC_ExprAdd && op <= VEXAC_ExprDiv) || (op >= VEXAC_ExprGt && op <= VEXAC_ExprAnd);
}

Probe probe(comp *c, Expr *expr);

Probe leaf(Expr *e)
{
    Probe p;
    const Sym *s = e->u.sym;
    if (!s || !qved_numericConstantOp(e) || reserved(s))
        return p;
    const uint32_t type = qved_foldArithmeticType(s->type, s->type);
    p.constant = type != 0 && qved_foldOperandValue(s, type, &p.v);
    return p;
}

// The node's value once folded, when folding keeps it a literal of the
// node's type.
Probe result(Expr *e, const LiteralValue &v, int overflow)
{
    Probe p;
    p.reports = overflow != 0;
    p.constant = !p.reports && (e->type == v.type || e->type == VEXA_TypeNone);
    p.v = v;
    return p;
}

Probe binary(comp *c, Expr *e)
{
    Probe l = probe(c, e->left.expr), r = probe(c, e->right.expr), none;
    none.reports = l.reports || r.reports;
    if (none.reports || !l.constant || !r.constant || !foldedBinary(e->u.op))
        return none;
    FoldRecord rec{};
    rec.type = qved_foldArithmeticType(l.v.type, r.v.type);
    if (!rec.type)
        return none;
    rec.left = widened(l.v, rec.type);
    rec.right = widened(r.v, rec.type);
    if (e->u.op == VEXAC_ExprDiv && (rec.type == VEXA_TypeDouble ? rec.right.v.d == 0.0
                                     : rec.type == VEXA_TypeInt  ? rec.right.v.i == 0
                                                                 : rec.right.v.b == 0)) {
        none.reports = true;
        return none;
    }
    QVStatus st = bfold_doBinArith(c, &rec, e->u.op);
    if (st != VEXA_FOLD_OK && st != VEXA_FOLD_OK_INFO) {
        none.reports = st != VEXA_FOLD_NOT_FOLDED;
        return none;
    }
    return result(e, rec.result, rec.overflow);
}

Probe unary(comp *c, Expr *e)
{
    Probe o = probe(c, e->left.expr), none;
    none.reports = o.reports;
    if (!o.constant)
        return none;
    LiteralValue v = o.v;
    int overflow = 0;
    switch (e->u.op) {
    case VEXAC_ExprPlus: break;
    case VEXAC_ExprMinus:
        if (v.type == VEXA_TypeDouble)
            v.v.d = 0.0 - v.v.d;
        else if (v.type == VEXA_TypeInt)
            overflow = __builtin_sub_overflow(0, o.v.v.i, &v.v.i);
        else
            overflow = __builtin_sub_overflow((int64_t)0, o.v.v.b, &v.v.b);
        break;
    case VEXAC_ExprNot: {
        const bool zero = v.type == VEXA_TypeDouble ? v.v.d == 0.0 : v.type == VEXA_TypeInt ? v.v.i == 0 : v.v.b == 0;
        v.type = VEXA_TypeInt;
        v.v.i = zero ? 1 : 0;
        break;
    }
    default:
        return none;
    }
    return result(e, v, overflow);
}

Probe probe(comp *c, Expr *expr)
{
    Expr *e = bare(expr);
    if (!e)
        return Probe{};
    switch (e->kind) {
    case VEXAC_ExprScalar: return leaf(e);
    case VEXAC_ExprBinOp:
        if (!e->left.expr || !e->right.expr || (isString(e->left.expr) && isString(e->right.expr)))
            return Probe{};
        return binary(c, e);
    case VEXAC_ExprUnOp:
        if (!e->left.expr || isString(e->left.expr))
            return Probe{};
        return unary(c, e);
    default:
        return Probe{}; // what folding makes of it is no number (a character literal at most)
    }
}

bool inChain(const Expr *e)
{
    return e && (e->kind == VEXAC_ExprBinOp || e->kind == VEXAC_ExprUnOp || e->kind == VEXAC_ExprParen);
}

struct ProbeWalk {
    comp *c;
    int reports;
};

// Each chain of operators is computed once, from its top.
uint32_t probeChain(Expr *e, visitor *v)
{
    auto *w = static_cast<ProbeWalk *>(v->payload);
    if (inChain(e) && !inChain(v->prevExpr) && probe(w->c, e).reports)
        w->reports = 1;
    return 0;
}

template <class Node> int wouldReport(comp *c, Node *n, void (*visit)(Node *, visitor *))
{
    if (!n)
        return 0;
    ProbeWalk w{c, 0};
    visitor v{};
    v.exprPost = probeChain;
    v.payload = &w;
    visit(n, &v);
    return w.reports;
}

} // namespace

extern "C" {

int qved_FoldWouldReport(comp *c, Expr *e) { return wouldReport(c, e, qved_VisitExpr); }

int qved_FoldWouldReportStmt(comp *c, Stmt *s) { return wouldReport(c, s, qved_VisitStmt); }

} // extern "C"
