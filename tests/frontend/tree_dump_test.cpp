// The tree dumper prints statements and expressions as indented text.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "frontend/scan/literals.h"
#include "frontend/tree_dump.h"
#include "host/names/names.h"

namespace {

using namespace yaldtest;

// The output callback of the dumper: ctx is the std::string to extend, and the length is passed
// along, so the text need not end in a null character.
void collect(void *ctx, const char *text, size_t len)
{
    static_cast<std::string *>(ctx)->append(text, len);
}

struct Builder {
    CompEnv env;

    // Zeroed memory matters to the expected texts: a clause that a test does not set is null and
    // prints no heading, and a type left at 0 prints no type.
    template <class T>
    T *node()
    {
        return static_cast<T *>(env.compPool->ops->Alloc(env.compPool, sizeof(T), QVM_ZERO));
    }
    Sym *var(const char *name)
    {
        return symIn(env.global(), name, VEXA_SymVar, VEXA_TypeDouble);
    }
    Expr *scalar(Sym *s) { return qved_scalarExprOf(env.c, s); }
    Expr *lit(const char *text)
    {
        std::u32string t = q(text);
        return LiteralExpression(env.c, reinterpret_cast<const QVChar *>(t.c_str()),
                                 VEXA_TypeDouble, 0);
    }
    // Leaves the type at 0. A test that wants ": Double" after the operator sets it itself, as the
    // assignment in StatementsAndExpressions does and its Gt condition does not.
    Expr *bin(uint32_t op, Expr *l, Expr *r)
    {
        Expr *e = node<Expr>();
        e->kind = VEXAC_ExprBinOp;
        e->u.op = op;
        e->left.expr = l;
        e->right.expr = r;
        return e;
    }
    Stmt *stmt(uint32_t kind, int32_t line)
    {
        Stmt *s = node<Stmt>();
        s->kind = kind;
        s->line = line;
        return s;
    }
    // Sets the links in both directions and returns the head. It overwrites a->next, so a longer
    // list has to be linked pair by pair.
    static Stmt *chain(Stmt *a, Stmt *b)
    {
        a->next = b;
        b->prev = a;
        return a;
    }
    std::string dump(const Stmt *s)
    {
        std::string out;
        qved_dumpStmtList(s, 0, collect, &out);
        return out;
    }
};

TEST(TreeDump, StatementsAndExpressions)
{
    Builder b;
    Sym *x = b.var("x");
    Stmt *assign = b.stmt(VEXAC_StmtAssign, 2);
    assign->u.assign.target = x;
    assign->u.assign.value = b.bin(VEXAC_ExprAdd, b.scalar(x), b.lit("1"));
    assign->u.assign.value->type = VEXA_TypeDouble;

    Stmt *inner = b.stmt(VEXAC_StmtStop, 4);
    Stmt *iff = b.stmt(VEXAC_StmtIf, 3);
    iff->u.ifs.cond = b.bin(VEXAC_ExprGt, b.scalar(x), b.lit("10"));
    iff->u.ifs.thenList = inner;
    // The flag appears as the word TRACE after the line number in the expected text.
    iff->flags = VEXAC_STMT_TRACE;
    Builder::chain(assign, iff);

    // The two chained statements both start at column 0, while each level of nesting adds two
    // spaces, for headings such as "cond:" as well as for the nodes below them.
    EXPECT_EQ(b.dump(assign),
              "Assign line 2 x\n"
              "  BinOp Add: Double\n"
              "    Scalar x: Double\n"
              "    Scalar 1 literal: Double\n"
              "If line 3 TRACE\n"
              "  cond:\n"
              "    BinOp Gt\n"
              "      Scalar x: Double\n"
              "      Scalar 10 literal: Double\n"
              "  then:\n"
              "    Stop line 4\n");
}

// Only clauses that are filled in get a heading: this DO has a start, a bound and a body, so
// nothing is printed for the others.
TEST(TreeDump, DoSelectAndLists)
{
    Builder b;
    Sym *i = b.var("i");
    Stmt *body = b.stmt(VEXAC_StmtContinue, 6);
    Stmt *loop = b.stmt(VEXAC_StmtDo, 5);
    loop->u.dos.index = i;
    loop->u.dos.start = b.lit("1");
    loop->u.dos.to = b.lit("3");
    loop->u.dos.body = body;

    Stmt *sel = b.stmt(VEXAC_StmtSelect, 7);
    sel->u.select.selector = b.scalar(i);
    auto *w = b.node<WhenNode>();
    w->when.expr = b.lit("2");
    w->stmts = b.stmt(VEXAC_StmtStop, 8);
    sel->u.select.whens = w;
    sel->u.select.otherwise = b.stmt(VEXAC_StmtError, 9);
    Builder::chain(loop, sel);

    EXPECT_EQ(b.dump(loop),
              "Do line 5 i\n"
              "  start:\n"
              "    Scalar 1 literal: Double\n"
              "  to:\n"
              "    Scalar 3 literal: Double\n"
              "  body:\n"
              "    Continue line 6\n"
              "Select line 7\n"
              "  select:\n"
              "    Scalar i: Double\n"
              "  when:\n"
              "    Scalar 2 literal: Double\n"
              "    do:\n"
              "      Stop line 8\n"
              "  otherwise:\n"
              "    Error line 9\n");
}

// Trees deeper than a stack holds dumper frames for (the parser accepts
// them) are printed down to a bound and then elided.
TEST(TreeDump, DeepTreesAreElidedBelowTheBound)
{
    Builder b;
    Stmt *outer = b.stmt(VEXAC_StmtDo, 1);
    Stmt *inner = outer;
    // Together with the outer statement this makes 3001 nested DOs, far beyond the bound of 256
    // levels.
    for (int i = 0; i < 3000; i++) {
        Stmt *d = b.stmt(VEXAC_StmtDo, 1);
        inner->u.dos.body = d;
        inner = d;
    }
    std::string out = b.dump(outer);
    const std::string elided = "... (nested deeper than 256 levels)\n";
    // Guards the subtraction below, which would wrap around to a huge position if the output were
    // shorter than the marker.
    ASSERT_GE(out.size(), elided.size());
    EXPECT_EQ(out.substr(out.size() - elided.size()), elided);
    // The first occurrence must also be the one at the very end, so the marker is printed once and
    // nothing follows it.
    EXPECT_EQ(out.find(elided), out.size() - elided.size());

    Expr *e = b.lit("1");
    // Wraps the literal from the inside out in a loop, so building the 100000 levels takes no
    // recursion and e ends up as the outermost node.
    for (int i = 0; i < 100000; i++) {
        Expr *p = b.node<Expr>();
        p->kind = VEXAC_ExprParen;
        p->u.expr = e;
        e = p;
    }
    std::string text;
    qved_dumpExpr(e, 0, collect, &text);
    EXPECT_EQ(text.substr(0, 6), "Paren\n");
    EXPECT_NE(text.find(elided), std::string::npos);
    // Each Paren takes one line: 256 levels are printed and the marker adds one more, which makes
    // 257.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 257);
}

TEST(TreeDump, NullExpressionAndEmptyList)
{
    Builder b;
    EXPECT_EQ(b.dump(nullptr), "");
    std::string out;
    // Depth 2 gives four spaces. A null expression prints a placeholder, whereas a null statement
    // list prints nothing.
    qved_dumpExpr(nullptr, 2, collect, &out);
    EXPECT_EQ(out, "    (null)\n");
}

} // namespace

namespace {

// Payload words by statement kind, as the passes index them.
TEST(Nodes, PayloadWordsByKind)
{
    // Offsets are counted in pointer sizes: with 8-byte pointers, word 7 for dos.body is byte 56.
    // A field inserted, removed or resized ahead of a checked one fails here.
    constexpr size_t w = sizeof(void *);
    EXPECT_EQ(offsetof(StmtPayload, dos.body), 7 * w);
    EXPECT_EQ(offsetof(StmtPayload, dos.labels), 9 * w);
    EXPECT_EQ(offsetof(StmtPayload, dos.number), 10 * w);
    EXPECT_EQ(offsetof(StmtPayload, select.selector), 2 * w);
    EXPECT_EQ(offsetof(StmtPayload, select.otherwise), 4 * w);
    EXPECT_EQ(offsetof(StmtPayload, thread.program), 3 * w);
    EXPECT_EQ(offsetof(StmtPayload, arrayAssign.target), 1 * w);
    EXPECT_EQ(offsetof(StmtPayload, ret.method), 1 * w);
    EXPECT_EQ(offsetof(MethodRec, retval), 6 * w);
    EXPECT_EQ(offsetof(MethodRec, tempsInUse), 11 * w);
    EXPECT_EQ(offsetof(MethodRec, tempCounter), 14 * w);
    EXPECT_EQ(offsetof(MethodRec, extMethod), 17 * w);
    // The union must start exactly one pointer after putClose, with no other field or padding
    // between them.
    EXPECT_EQ(offsetof(Expr, u), offsetof(Expr, putClose) + w);
}

} // namespace
