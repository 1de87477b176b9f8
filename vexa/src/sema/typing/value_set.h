/*
 * value_set.h - the set of integer WHEN values of one SELECT, kept in an
 * associative array of the instance's array extension, so that a value
 * given twice is found.
 */
#ifndef VEXA_SEMA_VALUE_SET_H
#define VEXA_SEMA_VALUE_SET_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVEAA QVEAA;

/* A new, empty set, or null when it cannot be made. */
QVEAA *qved_valueSetCreate(comp *c);
/* 1 when the value is new, 0 when it is already there, -1 on failure. */
int qved_valueSetAdd(QVEAA *set, int64_t value);
void qved_valueSetDestroy(QVEAA *set);

#ifdef __cplusplus
}
#endif
#endif
