// The debug variables of a statement: one displayable text expression per
// local variable of the current method, for the debugger.
#include "sema/checks/checks.h"

#include "core/sym.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

constexpr uint32_t kDebugTextCei = 20;

} // namespace

extern "C" void LocalDebVars(comp *c, Stmt *s)
{
    MethodRec *m = c->curMethod;
    if (!m || !m->scope)
        return;
    uint32_t kept = c->flags & VEXAC_HTBL_FIXED;
    c->flags |= VEXAC_HTBL_FIXED;
    s->flags |= VEXAC_STMT_DEBUG;
    htbl_itr it;
    for (htbl_itr_first(&it, m->scope); it.cur; htbl_itr_next(&it)) {
        Sym *v = it.cur;
        if (!qved_debuggerShows(v))
            continue;
        Expr *e = qved_newScalar(c, v, s->line, m);
        WalkExpr(c, e);
        auto *node = static_cast<DebugVar *>(qved_alloc(c, c->pool, sizeof(DebugVar), QVM_ZERO));
        node->expr = CheckTypeAndConvert(c, e, VEXA_TypeCharString, 0, kDebugTextCei);
        node->next = static_cast<DebugVar *>(s->debugVars);
        s->debugVars = node;
    }
    c->flags = (c->flags & ~VEXAC_HTBL_FIXED) | kept;
}
