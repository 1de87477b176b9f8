/*
 * plix_program.h - packages of plix functions at compile time: their text
 * compiled by the function compiler vorlex, and the method records made
 * for the functions a program calls.
 */
#ifndef VEXA_DRIVER_PLIX_PROGRAM_H
#define VEXA_DRIVER_PLIX_PROGRAM_H

#include "core/comp.h"
#include "runtime/plix_dispatch.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PackageRec;
struct PackageMethod;
struct VorlexCompiler;
struct VorlexFunction;

#define VEXA_MSG_PLIX_NOT_COMPILED 0x817ff261u /* (first line, text) */

/* The package statement of a plix package: its text compiled once, to
 * report its errors (SEMERR). */
void qved_plixPackageLoad(comp *c, int32_t token);
/* The package record's compiled plix program, from its text. */
void qved_plixPackageInit(comp *c, struct PackageRec *pkg);
/* The method symbol of a plix function of the package, made on first use;
 * null when the text has no such function. */
Sym *qved_plixFindFunction(comp *c, struct PackageRec *pkg, const QVChar *name, int64_t len);
/* The method record of a plix function: its parameters as symbols, and
 * the value slots of its first frame. */
struct PackageMethod *createMeth4PLIX(comp *c, struct VorlexCompiler *program, struct VorlexFunction *function);
/* Closes the instance's compiled plix programs and unloads vorlex. */
void qved_plixReleasePrograms(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
