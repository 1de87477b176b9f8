/*
 * gen_run_line.cpp - the source line of a statement kept in the execution
 * block while it runs, so that a message a runtime entry reports (an
 * overflow, a failed conversion, a failed write) names the line.
 *
 * A statement whose code can neither report, call a runtime entry nor
 * unwind (a quiet statement) need not store its line when what follows it
 * stores its own before anything reads the line: the next statement of
 * its list, or the list's end when its writer says so (an IF branch, a
 * block and an index loop's body hand that on).  Under the debugger, and
 * for a traced statement, every line is stored.
 */
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "core/vexa_int.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/instr/instr.h"

namespace {

bool plainBlock(const Stmt *s)
{
    const auto &d = s->u.dos;
    return s->kind == VEXAC_StmtDo && !d.index && !d.whileExpr && !d.untilExpr;
}

// A scope whose opening and closing brace write no code.
bool emptyScope(const htbl *scope) { return !scope || scope->nsyms == 0; }

bool quietList(comp *c, Stmt *list)
{
    for (Stmt *s = list; s; s = s->next)
        if (!qved_stmtQuiet(c, s)) return false;
    return true;
}

} // namespace

extern "C" {

void qved_genRunLine(comp *c, Stmt *s)
{
    // A C source unit runs without an execution block of ours.
    if (!s || s->line <= 0 || qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) return;
    GenByFormat(c, "_gcb->line = %d;\n", int(s->line));
}

int qved_lineStoresKept(comp *c)
{
    return qved_pfTest(c->vexa, VEXA_PF_CSOURCE) || (c->vexa && c->vexa->debug);
}

int qved_stmtQuiet(comp *c, Stmt *s)
{
    if (s->line <= 0 || (s->flags & (VEXAC_STMT_TRACE | VEXAC_STMT_DEBUG))) return 0;
    switch (s->kind) {
    case VEXAC_StmtAssign: return qved_assignQuiet(c, s);
    case VEXAC_StmtIf: {
        // Tested in line from plain numbers; the subsetting IF returns.
        Expr *cond = s->u.ifs.cond;
        if (!cond || !qved_exprSymbol(cond) || (s->flags & VEXAC_STMT_SUBSET_IF)) return 0;
        return qved_condInline(c, cond, qved_stmtInstrs(s)) && quietList(c, s->u.ifs.thenList) &&
               quietList(c, s->u.ifs.elseList);
    }
    case VEXAC_StmtDo: return plainBlock(s) && emptyScope(s->u.dos.scope) && quietList(c, s->u.dos.body);
    default: return 0;
    }
}

int qved_stmtStoresLine(comp *, Stmt *s)
{
    // A method stands outside the function; a block stores no line of its own.
    return s->line > 0 && s->kind != VEXAC_StmtMethod && !plainBlock(s);
}

int qved_lineStoreAfter(comp *c, Stmt *s, int atEnd)
{
    // Quiet statements read no line, whether they store theirs or not.
    for (Stmt *n = s->next; n; n = n->next)
        if (!qved_stmtQuiet(c, n)) return qved_stmtStoresLine(c, n);
    return atEnd;
}

} // extern "C"
