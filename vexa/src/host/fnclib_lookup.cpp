// Asking the instance's host function library for a function.
#include "host/fnclib_lookup.h"

#include <qvkernel/qvefnc.h>

#include "core/vexa_int.h"

extern "C" struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *vexa, const QVChar *name, int64_t len)
{
    QVEFNCLibrary *lib = vexa != nullptr ? vexa->qvefnc : nullptr;
    if (lib == nullptr)
        return nullptr;
    // The library's function handle is what the call records keep.
    return reinterpret_cast<struct QVFncStr_S *>(
        lib->ops->Lookup(lib, name, len, 0, static_cast<struct QVNlsLocale *>(vexa->locale), vexa));
}
