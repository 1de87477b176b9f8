// Services of other parts of the system that the tree builders call, in
// their simplest form until those parts provide them: no host function
// library, no format service and no loaded packages.
#include "frontend/formats.h"
#include "host/fnclib_lookup.h"
#include "runtime/package_find.h"

extern "C" {

struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *, const QVChar *, int64_t) { return nullptr; }

const VexaHostFormat *qved_formatServiceFind(VEXA_INT *, const QVChar *, int64_t, int, QVJournal *)
{
    return nullptr;
}

Sym *packageFindFunctionSym(void *, comp *, const QVChar *, int64_t) { return nullptr; }

} // extern "C"
