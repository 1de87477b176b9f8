// Calls of host function-library functions: the arguments checked against
// the function's parameter description, and the result typed.
#include "sema/resolve/resolve.h"

#include "core/vexa_int.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Checks calls of host library functions against the function's descriptor and gives each call its
// result type, length and temporary. qved_walkHostCall runs FuncArgTypeCheck_qvfnc first, which
// walks the arguments, tests their number and kind and converts them; only when that returns 0 is
// the result typed. The length of a character result comes from the argument lengths for functions
// known by name, and from the descriptor's flags otherwise. A failed check sets VEXAC_SEMERR and
// leaves the call without a value.
constexpr int64_t kLongestKnown = 65535, kWideResult = 256, kDefaultResult = 200;

// The result length of these functions is taken from their first argument. Words here and in the
// next list must be upper case, because named() raises only the function's letters.
const char *const kFirstArgFunctions[] = {
    "COMPBL", "COMPRESS", "DEQUOTE", "DMNORM", "KCOMPRESS", "KLEFT", "KREVERSE", "KRIGHT",
    "KSCAN", "KSUBSTR", "KTRANSLATE", "KTRIM", "LEFT", "LOWCASE", "REVERSE", "RIGHT", "SCAN",
    "SCANQ", "STRIP", "SUBSTR", "SUBSTRN", "TRANSLATE", "TRIM", "TRIMN", "UPCASE"};
const char *const kWideFunctions[] = {"BYTE", "COLLATE", "INTCYCLE", "INTFIT", "INTGET",
                                      "INTSHIFT", "UUIDGEN"};

// The function's name as users see it: without the trailing '#' of the
// CHAR variant.
struct Name {
    const QVChar *text;
    int32_t len;
    bool charVariant;
};

Name nameOf(const VEXAC_FUNC_H *f)
{
    Name n{f->name, f->nlen, false};
    // The view only gets shorter and the text is not copied, so a Name must not outlive the
    // function record. A two-letter name ending in '#' keeps it.
    if (n.len > 2 && n.text[n.len - 1] == '#') {
        n.len--;
        n.charVariant = true;
    }
    return n;
}

// Both ends must agree: for the function TRIMN the word "TRIM" matches four letters, but the
// length is 5, so the answer is false.
bool named(const Name &n, const char *word)
{
    int32_t i = 0;
    for (; word[i]; i++)
        if (i >= n.len || qvtoupper(n.text[i]) != (QVChar)(unsigned char)word[i])
            return false;
    return i == n.len;
}

template <size_t N>
bool inList(const Name &n, const char *const (&list)[N])
{
    for (const char *w : list)
        if (named(n, w))
            return true;
    return false;
}

void fail(comp *c, QVStatus code, const Name &n)
{
    qvedOutputErr(c->vexa, code, n.len, n.text);
    c->flags |= VEXAC_SEMERR;
}

// Sees a bare literal only, not one in parentheses or under a Convert. Callers that want those
// strip the expression with qved_bareExpr first.
bool isLiteral(const Expr *e)
{
    return e && e->kind == VEXAC_ExprScalar && e->u.sym && e->u.sym->kind == VEXA_SymLiteral;
}

// The text types a "#" function takes as byte text.
bool isByteText(uint32_t t)
{
    return t == VEXA_TypeString || t == VEXA_TypeStringVar || t == VEXA_TypeYALDChar || t == VEXA_TypeCharStringVar;
}

// A numeric literal is passed through a temporary of its own.
Expr *copyToTemp(comp *c, Expr *lit)
{
    Sym *t = qved_allocTemp(c, lit, lit->type, VEXA_SymTemp);
    // Without a temporary the literal itself is passed on.
    if (!t)
        return lit;
    Expr *asg = qved_newBinary(c, VEXAC_ExprAsgn, qved_newScalar(c, t, lit->line, lit->method), lit);
    // The assignment is built after the argument was walked, so it has to be walked here to be
    // typed.
    WalkExpr(c, asg);
    return asg;
}

// The character length of an argument when it is known: of its symbol for
// a Scalar or a Convert of a Scalar, of its result for a call whose length
// is no estimate; -1 otherwise.
int64_t knownLength(const Expr *e)
{
    if (!e)
        return -1;
    // One Convert is looked through, and only directly above a Scalar, so the length is that of
    // the text before conversion.
    if (e->kind == VEXAC_ExprConvert && e->u.expr && e->u.expr->kind == VEXAC_ExprScalar)
        e = e->u.expr;
    if (e->kind == VEXAC_ExprScalar && e->u.sym)
        return qved_typeIsChar(e->u.sym->type) ? e->u.sym->length : -1;
    // A call marked VEXAC_EXPR_RES_UNK has only an estimated length, and building on it could make
    // an outer result too short.
    if (e->kind == VEXAC_ExprFunc && !(e->flags & VEXAC_EXPR_RES_UNK))
        return e->length;
    return -1;
}

bool varyingVariable(const Expr *e)
{
    if (e && e->kind == VEXAC_ExprConvert)
        e = e->u.expr;
    return e && e->kind == VEXAC_ExprScalar && e->u.sym && (e->u.sym->flags & VEXA_SYMF_VARYING);
}

// Keeps a length within 1 to 65535: 0 becomes 1, 65535 stays, and 65536 becomes -1, which sends
// the caller to the descriptor's flags.
int64_t normalised(int64_t len)
{
    if (len == 0)
        return 1;
    return len > kLongestKnown ? -1 : len;
}

int64_t resultLength(comp *, Expr *call, const Name &n, uint64_t flags)
{
    ArgNode *args = call->u.func->args;
    Expr *first = args ? args->expr : nullptr;
    int64_t len = -1;
    if (inList(n, kFirstArgFunctions)) {
        len = knownLength(first);
    } else if (inList(n, kWideFunctions)) {
        len = kWideResult;
    } else if (named(n, "COALESCEC") || named(n, "CHOOSEC")) {
        // The first argument of CHOOSEC selects and is never the result, so it is left out.
        // Lengths 5, 12 and 8 give 12; a single unknown length makes the whole result unknown,
        // since that argument might be the longest.
        ArgNode *a = named(n, "CHOOSEC") && args ? args->next : args;
        for (; a; a = a->next) {
            int64_t l = knownLength(a->expr);
            if (l < 0) {
                len = -1;
                break;
            }
            len = l > len ? l : len;
        }
    } else if (named(n, "TRANWRD") && args && args->next && args->next->next) {
        int64_t a = knownLength(args->expr), b = knownLength(args->next->expr),
                r = knownLength(args->next->next->expr);
        // b > 0 keeps the division below from dividing by zero, and the upper bounds keep the
        // product well inside 64 bits.
        if (a >= 0 && b > 0 && r >= 0 && a < kLongestKnown && b < kLongestKnown && r < kLongestKnown) {
            if (b == r) {
                len = a;
            } else {
                // With a source of 10, a search text of 2 and a replacement of 5 there are at most
                // 5 matches, so 10 + 5 * 5 = 35. A varying search text may hold a single
                // character, so 10 matches are assumed, giving 60. The sum leaves room to spare,
                // as the replaced text is not subtracted.
                int64_t times = varyingVariable(args->next->expr) ? a : a / b;
                int64_t total = a + r * times;
                if (times < kLongestKnown && total < kLongestKnown)
                    len = total;
            }
        }
    }
    if (len >= 0)
        len = normalised(len);
    // Tested again because normalised() may have just turned a long length into -1.
    if (len >= 0)
        return len;
    // From here the length is an estimate. The mark makes knownLength of an enclosing call refuse
    // it.
    call->flags |= VEXAC_EXPR_RES_UNK;
    if (flags & QVFNC_LEN_ARG1)
        return first ? first->length : -1;
    if (flags & QVFNC_LEN_200)
        return kDefaultResult;
    if (flags & QVFNC_LEN_1)
        return 1;
    if (flags & QVFNC_LEN_20)
        return 20;
    return kDefaultResult;
}

} // namespace

extern "C" {

// Returns 0 when the call can be generated and 1 after reporting the first thing wrong. Arguments
// already converted stay so on failure; the caller then gives the call no type.
int FuncArgTypeCheck_qvfnc(comp *c, Expr *call)
{
    FuncRef *ref = call->u.func;
    VEXAC_FUNC_H *f = ref->host->rec;
    Name n = nameOf(f);
    const QVFncDescriptor *d = f->h ? f->h->descriptor : nullptr;
    if (!d) {
        fail(c, VEXA_MSG_FNC_NO_PARMS, n);
        return 1;
    }
    int32_t argc = 0;
    for (ArgNode *a = ref->args; a; a = a->next, argc++) {
        WalkExpr(c, a->expr);
        Expr *e = a->expr;
        if (!n.charVariant || !e)
            continue;
        if (!isByteText(e->type))
            continue;
        // The '#' variant needs its byte text in a Scalar. The conversion below depends on this,
        // as it reads the encoding from the argument's symbol.
        if (e->kind != VEXAC_ExprScalar) {
            fail(c, VEXA_MSG_FNC_CHAR_VAR, n);
            return 1;
        }
    }
    if (n.charVariant) {
        // A text literal has no encoding of its own: it takes the one of the
        // call's first text variable (else the instance's), so that its
        // bytes are those the variable's text holds.
        uint32_t literalCei = c->vexa ? uint32_t(c->vexa->cei) : 0;
        for (ArgNode *a = ref->args; a; a = a->next)
            if (a->expr && (isByteText(a->expr->type) || a->expr->type == VEXA_TypeCharString) &&
                a->expr->kind == VEXAC_ExprScalar && !isLiteral(a->expr)) {
                literalCei = uint32_t(a->expr->u.sym->cei);
                break;
            }
        for (ArgNode *a = ref->args; a; a = a->next) {
            Expr *e = a->expr;
            if (e && isByteText(e->type))
                a->expr = CheckTypeAndConvert(c, e, VEXA_TypeCharString, 0,
                                              isLiteral(e) ? literalCei : uint32_t(e->u.sym->cei));
        }
    }
    if (argc < d->minArgs) {
        fail(c, VEXA_MSG_FNC_TOO_FEW, n);
        return 1;
    }
    // A maxArgs below minArgs means that there is no upper limit.
    if (d->maxArgs >= d->minArgs && argc > d->maxArgs) {
        fail(c, VEXA_MSG_FNC_TOO_MANY, n);
        return 1;
    }
    if ((d->flags & QVFNC_EVEN_COUNT) && (argc & 1)) {
        fail(c, VEXA_MSG_FNC_EVEN_COUNT, n);
        return 1;
    }
    if ((d->flags & QVFNC_ODD_COUNT) && !(argc & 1)) {
        fail(c, VEXA_MSG_FNC_ODD_COUNT, n);
        return 1;
    }
    uint32_t textType = n.charVariant ? VEXA_TypeCharString : VEXA_TypeString;
    int32_t pos = 0;
    for (ArgNode *a = ref->args; a; a = a->next, pos++) {
        Expr *e = a->expr;
        if (!e || d->nparms == 0)
            continue;
        // The last description repeats: with two of them, arguments 2, 3 and 4 use entry 1. A
        // descriptor with none leaves its arguments unconverted.
        const QVFncParmDesc &p = d->parms[(uint32_t)pos < d->nparms ? (uint32_t)pos : d->nparms - 1];
        bool num = (p.flags & QVFNC_PARM_NUMERIC) != 0, chr = (p.flags & QVFNC_PARM_CHARACTER) != 0;
        if (!num && !chr) {
            fail(c, VEXA_MSG_FNC_ARG_TYPE, n);
            return 1;
        }
        if ((p.byteFlags & QVFNC_PARM_NOLITERAL) && isLiteral(e)) {
            qvedOutputErr(c->vexa, VEXA_MSG_FNC_LITERAL, pos + 1, n.len, n.text);
            c->flags |= VEXAC_SEMERR;
            return 1;
        }
        // A parameter that takes both kinds follows the argument: text stays text and all else
        // becomes Double. One that takes a single kind forces it.
        uint32_t to = (chr && (!num || qved_typeIsChar(e->type))) ? textType : (uint32_t)VEXA_TypeDouble;
        e->flags |= VEXAC_EXPR_CONVERT;
        e = CheckTypeAndConvert(c, e, to, 0, VEXA_CEI_DEFAULT);
        e->flags |= VEXAC_EXPR_MARKED;
        // Also in parentheses: the call writes its argument's missing value
        // in the argument's place, which a literal has not.
        if (isLiteral(qved_bareExpr(e)) && qved_typeIsNumeric(e->type))
            e = copyToTemp(c, e);
        a->expr = e;
    }
    // The number is drawn only after every check has passed, so a rejected call uses none up.
    ref->host->number = c->vexa->hostCallCounter++;
    return 0;
}

void qved_walkHostCall(comp *c, Expr *e)
{
    FuncRef *ref = e->u.func;
    VEXAC_FUNC_H *f = ref->host->rec;
    if (FuncArgTypeCheck_qvfnc(c, e) != 0) {
        qved_setExprType(c, e, VEXA_TypeNone, 0);
        return;
    }
    Name n = nameOf(f);
    // Not null here: the check above fails for a function without a descriptor.
    const QVFncDescriptor *d = f->h->descriptor;
    if (!(d->flags & QVFNC_CHAR_RESULT)) {
        qved_setExprType(c, e, VEXA_TypeDouble, 15);
        e->temp = qved_allocTemp(c, e, VEXA_TypeDouble, VEXA_SymTemp);
    } else {
        // The CHAR variant and functions with a ZUNFuncFnccode return CharString in the instance's
        // encoding, the others String.
        uint32_t type = (n.charVariant || f->h->ZUNFuncFnccode) ? VEXA_TypeCharString : VEXA_TypeString;
        qved_setExprType(c, e, type, resultLength(c, e, n, d->flags));
        int32_t cei = type == VEXA_TypeString ? 27 : (c->vexa ? c->vexa->cei : 0);
        e->temp = allocTempStrRes(c, e, type, VEXA_SymTemp, cei);
    }
    // The host record gets the same temporary as the expression, so both name one place for the
    // result.
    ref->host->result = e->temp;
}

} // extern "C"
