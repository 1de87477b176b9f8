// The nesting of statements, measured without recursion before any pass
// that recurses over the tree: deeper than VEXA_MAX_NESTING is reported,
// and the compile stops, where the recursive passes and the C compilers
// would run out of stack.
#include "sema/checks/checks.h"

#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

struct Pending {
    Stmt *list;
    int32_t depth;
};

struct Walk {
    comp *c;
    Pending *stack = nullptr;
    uint32_t n = 0, cap = 0;

    void push(Stmt *list, int32_t depth)
    {
        if (!list) return;
        if (n == cap) {
            uint32_t grown = cap ? cap * 2 : 64;
            auto *bigger = static_cast<Pending *>(qved_alloc(c, c->pool, sizeof(Pending) * grown, 0));
            for (uint32_t i = 0; i < n; i++) bigger[i] = stack[i];
            if (stack) c->pool->ops->Free(c->pool, stack);
            stack = bigger;
            cap = grown;
        }
        stack[n++] = Pending{list, depth};
    }
};

} // namespace

extern "C" int qved_checkNesting(comp *c, Stmt *first)
{
    Walk w{c};
    w.push(first, 0);
    int failed = 0;
    while (w.n > 0 && !failed) {
        Pending p = w.stack[--w.n];
        for (Stmt *s = p.list; s; s = s->next) {
            if (p.depth > VEXA_MAX_NESTING) {
                qvedOutputErrLine(c, VEXA_MSG_NESTED_TOO_DEEP, s->line, (int)VEXA_MAX_NESTING);
                failed = 1;
                break;
            }
            int32_t inner = p.depth + 1;
            switch (s->kind) {
            case VEXAC_StmtIf:
                w.push(s->u.ifs.thenList, inner);
                w.push(s->u.ifs.elseList, inner);
                break;
            case VEXAC_StmtDo: w.push(s->u.dos.body, inner); break;
            case VEXAC_StmtSelect:
                for (WhenNode *wn = s->u.select.whens; wn; wn = wn->next) w.push(wn->stmts, inner);
                w.push(s->u.select.otherwise, inner);
                break;
            case VEXAC_StmtMethod: w.push(s->u.method.first, inner); break;
            default: break;
            }
        }
    }
    if (w.stack) c->pool->ops->Free(c->pool, w.stack);
    if (failed) c->flags |= VEXAC_SEMERR;
    return failed;
}
