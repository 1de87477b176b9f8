/*
 * gen_array_assign.h - the whole-array assignment statement.
 */
#ifndef VEXA_CODEGEN_STMT_GEN_ARRAY_ASSIGN_H
#define VEXA_CODEGEN_STMT_GEN_ARRAY_ASSIGN_H

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Emits C for one statement, or nothing when the target or a needed source array cannot be
   resolved. */
void qved_genArrayAssignStmt(comp *c, Stmt *s);

#ifdef __cplusplus
}
#endif
#endif
