// Method calls, constructors and destructors: the overload that fits the
// arguments, the arguments checked and converted, and the result typed.
#include "sema/resolve/resolve.h"
#include "core/vexa_threads.h"
#include "frontend/build/build_calls.h"

#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Resolves method calls, constructors, delete and thread calls. The walkers visit the arguments
// first, because choosing an overload depends on their types; GetMethod then picks the overload,
// CheckMethodArgs converts or checks each argument against its parameter, and typeCallResult gives
// the call its type and temporary. New and thread expressions do their own typing. The chosen
// overload is kept in the call's right.ptr, where GetObjectClass later finds the class of the
// result. Errors are reported at once and noted in the compile's flags, VEXAC_SEMERR or
// VEXAC_NOCODEGEN.
uint32_t countArgs(const ArgNode *a)
{
    uint32_t n = 0;
    for (; a; a = a->next)
        n++;
    return n;
}

// Head of the chain linked through overload. A null method gives an empty chain.
MethodRec *firstOverload(const Sym *method)
{
    return method ? static_cast<MethodRec *>(method->info) : nullptr;
}

bool isArrayParm(const Sym *p) { return p && qved_symKindIsArray(p->kind); }

// Reads info as an array record whatever the symbol's kind, so it may be used on array symbols
// only.
const ArrayRec *arrayOf(const Sym *s) { return s ? static_cast<const ArrayRec *>(s->info) : nullptr; }

bool aliasFlag(const Sym *s)
{
    const ArrayRec *r = arrayOf(s);
    return r && (r->flags & VEXA_ARRF_ALIAS);
}

// Null for anything but an object symbol with its info set, so callers need no type test before
// asking.
Sym *classOfSym(const Sym *s)
{
    return (s && s->info && s->type == VEXA_TypeObj) ? static_cast<ObjInfo *>(s->info)->cls : nullptr;
}

// Classes are the same when they are one record or carry the same name.
bool sameClass(const Sym *a, const Sym *b)
{
    // Two nulls count as the same class, while a null and a class do not.
    if (a == b)
        return true;
    if (!a || !b || a->namelen != b->namelen)
        return false;
    for (int32_t i = 0; i < a->namelen; i++)
        if (qvtolower(a->name[i]) != qvtolower(b->name[i]))
            return false;
    return true;
}

// Whole arrays go only to array parameters of the same kind.
bool arrayRuleHolds(const Sym *parm, const Expr *arg)
{
    bool whole = (arg->flags & VEXAC_EXPR_ARRAY) != 0;
    // The alias flags have to agree as well, since the two sorts are laid out differently and an
    // array is not converted on the way.
    if (isArrayParm(parm))
        return whole && aliasFlag(qved_exprArray(const_cast<Expr *>(arg))) == aliasFlag(parm);
    return !whole;
}

// Every type must be identical, and for objects the class too. A null literal does not fit an
// object parameter here, because its type is VEXA_TypeNull; scoreOverload accepts it.
bool exactFit(comp *c, const MethodRec *m, ArgNode *args)
{
    const SList *p = m->parms;
    for (ArgNode *a = args; a; a = a->next, p = p->next) {
        if (!p || !a->expr)
            return false;
        const Sym *parm = p->u.sym;
        if (!arrayRuleHolds(parm, a->expr) || parm->type != a->expr->type)
            return false;
        if (parm->type == VEXA_TypeObj && !sameClass(classOfSym(parm), GetObjectClass(c, a->expr)))
            return false;
    }
    return true;
}

bool isCharOrString(uint32_t t) { return qved_typeIsChar(t) != 0; }

// -1 rejects the overload.
int scoreOverload(comp *c, const MethodRec *m, ArgNode *args)
{
    // The caller has matched the number of parameters, so p is not tested. A parameter that needs
    // no conversion adds 1 and a convertible one 0: Double and String arguments against two Double
    // parameters score 1.
    int score = 0;
    const SList *p = m->parms;
    for (ArgNode *a = args; a; a = a->next, p = p->next) {
        const Sym *parm = p->u.sym;
        const Expr *e = a->expr;
        if (!arrayRuleHolds(parm, e))
            return -1;
        uint32_t pt = parm->type, at = e->type;
        // By reference the method works on the caller's own variable, so there is no place for a
        // conversion and the types must be equal.
        if (parm->flags & VEXA_SYMF_BYREF) {
            if (pt != at)
                return -1;
            score++;
        } else if (pt == VEXA_TypeObj) {
            // Null fits an object parameter of every class.
            if (at != VEXA_TypeNull && !sameClass(classOfSym(parm), GetObjectClass(c, const_cast<Expr *>(e))))
                return -1;
            score++;
        } else if (pt == at) {
            score++;
        } else if (qved_typeIsNumeric(pt)) {
            // Numbers take numbers and text; a date is refused. Character parameters below are
            // wider and take all types that can be written out.
            if (!qved_typeIsNumeric(at) && !isCharOrString(at))
                return -1;
        } else if (isCharOrString(pt)) {
            if (!qved_typeIsIO(at))
                return -1;
        } else {
            return -1;
        }
    }
    return score;
}

bool nameIs(const Sym *s, const char *word)
{
    int32_t i = 0;
    for (; word[i]; i++)
        if (i >= s->namelen || qvtolower(s->name[i]) != (QVChar)(unsigned char)word[i])
            return false;
    return i == s->namelen;
}

// Acts only when both sides are objects, so a null argument passes without a class check.
void classCheckArg(comp *c, Sym *parm, Expr *arg, int32_t line)
{
    if (parm->type == VEXA_TypeObj && arg->type == VEXA_TypeObj)
        qved_classCheck(c, classOfSym(parm), GetObjectClass(c, arg), parm, line);
}

// When the argument is itself a method call, parentheses aside, that call notes the parameter that
// receives its result.
void recordResultHolder(Expr *arg, Sym *holder)
{
    Expr *b = qved_bareExpr(arg);
    if (b && b->kind == VEXAC_ExprMeth)
        b->resultHolder = holder;
}

bool hasArgs(const Expr *e) { return e->args.ptr != nullptr; }

void walkArgs(comp *c, ArgNode *args)
{
    for (ArgNode *a = args; a; a = a->next)
        WalkExpr(c, a->expr);
}

// Types not listed, such as None for a method without a result, get no temporary, and the call's
// temp is left as it was.
bool givesTemp(uint32_t t)
{
    return qved_typeIsNumeric(t) || qved_typeIsDateTime(t) || qved_typeIsBinary(t) ||
           t == VEXA_TypeString || t == VEXA_TypeYALDChar || t == VEXA_TypeCharString ||
           t == VEXA_TypeObj;
}

// The result of a call of a chosen overload.
void typeCallResult(comp *c, Expr *e, MethodRec *m)
{
    Sym *from = m->retval;
    // With VEXAC_MKIND_SYMRESULT the result is described by the method's own symbol and not by
    // retval. The call is also noted on the method record.
    if (m->kindFlags & VEXAC_MKIND_SYMRESULT) {
        from = m->sym;
        m->kindFlags |= VEXAC_MKIND_CALLED;
    }
    if (from)
        qved_setExprType(c, e, from->type, from->length);
    // The call is still typed after this message, so that the expression around it can be checked
    // too; only code generation is stopped.
    if (qved_isaReservedInterfaceMethod(c, m->sym)) {
        qvedSymOutputErr(c, VEXA_MSG_RESERVED_CALL, m->sym);
        c->flags |= VEXAC_NOCODEGEN;
    }
    e->right.ptr = m;
    if (givesTemp(e->type)) {
        e->temp = qved_allocTemp(c, e, e->type, VEXA_SymTemp);
        // A method calling itself: the object temporary is flagged because it belongs to a call of
        // the method being compiled.
        if (e->temp && e->type == VEXA_TypeObj && m == c->curMethod)
            e->temp->flags |= VEXA_SYMF_METHRET;
        // An object result's temporary is of the result's class.
        qved_objectTempClass(e, from);
    }
}

} // namespace

extern "C" {

// Returns 1 when the assignment is allowed and 0 after a message. A class that is not known on
// either side passes, so an earlier error does not cause a second one here.
int qved_classCheck(comp *c, Sym *to, Sym *from, const Sym *target, int32_t line)
{
    if (to == from || from == c->nullClass || !to || !from || sameClass(to, from))
        return 1;
    qvedOutputErr(c->vexa, VEXA_MSG_CLASS_MISMATCH, target->namelen, target->name, line);
    c->flags |= VEXAC_NOCODEGEN;
    return 0;
}

// Follows an expression down to the symbol, method or new that decides its class. Null means that
// no class is known, which is not the same as c->nullClass, the class of a null value.
Sym *GetObjectClass(comp *c, Expr *e)
{
    if (!e)
        return nullptr;
    switch (e->kind) {
    case VEXAC_ExprScalar: {
        Sym *s = e->u.sym;
        if (s && s->info && s->type == VEXA_TypeObj)
            return static_cast<ObjInfo *>(s->info)->cls;
        return (s && s->type == VEXA_TypeNull) ? c->nullClass : nullptr;
    }
    // The right operand decides, so for an assignment the class is that of the value assigned.
    case VEXAC_ExprBinOp: return GetObjectClass(c, e->right.expr);
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert: return GetObjectClass(c, e->u.expr);
    case VEXAC_ExprMeth: {
        auto *m = static_cast<MethodRec *>(e->right.ptr);
        // No overload has been chosen, either because the call is not walked yet or because none
        // fitted.
        if (!m)
            return nullptr;
        return classOfSym((m->kindFlags & VEXAC_MKIND_SYMRESULT) ? m->sym : m->retval);
    }
    case VEXAC_ExprNew: return e->right.sym;
    default: return nullptr;
    }
}

// Looks for an exact fit first and scores the overloads only if there is none, so an exact fit is
// never called ambiguous. Returns null when nothing can be chosen. A null method gives null
// without a message, which WalkNewExpr relies on for a class without a constructor.
MethodRec *GetMethod(comp *c, Sym *method, ArgNode *args, int32_t line)
{
    uint32_t argc = countArgs(args);
    if (!method)
        return nullptr;
    for (MethodRec *m = firstOverload(method); m; m = m->overload)
        if (m->nparms == argc && exactFit(c, m, args))
            return m;

    MethodRec *best = nullptr, *only = nullptr;
    int bestScore = -1, sameCount = 0, tied = 0;
    for (MethodRec *m = firstOverload(method); m; m = m->overload) {
        if (m->nparms != argc)
            continue;
        sameCount++;
        only = m;
        int s = scoreOverload(c, m, args);
        if (s > bestScore) {
            best = m;
            bestScore = s;
            // A better score starts the count anew. Scores 1, 2, 2 end with tied at 2 and are
            // ambiguous; 2, 2, 3 end with 1 and are not. Rejected overloads are not counted.
            tied = 1;
        } else if (s == bestScore && s >= 0) {
            tied++;
        }
    }
    // A single overload with the right number of parameters is returned even if its score is -1.
    // CheckMethodArgs then names the argument that does not fit, which says more than a general
    // message.
    if (sameCount == 1)
        return only;
    if (best && bestScore >= 0 && tied > 1) {
        qvedOutputErrLineSym(c, VEXA_MSG_AMBIGUOUS_METHOD, line, method);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    if (best && bestScore >= 0)
        return best;
    // A delete without a fitting method is no error, so nothing is reported and the caller only
    // sees null.
    if (!nameIs(method, "delete")) {
        qvedOutputErrLineSym(c, VEXA_MSG_NO_METHOD_FITS, line, method);
        c->flags |= VEXAC_SEMERR;
    }
    return nullptr;
}

// Handles each argument by how it is passed: by value it is converted and replaced in the list, by
// reference or as an array it is only checked. The position counts from 1 because it appears in
// messages. An error moves on to the next argument, so one call can report several.
void CheckMethodArgs(comp *c, Expr *call, Sym *method, MethodRec *, SList *parms, ArgNode *args)
{
    int32_t pos = 1;
    const SList *p = parms;
    for (ArgNode *a = args; a && p; a = a->next, p = p->next, pos++) {
        Sym *parm = p->u.sym;
        Expr *e = a->expr;
        if (!e)
            continue;
        if (!(parm->flags & VEXA_SYMF_BYREF) && !isArrayParm(parm)) {
            a->expr = CheckTypeAndConvert(c, e, parm->type, 0, (uint32_t)parm->cei);
            classCheckArg(c, parm, a->expr, call->line);
            recordResultHolder(a->expr, parm);
            continue;
        }
        Expr *b = qved_bareExpr(e);
        // Only a variable or an array reference has a place the method can write to; the result of
        // an expression has none.
        if (!b || (b->kind != VEXAC_ExprScalar && b->kind != VEXAC_ExprArr)) {
            qvedOutputErr(c->vexa, VEXA_MSG_BYREF_NOT_VAR, method->namelen, method->name, pos);
            c->flags |= VEXAC_NOCODEGEN;
            continue;
        }
        if (b->kind == VEXAC_ExprScalar && b->u.sym && qved_symIsConst(b->u.sym)) {
            qvedOutputErr(c->vexa, VEXA_MSG_BYREF_CONSTANT, method->namelen, method->name, pos);
            c->flags |= VEXAC_NOCODEGEN;
            continue;
        }
        if (isArrayParm(parm) && (b->flags & VEXAC_EXPR_ARRAY)) {
            Sym *arr = b->u.sym;
            const ArrayRec *pr = arrayOf(parm), *ar = arrayOf(arr);
            bool layoutDiffers = aliasFlag(parm) != aliasFlag(arr);
            // When the alias flags agree and the parameter's bounds are not open, the sizes
            // matter. An array parameter with VEXA_ARRF_NOBNDS cannot be passed on, as its size is
            // not known here. Otherwise the element counts must agree, say 10 and 10 but not 10
            // and 12, unless either side has VEXA_ARRF_DIMBNDS.
            if (!layoutDiffers && pr && !(pr->flags & VEXA_ARRF_NOBNDS)) {
                bool argOpen = ar && (ar->flags & VEXA_ARRF_NOBNDS);
                if (arr->kind == VEXA_SymParmArr && argOpen)
                    layoutDiffers = true;
                else if (ar && !argOpen && !(pr->flags & VEXA_ARRF_DIMBNDS) &&
                         !(ar->flags & VEXA_ARRF_DIMBNDS) && pr->count != ar->count)
                    layoutDiffers = true;
            }
            if (layoutDiffers) {
                qvedOutputErr(c->vexa, VEXA_MSG_ARRAY_LAYOUT, call->line, arr->namelen, arr->name,
                              parm->namelen, parm->name);
                c->flags |= VEXAC_NOCODEGEN;
            }
            ValueKindCheck(c, e, VEXA_VK_ARRAY);
        } else {
            // An element passed to a scalar parameter is checked as a single value. For an array
            // parameter this still asks for an array, so one element does not pass as one.
            ValueKindCheck(c, e, isArrayParm(parm) ? VEXA_VK_ARRAY : VEXA_VK_SCALAR);
        }
        if (parm->type != e->type) {
            qvedOutputErr(c->vexa, VEXA_MSG_BYREF_TYPE, method->namelen, method->name, pos,
                          qved_TypeTextOf(parm->type, parm->flags), qved_TypeTextOf(e->type, 0));
            c->flags |= VEXAC_NOCODEGEN;
            continue;
        }
        Sym *named = b->u.sym;
        // A decimal parameter with length 0 sets no precision and takes every decimal. Otherwise
        // length and scale must both be equal: a variable of length 12 and scale 2 is refused for
        // a parameter of 10 and 2, since its storage is used as it stands.
        if (qved_typeIsDecimal(parm->type) && parm->length != 0 && named &&
            (named->length != parm->length || named->scale != parm->scale)) {
            qvedOutputErr(c->vexa, VEXA_MSG_BYREF_DECIMAL, method->namelen, method->name, pos,
                          (int32_t)parm->length, parm->scale, (int32_t)named->length, named->scale);
            c->flags |= VEXAC_NOCODEGEN;
        }
    }
}

// The order is fixed: walking gives the arguments their types, the lookup needs those types, and
// the checks need the overload found.
void WalkMethodExpr(comp *c, Expr *e)
{
    Sym *method = e->u.sym;
    if (!method) {
        // The front end reported the unknown method.
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    auto *args = static_cast<ArgNode *>(e->args.ptr);
    walkArgs(c, args);
    MethodRec *m = GetMethod(c, method, args, e->line);
    if (!m) {
        // Reported by the lookup: the call has no value.
        qved_setExprType(c, e, VEXA_TypeNone, 0);
        return;
    }
    CheckMethodArgs(c, e, method, m, m->parms, args);
    typeCallResult(c, e, m);
}

void WalkNewExpr(comp *c, Expr *e)
{
    Sym *cls = e->right.sym;
    Sym *ctor = e->u.sym;
    if (!cls) {
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    // Without a constructor there is nothing to receive arguments, so only a new without arguments
    // goes on.
    if (!ctor && hasArgs(e)) {
        qvedOutputErr(c->vexa, VEXA_MSG_CTOR_NO_CLASS);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    auto *args = static_cast<ArgNode *>(e->args.ptr);
    walkArgs(c, args);
    // Null for a class without a constructor; the expression then keeps the defaults, an object of
    // length 0.
    MethodRec *m = GetMethod(c, ctor, args, e->line);
    uint32_t type = VEXA_TypeObj;
    int64_t length = 0;
    if (m) {
        CheckMethodArgs(c, e, ctor, m, m->parms, args);
        // Here the constructor's own symbol gives type and length in place of the defaults.
        if (m->kindFlags & VEXAC_MKIND_SYMRESULT) {
            type = m->sym->type;
            length = m->sym->length;
            m->kindFlags |= VEXAC_MKIND_CALLED;
        }
        e->right.sym = cls;
    }
    qved_setExprType(c, e, type, length);
    e->temp = qved_allocTemp(c, e, type, VEXA_SymTemp);
    // The new object's temporary is of the class made.
    if (e->temp && type == VEXA_TypeObj && e->temp->info)
        static_cast<ObjInfo *>(e->temp->info)->cls = cls;
}

void WalkDelExpr(comp *c, Expr *e)
{
    auto *args = static_cast<ArgNode *>(e->args.ptr);
    // Arguments need a method to take them. Without one the error is given before the arguments
    // are walked.
    if (args && !e->left.sym) {
        static const QVChar kDelete[] = {'d', 'e', 'l', 'e', 't', 'e'};
        qvedOutputErr(c->vexa, VEXA_MSG_NO_METHOD_NAMED, 6, kDelete);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    walkArgs(c, args);
    MethodRec *m = GetMethod(c, e->u.sym, args, e->line);
    // Nothing to call: the expression gets no type, and an ordinary delete without a method ends
    // here.
    if (!m) {
        qved_setExprType(c, e, VEXA_TypeNone, 0);
        return;
    }
    // The arguments as any method call's: by value, by reference, arrays.
    CheckMethodArgs(c, e, e->u.sym, m, m->parms, args);
    typeCallResult(c, e, m);
}

void WalkThreadExpr(comp *c, Expr *e)
{
    // A thread call ("setparms") passes its arguments to the thread sets
    // of its variable: one argument a parameter of the thread program; the
    // generator matches each to its parameter's type.
    Sym *thread = e->left.sym;
    walkArgs(c, static_cast<ArgNode *>(e->args.ptr));
    if (!thread) {
        qved_internalFault(c, "WalkExpr: thread call without a thread");
        return;
    }
    // A thread call has no value, so no temporary is made for it.
    e->type = VEXA_TypeNone;
    auto *info = static_cast<ThreadObjInfo *>(thread->info);
    if (!info || !info->sets) {
        // No SET FROM of the variable loaded a thread program: the call
        // has nothing to pass its arguments to.
        qvedSymOutputErr(c, VEXA_MSG_THREAD_UNLOADED, info && info->cls ? info->cls : thread);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    int32_t args = 0;
    for (ArgNode *a = static_cast<ArgNode *>(e->args.ptr); a; a = a->next)
        args++;
    for (const VEXA_THREADSET *set = info ? info->sets : nullptr; set; set = set->link) {
        // A set without records counts as having no parameters and is refused below, even for a
        // call without arguments.
        const int32_t parms = set->records ? set->records[0].nargs : 0;
        const Sym *type = info->cls ? info->cls : thread;
        // The call goes to each loaded set, so its count has to suit all of them. Two arguments
        // pass a set with two parameters and fail at one with three, and the first mismatch ends
        // the check.
        if (parms == 0 || parms != args) {
            qvedSymOutputErr(c, parms == 0 ? VEXA_MSG_THREAD_NO_PARMS : VEXA_MSG_THREAD_ARGCOUNT, type);
            c->flags |= VEXAC_SEMERR;
            return;
        }
    }
}

} // extern "C"
