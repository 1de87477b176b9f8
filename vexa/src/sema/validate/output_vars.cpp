// Which variables can be output columns.
#include "sema/output_vars.h"

#include "host/names/names.h"
#include "sema/symtab.h"

extern "C" int qved_validOutputSym(comp *c, Sym *sym)
{
    if (!sym || sym->kind == VEXA_SymTemp)
        return 0;
    // A KEEP name that was never defined becomes a DOUBLE column.
    if ((sym->flags & VEXA_SYMF_KEEP) && !(sym->flags & VEXA_SYMF_DEFINED))
        qved_symSetTypeDouble(c, sym);
    return qved_symIsIOType(sym);
}
