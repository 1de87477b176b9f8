// The debug variables of a statement: one displayable text expression per
// local variable of the current method, for the debugger.
#include "sema/checks/checks.h"

#include "core/sym.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

constexpr uint32_t kDebugTextCei = 20;

bool displayable(const Sym *s)
{
    if (s->kind != VEXA_SymVar && s->kind != VEXA_SymParm)
        return false;
    switch (s->type) {
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: case VEXA_TypeBigInt:
    case VEXA_TypeReal: case VEXA_TypeDouble:
        return true;
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeString:
    case VEXA_TypeYALDBinary: case VEXA_TypeBinary:
        return !(s->flags & VEXA_SYMF_ESA);
    case VEXA_TypeDate: case VEXA_TypeTime: case VEXA_TypeTimeStamp:
        return !(s->flags & VEXA_SYMF_CONS);
    default:
        return false;
    }
}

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
        if (!displayable(v))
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
