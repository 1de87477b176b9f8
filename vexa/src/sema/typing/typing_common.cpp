// What the typing pass shares: type families, the typed mark, node makers
// and the report of internal faults of the tree.
#include "sema/typing/typing.h"

#include "sema/sema_messages.h"
#include "sema/sema_text.h"
#include "host/kernel_access.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

extern "C" {

// The range tests here and for dates need the codes of each family to stay consecutive; a code
// added between the ends joins the family.
int qved_typeIsInteger(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt; }
int qved_typeIsDecimal(uint32_t t) { return t == VEXA_TypeDec || t == VEXA_TypeNum; }
int qved_typeIsDateTime(uint32_t t) { return t >= VEXA_TypeDate && t <= VEXA_TypeTimeStamp; }

void qved_internalFault(comp *c, const char *text)
{
    QVChar buf[96];
    // The text goes through %s, so a percent sign in it is not read as a format.
    qved_formatQV(buf, 96, "%s", text);
    qvedMessageToJnl(c->jnl, VEXA_JNL_INTERNAL, 0, buf);
    // A user sees why the compile fails, not only the journal.
    qvedOutputErr(c->vexa, VEXA_MSG_INTERNAL_TREE, c->line, text);
    c->flags |= VEXAC_NOCODEGEN;
}

void qved_setExprType(comp *c, Expr *e, uint32_t type, int64_t length)
{
    // Setting the same type again is allowed and may change the length. After the fault the new
    // type is still stored.
    if ((e->flags & VEXAC_EXPR_MARKED) && e->type != type)
        qved_internalFault(c, "SetType: type change assertion failure!!");
    e->type = type;
    e->length = length;
    e->flags |= VEXAC_EXPR_MARKED;
}

Expr *qved_newExpr(comp *c, uint32_t kind, int32_t line, MethodRec *method)
{
    // Zeroed memory gives the node no flags, operands or temporary, which callers rely on when
    // they add flags with |=.
    auto *e = static_cast<Expr *>(qved_alloc(c, c->pool, sizeof(Expr), QVM_ZERO));
    e->kind = kind;
    e->line = line;
    e->method = method;
    return e;
}

// The node has a type but is neither marked nor visited, so a later WalkExpr still checks the
// symbol.
Expr *qved_newScalar(comp *c, Sym *sym, int32_t line, MethodRec *method)
{
    Expr *e = qved_newExpr(c, VEXAC_ExprScalar, line, method);
    e->u.sym = sym;
    e->type = sym->type;
    e->length = sym->length;
    return e;
}

Expr *qved_newBinary(comp *c, uint32_t op, Expr *left, Expr *right)
{
    // Line and method come from the left operand, which must not be null. The node has no type
    // until it is walked.
    Expr *e = qved_newExpr(c, VEXAC_ExprBinOp, left->line, left->method);
    e->u.op = op;
    e->left.expr = left;
    e->right.expr = right;
    return e;
}

} // extern "C"
