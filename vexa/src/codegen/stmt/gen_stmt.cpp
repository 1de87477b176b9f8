/*
 * gen_stmt.cpp - qved_genStmt: the C statements of one statement list,
 * each with its source comment and trace hooks, and the uniq labels every
 * generator writes after a finished C statement.
 */
#include <cstring>

#include "codegen/unit/gen_threads.h"
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_array_assign.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/stmt/gen_loop_locals.h"
#include "codegen/stmt/gen_output.h"
#include "codegen/unit/gen_rowbind.h"
#include "sema/checks/checks.h"
#include "core/parm_flags.h"
#include "sema/instr/instr.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"

namespace {

// A method called for its effect that returns an object: the object the
// call returned is released at once (a constructor's result is the new
// object itself).
void releaseUnusedObject(comp *c, const Stmt *s)
{
    const InstrList *l = qved_stmtInstrs(s);
    const Expr *e = l && l->count ? l->items[0] : nullptr;
    if (!e || e->kind != VEXAC_ExprMeth || e->type != VEXA_TypeObj || !e->temp) return;
    auto *m = static_cast<const MethodRec *>(e->right.ptr);
    if (m && (m->kindFlags & VEXAC_MKIND_CTOR)) return;
    GenByFormat(c, "_objupdate(%H, &%V, NULL);\n", c, e->temp);
}


// A label at indentation 0.
void label(comp *c, Stmt *s)
{
    if (s->u.label.name) qved_genLabelLine(c, s->u.label.name);
}

// A jump out of a loop that keeps its variables in locals writes them
// back first.
void jump(comp *c, Stmt *s)
{
    if (!qved_loopJumpLeaves(c, s->u.label.name)) {
        qved_genGotoLabel(c, s->u.label.name);
        return;
    }
    GenByFormat(c, "{\n");
    qved_genLoopWriteBack(c);
    qved_genGotoLabel(c, s->u.label.name);
    GenByFormat(c, "}\n");
}

void statusCheck(comp *c) { GenByFormat(c, "if (_gcb->status != VEXA_OK) goto __done;\n"); }

void stop(comp *c, Stmt *s)
{
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "_stopmsg(%H, __InThread, %d, %R);\n", c, s->line, c->threadId);
    if (c->vexa->packageFullName) {
        // A package method ends the program that called it: every block up
        // the chain of package objects to that program stops, each caller
        // leaving through the status check after its call.
        GenByFormat(c, "struct VEXAC_EXEC *__stopb;\n");
        GenByFormat(c, "for (__stopb = _gcb; __stopb; __stopb = (struct VEXAC_EXEC *)__stopb->cpkg.parent_gcb)\n");
        GenByFormat(c, "  __stopb->status = VEXA_DONE;\n");
    } else {
        GenByFormat(c, "_gcb->status = VEXA_DONE;\n");
    }
    GenByFormat(c, "goto __done;\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
    GenUniqLabel(c, nullptr);
}

// The debugger's stop point before a statement: each local variable's
// value as text handed to `_debvar`, then `_debug` with the line.
void debuggerHook(comp *c, Stmt *s)
{
    for (auto *n = static_cast<DebugVar *>(s->debugVars); n; n = n->next) {
        Expr *e = n->expr;
        if (!e) continue;
        GenExpr(c, e);
        GenByFormat(c, ";\n");
        GenUniqLabel(c, nullptr);
        // The name is the variable's under the conversion to text; the
        // value is the bare scalar itself or the conversion's temporary.
        Expr *inner = e;
        while (inner->kind == VEXAC_ExprConvert && inner->u.expr) inner = inner->u.expr;
        Sym *var = inner->kind == VEXAC_ExprScalar ? inner->u.sym : nullptr;
        Sym *value = e->kind == VEXAC_ExprScalar ? e->u.sym : e->temp;
        if (!var || !value) continue;
        GenByFormat(c, "_debvar(%H, _gcb, %Q, %d, %V);\n", c, var, int(var->namelen), value);
    }
    GenByFormat(c, "_debug(_gcb, %H, %d);\n", c, int(s->debugLine));
    if (s->debugLine > c->vexa->debugLastLine) c->vexa->debugLastLine = s->debugLine;
}

void statement(comp *c, Stmt *s)
{
    switch (s->kind) {
    case VEXAC_StmtNull:
        if (!(s->flags & VEXAC_STMT_NOCODE)) GenByFormat(c, ";\n");
        break;
    case VEXAC_StmtAssign: qved_genAssignStmt(c, s); break;
    case VEXAC_StmtPut: PutStmt(c, s); break;
    case VEXAC_StmtLabel: label(c, s); break;
    case VEXAC_StmtGoto:
    case VEXAC_StmtContinue:
    case VEXAC_StmtLeave: jump(c, s); break;
    case VEXAC_StmtReturn:
        if (s->u.ret.value) qved_genStmtInstrs(c, s);
        GenByFormat(c, ";\n");
        GenByFormat(c, "goto __done;\n");
        break;
    case VEXAC_StmtTrapNull: {
        Sym *o = s->u.trapnull.sym;
        if (o) GenByFormat(c, "if (!(%V && %V->e)) _nullref(%H,_gcb);\n", o, o, c);
        break;
    }
    case VEXAC_StmtMethod: MethodStmt(c, s); break;
    case VEXAC_StmtPrologue: GenPrologueCode(c, s); break;
    case VEXAC_StmtEpilogue: GenEpilogueCode(c, s); break;
    case VEXAC_StmtStatusCheck: statusCheck(c); break;
    case VEXAC_StmtArray:
        if (!qved_genElementUpdate(c, s)) qved_genStmtInstrs(c, s);
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtVoid:
        qved_genStmtInstrs(c, s);
        releaseUnusedObject(c, s);
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtStop: stop(c, s); break;
    case VEXAC_StmtRollback:
        GenByFormat(c, "_rollback(%H);\n", c);
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtCommit:
        GenByFormat(c, "_commit(%H);\n", c);
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtError:
        GenByFormat(c, "_error(_gcb);");
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtSyncFP:
        if (!qved_cgCSource(c)) GenByFormat(c, "FP_SYNC();\n");
        break;
    case VEXAC_StmtIf: IfStmt(c, s); break;
    case VEXAC_StmtSelect: qved_genSelectStmt(c, s); GenUniqLabel(c, nullptr); break;
    case VEXAC_StmtDo: qved_genDoStmt(c, s); break;
    case VEXAC_StmtCall: qved_genSetCall(c, s); break;
    case VEXAC_StmtOutput: GenOutputStmt(c, s); break;
    case VEXAC_StmtArrayAssign:
        qved_genArrayAssignStmt(c, s);
        GenUniqLabel(c, nullptr);
        break;
    case VEXAC_StmtThread: qved_genThreadStmt(c, s); break;
    case VEXAC_StmtPSubstr: PSubstrStmtGen(c, s); break;
    default: {
        static const QVChar where[] = {'G', 'e', 'n', 'S', 't', 'm', 't', 0};
        qvedOutputErr(c->vexa, VEXA_MSG_CG_INTERNAL, 7, where);
        break;
    }
    }
}

} // namespace

extern "C" {

void GenUniqLabel(comp *c, void *)
{
    if (qved_cgCSource(c)) return;
    if (c->labelCounter % 32 == 0) GenByFormat(c, "__lab_%d: ;\n", int(c->labelCounter));
    c->labelCounter++;
}

void qved_genStmt(comp *c, Stmt *list)
{
    int atEnd = c->lineStoreFollows;
    c->lineStoreFollows = 0;
    bool kept = qved_lineStoresKept(c) != 0;
    int after = -1; // whether a line store follows s, once known
    for (Stmt *s = list; s; s = s->next) {
        Stmt *outer = c->curStmt;
        c->curStmt = s;
        if (!qved_cgCSource(c)) {
            GenByFormat(c, "/* %S (line %d) ", enumnameStmtKind(s->kind), s->line);
            if (s->flags & VEXAC_STMT_GENERATED) GenByFormat(c, "[GENERATED] ");
            GenByFormat(c, "*/\n");
        }
        // Not before a method (it stands outside any function of the unit)
        // nor before a DO, which may be the one statement of an IF branch:
        // a loop keeps its line itself.
        // A quiet statement followed by a line store need not store its own.
        bool follows = false;
        if (!kept) {
            if (after < 0) after = qved_lineStoreAfter(c, s, atEnd);
            follows = after != 0;
            // A quiet next statement is followed by what follows this one.
            if (!s->next || !qved_stmtQuiet(c, s->next)) after = -1;
        }
        // Inside a loop with locals the runtime entries store the line.
        bool lineNeeded = (!follows || !qved_stmtQuiet(c, s)) && !qved_loopLineInHandles(c, s);
        if (s->kind != VEXAC_StmtMethod && s->kind != VEXAC_StmtDo && lineNeeded) qved_genRunLine(c, s);
        bool traced = (s->flags & VEXAC_STMT_TRACE) && s->kind != VEXAC_StmtMethod;
        if (traced) GenByFormat(c, "_btrace(%H, %p);\n", c, static_cast<void *>(s->trace));
        if ((s->flags & VEXAC_STMT_DEBUG) && s->debugLine > 0 && !(s->flags & VEXAC_STMT_DOWRAP))
            debuggerHook(c, s);
        // An IF or DO hands on what follows it to the ends of its lists.
        if (s->kind == VEXAC_StmtIf || s->kind == VEXAC_StmtDo) c->lineStoreFollows = follows;
        statement(c, s);
        c->lineStoreFollows = 0;
        if (traced) GenByFormat(c, "_etrace(%H, %p);\n", c, static_cast<void *>(s->trace));
        c->curStmt = outer;
    }
}

} // extern "C"
