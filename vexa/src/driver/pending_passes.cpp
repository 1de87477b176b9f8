// The passes after the parse that are not built yet.  Each one reports that
// it is not available and fails the program it is asked to compile; a
// test's stand-in (qved_passStandIn) runs instead when it gives one.
#include "driver/pending_passes.h"

#include "core/vexa_int.h"
#include "codegen/codegen.h"
#include "driver/compile.h"
#include "host/host.h"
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

// Output tables: a program that declares none needs nothing here.
QVStatus qved_outds(comp *c)
{
    if (qved_passStandIn && qved_passStandIn->outds)
        return qved_passStandIn->outds(c);
    // A table that only discards its rows (_NULL_) needs nothing made.
    bool any = false;
    for (const VEXAC_TABLE_INT *t = c->vexa->outputTables; t != nullptr; t = t->next)
        if (t->role & (VEXA_TROLE_OUTPUT | VEXA_TROLE_ROWSET))
            any = true;
    if (!any)
        return 0;
    pending(c, "qved_outds");
    return 1;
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
