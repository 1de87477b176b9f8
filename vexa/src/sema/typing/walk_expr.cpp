// WalkExpr: typing of each expression kind, bottom-up.
#include "sema/typing/typing.h"

#include "core/arrayrec.h"
#include "core/format_ref.h"
#include "host/names/names.h"
#include "sema/fold/fold.h"
#include "sema/resolve/resolve.h"
#include "sema/symtab.h"

namespace {


void walkScalar(comp *c, Expr *e)
{
    Sym *s = e->u.sym;
    if (!s) {
        qved_internalFault(c, "WalkExpr: scalar without a symbol");
        return;
    }
    // An untyped symbol becomes Double. The change is made on the symbol, so later references find
    // it typed and do not come here.
    if (s->type == VEXA_TypeNone) {
        // Only a global variable gets its full typing here; a local one
        // takes the type code alone.
        if (s->scope == VEXAC_GLOBALSCOPE(c))
            qved_symSetTypeDouble(c, s);
        else
            s->type = VEXA_TypeDouble;
    }
    if (!qved_symKindIsVariable(s->kind)) {
        qved_reportNotAVariable(c, e->line, s);
        c->flags |= VEXAC_NOCODEGEN;
    }
    // A symbol that is no variable is typed as well, so the operators above it can go on after the
    // report.
    qved_setExprType(c, e, s->type, s->length);
    // The value of a scalar lives in its symbol; qved_charSource reads it from there too.
    e->temp = nullptr;
}

// Returns false when the reference cannot be typed (the node stays
// unvisited).
bool walkArr(comp *c, Expr *e)
{
    Sym *a = e->u.sym;
    if (!a || !qved_symKindIsArray(a->kind)) {
        if (a)
            qvedOutputErrLineSym(c, qved_symKindIsVariable(a->kind) ? VEXA_MSG_NOT_AN_ARRAY_V
                                                            : VEXA_MSG_NOT_AN_ARRAY_K,
                                 e->line, a);
        else
            qved_internalFault(c, "WalkExpr: array reference without a symbol");
        c->flags |= VEXAC_NOCODEGEN;
        return false;
    }
    qved_setExprType(c, e, a->type, a->length);
    auto *rec = static_cast<ArrayRec *>(a->info);
    // Without subscripts the node stands for the whole array. It gets a temporary only if TEMP
    // asks for one, and then a pointer, or a pointer to pointers for an alias array, whose
    // elements are separate variables.
    if (!e->left.list) {
        e->flags |= VEXAC_EXPR_ARRAY;
        if (e->flags & VEXAC_EXPR_TEMP)
            e->temp = qved_allocTemp(c, e, a->type,
                                     (rec && (rec->flags & VEXA_ARRF_ALIAS)) ? VEXA_SymPointerPointer
                                                                             : VEXA_SymPointer);
        return true;
    }
    uint32_t count = 0;
    for (ExprList *l = e->left.list; l; l = l->next) {
        // For a[*] on two dimensions the list has two empty entries, and each gets its own Int
        // temporary.
        if (!l->expr) {
            // An implicit subscript (a[*] has one per dimension): a Scalar
            // of an Int temporary of its own, which the loop over the
            // elements runs; the node is then one element at a time.
            Sym *index = qved_allocTemp(c, e, VEXA_TypeInt, VEXA_SymTemp);
            l->expr = index ? qved_newScalar(c, index, e->line, e->method) : nullptr;
            if (!l->expr)
                continue;
            e->flags &= ~VEXAC_EXPR_ARRAY;
        }
        count++;
        WalkExpr(c, l->expr);
        // The converted subscript replaces the one in the list. A TinyInt variable stays as it is,
        // while text goes through BigInt to Int.
        l->expr = CheckTypeAndConvert(c, l->expr, VEXA_TypeInt, 0, VEXA_CEI_DEFAULT);
        // A plain variable leaves walkScalar without a temporary and gets one here; in a[i + 1]
        // the sum already has its own.
        if (!l->expr->temp)
            l->expr->temp = qved_allocTemp(c, l->expr, VEXA_TypeInt, VEXA_SymTemp);
    }
    // One subscript on an array of two dimensions is reported here, but the element is still typed
    // below.
    if (rec && count != rec->ndims) {
        qvedOutputErrLineSym(c, VEXA_MSG_SUBSCRIPT_COUNT, e->line, a);
        c->flags |= VEXAC_NOCODEGEN;
    }
    e->temp = qved_allocTemp(c, e, e->type, VEXA_SymTemp);
    return true;
}

} // namespace

extern "C" {

void qved_reportNotAVariable(comp *c, int32_t line, const Sym *s)
{
    if (!qved_symKindIsArray(s->kind))
        qvedOutputErrLineSym(c, VEXA_MSG_NOT_A_VARIABLE, line, s);
    else if (s->type != VEXA_TypeVarinfo)
        qvedOutputErrLineSym(c, VEXA_MSG_ARRAY_AS_SCALAR, line, s);
    else if (s->flags & VEXA_SYMF_IMPLDEF)
        qvedOutputErrLine(c, VEXA_MSG_IMPLDEF_ARRAY, line);
    else
        qvedOutputErrLineSym(c, VEXA_MSG_VARINFO_ARRAY, line, s);
}

// Operands are walked before their operator is checked, since the checks read the operands' types.
// The VISITED flag makes a second walk harmless, which buildConvert needs: it walks a new node
// around an operand that is already typed.
void WalkExpr(comp *c, Expr *e)
{
    if (!e || (e->flags & VEXAC_EXPR_VISITED))
        return;
    switch (e->kind) {
    case VEXAC_ExprScalar: walkScalar(c, e); break;
    case VEXAC_ExprUnOp:
        WalkExpr(c, e->left.expr);
        UnTypeCheck(c, e);
        break;
    case VEXAC_ExprBinOp:
        WalkExpr(c, e->left.expr);
        WalkExpr(c, e->right.expr);
        BinTypeCheck(c, e);
        break;
    case VEXAC_ExprParen: {
        Expr *in = e->u.expr;
        WalkExpr(c, in);
        if (in) {
            qved_setExprType(c, e, in->type, in->length);
            e->flags |= in->flags & VEXAC_EXPR_ARRAY;
        }
        // A Paren only passes on type, length and the ARRAY flag; its value stays in the
        // expression inside.
        e->temp = nullptr;
        break;
    }
    case VEXAC_ExprConvert: {
        Expr *in = e->u.expr;
        WalkExpr(c, in);
        if (in)
            e->flags |= in->flags & VEXAC_EXPR_ARRAY;
        // Type, length and cei were set when the node was built. The mark makes a later change of
        // type an internal fault.
        e->flags |= VEXAC_EXPR_MARKED;
        // A conversion of a literal that folding makes a character literal
        // needs no temporary (a chain of such operands would otherwise take
        // one temporary each).
        e->temp = qved_conversionFolds(e) ? nullptr
                                          : qved_allocTempCEI(c, e, e->type, VEXA_SymTemp, (int32_t)e->cei);
        break;
    }
    case VEXAC_ExprArr:
        // Leaving here skips the VISITED flag, so a reference that could not be typed is tried
        // again by the next walk.
        if (!walkArr(c, e))
            return;
        break;
    case VEXAC_ExprFormat:
        // A format reference without a value type stays untyped but counts as visited.
        if (e->u.fmt && e->u.fmt->vtype)
            qved_setExprType(c, e, (uint32_t)e->u.fmt->vtype, e->length);
        break;
    case VEXAC_ExprCond: WalkCondExpr(c, e); break;
    case VEXAC_ExprSel: WalkSelExpr(c, e); break;
    case VEXAC_ExprFunc: WalkFuncExpr(c, e); break;
    case VEXAC_ExprMeth: WalkMethodExpr(c, e); break;
    case VEXAC_ExprNew: WalkNewExpr(c, e); break;
    case VEXAC_ExprDelete: WalkDelExpr(c, e); break;
    case VEXAC_ExprThread: WalkThreadExpr(c, e); break;
    default:
        // qved_internalFault takes the line for its message from comp, so it must be set first.
        c->line = e->line;
        qved_internalFault(c, "WalkExpr: unknown expression type");
        break;
    }
    // An unknown kind is marked too, so its fault is reported once for each node.
    e->flags |= VEXAC_EXPR_VISITED;
}

} // extern "C"
