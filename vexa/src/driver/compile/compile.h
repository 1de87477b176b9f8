/*
 * compile.h - the compile driver: its entries and steps, the program
 * boundaries of a multi-program source, reset and clone of an instance.
 */
#ifndef VEXA_DRIVER_COMPILE_H
#define VEXA_DRIVER_COMPILE_H

#include "core/comp.h"
#include "frontend/compile_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Releases the compiled module and the code generator session. */
void qved_releaseModule(VEXA_INT *vexa);
/* Releases the column sets final validation gave the output tables. */
void qved_releaseColumnSets(VEXA_INT *vexa);

/* Program boundaries of a multi-program source (vexaPreprogram and
 * vexaPostprogram are the front end's, frontend/compile_services.h). */
void SetProgram(comp *c);
void SetProgramLength(comp *c);
void *CreateHashTable(comp *c, int32_t keySize, int32_t capacity);

/* The compile entries and their steps. */
QVStatus qved_prepareCompile(VEXA_INT *vexa);
comp *AllocComp(VEXA_INT *vexa, QVJournal *jnl);
void DestroyComp(comp *c);
QVStatus Precompile(comp *c);
QVStatus Postcompile(comp *c);
QVStatus Compile(comp *c);
QVStatus CompileString(VEXA_INT *vexa, QVString *object, const char *text, int32_t len, QVJournal *jnl);
QVStatus vexacs(VEXA_INT *vexa, const char *text, int32_t len, QVJournal *jnl);
QVStatus vexact(VEXA_INT *vexa, QVString *text, QVJournal *jnl);
QVStatus vexack(comp *outer, const char *text, int32_t len, QVJournal *jnl);
QVStatus vexaCompileString(VEXA_INT *vexa, const char *text, int32_t len);
QVStatus vexaCompileQVString(VEXA_INT *vexa, QVString *text);
QVStatus vexaCompilePLODEB(VEXA_INT *vexa, void *scoreInput);

/* Applies the keep-list statement of the parsed text, if there is one:
 * every entry of the instance's extern output table whose symbol it does
 * not name is removed, the symbol marked dropped. */
void qved_applyKeepStatement(comp *c);

/* Reset and clone of an instance. */
QVStatus vexaReset(VEXA_INT *vexa);
VEXA_INT *vexaClone(VEXA_INT *vexa);
/* Where the text of a program of the compile lies in the source as it was
 * given (the parser marks up its own buffer). */
const QVChar *qved_programSource(const comp *c, const QVString *text);
/* The text a program of the compile is stored as: the program source
 * after as many line breaks as come before it in the source, so that its
 * lines are numbered as the source numbers them; *length takes its length.
 * Null without memory. */
const QVChar *qved_storedProgramSource(comp *c, const QVString *text, int64_t *length);

#ifdef __cplusplus
}
#endif
#endif
