// Services whose owners are not built yet, each in the form that keeps
// the front end working meanwhile: plix packages and the UDF slot.
#include "frontend/pending_services.h"

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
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

/* -- interface slots of the instance --
 * The UDF slot is not built yet: it reports that it is not available
 * (naming itself) and fails. */

QVStatus vexaGenerateUDF(VEXA_INT *vexa, void *)
{
    if (vexa != nullptr)
        qvedOutputErr(vexa, VEXA_MSG_PENDING_SERVICE, "vexaGenerateUDF");
    return VEXA_SLOT_PENDING;
}

} // extern "C"
