/*
 * gen_method_call.cpp - method calls: the call of the method's C function
 * with the execution block, the result place and the arguments in the
 * form its prototype declares (gen_protos.cpp), the result into the node's
 * temporary; array elements given to in_out parameters are passed in
 * place and read back after a call without a result.
 */
#include "codegen/indb_calls.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/program_records.h"
#include "codegen/unit/package_protos.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/sema_messages.h"
#include "sema/symtab.h"

namespace {

bool valueResult(uint32_t t) { return qved_cgIsPlainNumber(t) != 0; }

bool byref(const Sym *p) { return (p->flags & VEXA_SYMF_BYREF) != 0; }

// An array element (not a whole array) given as an argument.
Expr *elementArg(Expr *a)
{
    Expr *b = qved_bareExpr(a);
    return b && b->kind == VEXAC_ExprArr && !(b->flags & VEXAC_EXPR_ARRAY) && b->left.list ? b : nullptr;
}

void wholeArrayArg(comp *c, Expr *a)
{
    Expr *b = qved_bareExpr(a);
    Sym *array = b ? b->u.sym : nullptr;
    auto *rec = array ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!rec) return;
    // The storage as the parameter's row type: the first dimension decays.
    GenByFormat(c, "\n, %V", array);
    if (qved_cgIsScalar(qved_arrElementType(array))) GenByFormat(c, ", %I", array);
    GenByFormat(c, ", ");
    qved_genArrayCount(c, array);
}

void elementTest(comp *c, Expr *elem)
{
    GenByFormat(c, "\n, (");
    qved_genNullSubscripts(c, elem->left.list);
}

// An array element given to an in_out parameter: the element itself, or
// the temporary when a subscript is null.
void elementByRef(comp *c, Expr *elem)
{
    Sym *array = elem->u.sym, *t = elem->temp;
    const char *p = qved_arrIsAlias(array) ? "" : "&";
    uint32_t type = qved_arrElementType(array);
    ExprList *subs = elem->left.list;
    if (qved_cgIsScalar(type)) {
        elementTest(c, elem);
        GenByFormat(c, " ? &%V : %s%N%X)", t, p, array, subs);
        elementTest(c, elem);
        GenByFormat(c, " ? &%J : %s%J%X)", t, p, array, subs);
        if (qved_cgIsDecimal(type)) {
            GenByFormat(c, ", ");
            qved_genSymPrecisionScale(c, array);
        }
    } else if (qved_cgIsString(type)) {
        elementTest(c, elem);
        GenByFormat(c, " ? %V : %s%N%X)", t, p, array, subs);
    }
}

// The address of an argument's indicator; a missing literal has its value
// in the fixed slots of the indicator array, and in ANSI mode it is null.
void indicatorAddress(comp *c, Sym *s)
{
    if (s->kind == VEXA_SymLiteral && qved_symIsMiss(s->name, s->namelen)) {
        if (qved_pfTest(c->vexa, VEXA_PF_ANSIMODE)) {
            GenByFormat(c, "&_INDF(1)");
            return;
        }
        QVChar letter = s->namelen == 2 ? s->name[1] : 0;
        GenByFormat(c, "&_INDF(VEXA_INDIDX_MISSING%s)", EncodeMissingIndicator(letter));
        return;
    }
    GenByFormat(c, "&%J", s);
}

void scalarArg(comp *c, Sym *parm, Expr *a)
{
    Sym *s = qved_exprScalar(a);
    if (!s) s = a->temp;
    // A parenthesised conversion (of a constant that did not fold) keeps
    // its value in the conversion's temporary.
    if (!s) s = qved_exprTemp(a);
    if (!s) return;
    uint32_t t = qved_cgStringBase(a->type);
    if (valueResult(t) || t == VEXA_TypeObj) {
        if (byref(parm)) {
            GenByFormat(c, "\n, &%V", s);
            if (t != VEXA_TypeObj) {
                GenByFormat(c, ", ");
                indicatorAddress(c, s);
            }
        } else if (t == VEXA_TypeObj) {
            GenByFormat(c, "\n, %V", s);
        } else if (parm->type == VEXA_TypeDouble && t != VEXA_TypeDouble) {
            // The parameter's own type also where no prototype converts
            // (the variable arguments of a plix dispatcher).
            GenByFormat(c, "\n, (QVTSDOUBLE)%V, ", s);
            indicatorAddress(c, s);
        } else {
            GenByFormat(c, "\n, %V, ", s);
            indicatorAddress(c, s);
        }
    } else if (qved_cgIsByAddress(t)) {
        GenByFormat(c, "\n, &%V, ", s);
        indicatorAddress(c, s);
        if (qved_cgIsDecimal(t)) {
            GenByFormat(c, ", ");
            qved_genSymPrecisionScale(c, s);
        }
    } else if (qved_cgIsString(t)) {
        if (a->temp) {
            GenByFormat(c, "\n, %V", a->temp);
        } else {
            GenByFormat(c, "\n, ");
            GenScalar(c, a);
        }
    } else if (t == VEXA_TypeVarinfo) {
        GenByFormat(c, "\n, %V", s);
    }
}

// A wrapper method of a host-extension package calls the extension's
// method through the instance's method table: its slot is the position of
// its description in the extension's list.
int32_t extensionSlot(comp *c, const MethodRec *m)
{
    if (!(m->kindFlags & VEXAC_MKIND_EXTENSION) || !m->extMethod) return -1;
    int32_t i = 0;
    for (const VexaExtMethod *d = c->extMethods; d; d = d->next, i++)
        if (d == m->extMethod) return i;
    return -1;
}

const char *vtblCast(uint32_t t)
{
    switch (t) {
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: return "(cpkg_intfp)";
    case VEXA_TypeBigInt: return "(cpkg_bigintfp)";
    case VEXA_TypeDec: case VEXA_TypeNum: return "(cpkg_decfp)";
    case VEXA_TypeReal: case VEXA_TypeDouble: return "(cpkg_dblfp)";
    case VEXA_TypeCharString: case VEXA_TypeYALDChar: case VEXA_TypeBinary: case VEXA_TypeYALDBinary:
        return "(cpkg_cstrfp)";
    case VEXA_TypeString: return "(cpkg_strfp)";
    case VEXA_TypeObj: return "(cpkg_pkgfp)";
    case VEXA_TypeDate: return "(cpkg_datefp)";
    case VEXA_TypeTime: case VEXA_TypeTimeStamp: return "(cpkg_timefp)";
    default: return "(cpkg_voidfp)";
    }
}

} // namespace

extern "C" {

void GenArgs(comp *c, Expr *call, MethodRec *m, SList *parms, ArgNode *args)
{
    (void)m;
    const SList *p = parms;
    for (ArgNode *a = args; a && p; a = a->next, p = p->next) {
        Sym *parm = p->u.sym;
        Expr *e = a->expr;
        if (!e || !parm) continue;
        Expr *b = qved_bareExpr(e);
        if (b && (b->flags & VEXAC_EXPR_ARRAY) && parm->kind == VEXA_SymParmArr) {
            Sym *arr = b->u.sym;
            auto *pr = static_cast<ArrayRec *>(parm->info);
            auto *ar = arr ? static_cast<ArrayRec *>(arr->info) : nullptr;
            if (pr && ar && !qved_arrUnknownSize(parm) && !qved_arrUnknownSize(arr) && pr->count != ar->count) {
                qvedOutputErr(c->vexa, VEXA_MSG_ARRAY_LAYOUT, call->line, int(arr->namelen), arr->name,
                              int(parm->namelen), parm->name);
                c->flags |= VEXAC_SEMERR;
                qved_ljmp_comp(c, VEXA_GENERIC);
            }
            wholeArrayArg(c, e);
            continue;
        }
        Expr *elem = byref(parm) ? elementArg(e) : nullptr;
        if (elem) {
            elementByRef(c, elem);
            continue;
        }
        scalarArg(c, parm, e);
    }
}

void GenMethodArgs(comp *c, Expr *call, MethodRec *m, const PackageMethod *pm)
{
    auto *args = static_cast<ArgNode *>(call->args.ptr);
    if (!qved_cgArgBlock(m->nparms)) {
        GenArgs(c, call, m, m->parms, args);
        return;
    }
    // The arguments fill the callee's block, a compound literal that lives
    // as long as the statement of the call.
    GenByFormat(c, "\n, &(");
    if (pm && pm->externName)
        GenByFormat(c, "struct %.S__args", int(pm->externName->length), pm->externName->text);
    else
        qved_genArgBlockTag(c, m);
    GenByFormat(c, "){ %d", int(m->nparms));
    GenArgs(c, call, m, m->parms, args);
    GenByFormat(c, "\n}");
}

void GenMethodCall(comp *c, Expr *call)
{
    auto *m = static_cast<MethodRec *>(call->right.ptr);
    if (!m || !m->sym) return;
    Sym *t = call->temp, *receiver = call->left.sym;
    uint32_t rt = qved_cgStringBase(call->type);
    GenByFormat(c, "\n%s ", "(");
    c->indent += 2;
    bool obj = rt == VEXA_TypeObj && t;
    if ((valueResult(rt) || qved_cgIsString(rt)) && t)
        GenByFormat(c, "(%V=(", t);
    else if (qved_cgIsByAddress(rt) && t)
        GenByFormat(c, "(%V=*(", t); // the value copied out of the result place
    else if (obj && receiver && (m->kindFlags & VEXAC_MKIND_PACKAGE))
        // The receiver is held by the temporary while its method runs.
        GenByFormat(c, "(_objupdate(%H, &%V, %V), _objupdate(%H, &%V, (", c, t, receiver, c, t);
    else if (obj)
        GenByFormat(c, "(_objupdate(%H, &%V, NULL), _objupdate(%H, &%V, (", c, t, c, t);
    else
        GenByFormat(c, "((");
    Sym *callee = m->sym2 ? m->sym2 : m->sym;
    int32_t slot = receiver ? -1 : extensionSlot(c, m);
    auto *pm = (m->kindFlags & VEXAC_MKIND_PACKAGE) ? static_cast<PackageMethod *>(m->extMethod) : nullptr;
    if (slot >= 0) {
        GenByFormat(c, "(%s(_gcb->cpkg.vtbl[%d]))(_gcb->cpkg.inst", vtblCast(rt), int(slot));
    } else if (pm && pm->pkg && receiver) {
        packageMethodCall(pm->pkg, pm, call->line, c);
        GenByFormat(c, "%V->e", receiver);
    } else if (receiver) {
        GenByFormat(c, "%N(%V->e", callee, receiver);
    } else {
        qved_genUDFPrefix(c);
        GenByFormat(c, "%N(_gcb", callee);
    }
    c->indent += 2;
    if (t) {
        if (valueResult(rt)) {
            GenByFormat(c, "\n, &%J", t);
        } else if (qved_cgIsDecimal(rt)) {
            GenByFormat(c, "\n, &%V, &%J, ", t, t);
            qved_genSymPrecisionScale(c, t);
        } else if (qved_cgIsDateTime(rt)) {
            GenByFormat(c, "\n, &%V, &%J", t, t);
        } else if (qved_cgIsString(rt) || obj) {
            GenByFormat(c, "\n, %V", t);
        }
    }
    if (slot >= 0 || (pm && pm->pkg && receiver && pm->pkg->lang == VEXA_PackLang_PLIX))
        // An extension's method and a plix dispatcher take the arguments
        // one by one.
        GenArgs(c, call, m, m->parms, static_cast<ArgNode *>(call->args.ptr));
    else
        GenMethodArgs(c, call, m, pm && pm->pkg && receiver ? pm : nullptr);
    GenByFormat(c, obj ? "\n))) )" : "\n)) )");
    GenByFormat(c, ")");
    c->indent -= 4;
    if (rt != VEXA_TypeNone && t) return;
    // The elements given to in_out parameters hold the new values; their
    // temporaries follow.
    const SList *p = m->parms;
    for (ArgNode *a = static_cast<ArgNode *>(call->args.ptr); a && p; a = a->next, p = p->next) {
        Expr *elem = p->u.sym && byref(p->u.sym) && a->expr ? elementArg(a->expr) : nullptr;
        if (!elem || !elem->temp) continue;
        GenByFormat(c, ";\n");
        GenAssignArrToTemp(c, elem);
        call->flags |= VEXAC_EXPR_NOSEMI;
    }
}

} // extern "C"
