// Typing of unary and binary operators and the implicit conversions of
// their operands.
#include "sema/typing/typing.h"

#include "core/parm_flags.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// These equal the lengths targetShape gives for the same types, so an operator result and a
// converted value of one type agree in length.
constexpr int64_t kIntLen = 10, kBigIntLen = 19, kDecLen = 52, kDoubleLen = 15;

bool isRealOrDouble(uint32_t t) { return t == VEXA_TypeReal || t == VEXA_TypeDouble; }
bool isCharType(uint32_t t) { return qved_typeIsChar(t) != 0; }
bool isCharFamily(uint32_t t) { return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString; }

int32_t instanceCei(comp *c) { return c->vexa ? c->vexa->cei : 0; }

// Converts an operand that must be one value; a whole array is reported by the check in
// CheckTypeAndConvert.
Expr *convert(comp *c, Expr *e, uint32_t type)
{
    return CheckTypeAndConvert(c, e, type, 0, VEXA_CEI_DEFAULT);
}

// Types an operator node and gives it the temporary for its value. If the node is already marked
// with another type, qved_setExprType raises an internal fault.
void giveTemp(comp *c, Expr *e, uint32_t type, int64_t length)
{
    qved_setExprType(c, e, type, length);
    e->temp = qved_allocTemp(c, e, type, VEXA_SymTemp);
}

// The result type is the first that applies of Double, Dec, BigInt and Int. Int + Dec converts the
// Int and gives Dec of length 52; TinyInt + SmallInt needs no conversion and gives Int of length
// 10.
void arithmetic(comp *c, Expr *e)
{
    // These are references into the node, so each converted operand replaces the old one in the
    // tree.
    Expr *&l = e->left.expr, *&r = e->right.expr;
    l = AsNumericScalar(c, l);
    r = AsNumericScalar(c, r);
    uint32_t lt = l->type, rt = r->type;
    bool logical = e->u.op == VEXAC_ExprOr || e->u.op == VEXAC_ExprAnd;
    if (isRealOrDouble(lt) || isRealOrDouble(rt)) {
        // Only a decimal needs a node beside a Real or Double; an integer or Real operand stays in
        // its own type.
        if (qved_typeIsDecimal(lt))
            l = convert(c, l, VEXA_TypeDouble);
        if (qved_typeIsDecimal(rt))
            r = convert(c, r, VEXA_TypeDouble);
        giveTemp(c, e, VEXA_TypeDouble, kDoubleLen);
    } else if (qved_typeIsDecimal(lt) || qved_typeIsDecimal(rt)) {
        if (!qved_typeIsDecimal(lt))
            l = convert(c, l, VEXA_TypeDec);
        if (!qved_typeIsDecimal(rt))
            r = convert(c, r, VEXA_TypeDec);
        // The operands of AND and OR are still brought to Dec, but the result is an Int.
        if (logical)
            giveTemp(c, e, VEXA_TypeInt, kIntLen);
        else
            giveTemp(c, e, VEXA_TypeDec, kDecLen);
    } else if (lt == VEXA_TypeBigInt || rt == VEXA_TypeBigInt) {
        giveTemp(c, e, VEXA_TypeBigInt, kBigIntLen);
    } else {
        giveTemp(c, e, VEXA_TypeInt, kIntLen);
    }
}

void assignment(comp *c, Expr *e)
{
    Expr *l = e->left.expr;
    ValueKindCheck(c, l, VEXA_VK_SCALAR);
    // The left side sets the type, and the right side is replaced by its converted form.
    Expr *r = e->right.expr = convert(c, e->right.expr, l->type);
    e->flags |= r->flags & VEXAC_EXPR_ARRAY;
    // The type comes from the right side after conversion, which may still be narrower than the
    // left: an Int variable assigned to a Double passes without a node, so the temporary is Int.
    giveTemp(c, e, r->type, l->length);
    if (l->kind == VEXAC_ExprScalar)
        qved_objectTempClass(e, l->u.sym);
}

// One operand is enough to choose the family, with numbers tried before text and text before
// dates. An Int compared with a CharString is thus a numeric comparison, with the text converted
// to Double.
void comparison(comp *c, Expr *e)
{
    Expr *&l = e->left.expr, *&r = e->right.expr;
    uint32_t lt = l->type, rt = r->type;
    if (qved_typeIsNumeric(lt) || qved_typeIsNumeric(rt)) {
        l = AsNumericScalar(c, l);
        r = AsNumericScalar(c, r);
        // The types must be read again, since AsNumericScalar may have turned text into Double or
        // Null into Int.
        lt = l->type;
        rt = r->type;
        if (qved_typeIsDecimal(lt) && isRealOrDouble(rt)) {
            l = convert(c, l, VEXA_TypeDouble);
        } else if (qved_typeIsDecimal(rt) && isRealOrDouble(lt)) {
            r = convert(c, r, VEXA_TypeDouble);
        } else if (qved_typeIsDecimal(lt) || qved_typeIsDecimal(rt)) {
            // One side is decimal and the other decimal or integer. A side that is already Dec or
            // Num normally passes unchanged, so in practice this converts the integer.
            l = convert(c, l, VEXA_TypeDec);
            r = convert(c, r, VEXA_TypeDec);
        }
    } else if (isCharType(lt) || isCharType(rt)) {
        uint32_t to;
        // YALDChar wins over String, and String over CharString. Two CharString operands stay so
        // only if their encodings match; otherwise both go to String, which has one fixed
        // encoding.
        if (lt == VEXA_TypeYALDChar || rt == VEXA_TypeYALDChar)
            to = VEXA_TypeYALDChar;
        else if (lt == VEXA_TypeString || rt == VEXA_TypeString)
            to = VEXA_TypeString;
        else
            to = CeiMatch(c, l, r) ? VEXA_TypeCharString : VEXA_TypeString;
        l = convert(c, l, to);
        r = convert(c, r, to);
    } else if (qved_typeIsDateTime(lt) || qved_typeIsDateTime(rt)) {
        ValueKindCheck(c, l, VEXA_VK_SCALAR);
        ValueKindCheck(c, r, VEXA_VK_SCALAR);
        // No conversion is made between date types, so a Date against a TimeStamp is an error.
        if (lt != rt) {
            qvedOutputErrLine(c, VEXA_MSG_DATE_COMPARE, e->line);
            c->flags |= VEXAC_SEMERR;
        }
    } else {
        qvedOutputErrLine(c, VEXA_MSG_INCOMPARABLE, e->line);
        c->flags |= VEXAC_SEMERR;
    }
    // The result is typed after an error too, so that the expression around it can still be
    // checked.
    giveTemp(c, e, VEXA_TypeInt, kIntLen);
}

void power(comp *c, Expr *e)
{
    // A narrower numeric variable passes without a node; decimals, text and constants of other
    // types are converted.
    e->left.expr = convert(c, e->left.expr, VEXA_TypeDouble);
    e->right.expr = convert(c, e->right.expr, VEXA_TypeDouble);
    giveTemp(c, e, VEXA_TypeDouble, kDoubleLen);
}

// The common type is chosen from the operand types before any conversion. TinyInt with Int gives
// BigInt, Int with Dec gives Dec, and a Real, Double or text operand makes it Double.
void minMax(comp *c, Expr *e)
{
    uint32_t lt = e->left.expr->type, rt = e->right.expr->type;
    uint32_t to;
    int64_t len;
    if (qved_typeIsInteger(lt) && qved_typeIsInteger(rt)) {
        to = VEXA_TypeBigInt;
        len = kBigIntLen;
    } else if ((qved_typeIsInteger(lt) || qved_typeIsDecimal(lt)) &&
               (qved_typeIsInteger(rt) || qved_typeIsDecimal(rt))) {
        to = VEXA_TypeDec;
        len = kDecLen;
    } else {
        to = VEXA_TypeDouble;
        len = kDoubleLen;
    }
    e->left.expr = convert(c, e->left.expr, to);
    e->right.expr = convert(c, e->right.expr, to);
    giveTemp(c, e, to, len);
}

// The temporary of an inner concatenation that the concatenation e can
// append to: a varying one of e's type and encoding that holds e's length.
Sym *chainTemp(const Expr *inner, const Expr *e, uint32_t to, int64_t len, int32_t cei)
{
    // Both operators must be plain Concat, so a Trimcat neither starts a chain nor joins one. An
    // inner concatenation that had to be converted is now a Convert node and fails here too.
    if (e->u.op != VEXAC_ExprConcat || !inner || inner->kind != VEXAC_ExprBinOp ||
        inner->u.op != VEXAC_ExprConcat)
        return nullptr;
    Sym *t = inner->temp;
    if (!t || t->kind != VEXA_SymTemp || t->type != to || !(t->flags & VEXA_SYMF_VARYING))
        return nullptr;
    if (to == VEXA_TypeCharString && t->cei != cei)
        return nullptr;
    // An unknown length never shares. An inner temporary of length 7 cannot take a result of
    // length 12.
    if (len < 0 || t->length < len)
        return nullptr;
    return t;
}

void concatenation(comp *c, Expr *e)
{
    Expr *l = e->left.expr, *r = e->right.expr;
    uint32_t lt = l->type, rt = r->type;
    uint32_t fallback = qved_pfTest(c->vexa, VEXA_PF_CSOURCE) ? VEXA_TypeCharString : VEXA_TypeString;
    uint32_t to;
    // Text keeps its type beside the same type or a number: CharString || Int is CharString. Two
    // numbers, or two different character types, take the fallback.
    if (isCharType(lt) && (lt == rt || qved_typeIsNumeric(rt)))
        to = lt;
    else if (qved_typeIsNumeric(lt) && isCharType(rt))
        to = rt;
    else
        to = fallback;
    // A number counts as having the instance's encoding, so CharString text in another encoding
    // beside a number becomes String.
    if (to == VEXA_TypeCharString && !CeiMatch(c, l, r))
        to = VEXA_TypeString;
    int32_t cei = instanceCei(c);
    // The left operand's encoding goes first, then the right's, then the instance's. l and r still
    // point to the operands before conversion, whose symbols hold those encodings.
    if (isCharFamily(lt) && qved_charSource(l))
        cei = qved_charSource(l)->cei;
    else if (isCharFamily(rt) && qved_charSource(r))
        cei = qved_charSource(r)->cei;
    e->left.expr = convert(c, l, to);
    e->right.expr = convert(c, r, to);
    // A length past 64 bits stays at the largest one, which the storage
    // check refuses.
    int64_t len = -1;
    // The lengths are those of the original operands, because a number converted to text would
    // have -1. Lengths 3 and 4 give 7; if either is unknown, the sum stays -1.
    if (l->length >= 0 && r->length >= 0 && __builtin_add_overflow(l->length, r->length, &len))
        len = INT64_MAX;
    qved_setExprType(c, e, to, len);
    // A || b || c ...: the value of an inner concatenation is read only by
    // the one around it, which appends to it in place; a chain of n
    // operands takes one temporary, not n.
    if (Sym *chain = chainTemp(e->left.expr, e, to, len, cei)) {
        e->temp = chain;
        return;
    }
    e->temp = to == VEXA_TypeCharString ? qved_allocTempCEI(c, e, to, VEXA_SymTemp, cei)
                                        : qved_allocTemp(c, e, to, VEXA_SymTemp);
}

} // namespace

extern "C" {

Sym *qved_charSource(Expr *e)
{
    // A Paren has no temporary of its own, so the symbol is looked for in what it encloses.
    while (e && e->kind == VEXAC_ExprParen)
        e = e->u.expr;
    if (!e)
        return nullptr;
    switch (e->kind) {
    case VEXAC_ExprScalar:
    case VEXAC_ExprArr: return e->u.sym;
    case VEXAC_ExprMeth:
        if (auto *m = static_cast<MethodRec *>(e->right.ptr)) // the chosen overload
            return (m->kindFlags & VEXAC_MKIND_SYMRESULT) ? m->sym : m->retval;
        return e->temp;
    default: return e->temp;
    }
}

int CeiMatch(comp *c, Expr *left, Expr *right)
{
    // With this option set, encodings are not compared and all operands match.
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE))
        return 1;
    int32_t own = instanceCei(c);
    Sym *ls = isCharFamily(left->type) ? qved_charSource(left) : nullptr;
    Sym *rs = isCharFamily(right->type) ? qved_charSource(right) : nullptr;
    // An operand that is not CHAR-family, or has no symbol, counts as being in the instance's
    // encoding.
    int32_t lc = ls ? ls->cei : own;
    int32_t rc = rs ? rs->cei : own;
    return lc == rc;
}

void UnTypeCheck(comp *c, Expr *e)
{
    Expr *&op = e->left.expr;
    if (!op)
        return;
    switch (e->u.op) {
    case VEXAC_ExprPlus:
    case VEXAC_ExprMinus:
        op = AsNumericScalar(c, op);
        // A sign keeps the type and length of its operand: minus of a Dec is a Dec, minus of text
        // is a Double of length 15.
        giveTemp(c, e, op->type, op->length);
        break;
    case VEXAC_ExprNot:
        op = AsNumericScalar(c, op);
        giveTemp(c, e, VEXA_TypeInt, kIntLen);
        // NOT gives a single Int, so it leaves before the operand's ARRAY flag is copied below.
        return;
    case VEXAC_ExprDeref:
        ValueKindCheck(c, op, VEXA_VK_ARRAY);
        giveTemp(c, e, op->type, op->length);
        break;
    case VEXAC_ExprSDeref:
        ValueKindCheck(c, op, VEXA_VK_ARRAY);
        qved_setExprType(c, e, op->type, op->length);
        // The temporary is a pointer here, where Deref above takes one for a value of the element
        // type.
        e->temp = qved_allocTemp(c, e, op->type, VEXA_SymPointer);
        break;
    default: return;
    }
    e->flags |= op->flags & VEXAC_EXPR_ARRAY;
}

void BinTypeCheck(comp *c, Expr *e)
{
    // An operator with a missing operand stays untyped, though WalkExpr still marks it visited.
    if (!e->left.expr || !e->right.expr)
        return;
    switch (e->u.op) {
    case VEXAC_ExprAdd: case VEXAC_ExprSub: case VEXAC_ExprMult: case VEXAC_ExprDiv:
    case VEXAC_ExprSumAdd: case VEXAC_ExprSumSub: case VEXAC_ExprOr: case VEXAC_ExprAnd:
        arithmetic(c, e);
        break;
    case VEXAC_ExprAsgn: assignment(c, e); break;
    case VEXAC_ExprGt: case VEXAC_ExprLt: case VEXAC_ExprLe: case VEXAC_ExprGe:
    case VEXAC_ExprNe: case VEXAC_ExprEqEq:
        comparison(c, e);
        break;
    case VEXAC_ExprPow: power(c, e); break;
    case VEXAC_ExprMin: case VEXAC_ExprMax: minMax(c, e); break;
    case VEXAC_ExprConcat: case VEXAC_ExprTrimcat: concatenation(c, e); break;
    default: break;
    }
}

} // extern "C"
