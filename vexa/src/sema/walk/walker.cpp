// The tree walker: visiting one node, the children of each statement and
// expression kind in their fixed order, nested statement lists behind a
// sentinel, and the flag-clearing walk.
#include "sema/walk/walk.h"

#include "host/names/names.h"

namespace {

// Visiting one node, for statements and expressions alike.  The visitor's
// current and previous fields show, during callbacks, the node and its
// enclosing node of the same sort; on return they show what they showed
// before.
template <class Node, class Fn>
void visitNode(pv *p, Node *n, Node *visitor::*cur, Node *visitor::*prev, Fn visitor::*custom,
               Fn visitor::*pre, Fn visitor::*descend, Fn visitor::*post, bool mark,
               uint32_t visitedFlag, void (*traverse)(pv *, Node *))
{
    // Optional children arrive here unchecked from the traversals, such as an absent else value or
    // loop bound, so null must return before any field is touched.
    if (!n)
        return;
    visitor *v = p->v;
    // The outer previous node lives only in this local while the visit runs. With cur=A and
    // prev=P, visiting B shows cur=B and prev=A; afterwards cur comes back from prev, and P comes
    // from here.
    Node *keptPrev = v->*prev;
    v->*prev = v->*cur;
    v->*cur = n;
    // A handled node skips its children and the post-action, yet still falls through to the
    // restore and the marking below.
    if (!(v->*custom && (v->*custom)(n, v))) {
        if (v->*pre)
            (v->*pre)(n, v);
        // With no descend test the children are walked. The post-action runs whether or not they
        // were.
        if (!(v->*descend) || (v->*descend)(n, v))
            traverse(p, n);
        if (v->*post)
            (v->*post)(n, v);
    }
    v->*cur = v->*prev;
    v->*prev = keptPrev;
    // The flag is set only after all callbacks, so they see its value from before this visit. The
    // walker never tests the flag to skip a node: a node reachable by two paths is visited twice
    // unless a callback declines it. The node must also outlive its own callbacks, since it is
    // written here.
    if (mark)
        n->flags |= visitedFlag;
}

void traverseStmt(pv *p, Stmt *s);
void traverseExpr(pv *p, Expr *e);

void visitStmtMarking(pv *p, Stmt *s)
{
    visitNode(p, s, &visitor::curStmt, &visitor::prevStmt, &visitor::stmtCustom, &visitor::stmtPre,
              &visitor::stmtDescend, &visitor::stmtPost, true, VEXAC_STMT_VISITED, traverseStmt);
}

void visitExprMarking(pv *p, Expr *e)
{
    visitNode(p, e, &visitor::curExpr, &visitor::prevExpr, &visitor::exprCustom, &visitor::exprPre,
              &visitor::exprDescend, &visitor::exprPost, true, VEXAC_EXPR_VISITED, traverseExpr);
}

void visitStmtSilent(pv *p, Stmt *s)
{
    visitNode(p, s, &visitor::curStmt, &visitor::prevStmt, &visitor::stmtCustom, &visitor::stmtPre,
              &visitor::stmtDescend, &visitor::stmtPost, false, 0, traverseStmt);
}

void visitExprSilent(pv *p, Expr *e)
{
    visitNode(p, e, &visitor::curExpr, &visitor::prevExpr, &visitor::exprCustom, &visitor::exprPre,
              &visitor::exprDescend, &visitor::exprPost, false, 0, traverseExpr);
}

// A nested list behind a sentinel Null statement, so that a callback may
// insert before any statement of the list, the first included; the owning
// field then gets the list's new first statement.
void walkList(pv *p, Stmt **owner)
{
    // An empty list has no statement whose prev could point at the sentinel, so it is left alone
    // and the owner stays null.
    if (!*owner)
        return;
    Stmt sentinel{};
    sentinel.kind = VEXAC_StmtNull;
    Stmt *first = *owner;
    Stmt *keptPrev = first->prev;
    sentinel.next = first;
    sentinel.prev = keptPrev;
    first->prev = &sentinel;
    // The next pointer is read after the visit, so what a callback links behind s is visited too,
    // while what it links before s is not. With A, B and a callback at A that prepends X and
    // appends Y, the walk visits A, Y, B and the owner gets X.
    for (Stmt *s = sentinel.next; s;) {
        p->visitStmt(p, s);
        s = s->next;
    }
    // The sentinel is a local, so the list must stop pointing at it before the return. The head is
    // null if callbacks unlinked every statement.
    Stmt *head = sentinel.next;
    if (head) {
        head->prev = keptPrev;
        if (keptPrev)
            keptPrev->next = head;
    }
    *owner = head;
}

void walkArgs(pv *p, ArgNode *a)
{
    for (; a; a = a->next)
        p->visitExpr(p, a->expr);
}

void walkPutItem(pv *p, Expr *item)
{
    // In a loop item this link is the finish expression and its own putClose is the start
    // expression; otherwise it is the plain format, visited before the item, or null.
    Expr *format = item->putClose;
    if (format && format->putClose) {
        // The loop opens before the element is read: the element, an
        // argument of the open call too, is passed over there.
        const uint32_t seen = item->flags & VEXAC_EXPR_VISITED;
        // Only a callback that tests this bit passes the element over; the walker itself does not
        // look at it.
        item->flags |= VEXAC_EXPR_VISITED;
        p->visitExpr(p, format->putClose);
        // Puts back just this one bit, so that the item's own visit next sees its earlier state
        // even if the start expression's walk marked it. Other flags set meanwhile are kept.
        item->flags = (item->flags & ~VEXAC_EXPR_VISITED) | seen;
        p->visitExpr(p, item);
        p->visitExpr(p, format);
    } else {
        p->visitExpr(p, format);
        p->visitExpr(p, item);
    }
}

void traverseStmt(pv *p, Stmt *s)
{
    StmtPayload &u = s->u;
    switch (s->kind) {
    // These kinds must be listed although they do nothing, because the default case would read
    // their payload as the two array expressions.
    case VEXAC_StmtNull: case VEXAC_StmtLabel: case VEXAC_StmtGoto: case VEXAC_StmtContinue:
    case VEXAC_StmtTrapNull: case VEXAC_StmtLeave: case VEXAC_StmtStatusCheck:
    case VEXAC_StmtStop: case VEXAC_StmtRollback: case VEXAC_StmtCommit: case VEXAC_StmtSyncFP:
    case VEXAC_StmtThread: case VEXAC_StmtObjIniTerm:
        break;
    case VEXAC_StmtIf:
        p->visitExpr(p, u.ifs.cond);
        walkList(p, &u.ifs.thenList);
        walkList(p, &u.ifs.elseList);
        break;
    case VEXAC_StmtAssign: p->visitExpr(p, u.assign.value); break;
    case VEXAC_StmtPut:
        // Null entries are skipped here since walkPutItem reads the item's fields before any null
        // check.
        for (ExprList *it = u.put.items; it; it = it->next)
            if (it->expr)
                walkPutItem(p, it->expr);
        break;
    case VEXAC_StmtDo:
        // The index is a symbol; the loop parts and the body follow it.
        p->visitExpr(p, u.dos.start);
        p->visitExpr(p, u.dos.to);
        p->visitExpr(p, u.dos.by);
        p->visitExpr(p, u.dos.untilExpr);
        p->visitExpr(p, u.dos.whileExpr);
        walkList(p, &u.dos.body);
        break;
    case VEXAC_StmtReturn: p->visitExpr(p, u.ret.value); break;
    case VEXAC_StmtVoid: p->visitExpr(p, u.voids.expr); break;
    case VEXAC_StmtSelect:
        p->visitExpr(p, u.select.selector);
        // Each branch passes the address of its own list field, so a statement inserted at the top
        // of one branch becomes the head of that branch only.
        for (WhenNode *w = u.select.whens; w; w = w->next) {
            p->visitExpr(p, w->when.expr);
            walkList(p, &w->stmts);
        }
        walkList(p, &u.select.otherwise);
        break;
    case VEXAC_StmtMethod: case VEXAC_StmtPrologue: case VEXAC_StmtEpilogue:
        walkList(p, &u.method.first);
        break;
    case VEXAC_StmtCall: walkArgs(p, u.call.args); break;
    case VEXAC_StmtOutput: walkArgs(p, u.output.tables); break;
    case VEXAC_StmtArrayAssign:
        // The form decides how the untyped source pointer is read: 1 means a single expression,
        // any other value a list. Either way the source is visited before the target.
        if (u.arrayAssign.form == 1) {
            p->visitExpr(p, static_cast<Expr *>(u.arrayAssign.source));
        } else {
            for (auto *l = static_cast<ExprList *>(u.arrayAssign.source); l; l = l->next)
                if (l->expr)
                    p->visitExpr(p, l->expr);
        }
        p->visitExpr(p, u.arrayAssign.target);
        break;
    case VEXAC_StmtPSubstr:
        p->visitExpr(p, u.psubstr.value);
        walkArgs(p, u.psubstr.args);
        break;
    // Any kind without a case lands here, so a new kind with a different payload needs its own
    // case.
    default:
        p->visitExpr(p, u.array.value);
        p->visitExpr(p, u.array.element);
        break;
    }
}

void traverseExpr(pv *p, Expr *e)
{
    switch (e->kind) {
    case VEXAC_ExprScalar: case VEXAC_ExprFormat: case VEXAC_ExprConsList: break;
    case VEXAC_ExprUnOp: p->visitExpr(p, e->left.expr); break;
    case VEXAC_ExprBinOp:
        p->visitExpr(p, e->left.expr);
        p->visitExpr(p, e->right.expr);
        break;
    case VEXAC_ExprParen: case VEXAC_ExprConvert: p->visitExpr(p, e->u.expr); break;
    case VEXAC_ExprFunc:
        if (e->u.func)
            walkArgs(p, e->u.func->args);
        break;
    case VEXAC_ExprMeth: case VEXAC_ExprThread: case VEXAC_ExprNew:
        walkArgs(p, static_cast<ArgNode *>(e->args.ptr));
        break;
    case VEXAC_ExprDelete:
        if (e->left.sym)
            walkArgs(p, static_cast<ArgNode *>(e->args.ptr));
        break;
    case VEXAC_ExprIn:
        // The list members come before the tested operand: for x in (1, 2) the order is 1, 2, x.
        for (ExprList *l = e->right.list; l; l = l->next)
            if (l->expr)
                p->visitExpr(p, l->expr);
        p->visitExpr(p, e->left.expr);
        break;
    case VEXAC_ExprCond:
        p->visitExpr(p, e->u.expr);
        p->visitExpr(p, e->left.expr);
        p->visitExpr(p, e->right.expr);
        break;
    case VEXAC_ExprSel:
        p->visitExpr(p, e->left.expr);
        // Within each branch the when value precedes the expression held in spare; the otherwise
        // expression comes last, after all branches.
        for (auto *w = static_cast<WhenNode *>(e->right.ptr); w; w = w->next) {
            p->visitExpr(p, w->when.expr);
            p->visitExpr(p, static_cast<Expr *>(w->spare));
        }
        p->visitExpr(p, e->args.expr);
        break;
    default:
        // An array reference: the value stored into the element, then the
        // subscripts.
        p->visitExpr(p, e->right.expr);
        for (ExprList *l = e->left.list; l; l = l->next)
            if (l->expr)
                p->visitExpr(p, l->expr);
        break;
    }
}

pv markingWalk(visitor *v) { return pv{v, visitStmtMarking, visitExprMarking}; }

uint32_t ResetStmtFlags(Stmt *s, visitor *v)
{
    s->flags &= ~static_cast<const uint32_t *>(v->payload)[0];
    return 0;
}

uint32_t ResetExprFlags(Expr *e, visitor *v)
{
    e->flags &= ~static_cast<const uint32_t *>(v->payload)[1];
    return 0;
}

} // namespace

extern "C" {

void qved_VisitStmt(Stmt *s, visitor *v)
{
    pv p = markingWalk(v);
    p.visitStmt(&p, s);
}

void qved_VisitExprSilent(Expr *e, visitor *v)
{
    // Children are visited through the same pv, so the silent mode holds for the whole subtree.
    pv p{v, visitStmtSilent, visitExprSilent};
    p.visitExpr(&p, e);
}

void qved_VisitPutItem(Expr *item, visitor *v)
{
    pv p = markingWalk(v);
    walkPutItem(&p, item);
}

void qved_VisitExpr(Expr *e, visitor *v)
{
    pv p = markingWalk(v);
    p.visitExpr(&p, e);
}

// Children go to the caller's operations. The list sentinel and the temporary PUT bit last only
// while an operation runs, so one that merely queues a child finds neither later.
void qved_TraverseStmt(pv *p, Stmt *s) { traverseStmt(p, s); }

void qved_TraverseExpr(pv *p, Expr *e) { traverseExpr(p, e); }

void qved_VisitStmtRange(Stmt *first, Stmt *end, visitor *v)
{
    // No sentinel is placed here, so a callback that prepends to the first statement relies on its
    // existing predecessor, and the caller's pointer to first is not updated.
    for (Stmt *s = first; s && s != end; s = s->next)
        qved_VisitStmt(s, v);
}

void qved_ClearFlagsInStmt(Stmt *s, const uint32_t masks[2])
{
    visitor v{};
    v.stmtPost = ResetStmtFlags;
    v.exprPost = ResetExprFlags;
    v.payload = const_cast<uint32_t *>(masks);
    // The silent walk is required: a marking walk would set VISITED again right after the
    // post-action cleared it. The visitor has no descend test, so nested nodes are all reached.
    pv p{&v, visitStmtSilent, visitExprSilent};
    p.visitStmt(&p, s);
}

void qved_ClearFlagsInStmtRange(Stmt *first, Stmt *end, const uint32_t masks[2])
{
    for (Stmt *s = first; s && s != end; s = s->next)
        qved_ClearFlagsInStmt(s, masks);
}

void qved_ResetStmtRange(Stmt *first, Stmt *end)
{
    const uint32_t masks[2] = {VEXAC_STMT_VISITED | VEXAC_STMT_MARKED,
                               VEXAC_EXPR_VISITED | VEXAC_EXPR_MARKED};
    qved_ClearFlagsInStmtRange(first, end, masks);
}

void qved_UnvisitStmtRange(Stmt *first, Stmt *end)
{
    const uint32_t masks[2] = {VEXAC_STMT_VISITED, VEXAC_EXPR_VISITED};
    qved_ClearFlagsInStmtRange(first, end, masks);
}

// A null expression is named as kind 0.
const QVChar *exprName(const Expr *e) { return enumnameExprKind(e ? e->kind : 0); }

} // extern "C"
