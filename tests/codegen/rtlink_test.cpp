// The runtime linkage table: one name one index, anonymous entries,
// growth, the prologue's bindings per unit, built-in declarations.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen_env.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "values/builtin_table.h"

using namespace yaldtest;

namespace {

// Only the addresses of these two matter: they stand in for runtime entry points and are compared,
// never read or called.
int first, second;

// Declaring a name twice writes its text twice but takes one slot, and the address given first
// stays in it.
TEST(Rtlink, OneNameOneIndex)
{
    CodegenEnv g;
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] {
        qved_rtlDeclDef(c, "_put", &first, "static void (*%s)(void)");
        qved_rtlDeclDef(c, "_put", &second, "static void (*%s)(void)");
    }), 0u);
    EXPECT_EQ(g.takeText(), "static void (*_put)(void);\nstatic void (*_put)(void);");
    ASSERT_EQ(g.vexa()->rtLength, 1);
    EXPECT_EQ(g.vexa()->rtVector[0], &first);
    EXPECT_EQ(qved_rtlIndex(g.vexa(), "_put"), 0);
}

// Entries without a name are not merged. The same address printed twice with %p takes indexes 0
// and 1, and a null name takes 2.
TEST(Rtlink, AnonymousEntriesAndGrowth)
{
    CodegenEnv g;
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] {
        GenByFormat(c, "%p %p\n", &first, &first);
        qved_rtlDef(c, nullptr, &second);
    }), 0u);
    EXPECT_EQ(g.takeText(), "rtl_vector[0] rtl_vector[1]");
    EXPECT_EQ(g.vexa()->rtLength, 3);
    EXPECT_EQ(g.vexa()->rtVector[2], &second);
    ASSERT_EQ(g.gen([&] {
        // Thirty more entries make 33, the last at index 32, with room for 64 by then.
        for (int i = 0; i < 30; i++) qved_rtlOffset(c, &first);
    }), 0u);
    EXPECT_EQ(g.vexa()->rtLength, 33);
    EXPECT_EQ(g.vexa()->rtl->capacity, 64);
    EXPECT_EQ(g.vexa()->rtVector[32], &first);
}

// A later unit keeps the indexes but binds only what it registered itself.
TEST(Rtlink, PrologueBindsOnlyTheNamesOfItsUnit)
{
    CodegenEnv g;
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] {
        qved_rtlDef(c, "_alpha", &first);
        qved_rtlDef(c, "_beta", &second);
        qved_rtlDump(c, "rtl_vector");
    }), 0u);
    EXPECT_EQ(g.takeText(), "_alpha = rtl_vector[0];\n_beta = rtl_vector[1];");
    g.newUnit();
    ASSERT_EQ(g.gen([&] {
        // _gamma is new and takes index 2. _beta keeps index 1 and its old address, though another
        // is offered. The dump goes by index, so _beta comes first, and _alpha is left out because
        // this unit did not register it.
        qved_rtlDef(c, "_gamma", &first);
        qved_rtlDef(c, "_beta", &first);
        qved_rtlDump(c, "rtl_vector");
    }), 0u);
    EXPECT_EQ(g.takeText(), "_beta = rtl_vector[1];\n_gamma = rtl_vector[2];");
    EXPECT_EQ(g.vexa()->rtVector[1], &second);
}

TEST(Rtlink, DestroyClearsTheInstance)
{
    CodegenEnv g;
    ASSERT_EQ(g.gen([&] { qved_rtlOffset(g.c(), &first); }), 0u);
    // Destroying nulls the pointers and the length, after which the same instance can be
    // initialized again.
    qved_rtlDestroy(g.vexa());
    EXPECT_EQ(g.vexa()->rtl, nullptr);
    EXPECT_EQ(g.vexa()->rtVector, nullptr);
    EXPECT_EQ(g.vexa()->rtLength, 0);
    EXPECT_EQ(qved_rtlInitialize(g.vexa()), 0u);
}

// Returns the first row that has, or lacks, an implementation as asked, takes at least one
// argument and is neither C source nor inline. The table ends at a row with namelen 0; null means
// no row fits.
const FuncSig *rowWith(bool impl)
{
    for (const FuncSig *r = yaldfsigs; r->namelen; r++)
        if ((r->impl != nullptr) == impl && !(r->flags & (VEXA_FSIG_CSOURCE | VEXA_FSIG_INLINE)) &&
            r->csig.argc > 0)
            return r;
    return nullptr;
}

// The name is read by its counted length, one char per element, without relying on a terminator.
std::string cname(const FuncSig *r)
{
    std::string s;
    for (int64_t i = 0; i < r->cnamelen; i++) s += char(r->cname[i]);
    return s;
}

TEST(Rtlink, BuiltinDeclarations)
{
    CodegenEnv g;
    comp *c = g.c();
    htbl *scope = qved_allocHash(c, c->pool, 16);
    ASSERT_EQ(g.gen([&] { qved_genExtFuncProto(c, scope); }), 0u);
    EXPECT_EQ(g.takeText(), ""); // no built-in calls: no declarations, no empty line

    const FuncSig *bound = rowWith(true);
    ASSERT_NE(bound, nullptr);
    Sym *f = g.sym("f1", VEXA_SymLiteral, VEXA_TypeFunc);
    // This symbol is made in the very scope passed to qved_genExtFuncProto, and its info points to
    // the signature row the declaration is built from.
    Sym *moved = symIn(scope, "f1", VEXA_SymLiteral, VEXA_TypeFunc);
    moved->type = VEXA_TypeFunc;
    moved->kind = VEXA_SymLiteral;
    moved->info = const_cast<FuncSig *>(bound);
    (void)f;
    ASSERT_EQ(g.gen([&] { qved_genExtFuncProto(c, scope); }), 0u);
    std::string text = g.takeText();
    EXPECT_NE(text.find("(*" + cname(bound) + ")("), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ");\n") << text;
    // The linkage table is searched by the row's C name, the one used in the declaration, not by
    // f1.
    int32_t index = qved_rtlIndex(g.vexa(), cname(bound).c_str());
    ASSERT_GE(index, 0);
    EXPECT_EQ(g.vexa()->rtVector[index], reinterpret_cast<void *>(bound->impl));
}

} // namespace
