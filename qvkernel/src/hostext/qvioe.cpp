// The I/O extension "qvioe": registered with its version; it offers no
// interface yet.
#include "qvkernel/streams/qvioe.h"
#include "registry.h"

namespace {

const QVKExtensionDef kQvioeExtension = {QVIOE_EXT_NAME, QVIOE_MAJOR, QVIOE_MINOR, QVIOE_REVISION,
                                         nullptr};

} // namespace

QVK_REGISTER_EXTENSION(kQvioeExtension)
