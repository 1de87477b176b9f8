// Arrays of other variables and the KEEP and DROP lists after expansion:
// bounds taken from the list, declaration order whatever the hash order,
// elements that do not fit, and statements built from templates.
#include <gtest/gtest.h>

#include "semantics_env.h"

#include "core/arrayrec.h"
#include <qvkernel/kernel/nls.h>

#include "core/zq_gram.h"
#include "frontend/build/build_expr.h"
#include "sema/driver/semantics.h"
#include "sema/expand/expand.h"

namespace {

using namespace yaldtest;

// Runs small programs through the semantic pass and inspects what it leaves on the symbols:
// element lists, flags and report codes. Most tests splice declarations in front of an empty run
// method and compile the whole. Others step in earlier, changing a symbol between parse and
// semantic pass, or call the expansion and template routines directly inside runCompArmed, whose
// status must then be 0. Table-driven tests build a new Semantics for each case, so no symbols or
// reports carry over.
constexpr uint64_t kRangeOrder = 0x817ff2ee, kNoElements = 0x817ff204, kElementType = 0x817ff2e5,
                   kTooShort = 0x817ff2df, kTooLong = 0x817ff2e0;

// The count comes from the record and the names from walking its list, so the two can disagree:
// "3: xa xb" is a bound of 3 with two elements found. The info pointer is cast unchecked, so name
// must be an array or a varlist.
std::string elements(Semantics &s, const char *array)
{
    Sym *a = s.p.global(array);
    auto *rec = a ? static_cast<ArrayRec *>(a->info) : nullptr;
    if (!rec)
        return "no array";
    std::string out = std::to_string(rec->count) + ":";
    for (VarList *v = rec->vars; v; v = v->next)
        out += " " + symName(v->sym);
    // The suffix tells a finished expansion from a list that was linked but did not fit: "2: a b
    // c" has three variables on a record of two and no flag.
    return out + ((rec->flags & VEXA_ARRF_EXPANDED) ? " expanded" : "");
}

TEST(ArrayExpansion, AliasArraysFromTheirLists)
{
    struct Case {
        const char *decls;
        std::vector<uint64_t> codes;
        const char *elements;
    };
    // The range follows declaration order, not the alphabet: d--b works when the variables are
    // declared e d c b a, but runs backwards when they are declared a to e, which gives two
    // reports and a count of 0.
    const Case cases[] = {
        // Bounds written as * are taken from the list: b to d in declaration order.
        {"dcl double a b c d e; vararray double arr[*] b--d;", {}, "3: b c d expanded"},
        {"dcl double e d c b a; vararray double arr[*] d--b;", {}, "3: d c b expanded"},
        {"dcl double a b c d e; vararray double arr[*] d--b;", {kRangeOrder, kNoElements}, "0:"},
        // A variable of another type is left out and reported; too few remain.
        {"dcl double xa xb; dcl int xc; vararray double arr[3] x:;", {kElementType, kTooShort},
         "3: xa xb"},
        {"dcl double xa xb; dcl int xc; vararray double arr[2] x:;", {kElementType}, "2: xa xb expanded"},
        {"dcl double a b c; vararray double arr[2] a b c;", {kTooLong}, "2: a b c"},
        // A type selection leaves other types out silently.
        {"dcl double p q; dcl int r; vararray double arr[*] double;", {}, "2: p q expanded"},
    };
    for (const Case &k : cases) {
        Semantics s;
        // Compile must return true even for the cases that expect an error; the failure shows in
        // the codes and in VEXAC_SEMERR.
        ASSERT_TRUE(s.compile(std::string("data _null_; ") + k.decls + " method run(); end; enddata;"))
            << k.decls;
        EXPECT_EQ(s.p.codes(), k.codes) << k.decls;
        EXPECT_EQ(elements(s, "arr"), k.elements) << k.decls;
        // A wrong element type alone does not set the error flag. With arr[2] the two doubles
        // still fill the array, so the flag stays clear; with arr[3] the length report joins it
        // and the flag is set.
        EXPECT_EQ((s.c->flags & VEXAC_SEMERR) != 0, !k.codes.empty() && k.codes != std::vector<uint64_t>{kElementType})
            << k.decls;
    }
}

TEST(ArrayExpansion, BoundsFromAnotherArraysList)
{
    Semantics s;
    // The size of b depends on arr, whose own bound comes from x1-x2, so the 2 must be worked out
    // for arr before b can have its count.
    ASSERT_TRUE(s.compile("data _null_; dcl double x1 x2; vararray double arr[*] x1-x2;"
                          " dcl double b[dim(arr)]; method run(); end; enddata;"));
    EXPECT_TRUE(s.p.codes().empty());
    auto *b = static_cast<ArrayRec *>(s.p.global("b")->info);
    EXPECT_EQ(b->count, 2u);
    EXPECT_EQ(b->bounds->high, 2);
    EXPECT_TRUE(b->flags & VEXA_ARRF_EXPANDED);
    EXPECT_FALSE(b->flags & (VEXA_ARRF_NOBNDS | VEXA_ARRF_DIMBNDS));
}

TEST(ArrayExpansion, ElementsInAnotherEncodingAreLeftOut)
{
    // Known encodings are named, unknown ones given by their ids.
    for (auto [cei, code] : {std::pair<int32_t, uint64_t>{QVNLS_CEI_UTF8, 0x817ff2e3}, {987654, 0x817ff2e4}}) {
        Semantics s;
        // Only parsed here, so that the encoding of cb can be changed before the semantic pass
        // looks at it.
        ASSERT_TRUE(s.p.parse("data _null_; dcl char(3) ca cb; vararray char(3) arr[*] c:;"
                              " method run(); end; enddata;"));
        s.p.global("cb")->cei = cei;
        ASSERT_EQ(runCompArmed(s.c, [&] { s.result = qved_Semantics(nullptr, s.c); }), 0u);
        EXPECT_EQ(s.p.codes(), std::vector<uint64_t>{code}) << cei;
        // The * bound is counted after cb is left out, so one element is a complete array and no
        // length report follows.
        EXPECT_EQ(elements(s, "arr"), "1: ca expanded") << cei;
        EXPECT_FALSE(s.c->flags & VEXAC_SEMERR) << "a name-selected mismatch does not fail the compile";
    }
}

TEST(ArrayExpansion, ElementsKnowTheirArraysAndAreDefined)
{
    Semantics s;
    // The body assigns only a, which is not in the list, so an assigned mark on c can come only
    // from its membership in arr.
    ASSERT_TRUE(s.compile("data _null_; dcl double a b c; vararray double arr[*] b c;"
                          " method run(); a = 1; end; enddata;"));
    Sym *arr = s.p.global("arr");
    Sym *c = s.p.global("c");
    ASSERT_NE(c->arrays, nullptr);
    EXPECT_EQ(c->arrays->array, arr);
    // Indexes count from zero: c is the second element of b c.
    EXPECT_EQ(c->arrays->index, 1u);
    // Def/use marks every element as assigned before the walk.
    EXPECT_TRUE(c->flags & VEXA_SYMF_LVAL);
    EXPECT_FALSE(s.p.global("a")->arrays);
    // Expanding again does nothing more.
    VexaArrayMember *kept = c->arrays;
    EXPECT_EQ(runCompArmed(s.c, [&] { EXPECT_EQ(qved_ExpandArray(s.c, arr), 0u); }), 0u);
    // The same pointer shows that no second membership was put at the head of the chain.
    EXPECT_EQ(c->arrays, kept);
}

TEST(ArrayExpansion, VarinfoListsMarkTheirElements)
{
    Semantics s;
    // No dcl names b; the list alone has to bring it into the global scope.
    ASSERT_TRUE(s.compile("data _null_; dcl double a; varlist vl [a b]; method run(); a = 1; end; enddata;"));
    EXPECT_EQ(elements(s, "vl"), "2: a b expanded");
    EXPECT_TRUE(s.p.global("a")->flags & VEXA_SYMF_VARINFO);
    EXPECT_TRUE(s.p.global("b")->flags & VEXA_SYMF_VARINFO);
}

TEST(KeepDrop, ListsMarkTheirSymbols)
{
    struct Case {
        const char *decls;
        const char *kept, *dropped;
    };
    // A variable named outright in both lists carries both marks, as b does in the first case. A
    // pattern that matches nothing marks nothing and still compiles.
    const Case cases[] = {
        {"dcl double a b; keep a b; drop b;", "a b", "b"},
        // A pattern's KEEP gives way to a DROP.
        {"dcl double ab ac; keep a:; drop ac;", "ab", "ac"},
        {"dcl double a b; keep zz:;", "", ""},
        {"dcl double a; dcl int b; keep double;", "a", ""},
    };
    for (const Case &k : cases) {
        Semantics s;
        ASSERT_TRUE(s.compile(std::string("data _null_; ") + k.decls + " method run(); end; enddata;"))
            << k.decls;
        std::string kept, dropped;
        // The expected strings follow the order of these names, and a case using another name must
        // add it here or its marks go unseen. Each program declares only some of them, hence the
        // null checks.
        for (const char *n : {"a", "b", "ab", "ac"}) {
            Sym *v = s.p.global(n);
            if (v && (v->flags & VEXA_SYMF_KEEP))
                kept += (kept.empty() ? "" : " ") + std::string(n);
            if (v && (v->flags & VEXA_SYMF_DROP))
                dropped += (dropped.empty() ? "" : " ") + std::string(n);
        }
        EXPECT_EQ(kept, k.kept) << k.decls;
        EXPECT_EQ(dropped, k.dropped) << k.decls;
        // Once the marks are on the symbols both lists are gone, so later code has to read the
        // flags.
        EXPECT_EQ(s.c->keepList, nullptr);
        EXPECT_EQ(s.c->dropList, nullptr);
    }
}

TEST(KeepDrop, PatternScanTypesOnlyThePlainVariablesItSelects)
{
    Semantics s;
    htbl *g = VEXAC_GLOBALSCOPE(s.c);
    // Both symbols enter the scope untyped before the compile, so a type found afterwards was
    // given by it. The name zb matches neither q: nor _:.
    Sym *picked = symIn(g, "qa", VEXA_SymVar, VEXA_TypeNone, 0);
    Sym *passed = symIn(g, "zb", VEXA_SymVar, VEXA_TypeNone, 0);
    ASSERT_TRUE(s.compile("data _null_; keep q:; keep _:; method run(); end; enddata;"));
    EXPECT_EQ(picked->type, (uint32_t)VEXA_TypeDouble);
    EXPECT_EQ(passed->type, (uint32_t)VEXA_TypeNone) << "not selected: keeps its type";
    // The name _n_ does match the pattern _:, so its kind and type show that the scan left it
    // alone.
    Sym *counter = s.p.global("_n_");
    EXPECT_EQ(counter->kind, (uint32_t)VEXA_SymTemp);
    EXPECT_EQ(counter->type, (uint32_t)VEXA_TypeBigInt);
    EXPECT_FALSE(counter->flags & VEXA_SYMF_KEEP) << "predefined symbols are never selected";
}

TEST(KeepDrop, ExpansionIsInDeclarationOrderAndHappensOnce)
{
    Semantics s;
    htbl *g = VEXAC_GLOBALSCOPE(s.c);
    // Many names, so that bucket order differs from declaration order.
    std::vector<Sym *> declared;
    // Names run from v39 down to v0, so sorting by name would fail the test as well.
    for (int i = 0; i < 40; i++)
        declared.push_back(symIn(g, "v" + std::to_string(39 - i), VEXA_SymVar, VEXA_TypeDouble));
    for (Sym *v : declared)
        v->flags |= VEXA_SYMF_DECLARED;
    VarList *pattern = nullptr;
    std::u32string prefix = q("v");
    QVStatus st = runCompArmed(s.c, [&] {
        pattern = AllocVarlist(s.c);
        pattern->flags = VEXAC_VL_PREFIX;
        pattern->a.prefix = s.p.env.poolText(prefix);
        // The result replaces the pattern node, since the head of the expanded list is what the
        // call returns.
        pattern = ExpandVarlist(s.c, T_VARLIST, nullptr, pattern);
    });
    ASSERT_EQ(st, 0u);
    size_t i = 0;
    for (VarList *n = pattern; n; n = n->next, i++) {
        // Stops before declared[i] could read past the end if the list is too long; a list that is
        // too short is caught by the count after the loop.
        ASSERT_LT(i, declared.size());
        EXPECT_EQ(n->sym, declared[i]);
        EXPECT_TRUE(n->flags & VEXAC_VL_MADE);
    }
    EXPECT_EQ(i, declared.size());
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->flags & VEXAC_VL_DONE);
    EXPECT_EQ(ExpandVarlist(s.c, T_VARLIST, nullptr, pattern), pattern) << "expanded lists stay";
}

TEST(Inflation, TemplatesBuildTheCounterStatements)
{
    Semantics s;
    MethodRec *run = &s.p.env.addMethod("run")->u.method;
    Stmt *incr = nullptr, *asgn = nullptr;
    ASSERT_EQ(runCompArmed(s.c, [&] {
                  // The two templates are spaced differently on purpose of the check: parentheses
                  // need no blanks around them, and _N finds the symbol dumped as _n.
                  incr = qved_stmtInflate(s.c, VEXAC_GLOBALSCOPE(s.c), run, VEXA_QV("( INCR _N 1 )"));
                  asgn = qved_stmtInflate(s.c, VEXAC_GLOBALSCOPE(s.c), run, VEXA_QV("(ASGN   _N_ _N)"));
              }),
              0u);
    ASSERT_NE(incr, nullptr);
    // INCR becomes an assignment of _n + 1. The Int literal is added to a BigInt, so the sum is
    // BigInt and needs a temporary, while the plain copy below has none.
    EXPECT_EQ(dumpStmts(incr), "Assign _n = [_n:BigInt+:1:Int]:BigInt @_temp1 (generated)\n");
    Expr *sum = incr->u.assign.value;
    ASSERT_NE(sum->temp, nullptr);
    EXPECT_EQ(sum->temp->kind, (uint32_t)VEXA_SymTemp);
    EXPECT_EQ(sum->temp->type, (uint32_t)VEXA_TypeBigInt);
    EXPECT_EQ(sum->method, run);
    EXPECT_EQ(incr->line, 0);
    EXPECT_EQ(incr->next, nullptr);
    ASSERT_NE(asgn, nullptr);
    EXPECT_EQ(dumpStmts(asgn), "Assign _n_ = _n:BigInt (generated)\n");
    EXPECT_NE(s.c->curMethod, run) << "the current method is put back";

    // In turn: no opening parenthesis, an unknown verb, no closing parenthesis, and a name that is
    // not in scope.
    for (const char *bad : {"ASGN _N 1 )", "( MOVE _N 1 )", "( ASGN _N 1", "( ASGN _N nosuch )"}) {
        // Starts as a non-null dummy, so a null afterwards must have been returned by the call;
        // leaving the call early would keep the dummy and fail the test.
        Stmt *none = reinterpret_cast<Stmt *>(1);
        std::u32string t = q(bad);
        runCompArmed(s.c, [&] {
            none = qved_stmtInflate(s.c, VEXAC_GLOBALSCOPE(s.c), run, (const QVChar *)t.c_str());
        });
        EXPECT_EQ(none, nullptr) << bad;
    }
}

} // namespace
