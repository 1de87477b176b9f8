/*
 * gen_run_line.cpp - the source line of a statement kept in the execution
 * block while it runs, so that a message a runtime entry reports (an
 * overflow, a failed conversion, a failed write) names the line.
 */
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "core/parm_flags.h"
#include "host/host.h"

extern "C" void qved_genRunLine(comp *c, Stmt *s)
{
    // A C source unit runs without an execution block of ours.
    if (!s || s->line <= 0 || qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) return;
    GenByFormat(c, "_gcb->line = %d;\n", int(s->line));
}
