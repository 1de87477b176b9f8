// Packages found in and missing from the program registry, the package
// cache, the symbols made from a package's description, stored-program
// tables and DROP requests.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "comp_env.h"
#include "core/parm_flags.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/qualified_names.h"
#include "host/names/names.h"

#include <qvkernel/runtime/qvedp.h>

using namespace yaldtest;

namespace {

// Checks how a class symbol is bound to a package, and how programs are stored and dropped.
// LoadPackage looks for the dotted name in the program registry; on success it hangs a package
// record on the symbol and flags it, otherwise it reports an error and leaves the flag off. A test
// that wants a hit must register a description before loading. The fixture starts in stand-alone
// mode with an empty class scope, and the tests that need a normal compile clear that mode before
// their call.
const QVChar *qt(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.c_str()); }

struct PackageEnv : ::testing::Test {
    void SetUp() override
    {
        env.vexa()->qvstring = stringFactory();
        qved_pfSet(env.vexa(), VEXA_PF_STANDALONE);
        env.c->scopes[VEXAC_SCOPE_CLASS] = qved_allocHash(env.c, env.compPool, 64);
    }
    QualifiedName *name(const std::string &dotted)
    {
        keep.push_back(q(dotted));
        return nameCreateFromString(env.c, qt(keep.back()));
    }
    Sym *classSym(const std::string &n)
    {
        keep.push_back(q(n));
        return qved_symlkp(env.c->scopes[VEXAC_SCOPE_CLASS], qt(keep.back()), (int64_t)keep.back().size(),
                           VEXA_SymClass, VEXA_TypeNone, 0, 0);
    }
    QVEDPRegistry *registry() { return static_cast<QVEDPRegistry *>(qved_qvedp(env.vexa())); }

    CompEnv env;
    // Holds the texts behind the pointers handed to the compiler for as long as the test runs. A
    // deque does not move its elements when it grows at the end; a vector would, and short strings
    // kept inside the moved objects would leave dangling pointers.
    std::deque<std::u32string> keep;
};

} // namespace

TEST_F(PackageEnv, TheRegistryIsMadeOnceAndKeptUnderItsNamedValue)
{
    void *first = qved_qvedp(env.vexa());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qved_qvedp(env.vexa()), first);
    void *named = nullptr;
    // The length passed leaves out the terminating null that sizeof counts.
    ASSERT_EQ(kernel()->NamedGet(QVEDP_NAMED_VALUE, sizeof QVEDP_NAMED_VALUE - 1, QVNAMED_OBJECT, &named), 0u);
    EXPECT_EQ(named, first);
}

TEST_F(PackageEnv, AMissingPackageFailsTheCompileNamingIt)
{
    Sym *cls = classSym("geo.nowhere");
    LoadPackage(env.c, cls, name("geo.nowhere"), nullptr);
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    // This flag marks a successful load, so it must stay off after a failure.
    EXPECT_FALSE(cls->flags & VEXA_SYMF_PACKAGE);
    // Named as not found: there is no table to read it from.
    ASSERT_TRUE(env.inst.reported(VEXA_MSG_PROGRAM_NOT_FOUND));
    // The message names the package; in a stand-alone compile a note about
    // tables follows it.
    bool named = false;
    for (const auto &e : env.inst.errors())
        named = named || (e.code == VEXA_MSG_PROGRAM_NOT_FOUND && e.text.find("geo.nowhere") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST_F(PackageEnv, AFoundPackageGivesItsMethodsAndReturnTypes)
{
    VexaParmInfo parms[2] = {};
    parms[0].sqltype = QVTS_CHAR;
    parms[0].length = 12;
    parms[1].sqltype = QVTS_DOUBLE;
    parms[1].flags = VEXA_PPARM_INOUT;
    // The descriptions below hold bare pointers into these strings, which therefore have to live
    // until the last check.
    std::u32string m1 = q("area"), r1 = q("_area_ret"), m2 = q("label"), r2 = q("_label_ret"),
                   m3 = q("ratio"), r3 = q("_ratio_ret");
    VexaMethodInfo methods[3] = {};
    methods[0] = {qt(m1), qt(r1), QVTS_FLOAT, 0, 0x1ff, 8, 2, parms, nullptr, nullptr};
    methods[1] = {qt(m2), qt(r2), QVTS_WCHAR, 27, 0, 20, 0, nullptr, nullptr, nullptr};
    methods[2] = {qt(m3), qt(r3), QVTS_VARCHAR, 0, 0, 10, 0, nullptr, nullptr, nullptr};
    VexaPackageInfo info = {VEXA_PackLang_YALD, nullptr, 3, methods, -1, -1, -1, -1};
    VexaLoadedProgram prog{};
    prog.info = &info;
    std::u32string full = q("geo.shapes");
    // Registration has to come first; without it the load would end as in the missing-package
    // test.
    ASSERT_EQ(registry()->ops->Register(registry(), QVEDP_PACKAGE, qt(full), (int64_t)full.size(), &prog, nullptr), 0u);

    Sym *cls = classSym("geo.shapes");
    LoadPackage(env.c, cls, name("geo.shapes"), nullptr);
    ASSERT_TRUE(cls->flags & VEXA_SYMF_PACKAGE);
    auto *pkg = static_cast<PackageRec *>(cls->info);
    ASSERT_NE(pkg, nullptr);
    EXPECT_TRUE(pkg->state & VEXA_PKG_LOADED);
    // The record points to the registered program itself, not to a copy.
    EXPECT_EQ(pkg->program, &prog);
    ASSERT_EQ(pkg->nmethods, 3u);
    // FLOAT has no yald form; WCHAR is NCHAR; VARCHAR is CHAR.
    EXPECT_EQ(pkg->entries[0].retval->type, (uint32_t)VEXA_TypeNone);
    EXPECT_EQ(pkg->entries[1].retval->type, (uint32_t)VEXA_TypeString);
    EXPECT_EQ(pkg->entries[2].retval->type, (uint32_t)VEXA_TypeCharString);
    // Of the described 0x1ff only the bits of 120 (0x78, bits 3 to 6) are taken over, which leaves
    // 120; the record flag is then added by OR.
    EXPECT_EQ(pkg->entries[0].flags, (0x1ffu & 120u) | VEXA_PMETH_RECORD);
    ASSERT_EQ(pkg->entries[0].nparms, 2u);
    Sym *p1 = pkg->entries[0].parms[0].sym, *p2 = pkg->entries[0].parms[1].sym;
    // The description sets no parameter name, so one is made from the position, counted from 1.
    EXPECT_EQ(symName(p1), "_parm1");
    EXPECT_EQ(p1->type, (uint32_t)VEXA_TypeCharString);
    EXPECT_EQ(p1->length, 12);
    EXPECT_EQ(p2->type, (uint32_t)VEXA_TypeDouble);
    // INOUT in the description turns into passing by reference on the symbol.
    EXPECT_TRUE(p2->flags & VEXA_SYMF_BYREF);
    // A method can be reached by name as well as by index: the symbol's method record points back
    // to the same entry of the package.
    Sym *area = qved_symfnd(pkg->methods, qt(m1), (int64_t)m1.size(), 0);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->info, nullptr);
    EXPECT_TRUE(static_cast<MethodRec *>(area->info)->kindFlags & VEXAC_MKIND_PACKAGE);
    EXPECT_EQ(static_cast<MethodRec *>(area->info)->extMethod, &pkg->entries[0]);
    EXPECT_EQ(static_cast<MethodRec *>(area->info)->nparms, 2u);
    EXPECT_TRUE(env.inst.errors().empty());

    // Once in the cache, a name differing only in case loads nothing more.
    Sym *again = classSym("GEO.SHAPES");
    again->name[0] = 'G'; // the cache key is lower-cased whatever the symbol holds
    LoadPackage(env.c, again, name("geo.shapes"), nullptr);
    // The very same record is expected, so nothing was built a second time.
    EXPECT_EQ(again->info, pkg);
}

TEST_F(PackageEnv, TheOwnPackageUsesTheCompilesMethodScope)
{
    qved_pfClear(env.vexa(), VEXA_PF_STANDALONE);
    env.c->scopes[VEXAC_SCOPE_METHOD] = qved_allocHash(env.c, env.compPool, 64);
    // Because the loaded name equals the compile's own package, nothing is looked for in the
    // registry: "mine" was never registered, yet no error follows and program stays null.
    env.c->ownPackageName = name("mine");
    Sym *cls = classSym("mine");
    LoadPackage(env.c, cls, name("mine"), nullptr);
    auto *pkg = static_cast<PackageRec *>(cls->info);
    ASSERT_NE(pkg, nullptr);
    // The record shares the scope table of the running compile, so methods entered there are the
    // package's methods too.
    EXPECT_EQ(pkg->methods, env.c->scopes[VEXAC_SCOPE_METHOD]);
    EXPECT_EQ(pkg->program, nullptr);
    EXPECT_TRUE(env.inst.errors().empty());
}

// The request to store is noted in the instance's flags, but no table is looked up and its absence
// is no error.
TEST_F(PackageEnv, StoringUnderStandaloneResolvesNoTable)
{
    StoreProgram(env.c, name("lib.prog"));
    EXPECT_TRUE(env.vexa()->ioFlags & VEXA_IO_STORES_PROGRAM);
    EXPECT_EQ(env.c->storedProgTable, nullptr);
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(PackageEnv, StoringWithoutATableIsReported)
{
    // The same call as in the test before, but outside stand-alone mode a table is required, and
    // none has been set here.
    qved_pfClear(env.vexa(), VEXA_PF_STANDALONE);
    StoreProgram(env.c, name("lib.prog"));
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_NO_STORE_TABLE));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(PackageEnv, DropRequestHoldsTheTableName)
{
    Sym *t = qved_predefinedTable(env.c, VEXA_NULL_TABLE);
    VexaDropRequest *req = nullptr;
    // The call returns 0 on success and hands the request back through its last argument.
    ASSERT_EQ(DropPkgOrThread(env.c, VEXA_PROG_THREAD, t, &req), 0);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(req->kind, VEXA_PROG_THREAD);
    // The catalog names the connection: the name in SQL is without it.
    EXPECT_EQ(u8(req->table->text, req->table->length), "_NULL_");
    // Without a table symbol the call fails with 1.
    EXPECT_EQ(DropPkgOrThread(env.c, VEXA_PROG_PACKAGE, nullptr, &req), 1);
}
