// The statement checks that are not built yet.  Each statement of such a
// kind reports that its check is not available and marks the compile
// failed, so that an unchecked program is never compiled.
#include "sema/checks/checks.h"

#include "host/host.h"

namespace {
// The code every service that is not built yet reports (its name).
constexpr QVStatus kPendingService = 0x817ffe01u;
} // namespace

extern "C" void qved_pendingStmtCheck(comp *c, Stmt *)
{
    qvedOutputErr(c->vexa, kPendingService, "the check of this statement kind");
    c->flags |= VEXAC_SEMERR;
}
