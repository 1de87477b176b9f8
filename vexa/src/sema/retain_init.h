/*
 * retain_init.h - initial values of RETAIN variables: an assignment in the
 * `_prologue` method, type-checked when it is made.
 */
#ifndef VEXA_SEMA_RETAIN_INIT_H
#define VEXA_SEMA_RETAIN_INIT_H

#include "frontend/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends var = value to `_prologue`; a later value for the same variable
 * replaces the earlier one.  Marks the variable IRETAIN and the compile
 * RETAIN. */
void qved_iretain(comp *c, Sym *var, Expr *value);

#ifdef __cplusplus
}
#endif
#endif
