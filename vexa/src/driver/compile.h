/*
 * compile.h - compile-driver services the front end calls back.
 */
#ifndef VEXA_DRIVER_COMPILE_H
#define VEXA_DRIVER_COMPILE_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reported by a compile service that is not built yet (its name). */
#define VEXA_MSG_PENDING_SERVICE 0x817ffe01u

/* Program boundaries of a multi-program source. */
QVStatus vexaPreprogram(comp *c);
void vexaPostprogram(comp *c);
void *CreateProgramRepo(VEXA_INT *vexa);
void *CreateHashTable(comp *c, int32_t keySize, int32_t capacity);
/* Appends a statement chain to a method's body. */
void qved_addStmtsToMethod(comp *c, MethodRec *method, Stmt *chain);

#ifdef __cplusplus
}
#endif
#endif
