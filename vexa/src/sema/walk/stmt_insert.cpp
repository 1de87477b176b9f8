// Statements a pass puts next to an existing one in its list.
#include "sema/walk/walk.h"

#include "host/host.h"
#include "host/run/rtpool.h"

namespace {

Stmt *generated(comp *c, const Stmt *beside, uint32_t kind)
{
    auto *n = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    n->kind = kind;
    // The flag keeps the first-use search for clashing method names from taking this statement's
    // line.
    n->flags = VEXAC_STMT_GENERATED;
    n->line = beside->line;
    return n;
}

} // namespace

extern "C" {

Stmt *qved_PrependStmt(comp *c, Stmt *s, uint32_t kind)
{
    Stmt *n = generated(c, s, kind);
    n->prev = s->prev;
    n->next = s;
    // When s heads its list, a head pointer held elsewhere still names s, not n.
    if (s->prev)
        s->prev->next = n;
    s->prev = n;
    return n;
}

Stmt *qved_AppendStmt(comp *c, Stmt *s, uint32_t kind)
{
    Stmt *n = generated(c, s, kind);
    n->next = s->next;
    n->prev = s;
    if (s->next)
        s->next->prev = n;
    // Comes last, since the old s->next is needed above; appending A, then B, to s gives s, B, A.
    s->next = n;
    return n;
}

} // extern "C"
