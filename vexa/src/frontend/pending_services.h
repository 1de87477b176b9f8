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
/* catalog.schema.table, each part only when present; non-zero on failure. */
int qved_writeTableName(QVString *text, const struct VexaTableInfo *table);
/* The table's data-source options; non-zero on failure. */
int qved_writeTableOpts(QVString *text, comp *c, const struct VexaTableInfo *table);

/* Whether the thread program can run inside the database; *parallel says
 * whether parallel in-database threads are allowed. */

/* -- interface slots of the instance that are not built yet -- */
/* What a pending slot answers (the compile result of a failed compile). */
#define VEXA_SLOT_PENDING 4u

#ifdef __cplusplus
}
#endif
#endif
