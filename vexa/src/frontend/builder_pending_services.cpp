// Services of other parts of the system that the tree builders call, in
// their simplest form until those parts provide them: no built-in table,
// no host function library, no format service and no loaded packages.
#include "frontend/formats.h"
#include "host/fnclib_lookup.h"
#include "runtime/package_find.h"
#include "values/builtin_lookup.h"

extern "C" {

const struct FuncSig *qved_builtinRow(const QVChar *, int64_t, int, uint32_t *flags)
{
    *flags = 0;
    return nullptr;
}

struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *, const QVChar *, int64_t) { return nullptr; }

const VexaHostFormat *qved_formatServiceFind(VEXA_INT *, const QVChar *, int64_t, int, QVJournal *)
{
    return nullptr;
}

Sym *packageFindFunctionSym(void *, comp *, const QVChar *, int64_t) { return nullptr; }

} // extern "C"
