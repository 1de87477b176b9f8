// RETAIN with an initial value: the assignment goes into `_prologue`, so
// that it runs once before the first row, and is checked there.
#include "sema/symtab.h"

#include "sema/checks/checks.h"

#include "host/names/names.h"
#include "host/run/rtpool.h"

extern "C" void qved_iretain(comp *c, Sym *sym, Expr *value)
{
    // A later initial value replaces the earlier one.
    if ((sym->flags & VEXA_SYMF_IRETAIN) && sym->initstmt) {
        sym->initstmt->kind = VEXAC_StmtNull;
        sym->initstmt->flags |= VEXAC_STMT_NOCODE;
    }
    MethodRec *saved = c->curMethod;
    MethodRec *pro = c->prologue ? &c->prologue->u.method : nullptr;
    c->curMethod = pro;
    c->flags |= VEXAC_RETAIN;
    sym->flags |= VEXA_SYMF_IRETAIN;

    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = VEXAC_StmtAssign;
    s->line = c->line;
    s->debugLine = c->debugLine;
    s->u.assign.target = sym;
    s->u.assign.value = value;
    if (pro) {
        s->prev = pro->last;
        if (pro->last)
            pro->last->next = s;
        else
            pro->first = s;
        pro->last = s;
    }
    sym->initstmt = s;
    // The assignment is checked at once, with what follows it in `_prologue`.
    for (Stmt *t = s; t; t = t->next)
        WalkStmt(c, t);
    c->curMethod = saved;
}
