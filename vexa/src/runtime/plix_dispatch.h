/*
 * plix_dispatch.h - packages of plix functions while a program runs: the
 * compiled programs an instance keeps, the runtime entries generated
 * calls go through, and the report of the function compiler's own words.
 */
#ifndef VEXA_RUNTIME_PLIX_DISPATCH_H
#define VEXA_RUNTIME_PLIX_DISPATCH_H

#include <stdarg.h>

#include "core/comp.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VorlexCompiler;
struct QVLock;

#define VEXA_MSG_PLIX_FUNC_ERROR   0x817ff262u /* (line) */
#define VEXA_MSG_PLIX_SAYS         0x817ff397u /* (text): the function compiler's own words */
#define VEXA_MSG_PLIX_ARG_TOO_LONG 0x817ff4c1u /* (line, limit) */

/* A compiled plix text on the instance's list, closed with the instance.
 * The lock lets one call at a time into the program: its functions'
 * parameter slots and the function compiler's failure and message are
 * shared by every thread of a thread program. */
typedef struct VexaPlixProgram {
    struct VexaPlixProgram *next;
    struct VorlexCompiler *vc;
    struct QVLock *lock;
} VexaPlixProgram;

/* Reports the function compiler's last message with the line of the plix
 * text it comes from. */
void qved_plixReport(VEXA_INT *vexa, struct VorlexCompiler *vc);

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
