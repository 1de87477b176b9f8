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

/* The value set of a SELECT whose selector is typed: a new set for an
 * integer selector (scalar-use checked first), else null.  A set that
 * cannot be made is reported (failCode, SEMERR) and gives null: the
 * WHENs become conditions. */
QVEAA *qved_selectorValueSet(comp *c, Expr *selector, int32_t line, QVStatus failCode);
/* Types a WHEN expression and enters its value in the set: a value given
 * before marks the clause repeated; a WHEN that is no integer literal sets
 * *general (the WHENs become conditions). */
void qved_whenEnter(comp *c, WhenNode *w, QVEAA *set, int *general);
/* The typed condition that replaces a WHEN expression when the WHENs are
 * conditions: when == selector, or when != 0 without a selector. */
Expr *qved_whenCondition(comp *c, Expr *when, Expr *selector, MethodRec *method);

#ifdef __cplusplus
}
#endif
#endif
