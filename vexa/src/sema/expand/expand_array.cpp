// Arrays whose elements are other variables: bounds taken from the
// element list, the elements checked against the array, and each element
// told which arrays it belongs to.
#include "sema/expand/expand.h"

#include "core/arrayrec.h"
#include "core/sym.h"
#include "core/typerec.h"
#include "core/zq_gram.h"
#include "frontend/build/arrays.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/varlists.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/sema_messages.h"
#include "sema/symtab.h"

namespace {

// Settles one array per call of qved_ExpandArray: bounds that depend on other arrays are resolved
// first, then the element list is expanded, each element is checked and, for an alias, linked back
// to the array, and the number of elements is held against the bounds. Flags on the array record
// mark work in progress and work done, so a finished array returns at once and bounds that lead
// back to themselves are caught. The helper below is the shared failure exit: it reports if given
// a code, sets SEMERR and returns the rejected status.
QVStatus fail(comp *c, QVStatus code, const Sym *array)
{
    if (code)
        qvedSymOutputErr(c, code, array);
    c->flags |= VEXAC_SEMERR;
    return VEXA_RC_REJECTED;
}

const QVChar *typeText(const Sym *s) { return qved_TypeTextOf(s->type, s->flags); }

// The checks of one element of an alias array; false after a report.
bool aliasElementFits(comp *c, Sym *e, const Sym *array)
{
    // Here code only records that a report was made. The tests form one chain, so an element gets
    // at most one message, and lengths are compared only once the types agree.
    QVStatus code = 0;
    if (!qved_symIsIOVar(e)) {
        qvedSymOutputErr(c, VEXA_MSG_ELEMENT_NOT_IO, e);
        code = 1;
    } else if (e->type != array->type) {
        qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_TYPE, e->namelen, e->name, typeText(e), array->namelen,
                      array->name, typeText(array));
        code = 1;
    } else if ((e->type == VEXA_TypeDec || e->type == VEXA_TypeNum) &&
               (e->length != array->length || e->scale != array->scale)) {
        qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_PRECISION, e->namelen, e->name, typeText(e),
                      (int32_t)e->length, e->scale, array->namelen, array->name, typeText(array),
                      (int32_t)array->length, array->scale);
        code = 1;
    } else if (e->length != array->length) {
        qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_LENGTH, e->namelen, e->name, typeText(e),
                      (int32_t)e->length, array->namelen, array->name, typeText(array),
                      (int32_t)array->length);
        code = 1;
    }
    if (code)
        c->flags |= VEXAC_SEMERR;
    return code == 0;
}

void joinArray(comp *c, Sym *e, Sym *array, uint32_t index)
{
    // The record goes to the head of the element's list, so the array joined last comes first. A
    // variable listed twice in one array gets two records with different indexes.
    auto *m = static_cast<VexaArrayMember *>(qved_alloc(c, qved_progPool(c), sizeof(VexaArrayMember), QVM_ZERO));
    m->array = array;
    m->index = index;
    m->next = e->arrays;
    e->arrays = m;
}

QVStatus resolveDimBounds(comp *c, Sym *array, ArrayRec *a)
{
    // The arrays these bounds refer to are expanded first, as their own bounds may still be open.
    for (ArrayBound *b = a->bounds; b; b = b->next)
        if (b->dimOf && qved_ExpandArray(c, b->dimOf) != 0)
            return VEXA_RC_REJECTED;
    if (qved_ArrBoundCheck(c, array, 0) != 0)
        return VEXA_RC_REJECTED;
    // If either flag is still set after the bound check, the bounds could not be settled and the
    // array is refused.
    if (a->flags & (VEXA_ARRF_NOBNDS | VEXA_ARRF_DIMBNDS))
        return fail(c, VEXA_MSG_ARRAY_BOUNDS_OPEN, array);
    if (!(a->flags & VEXA_ARRF_ALIAS))
        return 0;
    TypeRec t;
    qved_sym2type(array, &t);
    t.type = (int32_t)a->elemType;
    return qved_ArrVarlistCheck(c, &t, array, a->vars);
}

} // namespace

extern "C" QVStatus qved_ExpandArray(comp *c, Sym *array)
{
    auto *a = array ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!a)
        return fail(c, VEXA_MSG_ARRAY_NO_DESCRIPTOR, array);
    if (a->flags & VEXA_ARRF_EXPANDED)
        return 0;
    if (a->flags & VEXA_ARRF_DIMBNDS) {
        // Finding EXPANDING set means the bounds lead back to this array. If a takes its bounds
        // from b and b from a, expanding a calls b, which calls a again and ends here instead of
        // recursing without end.
        if (a->flags & VEXA_ARRF_EXPANDING)
            return fail(c, VEXA_MSG_ARRAY_BOUNDS_OPEN, array);
        a->flags |= VEXA_ARRF_EXPANDING;
        QVStatus st = resolveDimBounds(c, array, a);
        a->flags &= ~VEXA_ARRF_EXPANDING;
        if (st != 0)
            return VEXA_RC_REJECTED;
    }
    bool alias = (a->flags & VEXA_ARRF_ALIAS) != 0;
    bool varinfo = a->elemType == VEXA_TypeVarinfo;
    if (!alias && !varinfo) {
        a->flags |= VEXA_ARRF_EXPANDED;
        return 0;
    }
    a->vars = ExpandVarlist(c, alias && !varinfo ? T_VARARRAY : T_VARLIST, array, a->vars);
    uint32_t n = qved_LengthVarlist(a->vars);
    if (a->flags & VEXA_ARRF_NOBNDS) {
        if (!n)
            return fail(c, alias ? VEXA_MSG_ALIAS_NO_ELEMENTS : VEXA_MSG_VARLIST_EMPTY, array);
        // With low 1, five elements give high 5; with low 0 they give 4. An empty list was turned
        // away just above, since it would put high below low.
        a->bounds->high = a->bounds->low + (int32_t)n - 1;
        a->flags &= ~VEXA_ARRF_NOBNDS;
        if (qved_ArrBoundCheck(c, array, 0) != 0)
            return VEXA_RC_REJECTED;
    }
    uint32_t index = 0;
    for (VarList *v = a->vars; v; v = v->next, index++) {
        // Tested before the element is used, so one beyond the bounds is never joined. With count
        // 3, a fourth element has index 3 and fails here, while a list of two leaves index at 2
        // and fails after the loop.
        if (index >= a->count)
            return fail(c, alias ? VEXA_MSG_ALIAS_TOO_LONG : VEXA_MSG_VARLIST_TOO_LONG, array);
        Sym *e = v->sym;
        // A node without a symbol is not checked but still takes up an index, so the elements
        // after it keep their positions.
        if (!e)
            continue;
        if (alias) {
            if (!aliasElementFits(c, e, array))
                return VEXA_RC_REJECTED;
            if (array->have && !(v->flags & VEXAC_VL_DECLARED))
                qved_symSetHave(c, e, array->have);
            joinArray(c, e, array, index);
            if (array->flags & VEXA_SYMF_VARINFO)
                e->flags |= VEXA_SYMF_VARINFO;
        } else {
            if (e->kind != VEXA_SymVar && e->kind != VEXA_SymArr) {
                // Every failing element names itself.
                qvedSymOutputErr(c, VEXA_MSG_ELEMENT_NOT_IO, e);
                c->flags |= VEXAC_SEMERR;
                return VEXA_RC_REJECTED;
            }
            e->flags |= VEXA_SYMF_VARINFO;
        }
    }
    if (index < a->count)
        return fail(c, alias ? VEXA_MSG_ALIAS_TOO_SHORT : VEXA_MSG_VARLIST_TOO_SHORT, array);
    a->flags |= VEXA_ARRF_EXPANDED;
    return 0;
}
