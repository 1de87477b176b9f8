// WalkStmt: the common part of every statement check, and the dispatch by
// statement kind.
#include "sema/checks/checks.h"

#include "host/kernel_access.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

extern "C" void WalkStmt(comp *c, Stmt *s)
{
    if (!s)
        return;
    qved_freeTemps(c);
    c->curStmt = s;
    c->line = s->line;
    switch (s->kind) {
    case VEXAC_StmtAssign: AssignStmt(c, s); break;
    case VEXAC_StmtTrapNull:
    case VEXAC_StmtObjIniTerm:
    case VEXAC_StmtSyncFP:
        // Made only by later passes: a tree that has them here is faulty.
        qved_internalFault(c, "WalkStmts:  unknown statement kind");
        break;
    default:
        if (s->kind > VEXAC_StmtError)
            qved_internalFault(c, "WalkStmts:  unknown statement kind");
        else
            qved_pendingStmtCheck(c, s);
        break;
    }
}
