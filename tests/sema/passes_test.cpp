// The tree passes on small typed programs: the statements normalisation
// puts around calls, null traps where an object reference is used, the
// flags kept across nested statements, never-null marking, and the pass
// driver's stages.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "sema_env.h"

#include "core/vexa_int.h"
#include "sema/passes/passes.h"

namespace {

using namespace yaldtest;

// The text stops inside method run, so a test body can follow it directly; Prog adds the closing "
// end; enddata;". Bodies can use i, d and s and call f and g. Method g returns a method call,
// which gives the tests a RETURN whose value is a call.
const char *kProgram = "data _null_; dcl int i; dcl double d; dcl char(4) s;"
                       " method f(double x) returns double; return x; end;"
                       " method g(double x) returns double; return g(x); end;"
                       " method run(); ";

// Walks only the next links, so statements nested in an IF, SELECT or DO do not appear. An IF with
// a synchronisation inside its THEN part still prints as just "If". An empty list gives an empty
// string.
std::string kinds(const Stmt *s)
{
    std::string t;
    for (; s; s = s->next) {
        // Cutting off the common prefix turns VEXAC_StmtAssign into "Assign"; substr would throw
        // for a name shorter than that prefix.
        std::string k = u8(enumnameStmtKind(s->kind));
        t += (t.empty() ? "" : " ") + k.substr(std::string("VEXAC_Stmt").size());
    }
    return t;
}

// A parsed and checked program whose tree the tests may edit before they run a pass on it. A parse
// failure or any diagnostic is reported with the body text, but as a non-fatal expectation, so the
// test carries on.
struct Prog {
    Program p;
    bool ok = false;
    explicit Prog(const std::string &body)
    {
        ok = p.parse(std::string(kProgram) + body + " end; enddata;");
        EXPECT_TRUE(ok) << body;
        p.check("f");
        p.check("g");
        p.check();
        EXPECT_TRUE(p.codes().empty()) << body;
    }
    // Runs the pass over one method's statement list and returns the new head. A generated
    // statement can stand before the old first one, so the head must be stored back in the method
    // record; otherwise later reads would start behind it.
    Stmt *normalize(const char *method = "run")
    {
        MethodRec *m = p.method(method);
        Stmt *out = nullptr;
        EXPECT_EQ(runCompArmed(p.c, [&] { out = qved_Normalize(m->first, p.c); }), 0u);
        m->first = out;
        return out;
    }
};

// The calls in the first statement's value name this object variable.
Sym *callOnObject(Program &p, Expr *e, Sym *object)
{
    // A missing operand ends the recursion; the object is handed back unchanged at every level.
    if (!e)
        return object;
    // The walk does not enter a call's arguments, so for f(g(d)) only the outer call would name
    // the object.
    if (e->kind == VEXAC_ExprMeth)
        e->left.sym = object;
    if (e->kind == VEXAC_ExprBinOp || e->kind == VEXAC_ExprUnOp) {
        callOnObject(p, e->left.expr, object);
        if (e->kind == VEXAC_ExprBinOp)
            callOnObject(p, e->right.expr, object);
    }
    // Only the two branches are visited, not the condition. For "if i then d else f(d)" the right
    // branch leads to f(d).
    if (e->kind == VEXAC_ExprCond) {
        callOnObject(p, e->left.expr, object);
        callOnObject(p, e->right.expr, object);
    }
    if (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen)
        callOnObject(p, e->u.expr, object);
    return object;
}

TEST(Normalisation, StatementsAroundCalls)
{
    struct Case {
        const char *body;
        const char *kinds;
    } cases[] = {
        // One synchronisation however many function calls.
        {"d = min(d, 1) + max(d, i);", "SyncFP Assign"},
        // One status check after each statement with method calls.
        {"d = f(d); d = f(d) + f(d);", "Assign StatusCheck Assign StatusCheck"},
        {"d = f(min(d, 1));", "SyncFP Assign StatusCheck"},
        {"d = i + 1;", "Assign"},
        // No synchronisation for a statement kind outside the list.
        {"goto l; l: d = 1;", "Goto Label Null Assign"},
    };
    // Each body gets a program of its own, since normalisation changes the tree. In "d = f(d) +
    // f(d)" the two calls share one StatusCheck, just as min and max in one sum share one SyncFP.
    for (const Case &k : cases) {
        Prog g(k.body);
        EXPECT_EQ(kinds(g.normalize()), k.kinds) << k.body;
    }
}

TEST(Normalisation, MethodBodiesKeepTheirEnds)
{
    Prog g("d = f(d);");
    MethodRec *m = g.p.method("run");
    // The method statement holds its record as its payload.
    auto *method = reinterpret_cast<Stmt *>(reinterpret_cast<char *>(m) - offsetof(Stmt, u));
    ASSERT_EQ(method->kind, (uint32_t)VEXAC_StmtMethod);
    ASSERT_EQ(runCompArmed(g.p.c, [&] { qved_Normalize(method, g.p.c); }), 0u);
    ASSERT_NE(m->last, nullptr);
    // The StatusCheck is added behind the original last statement. If the pass left last at the
    // Assign, its next link would not be null here.
    EXPECT_EQ(m->last->next, nullptr);
    EXPECT_EQ(kinds(m->first), "Assign StatusCheck");
}

TEST(Normalisation, ReturnOfAMethodCallGetsNoStatusCheck)
{
    // The body of run plays no part here; the list under test is that of g, "return g(x);". A
    // check placed behind the RETURN could not be reached, so none is expected although the value
    // is a method call.
    Prog g("d = 1;");
    EXPECT_EQ(kinds(g.normalize("g")), "Return Label");
}

TEST(Normalisation, NestedStatementsKeepTheEnclosingFlags)
{
    // The WHEN value after a nested statement needs no second synchronisation.
    Prog g("select (i); when (1) d = min(d, 1); when (max(i, 2)) d = 1; end;");
    // The synchronisation before the SELECT also covers max(i, 2), even though the statement of
    // the first WHEN, which has a call of its own, is walked in between. A second SyncFP would
    // mean that the nested walk had lost the outer state.
    Stmt *s = g.normalize();
    EXPECT_EQ(kinds(s), "SyncFP Select");
    // The condition and the THEN statement both call min, so one SyncFP is expected before the IF
    // and another inside it. The last assignment has only a method call and must not inherit a
    // synchronisation from the IF.
    Prog h("if min(d, 1) > 1 then d = min(d, 1); d = f(d);");
    Stmt *t = h.normalize();
    EXPECT_EQ(kinds(t), "SyncFP If Assign StatusCheck");
    Stmt *ifs = t->next;
    ASSERT_EQ(ifs->kind, (uint32_t)VEXAC_StmtIf);
    Stmt *then = ifs->u.ifs.thenList;
    // The THEN part may be wrapped in a DO; the test looks inside it so that both shapes are
    // accepted.
    if (then && then->kind == VEXAC_StmtDo)
        then = then->u.dos.body;
    EXPECT_EQ(kinds(then), "SyncFP Assign");
}

TEST(Normalisation, NullTrapsStandBeforeTheStatementInWalkOrder)
{
    Prog g("d = f(d); d = f(d) + g(d);");
    // The object variables are added after checking, and the finished calls are pointed at them by
    // editing the tree. Normalisation then meets object references that the program text never
    // declared.
    Sym *o = symIn(g.p.env.global(), "o", VEXA_SymVar, VEXA_TypeObj);
    Sym *q = symIn(g.p.env.global(), "q", VEXA_SymVar, VEXA_TypeObj);
    Stmt *first = g.p.body();
    callOnObject(g.p, first->u.assign.value, o);
    Expr *sum = first->next->u.assign.value;
    // The sum may sit under a conversion or parentheses, which keep their operand in u.expr.
    while (sum->kind != VEXAC_ExprBinOp)
        sum = sum->u.expr;
    callOnObject(g.p, sum->left.expr, o);
    callOnObject(g.p, sum->right.expr, q);
    Stmt *s = g.normalize();
    // The first statement has one call and so one trap. The second has f on o and g on q, so two
    // traps precede it, left operand first, and a single StatusCheck follows.
    EXPECT_EQ(kinds(s), "TrapNull Assign StatusCheck TrapNull TrapNull Assign StatusCheck");
    EXPECT_EQ(s->u.trapnull.sym, o);
    EXPECT_EQ(s->next->next->next->u.trapnull.sym, o);
    EXPECT_EQ(s->next->next->next->next->u.trapnull.sym, q);
    // A trap is marked as generated and takes the line of the statement it guards, so a null
    // reference can be placed in the source.
    EXPECT_NE(s->flags & VEXAC_STMT_GENERATED, 0u);
    EXPECT_EQ(s->line, s->next->line);
}

TEST(Normalisation, ConditionalCallsAreGuardedWhereTheyAreEvaluated)
{
    // A call in a branch is tested where it runs, not before the statement.
    Prog g("d = if i then d else f(d);");
    Sym *o = symIn(g.p.env.global(), "o", VEXA_SymVar, VEXA_TypeObj);
    Expr *value = g.p.body()->u.assign.value;
    callOnObject(g.p, value, o);
    Stmt *s = g.normalize();
    EXPECT_EQ(kinds(s), "Assign StatusCheck");
    Expr *cond = value;
    while (cond->kind != VEXAC_ExprCond)
        cond = cond->u.expr;
    Expr *call = cond->right.expr;
    while (call->kind != VEXAC_ExprMeth)
        call = call->u.expr;
    // With the trap on the call itself, a null object does no harm when the other branch is taken.
    // The MARKED flag must not be left on the call after the pass.
    EXPECT_NE(call->flags & VEXAC_EXPR_NULLTRAP, 0u);
    EXPECT_EQ(call->flags & VEXAC_EXPR_MARKED, 0u);

    // A call in a loop condition is tested at every test.
    Prog h("do while (f(d) > 0); d = d - 1; end;");
    Stmt *loop = h.p.body();
    while (loop->kind != VEXAC_StmtDo)
        loop = loop->next;
    Expr *w = loop->u.dos.whileExpr;
    while (w->kind != VEXAC_ExprBinOp)
        w = w->u.expr;
    // The object symbol comes from the first program's environment, so g has to stay alive while h
    // is normalised.
    callOnObject(h.p, w, o);
    Stmt *t = h.normalize();
    // A trap before the loop would run once, while the condition is evaluated again on each pass.
    EXPECT_EQ(kinds(t).find("TrapNull"), std::string::npos) << kinds(t);
    Expr *m = w->left.expr;
    while (m->kind != VEXAC_ExprMeth)
        m = m->u.expr;
    EXPECT_NE(m->flags & VEXAC_EXPR_NULLTRAP, 0u);
}

TEST(Normalisation, GeneratedConversionIsLeftAlone)
{
    Prog g("d = min(d, 1);");
    Stmt *s = g.p.body();
    // The statement is turned by hand into a generated "d = Double(d)". The conversion changes no
    // type, as d is already a Double, yet the pass must leave the statement as a single Assign.
    s->flags |= VEXAC_STMT_GENERATED;
    Expr *conv = qved_newExpr(g.p.c, VEXAC_ExprConvert, s->line, s->u.assign.value->method);
    conv->u.expr = qved_newScalar(g.p.c, g.p.global("d"), s->line, conv->method);
    conv->type = VEXA_TypeDouble;
    s->u.assign.value = conv;
    EXPECT_EQ(kinds(g.normalize()), "Assign");
}

// Never-null marking after the whole pass driver.
TEST(NeverNull, OperatorsThatCanGiveNullAreNeverMarked)
{
    // The last three columns are the expected never-null flags of the operator and its operands.
    // In "d = d + 1" the constant is marked but the variable is not, so the sum cannot be marked
    // either.
    struct Case {
        const char *body;
        bool ansi;
        bool value, left, right;
    } cases[] = {
        {"s = 'a' || 'b';", false, true, true, true},
        {"d = d + 1;", true, false, false, true},
        // Division by zero left for run time gives null.
        {"d = 1.5 / 0.0;", true, false, true, true},
        {"i = 1 < i;", false, false, true, false},
    };
    for (const Case &k : cases) {
        Prog g(k.body);
        g.p.c->vexa->parmFlags[6] |= 0x80; // DBZ_IGNORE
        if (k.ansi)
            g.p.c->vexa->parmFlags[0] |= 0x01;
        // The mode bits must be set before the driver runs, because marking depends on them.
        MethodRec *m = g.p.method("run");
        ASSERT_EQ(runCompArmed(g.p.c, [&] { m->first = qved_HLIR(m->first, g.p.c); }), 0u);
        Expr *e = m->first->u.assign.value;
        while (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen)
            e = e->u.expr;
        // The operator must have survived folding before its two operands can be read.
        ASSERT_EQ(e->kind, (uint32_t)VEXAC_ExprBinOp) << k.body << " " << typed(e);
        EXPECT_EQ((e->flags & VEXAC_EXPR_NOTNULL) != 0, k.value) << k.body;
        EXPECT_EQ((e->left.expr->flags & VEXAC_EXPR_NOTNULL) != 0, k.left) << k.body;
        EXPECT_EQ((e->right.expr->flags & VEXAC_EXPR_NOTNULL) != 0, k.right) << k.body;
    }
}

// Marking is called directly instead of through the driver, so folding cannot replace the sum by
// one constant first. Both operands use the same literal and are marked in either mode; only the
// sum's flag follows ANSI mode.
TEST(NeverNull, AddingTwoConstantsOverflowsToMissingOutsideAnsiMode)
{
    for (bool ansi : {false, true}) {
        Prog g("d = 1;");
        Stmt *s = g.p.body();
        Expr *l = s->u.assign.value;
        while (l->kind != VEXAC_ExprScalar)
            l = l->u.expr;
        Expr *sum = qved_newBinary(g.p.c, VEXAC_ExprAdd, l, qved_newScalar(g.p.c, l->u.sym, l->line, l->method));
        sum->type = VEXA_TypeInt;
        s->u.assign.value = sum;
        if (ansi)
            g.p.c->vexa->parmFlags[0] |= 0x01;
        ASSERT_EQ(runCompArmed(g.p.c, [&] { qved_MarkNeverNull(s, g.p.c); }), 0u);
        EXPECT_EQ((sum->flags & VEXAC_EXPR_NOTNULL) != 0, ansi);
        EXPECT_NE(l->flags & VEXAC_EXPR_NOTNULL, 0u);
    }
}

TEST(PassDriver, StagesAreDumpedInOrder)
{
    // The hook is a plain function pointer, so the lambda cannot capture and the list has to be
    // static. It is cleared first because a static list would keep stages from an earlier run.
    static std::vector<std::string> stages;
    stages.clear();
    qved_hlirStageDump = [](comp *, const char *stage) { stages.push_back(stage); };
    Prog g("d = 2 * 3;");
    MethodRec *m = g.p.method("run");
    ASSERT_EQ(runCompArmed(g.p.c, [&] { m->first = qved_HLIR(m->first, g.p.c); }), 0u);
    // The hook is global; left set, it would go on recording for later tests.
    qved_hlirStageDump = nullptr;
    EXPECT_EQ(stages, (std::vector<std::string>{"HLIR-init", "HLIR-1-norm", "HLIR-2-fold",
                                                 "HLIR-4-notnull", "HLIR-final"}));
    // The product is folded as an Int, 2 * 3 giving 6, and the conversion to the type of d stays
    // around the result.
    EXPECT_EQ(typed(m->first->u.assign.value), "Double((6:Int))");
}

} // namespace
