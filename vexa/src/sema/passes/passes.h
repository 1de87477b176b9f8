/*
 * passes.h - the tree passes between semantic analysis and instruction
 * lists: normalisation (floating-point synchronisation, null traps and
 * status checks around calls), constant folding and never-null marking,
 * with a program dump before, between and after them.
 */
#ifndef VEXA_SEMA_PASSES_H
#define VEXA_SEMA_PASSES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs normalisation, folding and never-null marking in this order and
 * returns the statement list to use from then on.  The stages dumped are
 * "HLIR-init", "HLIR-1-norm", "HLIR-2-fold", "HLIR-4-notnull" and
 * "HLIR-final". */
Stmt *qved_HLIR(Stmt *list, comp *c);

Stmt *qved_Normalize(Stmt *list, comp *c);
Stmt *qved_MarkNeverNull(Stmt *list, comp *c);

/* Passes a test harness runs after folding, before never-null marking
 * (null on the compile road: the compile runs only the passes above). */
typedef Stmt *(*VexaTreePass)(Stmt *list, comp *c);
extern VexaTreePass qved_hlirExtraPass;

/* The program dump between stages: the compile driver points it at its
 * XML dump (which writes only under XMLDUMP); null dumps nothing. */
typedef void (*VexaStageDump)(comp *c, const char *stage);
extern VexaStageDump qved_hlirStageDump;

#ifdef __cplusplus
}
#endif
#endif
