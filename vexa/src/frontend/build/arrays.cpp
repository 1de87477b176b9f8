// Array descriptors: bounds and strides, DIM references, and the element
// variables of VARARRAY and VARLIST.
#include "frontend/build/arrays.h"

#include <cstdio>

#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/declarations.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Must hold before info is read as an ArrayRec. The descriptor itself may still be null, so
// callers test that pointer too.
bool isArray(const Sym *s) { return s && (s->kind == VEXA_SymArr || s->kind == VEXA_SymParmArr); }

// Both ends count, so 3:7 gives 5, while a low bound above the high one gives 0 or less. Worked
// out in 64 bits because the full int32 range has 4294967296 elements.
int64_t extent(const ArrayBound *b) { return (int64_t)b->high - b->low + 1; }

// Marks the compile as failed but prints nothing; callers report the message first.
QVStatus reject(comp *c)
{
    qved_semerr(c);
    return VEXA_RC_REJECTED;
}

// Resolves a DIM(a, n) bound; false after a reported error.
bool resolveDim(comp *c, Sym *array, ArrayRec *a, ArrayBound *b)
{
    Sym *r = b->dimOf;
    // While dimOf is set, high holds the dimension number n of DIM(a, n) and not a bound.
    int32_t n = b->high;
    const ArrayRec *ra = isArray(r) ? static_cast<const ArrayRec *>(r->info) : nullptr;
    // n is checked against ndims, which qved_ArrBoundCheck counts, so the referenced array has to
    // be checked before this one.
    if (!ra || !(r->flags & VEXA_SYMF_DEFINED) || n < 1 || (uint32_t)n > ra->ndims) {
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_DIM, array->namelen, array->name, r ? r->namelen : 0,
                      r ? r->name : VEXA_QV(""), n);
        return false;
    }
    // The referenced array has no fixed extents yet, so dimOf stays set and this array is marked
    // as having open bounds too.
    if (ra->flags & (VEXA_ARRF_NOBNDS | VEXA_ARRF_DIMBNDS)) {
        a->flags |= VEXA_ARRF_DIMBNDS;
        return true;
    }
    const ArrayBound *rb = ra->bounds;
    for (int32_t i = 1; rb && i < n; i++)
        rb = rb->next;
    // The bound becomes an ordinary one: with a(3, 2:5), DIM(a, 2) sets high to 4. Clearing dimOf
    // lets the caller count this dimension.
    b->high = rb ? (int32_t)extent(rb) : -1;
    b->dimOf = nullptr;
    return true;
}

// "name" + i, quoted again when the array's name is quoted.
int64_t elementName(QVChar *out, size_t cap, const Sym *array, uint32_t i)
{
    const QVChar *t = array->name;
    int64_t len = array->namelen;
    // The number goes inside the quotes: element 3 of x is x3, and that of "my x" is "my x3".
    bool quoted = len >= 2 && t[0] == '"' && t[len - 1] == '"';
    size_t n = 0;
    auto put = [&](QVChar ch) {
        // Keeps one place for the terminator; characters that do not fit are dropped.
        if (n + 1 < cap)
            out[n++] = ch;
    };
    if (quoted)
        put('"');
    for (int64_t k = quoted ? 1 : 0; k < (quoted ? len - 1 : len); k++)
        put(t[k]);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", i);
    for (const char *p = digits; *p; p++)
        put((unsigned char)*p);
    if (quoted)
        put('"');
    out[n] = 0;
    return (int64_t)n;
}

} // namespace

extern "C" {

ArrayRec *AllocArr(comp *c)
{
    return static_cast<ArrayRec *>(qved_alloc(c, qved_progPool(c), sizeof(ArrayRec), QVM_ZERO));
}

ArrayBound *AllocArrbound(comp *c)
{
    return static_cast<ArrayBound *>(
        qved_alloc(c, qved_progPool(c), sizeof(ArrayBound), QVM_ZERO));
}

ArrayRec *AllocArray(comp *c, int32_t n)
{
    ArrayRec *a = AllocArr(c);
    ArrayBound *b = AllocArrbound(c);
    b->low = 1;
    // With n below 1 the size is left open and marked by a flag; otherwise the single dimension
    // runs from 1 to n.
    if (n < 1) {
        b->high = 0;
        a->flags |= VEXA_ARRF_NOBNDS;
    } else {
        b->high = n;
    }
    a->bounds = b;
    return a;
}

// Works from the last dimension back: each stride is the product of the extents after it. For
// (2,3,4) the strides are 12, 4 and 1, and the result is 24.
uint32_t ElementSize(ArrayBound *b)
{
    if (!b)
        return 1;
    uint32_t after = ElementSize(b->next);
    b->stride = after;
    int64_t e = extent(b);
    return (uint32_t)((e > 0 ? e : 0) * after);
}

// Resolves DIM bounds, then computes the dimension count, element count and strides. A second call
// starts these afresh, and DIM bounds resolved earlier are plain bounds by then.
QVStatus qved_ArrBoundCheck(comp *c, Sym *array, int makeIndexTemps)
{
    auto *a = isArray(array) ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!a) {
        qvedSymOutputErr(c, VEXA_MSG_NO_DESCRIPTOR, array);
        return reject(c);
    }
    a->flags &= ~VEXA_ARRF_DIMBNDS;
    a->count = 1;
    a->ndims = 0;
    bool temps = false;
    for (ArrayBound *b = a->bounds; b; b = b->next) {
        if (makeIndexTemps) {
            // One temporary for each dimension; once one is taken, every way out has to go through
            // qved_freeTemps.
            b->indexTemp = qved_allocTemp(c, nullptr, VEXA_TypeInt, VEXA_SymTemp);
            temps = true;
        }
        if (b->dimOf && !resolveDim(c, array, a, b)) {
            if (temps)
                qved_freeTemps(c);
            return reject(c);
        }
        // Evaluated after resolveDim, which may just have set VEXA_ARRF_DIMBNDS.
        bool open = (a->flags & (VEXA_ARRF_NOBNDS | VEXA_ARRF_DIMBNDS)) != 0;
        if (b->low > b->high && !open) {
            qvedOutputErr(c->vexa, VEXA_MSG_LOW_ABOVE_HIGH, array->namelen, array->name, b->low,
                          b->high);
            if (temps)
                qved_freeTemps(c);
            return reject(c);
        }
        a->ndims++;
        // A dimension still waiting for its DIM is left out, so count then covers the known
        // dimensions only.
        if (!b->dimOf) {
            int64_t e = extent(b);
            // Cannot overflow: count is at most INT32_MAX and an extent at most 2^32. An array of
            // 50000 by 50000 gives 2500000000 and is rejected below.
            uint64_t count = a->count * (uint64_t)(e > 0 ? e : 0);
            // The element count is held in 32 bits: a larger product is
            // reported, never wrapped round to a smaller one.
            if (count > (uint64_t)INT32_MAX) {
                qvedOutputErr(c->vexa, VEXA_MSG_TOO_MANY_ELEMENTS, array->namelen, array->name,
                              (long long)count, (long long)INT32_MAX);
                if (temps)
                    qved_freeTemps(c);
                return reject(c);
            }
            a->count = (uint32_t)count;
        }
    }
    // Strides need every extent, so with open bounds only the first stride is set, to 0.
    if (a->flags & (VEXA_ARRF_NOBNDS | VEXA_ARRF_DIMBNDS)) {
        if (a->bounds)
            a->bounds->stride = 0;
    } else {
        ElementSize(a->bounds);
    }
    if (temps)
        qved_freeTemps(c);
    return 0;
}

QVStatus qved_ArrVarlistCheck(comp *c, const TypeRec *t, Sym *array, VarList *vars)
{
    auto *a = isArray(array) ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!a) {
        qvedSymOutputErr(c, VEXA_MSG_NO_DESCRIPTOR, array);
        return reject(c);
    }
    a->elemType = (uint32_t)t->type;
    a->vars = vars;
    // Type and list are recorded for every array, but only alias arrays have element variables to
    // declare.
    if (t->type == VEXA_TypeVarinfo || !(a->flags & VEXA_ARRF_ALIAS))
        return 0;

    // Without a list the elements are named after the array, which needs the count from
    // qved_ArrBoundCheck; with open DIM bounds that count is incomplete and no list is built.
    if (!vars && !(a->flags & VEXA_ARRF_DIMBNDS)) {
        if (a->count < 1) {
            qvedSymOutputErr(c, VEXA_MSG_NO_ELEMENTS, array);
            return reject(c);
        }
        // Each element becomes a variable of its own: their number is bounded.
        if (a->count > VEXA_NAMED_ELEMENTS_MAX) {
            qvedOutputErr(c->vexa, VEXA_MSG_TOO_MANY_ELEMENTS, array->namelen, array->name,
                          (long long)a->count, (long long)VEXA_NAMED_ELEMENTS_MAX);
            return reject(c);
        }
        // Points at the link to fill next, first vars itself, so the nodes keep element order
        // without a special case for the first.
        VarList **tail = &vars;
        for (uint32_t i = 1; i <= a->count; i++) {
            QVChar name[VEXA_SYM_NAMEBUF + 16];
            int64_t n = elementName(name, sizeof name / sizeof name[0], array, i);
            Sym *e = qved_symlkp(VEXAC_CURSCOPE(c), name, n, VEXA_SymVar, VEXA_TypeNone, 0, 1);
            if (!qved_symIsOkayInScalarVarlist(e)) {
                qvedSymOutputErr(c, VEXA_MSG_NOT_IN_VARLIST, e);
                return reject(c);
            }
            VarList *node = AllocVarlist(c);
            node->sym = e;
            node->flags = VEXAC_VL_NUMBERED;
            *tail = node;
            tail = &node->next;
        }
        // Stored again, because the earlier assignment recorded the null list.
        a->vars = vars;
    }

    bool allPlain = vars != nullptr;
    for (VarList *v = vars; v; v = v->next) {
        // An entry for all variables is narrowed to those of the array's own type, so the type
        // test below finds them equal.
        if (v->flags & VEXAC_VL_ALL) {
            v->flags = (v->flags & ~VEXAC_VL_ALL) | VEXAC_VL_TYPE;
            v->a.type = (uint32_t)t->type;
        }
        if (v->flags & VEXAC_VL_TYPE) {
            allPlain = false;
            if (v->a.type != (uint32_t)t->type)
                qvedOutputErr(c->vexa, VEXA_MSG_VARLIST_TYPE, c->line,
                              qved_TypeTextOf(v->a.type, 0), array->namelen, array->name,
                              qved_TypeTextOf((uint32_t)t->type, t->flags));
            continue;
        }
        // Prefixes and ranges name no single symbol, so there is nothing to declare here.
        if (v->flags & (VEXAC_VL_PREFIX | VEXAC_VL_RANGE)) {
            allPlain = false;
            continue;
        }
        Sym *e = v->sym;
        if (!e)
            continue;
        QVStatus rc = 0;
        // A variable that already exists keeps its type and only has its have value set; a new one
        // is declared with the element type.
        if (e->flags & VEXA_SYMF_DEFINED)
            qved_symSetHave(c, e, array->have);
        else
            rc = qved_declareNew(c, e, t, array->have, nullptr);
        if (rc) {
            qvedSymOutputErr(c, VEXA_MSG_REDECLARED_TYPE, e);
            qvedSym2OutputErr(c, VEXA_MSG_ELEMENT_FAILED, e, array);
            return reject(c);
        }
        v->flags |= VEXAC_VL_ARRAY;
    }
    // Set on the first node for the whole list, and only if no type, prefix or range entry was
    // met.
    if (allPlain)
        vars->flags |= VEXAC_VL_PLAIN;
    return 0;
}

} // extern "C"
