// Implicit conversion: bringing a value to the type its place needs, with
// a Convert node where the value changes type.
#include "sema/typing/typing.h"

#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/symtab.h"

namespace {

bool isCharType(uint32_t t) { return qved_typeIsChar(t) != 0; }
bool isBinaryType(uint32_t t) { return qved_typeIsBinary(t) != 0; }

// Supplies the encoding when a caller passes VEXA_CEI_DEFAULT. A String is 27, the other two text
// targets take the instance's encoding, or 0 when comp has no instance, and a target that is not
// text takes 0.
uint32_t defaultCei(comp *c, uint32_t target)
{
    if (target == VEXA_TypeString)
        return 27;
    if (target == VEXA_TypeCharString || target == VEXA_TypeYALDChar)
        return c->vexa ? (uint32_t)c->vexa->cei : 0u;
    return 0;
}

// The order of the numeric codes is their width.
bool narrowOrEqual(uint32_t s, uint32_t t)
{
    // Decimals fail this test whatever their code, so Dec to Double is not taken for a widening
    // and gets a Convert node.
    bool plain = qved_typeIsInteger(s) || s == VEXA_TypeReal || s == VEXA_TypeDouble;
    return plain && s <= t;
}

// What a Convert node needs to know of its target: the length of the result, where -1 means
// unknown, and whether the type can be a target at all.
struct TargetShape {
    int64_t length;
    bool known;
};

TargetShape targetShape(uint32_t t, const Expr *e)
{
    // Only a character source hands its length on. Text of length 5 converted to String keeps 5,
    // while an Int converted to String gets -1.
    bool fromChar = isCharType(e->type);
    switch (t) {
    case VEXA_TypeTinyInt: return {3, true};
    case VEXA_TypeSmallInt: return {5, true};
    case VEXA_TypeInt: return {10, true};
    case VEXA_TypeBigInt: return {19, true};
    case VEXA_TypeDec: case VEXA_TypeNum: return {52, true};
    case VEXA_TypeReal: return {9, true};
    case VEXA_TypeDouble: return {15, true};
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeString:
        return {fromChar ? e->length : -1, true};
    case VEXA_TypeDate: return {10, true};
    case VEXA_TypeTime: return {8, true};
    case VEXA_TypeTimeStamp: return {19, true};
    case VEXA_TypeYALDBinary: case VEXA_TypeBinary: return {-1, true};
    case VEXA_TypeVarinfo: case VEXA_TypeObj: return {0, true};
    default: return {0, false};
    }
}

const QVChar *typeText(uint32_t t) { return qved_TypeTextOf(t, 0); }

// Wraps e in a Convert node and types that node at once. A target without a shape is an internal
// fault and gives e back unchanged, so the caller still has a usable tree.
Expr *buildConvert(comp *c, Expr *e, uint32_t target, uint32_t cei)
{
    TargetShape shape = targetShape(target, e);
    if (!shape.known) {
        qved_internalFault(c, "CheckTypeAndConvert: unknown type");
        return e;
    }
    Expr *inner = e;
    // The operand of a Convert is a scalar, an array reference or a Paren; anything else is put in
    // a Paren first. This includes another Convert, as in the two-step conversions of
    // CheckTypeAndConvert.
    if (e->kind != VEXAC_ExprScalar && e->kind != VEXAC_ExprParen && e->kind != VEXAC_ExprArr) {
        inner = qved_newExpr(c, VEXAC_ExprParen, e->line, e->method);
        inner->u.expr = e;
        inner->type = e->type;
        inner->length = e->length;
        // The Paren is marked as visited, so WalkExpr will skip it. The ARRAY flag that the walk
        // would have passed up must therefore be copied here.
        inner->flags |= (e->flags & VEXAC_EXPR_ARRAY) | VEXAC_EXPR_MARKED | VEXAC_EXPR_VISITED;
    }
    if (qved_pfTest(c->vexa, VEXA_PF_TYPEWARN))
        qvedOutputErr(c->vexa, VEXA_MSG_TYPEWARN_CONVERT, typeText(e->type), typeText(target),
                      e->line);
    Expr *cv = qved_newExpr(c, VEXAC_ExprConvert, e->line, e->method);
    cv->u.expr = inner;
    cv->type = target;
    cv->length = shape.length;
    // A String target takes 27 even when the caller asked for another encoding.
    cv->cei = target == VEXA_TypeString ? 27u : cei;
    // The walk makes the node's temporary from its type and cei, so both must be set before it.
    WalkExpr(c, cv);
    return cv;
}

// A Varinfo target: the variable-information record of a variable or array.
Expr *toVarinfo(comp *c, Expr *e, uint32_t cei)
{
    Expr *b = qved_bareExpr(e);
    // A literal is a scalar of the tree, but no variable: it has no record.
    if (b && b->kind == VEXAC_ExprScalar && b->u.sym && b->u.sym->kind != VEXA_SymLiteral) {
        // The flag goes on the symbol, not on the expression, so it holds for the variable
        // wherever else it is used.
        b->u.sym->flags |= VEXA_SYMF_VARINFO;
    } else if (b && b->kind == VEXAC_ExprArr && b->u.sym) {
        b->u.sym->flags |= VEXA_SYMF_VARINFO;
        // The elements of an alias array are variables with records of their own.
        if (b->u.sym->kind == VEXA_SymArr && b->u.sym->info) {
            auto *a = static_cast<ArrayRec *>(b->u.sym->info);
            if (a->flags & VEXA_ARRF_ALIAS)
                for (VarList *v = a->vars; v; v = v->next)
                    if (v->sym)
                        v->sym->flags |= VEXA_SYMF_VARINFO;
        }
        // A subscripted element has a value temporary (VEXA_SymTemp) from walkArr and gets a
        // second one for its record. A whole array has a pointer temporary or none, and is left as
        // it is.
        if (b->temp && b->temp->kind == VEXA_SymTemp)
            b->args.sym = qved_allocTemp(c, b, VEXA_TypeVarinfo, VEXA_SymTemp);
    } else {
        qvedOutputErrLine(c, VEXA_MSG_VARINFO_SOURCE, e->line);
        c->flags |= VEXAC_SEMERR;
    }
    // The node is built after an error too, so the typing around it goes on with a Varinfo
    // operand.
    return buildConvert(c, e, VEXA_TypeVarinfo, cei);
}

} // namespace

extern "C" {

// Returns e itself where no change of type is needed, else the new node, so the caller must store
// the result back in the tree. After most errors it still returns an expression, and the flags in
// comp carry the failure.
Expr *CheckTypeAndConvert(comp *c, Expr *e, uint32_t t, int allowArray, uint32_t cei)
{
    if (!e)
        return e;
    if (cei == VEXA_CEI_DEFAULT)
        cei = defaultCei(c, t);
    if (e->flags & VEXAC_EXPR_NOCONVERT)
        return e;
    // This comes before the test for equal types, so a whole array used as one value is reported
    // even when its type already fits.
    ValueKindCheck(c, e, allowArray ? VEXA_VK_ARRAY : VEXA_VK_SCALAR);
    uint32_t s = e->type;
    if (t == VEXA_TypeAny || t == s)
        return e;
    // The flag asks for a node between numeric types that would otherwise pass as they are, such
    // as Dec to Num. It has no effect when the types are equal.
    bool forced = (e->flags & VEXAC_EXPR_CONVERT) != 0;
    if (qved_typeIsNumeric(t)) {
        if (qved_typeIsDecimal(t) && qved_typeIsDecimal(s) && !forced)
            return e;
        // An Int variable where a Double is needed stays as it is, but an Int constant gets a
        // Convert node. Double to Int is no widening and gets one as well.
        if (!qved_typeIsDecimal(t) && narrowOrEqual(s, t) && !forced && !qved_constantTree(e))
            return e;
    }
    if (s == VEXA_TypeNone) {
        qvedOutputErrLine(c, VEXA_MSG_UNTYPED_VALUE, e->line);
        c->flags |= VEXAC_NOCODEGEN;
    }
    bool dateSource = qved_typeIsDateTime(s), binarySource = isBinaryType(s);
    // A date, time or binary source converts only to a character target;
    // the wrong target is reported once, here.
    bool reported = false;
    if ((dateSource || binarySource) && !isCharType(t) && t != VEXA_TypeVarinfo) {
        qvedOutputErrLine(c, dateSource ? VEXA_MSG_DATE_CONVERT : VEXA_MSG_BINARY_CONVERT, e->line);
        c->flags |= VEXAC_NOCODEGEN;
        reported = true;
    } else if (s != VEXA_TypeNull && s != VEXA_TypeNone && !qved_typeIsNumeric(s) && !isCharType(s) &&
               !dateSource && !binarySource) {
        qvedOutputErrLine(c, VEXA_MSG_NO_CONVERSION, e->line);
        c->flags |= VEXAC_NOCODEGEN;
    }
    // Text and decimals reach the narrow integers through BigInt and Real
    // through Double.
    if (isCharType(s) || qved_typeIsDecimal(s)) {
        // Text to SmallInt becomes SmallInt from Paren from BigInt from text. The recursion goes
        // one level deep, because BigInt and Double have no step of their own.
        uint32_t step = 0;
        if (t == VEXA_TypeTinyInt || t == VEXA_TypeSmallInt || t == VEXA_TypeInt)
            step = VEXA_TypeBigInt;
        else if (t == VEXA_TypeReal)
            step = VEXA_TypeDouble;
        // A whole array is passed on as allowed: it was accepted or reported by the check above,
        // and must not be reported again here.
        if (step)
            e = CheckTypeAndConvert(c, e, step, (e->flags & VEXAC_EXPR_ARRAY) ? 1 : 0,
                                    VEXA_CEI_DEFAULT);
    }
    bool dateTarget = qved_typeIsDateTime(t), binaryTarget = isBinaryType(t);
    // The source type s is still the original one here, not that of the step. Dates and binaries
    // as targets accept only Null.
    if (qved_typeIsNumeric(t) || isCharType(t) ||
        ((dateTarget || binaryTarget) && s == VEXA_TypeNull))
        return buildConvert(c, e, t, cei);
    if (t == VEXA_TypeVarinfo)
        return toVarinfo(c, e, cei);
    if (t == VEXA_TypeObj) {
        if (s == VEXA_TypeNull)
            return buildConvert(c, e, t, cei);
        qvedOutputErrLine(c, VEXA_MSG_OBJ_CONVERT, e->line);
        c->flags |= VEXAC_NOCODEGEN;
        return e;
    }
    // No value converts to a thread variable (an operand or a value
    // assigned to one): the program's error, not the compiler's.
    if (t == VEXA_TypeThread) {
        if (!reported)
            qvedOutputErrLine(c, VEXA_MSG_NO_CONVERSION, e->line);
        c->flags |= VEXAC_NOCODEGEN;
        return e;
    }
    if (dateTarget || binaryTarget) {
        if (!reported)
            qvedOutputErrLine(c, dateTarget ? VEXA_MSG_DATE_CONVERT : VEXA_MSG_BINARY_CONVERT,
                              e->line);
        c->flags |= VEXAC_NOCODEGEN;
        return e;
    }
    qved_internalFault(c, "CheckTypeAndConvert: unknown type");
    return e;
}

Expr *AsNumericScalar(comp *c, Expr *e)
{
    if (!e)
        return nullptr;
    if (e->type == VEXA_TypeNull)
        return CheckTypeAndConvert(c, e, VEXA_TypeInt, 0, VEXA_CEI_DEFAULT);
    if (qved_typeIsNumeric(e->type)) {
        // The other two paths get this check inside CheckTypeAndConvert; a value that is already
        // numeric does not go there.
        ValueKindCheck(c, e, VEXA_VK_SCALAR);
        return e;
    }
    return CheckTypeAndConvert(c, e, VEXA_TypeDouble, 0, VEXA_CEI_DEFAULT);
}

} // extern "C"
