// Units written through the emitter, compiled and run on both back ends:
// runtime entries reached through the linkage table, and program text put
// into literals and comments without changing the C around it.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen_env.h"
#include "core/vexa_int.h"
#include "host/names/names.h"

using namespace yaldtest;

namespace {

extern "C" int64_t runtimeTwice(int64_t v) { return 2 * v; }
int hostValue = 11;

class Backends : public ::testing::TestWithParam<int32_t> {};

TEST_P(Backends, UnitCallsTheRuntimeThroughTheLinkageTable)
{
    CodegenEnv g(GetParam());
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] {
        GenByFormat(c, "static void **rtl_vector;\n");
        qved_rtlDeclDef(c, "_twice", (void *)runtimeTwice, "static int64_t (*%s)(int64_t)");
        GenByFormat(c, "int64_t run(int64_t x)\n{\n  return _twice(x) + *(int *)%p;\n}\n", &hostValue);
        GenByFormat(c, "void _prologue(void **v)\n{\n  rtl_vector = v;\n");
        qved_rtlDump(c, "rtl_vector");
        GenByFormat(c, "}\n");
    }), 0u);
    ModuleGuard m{g.compile()};
    ASSERT_NE(m.m, nullptr);
    m.fn<void (*)(void **)>("_prologue")(g.vexa()->rtVector);
    EXPECT_EQ(m.fn<int64_t (*)(int64_t)>("run")(20), 40 + 11);
}

// Names with quotes, backslashes, comment ends, trigraphs, line ends and
// characters outside ASCII: the unit compiles and holds them unchanged.
TEST_P(Backends, HostileNamesAreEscaped)
{
    CodegenEnv g(GetParam());
    comp *c = g.c();
    const std::u32string hostile = U"a\"b\\c*/d?\?=e\nf\u00e9\U0001F600\x01" U"7";
    Sym *s = g.sym("x", VEXA_SymVar, VEXA_TypeInt);
    s->name = g.env.poolText(hostile);
    s->namelen = int32_t(hostile.size());
    ASSERT_EQ(g.gen([&] {
        GenByFormat(c, "/* ");
        qved_genCommentText(c, s->name, s->namelen);
        GenByFormat(c, " */\n");
        GenByFormat(c, "const uint32_t *wide(void) { return %Q; }\n", s);
        GenByFormat(c, "const char *narrow(void) { return ");
        qved_genCString(c, s->name, s->namelen, 0);
        GenByFormat(c, "; }\n");
    }), 0u);
    ModuleGuard m{g.compile()};
    ASSERT_NE(m.m, nullptr);
    const uint32_t *w = m.fn<const uint32_t *(*)(void)>("wide")();
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(w)), hostile);
    std::string utf8 = "a\"b\\c*/d?\?=e\nf\xc3\xa9\xf0\x9f\x98\x80\x01" "7";
    EXPECT_EQ(std::string(m.fn<const char *(*)(void)>("narrow")()), utf8);
}

YALD_BOTH_BACKENDS(Units, Backends);

// A literal whose text is no number stands in the unit as a string.
TEST(GeneratedUnits, LiteralTextThatIsNoNumberIsQuoted)
{
    CodegenEnv g;
    Sym *evil = g.sym("1); system(\"x\"", VEXA_SymLiteral, VEXA_TypeInt);
    ASSERT_EQ(g.gen([&] { GenByFormat(g.c(), "%R\n", evil); }), 0u);
    EXPECT_EQ(g.takeText(), "\"1); system(\\\"x\\\"\"");
}

TEST(GeneratedUnits, LongTextTranscodes)
{
    CodegenEnv g;
    std::u32string text(3000, U'\u00e9');
    ASSERT_EQ(g.gen([&] { GenByFormat(g.c(), "%.S\n", int(text.size()), (const QVChar *)text.c_str()); }), 0u);
    std::string want;
    for (size_t i = 0; i < text.size(); i++) want += "\xc3\xa9";
    EXPECT_EQ(g.takeText(), want);
}

} // namespace
