// The value-mover extension "qvevp".  Movers are not available yet: the
// factory answers QV_NOTSUP.
#include "qvkernel/qvevp.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

QVEVPMover *create(QVEVPFactory *, QVPool *, QVJournal *, QVStatus *status)
{
    if (status != nullptr)
        *status = QV_NOTSUP;
    return nullptr;
}

const QVEVPFactoryOps kOps = {create};
QVEVPFactory gFactory = {&kOps};

void *qvevpInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEVP_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvevpExtension = {QVEVP_EXT_NAME, QVEVP_MAJOR, QVEVP_MINOR, QVEVP_REVISION,
                                         qvevpInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvevpExtension)
