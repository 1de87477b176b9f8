// The assignment check: the target must be a variable that can take the
// value; an untyped target takes its type from the value.
#include "sema/checks/checks.h"

#include "core/typerec.h"
#include "core/vexa_int.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/resolve/resolve.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Checks one assignment statement and replaces its value expression with one converted to the
// target's type. AssignStmt walks the value before reading its type, since an untyped target is
// typed from it by typeFromValue. Some errors end the check early, others only set a flag in
// c->flags and let it go on. Object values finish in qved_objectAssignCheck, which has the two
// classes compared.
constexpr int64_t kDefaultTextLength = 200;

// Types an untyped target from its value; false when it cannot be.
bool typeFromValue(comp *c, Sym *target, Expr *value, int32_t line)
{
    ValueKindCheck(c, value, VEXA_VK_SCALAR);
    // A whole array has been reported; the target takes no type from it.
    if (qved_bareExpr(value) && (qved_bareExpr(value)->flags & VEXAC_EXPR_ARRAY))
        return false;
    uint32_t vt = value->type;
    if (vt == VEXA_TypeNone || vt == VEXA_TypeObj) {
        qvedOutputErrLine(c, vt == VEXA_TypeNone ? VEXA_MSG_UNTYPED_VALUE : VEXA_MSG_OBJ_CONVERT, line,
                          (int32_t)vt);
        c->flags |= VEXAC_NOCODEGEN;
        return false;
    }
    TypeRec t;
    // Any numeric type, and a null value, makes the target a double, so the value's own type can
    // still differ and AssignStmt has to convert it afterwards.
    if (qved_typeIsNumeric(vt) || vt == VEXA_TypeNull) {
        qved_initType(c, VEXA_TypeDouble, &t);
        t.length = 15;
    } else {
        qved_initType(c, (int32_t)vt, &t);
        t.length = value->length;
        if (qved_typeIsChar(vt) && c->vexa && c->vexa->cei) {
            t.cei = c->vexa->cei;
            t.flags |= VEXA_SYMF_CHARSET;
        }
        // A text or binary value of length 0 gives the target 200; one of length 12 keeps 12.
        if ((qved_typeIsChar(vt) || qved_typeIsBinary(vt)) && t.length < 1)
            t.length = kDefaultTextLength;
        if (vt == VEXA_TypeTime) {
            t.length = 15;
            t.scale = 6;
        } else if (vt == VEXA_TypeTimeStamp) {
            t.length = 26;
            t.scale = 6;
        }
    }
    if (qved_symSetType(c, target, &t) != 0) {
        qvedOutputErrLineSym(c, VEXA_MSG_TARGET_TYPING, line, target);
        c->flags |= VEXAC_NOCODEGEN;
    }
    return true;
}

} // namespace

extern "C" void AssignStmt(comp *c, Stmt *s)
{
    Sym *target = s->u.assign.target;
    if (!target)
        return;
    if (!qved_symKindIsVariable(target->kind)) {
        qved_reportNotAVariable(c, s->line, target);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    Expr *value = s->u.assign.value;
    if (!value)
        return;
    WalkExpr(c, value);
    // There is no return here, so the value of a constant target is still converted and checked.
    if (qved_symIsConst(target)) {
        qvedOutputErrLineSym(c, VEXA_MSG_CONST_ASSIGN, value->line, target);
        c->flags |= VEXAC_NOCODEGEN;
    }
    if (target->type == VEXA_TypeNone) {
        if (!typeFromValue(c, target, value, value->line))
            return;
        // Returning here skips no object check: typeFromValue refuses object values, so the target
        // cannot have become an object.
        s->u.assign.value = CheckTypeAndConvert(c, value, target->type, 0, (uint32_t)target->cei);
        return;
    }
    if (target->flags & VEXA_SYMF_IDENTITY)
        qvedOutputErrLineSym(c, VEXA_MSG_IDENTITY_ASSIGN, value->line, target);
    if (target->type == VEXA_TypeVarinfo) {
        qvedOutputErrLineSym(c, VEXA_MSG_VARINFO_ASSIGN, value->line, target);
        c->flags |= VEXAC_SEMERR;
    }
    // Both the statement and the local take the converted expression, because the object steps
    // below must see what the statement now holds.
    value = s->u.assign.value = CheckTypeAndConvert(c, value, target->type, 0, (uint32_t)target->cei);
    qved_objectTempClass(value, target);
    if (value->type == VEXA_TypeObj)
        qved_objectAssignCheck(c, target, value);
}

extern "C" void qved_objectAssignCheck(comp *c, Sym *target, Expr *value)
{
    // AssignStmt tests only the value's type before calling, so the target's is tested here.
    if (target->type != VEXA_TypeObj || value->type != VEXA_TypeObj)
        return;
    Expr *b = value;
    // Parentheses and conversions are peeled off so that a method call inside them, as in p =
    // (q.m()), still gets the target as its result holder.
    while (b && (b->kind == VEXAC_ExprParen || b->kind == VEXAC_ExprConvert))
        b = b->u.expr;
    if (b && b->kind == VEXAC_ExprMeth)
        b->resultHolder = target;
    // A target with no info passes a null class to the comparison.
    Sym *to = target->info ? static_cast<ObjInfo *>(target->info)->cls : nullptr;
    qved_classCheck(c, to, GetObjectClass(c, value), target, value->line);
}
