/*
 * gen_alias_arrays.h - binding the elements of alias arrays to their
 * variables at the start of a run.
 */
#ifndef VEXA_CODEGEN_UNIT_GEN_ALIAS_ARRAYS_H
#define VEXA_CODEGEN_UNIT_GEN_ALIAS_ARRAYS_H

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For every alias array of the scope: each element pointer at its
 * variable, each indicator pointer at the variable's indicator. */
void qved_genAliasArrayBinding(comp *c, struct htbl *scope);

#ifdef __cplusplus
}
#endif
#endif
