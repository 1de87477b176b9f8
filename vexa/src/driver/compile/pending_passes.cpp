// The passes after the parse that are not built yet.  Each one reports that
// it is not available and fails the program it is asked to compile.
#include "driver/compile/pending_passes.h"

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "core/parm_flags.h"
#include "driver/store/program_repo.h"
#include "frontend/refs/packages.h"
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

// With NOPERSIST a stored program stays in the compile's program
// repository, where later programs of the compile find it; stored-program
// tables are not written yet.
QVStatus CreateProgramTable(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (!qved_pfTest(v, VEXA_PF_NOPERSIST)) {
        pending(c, "CreateProgramTable");
        return 3;
    }
    const QVChar *cat = nullptr, *tab = nullptr;
    int64_t catlen = 0, tablen = 0;
    if (!qved_programKeyParts(c, c->storedProgTable, &cat, &catlen, &tab, &tablen))
        return 3;
    uint32_t kind = v->packageFullName ? VEXA_PROG_PACKAGE : v->threadName ? VEXA_PROG_THREAD : VEXA_PROG_STORED;
    return SaveToProgramRepo(c, c->ps->repository, cat, catlen, tab, tablen, kind,
                             static_cast<QVString *>(c->programText)) == 0
               ? 0
               : 3;
}

QVStatus vexa1b(void *, QVString **text)
{
    if (text)
        *text = nullptr;
    return 2;
}

} // extern "C"
