/*
 * gen_output.h - generated code of output tables: the OUTPUT statement,
 * the implicit output at the end of each `run`, the binding of the output
 * variables and the row slots in the prologue, and the flushes in the
 * epilogue.
 */
#ifndef VEXA_CODEGEN_GEN_OUTPUT_H
#define VEXA_CODEGEN_GEN_OUTPUT_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

void GenOutputStmt(comp *c, Stmt *s);
/* Every output table of the program but "_NULL_", in list order. */
void qved_genImplicitOutput(comp *c);
/* The end of `run` with a host event stream: the program's first output
 * table is named the stream's output table. */
void qved_genStreamOutput(comp *c);
/* One `_nbbindout` call: where the variable lives for the row writers. */
int32_t GenBindout(comp *c, Sym *var);
/* Prologue: the output variables bound, every table's row slot readied. */
void qved_genOutputPrologue(comp *c);
/* Epilogue: every table flushed, the bindings released. */
void qved_genOutputEpilogue(comp *c);

#ifdef __cplusplus
}
#endif
#endif
