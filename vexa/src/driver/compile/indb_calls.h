/*
 * indb_calls.h - what the compile driver asks of the in-database part
 * (indb/): whether a checked program may run inside the database, and the
 * translation of score code into a yald program.
 */
#ifndef VEXA_DRIVER_INDB_CALLS_H
#define VEXA_DRIVER_INDB_CALLS_H

#include "core/comp.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when a statement of the list, or a package it uses, keeps the
 * program from running inside the database. */
int32_t qved_INDBAllowed(Stmt *list, comp *c);
/* The yald program text of the score input the host's parser handed
 * over; 0, or the status of the translation. */
QVStatus vexa1b(void *scoreInput, QVString **text);

#ifdef __cplusplus
}
#endif
#endif
