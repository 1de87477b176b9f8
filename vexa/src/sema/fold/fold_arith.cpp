// The arithmetic of constant folding: one function per operator over the
// three arithmetic types.  Integer operations are checked: an overflow in
// the operation itself is recorded (the wrapped value is kept), never found
// only by reading the result back.
#include "sema/fold/fold.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"

namespace {

// Tells whether bit 0x80 of parmFlags[6] is set, the condition under which divisionByZero leaves
// the operator unfolded instead of reporting it.
bool dbzIgnore(const comp *c)
{
    return c && c->vexa && (c->vexa->parmFlags[6] & 0x80) != 0;
}

// Two's complement wrap of a wide result, and whether it did not fit.
template <class T> T wrapped(__int128 wide, int &overflow)
{
    // The flag is only ever raised here, so it has to be zero beforehand; bfold_doBinArith clears
    // it. For INT, 2147483647 + 1 arrives as 2147483648, which is above the maximum, so overflow
    // becomes 1 and the value returned is -2147483648.
    if (wide < (__int128)std::numeric_limits<T>::min() ||
        wide > (__int128)std::numeric_limits<T>::max())
        overflow = 1;
    using U = std::make_unsigned_t<T>;
    // Going through the unsigned types keeps just the low bits of the wide value, because
    // conversion to unsigned is defined as modulo.
    return (T)(U)(unsigned __int128)wide;
}

enum class Family { Arith, Compare, Logical };

Family familyOf(uint32_t op)
{
    switch (op) {
    case VEXAC_ExprGt: case VEXAC_ExprLt: case VEXAC_ExprLe: case VEXAC_ExprGe:
    case VEXAC_ExprNe: case VEXAC_ExprEqEq:
        return Family::Compare;
    case VEXAC_ExprOr: case VEXAC_ExprAnd:
        return Family::Logical;
    // Everything unlisted counts as arithmetic, so this relies on bfold_doBinArith having turned
    // away unknown operators first.
    default:
        return Family::Arith;
    }
}

int compareDouble(uint32_t op, double a, double b)
{
    switch (op) {
    case VEXAC_ExprGt: return a > b;
    case VEXAC_ExprLt: return a < b;
    case VEXAC_ExprLe: return a <= b;
    case VEXAC_ExprGe: return a >= b;
    case VEXAC_ExprNe: return a != b; // NaN compares unequal to everything
    // Only VEXAC_ExprEqEq is left here, since callers come with operators of the Compare family.
    default: return a == b;
    }
}

template <class T> int compareInt(uint32_t op, T a, T b)
{
    switch (op) {
    case VEXAC_ExprGt: return a > b;
    case VEXAC_ExprLt: return a < b;
    case VEXAC_ExprLe: return a <= b;
    case VEXAC_ExprGe: return a >= b;
    case VEXAC_ExprNe: return a != b;
    default: return a == b;
    }
}

// Division by zero: left for run time under DBZ_IGNORE, else reported.
QVStatus divisionByZero(comp *c, bool isDouble)
{
    if (dbzIgnore(c))
        return VEXA_FOLD_NOT_FOLDED;
    // Reported, not fatal: the fold fails and the value becomes missing.
    qvedOutputErr(c->vexa, isDouble ? VEXA_MSG_FOLD_DBZ_DOUBLE : VEXA_MSG_FOLD_DBZ_INT);
    return VEXA_FOLD_FAILED;
}

QVStatus doubleArith(comp *c, FoldRecord *r, uint32_t op)
{
    double a = r->left.v.d, b = r->right.v.d, x;
    switch (familyOf(op)) {
    case Family::Compare:
        r->result.type = VEXA_TypeInt;
        r->result.v.i = compareDouble(op, a, b);
        return VEXA_FOLD_OK;
    case Family::Logical: {
        // NaN counts as non-zero.
        bool la = a != 0.0, lb = b != 0.0;
        // The outcome stays a double, unlike a comparison's INT: 2.5 and 0.0 give 1.0 under Or and
        // 0.0 under And.
        x = (op == VEXAC_ExprOr ? (la || lb) : (la && lb)) ? 1.0 : 0.0;
        break;
    }
    default:
        switch (op) {
        case VEXAC_ExprAdd: x = a + b; break;
        case VEXAC_ExprSub: x = a - b; break;
        case VEXAC_ExprMult: x = a * b; break;
        default:
            // Negative zero compares equal to 0.0 too, so it also takes this path and the division
            // below never sees a zero divisor.
            if (b == 0.0)
                return divisionByZero(c, true);
            x = a / b;
            break;
        }
    }
    r->result.type = VEXA_TypeDouble;
    r->result.v.d = r->dresult = x;
    // An infinity counts as overflow only when finite operands produced it, as in 1e308 * 10.0;
    // one that was already in an operand just carries through. The status stays OK, and the flag
    // alone tells the caller to report.
    if (std::isinf(x) && !std::isinf(a) && !std::isinf(b))
        r->overflow = 1;
    return VEXA_FOLD_OK;
}

// Computes in 128 bits and narrows at the end. Even the product of two 64-bit minimums, 2^126,
// fits the wide type, so the range check in wrapped sees the exact result.
template <class T> QVStatus intArith(comp *c, FoldRecord *r, uint32_t op, T a, T b, T &out)
{
    if (familyOf(op) == Family::Logical) {
        out = (T)(op == VEXAC_ExprOr ? (a != 0 || b != 0) : (a != 0 && b != 0));
        return VEXA_FOLD_OK;
    }
    __int128 wa = a, wb = b, w;
    switch (op) {
    case VEXAC_ExprAdd: w = wa + wb; break;
    case VEXAC_ExprSub: w = wa - wb; break;
    case VEXAC_ExprMult: w = wa * wb; break;
    default:
        // This must come before the division, which is undefined for a zero integer divisor.
        if (b == 0)
            return divisionByZero(c, false);
        w = wa / wb; // truncates toward zero; MIN / -1 leaves the range
        break;
    }
    out = wrapped<T>(w, r->overflow);
    return VEXA_FOLD_OK;
}

// One binary operator over the record's type.
QVStatus binaryOp(comp *c, FoldRecord *rec, uint32_t op)
{
    const LiteralValue &l = rec->left, &r = rec->right;
    if (rec->type == VEXA_TypeDouble)
        return doubleArith(c, rec, op);
    // The type picks which union member is read below, so any other type is refused before a value
    // is touched.
    if (rec->type != VEXA_TypeInt && rec->type != VEXA_TypeBigInt)
        return VEXA_FOLD_FAILED;
    bool big = rec->type == VEXA_TypeBigInt;
    if (familyOf(op) == Family::Compare) {
        rec->result.type = VEXA_TypeInt;
        rec->result.v.i = big ? compareInt(op, l.v.b, r.v.b) : compareInt(op, l.v.i, r.v.i);
        return VEXA_FOLD_OK;
    }
    // Set ahead of the call because intArith writes only the value, through a reference into
    // rec->result.
    rec->result.type = rec->type;
    return big ? intArith<int64_t>(c, rec, op, l.v.b, r.v.b, rec->result.v.b)
               : intArith<int32_t>(c, rec, op, l.v.i, r.v.i, rec->result.v.i);
}

// Packs a fold into one pointer, since qved_foldGuarded hands its callback a single void argument.
struct ArithCall {
    comp *c;
    FoldRecord *rec;
    QVStatus (*fn)(comp *, FoldRecord *);
    QVStatus status;
};

void runArith(void *parm)
{
    auto *call = static_cast<ArithCall *>(parm);
    call->status = call->fn(call->c, call->rec);
}

} // namespace

extern "C" {

// Gives each operator a function of the same signature, so the dispatcher can pick one by pointer.
// Called directly, such a function runs without the trap guard and does not clear rec->overflow.
#define VEXA_FOLD_OPERATOR(name, op) \
    QVStatus name(comp *c, FoldRecord *rec) { return binaryOp(c, rec, op); }
VEXA_FOLD_OPERATOR(bfold_doBinAdd, VEXAC_ExprAdd)
VEXA_FOLD_OPERATOR(bfold_doBinSub, VEXAC_ExprSub)
VEXA_FOLD_OPERATOR(bfold_doBinMult, VEXAC_ExprMult)
VEXA_FOLD_OPERATOR(bfold_doBinDiv, VEXAC_ExprDiv)
VEXA_FOLD_OPERATOR(bfold_doBinGt, VEXAC_ExprGt)
VEXA_FOLD_OPERATOR(bfold_doBinLt, VEXAC_ExprLt)
VEXA_FOLD_OPERATOR(bfold_doBinLe, VEXAC_ExprLe)
VEXA_FOLD_OPERATOR(bfold_doBinGe, VEXAC_ExprGe)
VEXA_FOLD_OPERATOR(bfold_doBinNe, VEXAC_ExprNe)
VEXA_FOLD_OPERATOR(bfold_doBinEqEq, VEXAC_ExprEqEq)
VEXA_FOLD_OPERATOR(bfold_doBinOr, VEXAC_ExprOr)
VEXA_FOLD_OPERATOR(bfold_doBinAnd, VEXAC_ExprAnd)
#undef VEXA_FOLD_OPERATOR

QVStatus bfold_doBinArith(comp *c, FoldRecord *rec, uint32_t op)
{
    QVStatus (*fn)(comp *, FoldRecord *) = nullptr;
    switch (op) {
    case VEXAC_ExprAdd: fn = bfold_doBinAdd; break;
    case VEXAC_ExprSub: fn = bfold_doBinSub; break;
    case VEXAC_ExprMult: fn = bfold_doBinMult; break;
    case VEXAC_ExprDiv: fn = bfold_doBinDiv; break;
    case VEXAC_ExprGt: fn = bfold_doBinGt; break;
    case VEXAC_ExprLt: fn = bfold_doBinLt; break;
    case VEXAC_ExprLe: fn = bfold_doBinLe; break;
    case VEXAC_ExprGe: fn = bfold_doBinGe; break;
    case VEXAC_ExprNe: fn = bfold_doBinNe; break;
    case VEXAC_ExprEqEq: fn = bfold_doBinEqEq; break;
    case VEXAC_ExprOr: fn = bfold_doBinOr; break;
    case VEXAC_ExprAnd: fn = bfold_doBinAnd; break;
    // Returns before the record is touched.
    default: return VEXA_FOLD_NOT_FOLDED;
    }
    // The operators set this flag but never reset it, so a reused record would otherwise carry
    // over an earlier overflow.
    rec->overflow = 0;
    ArithCall call{c, rec, fn, VEXA_FOLD_FAILED};
    // A trap jumps out of runArith before it stores a status, so the failure is returned here and
    // rec->result must not be relied on.
    if (!qved_foldGuarded(c, runArith, &call))
        return VEXA_FOLD_FAILED;
    return call.status;
}

} // extern "C"
