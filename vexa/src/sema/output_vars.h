/*
 * output_vars.h - which variables reach an output row.
 */
#ifndef VEXA_SEMA_OUTPUT_VARS_H
#define VEXA_SEMA_OUTPUT_VARS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the symbol can be written to an output row (an undeclared KEEP
 * variable is made DOUBLE first; temporaries never). */
int qved_validOutputSym(comp *c, Sym *sym);

#ifdef __cplusplus
}
#endif
#endif
