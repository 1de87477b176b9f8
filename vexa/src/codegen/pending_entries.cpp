/*
 * pending_entries.cpp - stand-ins for the runtime entries of
 * pending_entries.h.  Each is weak, so the real function replaces it as
 * soon as it is linked in.  A stand-in never succeeds: it reports
 * "... is not available" and fails the run through its execution block;
 * the few that receive no block at all stop the process rather than
 * return a made-up value.
 */
#include <cstdio>

#include "codegen/pending_entries.h"
#include "core/vexac_exec.h"
#include "host/host.h"

#define VEXA_PENDING_ENTRY __attribute__((weak))

namespace {

[[noreturn]] void failRun(void *vexa, void *gcb, const char *entry)
{
    if (vexa)
        qvedOutputErr(static_cast<VEXA_INT *>(vexa), VEXA_MSG_ENTRY_PENDING, entry);
    else
        std::fprintf(stderr, "yald: internal error: the runtime entry %s is not available\n", entry);
    if (gcb) {
        auto *g = static_cast<VEXAC_EXEC *>(gcb);
        g->status = VEXA_GENERIC;
        qved_ljmp_gcb(g, VEXA_GENERIC);
    }
    qved_fatalUnwind(entry, VEXA_MSG_ENTRY_PENDING);
}

} // namespace

extern "C" {

VEXA_PENDING_ENTRY decSext *qved_decsextpow(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *, int,
                                            const decSext *, int, decSext *, int8_t *)
{
    failRun(inst, gcb, "qved_decsextpow");
}

} // extern "C"
