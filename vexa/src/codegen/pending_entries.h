/*
 * pending_entries.h - runtime entries that generated code calls but whose
 * subsystems are not built yet.  pending_entries.cpp holds a weak stand-in
 * for each: it reports that the entry is not available and fails the run.
 * The subsystem that builds the real function replaces the stand-in at
 * link time and removes it from pending_entries.cpp.
 */
#ifndef VEXA_CODEGEN_PENDING_ENTRIES_H
#define VEXA_CODEGEN_PENDING_ENTRIES_H

#include "core/base.h"
#include "core/decsext.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (name) reported by a stand-in: the entry is not available yet. */
#define VEXA_MSG_ENTRY_PENDING 0x817ffe01u

/* DECIMAL power. */
decSext *qved_decsextpow(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, const decSext *b,
                         int bind, decSext *r, int8_t *rind);

#ifdef __cplusplus
}
#endif
#endif
