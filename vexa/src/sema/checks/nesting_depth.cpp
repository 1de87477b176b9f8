// The nesting of statements and the depth and length of expressions,
// measured without recursion before any pass that recurses over the tree:
// a statement nested deeper than VEXA_MAX_NESTING, an expression deeper
// than VEXA_MAX_EXPR_DEPTH or with more than VEXA_MAX_EXPR_NODES nodes is
// reported, and the compile stops, where the recursive passes and the C
// compilers would run out of stack (on a thread of less stack than the
// limits are made for, the limits shrink with it).  The children of each node come from
// the tree walker, one level at a time, onto a stack of this walk's own.
#include "sema/checks/checks.h"

#include <pthread.h>

#include <cstddef>

#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "sema/walk/walk.h"

namespace {

struct Pending {
    void *node;     // a Stmt, or an Expr when expr is set
    int32_t depth;  // statement nesting, or the expression's depth (1 at its root)
    int32_t line;   // the line of the statement the node belongs to
    bool expr;
};

struct Walk {
    comp *c;
    Pending *stack = nullptr;
    uint32_t n = 0, cap = 0;
    Pending cur{};  // the node whose children are being pushed

    void push(void *node, bool expr, int32_t depth, int32_t line)
    {
        if (!node) return;
        if (n == cap) {
            uint32_t grown = cap ? cap * 2 : 64;
            auto *bigger = static_cast<Pending *>(qved_alloc(c, c->pool, sizeof(Pending) * grown, 0));
            for (uint32_t i = 0; i < n; i++) bigger[i] = stack[i];
            if (stack) c->pool->ops->Free(c->pool, stack);
            stack = bigger;
            cap = grown;
        }
        stack[n++] = Pending{node, depth, line, expr};
    }

    // The nodes pushed from `from` on come off in the order they were
    // pushed, so that the first fault in the text is the one reported.
    void topFirst(uint32_t from)
    {
        for (uint32_t i = from, j = n; i + 1 < j; i++, j--) {
            Pending t = stack[i];
            stack[i] = stack[j - 1];
            stack[j - 1] = t;
        }
    }
};

Walk *walkOf(pv *p) { return static_cast<Walk *>(p->v->payload); }

// The limits are what the passes and the embedded C compiler hold on a
// stack of 8 MiB, the usual default.  A thread with less (ulimit -s) takes
// them in proportion, so that a program nested past what its stack holds
// is reported instead of running the stack out.
constexpr size_t kLimitStack = size_t(8) << 20;

size_t compileStack()
{
    size_t size = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return kLimitStack;
    if (pthread_attr_getstacksize(&attr, &size) != 0 || size == 0) size = kLimitStack;
    pthread_attr_destroy(&attr);
    // The main thread's size is its limit less what the process start
    // took, which varies from run to run: taken to the nearest 64 KiB, the
    // limits of one setting are the same in every run.
    const size_t unit = size_t(64) << 10;
    return (size + unit / 2) / unit * unit;
}

int32_t withinStack(int32_t limit, size_t stack)
{
    if (stack >= kLimitStack) return limit;
    const int32_t scaled = int32_t(int64_t(limit) * int64_t(stack) / int64_t(kLimitStack));
    return scaled > 1 ? scaled : 1;
}

// A statement of a nested list is one level deeper than its owner.
void pushStmt(pv *p, Stmt *s)
{
    Walk *w = walkOf(p);
    w->push(s, false, w->cur.depth + 1, s ? s->line : 0);
}

// An expression of a statement is a root (depth 1); an operand is one
// level deeper than its parent.
void pushExpr(pv *p, Expr *e)
{
    Walk *w = walkOf(p);
    w->push(e, true, w->cur.expr ? w->cur.depth + 1 : 1, w->cur.line);
}

} // namespace

extern "C" int qved_checkNesting(comp *c, Stmt *first)
{
    Walk w{c};
    visitor v{};
    v.payload = &w;
    pv p{&v, pushStmt, pushExpr};
    // The statements of the outermost list at depth 0.
    for (Stmt *s = first; s; s = s->next) w.push(s, false, 0, s->line);
    w.topFirst(0);
    int failed = 0;
    int64_t nodes = 0;  // of the expression being measured
    const size_t stack = compileStack();
    const int32_t maxNesting = withinStack(VEXA_MAX_NESTING, stack);
    const int32_t maxDepth = withinStack(VEXA_MAX_EXPR_DEPTH, stack);
    while (w.n > 0 && !failed) {
        w.cur = w.stack[--w.n];
        if (!w.cur.expr) {
            auto *s = static_cast<Stmt *>(w.cur.node);
            if (w.cur.depth > maxNesting) {
                qvedOutputErrLine(c, VEXA_MSG_NESTED_TOO_DEEP, s->line, (int)maxNesting);
                failed = 1;
                break;
            }
            const uint32_t from = w.n;
            qved_TraverseStmt(&p, s);
            w.topFirst(from);
            continue;
        }
        auto *e = static_cast<Expr *>(w.cur.node);
        if (w.cur.depth == 1) nodes = 0;
        const int32_t line = e->line > 0 ? e->line : w.cur.line;
        if (w.cur.depth > maxDepth) {
            qvedOutputErrLine(c, VEXA_MSG_EXPR_TOO_DEEP, line, (int)maxDepth);
            failed = 1;
            break;
        }
        if (++nodes > VEXA_MAX_EXPR_NODES) {
            qvedOutputErrLine(c, VEXA_MSG_EXPR_TOO_LONG, line, (int)VEXA_MAX_EXPR_NODES);
            failed = 1;
            break;
        }
        const uint32_t from = w.n;
        qved_TraverseExpr(&p, e);
        w.topFirst(from);
    }
    if (w.stack) c->pool->ops->Free(c->pool, w.stack);
    if (failed) c->flags |= VEXAC_SEMERR;
    return failed;
}
