// Rule actions of declarations, types and expressions, called as the
// grammar calls them.
#include <gtest/gtest.h>

#include "builder_env.h"

#include "frontend/build/builders.h"
#include "frontend/refs/qualified_names.h"
#include "values/builtin_table.h"

using namespace yaldtest;

namespace {

// gtest builds a new fixture for each test, so b starts afresh there. Within one test the reported
// errors pile up, which is why several tests clear them between steps.
struct Actions : ::testing::Test {
    BuilderEnv b;
    // The rule functions take mutable QVChar text that must outlive this call. The u32string dies
    // on return, so its characters are duplicated through the compile context.
    QVChar *text(const char *s)
    {
        std::u32string t = qv(s);
        return zq_strdup(&b.c, (const QVChar *)t.c_str());
    }
    // A null argument is passed on as null rather than as empty text, so a case can leave out the
    // precision or the scale.
    TypeRec *precision(const char *p, const char *s)
    {
        return zq_precision(&b.c, p ? text(p) : nullptr, s ? text(s) : nullptr);
    }
};

TEST_F(Actions, DecimalPrecisionRule)
{
    // The length is at most 52, and 0 or none gives 18; the scale is at most the resulting length.
    // So "60","70" gives 52 and 52, and "5","9" gives 5 and 5. Changing a written value warns,
    // while filling in one left out does not.
    struct Case {
        const char *p, *s;
        int64_t length;
        int32_t scale;
        bool warned;
    } cases[] = {
        {"60", "70", 52, 52, true}, {"0", nullptr, 18, 0, true}, {nullptr, nullptr, 18, 0, false},
        {"10", "2", 10, 2, false},  {"5", "9", 5, 5, true},
    };
    for (const Case &k : cases) {
        b.env.inst.clearErrors();
        TypeRec *t = zq_decimalType(&b.c, VEXA_TypeDec, precision(k.p, k.s));
        EXPECT_EQ(t->type, VEXA_TypeDec);
        EXPECT_EQ(t->length, k.length) << (k.p ? k.p : "-");
        EXPECT_EQ(t->scale, k.scale) << (k.p ? k.p : "-");
        auto codes = b.codes();
        EXPECT_EQ(!codes.empty(), k.warned) << (k.p ? k.p : "-");
        if (k.warned) {
            // Only the first code is compared, since a case that changes both length and scale may
            // report more than once.
            EXPECT_EQ(codes[0], 0x817ff0d0u);
        }
    }
    EXPECT_FALSE(b.semerr()) << "a warning";
}

TEST_F(Actions, HavingKeepsTheLastItemOfAKind)
{
    void *list = nullptr;
    // The list starts as null, and each result replaces it because merging may give a new head.
    list = mergeLists(list, zq_haveItem(&b.c, VEXA_HAVE_LABEL, text("'first'")));
    list = mergeLists(list, zq_haveItem(&b.c, VEXA_HAVE_FORMAT, text("best12.")));
    list = mergeLists(list, zq_haveItem(&b.c, VEXA_HAVE_LABEL, text("'second'")));
    auto *items = static_cast<HaveItem *>(zq_having(&b.c, list));
    std::string got;
    for (HaveItem *it = items; it; it = it->next)
        got += std::to_string(it->kind) + ":" + narrow(it->text->text, it->text->length) + " ";
    // The earlier label is still in the list, at its end and with its kind turned to 0. A
    // duplicate is thus marked rather than removed.
    EXPECT_EQ(got, "1:'second' 2:best12. 0:'first' ");
}

TEST_F(Actions, DeclaredKindsMustAgree)
{
    // DECLARE DOUBLE a[2] a; sym-reports 0x817ff338 for the second a.
    ArrayRec *arr = zq_arrdecl(&b.c, zq_bound(&b.c, 1, 2));
    VarList *first = zq_dvar(&b.c, text("a"), arr);
    VarList *second = zq_dvar(&b.c, text("a"), nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff338u});
    first->next = second;
    b.env.inst.clearErrors();
    // Here the plain variable comes first and the array use second, which has a code of its own.
    zq_dvar(&b.c, text("s"), nullptr);
    zq_arrayvar(&b.c, text("s"));
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff33au});
}

TEST_F(Actions, IntegerLiteralsByRange)
{
    // The first two values lie on either side of the largest signed 32-bit integer. The third is
    // 2^63, one more than a signed 64-bit integer holds: it is reported once but still gives a
    // BigInt expression.
    struct Case {
        const char *text;
        uint32_t type;
        bool overflow;
    } cases[] = {
        {"2147483647", VEXA_TypeInt, false},
        {"2147483648", VEXA_TypeBigInt, false},
        {"9223372036854775808", VEXA_TypeBigInt, true},
    };
    for (const Case &k : cases) {
        b.env.inst.clearErrors();
        Expr *e = zq_intLiteral(&b.c, zq_integer(&b.c, text(k.text)));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, k.type) << k.text;
        EXPECT_EQ(b.codes().size(), k.overflow ? 1u : 0u) << k.text;
    }
}

TEST_F(Actions, JustificationLetters)
{
    EXPECT_EQ(zq_justify(&b.c, text("L")), 1);
    EXPECT_EQ(zq_justify(&b.c, text("c")), 2);
    EXPECT_EQ(zq_justify(&b.c, text("R")), 4);
    EXPECT_TRUE(b.codes().empty());
    // An unknown letter gives 0, a value none of the valid letters has, and the message shows it
    // in lower case.
    EXPECT_EQ(zq_justify(&b.c, text("X")), 0);
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff2d8u);
    EXPECT_EQ(errs[0].args[0], "x");
}

TEST_F(Actions, NamesBeginningWithTwoUnderscores)
{
    // Only the reports matter here, so the returned name is freed at once.
    zq_free(&b.c, zq_identifier(&b.c, text("_x")));
    EXPECT_TRUE(b.codes().empty());
    zq_free(&b.c, zq_identifier(&b.c, text("__x")));
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2a6u});
}

TEST_F(Actions, LocalNamesBelongToEachMethod)
{
    // The name is made local once, before either method exists. Each method gets its own symbol
    // when its code first uses the name.
    zq_local(&b.c, text("tmp"));
    Stmt *m1 = b.env.addMethod("m1");
    Stmt *m2 = b.env.addMethod("m2");
    Sym *seen[2];
    Stmt *methods[2] = {m1, m2};
    for (int i = 0; i < 2; i++) {
        // The current method decides which scope the name resolves in, so it has to be set before
        // zq_idexpr runs.
        b.c.curMethod = &methods[i]->u.method;
        Expr *e = zq_idexpr(&b.c, text("tmp"));
        ASSERT_EQ(e->kind, (uint32_t)VEXAC_ExprScalar);
        seen[i] = e->u.sym;
        EXPECT_EQ(seen[i]->scope, methods[i]->u.method.scope);
        EXPECT_EQ(seen[i]->type, (uint32_t)VEXA_TypeDouble);
    }
    EXPECT_NE(seen[0], seen[1]);
    // With no current method, a new name lands in the global scope.
    b.c.curMethod = nullptr;
    Expr *g = zq_idexpr(&b.c, text("other"));
    EXPECT_EQ(g->u.sym->scope, VEXAC_GLOBALSCOPE(&b.c));
}

TEST_F(Actions, SelectConditionsShareTheirResult)
{
    // SELECT WHEN (a) WHEN (b) 1 OTHERWISE 2 END
    Expr *a = zq_paren(&b.c, zq_idexpr(&b.c, text("a")));
    Expr *bb = zq_paren(&b.c, zq_idexpr(&b.c, text("b")));
    // The list is built from its tail: the inner call makes the node for b, and the outer one puts
    // a in front of it.
    WhenNode *list = zq_whenExpr(&b.c, a, zq_whenExpr(&b.c, bb, nullptr));
    Expr *one = zq_intLiteral(&b.c, text("1"));
    list = zq_whenExprResult(list, one);
    Expr *sel = zq_select(&b.c, nullptr, zq_whenExprList(list, nullptr), zq_intLiteral(&b.c, text("2")));
    // The WHEN nodes hang on the right operand of the select expression, and the OTHERWISE value
    // on its args.
    auto *w = static_cast<WhenNode *>(sel->right.ptr);
    ASSERT_NE(w->next, nullptr);
    EXPECT_EQ(w->spare, nullptr) << "the result stands on the last WHEN of the group";
    EXPECT_EQ(w->next->spare, one);
    EXPECT_EQ(exprText(sel->args.expr), "2");
}

TEST_F(Actions, NotLikeAndNotIn)
{
    Expr *like = zq_like(&b.c, zq_idexpr(&b.c, text("x")), zq_stringLiteral(&b.c, text("'a%'"), 0),
                         nullptr, 1);
    // The negated form is a Not operator over the plain function call, so code that looks for LIKE
    // or IN has to look below the Not.
    EXPECT_EQ(like->kind, (uint32_t)VEXAC_ExprUnOp);
    EXPECT_EQ(like->u.op, (uint32_t)VEXAC_ExprNot);
    EXPECT_EQ(like->left.expr->kind, (uint32_t)VEXAC_ExprFunc);
    ConsItem *list = AllocConsList(&b.c, 1, zq_intLiteral(&b.c, text("1")));
    Expr *notIn = zq_notIn(&b.c, zq_idexpr(&b.c, text("x")), list);
    EXPECT_EQ(notIn->u.op, (uint32_t)VEXAC_ExprNot);
    ASSERT_NE(notIn->left.expr->u.func, nullptr);
    EXPECT_EQ(narrow(notIn->left.expr->u.func->sig->name, notIn->left.expr->u.func->sig->namelen),
              "in");
}

TEST_F(Actions, AttributeReadCallsTheGetMethod)
{
    QualifiedName *n = nameCreate(&b.c, text("obj"), nullptr, text("attr"));
    b.var("obj");
    Expr *e = zq_methexpr(&b.c, n, nullptr, 1);
    // A method expression comes back even though the object is wrong, so the caller still has a
    // node to build on.
    EXPECT_EQ(e->kind, (uint32_t)VEXAC_ExprMeth);
    // obj is no object: reported, with the get_ name never looked up.
    EXPECT_EQ(b.codes().front(), 0x817ff2cdu);
}

TEST_F(Actions, TimeTypesAndStrings)
{
    TypeRec *t = zq_timeType(&b.c, zq_timeprec(&b.c, nullptr), VEXA_TypeTime);
    // 15 characters hold hh:mm:ss, a point and six digits.
    EXPECT_EQ(t->length, 15);
    TypeRec *ts = zq_timeType(&b.c, zq_timeprec(&b.c, text("12")), VEXA_TypeTimeStamp);
    // The precision 12 is cut to 9. The length follows from the cut value: 19 characters for date
    // and time, a point and 9 digits make 29.
    EXPECT_EQ(ts->scale, 9);
    EXPECT_EQ(ts->length, 29);
    EXPECT_TRUE(ts->flags & VEXA_SYMF_TIMEPREC);

    // Drops anything reported for the cut precision, so the last check sees the string types
    // alone.
    b.env.inst.clearErrors();
    TypeRec *vc = zq_stringType(&b.c, zq_charType(&b.c, 0, 1), zq_stypetail(&b.c, text("20")), -1, 1);
    EXPECT_EQ(vc->type, VEXA_TypeCharString);
    EXPECT_TRUE(vc->flags & VEXA_SYMF_VARYING);
    EXPECT_EQ(vc->length, 20);
    // A length of 0 is reported, yet the type is still returned with its flags set.
    TypeRec *zero = zq_stringType(&b.c, zq_charType(&b.c, 1, 0), zq_stypetail(&b.c, text("0")), -1, 0);
    EXPECT_TRUE(zero->flags & VEXA_SYMF_NATIONAL);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff38bu});
}

TEST_F(Actions, AttributeStatementsOnlyAtTheGlobalScope)
{
    // The pushed scope makes the current one differ from the global scope until PopScope.
    htbl *inner = nullptr;
    PushScope(&b.c, &inner);
    zq_attribute(&b.c, 143, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff24au});
    EXPECT_FALSE(b.c.flags & VEXAC_GRETAIN);
    PopScope(&b.c);
    // The same call now takes effect. The earlier error is still recorded, so the flag is what
    // tells the two calls apart.
    zq_attribute(&b.c, 143, nullptr);
    EXPECT_TRUE(b.c.flags & VEXAC_GRETAIN);
}

// The calls follow the parts of a method in source order: header, parameters and return type,
// body, end. Each works on the same statement m, and zq_method closes the whole.
TEST_F(Actions, MethodHeaderAndBody)
{
    Stmt *m = zq_methodStmt(&b.c);
    QVChar *name = text("Area");
    zq_methodHeader(&b.c, m, name);
    TypeRec *t = AllocType(&b.c, VEXA_TypeCharString);
    t->length = 5;
    SList *parms = zq_parm(&b.c, VEXA_SYMF_BYREF, 0, t, text("s"), nullptr, nullptr, 1);
    zq_methodHeaderEnd(&b.c, 0, m, name, parms, zq_returns(&b.c, zq_numType(&b.c, VEXA_TypeDouble)));
    zq_methodBody(&b.c, m, nullptr, nullptr);
    zq_methodEnd(&b.c, m, AllocStmt(&b.c, VEXAC_StmtNull), nullptr);
    // The report under test comes from zq_method, so what the earlier steps reported is dropped
    // first.
    b.env.inst.clearErrors();
    zq_method(&b.c, 0, m, name, 0);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2fbu}) << "a returning method with in_out";
    EXPECT_EQ(VEXAC_CURSCOPE(&b.c), VEXAC_GLOBALSCOPE(&b.c));
    MethodRec &rec = m->u.method;
    EXPECT_EQ(narrow(rec.sym->name, rec.sym->namelen), "area");
    ASSERT_NE(rec.last, nullptr);
    // The method's statements end in a label, not in the null statement passed as its body.
    EXPECT_EQ(rec.last->kind, (uint32_t)VEXAC_StmtLabel);
    EXPECT_TRUE(rec.state & VEXAC_METH_DONE);
    EXPECT_EQ(b.c.depth, 0);
}

// A nonzero status tells the caller that the environment could not be made.
QVStatus failingMatrixEnv(VEXA_INT *) { return 5; }

TEST_F(Actions, MatrixPackageNeedsItsEnvironment)
{
    b.env.vexa()->vexaCreateMatrixEnv = failingMatrixEnv;
    zq_otypePackage(&b.c, nameCreate(&b.c, nullptr, nullptr, text("Matrix")), nullptr);
    auto codes = b.codes();
    ASSERT_FALSE(codes.empty());
    // Other errors may come before this one, so the last code is checked.
    EXPECT_EQ(codes.back(), 0x817ff3a2u);
    b.env.inst.clearErrors();
    zq_otypePackage(&b.c, nameCreate(&b.c, nullptr, nullptr, text("other")), nullptr);
    // The environment function still fails here, but a package with another name must not report
    // it. Other errors are allowed.
    for (uint64_t code : b.codes())
        EXPECT_NE(code, 0x817ff3a2u);
}

} // namespace
