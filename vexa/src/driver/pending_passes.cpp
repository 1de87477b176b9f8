// The passes after the parse that are not built yet.  Each one reports that
// it is not available and fails the program it is asked to compile; a
// test's stand-in (qved_passStandIn) runs instead when it gives one.
#include "driver/pending_passes.h"

#include "core/vexa_int.h"
#include "codegen/codegen.h"
#include "driver/compile.h"
#include "host/host.h"
#include "driver/output_tables.h"
#include "frontend/refs/catalogs.h"

extern "C" {

VexaPassStandIn *qved_passStandIn = nullptr;

namespace {

void pending(comp *c, const char *pass)
{
    qvedOutputErr(c->vexa, VEXA_MSG_PENDING_SERVICE, pass);
    c->flags |= VEXAC_SEMERR;
}

} // namespace

int32_t qved_generate(comp *c)
{
    if (qved_passStandIn && qved_passStandIn->code)
        return qved_passStandIn->code(c);
    return qved_code(c);
}

// No in-database engine is known: every program runs here.
int32_t qved_INDBAllowed(Stmt *, comp *) { return 0; }

// Output tables: built by the output-table services, or the test's stand-in.
QVStatus qved_outdsStep(comp *c)
{
    if (qved_passStandIn && qved_passStandIn->outds)
        return qved_passStandIn->outds(c);
    return qved_outds(c);
}

QVStatus CreateProgramTable(comp *c)
{
    pending(c, "CreateProgramTable");
    return 3;
}

QVStatus vexa1b(void *, QVString **text)
{
    if (text)
        *text = nullptr;
    return 2;
}

} // extern "C"
