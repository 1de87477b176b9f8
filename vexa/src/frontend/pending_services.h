/*
 * pending_services.h - services of the compile driver, the program store
 * and the SET/MERGE runtime that the front end calls, in the simplest form
 * that keeps the front end whole until those services are built.
 */
#ifndef VEXA_FRONTEND_PENDING_SERVICES_H
#define VEXA_FRONTEND_PENDING_SERVICES_H

#include "core/comp.h"

#include <qvkernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* -- statements -- */
/* 0 when the instance has, or now loads, the cipher of the method (0 AES,
 * 1 the proprietary one). */
QVStatus qvedLoadCipher(VEXA_INT *vexa, uint32_t method);
/* The stored program of the kind (1 package, 2 thread) from the table, or
 * null after a report. */
struct VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind);
/* plix packages: the function compiler is not carried yet. */
void qved_plixPackageLoad(comp *c, int32_t token);
/* catalog.schema.table, each part only when present; non-zero on failure. */
int qved_writeTableName(QVString *text, const struct VexaTableInfo *table);
/* The table's data-source options; non-zero on failure. */
int qved_writeTableOpts(QVString *text, comp *c, const struct VexaTableInfo *table);

/* Whether the thread program can run inside the database; *parallel says
 * whether parallel in-database threads are allowed. */
QVStatus vexaCheckEP(comp *c, VEXA_INT *child, int *parallel);

/* -- interface slots of the instance that are not built yet -- */
/* What a pending slot answers (the compile result of a failed compile). */
#define VEXA_SLOT_PENDING 4u
QVStatus vexaDecryptFile(VEXA_INT *vexa, ...);
QVStatus vexaEncryptFile(VEXA_INT *vexa, ...);
QVStatus vexaCompileStoredProgram(VEXA_INT *vexa, ...);
QVStatus vexaLoadProgramFromTable(VEXA_INT *vexa, ...);

#ifdef __cplusplus
}
#endif
#endif
