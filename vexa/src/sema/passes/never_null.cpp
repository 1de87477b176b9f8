// Never-null marking: expressions whose value can never be null or missing
// get NOTNULL, so that the generated code can leave out their null tests.
// Operands are marked before the expressions that hold them.
#include "sema/passes/passes.h"

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "sema/walk/walk.h"

namespace {

bool notNull(const Expr *e) { return e && (e->flags & VEXAC_EXPR_NOTNULL); }

bool ansiMode(const comp *c) { return c->vexa && (c->vexa->parmFlags[0] & 0x01) != 0; }

// Operators that can give null or missing from present operands: division
// (by zero), power (out of its domain), and, outside ANSI mode, integer
// arithmetic whose overflow gives missing.
bool mayGiveNull(const comp *c, uint32_t op)
{
    switch (op) {
    case VEXAC_ExprDiv: case VEXAC_ExprPow: return true;
    case VEXAC_ExprAdd: case VEXAC_ExprSub: case VEXAC_ExprMult: case VEXAC_ExprSumAdd:
    case VEXAC_ExprSumSub: case VEXAC_ExprMinus:
        return !ansiMode(c);
    default: return false;
    }
}

// A text that is not a number gives null or missing: a conversion from a
// character type to any other type may give it from a present text.
bool fromTextToOther(const Expr *e)
{
    return e->u.expr && qved_typeIsChar(e->u.expr->type) && !qved_typeIsChar(e->type);
}

uint32_t markNeverNull(Expr *e, visitor *v)
{
    const comp *c = static_cast<const comp *>(v->payload);
    bool mark = false;
    switch (e->kind) {
    case VEXAC_ExprScalar: mark = e->u.sym && (e->u.sym->flags & VEXA_SYMF_CONS); break;
    case VEXAC_ExprUnOp: mark = notNull(e->left.expr) && !mayGiveNull(c, e->u.op); break;
    case VEXAC_ExprBinOp:
        mark = notNull(e->left.expr) && notNull(e->right.expr) && !mayGiveNull(c, e->u.op);
        break;
    case VEXAC_ExprParen: mark = notNull(e->u.expr); break;
    case VEXAC_ExprConvert: mark = notNull(e->u.expr) && !fromTextToOther(e); break;
    default: break;
    }
    if (mark)
        e->flags |= VEXAC_EXPR_NOTNULL;
    return 0;
}

} // namespace

extern "C" {

Stmt *qved_MarkNeverNull(Stmt *list, comp *c)
{
    visitor v{};
    v.exprPost = markNeverNull;
    v.payload = c;
    qved_VisitStmtRange(list, nullptr, &v);
    return list;
}

} // extern "C"
