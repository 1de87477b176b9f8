/*
 * indb_calls.h - what the code generator asks of the in-database part
 * (indb/): the database-function wrappers it writes in C-source mode, and
 * the two run-time entries of an in-database thread set whose addresses
 * the entry catalogue hands to generated code.
 */
#ifndef VEXA_CODEGEN_INDB_CALLS_H
#define VEXA_CODEGEN_INDB_CALLS_H

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The wrapper writer: called in C-source mode after the method bodies. */
QVStatus qved_genUDFs(comp *c);
/* The wrappers and the files: from qved_genUDFs, or after the unit's
 * compile when comp->udfRequest is set. */
QVStatus qved_genUDFWrappers(comp *c, MethodRec *m);
/* Writes the function-name prefix before a method's C name. */
void qved_genUDFPrefix(comp *c);

/* The in-database run of a thread set: the entries the generated prologue
 * and epilogue call. */
void qved_startINDBYALD(struct VEXAC_EXEC *gcb, void *instance, void *threadSet);
QVStatus qved_endINDBYALD(void *threadSet);

#ifdef __cplusplus
}
#endif
#endif
