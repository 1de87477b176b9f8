// The passes after the parse that are not built yet.  Each one reports that
// it is not available and fails the program it is asked to compile.
#include "driver/compile/pending_passes.h"

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "host/host.h"

extern "C" {

namespace {

void pending(comp *c, const char *pass)
{
    qvedOutputErr(c->vexa, VEXA_MSG_PENDING_SERVICE, pass);
    c->flags |= VEXAC_SEMERR;
}

} // namespace

// No in-database engine is known: every program runs here.
int32_t qved_INDBAllowed(Stmt *, comp *) { return 0; }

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
