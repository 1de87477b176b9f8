// The control-flow graph of one method body: basic blocks of statements
// with the edges between them, built backwards from the exit block, and
// its log dump.
#include "sema/optimise/optimise.h"

#include <cstdint>

#include "host/host.h"
#include "host/names/names.h"

namespace {

constexpr uint32_t kBlockChunk = 64;  // blocks are made, and their array grows, 64 at a time
constexpr uint32_t kEdgeChunk = 32;   // edges and the arrays of a block's edges: 32 at a time

unsigned addr(const void *p) { return (unsigned)(uintptr_t)p; }

// Grows by a fixed step, not by doubling. On failure the old array and capacity stay as they were,
// since both are stored only after Realloc succeeded.
bool grow(QVPool *pool, void ***items, uint32_t *capacity, uint32_t by)
{
    const uint32_t cap = *capacity + by;
    void *n = pool->ops->Realloc(pool, *items, sizeof(void *) * cap, QVM_ZERO);
    if (!n)
        return false;
    *items = static_cast<void **>(n);
    *capacity = cap;
    return true;
}

bool push(QVPool *pool, CFGptrs *a, void *p)
{
    if (a->count == a->capacity && !grow(pool, &a->items, &a->capacity, kEdgeChunk))
        return false;
    a->items[a->count++] = p;
    return true;
}

// The next record of a build from the kept storage, made chunk records at
// a time when the storage runs out.
template <class T, class List> T *nextRecord(CFGgraph *g, List &list, uint32_t chunk)
{
    // Three numbers describe the storage: count is the records used by this build, allocated the
    // records that exist, capacity the slots of the pointer array. A reset sets only count to 0,
    // so the next build takes the existing records again before anything new is allocated.
    if (list.count == list.allocated) {
        // Capacity can be ahead of allocated when an earlier call grew the array but then failed
        // to get the records; the array is not grown a second time in that case.
        if (list.allocated + chunk > list.capacity &&
            !grow(g->pool, reinterpret_cast<void ***>(&list.items), &list.capacity, chunk))
            return nullptr;
        auto *made = static_cast<T *>(g->pool->ops->Alloc(g->pool, sizeof(T) * chunk, QVM_ZERO));
        if (!made)
            return nullptr;
        // The array holds pointers to the records, so growing it moves only the pointers. Blocks
        // and edges keep their addresses while the graph is being built.
        for (uint32_t i = 0; i < chunk; i++)
            list.items[list.allocated + i] = &made[i];
        list.allocated += chunk;
    }
    // The record is handed out but not yet counted. The caller has to raise count, as newBlock and
    // CFGcreateEdge do when they set the index, or the next call returns the same record.
    return list.items[list.count];
}

CFGblock *newBlock(CFGgraph *g, Stmt *first, Stmt *last)
{
    CFGblock *b = nextRecord<CFGblock>(g, g->blocks, kBlockChunk);
    if (!b)
        return nullptr;
    b->graph = g;
    b->index = g->blocks.count++;
    b->first = first;
    b->last = last;
    // A record reused from an earlier build still owns its edge arrays. Only the counts are
    // cleared, so the arrays are filled again without new memory.
    b->out.count = b->in.count = 0;
    return b;
}

// The kinds after which control may go somewhere other than the next statement. None of them can
// stand in the middle of a block.
bool endsBlock(uint32_t kind)
{
    switch (kind) {
    case VEXAC_StmtIf: case VEXAC_StmtDo: case VEXAC_StmtGoto: case VEXAC_StmtReturn:
    case VEXAC_StmtSelect: case VEXAC_StmtContinue: case VEXAC_StmtLeave: case VEXAC_StmtStop:
        return true;
    default:
        return false;
    }
}

// The last statement of the basic block that starts at first.
Stmt *blockEnd(Stmt *first)
{
    Stmt *s = first;
    // A block also stops before a DO or a label, so a DO is a block of its own and a label is
    // always the first statement of its block. The list assign, assign, DO, label, assign gives
    // three blocks: the two assignments, the DO, then the label with the last assignment.
    while (!endsBlock(s->kind) && s->next && s->next->kind != VEXAC_StmtDo && s->next->kind != VEXAC_StmtLabel)
        s = s->next;
    return s;
}

bool edge(CFGblock *from, CFGblock *to, CFGgraph *g) { return CFGcreateEdge(from, to, g) != nullptr; }

// The block of one basic block whose successor is already built, with the
// edges its last statement makes (branch lists built on the way).
CFGblock *buildBlock(Stmt *first, Stmt *last, CFGblock *succ, CFGgraph *g)
{
    // The block takes its index before its branch lists are built, so an IF has a lower index than
    // the blocks inside its THEN and ELSE.
    CFGblock *b = newBlock(g, first, last);
    if (!b)
        return nullptr;
    const StmtPayload &u = last->u;
    switch (last->kind) {
    case VEXAC_StmtIf: {
        // An empty THEN list comes back as succ itself, and so does a missing ELSE. If both are
        // absent, the block gets two separate edges to succ.
        CFGblock *then = CFGbuildFromAST(u.ifs.thenList, succ, g);
        CFGblock *other = u.ifs.elseList ? CFGbuildFromAST(u.ifs.elseList, succ, g) : succ;
        if (!then || !other || !edge(b, then, g) || !edge(b, other, g))
            return nullptr;
        break;
    }
    case VEXAC_StmtDo: {
        CFGblock *body = CFGbuildFromAST(u.dos.body, succ, g);
        if (!body || !edge(b, body, g) || !edge(b, succ, g) || !edge(succ, succ, g))
            return nullptr;
        break;
    }
    case VEXAC_StmtGoto: case VEXAC_StmtReturn: case VEXAC_StmtContinue: case VEXAC_StmtLeave:
    case VEXAC_StmtStop:
        if (!edge(b, g->exit, g))
            return nullptr;
        break;
    case VEXAC_StmtSelect:
        for (WhenNode *w = u.select.whens; w; w = w->next) {
            CFGblock *when = CFGbuildFromAST(w->stmts, succ, g);
            if (!when || !edge(b, when, g))
                return nullptr;
        }
        {
            // Without an OTHERWISE list, the last edge goes straight to succ, for the case that no
            // WHEN is taken.
            CFGblock *other = u.select.otherwise ? CFGbuildFromAST(u.select.otherwise, succ, g) : succ;
            if (!other || !edge(b, other, g))
                return nullptr;
        }
        break;
    default:
        if (!edge(b, succ, g))
            return nullptr;
        break;
    }
    return b;
}

// Starts a build over in the same storage. Entry and exit are made first, which is why their
// indexes are 0 and 1. Either pointer may be null when memory runs out, so both callers test them
// afterwards.
void resetGraph(CFGgraph *g)
{
    g->blocks.count = 0;
    g->edges.count = 0;
    g->entry = newBlock(g, nullptr, nullptr);
    g->exit = newBlock(g, nullptr, nullptr);
    g->entryIndex = 0;
    g->exitIndex = 1;
}

} // namespace

extern "C" {

QVStatus cfgCreate(CFGgraph **out, QVLogger *log)
{
    *out = nullptr;
    QVPoolParms pp{};
    pp.name = "cfg pool";
    QVPool *pool = Exported_QVHandle->PoolCreate(&pp);
    if (!pool)
        return QV_NOMEM;
    // The graph record lives in the pool it points to. Destroying that pool therefore frees the
    // graph, its blocks and its edges together, here on failure as well as in cfgDestroy.
    auto *g = static_cast<CFGgraph *>(pool->ops->Alloc(pool, sizeof(CFGgraph), QVM_ZERO));
    if (!g) {
        pool->ops->Destroy(pool);
        return QV_NOMEM;
    }
    g->pool = pool;
    g->log = log;
    resetGraph(g);
    if (!g->entry || !g->exit) {
        pool->ops->Destroy(pool);
        return QV_NOMEM;
    }
    VEXA_LOGF(log, 4, VEXA_QV("%#08x: created"), addr(g));
    *out = g;
    return QV_OK;
}

void cfgDestroy(CFGgraph **g)
{
    if (!g || !*g)
        return;
    // The logger and the address are copied first because the graph record is gone once its pool
    // is destroyed.
    QVLogger *log = (*g)->log;
    const unsigned a = addr(*g);
    (*g)->pool->ops->Destroy((*g)->pool);
    VEXA_LOGF(log, 4, VEXA_QV("%#08x: destroyed"), a);
    *g = nullptr;
}

// Records the edge in three places: the graph's list, the source's out edges and the target's in
// edges. Nothing looks for an existing edge, so two calls with the same blocks make two edges.
CFGedge *CFGcreateEdge(CFGblock *source, CFGblock *target, CFGgraph *g)
{
    CFGedge *e = nextRecord<CFGedge>(g, g->edges, kEdgeChunk);
    if (!e)
        return nullptr;
    e->graph = g;
    e->index = g->edges.count++;
    e->source = source;
    e->target = target;
    if (!push(g->pool, &source->out, e) || !push(g->pool, &target->in, e))
        return nullptr;
    return e;
}

// Returns the block where the list begins, or the successor when the list is empty, so callers can
// draw an edge to the result in both cases. It calls buildBlock, which calls back here for nested
// lists.
CFGblock *CFGbuildFromAST(Stmt *first, CFGblock *successor, CFGgraph *g)
{
    if (!first)
        return successor;
    // The list's basic blocks are found front to back and built back to
    // front, each with the next one as its successor.
    uint32_t n = 0;
    for (Stmt *s = first; s; s = blockEnd(s)->next)
        n++;
    auto *starts = static_cast<Stmt **>(g->pool->ops->Alloc(g->pool, sizeof(Stmt *) * n, 0));
    if (!starts)
        return nullptr;
    n = 0;
    for (Stmt *s = first; s; s = blockEnd(s)->next)
        starts[n++] = s;
    CFGblock *succ = successor;
    // For blocks A, B, C this builds C with the given successor, then B leading to C, then A
    // leading to B, and returns A. A failed block makes succ null, which ends the loop and is
    // returned after starts is freed.
    for (uint32_t i = n; i > 0 && succ; i--)
        succ = buildBlock(starts[i - 1], blockEnd(starts[i - 1]), succ, g);
    g->pool->ops->Free(g->pool, starts);
    return succ;
}

QVStatus cfgPopulate(CFGgraph *g, Stmt *method)
{
    char kind[64];
    resetGraph(g);
    VEXA_LOGF(g->log, 4, VEXA_QV("%#08x: populating from %#08x (%hs at line %d)"), addr(g), addr(method),
              cfgKindText(method->kind, kind, sizeof kind), method->line);
    // Cleared before the build, so a failed one leaves both counts at 0 for the dump.
    g->nblocks = g->nedges = 0;
    if (!g->entry || !g->exit)
        return QV_NOMEM;
    CFGblock *body = CFGbuildFromAST(method->u.method.first, g->exit, g);
    if (!body || !CFGcreateEdge(g->entry, body, g))
        return QV_NOMEM;
    // The counts include entry and exit. A body of one straight block gives 3 blocks and 2 edges:
    // bb2 -> bb1 from the build, then bb0 -> bb2 from the entry. An empty body gives 2 blocks and
    // the single edge bb0 -> bb1.
    g->nblocks = g->blocks.count;
    g->nedges = g->edges.count;
    g->entryIndex = g->entry->index;
    g->exitIndex = g->exit->index;
    VEXA_LOGF(g->log, 4, VEXA_QV("%#08x: populated"), addr(g));
    return QV_OK;
}

// Visits the blocks in index order, which is the order they were made in. As lists are built back
// to front, later statements often come first.
void CFG_ForAllBlocks(CFGgraph *g, CFGblockFn fn, void *arg)
{
    for (uint32_t i = 0; i < g->blocks.count; i++) {
        CFGblock *b = g->blocks.items[i];
        fn(b->index, b->first, b->last, g, arg);
    }
}

void CFG_ForAllEdges(CFGgraph *g, CFGedgeFn fn, void *arg)
{
    for (uint32_t i = 0; i < g->edges.count; i++) {
        CFGedge *e = g->edges.items[i];
        fn(e->index, e->source->index, e->target->index, g, arg);
    }
}

void CFGshowblock(uint32_t index, Stmt *first, Stmt *last, CFGgraph *g, void *log)
{
    QVLogger *l = log ? static_cast<QVLogger *>(log) : g->log;
    char kind[64];
    int n = 0;
    // Stops after last and does not follow its next pointer into the following block. Entry and
    // exit have no first statement and print nothing.
    for (Stmt *s = first; s; s = s == last ? nullptr : s->next)
        VEXA_LOGF(l, 3, VEXA_QV("%#08x:bb%d:s%d: %#08x (%hs at line %d)"), addr(g), (int)index, n++, addr(s),
                  cfgKindText(s->kind, kind, sizeof kind), s->line);
}

void CFGshowedge(uint32_t index, uint32_t source, uint32_t target, CFGgraph *g, void *log)
{
    QVLogger *l = log ? static_cast<QVLogger *>(log) : g->log;
    VEXA_LOGF(l, 3, VEXA_QV("%#08x e%d: bb%d -> bb%d"), addr(g), (int)index, (int)source, (int)target);
}

void cfgDumpL4O(CFGgraph *g, QVLogger *log)
{
    VEXA_LOGF(log, 4, VEXA_QV("%#08x dump {{{"), addr(g));
    VEXA_LOGF(log, 4, VEXA_QV("%#08x nblocks=%d nedges=%d"), addr(g), (int)g->nblocks, (int)g->nedges);
    VEXA_LOGF(log, 4, VEXA_QV("%#08x bfirst=bb%d"), addr(g), (int)g->entryIndex);
    VEXA_LOGF(log, 4, VEXA_QV("%#08x bfinal=bb%d"), addr(g), (int)g->exitIndex);
    CFG_ForAllBlocks(g, CFGshowblock, log);
    CFG_ForAllEdges(g, CFGshowedge, log);
    VEXA_LOGF(log, 4, VEXA_QV("%#08x }}}"), addr(g));
}

// Narrows the kind's name into the caller's buffer, cutting it to cap - 1 characters; a null name
// gives an empty text. The closing zero is written in every case, so cap must be at least 1.
// Returning buf lets the call stand directly among the log arguments.
const char *cfgKindText(uint32_t kind, char *buf, size_t cap)
{
    const QVChar *name = enumnameStmtKind(kind);
    size_t n = 0;
    for (; name && name[n] && n + 1 < cap; n++)
        buf[n] = (char)name[n];
    buf[n] = 0;
    return buf;
}

int cfgGetStmt(CFGgraph *, CFGblock *, Stmt *) { return 0; }
int cfgReplaceStmt(CFGgraph *, CFGblock *, Stmt *) { return 0; }
int cfgPrependStmt(CFGgraph *, CFGblock *, Stmt *) { return 0; }

} // extern "C"
