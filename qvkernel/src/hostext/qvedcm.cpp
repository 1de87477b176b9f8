// The table-services environment extension "qvedcm": environment handles
// from the kernel's table services.
#include "qvkernel/tables/qvedcm.h"
#include "containers/qveaa_array.h"
#include "kernel.h"
#include "registry.h"

namespace {

// Hands out and frees environment handles by forwarding to the table service, which is looked up
// by name on each call. The manager is one static object without state of its own, reached through
// the extension's interface lookup.
const QVTSService *service() { return static_cast<const QVTSService *>(qvk_Service(QVTS_SERVICE_NAME)); }

QVStatus envHandle(QVEDCM *, QVTSHandle **out)
{
    *out = nullptr;
    const QVTSService *ts = service();
    // out is already null here, so the caller sees no handle when the service is absent.
    if (ts == nullptr)
        return QVTS_NOFUNC;
    return ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, out);
}

QVStatus freeEnv(QVEDCM *, QVTSHandle *env)
{
    const QVTSService *ts = service();
    // Nothing to free, or no service to free it with, counts as success.
    if (env == nullptr || ts == nullptr)
        return QV_OK;
    return ts->FreeHandle(env);
}

const QVEDCMOps kOps = {envHandle, freeEnv};
QVEDCM gManager = {&kOps};

void *qvedcmInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEDCM_INTERFACE) ? &gManager : nullptr;
}

const QVKExtensionDef kQvedcmExtension = {QVEDCM_EXT_NAME, QVEDCM_MAJOR, QVEDCM_MINOR,
                                          QVEDCM_REVISION, qvedcmInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvedcmExtension)
