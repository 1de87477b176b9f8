// yald_options words and the recording of table options on a table symbol.
#include <gtest/gtest.h>

#include <string>

#include "comp_env.h"
#include "core/parm_flags.h"
#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "host/names/names.h"

using namespace yaldtest;

namespace {

// Checks how single option words change the instance's flags and modes, and how lists of option
// nodes are recorded on a table symbol or applied to the whole compile. The fixture makes nodes,
// strings and name lists by hand from the compile's pool, so the table tests need no parser. Its
// setup installs the string factory and then fetches the rowset table that those tests work on.
// Results are read back from the instance, the compile context or the table's option record, which
// is null when a refused list has recorded nothing.
struct OptionsEnv : ::testing::Test {
    void SetUp() override
    {
        env.vexa()->qvstring = stringFactory();
        table = qved_predefinedTable(env.c, VEXA_ROWSET_TABLE);
    }
    void word(const char *w)
    {
        std::u32string t = q(w);
        yald_decodeOption(env.c, reinterpret_cast<const QVChar *>(t.c_str()));
    }
    // The rest of the list is passed in as next, so nested calls read in list order: the outermost
    // node is the head. The allocation passes no flags, hence the fields are filled in by hand.
    TableOpt *opt(uint32_t kind, void *value, TableOpt *next = nullptr)
    {
        auto *o = static_cast<TableOpt *>(env.compPool->ops->Alloc(env.compPool, sizeof(TableOpt), 0));
        o->next = next;
        o->kind = kind;
        o->value = value;
        return o;
    }
    QVString *str(const char *text)
    {
        std::u32string t = q(text);
        return stringFactory()->ops->Create(stringFactory(), env.compPool,
                                            reinterpret_cast<const QVChar *>(t.data()),
                                            (int64_t)t.size(), 0);
    }
    // The tail pointer holds the address of the link to fill next, so the names keep their given
    // order and the first needs no special case. An empty list gives null.
    VarnameNode *names(std::initializer_list<const char *> list)
    {
        VarnameNode *first = nullptr, **tail = &first;
        for (const char *n : list) {
            auto *v = static_cast<VarnameNode *>(env.compPool->ops->Alloc(env.compPool, sizeof(VarnameNode), 0));
            std::u32string t = q(n);
            v->text = env.poolText(t);
            v->len = (uint32_t)t.size();
            v->flag = 0;
            v->next = nullptr;
            *tail = v;
            tail = &v->next;
        }
        return first;
    }
    CompEnv env;
    Sym *table = nullptr;
};

} // namespace

// The mixed spellings ZQ_CODE and Trace show that letter case does not matter.
TEST_F(OptionsEnv, WordsSwitchTheirOptions)
{
    struct Case {
        const char *word;
        unsigned flag;
    } cases[] = {{"cdump", VEXA_PF_CDUMP},       {"ZQ_CODE", VEXA_PF_ZQ_CODE},
                 {"zq_keepmodel", VEXA_PF_KEEPMODEL}, {"nopersist", VEXA_PF_NOPERSIST},
                 {"optfull", VEXA_PF_OPTFULL},   {"optnorm", VEXA_PF_OPTNORM},
                 {"zq_parallel", VEXA_PF_PARALLEL}, {"qvgdasm", VEXA_PF_QVGDASM},
                 {"qvgmac", VEXA_PF_QVGMAC},     {"qvgopt", VEXA_PF_QVGOPT},
                 {"Trace", VEXA_PF_TRACE},       {"typewarn", VEXA_PF_TYPEWARN},
                 {"xmldump", VEXA_PF_XMLDUMP}};
    for (const Case &k : cases) {
        // The flag must still be off here, which also proves that no earlier word in the table
        // switched it on.
        EXPECT_FALSE(qved_pfTest(env.vexa(), k.flag)) << k.word;
        word(k.word);
        EXPECT_TRUE(qved_pfTest(env.vexa(), k.flag)) << k.word;
    }
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(OptionsEnv, SwitchesAndModes)
{
    word("missing_note");
    EXPECT_TRUE(env.vexa()->noteFuncErrors & VEXA_NOTE_FUNC_ERRORS);
    word("iuo_in_ep");
    EXPECT_TRUE(env.vexa()->stateWord2 & VEXA_STATE2_MERGE_AS_SET);
    word("strict");
    EXPECT_EQ(env.vexa()->errorMode, 4u);
    // A value other than the 4 left by strict, so that a change made by the next word would be
    // seen. Without a setting, divbyzero alters neither the mode nor the ignore flag.
    env.vexa()->errorMode = 1;
    word("divbyzero");
    EXPECT_EQ(env.vexa()->errorMode, 1u);
    EXPECT_FALSE(qved_pfTest(env.vexa(), VEXA_PF_DBZ_IGNORE));
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(OptionsEnv, OrvLeavesAnsiModeForcingOrvMode)
{
    qved_pfSet(env.vexa(), VEXA_PF_ANSIMODE);
    word("orv");
    EXPECT_FALSE(qved_pfTest(env.vexa(), VEXA_PF_ANSIMODE));
    EXPECT_TRUE(qved_pfTest(env.vexa(), VEXA_PF_FORCEDORVMODE));

    // ANSI mode was already switched off by the first orv, so clearing the forced flag is enough
    // to set up the second case.
    qved_pfClear(env.vexa(), VEXA_PF_FORCEDORVMODE);
    word("orv"); // outside ANSI mode nothing is forced
    EXPECT_FALSE(qved_pfTest(env.vexa(), VEXA_PF_FORCEDORVMODE));
}

TEST_F(OptionsEnv, AnUnknownWordIsReportedAndChangesNothing)
{
    uint8_t before[7];
    // All seven flag bytes are saved, so a switch flipped by mistake is caught whichever one it
    // is.
    std::copy(env.vexa()->parmFlags, env.vexa()->parmFlags + 7, before);
    word("loud");
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_BAD_OPTION_WORD));
    EXPECT_TRUE(std::equal(before, before + 7, env.vexa()->parmFlags));
    // An unknown word is reported, yet the compile is not marked as having a semantic error.
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(OptionsEnv, TextOptionsJoinWithBlanks)
{
    // Both kinds feed the same text, in list order: a=1, a blank, then the value that is already
    // quoted.
    applyTableOptions(env.c, table, opt(VEXA_TOPT_TEXT, str("a=1"), opt(VEXA_TOPT_DBOPTS, str("'b c'"))), 1);
    // A second call adds to the record of the first: overwrite is set and the joined text stays.
    // The node's value is the number itself, not a pointer to one.
    applyTableOptions(env.c, table, opt(VEXA_TOPT_OVERWRITE, (void *)1), 1);
    VexaTableOptions *rec = qved_tableOptions(table);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->dsOptions, nullptr);
    EXPECT_EQ(u8(rec->dsOptions->text, rec->dsOptions->length), "a=1 'b c'");
    EXPECT_EQ(rec->overwrite, 1);
}

TEST_F(OptionsEnv, KeepAndDropOnOneTableRecordNothingNew)
{
    // KEEP comes first and would be valid alone, but the later DROP makes the whole list fail, so
    // no record is made for the table.
    TableOpt *list = opt(VEXA_TOPT_KEEP, names({"a", "b"}), opt(VEXA_TOPT_DROP, names({"c"})));
    applyTableOptions(env.c, table, list, 1);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_KEEP_AND_DROP));
    // The report's last argument is the name from the DROP list.
    EXPECT_EQ(env.inst.errors().back().args.back(), "c");
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    EXPECT_EQ(qved_tableOptions(table), nullptr);
}

TEST_F(OptionsEnv, DropNamesAndPartitionKey)
{
    applyTableOptions(env.c, table,
                      opt(VEXA_TOPT_DROP, names({"x", "y"}), opt(VEXA_TOPT_PARTITION, str("region"))), 1);
    VexaTableOptions *rec = qved_tableOptions(table);
    ASSERT_NE(rec, nullptr);
    // The name was given as a small y; finding it by the capital shows that the lookup ignores
    // case.
    std::u32string y = q("Y");
    EXPECT_NE(qved_symfnd(rec->drop, reinterpret_cast<const QVChar *>(y.c_str()), 1, 0), nullptr);
    EXPECT_EQ(rec->keep, nullptr);
    // The partition key is kept in the table's output information, not in the option record.
    VEXAC_TABLE_INT *out = qved_tableInfo(table)->out;
    EXPECT_EQ(u8(out->partitionKey, out->partitionKeyLen), "region");
}

TEST_F(OptionsEnv, TwoDifferentInVariablesAreRefused)
{
    std::u32string a = q("flag_a"), b = q("FLAG_A"), c = q("flag_c");
    Sym *va = qved_symlkp(env.global(), reinterpret_cast<const QVChar *>(a.c_str()), 6, VEXA_SymVar, VEXA_TypeTinyInt, 0, 0);
    Sym *vc = qved_symlkp(env.global(), reinterpret_cast<const QVChar *>(c.c_str()), 6, VEXA_SymVar, VEXA_TypeTinyInt, 0, 0);
    // Naming the same symbol twice is no conflict; only a different symbol, as in the next call,
    // is refused.
    applyTableOptions(env.c, table, opt(VEXA_TOPT_IN, va, opt(VEXA_TOPT_IN, va)), 1);
    EXPECT_FALSE(env.inst.reported(VEXA_MSG_TWO_IN_VARS));
    applyTableOptions(env.c, table, opt(VEXA_TOPT_IN, vc), 1);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_TWO_IN_VARS));
    // The refused variable does not replace the one recorded first.
    EXPECT_EQ(qved_tableOptions(table)->inVar, va);
}

TEST_F(OptionsEnv, PackageLanguageAndPlixNeedsItsTable)
{
    // The language is recorded even though the missing table is reported. The list to destroy
    // afterwards is the one the call returns.
    TableOpt *list = applyGlobalOptions(env.c, opt(VEXA_TOPT_LANG, (void *)VEXA_PackLang_PLIX));
    EXPECT_EQ(env.c->packageLang, (uint32_t)VEXA_PackLang_PLIX);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_PLIX_NO_TABLE));
    destroyOptionsList(env.c, list);

    // Flags, language and errors are reset so that the second half sees only what the ext option
    // does.
    env.c->flags = 0;
    env.c->packageLang = 0;
    env.inst.clearErrors();
    QVString *ext = str("mylib");
    list = applyGlobalOptions(env.c, opt(VEXA_TOPT_EXT, ext));
    // An ext option alone implies this package language, and its string is stored as the same
    // object, not as a copy.
    EXPECT_EQ(env.c->packageLang, (uint32_t)VEXA_PackLang_QVEX);
    EXPECT_EQ(env.c->packageInfo, ext);
    EXPECT_TRUE(env.inst.errors().empty());
    destroyOptionsList(env.c, list);
}

TEST_F(OptionsEnv, AesWithoutTheCipherFallsBackToTheProprietaryMethod)
{
    // The number 0 is the aes choice. With that cipher missing, the call reports it and sets the
    // state bit of the other method.
    TableOpt *list = applyGlobalOptions(env.c, opt(VEXA_TOPT_ENCRYPT, (void *)0));
    EXPECT_TRUE(env.vexa()->stateWord & VEXA_STATE_ORV_CIPHER);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_AES_UNAVAILABLE));
    destroyOptionsList(env.c, list);
}
