/*
 * gen_objects.cpp - object expressions: `_new_` (a package object made,
 * its execution block prepared and its constructor called) and delete
 * (the destructor method, then the object released).
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "host/host.h"

extern "C" {

void GenNewExpr(comp *c, Expr *) { qved_cgPending(c, "package objects"); }

void GenDeleteExpr(comp *c, Expr *) { qved_cgPending(c, "package objects"); }

void GenFuncExpr_qvfnc(comp *c, Expr *) { qved_cgPending(c, "host function-library calls"); }

} // extern "C"
