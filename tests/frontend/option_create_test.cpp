// Table-option nodes: the kind by option name, the value words, the
// data-source text of unknown options and the IN= variable.
#include <string>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "frontend/options/options.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "host/strings/string_builders.h"

namespace {

using namespace yaldtest;

// Makes single table-option nodes from a name and a value, then checks the kind chosen, the stored
// value and the error raised for a refused one. The fixture's make calls the builder with or
// without a value and hands back the node or null, and a string or a number is then read from the
// node. All calls in one test share a compile environment, so errors and flags pile up until they
// are cleared. Text pointers here are plain casts into a string's own buffer, so that string must
// outlive their use.
const QVChar *qt(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.c_str()); }

struct OptionEnv : ::testing::Test {
    void SetUp() override { env.vexa()->qvstring = stringFactory(); }
    TableOpt *make(const std::string &name, const char *value)
    {
        std::u32string n = q(name), v = value ? q(value) : std::u32string();
        TableOpt *t = nullptr;
        runCompArmed(env.c, [&] {
            t = value ? createTableOption(env.c, qt(n), (int64_t)n.size(), qt(v), (int64_t)v.size())
                      : createTableOption1(env.c, qt(n), (int64_t)n.size());
        });
        return t;
    }
    // A node without a string reads as "(null)", which keeps it apart from an empty string, the
    // expected value of dbopts without a value.
    std::string text(const TableOpt *t)
    {
        const QVString *s = qved_toptString(t);
        return s ? u8(s->text, s->length) : "(null)";
    }
    CompEnv env;
};

TEST_F(OptionEnv, KindsAndTheirValues)
{
    struct Case {
        const char *name;
        const char *value;
        uint32_t kind;
        // Null makes the loop compare the number instead; an empty string still counts as a text.
        const char *text;   // for string values
        uintptr_t number;   // for word values
    };
    // The rows pin down the quoting. A TEXT option keeps its name and quotes a value that is not a
    // plain word, doubling inner quotes: it's becomes colour='it''s'. DBOPTS drops the name but
    // quotes alike, while ext and partition_key keep their blanks unquoted.
    const Case cases[] = {
        {"colour", "red", VEXA_TOPT_TEXT, "colour=red", 0},
        {"colour", "two words", VEXA_TOPT_TEXT, "colour='two words'", 0},
        {"colour", "it's", VEXA_TOPT_TEXT, "colour='it''s'", 0},
        {"colour", "x'0a'", VEXA_TOPT_TEXT, "colour=x'0a'", 0},
        // Only a whole hex literal goes in unquoted: SQL after it is quoted.
        {"colour", "x'0a' or 1=1 --", VEXA_TOPT_TEXT, "colour='x''0a'' or 1=1 --'", 0},
        {"colour", "x'zz'", VEXA_TOPT_TEXT, "colour='x''zz'''", 0},
        {"DBOPTS", "X'0A'", VEXA_TOPT_DBOPTS, "X'0A'", 0},
        {"+ 1", nullptr, VEXA_TOPT_TEXT, "+ 1", 0},
        {"DBOPTS", "a b", VEXA_TOPT_DBOPTS, "'a b'", 0},
        {"dbopts", nullptr, VEXA_TOPT_DBOPTS, "", 0},
        {"dbcreate_table_opts", "_x1", VEXA_TOPT_CREATE, "_x1", 0},
        {"ext", "My Lib", VEXA_TOPT_EXT, "My Lib", 0},
        {"partition_key", "k 1", VEXA_TOPT_PARTITION, "k 1", 0},
        {"overwrite", "YES", VEXA_TOPT_OVERWRITE, nullptr, 1},
        {"overwrite", "f", VEXA_TOPT_OVERWRITE, nullptr, 0},
        {"language", "plix", VEXA_TOPT_LANG, nullptr, 3},
        {"lang", "C", VEXA_TOPT_LANG, nullptr, 1},
        // In a data program the cipher choice is passed on as text.
        {"encrypt", "aes", VEXA_TOPT_DBOPTS, "encrypt=aes", 0},
    };
    for (const Case &k : cases) {
        TableOpt *t = make(k.name, k.value);
        ASSERT_NE(t, nullptr) << k.name;
        EXPECT_EQ(t->kind, k.kind) << k.name;
        EXPECT_EQ(t->next, nullptr);
        if (k.text)
            EXPECT_EQ(text(t), k.text) << k.name;
        else
            EXPECT_EQ(qved_toptNumber(t), k.number) << k.name;
    }
    // Nothing is cleared inside the loop, so a complaint from any row shows up here.
    EXPECT_TRUE(env.inst.errors().empty());
    EXPECT_EQ(env.c->flags, 0u);
}

TEST_F(OptionEnv, CipherWordsOutsideADataProgram)
{
    std::u32string pkg = q("p");
    // With a package name set, encrypt yields a cipher number; without one, as in the table above,
    // it becomes option text. The name must therefore be in place before make runs.
    env.vexa()->packageFullName = qved_qvstrdupTextL(env.vexa(), env.compPool, qt(pkg), 1);
    TableOpt *t = make("encrypt", "orv");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, (uint32_t)VEXA_TOPT_ENCRYPT);
    EXPECT_EQ(qved_toptNumber(t), 1u);
    // An unknown cipher word gives no node and the single error checked below, which also shows
    // that orv raised none.
    EXPECT_EQ(make("encrypt", "rot13"), nullptr);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff319u);
    EXPECT_NE(errs[0].text.find("package option encrypt"), std::string::npos) << errs[0].text;
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(OptionEnv, WordsThatDoNotFitAreRefused)
{
    // Two words outside their option's set and two options lacking a needed value. The cast gives
    // each pair the same type; a bare nullptr would make the list's element types differ.
    for (auto [name, value] : {std::pair{"overwrite", "maybe"}, std::pair{"lang", "cobol"},
                               std::pair{"overwrite", (const char *)nullptr},
                               std::pair{"in", (const char *)nullptr}}) {
        // Without this reset and the next, the previous pair's error and flag would spoil the
        // count and could hide a missing flag.
        env.inst.clearErrors();
        env.c->flags = 0;
        EXPECT_EQ(make(name, value), nullptr) << name;
        auto errs = env.inst.errors();
        ASSERT_EQ(errs.size(), 1u) << name;
        EXPECT_EQ(errs[0].code, 0x817ff319u);
        EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    }
}

TEST_F(OptionEnv, InVariableBecomesAnIntegerFlagOfTheTable)
{
    TableOpt *t = make("in", "seen");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, (uint32_t)VEXA_TOPT_IN);
    auto *s = static_cast<Sym *>(t->value);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(symName(s), "seen");
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeTinyInt);
    EXPECT_TRUE(s->flags & VEXA_SYMF_INEQ);
    EXPECT_TRUE(s->flags & VEXA_SYMF_DROP);
    EXPECT_TRUE(s->flags & VEXA_SYMF_IMPLDEF);

    // A variable of another type is refused with the option's text.
    std::u32string n = q("price");
    // Entered before make runs, so that the option finds an existing variable, here a double.
    Sym *price = qved_symlkp(env.global(), qt(n), (int64_t)n.size(), VEXA_SymVar, VEXA_TypeDouble, 8, 0);
    ASSERT_NE(price, nullptr);
    // Unlike a refused word, a variable of the wrong type still yields a node; only the error and
    // the flag tell of the refusal.
    EXPECT_NE(make("in", "price"), nullptr);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, 0x817ff2b2u);
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

} // namespace
