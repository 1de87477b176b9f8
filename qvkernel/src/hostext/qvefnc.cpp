// The host function library extension "qvefnc".  It holds no function yet:
// every lookup answers that there is no such function.
#include "qvkernel/qvefnc.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

QVEFNCFunction *lookup(QVEFNCLibrary *, const QVChar *, int64_t, int32_t, struct QVNlsLocale *, void *)
{
    return nullptr;
}

const QVEFNCLibraryOps kOps = {lookup};
QVEFNCLibrary gLibrary = {&kOps};

void *qvefncInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEFNC_INTERFACE) ? &gLibrary : nullptr;
}

const QVKExtensionDef kQvefncExtension = {QVEFNC_EXT_NAME, QVEFNC_MAJOR, QVEFNC_MINOR,
                                          QVEFNC_REVISION, qvefncInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvefncExtension)
