// SUBSTR on the left of an assignment, and the assignment of a list of
// values or of a whole array to an array.
#include "sema/checks/checks.h"

#include <qvkernel/kernel/nls.h>

#include "core/sym.h"
#include "core/vexa_int.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Sets SEMERR, unlike the array checks below, which set NOCODEGEN. The 6 is the length of the
// inserted word.
void substrError(comp *c, QVStatus code, int32_t line)
{
    qvedOutputErrLine(c, code, line, 6, VEXA_QV("SUBSTR"));
    c->flags |= VEXAC_SEMERR;
}

// The encoding comes from the symbol the text originates from, if there is one, else from the
// instance, else it is 0.
int32_t valueCei(comp *c, Expr *value)
{
    Sym *src = qved_charSource(value);
    if (src)
        return src->cei;
    return c->vexa ? c->vexa->cei : 0;
}

Expr *walkInt(comp *c, Expr *e)
{
    WalkExpr(c, e);
    return CheckTypeAndConvert(c, e, VEXA_TypeInt, 0, VEXA_CEI_DEFAULT);
}

} // namespace

extern "C" {

// The value is walked before the parts are tested, so its own errors are reported even when the
// statement is incomplete. The start position is required and the length is optional; both are
// converted to integers.
void PSubstrStmt(comp *c, Stmt *s)
{
    auto &p = s->u.psubstr;
    WalkExpr(c, p.value);
    Sym *target = p.target;
    ArgNode *start = p.args;
    if (!target || !start || !start->expr || !p.value) {
        substrError(c, VEXA_MSG_SUBSTR_PARTS, s->line);
        return;
    }
    // A target without a type becomes a string here, which has to happen before the character test
    // below.
    if (target->type == VEXA_TypeNone)
        qved_symSetTypeString(c, target);
    if (!qved_typeIsChar(target->type)) {
        substrError(c, VEXA_MSG_SUBSTR_TARGET, s->line);
        return;
    }
    start->expr = walkInt(c, start->expr);
    if (ArgNode *length = start->next; length && length->expr)
        length->expr = walkInt(c, length->expr);
    Expr *value = p.value;
    QVNls *nls = c->vexa ? c->vexa->nls : nullptr;
    // This applies only when both sides are CharString and their encodings need transcoding.
    // Without an instance or its language services the step is skipped.
    if (value->type == VEXA_TypeCharString && target->type == VEXA_TypeCharString && nls &&
        nls->ops->NeedsTranscoding(nls, valueCei(c, value), target->cei, 0)) {
        // The value is first given the target's encoding in a temporary.
        Sym *temp = qved_allocTempCEI(c, nullptr, value->type, VEXA_SymTemp, target->cei);
        // The assignment to the temporary becomes the value, so the text reaches the final
        // conversion already in the target's encoding.
        Expr *to = qved_newScalar(c, temp, value->line, value->method);
        Expr *assign = qved_newBinary(c, VEXAC_ExprAsgn, to, value);
        WalkExpr(c, assign);
        ValueKindCheck(c, to, VEXA_VK_SCALAR);
        value = assign;
    }
    p.value = CheckTypeAndConvert(c, value, target->type, 0, (uint32_t)target->cei);
}

void ArrayAssignStmt(comp *c, Stmt *s)
{
    auto &a = s->u.arrayAssign;
    Expr *target = a.target;
    Sym *array = target ? target->u.sym : nullptr;
    if (!array)
        return;
    if (!qved_symKindIsArray(array->kind)) {
        qvedOutputErrLineSym(c, qved_symKindIsVariable(array->kind) ? VEXA_MSG_NOT_AN_ARRAY_V
                                                                    : VEXA_MSG_NOT_AN_ARRAY_K,
                             s->line, array);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    uint32_t cei = (uint32_t)array->cei;
    // Form 0 holds a list of values, each converted to the target's type on its own. In any other
    // form the same pointer holds one expression for the whole array, so the form must be tested
    // before the cast.
    if (a.form == 0) {
        // The target is walked first because the conversions in the loop read its type.
        WalkExpr(c, target);
        for (auto *l = static_cast<ExprList *>(a.source); l; l = l->next) {
            if (!l->expr)
                continue;
            WalkExpr(c, l->expr);
            l->expr = CheckTypeAndConvert(c, l->expr, target->type, 0, cei);
        }
        return;
    }
    auto *source = static_cast<Expr *>(a.source);
    if (!source)
        return;
    WalkExpr(c, source);
    Expr *wrapped = source;
    Sym *t = source->temp;
    // A source whose temporary is a pointer to a pointer is wrapped in SDeref whatever its type.
    // One with a plain pointer is wrapped in Deref unless it is text or binary, which stays
    // unwrapped.
    bool text = qved_typeIsChar(source->type) || qved_typeIsBinary(source->type);
    uint32_t deref = 0;
    if (t && t->kind == VEXA_SymPointerPointer)
        deref = VEXAC_ExprSDeref;
    else if (t && t->kind == VEXA_SymPointer && !text)
        deref = VEXAC_ExprDeref;
    if (deref) {
        wrapped = qved_newExpr(c, VEXAC_ExprUnOp, source->line, source->method);
        wrapped->u.op = deref;
        wrapped->left.expr = source;
        WalkExpr(c, wrapped);
    }
    // The array check looks at the source itself, while the conversion below takes the wrapped
    // form.
    ValueKindCheck(c, source, VEXA_VK_ARRAY);
    WalkExpr(c, target);
    // The 1 sets this conversion of a whole array apart from the element conversions above, which
    // pass 0.
    a.source = CheckTypeAndConvert(c, wrapped, target->type, 1, cei);
}

} // extern "C"
