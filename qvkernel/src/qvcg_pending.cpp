// Stand-in registration of the host code generator "qvcg" until the code
// generator itself lands: the extension loads with its version and offers
// no interface, so every session call finds it not available.
#include "registry.h"

namespace {

const QVKExtensionDef kQvcgPending = {"qvcg", 5, 1, 1, nullptr};

} // namespace

QVK_REGISTER_EXTENSION(kQvcgPending)
