// Services whose owners are not built yet, each in the form that keeps
// the front end working meanwhile: plix packages.
#include "frontend/pending_services.h"

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "host/host.h"

extern "C" {

/* -- parser: plix packages --
 * The function compiler is not carried yet: a plix package reports that it
 * is not available and marks the compile failed. */

void qved_plixPackageLoad(comp *c, int32_t /*token*/)
{
    qvedOutputErr(c->vexa, VEXA_MSG_PENDING_SERVICE, "plix packages");
    c->flags |= VEXAC_SEMERR;
}

} // extern "C"
