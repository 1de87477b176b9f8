/*
 * pending_codegen.cpp - entries of the code generator whose owners are not
 * built yet.  Each reports that it is not available and stops the compile.
 */
#include "codegen/emit.h"
#include "host/host.h"

extern "C" {

// The expression writer (%E) comes with expression generation.
void GenExpr(comp *c, Expr *)
{
    qvedOutputErr(c->vexa, 0x817ff2b8u, 7, VEXA_QV("GenExpr"));
    qved_ljmp_comp(c, VEXA_GENERIC);
}

} // extern "C"
