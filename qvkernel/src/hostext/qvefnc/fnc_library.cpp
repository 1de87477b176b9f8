// The host function library extension "qvefnc": its table of functions,
// the lookup by name that hands out one record per lookup, and the
// release of a record.
#include <new>

#include "containers/qveaa_array.h"
#include "fnc_args.h"
#include "registry.h"

namespace qvk::fnc {
namespace {

const FunctionDef *const kFamilies[] = {kMathFunctions, kTextFunctions, kRandomFunctions};

const FunctionDef *find(const QVChar *name, int64_t len)
{
    for (const FunctionDef *family : kFamilies)
        for (const FunctionDef *f = family; f->name; f++)
            if (equalsWord(name, len, f->name)) return f;
    return nullptr;
}

// The record keeps the state it was made with in reserved[0]: `persistent`
// may be pointed at another record's state by the caller.
QVFncStr_S *lookup(QVEFNCLibrary *, const QVChar *name, int64_t len, int32_t, struct QVNlsLocale *, void *)
{
    const FunctionDef *f = name && len > 0 ? find(name, len) : nullptr;
    if (!f) return nullptr;
    auto *rec = new (std::nothrow) QVFncStr_S{};
    if (!rec) return nullptr;
    rec->func = f->entry;
    rec->descriptor = f->descriptor;
    if (f->descriptor->flags & QVFNC_ALT_ENTRY) {
        rec->reserved[0] = newRandomState();
        rec->persistent = static_cast<char *>(rec->reserved[0]);
    }
    return rec;
}

void release(QVEFNCLibrary *, QVFncStr_S *rec)
{
    if (!rec) return;
    if (rec->reserved[0]) deleteRandomState(rec->reserved[0]);
    delete rec;
}

const QVFncDescriptor *entry(QVEFNCLibrary *, int32_t n, const char **name)
{
    for (const FunctionDef *family : kFamilies)
        for (const FunctionDef *f = family; f->name; f++)
            if (n-- == 0) {
                if (name) *name = f->name;
                return f->descriptor;
            }
    if (name) *name = nullptr;
    return nullptr;
}

const QVEFNCLibraryOps kOps = {lookup, release, entry};
QVEFNCLibrary gLibrary = {&kOps};

void *qvefncInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEFNC_INTERFACE) ? &gLibrary : nullptr;
}

const QVKExtensionDef kQvefncExtension = {QVEFNC_EXT_NAME, QVEFNC_MAJOR, QVEFNC_MINOR, QVEFNC_REVISION,
                                          qvefncInterface};

} // namespace
} // namespace qvk::fnc

QVK_REGISTER_EXTENSION(qvk::fnc::kQvefncExtension)
