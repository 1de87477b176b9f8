// Asking the instance's host function library for a function, and giving
// the library's records back when the instance goes.
#include "host/fnclib_lookup.h"

#include <qvkernel/runtime/qvefnc.h>

#include "core/sym.h"
#include "core/vexa_int.h"

extern "C" {

struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *vexa, const QVChar *name, int64_t len)
{
    QVEFNCLibrary *lib = vexa != nullptr ? vexa->qvefnc : nullptr;
    if (lib == nullptr)
        return nullptr;
    return lib->ops->Lookup(lib, name, len, 0, static_cast<struct QVNlsLocale *>(vexa->locale), vexa);
}

void qved_fnclibRelease(VEXA_INT *vexa)
{
    QVEFNCLibrary *lib = vexa != nullptr ? vexa->qvefnc : nullptr;
    htbl *funcs = vexa != nullptr ? vexa->hostFuncs : nullptr;
    if (lib == nullptr || funcs == nullptr)
        return;
    for (uint32_t b = 0; b < funcs->nbuckets; b++) {
        for (Sym *s = funcs->buckets[b]; s; s = s->next) {
            auto *fn = static_cast<VEXAC_FUNC_H *>(s->info);
            if (fn && fn->h) {
                lib->ops->Release(lib, fn->h);
                fn->h = nullptr;
            }
        }
    }
    vexa->staticExec.vexa_fnch = nullptr;
}

} // extern "C"
