/*
 * plix_program.h - packages of plix functions: their text compiled by the
 * function compiler vorlex, the method records made for the functions a
 * program calls, and the runtime entries generated calls go through.
 */
#ifndef VEXA_RUNTIME_PLIX_PROGRAM_H
#define VEXA_RUNTIME_PLIX_PROGRAM_H

#include <stdarg.h>

#include "core/comp.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PackageRec;
struct PackageMethod;
struct VorlexCompiler;
struct VorlexFunction;

#define VEXA_MSG_PLIX_NOT_COMPILED 0x817ff261u /* (first line, text) */
#define VEXA_MSG_PLIX_FUNC_ERROR   0x817ff262u /* (line) */
#define VEXA_MSG_PLIX_SAYS         0x817ff397u /* (text): the function compiler's own words */
#define VEXA_MSG_PLIX_ARG_TOO_LONG 0x817ff4c1u /* (line, limit) */

/* A compiled plix text on the instance's list, closed with the instance. */
typedef struct VexaPlixProgram {
    struct VexaPlixProgram *next;
    struct VorlexCompiler *vc;
} VexaPlixProgram;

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
/* Reports the function compiler's last message with the line of the plix
 * text it comes from. */
void qved_plixReport(VEXA_INT *vexa, struct VorlexCompiler *vc);
/* Closes the instance's compiled plix programs and unloads vorlex. */
void qved_plixReleasePrograms(VEXA_INT *vexa);

/* The plix call record each dispatcher builds. */
typedef struct VexaPlixCall {
    void *program;
    void *function;
    int32_t frame;
    int32_t line;
    VEXA_INT *vexa;
    VEXAC_EXEC *gcb;
} VexaPlixCall;

/* The dispatchers generated calls of plix functions go through. */
double pkgDispatchNumPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa, VEXAC_EXEC *gcb,
                          int8_t *retind, ...);
VEXAC_CHARSTRING *pkgDispatchCharPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa,
                                      VEXAC_EXEC *gcb, VEXAC_CHARSTRING *result, ...);
void pkgDispatchVoidPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa, VEXAC_EXEC *gcb, ...);
/* Moves the arguments into the function's slots, runs it and delivers the
 * result (at most one of the two is given); a function without result
 * writes its by-reference arguments back. */
void qved_plixCallFuncVA(VexaPlixCall *call, double *numResult, VEXAC_CHARSTRING *charResult, va_list args);

#ifdef __cplusplus
}
#endif
#endif
