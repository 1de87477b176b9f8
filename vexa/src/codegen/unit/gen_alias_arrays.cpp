/*
 * gen_alias_arrays.cpp - the prologue's binding of alias arrays: each
 * element of an array whose elements are other variables is pointed at its
 * variable and at that variable's indicator.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_alias_arrays.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "host/host.h"
#include "sema/symtab.h"

extern "C" {

void qved_genAliasArrayBinding(comp *c, htbl *scope)
{
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        auto *a = s->kind == VEXA_SymArr ? static_cast<ArrayRec *>(s->info) : nullptr;
        if (!a || !(a->flags & VEXA_ARRF_ALIAS)) continue;
        uint32_t t = a->elemType ? a->elemType : s->type;
        bool text = qved_cgIsString(t);
        if (!text && !qved_cgIsScalar(t)) {
            qved_cgPending(c, "alias arrays of this element type");
            continue;
        }
        // A string element is its variable's descriptor; a scalar one the
        // variable's address, with its indicator's address beside it.
        int32_t i = 0;
        for (VarList *v = a->vars; v && uint32_t(i) < a->count; v = v->next, i++) {
            if (!v->sym) continue;
            GenByFormat(c, text ? "%V%Z = %V;\n" : "%V%Z = &%V;\n", s, a, i, v->sym);
            GenUniqLabel(c, nullptr);
        }
        if (!text) {
            i = 0;
            for (VarList *v = a->vars; v && uint32_t(i) < a->count; v = v->next, i++) {
                if (!v->sym) continue;
                GenByFormat(c, "%J%Z = &%J;\n", s, a, i, v->sym);
                GenUniqLabel(c, nullptr);
            }
        }
        // Variable information of an element is its variable's record.
        if (!(s->flags & VEXA_SYMF_VARINFO)) continue;
        const char *scope = (c->flags & VEXAC_GLOBALDEC) ? "" : "_gpdv->";
        i = 0;
        for (VarList *v = a->vars; v && uint32_t(i) < a->count; v = v->next, i++) {
            if (!v->sym) continue;
            GenByFormat(c, "%s__%R_varinfo%Z = &%s__%R_varinfo;\n", scope, s, a, i, scope, v->sym);
            GenUniqLabel(c, nullptr);
        }
    }
}

} // extern "C"
