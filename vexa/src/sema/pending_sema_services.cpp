// Semantic services the front end calls while it parses, in their simplest
// form until the semantic pass provides them.
#include "sema/output_vars.h"
#include "host/names.h"
#include "sema/symtab.h"

extern "C" {

int qved_validOutputSym(comp * /*c*/, Sym *sym)
{
    return sym->kind == VEXA_SymVar && qved_typeIsIO(sym->type);
}

} // extern "C"
