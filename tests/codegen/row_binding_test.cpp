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

#include <qvkernel/tables/ts.h>
#include "runtime/qvedset.h"
#include "sema/symtab.h"

using namespace yaldtest;

namespace {

// A fresh fixture, with its own CodegenEnv, is built for each test. The helpers below share the
// instance's setObjects list: statement() puts records on it, and the layout and scatter calls
// take only the compiler handle, so a statement has to be registered before they run.
struct RowEnv : ::testing::Test {
    // A statement whose first input has the given columns, registered on
    // the instance.
    QVEDSET *statement(std::initializer_list<Sym *> vars)
    {
        // All records come zero-filled from the compilation pool. The code relies on that: the
        // last column's next is null without being set, and an empty column list leaves columns
        // null and ncolumns 0.
        QVPool *pool = env.env.compPool;
        auto *set = static_cast<QVEDSET *>(pool->ops->Alloc(pool, sizeof(QVEDSET), QVM_ZERO));
        auto *tab = static_cast<QVEDSET_TAB *>(pool->ops->Alloc(pool, sizeof(QVEDSET_TAB), QVM_ZERO));
        set->pool = pool;
        set->vexa = env.vexa();
        set->tables = tab;
        // The tail pointer addresses the link to be filled next, first the table's own and then
        // the next of the newest column. The columns thus stay in the order given, with no special
        // case for the first.
        QVEDSET_COL **tail = &tab->columns;
        int32_t n = 0;
        for (Sym *v : vars) {
            auto *col = static_cast<QVEDSET_COL *>(pool->ops->Alloc(pool, sizeof(QVEDSET_COL), QVM_ZERO));
            col->var = v;
            // Column numbers start at 1, so {a, b, c} get 1, 2 and 3, and n ends as the column
            // count.
            col->number = ++n;
            *tail = col;
            tail = &col->next;
        }
        tab->ncolumns = n;
        auto *node = static_cast<VexaSetList *>(pool->ops->Alloc(pool, sizeof(VexaSetList), QVM_ZERO));
        node->set = set;
        // New statements go to the front of the list, so a second one comes before the first.
        node->next = env.vexa()->setObjects;
        env.vexa()->setObjects = node;
        return set;
    }
    Sym *var(const char *name, uint32_t type, int64_t length = 0)
    {
        Sym *s = env.sym(name, VEXA_SymVar, VEXA_TypeNone);
        TypeRec t{};
        qved_initType(env.c(), int32_t(type), &t);
        // A length of 0 keeps whatever qved_initType set for the type; only the text and decimal
        // columns pass one of their own.
        if (length) t.length = length;
        qved_symSetType(env.c(), s, &t);
        return s;
    }
    // The list is detached here because TearDown runs before env is destroyed.
    void TearDown() override { env.vexa()->setObjects = nullptr; }

    CodegenEnv env;
};

} // namespace

// Worked through: a takes byte 0, b is rounded up from 1 to 8, and c starts at 16. Its 3
// characters end before 24, where its length takes 8 bytes. The flag bytes of a and b follow at 32
// and 33, and the end at 34 is rounded up to 40.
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
    // Each case gives a running offset and the next multiple of the type's alignment: SMALLINT
    // moves 5 to 6, a timestamp 9 to 12, while BIGINT leaves 16 alone because it already fits.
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
    // Starting from 5 and 2, values a successful call could have changed, shows that a refused
    // type leaves both outputs as they were. The call returns 0 and the refusal is also reported
    // as an error.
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
    // The bigint fills 0 to 7 and the text starts at 8. Its 4 characters end at 12, so its length
    // goes to 16, and the integer's flag byte follows at 24.
    Sym *k = var("k", VEXA_TypeBigInt), *s = var("s", VEXA_TypeCharString, 4);
    QVEDSET *set = statement({k, s});
    // The layout has to run first, since the scatter text quotes the offsets it stores in the
    // columns.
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
    // Only the end of the copy call is matched, offset 0 and size 8.
    EXPECT_NE(text.find("base+0,8);"), std::string::npos) << text;
    // The text: its length, cut to the variable and padded with blanks.
    EXPECT_NE(text.find("ind = *(QVTSLEN *)(base+16);"), std::string::npos) << text;
    EXPECT_NE(text.find("ind >= 4) ? 4"), std::string::npos) << text;
}

// Block read: a program's one statement is overlaid in place; its numbers
// live in the row at the places the layout gave them, its text is copied.
TEST_F(RowEnv, OneStatementIsReadInPlaceButItsTextIsCopied)
{
    Sym *a = var("a", VEXA_TypeTinyInt), *b = var("b", VEXA_TypeDouble), *c = var("c", VEXA_TypeCharString, 3);
    QVEDSET *set = statement({a, b, c});
    // The flag is a request made before the layout runs; the layout may withdraw it, so it is
    // checked again afterwards.
    env.c()->flags |= VEXAC_NATIVEBIND;
    ASSERT_EQ(env.gen([&] {
        qved_layoutSetRows(env.c());
        qved_genColScatters(env.c());
    }),
              0u);
    std::string text = env.takeText();
    EXPECT_TRUE(env.c()->flags & VEXAC_NATIVEBIND);
    EXPECT_TRUE(a->flags & VEXA_SYMF_NATIVEBIND);
    EXPECT_TRUE(b->flags & VEXA_SYMF_NATIVEBIND);
    EXPECT_FALSE(c->flags & VEXA_SYMF_NATIVEBIND) << "a string keeps its own buffer";
    EXPECT_EQ(set->tables->recordLength, 40u) << "the layout of the copying way";
    EXPECT_NE(text.find("struct _nativeBindPDV"), std::string::npos) << text;
    EXPECT_NE(text.find("sizeof(struct _nativeBindPDV) == 40"), std::string::npos) << text;
    EXPECT_NE(text.find("typedef struct _nativeBindPDV *_nbPDVp;"), std::string::npos) << text;
    // a at 0, filler to b at 8, filler over c's bytes and length to the
    // flag bytes at 32 and 33, filler to 40.
    const size_t at = text.find("struct _nativeBindPDV");
    // Each search starts at the struct and returns the first hit. Since "b;" also ends "_indb;",
    // the check that fb lies before ia shows that the field itself was found.
    const size_t fa = text.find("a;", at), fb = text.find("b;", at), ia = text.find("_inda;", at),
                 ib = text.find("_indb;", at);
    ASSERT_NE(fa, std::string::npos);
    EXPECT_LT(fa, fb);
    EXPECT_LT(fb, ia);
    EXPECT_LT(ia, ib);
    // The fillers are the gaps between the numbers: 1 to 8 is 7 bytes, 16 to 32 is 16, and 34 to
    // 40 is 6.
    EXPECT_NE(text.find("char __nbfill0[7];"), std::string::npos) << text;
    EXPECT_NE(text.find("char __nbfill1[16];"), std::string::npos) << text;
    EXPECT_NE(text.find("char __nbfill2[6];"), std::string::npos) << text;
    // The scatter moves the text only; a null number gets the program's code.
    EXPECT_NE(text.find("if (_NBIND("), std::string::npos) << text;
    EXPECT_EQ(text.find("base+0,1);"), std::string::npos) << "no copy of the number: " << text;
    EXPECT_NE(text.find("ind = *(QVTSLEN *)(base+24);"), std::string::npos) << text;
}

TEST_F(RowEnv, BlockReadIsGivenUpWhereItCannotServe)
{
    struct Case {
        const char *why;
        int statements;
        uint32_t type;
        bool oneSetFlag;
    } cases[] = {
        {"two statements", 2, VEXA_TypeDouble, true},
        {"a decimal column", 1, VEXA_TypeDec, true},
        {"not the program's only SET", 1, VEXA_TypeDouble, false},
    };
    for (const Case &k : cases) {
        // All cases share one environment, so the list is emptied first; otherwise the statements
        // of earlier cases would add up and every later case would fail for having several.
        env.vexa()->setObjects = nullptr;
        Sym *x = var("x", VEXA_TypeInt), *y = var("y", k.type, k.type == VEXA_TypeDec ? 10 : 0);
        statement({x, y});
        if (k.statements == 2) statement({var("z", VEXA_TypeInt)});
        // The flag is set or cleared explicitly each time, because the layout of the case before
        // may have changed it.
        if (k.oneSetFlag)
            env.c()->flags |= VEXAC_NATIVEBIND;
        else
            env.c()->flags &= ~VEXAC_NATIVEBIND;
        ASSERT_EQ(env.gen([&] { qved_layoutSetRows(env.c()); }), 0u) << k.why;
        std::string text = env.takeText();
        EXPECT_FALSE(env.c()->flags & VEXAC_NATIVEBIND) << k.why;
        EXPECT_FALSE(x->flags & VEXA_SYMF_NATIVEBIND) << k.why;
        EXPECT_EQ(text.find("_nativeBindPDV"), std::string::npos) << k.why;
    }
}
