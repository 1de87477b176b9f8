// Semantic services the front end calls while it parses, in their simplest
// form until the semantic pass provides them.
#include "sema/output_vars.h"
#include "sema/retain_init.h"
#include "host/names.h"
#include "sema/symtab.h"

extern "C" {

void qved_iretain(comp *c, Sym *var, Expr * /*value*/)
{
    var->flags |= VEXA_SYMF_IRETAIN;
    c->flags |= VEXAC_RETAIN;
}

int qved_validOutputSym(comp * /*c*/, Sym *sym)
{
    return sym->kind == VEXA_SymVar && qved_typeIsIO(sym->type);
}

} // extern "C"
