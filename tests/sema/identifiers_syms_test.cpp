// Type records from symbols, expressions and SQL codes; expression
// classification; lookup without creation; host strings; compiler names.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "run_env.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

namespace {

using namespace yaldtest;

// Copies code units up to the zero terminator. A null pointer gives an empty string, so a missing
// text shows up as a failed comparison and not as a crash.
std::u32string U(const QVChar *s) {
    std::u32string r;
    while (s && *s) r.push_back(static_cast<char32_t>(*s++));
    return r;
}

// Reinterprets the string's own storage without copying, so the result is usable only while `s`
// lives unchanged. Long names and quoted names are therefore kept in locals.
const QVChar *Q(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.data()); }

Sym *var(htbl *h, const std::u32string &name, uint32_t type, uint32_t kind = VEXA_SymVar) {
    return qved_symlkp(h, Q(name), static_cast<int64_t>(name.size()), kind, type, 8, 0);
}

// The node is zeroed and comes from the compile's pool: operands, `temp` and `u` start out null,
// and nothing here frees it. Tests that leave operands unset rely on that.
Expr *node(comp *c, uint32_t kind) {
    auto *e = static_cast<Expr *>(qved_alloc(c, c->pool, sizeof(Expr), QVM_ZERO));
    e->kind = kind;
    return e;
}

Expr *scalar(comp *c, Sym *s) {
    Expr *e = node(c, VEXAC_ExprScalar);
    e->u.sym = s;
    return e;
}

Expr *binop(comp *c, uint32_t op, Expr *l, Expr *r) {
    Expr *e = node(c, VEXAC_ExprBinOp);
    e->u.op = op;
    e->left.expr = l;
    e->right.expr = r;
    return e;
}

TEST(TypeRecords, FromSymbolKeepsOnlyTypeFlagsAndTheCompanionsVarying) {
    CompEnv env;
    Sym *s = var(env.global(), U"name", VEXA_TypeDouble);
    // Of the three flags set here, only TIMEPREC belongs to the type; DECLARED and REFD describe
    // the symbol's use and must not reach the type record.
    s->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_TIMEPREC | VEXA_SYMF_REFD;
    s->scale = 3;
    TypeRec t;
    qved_sym2type(s, &t);
    EXPECT_EQ(t.type, VEXA_TypeDouble);
    EXPECT_EQ(t.flags, VEXA_SYMF_TIMEPREC);
    EXPECT_EQ(t.scale, 3);

    // A character variable's VARYING may stand on its storage companion.
    Sym *c = var(env.global(), U"c", VEXA_TypeCharString);
    Sym companion{};
    companion.flags = VEXA_SYMF_VARYING;
    c->info = &companion;
    qved_sym2type(c, &t);
    EXPECT_EQ(t.flags & VEXA_SYMF_VARYING, VEXA_SYMF_VARYING);
    EXPECT_EQ(U(qved_TypeTextSym(c)), U"varchar");
    EXPECT_TRUE(qved_isVstring(c));
    EXPECT_FALSE(qved_isVbinary(c));
    // Removing the companion makes the same symbol stop being a varying string. It also leaves no
    // pointer to the local `companion`, which is destroyed before `env`.
    c->info = nullptr;
    EXPECT_FALSE(qved_isVstring(c));
}

TEST(TypeRecords, FromSqlCodes) {
    TypeRec t;
    // The mapping from SQL codes is called with a null compile context here and below, so these
    // paths have to work without one.
    qved_qvts2type(nullptr, QVTS_WVARCHAR, &t);
    EXPECT_EQ(t.type, VEXA_TypeStringVar);
    EXPECT_EQ(t.flags, VEXA_SYMF_VARYING);
    EXPECT_EQ(t.attr1, 1);
    EXPECT_EQ(U(qved_QVTSType2TypeText(nullptr, QVTS_VARCHAR)), U"varchar");
    EXPECT_EQ(U(qved_QVTSType2TypeText(nullptr, QVTS_INTEGER)), U"int");
    // For this code the text is "void", not a null pointer.
    EXPECT_EQ(U(qved_QVTSType2TypeText(nullptr, 4711)), U"void");
}

TEST(Expressions, Classification) {
    CompEnv env;
    comp *c = env.c;
    Sym *one = var(env.global(), U"1", VEXA_TypeInt, VEXA_SymLiteral);
    one->flags |= VEXA_SYMF_CONS;
    Sym *two = var(env.global(), U"2", VEXA_TypeDouble, VEXA_SymLiteral);
    two->flags |= VEXA_SYMF_CONS;
    Sym *str = var(env.global(), U"'a'", VEXA_TypeString, VEXA_SymLiteral);
    Sym *x = var(env.global(), U"x", VEXA_TypeDouble);

    Expr *div = binop(c, VEXAC_ExprDiv, scalar(c, one), scalar(c, two));
    EXPECT_TRUE(qved_constantTree(div));
    EXPECT_TRUE(qved_numericConstantTree(c, div));
    // With this flag set, even 1 / 2 stops being a numeric constant, although its divisor is not
    // zero. The bit is cleared again right after, so the later checks see the default behaviour.
    c->vexa->parmFlags[6] |= 0x80;  // DBZ_IGNORE
    EXPECT_FALSE(qved_numericConstantTree(c, div));
    c->vexa->parmFlags[6] &= ~0x80;
    EXPECT_FALSE(qved_numericConstantTree(c, binop(c, VEXAC_ExprAdd, scalar(c, one), scalar(c, str))));
    // For an assignment the variable on the left does not count against constancy: x = 1 is
    // constant, while x + 1 below is not.
    EXPECT_TRUE(qved_constantTree(binop(c, VEXAC_ExprAsgn, scalar(c, x), scalar(c, one))));
    EXPECT_FALSE(qved_constantTree(binop(c, VEXAC_ExprAdd, scalar(c, x), scalar(c, one))));
    // A null tree counts as constant, so an absent operand does not make a tree non-constant.
    EXPECT_TRUE(qved_constantTree(nullptr));
    EXPECT_TRUE(qved_stringConstantOp(scalar(c, str)));
    EXPECT_FALSE(qved_stringConstantOp(scalar(c, one)));

    Expr *paren = node(c, VEXAC_ExprParen);
    // Two nested parentheses around x show that both lookups go through more than one level to
    // reach the symbol.
    paren->u.expr = node(c, VEXAC_ExprParen);
    paren->u.expr->u.expr = scalar(c, x);
    EXPECT_EQ(qved_exprScalar(paren), x);
    EXPECT_EQ(qved_exprSymbol(paren), x);
    Expr *sum = binop(c, VEXAC_ExprAdd, scalar(c, x), scalar(c, one));
    Sym *temp = var(env.global(), U"_temp1", VEXA_TypeDouble, VEXA_SymTemp);
    // The sum has no symbol of its own. Once a temporary is attached, both the temp lookup and the
    // general symbol lookup return it.
    sum->temp = temp;
    EXPECT_EQ(qved_exprTemp(sum), temp);
    EXPECT_EQ(qved_exprSymbol(sum), temp);
    EXPECT_TRUE(qved_ExprHasSideEffect(sum));
    EXPECT_FALSE(qved_ExprHasSideEffect(scalar(c, x)));
    EXPECT_TRUE(qved_ExprHasSideEffect(node(c, VEXAC_ExprMeth)));
    // The array node is left zeroed, without an array symbol: the queries must answer false and
    // null for it.
    Expr *arr = node(c, VEXAC_ExprArr);
    EXPECT_FALSE(qved_ExprHasSideEffect(arr));
    EXPECT_EQ(qved_exprArray(arr), nullptr);
}

TEST(Lookup, WithoutCreationNormalisesLikeAPlainLookup) {
    CompEnv env;
    htbl *outer = env.global();
    htbl *inner = qved_allocHash(env.c, env.compPool, 16);
    inner->outer = outer;
    Sym *g = var(outer, U"Total", VEXA_TypeDouble);
    // The quotes and the upper case must both be normalised away for this text to find the symbol
    // entered as Total.
    std::u32string q = U"\"TOTAL\"";
    EXPECT_EQ(qvedGetSym(inner, Q(q), q.size(), 1), g);
    // With a last argument of 0 the search stays in the inner table and does not follow `outer`,
    // so the same name is not found.
    EXPECT_EQ(qvedGetSym(inner, Q(q), q.size(), 0), nullptr);
    std::u32string missing = U"nothere";
    EXPECT_EQ(qvedGetSym(outer, Q(missing), missing.size(), 1), nullptr);
    EXPECT_EQ(qvedGetSym(nullptr, Q(missing), missing.size(), 1), nullptr);
    // A name of 2000 characters must come back as the very symbol that was entered, not a
    // shortened or separate one.
    std::u32string longName(2000, U'k');
    Sym *l = var(outer, longName, VEXA_TypeDouble);
    EXPECT_EQ(qvedGetSym(inner, Q(longName), longName.size(), 1), l);
    EXPECT_EQ(qvedGetGlobalHtbl(inner), outer);
}

TEST(Names, HostStringsAndCompilerNames) {
    CompEnv env;
    // The string extension has to be installed before a host string can be created.
    env.vexa()->qvstring = stringFactory();
    std::u32string t = U"catalog.tab";
    QVString *s = qved_stringCreate(env.c, Q(t), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(s->text), s->length), t);
    s->ops->Destroy(s);
    std::u32string n = U"\u00E9t\u00E9";
    char *cn = qved_CreatePrefixedCompilerName(env.c, env.compPool, "__p", Q(n), n.size());
    // Each é becomes an underscore and eight hex digits, and t stays as it is: "__e_" +
    // "_000000E9" + "t" + "_000000E9" + "_Y", with the caller's "__p" in front. `nameLen` counts
    // the 25 characters after that prefix.
    EXPECT_STREQ(cn, "__p__e__000000E9t_000000E9_Y");
    EXPECT_EQ(env.c->nameLen, std::strlen("__e__000000E9t_000000E9_Y"));
    std::u32string longName(1000, U'\u00E9');
    char *big = qved_CreateCompilerName(env.c, env.compPool, Q(longName), longName.size());
    // Four characters of lead-in, nine for each of the 1000 letters and two at the end make 9006.
    EXPECT_EQ(std::strlen(big), 4 + 9 * 1000u + 2);
}

TEST(Names, HostStringOutOfMemoryUnwindsTheCompile) {
    CompEnv env;
    env.vexa()->qvstring = stringFactory();
    // The failure is armed on the package pool where there is one, otherwise on the general pool.
    QVPool *pool = env.vexa()->packagePool != nullptr ? env.vexa()->packagePool : env.vexa()->pool;
    qvkPoolFailAfter(pool, 1);
    std::u32string t = U"x";
    // Creation reports failure by unwinding, not by a return value, so it must run under
    // `runCompArmed`, which turns the unwinding into a status.
    QVStatus rc = runCompArmed(env.c, [&] { qved_stringCreate(env.c, Q(t), 1); });
    // Disarms the failure before anything else allocates; otherwise the second half would not show
    // that the missing extension alone gives the same status.
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(rc, VEXA_RC_NOMEM);
    // Without the string extension the compile unwinds the same way.
    env.vexa()->qvstring = nullptr;
    EXPECT_EQ(runCompArmed(env.c, [&] { qved_stringCreate(env.c, Q(t), 1); }), VEXA_RC_NOMEM);
}

}  // namespace
