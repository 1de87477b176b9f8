// What the statement rules build: sum statements and their implicit
// retain, the subsetting IF, PUT of an empty line, DO headers and END
// labels.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "comp_env.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "frontend/parse/stmt_actions.h"
#include "core/vexa_int.h"
#include "host/names/names.h"

using namespace yaldtest;

namespace {

struct ActionEnv : ::testing::Test {
    // The temporary from q() ends with this call, so the result has to point into the pool of the
    // environment; no keep list is needed here.
    QVChar *text(const std::string &s) { return env.poolText(q(s)); }
    CompEnv env;
};

} // namespace

// The same sum action is applied to a global and to a method's variable; only the global gets the
// implicit retain flag.
TEST_F(ActionEnv, ASumOnAGlobalRetainsItAndOnALocalDoesNot)
{
    Sym *total = zq_lhs(env.c, text("total"), 0);
    Stmt *s = zq_sumAssign(env.c, total, VEXAC_ExprSumAdd, nullptr);
    ASSERT_EQ(s->kind, (uint32_t)VEXAC_StmtAssign);
    EXPECT_EQ(s->u.assign.target, total);
    ASSERT_NE(s->u.assign.value, nullptr);
    EXPECT_EQ(s->u.assign.value->u.op, (uint32_t)VEXAC_ExprSumAdd);
    EXPECT_TRUE(total->flags & VEXA_SYMF_IRETAIN);

    Stmt *m = env.addMethod("run");
    // Entering n in the scope table of the method, not in env.global(), is what makes it local.
    Sym *local = qved_symlkp(m->u.method.scope, text("n"), 1, VEXA_SymVar, VEXA_TypeDouble, 8, 0);
    zq_sumAssign(env.c, local, VEXAC_ExprSumAdd, nullptr);
    EXPECT_FALSE(local->flags & VEXA_SYMF_IRETAIN);
}

// The then branch is a DO block around a RETURN, and there is no else branch. The condition is
// null because only the shape of the tree is checked.
TEST_F(ActionEnv, ASubsettingIfReturnsFromTheMethod)
{
    Stmt *s = zq_subsetIf(env.c, nullptr);
    EXPECT_TRUE(s->flags & VEXAC_STMT_SUBSET_IF);
    ASSERT_NE(s->u.ifs.thenList, nullptr);
    ASSERT_NE(s->u.ifs.thenList->u.dos.body, nullptr);
    EXPECT_EQ(s->u.ifs.thenList->u.dos.body->kind, (uint32_t)VEXAC_StmtReturn);
    EXPECT_EQ(s->u.ifs.elseList, nullptr);
}

TEST_F(ActionEnv, PutWithoutItemsPrintsOneEmptyString)
{
    ExprList *items = zq_putEmptyLine(env.c);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->next, nullptr);
    ASSERT_NE(items->expr, nullptr);
    EXPECT_EQ(items->expr->kind, (uint32_t)VEXAC_ExprScalar);
    // zq_put adds nothing of its own to a null list, so a caller that wants the empty line must
    // pass the list from zq_putEmptyLine.
    Stmt *all = zq_put(env.c, nullptr);
    EXPECT_EQ(all->u.put.items, nullptr);
}

// The index and WHILE actions receive no statement, so they must find the one that zq_doStart
// opened. That makes the order of the calls part of what is tested.
TEST_F(ActionEnv, ADoHeaderFillsTheOneDoStatement)
{
    Stmt *d = zq_doStart(env.c);
    // One expression serves as start, further bounds and WHILE, since the checks compare pointers
    // and not values. Without a shared zero literal, a variable stands in.
    Expr *from = qved_cexpr(env.c, env.c->lit0 ? env.c->lit0 : zq_lhs(env.c, text("a"), 0));
    Sym *i = zq_lhs(env.c, text("i"), 0);
    zq_doIndex(env.c, qved_cexpr(env.c, i), from, from, from);
    zq_doWhile(env.c, from, 0);
    EXPECT_EQ(d->u.dos.index, i);
    EXPECT_EQ(d->u.dos.start, from);
    EXPECT_EQ(d->u.dos.whileExpr, from);
    EXPECT_EQ(d->u.dos.number, 1u);
    zq_doScope(env.c, d);
    zq_doDeclarations(env.c, d, nullptr);
    zq_doBody(env.c, d, zq_stmt(env.c, VEXAC_StmtContinue, 0));
    // After the body the current scope must be the global one again, or later names would land in
    // the scope of the DO.
    EXPECT_EQ(VEXAC_CURSCOPE(env.c), env.global());
    ASSERT_NE(d->u.dos.body, nullptr);
    EXPECT_EQ(d->u.dos.body->kind, (uint32_t)VEXAC_StmtContinue);
}

TEST_F(ActionEnv, ALabelBeforeSelectMatchesItsEnd)
{
    Stmt *m = env.addMethod("run");
    // Labels are kept in the current method, so it has to be set before zq_label runs.
    env.c->curMethod = &m->u.method;
    zq_label(env.c, text("pick"));
    Stmt *sel = zq_selectStart(env.c);
    zq_selectSelector(env.c, sel, nullptr);
    // The label was given as "pick" and the END says "PICK"; they must match without regard to
    // case.
    zq_selectEnd(env.c, sel, nullptr, nullptr, text("PICK"));
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);

    env.c->curMethod->labels = nullptr; // a ";" between the label and the SELECT
    Stmt *other = zq_selectStart(env.c);
    zq_selectEnd(env.c, other, nullptr, nullptr, text("pick"));
    // Error flags stay set once raised, so the clean SELECT had to be checked before this failing
    // one.
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(ActionEnv, WithDromInputColumnsBecomeGlobals)
{
    std::u32string a = q("name"), b = q("amount"), u = q("note");
    VexaDromColumn cols[3] = {{0, reinterpret_cast<const QVChar *>(a.c_str()), 4, 12},
                              {1, reinterpret_cast<const QVChar *>(b.c_str()), 6, 8},
                              {2, reinterpret_cast<const QVChar *>(u.c_str()), 4, 5}};
    // The column array and the names it points to are locals of this test, so zq_dromColumns has
    // to run before they go out of scope. The count must agree with the array.
    env.vexa()->dromColumns = cols;
    env.vexa()->dromCount = 3;
    // "note" is declared as a plain string before the columns are read, which sets up the conflict
    // reported at the end.
    Sym *declared = qved_symlkp(env.global(), reinterpret_cast<const QVChar *>(u.c_str()), 4, VEXA_SymVar,
                                VEXA_TypeString, 5, 0);
    declared->flags |= VEXA_SYMF_DECLARED;
    zq_dromColumns(env.c);
    Sym *name = qved_symfnd(env.global(), reinterpret_cast<const QVChar *>(a.c_str()), 4, 0);
    ASSERT_NE(name, nullptr);
    // The length comes from the last field of the column, 12, and not from the 4 characters of its
    // name.
    EXPECT_EQ(name->length, 12);
    EXPECT_TRUE(name->flags & VEXA_SYMF_INBOUND);
    EXPECT_TRUE(name->flags & VEXA_SYMF_RETAIN);
    Sym *amount = qved_symfnd(env.global(), reinterpret_cast<const QVChar *>(b.c_str()), 6, 0);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->type, (uint32_t)VEXA_TypeDouble);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_DROM_NCHAR_DECLARED));
}

// Interned names are found again case-blind among many, per method: the
// index follows the current method and its growth.
TEST_F(ActionEnv, InternedNamesAreOnePerMethodAndSpelling)
{
    Stmt *a = env.addMethod("a");
    Stmt *b = env.addMethod("b");
    std::deque<std::u32string> keep;
    auto name = [&](const std::string &s) {
        keep.push_back(q(s));
        return qved_enl(env.c, reinterpret_cast<const QVChar *>(keep.back().c_str()),
                        (int64_t)keep.back().size());
    };
    env.c->curMethod = &a->u.method;
    std::vector<InternedName *> first;
    // With 3000 names the index has to grow while earlier entries must still be found.
    for (int i = 0; i < 3000; i++)
        first.push_back(name("L" + std::to_string(i)));
    env.c->curMethod = &b->u.method;
    InternedName *inB = name("l7");
    // Method a already has "L7", yet b must get an entry of its own; the next check finds that
    // entry again under the other case.
    EXPECT_NE(inB, first[7]);
    EXPECT_EQ(name("L7"), inB);
    env.c->curMethod = &a->u.method;
    // Steps of 299 probe 11 names, from 0 to 2990, in lower case; the last name, 2999, is not on
    // that grid and is looked up separately.
    for (int i = 0; i < 3000; i += 299)
        EXPECT_EQ(name("l" + std::to_string(i)), first[(size_t)i]) << i;
    EXPECT_EQ(name("L2999"), first.back());
    // Still 3000 after the repeated lookups, so none of them added a duplicate and the name
    // interned for b did not land in this list.
    int n = 0;
    for (const InternedName *x = a->u.method.names; x; x = x->nextName)
        n++;
    EXPECT_EQ(n, 3000);
}
