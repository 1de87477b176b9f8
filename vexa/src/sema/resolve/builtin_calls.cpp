// Calls of built-in functions: the row of yaldfsigs that fits the
// arguments, the arguments converted to its types, and the result.
#include "sema/resolve/resolve.h"

#include "core/format_ref.h"
#include "core/parm_flags.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "sema/sema_text.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// The binary-target PUT row stands this many rows after its text-target row.
constexpr int kBinaryTargetOffset = 6;

// Picks the part of yaldfsigs that FindFuncBySig may use: a row qualifies only when its
// VEXA_FSIG_CSOURCE bit agrees with this value, so the two modes never share a row.
bool csourceMode(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_CSOURCE) != 0; }

// Compares by length first and then letter by letter without regard to case, so neither text needs
// a terminator. Two empty names are equal.
bool sameName(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen)
{
    if (alen != blen)
        return false;
    for (int64_t i = 0; i < alen; i++)
        if (qvtolower(a[i]) != qvtolower(b[i]))
            return false;
    return true;
}

// The row's type and flags of argument i; the last ones repeat.
int32_t argType(const FuncSig *r, uint32_t i)
{
    // With argc 2, argument 0 reads entry 0 and arguments 1, 2, 3 and so on read entry 1, which is
    // how the extra arguments of a variadic row get a type. A row without parameters answers
    // VEXA_TypeAny, which scoreArg takes as a match.
    int32_t n = r->sig.argc;
    if (n <= 0)
        return VEXA_TypeAny;
    return r->sig.args[(int32_t)i < n ? i : (uint32_t)(n - 1)];
}

// Indexes as argType does, so type and flags come from the same entry. A row without parameters
// gives 0, and arrayRulesHold then refuses whole arrays.
int32_t argFlags(const FuncSig *r, uint32_t i)
{
    int32_t n = r->sig.argc;
    if (n <= 0)
        return 0;
    return r->sig.argflags[(int32_t)i < n ? i : (uint32_t)(n - 1)];
}

bool isCharType(uint32_t t) { return qved_typeIsChar(t) != 0; }
bool isDateOrBinary(uint32_t t) { return qved_typeIsDateTime(t) || qved_typeIsBinary(t); }

// An expression that is no array reference, or whose symbol has no array record, counts as not
// being an alias array.
bool aliasArray(const Expr *e)
{
    const Sym *s = e->kind == VEXAC_ExprArr ? e->u.sym : nullptr;
    auto *rec = s ? static_cast<const ArrayRec *>(s->info) : nullptr;
    return rec && (rec->flags & VEXA_ARRF_ALIAS);
}

// A whole array and an array parameter must meet: neither a single value for an array parameter
// nor a whole array for a scalar one is let through. This is a hard condition, since no conversion
// turns one into the other.
bool arrayRulesHold(const Expr *e, int32_t flags)
{
    bool whole = (e->flags & VEXAC_EXPR_ARRAY) != 0;
    if (flags & VEXA_FSIG_ARG_ARRAY) {
        if (!whole)
            return false;
        // VEXA_FSIG_ARG_KINDBIT set asks for an alias array, clear for the other sort.
        // VEXA_FSIG_ARG_ANYKIND drops the question.
        if (!(flags & VEXA_FSIG_ARG_ANYKIND) && aliasArray(e) != ((flags & VEXA_FSIG_ARG_KINDBIT) != 0))
            return false;
        return true;
    }
    // The PUT-loop rows take the array reference of a whole-array item,
    // whose implicit subscripts make it one element at a time.
    if (flags & VEXA_FSIG_ARG_ARREXPR)
        return e->kind == VEXAC_ExprArr;
    return !whole;
}

// Scores one argument against a row; -1 rejects the row.
int scoreArg(const FuncSig *r, const Expr *e, uint32_t i)
{
    // The array rule comes before the types because an element type may match even where the shape
    // does not. From here on 1 means a match, 0 acceptable but not a match, and -1 out.
    if (!arrayRulesHold(e, argFlags(r, i)))
        return -1;
    uint32_t t = e->type, a = (uint32_t)argType(r, i);
    if ((r->flags & VEXA_FSIG_ANYSCALAR) && !qved_typeIsIO(t))
        return -1;
    // The object-reference rows pass their argument unconverted: only an
    // object (or null) is one.
    if ((r->flags & VEXA_FSIG_OBJREF) && t != VEXA_TypeObj && t != VEXA_TypeNull)
        return -1;
    // The numeric rows narrow by flag: BIGINT rows take integers only, DECIMAL rows integers and
    // decimals. The remaining ones take everything, but a numeric argument scores 1 and another
    // type 0, so text can still reach such a row when nothing better is found.
    if (r->flags & VEXA_FSIG_NUMFAMILY) {
        if (r->flags & VEXA_FSIG_BIGINT)
            return qved_typeIsInteger(t) ? 1 : -1;
        if (r->flags & VEXA_FSIG_DECIMAL)
            return (qved_typeIsInteger(t) || qved_typeIsDecimal(t)) ? 1 : -1;
        return qved_typeIsNumeric(t) ? 1 : 0;
    }
    if (r->flags & VEXA_FSIG_ROWFAMILY) {
        // Here the argument has to be of the parameter's own family: integer to integer, decimal
        // to decimal, Real and Double interchangeably. A parameter outside these families accepts
        // each type. Within the family the exact type still scores higher, so a Real argument
        // prefers a Real row to a Double row.
        bool fits = qved_typeIsInteger(a)   ? qved_typeIsInteger(t) != 0
                    : qved_typeIsDecimal(a) ? qved_typeIsDecimal(t) != 0
                    : (a == VEXA_TypeReal || a == VEXA_TypeDouble)
                        ? (t == VEXA_TypeReal || t == VEXA_TypeDouble)
                        : true;
        if (!fits)
            return -1;
        return t == a ? 1 : 0;
    }
    // VEXA_TypeAny scores as high as an exact match, so a row made of such parameters can reach
    // the full score and end the search. Row order in the table therefore matters.
    return (t == a || a == VEXA_TypeAny) ? 1 : 0;
}

// The flags the chosen row gives its arguments.
void markArgs(const FuncSig *r, ArgNode *args)
{
    // Must run for the chosen row only: the flags stay on the expressions, and marks left by a
    // rejected row would go along into the conversion. FindFuncBySig calls it once the search is
    // over; the PUT rows set their flags themselves.
    for (ArgNode *a = args; a; a = a->next) {
        if (!a->expr)
            continue;
        if (r->flags & VEXA_FSIG_OBJREF)
            a->expr->flags |= VEXAC_EXPR_NOCONVERT;
        if ((r->flags & VEXA_FSIG_PASSIND) && (r->flags & VEXA_FSIG_DATERESULT))
            a->expr->flags |= VEXAC_EXPR_FMTIND;
        if (r->flags & VEXA_FSIG_ANYSCALAR)
            a->expr->flags |= VEXAC_EXPR_NOCONVERT | VEXAC_EXPR_INDPARM;
    }
}

// PUT(value, format): decided by the value's family and the format.
bool putRowFits(const FuncSig *r, const Expr *value, const Expr *format)
{
    // Format and value are tested apart. A numeric second parameter needs a numeric format,
    // otherwise both have to be character types.
    uint32_t a2 = (uint32_t)r->sig.args[1], f = format->type;
    bool formatFits = qved_typeIsNumeric(a2) ? qved_typeIsNumeric(f) != 0 : isCharType(f) && isCharType(a2);
    if (!formatFits)
        return false;
    uint32_t t = value->type, a = (uint32_t)r->sig.args[0];
    uint32_t fflags = format->kind == VEXAC_ExprFormat && format->u.fmt ? (uint32_t)format->u.fmt->flags : 0;
    // With a class format a row that takes Binary is open to these four character and binary types
    // only, and this answer is final: the date and binary rules below are not consulted.
    if ((fflags & VEXA_FMTF_CLASS) && a == VEXA_TypeBinary)
        return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeYALDBinary ||
               t == VEXA_TypeBinary;
    // A date or binary value fits the row of its own type or a character row. A Date therefore
    // skips a Time row and goes on to later rows.
    if (isDateOrBinary(t))
        return t == a || isCharType(a);
    // The value is neither date nor binary at this point, so this refuses the rows that want one.
    return !(isDateOrBinary(a) && a != t);
}

// Only a format reference has flags to read. For a format held in a variable the result is 0, so
// FindFuncBySig stays on the text-target row.
uint32_t formatFlagsOf(const Expr *format)
{
    return format->kind == VEXAC_ExprFormat && format->u.fmt ? (uint32_t)format->u.fmt->flags : 0;
}

// Setting VEXAC_SEMERR belongs to the message: the flag is what tells later stages that the
// program has an error.
void report(comp *c, QVStatus code, int32_t line, const QVChar *name, int64_t len)
{
    qvedOutputErr(c->vexa, code, line, (int32_t)len, name);
    c->flags |= VEXAC_SEMERR;
}

int32_t instanceCei(comp *c) { return c->vexa ? c->vexa->cei : 0; }

// The new node becomes the head, so the caller has to store the returned pointer. Nodes live in
// the compile pool and are not freed one by one.
ArgNode *prependArg(comp *c, ArgNode *args, Expr *e)
{
    auto *n = static_cast<ArgNode *>(qved_alloc(c, c->pool, sizeof(ArgNode), QVM_ZERO));
    n->expr = e;
    n->next = args;
    return n;
}

// The count of extra arguments of a variadic call, as an Int literal.
Sym *countLiteral(comp *c, uint32_t n)
{
    // The counts 0 and 1 use the literals the compile already holds, if it has them.
    if (n == 0 && c->lit0)
        return c->lit0;
    if (n == 1 && c->lit1)
        return c->lit1;
    // Sixteen characters are enough, as a 32-bit count has at most ten digits.
    QVChar text[16];
    int len = qved_formatQV(text, 16, "%u", n);
    Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), text, len, VEXA_SymLiteral, VEXA_TypeInt, 10, 0);
    // A symbol that comes back from the lookup without a type is made an Int here; one that has a
    // type keeps it.
    if (s->type == VEXA_TypeNone)
        s->type = VEXA_TypeInt;
    return s;
}

} // namespace

extern "C" {

// Finds the table row for a call and returns 0 with the row in *out, or VEXA_RC_NOT_FOUND with
// *out null. The arguments must have been walked, because the scoring reads their types. PUT rows
// are taken at the first fit; for the others the highest total wins. The row with namelen 0 ends
// the table.
QVStatus FindFuncBySig(comp *c, const QVChar *name, int64_t len, uint32_t argc, ArgNode *args,
                       const FuncSig **out, int32_t line, int reportErrors)
{
    *out = nullptr;
    // This test also protects the fixed buffer below: a longer name would run past norm.
    if (len > VEXA_FSIG_NAME_MAX) {
        if (reportErrors)
            report(c, VEXA_MSG_UNKNOWN_FUNCTION, line, name, len);
        return VEXA_RC_NOT_FOUND;
    }
    QVChar norm[VEXA_FSIG_NAME_MAX + 1];
    for (int64_t i = 0; i < len; i++)
        norm[i] = name[i];
    // Only the copy is normalised, so messages still show the name as the user wrote it. The
    // length may change, hence nlen for the comparison.
    int64_t nlen = qved_NormalizeAllIdents(norm, len);

    bool csource = csourceMode(c), known = false;
    const FuncSig *best = nullptr;
    int bestScore = -1;
    for (const FuncSig *r = yaldfsigs; r->namelen != 0; r++) {
        // Binary-target rows are skipped here because they are reached only by offset from their
        // text-target row.
        if (((r->flags & VEXA_FSIG_CSOURCE) != 0) != csource || (r->flags & VEXA_FSIG_BINTARGET))
            continue;
        uint32_t rowArgc = (uint32_t)r->sig.argc;
        // A variadic row with one parameter fits calls with one, two or more arguments, but not a
        // call with none.
        bool countFits = rowArgc == argc || ((r->flags & VEXA_FSIG_VARIADIC) && rowArgc < argc);
        if (!countFits || !sameName(r->name, r->namelen, norm, nlen))
            continue;
        // Remembers that name and count matched somewhere, so a failure is reported as a missing
        // signature and not as an unknown function.
        known = true;
        if (r->flags & VEXA_FSIG_PUTFORMAT) {
            Expr *value = args ? args->expr : nullptr;
            Expr *format = (args && args->next) ? args->next->expr : nullptr;
            if (!value || !format)
                continue;
            ValueKindCheck(c, value, VEXA_VK_SCALAR);
            ValueKindCheck(c, format, VEXA_VK_SCALAR);
            if (!putRowFits(r, value, format))
                continue;
            if (isCharType(value->type) && r->sig.args[0] == VEXA_TypeBinary)
                value->flags |= VEXAC_EXPR_NOCONVERT;
            const FuncSig *chosen = r;
            // The step relies on the order of the table: the row six places further on has to be
            // the binary twin of this one. Moving or inserting PUT rows means adjusting
            // kBinaryTargetOffset.
            if (formatFlagsOf(format) & VEXA_FMTF_BINOUT)
                chosen = r + kBinaryTargetOffset;
            if (chosen->flags & VEXA_FSIG_PASSIND)
                value->flags |= VEXAC_EXPR_FMTIND;
            *out = chosen;
            return 0;
        }
        int score = 0;
        uint32_t i = 0;
        for (ArgNode *a = args; a && score >= 0; a = a->next, i++) {
            int s = a->expr ? scoreArg(r, a->expr, i) : -1;
            score = s < 0 ? -1 : score + s;
        }
        // Strictly greater, so the earlier of two equal rows stays. A total equal to argc means 1
        // for each argument and cannot be beaten: with two arguments the loop ends at score 2, and
        // with none at the first row, whose 0 beats -1.
        if (score > bestScore) {
            best = r;
            bestScore = score;
            if ((uint32_t)score == argc)
                break;
        }
    }
    if (!best) {
        if (reportErrors)
            report(c, known ? VEXA_MSG_NO_SIGNATURE : VEXA_MSG_UNKNOWN_FUNCTION, line, name, len);
        return VEXA_RC_NOT_FOUND;
    }
    markArgs(best, args);
    *out = best;
    return 0;
}

// Gives the call its temporary. A numeric result needs no more than that; any other result is
// written through a target argument placed before the user's arguments. It must run after the
// arguments are converted, since the extra node would shift them against the row's parameters.
void AddFuncResult(comp *c, Expr *call)
{
    FuncRef *ref = call->u.func;
    const FuncSig *r = ref->sig;
    if (qved_typeIsNumeric(call->type)) {
        call->temp = qved_allocTemp(c, call, call->type, VEXA_SymTemp);
        return;
    }
    int32_t cei = 0;
    if (call->type == VEXA_TypeString)
        cei = 27;
    else if ((r->flags & VEXA_FSIG_CHARENC) && ref->args && qved_charSource(ref->args->expr))
        cei = qved_charSource(ref->args->expr)->cei;
    else if (qved_typeIsChar(call->type))
        cei = instanceCei(c);
    call->temp = qved_allocTempCEI(c, call, call->type, VEXA_SymTemp, cei);
    if (!call->temp)
        return;
    Expr *target = qved_newScalar(c, call->temp, call->line, call->method);
    // The target is built complete, and these marks state that it has been visited already.
    target->flags |= VEXAC_EXPR_MARKED | VEXAC_EXPR_VISITED;
    if (r->flags & VEXA_FSIG_DATERESULT)
        target->flags |= VEXAC_EXPR_FMTIND;
    ref->args = prependArg(c, ref->args, target);
}

// Resolves a call from the inside out: arguments first, then the row, the conversions, the result
// and the argument count. A name that is also a host function falls through to qved_walkHostCall
// when no built-in row fits.
void WalkFuncExpr(comp *c, Expr *e)
{
    FuncRef *ref = e->u.func;
    if (!ref || (!ref->sig && !(ref->host && ref->host->rec))) {
        qved_internalFault(c, "WalkExpr: call of an unknown function");
        return;
    }
    if (ref->sig) {
        uint32_t argc = 0;
        for (ArgNode *a = ref->args; a; a = a->next, argc++)
            WalkExpr(c, a->expr);
        const FuncSig *row = nullptr;
        const FuncSig *named = ref->sig;
        bool hasHost = ref->host && ref->host->rec;
        // With a host function to fall back on, a failed lookup is no error yet, so it is kept
        // silent.
        if (FindFuncBySig(c, named->name, named->namelen, argc, ref->args, &row, e->line, !hasHost) == 0) {
            ref->sig = row;
            // The symbol is looked up by the row's cname, in the function scope when there is one
            // and otherwise globally, and carries the row in its info.
            Sym *fn = qved_symlkp(c->scopes[VEXAC_SCOPE_FUNCTION] ? c->scopes[VEXAC_SCOPE_FUNCTION]
                                                                  : VEXAC_GLOBALSCOPE(c),
                                  row->cname, row->cnamelen, VEXA_SymLiteral, VEXA_TypeFunc, 0, 0);
            fn->info = const_cast<FuncSig *>(row);
            uint32_t i = 0;
            for (ArgNode *a = ref->args; a; a = a->next, i++) {
                // The converted expression replaces the argument in the list, so everything below,
                // the length of the first argument included, sees the converted form.
                a->expr = CheckTypeAndConvert(c, a->expr, (uint32_t)argType(row, i),
                                              (argFlags(row, i) & VEXA_FSIG_ARG_ARRAY) ? 1 : 0,
                                              VEXA_CEI_DEFAULT);
                a->expr->flags |= VEXAC_EXPR_MARKED;
            }
            uint32_t type = (uint32_t)row->sig.result;
            int64_t length = qved_NumericTypeSize(type);
            if (qved_typeIsChar(type))
                length = ((row->flags & VEXA_FSIG_LENARG1) && ref->args && ref->args->expr)
                             ? ref->args->expr->length
                             : VEXA_FSIG_DEFAULT_STRLEN;
            else if (qved_typeIsDateTime(type))
                length = type == VEXA_TypeDate ? 10 : type == VEXA_TypeTime ? 8 : 19;
            qved_setExprType(c, e, type, length);
            AddFuncResult(c, e);
            if (row->flags & VEXA_FSIG_VARIADIC) {
                // A row with one declared parameter called with four arguments gives 3.
                int64_t extra = (int64_t)argc - row->sig.argc;
                if (extra < 0) {
                    report(c, VEXA_MSG_UNKNOWN_FUNCTION, e->line, named->name, named->namelen);
                    return;
                }
                Expr *count = qved_newScalar(c, countLiteral(c, (uint32_t)extra), e->line, e->method);
                qved_setExprType(c, count, VEXA_TypeInt, 10);
                count->flags |= VEXAC_EXPR_VISITED;
                // The count goes in after AddFuncResult, so it stands first: count, then the
                // result target if there is one, then the user's arguments.
                ref->args = prependArg(c, ref->args, count);
            }
            return;
        }
        if (!hasHost) {
            // Reported by the lookup: the call has no value.
            qved_setExprType(c, e, VEXA_TypeNone, 0);
            return;
        }
        // Clearing sig turns this into a plain host call.
        ref->sig = nullptr;
    }
    qved_walkHostCall(c, e);
}

} // extern "C"
