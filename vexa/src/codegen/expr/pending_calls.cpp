/*
 * pending_calls.cpp - the call-like expressions not generated yet, each
 * reporting "not available": calls of the host function library (it knows
 * no functions yet, so no call resolves to it).
 */
#include "codegen/codegen.h"
#include "codegen/expr/gen_call.h"

extern "C" {

void GenFuncExpr_qvfnc(comp *c, Expr *) { qved_cgPending(c, "host function-library calls"); }

} // extern "C"
