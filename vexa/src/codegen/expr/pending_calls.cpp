/*
 * pending_calls.cpp - the call-like expressions not generated yet, each
 * reporting "not available": `_new_` and delete of package objects (they
 * need package programs, which cannot be built yet).
 */
#include "codegen/codegen.h"
#include "codegen/expr/gen_call.h"

extern "C" {

void GenNewExpr(comp *c, Expr *) { qved_cgPending(c, "package objects"); }

void GenDeleteExpr(comp *c, Expr *) { qved_cgPending(c, "package objects"); }

} // extern "C"
