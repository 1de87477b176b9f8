// The tree walker on parsed programs: child order, callbacks, marks,
// insertion into nested lists, and clearing of the marks.
#include <string>

#include <gtest/gtest.h>

#include "sema_env.h"

#include "sema/walk/walk.h"

namespace {

using namespace yaldtest;

struct Trace {
    std::string order;
};

// A scalar shows its symbol's name and any other node the name of its kind, so "a + b" reads
// "VEXAC_ExprBinOp a b" in a trace.
std::string label(const Expr *e)
{
    if (e->kind == VEXAC_ExprScalar)
        return symName(e->u.sym);
    return u8(exprName(e));
}

// Returning 0 lets the walk go on, as in all the pre and post callbacks here.
uint32_t recordExpr(Expr *e, visitor *v)
{
    static_cast<Trace *>(v->payload)->order += label(e) + " ";
    return 0;
}

uint32_t recordStmt(Stmt *s, visitor *v)
{
    static_cast<Trace *>(v->payload)->order += "<" + u8(enumnameStmtKind(s->kind)) + "> ";
    return 0;
}

// Walks from first to the end of its list, since a null end sets no limit. Callbacks left null by
// v{} are simply not called. The walk leaves its visited marks on the nodes.
std::string preOrder(Stmt *first, bool statements = false)
{
    Trace t;
    visitor v{};
    v.exprPre = recordExpr;
    if (statements)
        v.stmtPre = recordStmt;
    v.payload = &t;
    qved_VisitStmtRange(first, nullptr, &v);
    return t.order;
}

TEST(Walker, ChildrenInTheirFixedOrder)
{
    struct Order {
        const char *body;
        const char *visits;
    };
    // A node comes before its operands, and parentheses count as nodes. The target of an
    // assignment does not reach exprPre: "y = t" adds only "t".
    const Order cases[] = {
        {"if c then y = t; else y = e;", "c t e "},
        {"x = l + r * q;", "VEXAC_ExprBinOp l VEXAC_ExprBinOp r q "},
        {"select (sel); when (w1) y = r1; otherwise y = r2; end;",
         "VEXAC_ExprParen sel VEXAC_ExprParen w1 r1 r2 "},
        {"x = if c then t else e;", "VEXAC_ExprCond c t e "},
    };
    for (const Order &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun("", k.body)) << k.body;
        EXPECT_EQ(preOrder(p.body()), k.visits) << k.body;
    }
    // A loop reaches its UNTIL condition before its WHILE condition (the
    // language writes only one of them, later passes may add the other).
    Program p;
    ASSERT_TRUE(p.parseRun("", "do i = s1 to s2 by s3 while (w); y = b; end;"));
    Stmt *loop = p.body();
    ASSERT_EQ(loop->kind, (uint32_t)VEXAC_StmtDo);
    // Attached directly as a scalar, so it shows as a bare "u", while the parsed WHILE condition
    // comes with its parenthesis node.
    loop->u.dos.untilExpr = qved_newScalar(p.c, symIn(VEXAC_GLOBALSCOPE(p.c), "u", VEXA_SymVar, VEXA_TypeDouble), 1, nullptr);
    EXPECT_EQ(preOrder(loop), "s1 s2 s3 u VEXAC_ExprParen w b ");
}

// Returning 1 tells the walker that the node is dealt with, so neither exprPre nor the operands
// follow; 0 leaves the node to the normal walk.
uint32_t handleBinOp(Expr *e, visitor *) { return e->kind == VEXAC_ExprBinOp ? 1 : 0; }

TEST(Walker, CustomVisitHandlesTheNodeAlone)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "x = a + b;"));
    Stmt *s = p.body();
    Trace t;
    visitor v{};
    v.exprCustom = handleBinOp;
    v.exprPre = recordExpr;
    v.payload = &t;
    qved_VisitStmt(s, &v);
    Expr *sum = s->u.assign.value;
    EXPECT_EQ(t.order, "");
    // The walker marks the handled node itself, but its operands stay unmarked because nothing
    // went down to them.
    EXPECT_TRUE(sum->flags & VEXAC_EXPR_VISITED);
    EXPECT_FALSE(sum->left.expr->flags & VEXAC_EXPR_VISITED);
    EXPECT_FALSE(sum->right.expr->flags & VEXAC_EXPR_VISITED);
    EXPECT_TRUE(s->flags & VEXAC_STMT_VISITED);
}

// Here 0 means "stay out of the children", the reverse of exprCustom, where 0 means "carry on".
uint32_t noDescentIntoIf(Stmt *s, visitor *) { return s->kind == VEXAC_StmtIf ? 0 : 1; }

TEST(Walker, DescendTestKeepsChildrenUnvisited)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "if c then y = 1; else y = 2;"));
    Stmt *s = p.body();
    Trace t;
    visitor v{};
    v.stmtDescend = noDescentIntoIf;
    v.stmtPre = recordStmt;
    v.stmtPost = recordStmt;
    v.exprPre = recordExpr;
    v.payload = &t;
    qved_VisitStmt(s, &v);
    // The statement appears twice because its pre and post callbacks both run even when the
    // descent is refused.
    EXPECT_EQ(t.order, "<VEXAC_StmtIf> <VEXAC_StmtIf> ");
    EXPECT_FALSE(s->u.ifs.cond->flags & VEXAC_EXPR_VISITED);
    EXPECT_FALSE(s->u.ifs.thenList->flags & VEXAC_STMT_VISITED);
}

// Inserts a Null statement before the first Assign statement it meets.
uint32_t insertBefore(Stmt *s, visitor *v)
{
    auto *done = static_cast<bool *>(v->payload);
    // There is only one node to insert, so a second insertion would overwrite a node already
    // linked into the tree.
    if (s->kind != VEXAC_StmtAssign || *done)
        return 0;
    *done = true;
    // Static, because the tree still points at the node after the callback returns.
    static Stmt inserted;
    inserted = Stmt{};
    inserted.kind = VEXAC_StmtNull;
    inserted.prev = s->prev;
    inserted.next = s;
    // Here s is the first statement of its list, yet prev is used without a null test. This works
    // only if the walker gives that statement a predecessor during the walk and takes the
    // predecessor's next as the new start of the list.
    s->prev->next = &inserted;
    s->prev = &inserted;
    return 0;
}

TEST(Walker, InsertionBeforeTheFirstStatementOfANestedList)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "if c then do; y = 1; end;"));
    Stmt *ifs = p.body();
    // The THEN part is itself a Do statement around the written one, so two steps through dos.body
    // lead to the assignment.
    Stmt *block = ifs->u.ifs.thenList->u.dos.body; // inside the THEN's own block
    ASSERT_EQ(block->kind, (uint32_t)VEXAC_StmtDo);
    Stmt *assign = block->u.dos.body;
    bool done = false;
    visitor v{};
    v.stmtPre = insertBefore;
    v.payload = &done;
    qved_VisitStmt(ifs, &v);
    ASSERT_TRUE(done);
    EXPECT_EQ(block->u.dos.body->kind, (uint32_t)VEXAC_StmtNull) << "the list starts with it";
    EXPECT_EQ(block->u.dos.body->next, assign);
    // After the walk the new first statement must have no predecessor left.
    EXPECT_EQ(block->u.dos.body->prev, nullptr);
    EXPECT_EQ(assign->prev, block->u.dos.body);
}

TEST(Walker, RangesStopAtTheirEnd)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "a = 1; b = 2; c = 3;"));
    Stmt *first = p.body();
    Trace t;
    visitor v{};
    v.stmtPre = recordStmt;
    v.payload = &t;
    qved_VisitStmtRange(first, first, &v);
    EXPECT_EQ(t.order, "") << "first equal to end visits nothing";
    // The end is exclusive: with the third statement as end, only the first two are visited.
    qved_VisitStmtRange(first, first->next->next, &v);
    EXPECT_EQ(t.order, "<VEXAC_StmtAssign> <VEXAC_StmtAssign> ");
    EXPECT_FALSE(first->next->next->flags & VEXAC_STMT_VISITED);
    // The first two statements already carry marks from the last walk, and this one must still get
    // past them to the third.
    qved_VisitStmtRange(first, nullptr, &v);
    EXPECT_TRUE(first->next->next->flags & VEXAC_STMT_VISITED);
}

TEST(Walker, VisitorShowsEnclosingNodesAndIsRestored)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "x = a + b;"));
    struct Seen {
        std::string pairs;
    } seen;
    visitor v{};
    v.exprPre = [](Expr *e, visitor *w) -> uint32_t {
        auto *s = static_cast<Seen *>(w->payload);
        // prevExpr is the enclosing expression, not the one visited before: for b it is the sum,
        // not a.
        s->pairs += label(e) + "<" + (w->prevExpr ? label(w->prevExpr) : "-") + "> ";
        return 0;
    };
    v.payload = &seen;
    qved_VisitStmt(p.body(), &v);
    EXPECT_EQ(seen.pairs, "VEXAC_ExprBinOp<-> a<VEXAC_ExprBinOp> b<VEXAC_ExprBinOp> ");
    EXPECT_EQ(v.curExpr, nullptr);
    EXPECT_EQ(v.prevExpr, nullptr);
    EXPECT_EQ(v.curStmt, nullptr);
}

TEST(Walker, ResetClearsOnlyTheWalkMarks)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "if c then y = a + 1;"));
    Stmt *s = p.body();
    visitor v{};
    // With no callbacks at all, a walk still sets the visited marks.
    qved_VisitStmtRange(s, nullptr, &v);
    Stmt *assign = s->u.ifs.thenList->u.dos.body;
    Expr *sum = assign->u.assign.value;
    // One walk mark and one lasting property are set on each node, to show that the reset tells
    // them apart. It must also reach down to the sum nested inside the THEN part.
    sum->flags |= VEXAC_EXPR_MARKED | VEXAC_EXPR_NOTNULL;
    s->flags |= VEXAC_STMT_MARKED | VEXAC_STMT_GENERATED;
    ASSERT_TRUE(sum->flags & VEXAC_EXPR_VISITED);
    qved_ResetStmtRange(s, nullptr);
    EXPECT_EQ(sum->flags & (VEXAC_EXPR_VISITED | VEXAC_EXPR_MARKED), 0u);
    EXPECT_TRUE(sum->flags & VEXAC_EXPR_NOTNULL);
    EXPECT_EQ(s->flags & (VEXAC_STMT_VISITED | VEXAC_STMT_MARKED), 0u);
    EXPECT_TRUE(s->flags & VEXAC_STMT_GENERATED);
    EXPECT_FALSE(assign->flags & VEXAC_STMT_VISITED);

    qved_VisitStmtRange(s, nullptr, &v);
    sum->flags |= VEXAC_EXPR_MARKED;
    // Unvisit is the narrower of the two: it clears the visited mark and leaves MARKED, which a
    // reset would clear as well.
    qved_UnvisitStmtRange(s, nullptr);
    EXPECT_FALSE(sum->flags & VEXAC_EXPR_VISITED);
    EXPECT_TRUE(sum->flags & VEXAC_EXPR_MARKED);
}

TEST(Walker, NodesWithoutChildrenAreStillVisited)
{
    Program p;
    ASSERT_TRUE(p.parseRun("", "x = 1;"));
    // These nodes are built by hand with only their kind and link set, so all their child pointers
    // are null.
    Stmt thread{};
    thread.kind = VEXAC_StmtThread;
    Stmt term{};
    term.kind = VEXAC_StmtObjIniTerm;
    thread.next = &term;
    Trace t;
    visitor v{};
    v.stmtPre = recordStmt;
    v.payload = &t;
    qved_VisitStmtRange(&thread, nullptr, &v);
    EXPECT_EQ(t.order, "<VEXAC_StmtThread> <VEXAC_StmtObjIniTerm> ");
    EXPECT_TRUE(thread.flags & VEXAC_STMT_VISITED);
    EXPECT_TRUE(term.flags & VEXAC_STMT_VISITED);
    Expr cons{};
    cons.kind = VEXAC_ExprConsList;
    qved_VisitExpr(&cons, &v);
    EXPECT_TRUE(cons.flags & VEXAC_EXPR_VISITED);
}

} // namespace
