// Def/use marking after the semantic pass: which symbols are assigned and
// read, the one report per undeclared variable, and the error mode that
// makes those reports fail the compile.
#include <gtest/gtest.h>

#include "semantics_env.h"

#include "core/vexa_int.h"

namespace {

using namespace yaldtest;

constexpr uint64_t kUsedUndeclared = 0x817ff0ca, kSetUndeclared = 0x817ff0cb;

// "L" assigned, "R" read, "I" implicitly defined, "-" none of them.
std::string marks(Semantics &s, const char *name)
{
    Sym *v = s.p.global(name);
    if (!v)
        return "missing";
    std::string out;
    if (v->flags & VEXA_SYMF_LVAL)
        out += "L";
    if (v->flags & VEXA_SYMF_REFD)
        out += "R";
    if (v->flags & VEXA_SYMF_IMPLDEF)
        out += "I";
    return out.empty() ? "-" : out;
}

TEST(DefUse, MarksAndReportsOnce)
{
    struct Case {
        const char *body;
        std::vector<uint64_t> codes;
        std::vector<std::pair<const char *, const char *>> marks;
    };
    const Case cases[] = {
        {"x = 1; x = 2; d = x;", {kSetUndeclared}, {{"x", "LRI"}, {"d", "L"}}},
        {"d = z; z = 1;", {kUsedUndeclared}, {{"z", "LRI"}}},
        {"d = col + 1;", {}, {{"col", "R"}}},
        {"d = 1; put d;", {}, {{"d", "LR"}}},
        {"inc(w); inc(a[i]);", {}, {{"w", "LR"}, {"i", "LR"}, {"a", "LR"}}},
        // A loop assigns its index and reads it.
        {"do i = 1 to 2; end;", {}, {{"i", "LR"}}},
        // An array stored into is assigned.
        {"a[1] = 2; b := a;", {}, {{"a", "LR"}, {"b", "LR"}}},
        {"do k = 1 to 2; end; d = k;", {kSetUndeclared}, {{"k", "LRI"}}},
    };
    for (const Case &k : cases) {
        Semantics s;
        // An input column is known without a declaration.
        symIn(VEXAC_GLOBALSCOPE(s.c), "col", VEXA_SymVar, VEXA_TypeDouble)->flags |= VEXA_SYMF_INBOUND;
        std::string src = std::string("data _null_; dcl double d w; dcl int i; dcl double a[2] b[2];"
                                      " method inc(in_out double p); p = p + 1; end;"
                                      " method run(); ") +
                          k.body + " end; enddata;";
        ASSERT_TRUE(s.compile(src)) << k.body;
        EXPECT_EQ(s.p.codes(), k.codes) << k.body;
        EXPECT_NE(s.result, nullptr) << k.body;
        for (auto &[name, expected] : k.marks)
            EXPECT_EQ(marks(s, name), expected) << k.body << " " << name;
    }
}

TEST(DefUse, ReportsFailTheCompileOnlyInErrorMode4)
{
    for (uint32_t mode : {3u, 4u}) {
        Semantics s;
        s.p.env.vexa()->errorMode = mode;
        ASSERT_TRUE(s.compile("data _null_; method run(); x = 1; end; enddata;"));
        EXPECT_EQ(s.p.codes(), std::vector<uint64_t>{kSetUndeclared});
        EXPECT_EQ(s.result == nullptr, mode == 4) << mode;
        EXPECT_EQ((s.c->flags & VEXAC_DATAERR) != 0, mode == 4) << mode;
    }
}

TEST(DefUse, LiteralsAndGeneratedStatementsAreNeverReported)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; method run(); end; enddata;"));
    EXPECT_TRUE(s.p.codes().empty());
    EXPECT_EQ(marks(s, "_n"), "LR");
    EXPECT_EQ(marks(s, "_n_"), "L");
    EXPECT_EQ(marks(s, "1"), "R");
}

} // namespace
