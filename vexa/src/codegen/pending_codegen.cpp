/*
 * pending_codegen.cpp - entries of the code generator whose owners are not
 * built yet.  Each reports that it is not available and stops the compile.
 */
#include <cstring>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "host/host.h"
#include "host/names/names.h"

extern "C" {

// The expression writer (%E) comes with expression generation.
void GenExpr(comp *c, Expr *)
{
    qvedOutputErr(c->vexa, 0x817ff2b8u, 7, VEXA_QV("GenExpr"));
    qved_ljmp_comp(c, VEXA_GENERIC);
}

// The statement writer: methods, the Prologue and the Epilogue are written
// here; every other statement comes with statement generation.
void qved_genStmt(comp *c, Stmt *list)
{
    for (Stmt *s = list; s; s = s->next) {
        switch (s->kind) {
        case VEXAC_StmtMethod: MethodStmt(c, s); break;
        case VEXAC_StmtPrologue: GenPrologueCode(c, s); break;
        case VEXAC_StmtEpilogue: GenEpilogueCode(c, s); break;
        case VEXAC_StmtNull: break;
        default: qved_cgPending(c, "statement generation");
        }
    }
}

} // extern "C"
