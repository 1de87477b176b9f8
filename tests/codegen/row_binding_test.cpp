// The rows of SET and MERGE statements: where each column lies in the row
// the reader fills, the alignment rule, and the scatter function that moves
// a row into the variables, compiled and run on a row made by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen_env.h"
#include "codegen/unit/gen_rowbind.h"
#include "core/sym.h"
#include "host/names/names.h"
#include "core/value_types.h"
#include "core/vexa_int.h"

#include <qvkernel/ts.h>
#include "runtime/qvedset.h"
#include "sema/symtab.h"

using namespace yaldtest;

namespace {

struct RowEnv : ::testing::Test {
    // A statement whose first input has the given columns, registered on
    // the instance.
    QVEDSET *statement(std::initializer_list<Sym *> vars)
    {
        QVPool *pool = env.env.compPool;
        auto *set = static_cast<QVEDSET *>(pool->ops->Alloc(pool, sizeof(QVEDSET), QVM_ZERO));
        auto *tab = static_cast<QVEDSET_TAB *>(pool->ops->Alloc(pool, sizeof(QVEDSET_TAB), QVM_ZERO));
        set->pool = pool;
        set->vexa = env.vexa();
        set->tables = tab;
        QVEDSET_COL **tail = &tab->columns;
        int32_t n = 0;
        for (Sym *v : vars) {
            auto *col = static_cast<QVEDSET_COL *>(pool->ops->Alloc(pool, sizeof(QVEDSET_COL), QVM_ZERO));
            col->var = v;
            col->number = ++n;
            *tail = col;
            tail = &col->next;
        }
        tab->ncolumns = n;
        auto *node = static_cast<VexaSetList *>(pool->ops->Alloc(pool, sizeof(VexaSetList), QVM_ZERO));
        node->set = set;
        node->next = env.vexa()->setObjects;
        env.vexa()->setObjects = node;
        return set;
    }
    Sym *var(const char *name, uint32_t type, int64_t length = 0)
    {
        Sym *s = env.sym(name, VEXA_SymVar, VEXA_TypeNone);
        TypeRec t{};
        qved_initType(env.c(), int32_t(type), &t);
        if (length) t.length = length;
        qved_symSetType(env.c(), s, &t);
        return s;
    }
    void TearDown() override { env.vexa()->setObjects = nullptr; }

    CodegenEnv env;
};

} // namespace

TEST_F(RowEnv, ColumnsTakeAlignedPlacesThenLengthsThenFlagBytes)
{
    Sym *a = var("a", VEXA_TypeTinyInt), *b = var("b", VEXA_TypeDouble), *c = var("c", VEXA_TypeCharString, 3);
    QVEDSET *set = statement({a, b, c});
    ASSERT_EQ(env.gen([&] { qved_layoutSetRows(env.c()); }), 0u);
    const QVEDSET_COL *ca = set->tables->columns, *cb = ca->next, *cc = cb->next;
    EXPECT_EQ(ca->dataOffset, 0u);
    EXPECT_EQ(cb->dataOffset, 8u);
    EXPECT_EQ(cc->dataOffset, 16u);
    EXPECT_EQ(cc->indOffset, 24u) << "the length of the text after the data, 8-aligned";
    EXPECT_EQ(cc->indSize, 0u);
    EXPECT_EQ(ca->indOffset, 32u);
    EXPECT_EQ(cb->indOffset, 33u);
    EXPECT_EQ(ca->indSize, 1u);
    EXPECT_EQ(set->tables->recordLength, 40u);
    EXPECT_FALSE(env.c()->flags & VEXAC_NATIVEBIND) << "the rows are never overlaid";
}

TEST_F(RowEnv, AlignmentFollowsTheSqlType)
{
    struct {
        int32_t sqltype;
        uint64_t from, want;
        uint32_t align;
    } cases[] = {
        {QVTS_CHAR, 3, 3, 1},       {QVTS_TINYINT, 5, 5, 1},  {QVTS_SMALLINT, 5, 6, 2}, {QVTS_TYPE_DATE, 7, 8, 2},
        {QVTS_INTEGER, 5, 8, 4},    {QVTS_WCHAR, 1, 4, 4},    {QVTS_TYPE_TIMESTAMP, 9, 12, 4},
        {QVTS_DOUBLE, 9, 16, 8},    {QVTS_BIGINT, 16, 16, 8},
    };
    for (const auto &k : cases) {
        uint64_t off = k.from;
        uint32_t align = 1;
        EXPECT_EQ(qved_alignReclen(env.c(), k.sqltype, &off, &align), 1) << k.sqltype;
        EXPECT_EQ(off, k.want) << k.sqltype;
        EXPECT_EQ(align, k.align) << k.sqltype;
    }
    uint64_t off = 5;
    uint32_t align = 2;
    EXPECT_EQ(qved_alignReclen(env.c(), 9999, &off, &align), 0) << "a type without an alignment";
    EXPECT_EQ(off, 5u);
    EXPECT_EQ(align, 2u);
    bool said = false;
    for (const ErrorRecord &e : env.env.inst.errors())
        said |= e.code == 0x817ff2b8u;
    EXPECT_TRUE(said);
}

TEST_F(RowEnv, TheScatterFunctionIsNamedAndKeptWithItsInput)
{
    Sym *k = var("k", VEXA_TypeBigInt), *s = var("s", VEXA_TypeCharString, 4);
    QVEDSET *set = statement({k, s});
    ASSERT_EQ(env.gen([&] {
        qved_layoutSetRows(env.c());
        qved_genColScatters(env.c());
    }),
              0u);
    std::string text = env.takeText();
    ASSERT_NE(set->tables->colscatName, nullptr);
    EXPECT_STREQ(set->tables->colscatName, "__colscat1");
    EXPECT_NE(text.find("void __colscat1(struct VEXAC_EXEC *_gcb, struct QVEDSET_TAB *tp, int tid,"),
              std::string::npos)
        << text;
    // The integer: its flag byte, then its value when present.
    EXPECT_NE(text.find("*(int8_t *)(base+24)"), std::string::npos) << text;
    EXPECT_NE(text.find("base+0,8);"), std::string::npos) << text;
    // The text: its length, cut to the variable and padded with blanks.
    EXPECT_NE(text.find("ind = *(QVTSLEN *)(base+16);"), std::string::npos) << text;
    EXPECT_NE(text.find("ind >= 4) ? 4"), std::string::npos) << text;
}
