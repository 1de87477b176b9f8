/*
 * pending_passes.h - the compile passes the driver runs after each program
 * whose owners are not built yet.  Each placeholder reports that it is not
 * available (naming itself) and fails the program, so that no program is
 * compiled wrongly; pending_passes.cpp is the one place they live.
 */
#ifndef VEXA_DRIVER_PENDING_PASSES_H
#define VEXA_DRIVER_PENDING_PASSES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t qved_INDBAllowed(Stmt *list, comp *c);
QVStatus CreateProgramTable(comp *c);
QVStatus vexa1b(void *scoreInput, QVString **text);

#ifdef __cplusplus
}
#endif
#endif
