// Statement checks beyond the loops: FIRST./LAST. against this program's
// BY variables, SUBSTR on the left, CALL targets, whole-array assignment,
// debug variables, and the pass of a package.
#include <gtest/gtest.h>

#include "semantics_env.h"

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/vexa_parms.h"
#include "frontend/build/varlists.h"
#include "runtime/qvedset.h"
#include "sema/checks/checks.h"

namespace {

using namespace yaldtest;

// The cases compare whole vectors of these codes with what codes() returns, so a message that is
// extra, absent or out of order fails a row just as a wrong code does.
constexpr uint64_t kNotInput = 0x817ff2b0, kNotBy = 0x817ff2b1, kSubstrTarget = 0x817ff25e,
                   kCallNotObject = 0x817ffe12, kNotAnArrayV = 0x817ff1fe;

// A SET statement object with one BY variable, on the instance's list.
void registerSet(Semantics &s, const char *by, bool thisCompile)
{
    QVEDSET *set = nullptr;
    // An ASSERT that fails inside the lambda returns from the lambda only, so the outer check on
    // the result of runCompArmed is separate from the three inside it.
    ASSERT_EQ(runCompArmed(s.c, [&] {
                  set = qvedsetCreate(s.c, QVEDSET_TOKEN_SET, s.p.env.programPool.pool);
                  std::u32string t = q(by);
                  QVChar *text = s.p.env.poolText(t);
                  ASSERT_EQ(qvedsetByVars(set, qved_allocVarnameNode(s.c, text, (uint32_t)t.size())), 0u);
                  ASSERT_EQ(qvedsetRegister(set), 0u);
              }),
              0u);
    // The set joins the instance's list either way; only this count tells the sets of the current
    // compile from those left by an earlier one. With an earlier "x" and no own set the list holds
    // one entry but the count has not moved, and first.x must be refused.
    if (thisCompile)
        s.c->setsRegistered++;
}

TEST(FirstLast, CheckedAgainstThisProgramsByVariables)
{
    struct Case {
        bool input;
        const char *earlierBy, *ownBy;
        std::vector<uint64_t> codes;
    };
    // The first row has neither an input variable nor a BY list yet expects one code, so the input
    // test comes first and ends the check. The last two rows show that X and a quoted "x" both
    // match the variable x.
    const Case cases[] = {
        {false, nullptr, nullptr, {kNotInput}},
        {true, nullptr, nullptr, {kNotBy}},
        // A BY list of an earlier compile of the instance does not count.
        {true, "x", nullptr, {kNotBy}},
        {true, nullptr, "X", {}},
        {true, "y", "\"x\"", {}},
    };
    for (const Case &k : cases) {
        Semantics s;
        // The program text does not declare x, so the symbol has to stand in the global scope,
        // with its flags, before compile() runs.
        Sym *x = symIn(VEXAC_GLOBALSCOPE(s.c), "x", VEXA_SymVar, VEXA_TypeDouble);
        if (k.input)
            x->flags |= VEXA_SYMF_INBOUND | VEXA_SYMF_DECLARED;
        if (k.earlierBy)
            registerSet(s, k.earlierBy, false);
        if (k.ownBy)
            registerSet(s, k.ownBy, true);
        // compile() is expected to return true for the failing rows as well; a rejected program
        // shows as a null s.result together with its codes.
        ASSERT_TRUE(s.compile("data _null_; dcl int y; method run(); y = first.x; end; enddata;"));
        EXPECT_EQ(s.p.codes(), k.codes);
        EXPECT_EQ(s.result == nullptr, !k.codes.empty());
        if (!k.codes.empty()) {
            EXPECT_TRUE(s.c->flags & VEXAC_SEMERR);
            EXPECT_TRUE(s.c->flags & VEXAC_NOCODEGEN);
            EXPECT_EQ(s.p.method("init"), nullptr) << "nothing after the check runs";
        }
    }
}

TEST(StatementChecks, SubstrAndArrayAssignments)
{
    struct Case {
        const char *body;
        std::vector<uint64_t> codes;
    };
    // The first two rows break one rule each: a SUBSTR target that is an integer, and := with a
    // scalar on its left. The last row is the accepted form, an array copied from one of the same
    // size and then filled from a list of two values for two elements.
    const Case cases[] = {
        {"substr(i, 1, 2) = 'a';", {kSubstrTarget}},
        {"i := a;", {kNotAnArrayV}},
        {"a := b; a := (1, 2); i = 1;", {}},
    };
    for (const Case &k : cases) {
        Semantics s;
        ASSERT_TRUE(s.compile(std::string("data _null_; dcl int i; dcl double a[2] b[2];"
                                          " method run(); ") + k.body + " end; enddata;"))
            << k.body;
        EXPECT_EQ(s.p.codes(), k.codes) << k.body;
        EXPECT_EQ(s.result == nullptr, !k.codes.empty()) << k.body;
    }
}

TEST(StatementChecks, SubstrTargetsAreText)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; dcl varchar(10) v; method run(); substr(v, 2) = 'ab';"
                          " substr(u, 1, 2) = 'cd'; end; enddata;"));
    EXPECT_NE(s.result, nullptr);
    Stmt *st = s.p.body()->next->next;
    // The kind is asserted first because u.psubstr is meaningful only for a statement of this
    // kind.
    ASSERT_EQ(st->kind, (uint32_t)VEXAC_StmtPSubstr);
    EXPECT_EQ(typed(st->u.psubstr.args->expr), "2:Int");
    // u has no declaration in the program, so its character type can come only from its use as a
    // SUBSTR target.
    EXPECT_TRUE(qved_typeIsChar(s.p.global("u")->type)) << "an untyped target becomes a string";
}

TEST(StatementChecks, CallNeedsAnObjectOfAClass)
{
    Semantics s;
    ASSERT_TRUE(s.p.parse("data _null_; method run(); end; enddata;"));
    Sym *notObject = symIn(VEXAC_GLOBALSCOPE(s.c), "plain", VEXA_SymVar, VEXA_TypeDouble);
    notObject->flags |= VEXA_SYMF_DECLARED;
    // The statement is built on the stack and handed straight to WalkStmt; the parsed program only
    // supplies the scope and the compile state. The empty braces zero the fields not set below.
    Stmt call{};
    call.kind = VEXAC_StmtCall;
    call.line = 7;
    call.u.call.object = notObject;
    ASSERT_EQ(runCompArmed(s.c, [&] { WalkStmt(s.c, &call); }), 0u);
    EXPECT_EQ(s.p.codes(), std::vector<uint64_t>{kCallNotObject});
    EXPECT_TRUE(s.c->flags & VEXAC_NOCODEGEN);
}

TEST(StatementChecks, PutItemsOfNoIoType)
{
    Semantics s;
    ASSERT_TRUE(s.p.parse("data _null_; method run(); end; enddata;"));
    Sym *obj = symIn(VEXAC_GLOBALSCOPE(s.c), "o", VEXA_SymVar, VEXA_TypeObj);
    obj->flags |= VEXA_SYMF_DECLARED;
    Expr *named = qved_newScalar(s.c, obj, 3, nullptr);
    Expr *paren = qved_newExpr(s.c, VEXAC_ExprParen, 3, nullptr);
    paren->u.expr = qved_newScalar(s.c, obj, 3, nullptr);
    // The list is linked from its tail, since first needs the address of second. Both items are
    // the same object, once as a plain name and once in parentheses, and each form has its own
    // code.
    ExprList second{nullptr, paren};
    ExprList first{&second, named};
    Stmt put{};
    put.kind = VEXAC_StmtPut;
    put.line = 3;
    put.u.put.items = &first;
    ASSERT_EQ(runCompArmed(s.c, [&] { WalkStmt(s.c, &put); }), 0u);
    EXPECT_EQ(s.p.codes(), (std::vector<uint64_t>{0x817ff2c5, 0x817ff2c6}));
    EXPECT_TRUE(s.c->flags & VEXAC_NOCODEGEN);
}

TEST(StatementChecks, DebugVariablesOfTheCurrentMethod)
{
    Semantics s;
    VexaDebugBlock debug{};
    // The debug block has to be attached before compile() for statements to collect their
    // variables. It is a local declared after s and so destroyed before it, which is why the
    // pointer is cleared again below.
    s.p.env.vexa()->debug = &debug;
    ASSERT_TRUE(s.compile("data _null_; method run(); dcl int k; dcl double a[2]; k = 1; end; enddata;"));
    s.p.env.vexa()->debug = nullptr;
    Stmt *st = s.p.body();
    // Generated statements may stand before the program's own, so the loop passes over them, and
    // over statements of other kinds, until it reaches k = 1.
    while (st && (st->kind != VEXAC_StmtAssign || (st->flags & VEXAC_STMT_GENERATED)))
        st = st->next;
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(st->flags & VEXAC_STMT_DEBUG);
    std::string vars;
    // debugVars is an untyped pointer and is cast to its node type here. Each name is followed by
    // a blank, so the expected text for the single variable k ends with one.
    for (auto *d = static_cast<DebugVar *>(st->debugVars); d; d = d->next)
        vars += typed(d->expr) + " ";
    EXPECT_EQ(vars, "CharString(k:Int) ") << "arrays are not shown";
}

TEST(StatementChecks, PackagesGetNoInterfaceMethods)
{
    Semantics s;
    // The package flag must be set before compile(). With it the program compiles without a run
    // method, and neither init nor run is added to it.
    qved_pfSet(s.p.env.vexa(), VEXA_PF_PACKAGE);
    ASSERT_TRUE(s.compile("data _null_; method f(); end; enddata;"));
    EXPECT_NE(s.result, nullptr);
    EXPECT_EQ(s.p.method("init"), nullptr);
    EXPECT_EQ(s.p.method("run"), nullptr);
}

} // namespace
