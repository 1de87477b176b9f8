// Scopes and symbols: entry, lookup through outer scopes, name case rules,
// bucket growth, literals, iteration and the small symbol helpers.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "sema/validate/validate.h"

namespace {

using namespace yaldtest;

// Owns the converted text whose address p() hands out, so a Name must outlive the call that uses
// the pointer. The helpers keep it in a local variable for that reason.
struct Name {
    std::u32string t;
    explicit Name(const std::string &s) : t(q(s)) {}
    // Reads char32_t storage as QVChar, which needs both to have the same width; n() then counts
    // characters, not bytes.
    const QVChar *p() const { return reinterpret_cast<const QVChar *>(t.data()); }
    int64_t n() const { return (int64_t)t.size(); }
};

// Finds the symbol or enters a new one, passing a length of 8 whatever the type is. With outer at
// 0 a name that exists only in an enclosing scope is entered again in h.
Sym *lookup(htbl *h, const std::string &name, uint32_t kind = VEXA_SymVar,
            uint32_t type = VEXA_TypeDouble, int outer = 0)
{
    Name nm(name);
    return qved_symlkp(h, nm.p(), nm.n(), kind, type, 8, outer);
}

// Searches without entering anything: an unknown name gives null, where lookup would create the
// symbol.
Sym *find(htbl *h, const std::string &name, int outer = 0)
{
    Name nm(name);
    return qved_symfnd(h, nm.p(), nm.n(), outer);
}

TEST(Symtab, NewScopeHasFourEmptyBuckets)
{
    CompEnv env;
    htbl *h = qved_allocHash(env.c, env.compPool, 256);
    EXPECT_EQ(h->nbuckets, 4u);
    EXPECT_EQ(h->nsyms, 0u);
    EXPECT_TRUE(qved_isHashAlloced(h));
    EXPECT_FALSE(qved_isHashAlloced(nullptr));
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(h->buckets[i], nullptr);
    qved_freeHash(h);
}

TEST(Symtab, BucketsDoubleAtEightyPercent)
{
    CompEnv env;
    htbl *h = qved_allocHash(env.c, env.compPool, 256);
    std::vector<uint32_t> counts;
    for (int i = 1; i <= 8; i++) {
        lookup(h, "v" + std::to_string(i));
        counts.push_back(h->nbuckets);
    }
    // The growth test looks at the symbols already present. Four buckets allow 3.2, so the fifth
    // entry finds 4 and doubles to 8; eight allow 6.4, so the seventh still finds 6 and the eighth
    // finds 7 and doubles to 16.
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 4, 4, 4, 8, 8, 8, 16}));
    for (int i = 1; i <= 8; i++) {
        Sym *s = find(h, "v" + std::to_string(i));
        ASSERT_NE(s, nullptr);
        // seen is the order of entry counted from 1, and it must survive the moves between buckets
        // when the table grows.
        EXPECT_EQ(s->seen, i);
        EXPECT_EQ(s->scope, h);
    }
}

TEST(Symtab, FixedScopeKeepsItsBucketsAndFindsEverySymbol)
{
    CompEnv env;
    // The flag sits on the compile, not on the scope, and is set before the scope is allocated.
    // Fifty symbols then share four buckets, so lookups depend on walking long chains.
    env.c->flags |= VEXAC_HTBL_FIXED;
    htbl *h = qved_allocHash(env.c, env.compPool, 256);
    for (int i = 0; i < 50; i++)
        lookup(h, "name" + std::to_string(i));
    EXPECT_EQ(h->nbuckets, 4u);
    EXPECT_EQ(h->nsyms, 50u);
    for (int i = 0; i < 50; i++)
        EXPECT_NE(find(h, "name" + std::to_string(i)), nullptr) << i;
}

TEST(Symtab, IterationVisitsEverySymbolOnce)
{
    CompEnv env;
    htbl *h = qved_allocHash(env.c, env.compPool, 256);
    // By the 80 percent rule 37 symbols end up in 64 buckets, so at least 27 of them are empty and
    // the iterator has to step over them as well as follow chains.
    for (int i = 0; i < 37; i++)
        lookup(h, "s" + std::to_string(i));
    std::set<std::string> seen;
    htbl_itr it;
    for (htbl_itr_first(&it, h); it.cur; htbl_itr_next(&it))
        seen.insert(symName(it.cur));
    EXPECT_EQ(seen.size(), 37u);
    // A null scope is a valid argument and gives an iterator that is already at its end; advancing
    // it returns 0 and does not move.
    htbl_itr_first(&it, nullptr);
    EXPECT_EQ(it.cur, nullptr);
    EXPECT_EQ(htbl_itr_next(&it), 0);
}

struct CaseRule {
    const char *a;
    const char *b;
    bool quotedCaseScope; // scope flag bit 0
    bool same;
};

TEST(Symtab, NameCaseRules)
{
    // The first two rows show that the scope flag leaves unquoted names alone: they match in
    // either case with or without it. The flag matters for quoted names only, where "Ab" and "ab"
    // become two symbols.
    const CaseRule cases[] = {
        {"Total", "TOTAL", false, true},
        {"Total", "TOTAL", true, true},
        {"\"Ab\"", "\"ab\"", true, false},
        {"\"Ab\"", "\"ab\"", false, true},
        {"\"ab\"", "ab", false, true},      // a quoted plain name loses its quotes
        {"\"a b\"", "\"A B\"", false, true}, // quoted, not plain: lower-cased with its quotes
        {"\"a b\"", "a_b", false, false},
    };
    for (const CaseRule &cr : cases) {
        CompEnv env;
        htbl *h = qved_allocHash(env.c, env.compPool, 256);
        // The flag has to be set before the first name is entered, so that both names of the row
        // are compared under the same rule.
        if (cr.quotedCaseScope)
            h->flags |= VEXA_HTBL_QUOTED_CASE;
        Sym *a = lookup(h, cr.a);
        Sym *b = lookup(h, cr.b);
        EXPECT_EQ(a == b, cr.same) << cr.a << " / " << cr.b;
        // The spelling of the first entry is kept. When TOTAL finds the symbol entered as Total,
        // wname still reads Total.
        EXPECT_EQ(u8(a->wname, a->wnamelen), cr.a);
    }
}

TEST(Symtab, NameOf1024CharactersAndLonger)
{
    CompEnv env;
    htbl *h = qved_allocHash(env.c, env.compPool, 256);
    // The lengths lie just below, at and well above 1024. Finding the upper-case name by its
    // lower-case form shows that the case is folded over the whole length.
    for (size_t len : {1023u, 1024u, 3000u}) {
        std::string name(len, 'Q');
        Sym *s = lookup(h, name);
        EXPECT_EQ(s->namelen, (int32_t)len);
        EXPECT_EQ(find(h, std::string(len, 'q')), s) << len;
    }
}

TEST(Symtab, OuterScopes)
{
    CompEnv env;
    htbl *inner = qved_allocHash(env.c, env.compPool, 256);
    // Scopes are linked by hand here; the last argument of lookup and find decides whether this
    // link is followed.
    inner->outer = env.global();
    Sym *g = lookup(env.global(), "x");
    // With outer at 1 the global symbol is returned and nothing is entered in inner, which the
    // null result two lines below confirms.
    EXPECT_EQ(lookup(inner, "X", VEXA_SymVar, VEXA_TypeDouble, 1), g);
    EXPECT_EQ(find(inner, "x", 1), g);
    EXPECT_EQ(find(inner, "x", 0), nullptr);
    Sym *local = lookup(inner, "x", VEXA_SymVar, VEXA_TypeDouble, 0);
    EXPECT_NE(local, g);
    EXPECT_EQ(local->scope, inner);
    // Once the local x exists it hides the global one, since the search starts in the inner scope.
    EXPECT_EQ(find(inner, "x", 1), local);
    EXPECT_EQ(qved_symfnd(nullptr, nullptr, 0, 1), nullptr);
}

TEST(Symtab, NewSymbolTakesKindTypeAndLength)
{
    CompEnv env;
    Sym *s = lookup(env.global(), "m", VEXA_SymMethod, VEXA_TypeNone);
    EXPECT_EQ(s->kind, (uint32_t)VEXA_SymMethod);
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeNone);
    EXPECT_EQ(s->length, 8);
    EXPECT_EQ(s->cei, 0);
    Name nm("meth");
    Sym *m = qved_createmeth(env.global(), nm.p(), nm.n());
    EXPECT_EQ(m->kind, (uint32_t)VEXA_SymMethod);
    // A method made by qved_createmeth has length 0, while the one entered through lookup above
    // keeps the 8 that was passed in.
    EXPECT_EQ(m->length, 0);
}

TEST(Symtab, VariablesAndTemporariesJoinTheVariableArray)
{
    CompEnv env;
    for (int i = 0; i < 23; i++)
        lookup(env.global(), "v" + std::to_string(i));
    lookup(env.global(), "t", VEXA_SymTemp);
    lookup(env.global(), "lit", VEXA_SymLiteral);
    lookup(env.global(), "meth", VEXA_SymMethod);
    // 23 variables and the one temporary make 24. The literal and the method are symbols of the
    // scope too but take no place in the array, so the temporary is last, at index 23.
    EXPECT_EQ(env.c->nvars, 24u);
    EXPECT_EQ(env.c->capvars, 32u);
    EXPECT_EQ(symName(env.c->vars[23]), "t");
}

TEST(Symtab, TheVariableArrayDoublesAndEachVariableKnowsItsSerial)
{
    CompEnv env;
    const int n = 100000;
    std::vector<Sym *> syms;
    uint32_t growths = 0, cap = env.c->capvars;
    for (int i = 0; i < n; i++) {
        syms.push_back(lookup(env.global(), "v" + std::to_string(i)));
        if (env.c->capvars != cap) {
            growths++;
            cap = env.c->capvars;
        }
    }
    // Doubling from a capacity of 1 would pass 100000 after 17 steps (131072), so 20 leaves room,
    // while growth by a fixed small step would exceed it at once.
    EXPECT_LE(growths, 20u) << "the array doubles: entering n variables copies O(n) pointers";
    EXPECT_LE(env.c->capvars, 2u * n);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(qved_symSerial(env.c, syms[i]), uint32_t(i + 1));
    // A looked-up variable keeps its serial; a copy and a non-variable have none.
    EXPECT_EQ(qved_symSerial(env.c, lookup(env.global(), "v7")), 8u);
    Sym copy = *syms[5];
    // The copy has the same contents as the real symbol, so the 0 shows that the serial belongs to
    // the symbol's own address and cannot be had from its fields alone.
    EXPECT_EQ(qved_symSerial(env.c, &copy), 0u);
    EXPECT_EQ(qved_symSerial(env.c, lookup(env.global(), "m", VEXA_SymMethod)), 0u);
}

TEST(Symtab, SyntEnterAlwaysMakesANewSymbol)
{
    CompEnv env;
    Name nm("dup");
    Sym *a = qved_syment(env.global(), nm.p(), nm.n());
    Sym *b = qved_syment(env.global(), nm.p(), nm.n());
    EXPECT_NE(a, b);
    EXPECT_EQ(find(env.global(), "dup"), b); // the newest heads its bucket
}

TEST(Symtab, LiteralsMatchByTypeAndEncoding)
{
    CompEnv env;
    htbl *g = env.global();
    Name t("'abc'");
    Sym *s1 = qved_symlkp_cei(g, t.p(), t.n(), VEXA_SymLiteral, VEXA_TypeString, 27, 3, 0);
    // The encoding is stored by hand after the lookup. Without it the next request, for 29, would
    // not be compared with a literal marked 27.
    s1->cei = 27;
    Sym *s2 = qved_symlkp_cei(g, t.p(), t.n(), VEXA_SymLiteral, VEXA_TypeString, 29, 3, 0);
    s2->cei = 29;
    EXPECT_NE(s1, s2);
    // A request for a CharString finds the literal entered as String, because the encodings agree;
    // the numeric literals below differ by type alone and stay apart.
    EXPECT_EQ(qved_symlkp_cei(g, t.p(), t.n(), VEXA_SymLiteral, VEXA_TypeCharString, 27, 3, 0), s1);
    EXPECT_EQ(qved_symlkp_cei(g, t.p(), t.n(), VEXA_SymLiteral, VEXA_TypeString, 29, 3, 0), s2);
    Name one("1");
    Sym *i = qved_symlkp(g, one.p(), one.n(), VEXA_SymLiteral, VEXA_TypeInt, 10, 0);
    Sym *d = qved_symlkp(g, one.p(), one.n(), VEXA_SymLiteral, VEXA_TypeDouble, 15, 0);
    EXPECT_NE(i, d);
    EXPECT_EQ(i->littag, VEXA_LIT_ORDINARY);
    // A variable request takes the first symbol of the name, literal or not.
    EXPECT_NE(qved_symlkp(g, one.p(), one.n(), VEXA_SymVar, VEXA_TypeDouble, 8, 0), nullptr);
}

TEST(Symtab, MissingValueNames)
{
    // A missing value is a lone dot, or a dot and exactly one letter or underscore, with the
    // letter returned in upper case. A digit, a second dot, a third character, a bare letter and
    // an empty name all give 0.
    struct { const char *text; QVChar result; } cases[] = {
        {".", '.'}, {".a", 'A'}, {".A", 'A'}, {".z", 'Z'}, {"._", '_'},
        {".1", 0}, {"..", 0}, {"a", 0}, {".ab", 0}, {"", 0}};
    for (const auto &mc : cases) {
        Name nm(mc.text);
        EXPECT_EQ(qved_symIsMiss(nm.p(), nm.n()), mc.result) << mc.text;
    }
}

TEST(Symtab, CNameEscapesQuotesAndBackslashes)
{
    CompEnv env;
    Name nm("a\"b'c\\d");
    // The double quote, the single quote and the backslash each gain a backslash, so 7 characters
    // become 10. An empty or null name gives null, not an empty string.
    EXPECT_EQ(u8(qved_makeCName(env.c, nm.p(), nm.n())), "a\\\"b\\'c\\\\d");
    EXPECT_EQ(qved_makeCName(env.c, nm.p(), 0), nullptr);
    EXPECT_EQ(qved_makeCName(env.c, nullptr, 3), nullptr);
}

TEST(Symtab, MessagesNameTheSymbol)
{
    CompEnv env;
    Sym *a = lookup(env.global(), "Alpha");
    Sym *b = lookup(env.global(), "beta");
    qvedSymOutputErr(env.c, VEXA_MSG_NAME_IN_USE, a);
    qvedSym2OutputErr(env.c, VEXA_MSG_NAME_IN_USE, b, a);
    qvedOutputErrLine(env.c, VEXA_MSG_BAD_CEI, 7);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 3u);
    // The symbol was entered as Alpha, so finding alpha in the text shows that the message takes
    // the folded name and not the original spelling.
    EXPECT_NE(errs[0].text.find("alpha"), std::string::npos) << errs[0].text;
    EXPECT_NE(errs[1].text.find("beta"), std::string::npos) << errs[1].text;
    EXPECT_NE(errs[2].text.find("7"), std::string::npos) << errs[2].text;
}

TEST(Symtab, PredicatesOfTypes)
{
    EXPECT_TRUE(qved_TypeRequiresIndicator(VEXA_TypeInt));
    EXPECT_TRUE(qved_TypeRequiresIndicator(VEXA_TypeTimeStamp));
    EXPECT_FALSE(qved_TypeRequiresIndicator(VEXA_TypeString));
    EXPECT_TRUE(qved_typeAllowsMissing(VEXA_TypeDouble));
    EXPECT_FALSE(qved_typeAllowsMissing(VEXA_TypeReal));
    for (int32_t cei : {19, 20, 24, 25, 26, 27})
        EXPECT_TRUE(qved_ceiIsUnicode(cei)) << cei;
    for (int32_t cei : {0, 21, 28, 29, 62})
        EXPECT_FALSE(qved_ceiIsUnicode(cei)) << cei;
}

TEST(Symtab, VarlistAndVariableTests)
{
    CompEnv env;
    Sym *v = lookup(env.global(), "v", VEXA_SymVar, VEXA_TypeNone);
    // The flags build up on the same symbol from here on, so the order of the steps matters:
    // undeclared and untyped is accepted, declared and untyped is not, and the type set below
    // makes it acceptable for I/O until the constant flag excludes it.
    EXPECT_TRUE(qved_symIsOkayInScalarVarlist(v));
    v->flags |= VEXA_SYMF_DECLARED;
    EXPECT_FALSE(qved_symIsOkayInScalarVarlist(v)); // declared but untyped
    EXPECT_TRUE(qvedSymIsaVariable(v));
    v->type = VEXA_TypeDouble;
    EXPECT_TRUE(qved_symIsIOVar(v));
    v->flags |= VEXA_SYMF_CONS;
    EXPECT_FALSE(qved_symIsOkayInVarlist(v));
    MethodRec *m = &env.addMethod("m")->u.method;
    Sym *local = lookup(m->scope, "l");
    // The local gets a type, so a missing type cannot be the cause of the refusal below.
    local->type = VEXA_TypeDouble;
    EXPECT_FALSE(qved_symIsOkayInScalarVarlist(local)); // not global
}

} // namespace
