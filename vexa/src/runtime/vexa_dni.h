/*
 * vexa_dni.h - package instances as native code and generated code see
 * them: the method table of a package program and the release of a
 * package instance.
 */
#ifndef VEXA_RUNTIME_VEXA_DNI_H
#define VEXA_RUNTIME_VEXA_DNI_H

#include "host/host.h"
#include "host/pkgobj.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Method table of a package program; kept by the compile, handed to each
 * new package instance.  The fields the execution start reads: */
typedef struct VEXA_DNI_TABLE {
    void *qvcg;           /* the compiling instance's code generator */
    void *module;         /* the package program's compiled module */
    int32_t nmethods;
    VEXA_INT *vexa;       /* the package program's instance */
} VEXA_DNI_TABLE;

/* `_freepkg`: releases the package instance of a reference: runs its
 * terminator (with runTerminator) and destructor and frees its block, then
 * frees the record (with freeReference) or clears its block. */
void qved_freepkg(void *vexa, VEXAC_OBJ_EXEC *ref, int runTerminator, int freeReference);

#ifdef __cplusplus
}
#endif
#endif
