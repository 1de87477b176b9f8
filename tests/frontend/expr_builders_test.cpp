// Expression and statement builders: chained comparisons, small powers,
// constant-list expansion, copies, labels, trace records.
#include <gtest/gtest.h>

#include "builder_env.h"

#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/varlists.h"

using namespace yaldtest;

namespace {

// Drives the expression and statement builders directly, with no source text parsed: a test builds
// nodes by hand, calls the builder under test and checks what comes back, often through the text
// that exprText gives for a tree. The helpers wrap a variable or a literal in an expression, and
// cmp joins two operands just as given, which yields the left-nested trees the builders have to
// reshape. The statement tests further down use the same kind of environment but look at the
// compile context itself: its statement list, label chain, trace records and reported errors.
struct ExprBuilders : ::testing::Test {
    BuilderEnv b;
    Expr *v(const char *name) { return qved_cexpr(&b.c, b.var(name)); }
    Expr *lit(const char *text) { return qved_cexpr(&b.c, b.literal(text)); }
    Expr *cmp(Expr *l, uint32_t op, Expr *r) { return BinaryOp(&b.c, l, op, r); }
};

TEST_F(ExprBuilders, ChainedComparisonsShareTheMiddleOperand)
{
    // a < b < c is read as (a < b) < c.
    Expr *b1 = v("b");
    // The outer compare has another compare as its left operand, and that makes it a chain. It
    // becomes (a<b) and (b<c), with b under both halves. In the expected texts a ! follows each
    // operand that stands in more than one place.
    Expr *e = RelopExpr(&b.c, cmp(cmp(v("a"), VEXAC_ExprLt, b1), VEXAC_ExprLt, v("c")));
    EXPECT_EQ(exprText(e), "[[a<b!] and [b!<c]]");
    EXPECT_EQ(e->left.expr->right.expr, e->right.expr->left.expr) << "one node, evaluated once";

    Expr *four = RelopExpr(&b.c, cmp(cmp(cmp(v("a"), VEXAC_ExprLt, v("b")), VEXAC_ExprLe, v("c")),
                                     VEXAC_ExprGt, v("d")));
    // A chain of three splits into three compares joined from the left, each with its own
    // operator. The two middle operands b and c are shared; the ends a and d are used once.
    EXPECT_EQ(exprText(four), "[[[a<b!] and [b!<=c!]] and [c!>d]]");

    Expr *plain = cmp(BinaryOp(&b.c, v("a"), VEXAC_ExprAdd, v("b")), VEXAC_ExprLt, v("c"));
    // The left operand is an addition, not a compare, so there is no chain and the very same node
    // comes back.
    EXPECT_EQ(RelopExpr(&b.c, plain), plain);
    EXPECT_EQ(exprText(plain), "[[a+b]<c]");
}

TEST_F(ExprBuilders, SmallWholePowersBecomeProductsOfOneBase)
{
    // A power of 3 nests to the right, x*(x*x). An exponent of 1 gives the base itself and 0 the
    // literal 1, while 7 and 10 keep the ** operator.
    struct Case {
        const char *exponent;
        const char *text;
    } cases[] = {
        {"2", "[(x!)*(x!)]"},
        {"3", "[(x!)*[(x!)*(x!)]]"},
        {"1", "x"},
        {"0", "1"},
        {"7", "[x**7]"},
        {"10", "[x**10]"},
    };
    for (const Case &k : cases) {
        Expr *x = v("x");
        x->flags = 0;
        Expr *e = PowerExpr(&b.c, x, VEXAC_ExprPow, lit(k.exponent));
        EXPECT_EQ(exprText(e), k.text) << "x**" << k.exponent;
    }
    // Every factor refers to the same base node: a call is computed once.
    Expr *x = v("x");
    Expr *sq = PowerExpr(&b.c, x, VEXAC_ExprPow, lit("2"));
    // The factors are two wrapper nodes, written (x!) in the texts, and each points at the one
    // base node through u.expr.
    EXPECT_EQ(sq->left.expr->u.expr, x);
    EXPECT_EQ(sq->right.expr->u.expr, x);

    // A base that is not a plain value keeps its power for 0, so that it
    // is still evaluated.
    Expr *call = qved_expr(&b.c, VEXAC_ExprMeth);
    Expr *p0 = PowerExpr(&b.c, call, VEXAC_ExprPow, lit("0"));
    EXPECT_EQ(p0->kind, (uint32_t)VEXAC_ExprBinOp);
    EXPECT_EQ(p0->u.op, (uint32_t)VEXAC_ExprPow);
    // MIN and MAX are never rewritten.
    Expr *mn = PowerExpr(&b.c, v("x"), VEXAC_ExprMin, lit("2"));
    // MIN comes in through the same call with the same operand 2 that unrolls a power, so the
    // exponent alone must not decide the rewrite.
    EXPECT_EQ(mn->u.op, (uint32_t)VEXAC_ExprMin);
}

TEST_F(ExprBuilders, ConstantListsExpandCountsAndNestingWithFreshNodes)
{
    // (1, 2*(3, 4))
    ConsItem *inner = AllocConsList(&b.c, 1, lit("3"));
    inner->next = AllocConsList(&b.c, 1, lit("4"));
    ConsItem *list = AllocConsList(&b.c, 1, lit("1"));
    // The count 2 belongs to the whole inner list, so 3 and 4 repeat as a pair: 3 4 3 4, not 3 3 4
    // 4.
    list->next = AllocConsListNested(&b.c, 2, inner);
    ExprList *flat = ExpandConsList(&b.c, list);
    std::string text;
    std::vector<Expr *> nodes;
    for (ExprList *n = flat; n; n = n->next) {
        text += exprText(n->expr) + " ";
        nodes.push_back(n->expr);
    }
    EXPECT_EQ(text, "1 3 4 3 4 ");
    // With five nodes in the order 1 3 4 3 4, indexes 1 and 3 are the two occurrences of the value
    // 3.
    EXPECT_NE(nodes[1], nodes[3]) << "a repeated value is a copy";
    EXPECT_EQ(nodes[1]->u.sym, nodes[3]->u.sym);
    FreeConsList(&b.c, list);
}

TEST_F(ExprBuilders, CloneCopiesOperatorTreesAndSharesOtherKinds)
{
    Expr *e = UnaryOp(&b.c, VEXAC_ExprMinus, BinaryOp(&b.c, v("a"), VEXAC_ExprMult, lit("2")));
    Expr *copy = CloneExpr(&b.c, e);
    EXPECT_NE(copy, e);
    // The copy goes below the top node: the multiplication under the minus is a new node too.
    EXPECT_NE(copy->left.expr, e->left.expr);
    EXPECT_EQ(exprText(copy), "-[a*2]");
    Expr *call = qved_expr(&b.c, VEXAC_ExprFunc);
    // A function call comes back as the same node, so a caller that changes the result of
    // CloneExpr may be changing the original.
    EXPECT_EQ(CloneExpr(&b.c, call), call);
}

TEST_F(ExprBuilders, AttributeNamesKeepQuotesAround)
{
    QVChar buf[64];
    std::u32string plain = qv("attr"), quoted = qv("\"my attr\"");
    int64_t n = createGetSetName(buf, 64, "get_", (const QVChar *)plain.c_str(), 4);
    EXPECT_EQ(narrow(buf, n), "get_attr");
    // The prefix goes inside the opening quote, so the result is still one quoted name. The length
    // passed is 9: seven characters and both quotes.
    n = createGetSetName(buf, 64, "set_", (const QVChar *)quoted.c_str(), (int64_t)quoted.size());
    EXPECT_EQ(narrow(buf, n), "\"set_my attr\"");
    // A capacity of 6 leaves room for five characters and the NUL. The returned count leaves the
    // NUL out.
    n = createGetSetName(buf, 6, "get_", (const QVChar *)plain.c_str(), 4);
    EXPECT_EQ(n, 5) << "cut to the capacity, NUL included";
}

TEST_F(ExprBuilders, ObjectsAndTables)
{
    Sym *o = b.var("o");
    EXPECT_FALSE(qved_validObject(o));
    o->type = VEXA_TypeObj;
    o->info = o;
    EXPECT_FALSE(qved_validObject(o)) << "not declared";
    // The object type and a non-null info are not enough; this flag is what makes the object count
    // as declared.
    o->flags |= VEXA_SYMF_IMPLDEF;
    EXPECT_TRUE(qved_validObject(o));

    ArgNode *arg = AllocArg(&b.c);
    Sym *t = b.var("t");
    arg->expr = qved_cexpr(&b.c, t);
    EXPECT_EQ(qved_GetTable(arg), nullptr);
    t->type = VEXA_TypeTable;
    arg->expr = qved_cexpr(&b.c, t);
    EXPECT_EQ(qved_GetTable(arg), t);
}

struct StmtBuilders : ::testing::Test {
    BuilderEnv b;
};

TEST_F(StmtBuilders, TopLevelListAndLastStatements)
{
    Stmt *a = AllocStmt(&b.c, VEXAC_StmtAssign);
    Stmt *n = AllocStmt(&b.c, VEXAC_StmtNull);
    // The two statements are linked by hand because qved_stmtTree takes a whole chain. The next
    // append must land behind n, the end of that chain, not behind a.
    a->next = n;
    n->prev = a;
    qved_stmtTree(&b.c, a);
    Stmt *p = AllocStmt(&b.c, VEXAC_StmtPut);
    qved_stmtTree(&b.c, p);
    EXPECT_EQ(b.c.head, a);
    EXPECT_EQ(n->next, p);
    EXPECT_EQ(p->prev, n);
    EXPECT_EQ(b.c.tail, p);
    EXPECT_EQ(a->line, 7);
    EXPECT_EQ(qved_lastStmt2(a), p);
    p->kind = VEXAC_StmtNull;
    // Null statements at the end are passed over. Once p is one as well, both p and n are skipped
    // and a is the last real statement.
    EXPECT_EQ(qved_lastStmt2(a), a);
    EXPECT_EQ(Block(&b.c, nullptr), nullptr);
    Stmt *d = Block(&b.c, a);
    EXPECT_TRUE(d->flags & VEXAC_STMT_DOWRAP);
    EXPECT_EQ(d->u.dos.body, a);
}

TEST_F(StmtBuilders, EndLabelsMatchTheChainInForceWhenTheBlockBegan)
{
    MethodRec m{};
    b.c.curMethod = &m;
    std::u32string outer = qv("Outer"), inner = qv("inner");
    InternedName *o = qved_enl(&b.c, (const QVChar *)outer.c_str(), 5);
    EXPECT_EQ(qved_enl(&b.c, (const QVChar *)U"OUTER", 5), o) << "interned without regard to case";
    LabelStmt(&b.c, o);
    // The chain is saved between the two LabelStmt calls, so it holds Outer but not inner, as at
    // the start of a block.
    InternedName *chainAtDo = m.labels;
    LabelStmt(&b.c, qved_enl(&b.c, (const QVChar *)inner.c_str(), 5));

    CheckEndLabel(&b.c, chainAtDo, (const QVChar *)U"outer", 5);
    EXPECT_TRUE(b.codes().empty());
    // By now inner is a label of the method, but it came after the saved chain and so does not
    // match.
    CheckEndLabel(&b.c, chainAtDo, (const QVChar *)inner.c_str(), 5);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff257u});
    EXPECT_TRUE(b.semerr());
}

TEST_F(StmtBuilders, ShortStringLiteralIsRefused)
{
    EnforceLiteralStringLength(&b.c, 2);
    EXPECT_TRUE(b.codes().empty());
    EnforceLiteralStringLength(&b.c, 1);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff3d8u);
    EXPECT_EQ(errs[0].args[0], "7");
    EXPECT_TRUE(b.semerr());
}

TEST_F(StmtBuilders, TraceRecordsOnlyWithTrace)
{
    Stmt *s = AllocStmt(&b.c, VEXAC_StmtAssign);
    TraceStmt(&b.c, s);
    EXPECT_EQ(b.c.traces, nullptr);
    EXPECT_FALSE(s->flags & VEXAC_STMT_TRACE);

    b.env.vexa()->parmFlags[VEXA_PF_TRACE_BYTE] |= VEXA_PF_TRACE_BIT;
    std::u32string src = qv("x = 1; y = 2;");
    ParseState ps{};
    // The first seven characters are "x = 1; ", so the current token is the y. A trace record
    // takes the text from tracePos up to the token, then moves tracePos there for the next record.
    ps.tokText = (QVChar *)src.data() + 7;
    b.c.ps = &ps;
    b.c.tracePos = (const QVChar *)src.data();
    TraceStmt(&b.c, s);
    ASSERT_NE(b.c.traces, nullptr);
    EXPECT_EQ(s->trace, b.c.traces);
    EXPECT_TRUE(s->flags & VEXAC_STMT_TRACE);
    EXPECT_EQ(narrow(s->trace->source->text, s->trace->source->length), "x = 1; ");
    EXPECT_EQ(s->trace->flags, 0u);
    EXPECT_EQ(b.c.tracePos, ps.tokText);

    Stmt *m = AllocStmt(&b.c, VEXAC_StmtMethod);
    TraceStmt(&b.c, m);
    EXPECT_EQ(m->trace->flags, 1u) << "a method statement";
    TraceMark(&b.c);
    EXPECT_NE(b.c.traces, m->trace);
    // ps is local to this test while the context belongs to the fixture, so the pointer is cleared
    // before ps goes away.
    b.c.ps = nullptr;
}

} // namespace
