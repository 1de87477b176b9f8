// Instruction lists: an allocation walk gives the conditionally evaluated
// expressions their own lists, a collection walk fills every list in
// post-order, so that side effects happen where they belong.
#include "sema/instr/instr.h"

#include <cstring>

#include "host/identifiers/identifiers_syms.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/pool_array.h"
#include "sema/walk/walk.h"

namespace {

// The open lists of the collection walk (compile pool, grown by 11).
struct InstrPayload {
    comp *c;
    QVLogger *log;
    InstrList **stack;
    uint32_t depth, capacity;
};

// The record comes back zeroed, so items is null and capacity 0. The array itself is made by the
// first append, and a list that stays empty costs only this record.
InstrList *newList(comp *c)
{
    return static_cast<InstrList *>(qved_alloc(c, c->pool, sizeof(InstrList), QVM_ZERO));
}

void append(comp *c, InstrList *l, Expr *e) { qved_poolAppend(c, l->items, l->count, l->capacity, e, 6u); }

void push(InstrPayload *p, InstrList *l)
{
    qved_poolAppend(p->c, p->stack, p->depth, p->capacity, l, 11u);
}

void pop(InstrPayload *p)
{
    // Depth is unsigned, so popping an empty stack has to leave it at 0; otherwise it would wrap
    // and the depth tests would pass with no list open.
    if (p->depth)
        p->depth--;
}

// A null expression is accepted, so the callers can pass optional parts, such as a DO without
// WHILE or UNTIL, without testing them.
void giveList(comp *c, Expr *e)
{
    if (e)
        e->ilw[0] = newList(c);
}

// ---- allocation walk ----------------------------------------------------------

uint32_t releaseInstrList(Expr *e, visitor *)
{
    e->ilw[0] = nullptr; // the old record goes with the compile pool
    return 0;
}

// Runs after the children's own hooks. A parent hands out lists to its parts once releaseInstrList
// has already cleared their pointers; giving them on the way down would let that hook wipe them
// again.
uint32_t exprInstrLists(Expr *e, visitor *v)
{
    comp *c = static_cast<comp *>(v->payload);
    if (e->kind == VEXAC_ExprCond) {
        giveList(c, e->left.expr);
        giveList(c, e->right.expr);
    } else if (e->kind == VEXAC_ExprSel) {
        for (auto *w = static_cast<WhenNode *>(e->right.ptr); w; w = w->next) {
            giveList(c, w->when.expr);
            giveList(c, static_cast<Expr *>(w->spare));
        }
        giveList(c, e->args.expr);
    }
    return 0;
}

uint32_t stmtInstrLists(Stmt *s, visitor *v)
{
    comp *c = static_cast<comp *>(v->payload);
    if (s->kind == VEXAC_StmtSelect) {
        for (WhenNode *w = s->u.select.whens; w; w = w->next)
            giveList(c, w->when.expr);
    } else if (s->kind == VEXAC_StmtDo) {
        giveList(c, s->u.dos.whileExpr);
        giveList(c, s->u.dos.untilExpr);
    }
    return 0;
}

// ---- collection walk ------------------------------------------------------------

uint32_t skipVisitedExprs(Expr *e, visitor *) { return (e->flags & VEXAC_EXPR_VISITED) ? 1 : 0; }

uint32_t pushExpr(Expr *e, visitor *v)
{
    auto *p = static_cast<InstrPayload *>(v->payload);
    // Opens the expression's own list before its operands are walked, so side effects found below
    // land there and not in the list of the enclosing statement. An expression without a list
    // opens nothing, and its operands add to whichever list is innermost.
    if (InstrList *l = qved_exprInstrs(e)) {
        l->count = 0;
        push(p, l);
        VEXA_LOGF(p->log, 2, VEXA_QV("exprs:push? 0x%08p:%ls"), (void *)l, exprName(e));
    }
    return 0;
}

uint32_t extractInstructions(Expr *e, visitor *v)
{
    auto *p = static_cast<InstrPayload *>(v->payload);
    if (e->flags & VEXAC_EXPR_MARKED)
        return 0;
    // The append comes before the pop below, so an expression with its own list becomes the last
    // entry of that list. For a branch f(g(x)) where both calls have side effects, the branch's
    // list reads g(x), f(g(x)), and the enclosing list receives neither.
    if (qved_ExprHasSideEffect(e) && p->depth) {
        append(p->c, p->stack[p->depth - 1], e);
        VEXA_LOGF(p->log, 3, VEXA_QV("exprs=0x%08p:add 0x%08p %ls"), (void *)p->stack[p->depth - 1],
                  (void *)e, exprName(e));
    }
    if (InstrList *l = qved_exprInstrs(e)) {
        pop(p);
        VEXA_LOGF(p->log, 2, VEXA_QV("exprs=0x%08p:pop? 0x%08p:%ls"), (void *)l, (void *)e,
                  exprName(e));
    }
    return 0;
}

uint32_t pushStmt(Stmt *s, visitor *v)
{
    auto *p = static_cast<InstrPayload *>(v->payload);
    auto *l = qved_stmtInstrs(s);
    // Only the first run makes a statement's list. A later run finds it through ilist and refills
    // the same record, whereas expression lists are made anew by each allocation walk.
    if (!l)
        s->ilist = l = newList(p->c);
    l->count = 0;
    // Clears all slots up to capacity, not just the used ones, so a shorter refill leaves no old
    // expression pointers behind the new count.
    if (l->items)
        std::memset(l->items, 0, sizeof(Expr *) * l->capacity);
    push(p, l);
    VEXA_LOGF(p->log, 2, VEXA_QV("exprs:push 0x%08p:%ls"), (void *)l, enumnameStmtKind(s->kind));
    // The statement's list is already on the stack here, so side effects inside the PUT items are
    // added to it. Walking the items before the push would put them in an outer list or drop them.
    if (s->kind == VEXAC_StmtPut)
        for (ExprList *it = s->u.put.items; it; it = it->next)
            if (it->expr)
                qved_VisitPutItem(it->expr, v);
    return 0;
}

// A PUT statement's items are walked by pushStmt itself.
uint32_t skipPutStmtExprs(Stmt *s, visitor *) { return s->kind == VEXAC_StmtPut ? 0 : 1; }

uint32_t popStmt(Stmt *s, visitor *v)
{
    auto *p = static_cast<InstrPayload *>(v->payload);
    // pushStmt pushes exactly one list for each statement, so this pop needs no condition.
    pop(p);
    VEXA_LOGF(p->log, 2, VEXA_QV("exprs:pop 0x%08p:%ls"), s->ilist, enumnameStmtKind(s->kind));
    return 0;
}

} // namespace

extern "C" {

Stmt *makeStmtInstr(Stmt *list, comp *c)
{
    QVLogger *log = qved_getLogger(c->vexa, VEXA_LOG_HLIR_LOWER);
    VEXA_LOGF(log, 4, VEXA_QV("makeStmtInstr begins"));
    qved_ResetStmtRange(list, nullptr);
    visitor alloc{};
    alloc.exprPre = releaseInstrList;
    alloc.exprPost = exprInstrLists;
    alloc.stmtPost = stmtInstrLists;
    alloc.payload = c;
    // This walk has to finish before the collection starts: pushExpr only looks for lists that
    // exist already, and a conditional part without one would spill its side effects into the
    // enclosing list.
    qved_VisitStmtRange(list, nullptr, &alloc);

    qved_ResetStmtRange(list, nullptr);
    InstrPayload payload{c, log, nullptr, 0, 0};
    visitor collect{};
    collect.exprCustom = skipVisitedExprs;
    collect.exprPre = pushExpr;
    collect.exprPost = extractInstructions;
    collect.stmtPre = pushStmt;
    collect.stmtDescend = skipPutStmtExprs;
    collect.stmtPost = popStmt;
    collect.payload = &payload;
    qved_VisitStmtRange(list, nullptr, &collect);
    VEXA_LOGF(log, 4, VEXA_QV("makeStmtInstr ends"));
    return list;
}

} // extern "C"
