// WalkStmt: the common part of every statement check, the dispatch by
// statement kind, and the warning for statements that can never run.
#include "sema/checks/checks.h"

#include "core/vexa_int.h"
#include "host/kernel_access.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Kinds after which the next statement runs only when it is a label.
bool endsFlow(uint32_t kind)
{
    return kind == VEXAC_StmtGoto || kind == VEXAC_StmtReturn || kind == VEXAC_StmtContinue ||
           kind == VEXAC_StmtLeave || kind == VEXAC_StmtStop;
}

// Kinds that get no debug variables.
bool withoutDebugVars(uint32_t kind)
{
    return kind == VEXAC_StmtMethod || kind == VEXAC_StmtPrologue || kind == VEXAC_StmtEpilogue ||
           kind == VEXAC_StmtStatusCheck || kind == VEXAC_StmtThread;
}

bool madeByLaterPasses(uint32_t kind)
{
    return kind == VEXAC_StmtTrapNull || kind == VEXAC_StmtObjIniTerm || kind == VEXAC_StmtSyncFP ||
           kind > VEXAC_StmtError;
}

void voidStmt(comp *c, Stmt *s)
{
    WalkExpr(c, s->u.voids.expr);
    ValueKindCheck(c, s->u.voids.expr, VEXA_VK_SCALAR);
}

} // namespace

extern "C" {

const QVChar *TextualizeKind(uint32_t kind)
{
    const QVChar *name = enumnameStmtKind(kind);
    static const char prefix[] = "VEXAC_Stmt";
    for (size_t i = 0; i + 1 < sizeof prefix; i++)
        if (name[i] != (QVChar)(unsigned char)prefix[i])
            return name;
    return name + sizeof prefix - 1;
}

void qved_walkStmtList(comp *c, Stmt *first)
{
    for (Stmt *s = first; s; s = s->next)
        WalkStmt(c, s);
}

void WalkStmt(comp *c, Stmt *s)
{
    if (!s)
        return;
    qved_freeTemps(c);
    c->curStmt = s;
    c->line = s->line;
    if (madeByLaterPasses(s->kind)) {
        // A tree that has them here is faulty.
        qved_internalFault(c, "WalkStmts:  unknown statement kind");
        return;
    }
    if (c->vexa && c->vexa->debug && !withoutDebugVars(s->kind))
        LocalDebVars(c, s);
    switch (s->kind) {
    case VEXAC_StmtIf: qved_ifStmt(c, s); break;
    case VEXAC_StmtAssign: AssignStmt(c, s); break;
    case VEXAC_StmtPut: qved_putStmt(c, s); break;
    case VEXAC_StmtDo: DoStmt(c, s); break;
    case VEXAC_StmtLabel: qved_labelStmt(c, s); break;
    case VEXAC_StmtReturn: qved_returnStmt(c, s); break;
    case VEXAC_StmtSelect: SelectStmt(c, s); break;
    case VEXAC_StmtContinue: qved_continueStmt(c, s); break;
    case VEXAC_StmtLeave: qved_leaveStmt(c, s); break;
    case VEXAC_StmtMethod: qved_methodStmt(c, s); break;
    case VEXAC_StmtCall: qved_callStmt(c, s); break;
    case VEXAC_StmtArray: qved_arrayElementStmt(c, s); break;
    case VEXAC_StmtArrayAssign: ArrayAssignStmt(c, s); break;
    case VEXAC_StmtVoid: voidStmt(c, s); break;
    case VEXAC_StmtPSubstr: PSubstrStmt(c, s); break;
    default:
        // Null, Goto, Output, Stop, Rollback, Commit, Error, Prologue,
        // Epilogue, StatusCheck; Thread: its column bindings come from the
        // program pool when they are made.
        break;
    }
    if (endsFlow(s->kind) && s->next && s->next->kind != VEXAC_StmtLabel)
        qvedOutputErrLine(c, VEXA_MSG_UNREACHABLE, s->next->line, TextualizeKind(s->next->kind));
}

} // extern "C"
