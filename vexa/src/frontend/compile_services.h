/*
 * compile_services.h - what the front end asks of the rest of the compile
 * while it parses: the compile driver's program boundaries and program
 * stores, the package loader, and the in-database check of a SET FROM a
 * thread program.  The compile driver (driver/compile, driver/store,
 * driver/packages) and the in-database check (indb/check) define them.
 */
#ifndef VEXA_FRONTEND_COMPILE_SERVICES_H
#define VEXA_FRONTEND_COMPILE_SERVICES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Program boundaries of a multi-program source. */
QVStatus vexaPreprogram(comp *c);
void vexaPostprogram(comp *c);

/* The program repository and program table of a data program, made when
 * the instance has none yet; 0 when one could not be made. */
int qved_readyProgramStores(comp *c);

/* token: the keyword that began the header (T_PACKAGE or T_REQUIRE).
 * Reports its failures and marks the compile SEMERR. */
void packageLoad(comp *c, int32_t token);
/* Fills the package record from the package description. */
void packageInit(struct PackageRec *pkg, struct VexaPackageInfo *info, comp *c);
/* The method symbol, or null when the package has no such method. */
Sym *packageFindFunctionSym(void *packageRecord, comp *c, const QVChar *name, int64_t len);

/* Whether the thread program a SET FROM names (child) can run inside the
 * database: *parallel set when its threads can run there side by side. */
QVStatus vexaCheckEP(comp *c, VEXA_INT *child, int *parallel);

#ifdef __cplusplus
}
#endif
#endif
