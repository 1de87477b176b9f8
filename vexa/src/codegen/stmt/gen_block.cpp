/*
 * gen_block.cpp - the scope of a DO block or loop body: its declarations
 * and string descriptors at the opening brace (a method's string arrays are
 * given theirs here too), and at the closing brace the
 * releases of its objects and large varying strings.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "sema/symtab.h"

namespace {

// Every element descriptor of a string array of the block, in a block of
// its own with the element counter and the loop counters.
void initStringArray(comp *c, Sym *desc, Sym *array)
{
    auto *a = static_cast<ArrayRec *>(array->info);
    if (!a || (a->flags & VEXA_ARRF_ALIAS)) return;
    SymList *counters = qved_genArrayCounters(c, a);
    GenByFormat(c, "{\n");
    if (!(desc->flags & VEXA_SYMF_VARYING)) GenByFormat(c, "intmax_t _cnt = 0;\n");
    if (counters) {
        GenByFormat(c, "int ");
        for (SymList *n = counters; n; n = n->next) GenByFormat(c, n->next ? "%N, " : "%N;\n", n->sym);
    }
    GenStringArrayInit(c, array, counters);
    GenByFormat(c, "}\n");
}

} // namespace

extern "C" {

void qved_genScopeStringArrayInits(comp *c, htbl *scope)
{
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *d = it.cur;
        if (!(d->flags & VEXA_SYMF_ESA) || (d->flags & (VEXA_SYMF_CONS | VEXA_SYMF_BYREF))) continue;
        auto *var = static_cast<Sym *>(d->info);
        if (qved_cgIsString(d->type) && var && var->kind == VEXA_SymArr) initStringArray(c, d, var);
    }
}

void qved_genBlockPrologue(comp *c, htbl *scope)
{
    if (!scope) return;
    qved_genDecs(c, scope);
    qved_genScopeStringInits(c, scope);
    qved_genScopeStringArrayInits(c, scope);
}

void qved_genBlockEpilogue(comp *c, htbl *scope)
{
    if (!scope) return;
    qved_genScopeObjectReleases(c, scope);
    qved_genScopeStringFrees(c, scope);
    qved_genPooledFrees(c, scope);
}

} // extern "C"
