// Instruction lists on small typed programs: evaluation order of nested
// calls, lists of their own for conditional branches and loop conditions,
// empty lists, and a second run giving the same lists.
#include <gtest/gtest.h>

#include "sema_env.h"

#include "sema/instr/instr.h"

namespace {

using namespace yaldtest;

// The text stops inside method run: each test adds its body and the closing "end; enddata;". The
// calls to f and g in these bodies give the lists something whose order can be seen.
const char *kProgram = "data _null_; dcl int i; dcl double d;"
                       " method f(double x) returns double; return x; end;"
                       " method g(double x) returns double; return x; end;"
                       " method run(); ";

std::string listText(const InstrList *l)
{
    // A missing list reads "none" and an empty one reads "", so an expected "" also proves that
    // the list was created.
    if (!l)
        return "none";
    std::string t;
    for (uint32_t k = 0; k < l->count; k++)
        t += (k ? "; " : "") + typed(l->items[k]);
    return t;
}

// `first` points into the program held by `p`, so it is valid only as long as this object is.
struct Built {
    Program p;
    Stmt *first = nullptr;
};

void makeLists(Built &b, int runs)
{
    // Every run works on the same statements. A failed ASSERT leaves only this helper and not the
    // calling test.
    for (int k = 0; k < runs; k++)
        ASSERT_EQ(runCompArmed(b.p.c, [&] { makeStmtInstr(b.first, b.p.c); }), 0u);
}

void build(Built &b, const std::string &body, int runs = 1)
{
    // The order matters: parse, check, make sure no messages were issued, then build the lists.
    // The list texts contain types, which the check has to settle first.
    ASSERT_TRUE(b.p.parse(std::string(kProgram) + body + " end; enddata;")) << body;
    b.p.check();
    ASSERT_TRUE(b.p.codes().empty()) << body;
    b.first = b.p.body();
    makeLists(b, runs);
}

TEST(InstructionLists, StatementListsInEvaluationOrder)
{
    struct Case {
        const char *body;
        const char *list;
    } cases[] = {
        // The inner call first, then the outer one.
        {"d = f(g(d));", "g(d:Double):Double; f(g(d:Double):Double):Double"},
        {"d = f(d) + g(d);", "f(d:Double):Double; g(d:Double):Double; [f(d:Double):Double+g(d:Double):Double]:Double"},
        {"d = d + 1;", "[d:Double+1:Int]:Double"},
        // Nothing to evaluate beforehand.
        {"d = i;", ""},
        {"d = 1.5;", ""},
    };
    for (const Case &k : cases) {
        Built b;
        build(b, k.body);
        // Catches a failed `build`, whose ASSERTs return here and not out of the test.
        ASSERT_NE(b.first, nullptr);
        EXPECT_EQ(listText(qved_stmtInstrs(b.first)), k.list) << k.body;
    }
}

TEST(InstructionLists, ConditionalBranchHasItsOwnList)
{
    Built b;
    build(b, "d = if i then d else f(d);");
    Expr *cond = b.first->u.assign.value;
    // The conditional may be wrapped in conversions to the target's type; these are peeled off to
    // reach it.
    while (cond->kind != VEXAC_ExprCond && cond->kind == VEXAC_ExprConvert)
        cond = cond->u.expr;
    ASSERT_EQ(cond->kind, (uint32_t)VEXAC_ExprCond);
    std::string stmt = listText(qved_stmtInstrs(b.first));
    // If the call stood in the statement's list, f would run even when i selects the other branch.
    EXPECT_EQ(stmt.find("f(d"), std::string::npos) << stmt;
    EXPECT_NE(qved_exprInstrs(cond->left.expr), nullptr);
    EXPECT_EQ(listText(qved_exprInstrs(cond->left.expr)), "");
    // `rfind` with position 0 is a test for a prefix: the call must come first, and more entries
    // may follow it.
    EXPECT_EQ(listText(qved_exprInstrs(cond->right.expr)).rfind("f(d:Double):Double", 0), 0u)
        << listText(qved_exprInstrs(cond->right.expr));
}

TEST(InstructionLists, LoopConditionIsEvaluatedInItsOwnList)
{
    Built b;
    ASSERT_TRUE(b.p.parse(std::string(kProgram) + "do while (f(d) > 0); d = d - 1; end; end; enddata;"));
    b.first = b.p.body();
    Stmt *loop = b.first;
    while (loop && loop->kind != VEXAC_StmtDo)
        loop = loop->next;
    ASSERT_NE(loop, nullptr);
    // The loop's own check is not on this road: type its parts one by one.
    b.p.c->curMethod = b.p.method("run");
    // The condition has to be typed before `makeLists`, and typing needs `curMethod` set to the
    // method the loop stands in.
    b.p.type(loop->u.dos.whileExpr);
    for (Stmt *s = loop->u.dos.body; s; s = s->next) {
        if (s->kind == VEXAC_StmtAssign) {
            ASSERT_EQ(runCompArmed(b.p.c, [&] { WalkStmt(b.p.c, s); }), 0u);
        }
    }
    makeLists(b, 1);
    // The condition is evaluated again for each pass through the loop, so its call belongs to the
    // condition's own list and the loop statement's list stays empty.
    EXPECT_EQ(listText(qved_stmtInstrs(loop)), "");
    EXPECT_EQ(listText(qved_exprInstrs(loop->u.dos.whileExpr)),
              "f(d:Double):Double; [f(d:Double):Double>0:Int]:Int");
    Stmt *inner = loop->u.dos.body;
    while (inner && inner->kind != VEXAC_StmtAssign)
        inner = inner->next;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(listText(qved_stmtInstrs(inner)), "[d:Double-1:Int]:Double");
}

TEST(InstructionLists, SecondRunGivesTheSameLists)
{
    Built once, twice;
    build(once, "d = f(g(d)); d = if i then f(d) else d;");
    // Two runs over the same statements must replace the lists; appending to them would show every
    // entry twice.
    build(twice, "d = f(g(d)); d = if i then f(d) else d;", 2);
    for (Stmt *a = once.first, *b = twice.first; a && b; a = a->next, b = b->next)
        EXPECT_EQ(listText(qved_stmtInstrs(a)), listText(qved_stmtInstrs(b)));
}

} // namespace
