// The runtime entries a unit declares and the unit's static helpers: the
// whole prelude with every entry group compiles on both back ends and its
// prologue binds each entry to the runtime function registered under its
// name; the string helpers run on real descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "codegen/unit/gen_threads.h"
#include "codegen/prelude.h"
#include "codegen_env.h"
#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "values/decimal/decimal_runtime.h"
#include "values/strings/string_runtime.h"

using namespace yaldtest;

namespace {

// Marks the program as calling host function-library functions.
struct FnclibUse {
    explicit FnclibUse(VEXA_INT *v) : vexa(v), saved(v->hostFuncs)
    {
        used.nsyms = 1;
        vexa->hostFuncs = &used;
    }
    ~FnclibUse() { vexa->hostFuncs = saved; }
    VEXA_INT *vexa;
    htbl *saved;
    htbl used{};
};

int count(int32_t group)
{
    int32_t n = 0;
    qved_entryGroup(group, &n);
    return n;
}

// The prelude in the unit's order, then a prologue that binds the entries.
void writeUnit(comp *c)
{
    EXPECT_EQ(qved_defineMacros(c), 0);
    EXPECT_EQ(qved_defineTypedefs(c), 0);
    EXPECT_EQ(qved_defineStructs(c), 0);
    GenByFormat(c, "static void **rtl_vector;\n");
    qved_declareDriverEntries1(c);
    vexal_defineExterns(c);
    vexax_defineExterns(c);
    qved_declareDriverEntries2(c);
    EXPECT_EQ(qved_defineFunctions(c), 0);
    GenByFormat(c, "void _prologue(void **v)\n{\nrtl_vector = v;\n");
    qved_rtlDump(c, "rtl_vector");
    GenByFormat(c, "}\n");
}

size_t declarations(const std::string &text)
{
    size_t n = 0;
    for (size_t at = text.find("(*_"); at != std::string::npos; at = text.find("(*_", at + 1)) n++;
    return n;
}

TEST(EntryCatalogue, GroupsAndTheirEntries)
{
    EXPECT_EQ(count(VEXA_ENTRIES_DRIVER1), 15);
    EXPECT_EQ(count(VEXA_ENTRIES_LANG1), 64);
    EXPECT_EQ(count(VEXA_ENTRIES_PACKAGE), 3);
    EXPECT_EQ(count(VEXA_ENTRIES_FNCLIB), 2);
    EXPECT_EQ(count(VEXA_ENTRIES_DECIMAL), 36);
    EXPECT_EQ(count(VEXA_ENTRIES_DRIVER2), 26); // the object binding and the debugger's stop; the output-table and format entries are vexax_defineExterns'
    std::set<std::string> names;
    for (int32_t g = 0; g < VEXA_ENTRY_GROUPS; g++) {
        int32_t n = 0;
        const VexaEntryDecl *rows = qved_entryGroup(g, &n);
        for (int32_t i = 0; i < n; i++) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(rows[i].name[0], '_');
            EXPECT_NE(rows[i].address, nullptr);
            EXPECT_NE(std::strstr(rows[i].prototype, "(*%s)"), nullptr);
            EXPECT_TRUE(names.insert(rows[i].name).second);
        }
    }
    // The increment of a decimal is its move.
    int32_t n = 0;
    const VexaEntryDecl *dec = qved_entryGroup(VEXA_ENTRIES_DECIMAL, &n);
    for (int32_t i = 0; i < n; i++) {
        if (std::strcmp(dec[i].name, "_decsextplus") == 0) {
            EXPECT_EQ(dec[i].address, reinterpret_cast<void (*)(void)>(&qved_decsextmov));
        }
    }
}

class WholeUnit : public ::testing::TestWithParam<int32_t> {};

TEST_P(WholeUnit, EveryEntryIsDeclaredBoundAndTheUnitCompiles)
{
    CodegenEnv g(GetParam());
    comp *c = g.c();
    VEXA_INT *v = g.vexa();
    v->flags |= VEXA_INT_DECIMAL;
    FnclibUse fnclib(v);
    QVString *pkg = reinterpret_cast<QVString *>(&fnclib); // any non-null name record
    v->packageFullName = pkg;
    c->flags |= VEXAC_GRETAIN;
    ASSERT_EQ(g.gen([&] { writeUnit(c); }), 0u);
    v->packageFullName = nullptr;
    std::string text = g.takeText();
    // The thread and output entries: 26 rows of vexax_defineExterns; the
    // library group comes with the binder of its call blocks.
    EXPECT_EQ(declarations(text), size_t(15 + 64 + 3 + 2 + 1 + 36 + 26 + 26));
    ModuleGuard m{g.compile()};
    ASSERT_NE(m.m, nullptr);
    m.fn<void (*)(void **)>("_prologue")(v->rtVector);
    // Every bound name holds the address registered for it.
    for (int32_t grp = 0; grp < VEXA_ENTRY_GROUPS; grp++) {
        int32_t n = 0;
        const VexaEntryDecl *rows = qved_entryGroup(grp, &n);
        for (int32_t i = 0; i < n; i++) {
            int32_t at = qved_rtlIndex(v, rows[i].name);
            ASSERT_GE(at, 0) << rows[i].name;
            EXPECT_EQ(v->rtVector[at], reinterpret_cast<void *>(rows[i].address)) << rows[i].name;
        }
    }
    // No name the unit defines at file scope is the C form of a program's
    // name: a program variable of that name is encoded apart from it.
    std::set<std::string> defined;
    std::regex define(R"(^#define ([A-Za-z_]\w*))"), pointer(R"(^static [^;]*\(\*([A-Za-z_]\w*)\)\()"),
        typedefName(R"(^typedef [^;{]*?([A-Za-z_]\w*)\s*(\[[^\]]*\])?;)"),
        function(R"(^(static )?[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\()"),
        object(R"(^static [\w\s\*]*?\b([A-Za-z_]\w*)\s*(=|;|\[))");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::smatch mm;
        if (std::regex_search(line, mm, define) || std::regex_search(line, mm, pointer) ||
            std::regex_search(line, mm, typedefName) || std::regex_search(line, mm, object))
            defined.insert(mm[1]);
        else if (std::regex_search(line, mm, function))
            defined.insert(mm[2]);
    }
    EXPECT_GT(defined.size(), 300u);
    for (const std::string &name : defined) {
        if (name == "init" || name == "run" || name == "term") continue; // the program's own methods
        std::u32string wide(name.begin(), name.end());
        std::vector<char> out(VEXA_ENCODED_NAME_SIZE(wide.size()));
        EXPECT_NE(qved_encodeNameForCompiler(out.data(), reinterpret_cast<const QVChar *>(wide.data()),
                                             int64_t(wide.size())),
                  name)
            << "a program variable named " << name << " would be written as the unit's own name";
    }
}

YALD_BOTH_BACKENDS(Units, WholeUnit);

TEST(EntryCatalogue, ADataProgramDeclaresTheDriverAndLanguageEntries)
{
    CodegenEnv g;
    g.c()->flags |= VEXAC_GRETAIN;
    ASSERT_EQ(g.gen([&] {
        qved_declareDriverEntries1(g.c());
        vexal_defineExterns(g.c());
        vexax_defineExterns(g.c());
        qved_declareDriverEntries2(g.c());
    }),
              0u);
    EXPECT_EQ(declarations(g.takeText()), size_t(15 + 64 + 26 + 26));
}

TEST(EntryCatalogue, CSourceDeclaresOnlyTheLibraryAndDecimalEntries)
{
    CodegenEnv g;
    VEXA_INT *v = g.vexa();
    qved_pfSet(v, VEXA_PF_CSOURCE);
    ASSERT_EQ(g.gen([&] {
        qved_declareDriverEntries1(g.c());
        vexal_defineExterns(g.c());
        qved_declareDriverEntries2(g.c());
    }),
              0u);
    EXPECT_EQ(declarations(g.takeText()), 0u);
    v->flags |= VEXA_INT_DECIMAL;
    FnclibUse fnclib(v);
    ASSERT_EQ(g.gen([&] { vexal_defineExterns(g.c()); }), 0u);
    std::string text = g.takeText();
    EXPECT_EQ(declarations(text), size_t(2 + 1 + 36));
    EXPECT_NE(text.find("static int (*_errorchk_qvfnc)(void *, void *, QVStatus, void *, void *);"), std::string::npos);
    EXPECT_NE(text.find("static void (*_bind_vexa_qvfnc)(void*, void*);"), std::string::npos);
}

class Helpers : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        g = std::make_unique<CodegenEnv>(GetParam());
        comp *c = g->c();
        c->flags |= VEXAC_GRETAIN;
        ASSERT_EQ(g->gen([&] {
            writeUnit(c);
            GenByFormat(c, "int cmp(struct VEXAC_STRING *a, struct VEXAC_STRING *b, int8_t *i) "
                           "{ return _strcmp(a, b, i); }\n");
            GenByFormat(c, "void cat(struct VEXAC_STRING *a, struct VEXAC_STRING *b, struct VEXAC_STRING *r) "
                           "{ _strcat(a, b, r); }\n");
            GenByFormat(c, "void mov(struct VEXAC_STRING *a, struct VEXAC_STRING *b) { _strmov(a, b); }\n");
            GenByFormat(c, "void fill(QVChar *b, int c, unsigned n) { _YALD_FT(b, c, n); }\n");
            GenByFormat(c, "struct VEXAC_STRING *b2s(void *t, struct VEXAC_CHARSTRING *b, struct VEXAC_STRING *s) "
                           "{ return _bstrtostr(t, b, s); }\n");
            GenByFormat(c, "void sinit(void *t, struct VEXAC_STRING *s, QVChar *b, int isConst) "
                           "{ _SINIT(t, (void *)0, 27, NULL, b, 2, 4, 4, isConst, s); }\n");
        }),
                  0u);
        m.m = g->compile();
        ASSERT_NE(m.m, nullptr);
        m.fn<void (*)(void **)>("_prologue")(g->vexa()->rtVector);
    }
    // A fixed descriptor over buf holding text (null for nullptr).
    VEXAC_STRING fixed(QVChar *buf, int64_t cap, const char32_t *t)
    {
        VEXAC_STRING s{};
        s.s = buf;
        s.maxlen = s.alloclen = cap;
        s.vexa = g->vexa();
        s.curlen = t ? 0 : QVTS_NULL_DATA;
        for (; t && *t; t++) buf[s.curlen++] = QVChar(*t);
        return s;
    }
    std::u32string textOf(const VEXAC_STRING &s) { return std::u32string(reinterpret_cast<char32_t *>(s.s), size_t(s.curlen)); }
    std::unique_ptr<CodegenEnv> g;
    ModuleGuard m;
};

TEST_P(Helpers, CompareWithBlankPaddingAndNulls)
{
    auto cmp = m.fn<int (*)(VEXAC_STRING *, VEXAC_STRING *, int8_t *)>("cmp");
    struct Case {
        const char32_t *a, *b;
        int want;
        int8_t ind;
    } cases[] = {{U"ab", U"ab  ", 0, 4}, {U"ab", U"ab c", -1, 4}, {U"ab c", U"ab", 1, 4},
                 {U"abd", U"abc", 1, 4}, {U"", U"   ", 0, 4},    {nullptr, U"x", 1, -1},
                 {U"x", nullptr, 1, -1}};
    for (const Case &k : cases) {
        QVChar b1[8], b2[8];
        VEXAC_STRING a = fixed(b1, 8, k.a), b = fixed(b2, 8, k.b);
        int8_t ind = 0;
        EXPECT_EQ(cmp(&a, &b, &ind), k.want);
        EXPECT_EQ(ind, k.ind);
    }
}

TEST_P(Helpers, ConcatenationAndMovesKeepWithinTheTarget)
{
    auto cat = m.fn<void (*)(VEXAC_STRING *, VEXAC_STRING *, VEXAC_STRING *)>("cat");
    auto mov = m.fn<void (*)(VEXAC_STRING *, VEXAC_STRING *)>("mov");
    QVChar b1[8], b2[8], b3[3];
    VEXAC_STRING nul = fixed(b1, 8, nullptr), x = fixed(b2, 8, U"x"), r = fixed(b3, 3, U"");
    cat(&nul, &x, &r);
    EXPECT_EQ(textOf(r), U"x");
    VEXAC_STRING long1 = fixed(b1, 8, U"abcd");
    cat(&long1, &x, &r); // no pool: the text is cut to the capacity
    EXPECT_EQ(textOf(r), U"abc");

    QVChar out[5];
    VEXAC_STRING dst = fixed(out, 5, U"zzzzz");
    VEXAC_STRING src = fixed(b2, 8, U"hi");
    mov(&src, &dst); // a fixed target is blank-filled to its length
    EXPECT_EQ(textOf(dst), U"hi   ");
    mov(&nul, &dst); // a null source: the runtime's null of the target (blanks outside ANSI mode)
    EXPECT_EQ(textOf(dst), U"     ");

    QVChar buf[4] = {0, 0, 0, 9};
    m.fn<void (*)(QVChar *, int, unsigned)>("fill")(buf, 'q', 3);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t *>(buf), 4), std::u32string(U"qqq\t"));
}

YALD_BOTH_BACKENDS(Units, Helpers);

// A descriptor set up by _SINIT: a constant keeps its text, any other
// value starts as the runtime's null of its kind.
TEST_P(Helpers, DescriptorInitialisation)
{
    auto sinit = m.fn<void (*)(void *, VEXAC_STRING *, QVChar *, int)>("sinit");
    QVChar buf[4] = {'a', 'b', 'c', 'd'};
    VEXAC_STRING s{};
    sinit(g->vexa(), &s, buf, 1);
    EXPECT_EQ(s.s, buf);
    EXPECT_EQ(s.maxlen, 4);
    EXPECT_EQ(s.cei, 27);
    EXPECT_EQ(s.vexa, g->vexa());
    EXPECT_EQ(textOf(s), U"ab");
    sinit(g->vexa(), &s, buf, 0);
    EXPECT_EQ(textOf(s), U"    ");
}

// A conversion entry gives back its target, as its prototype says, so
// that generated code can use the call as a value.
TEST_P(Helpers, ConversionEntriesReturnTheirTarget)
{
    auto b2s = m.fn<VEXAC_STRING *(*)(void *, VEXAC_CHARSTRING *, VEXAC_STRING *)>("b2s");
    char bytes[4] = {'a', 0, 0, 0};
    VEXAC_CHARSTRING bin{};
    bin.s = bytes;
    bin.curlen = bin.maxlen = bin.alloclen = 4;
    QVChar out[2];
    VEXAC_STRING target = fixed(out, 2, U"");
    EXPECT_EQ(b2s(g->vexa(), &bin, &target), &target);
    EXPECT_EQ(textOf(target), U"a");
}

TEST(UnitHelpers, CSourceGetsOneEmptyLine)
{
    CodegenEnv g;
    qved_pfSet(g.vexa(), VEXA_PF_CSOURCE);
    g.sym("x", VEXA_SymVar, VEXA_TypeDouble);
    int32_t r = -1;
    ASSERT_EQ(g.gen([&] { r = qved_defineFunctions(g.c()); }), 0u);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g.takeText(), "");
}

TEST(UnitHelpers, NonRetainedGlobalsAreResetByMode)
{
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi);
        CodegenEnv g;
        if (ansi) qved_pfSet(g.vexa(), VEXA_PF_ANSIMODE);
        g.sym("x", VEXA_SymVar, VEXA_TypeDouble);
        g.sym("kept", VEXA_SymVar, VEXA_TypeDouble, VEXA_SYMF_RETAIN);
        ASSERT_EQ(g.gen([&] { qved_defineFunctions(g.c()); }), 0u);
        std::string text = g.takeText();
        size_t at = text.find("void __nonretainfill(struct VEXAC_EXEC *_gcb)");
        ASSERT_NE(at, std::string::npos);
        std::string body = text.substr(at);
        EXPECT_NE(body.find(ansi ? "= QVTS_NULL_DATA;" : "= QVTS_MISSING;"), std::string::npos) << body;
        EXPECT_EQ(body.find("kept"), std::string::npos);
        EXPECT_EQ(g.c()->flags & VEXAC_GRETAIN, 0u);
    }
    // All retained: the function resets nothing and no caller is written.
    CodegenEnv g;
    g.sym("kept", VEXA_SymVar, VEXA_TypeDouble, VEXA_SYMF_RETAIN);
    ASSERT_EQ(g.gen([&] { qved_defineFunctions(g.c()); }), 0u);
    EXPECT_NE(g.c()->flags & VEXAC_GRETAIN, 0u);
}

TEST(UnitHelpers, RuntimeNamesAreCheckedTwiceWithLibraryCalls)
{
    CodegenEnv g;
    // A symbol of the compiler's own: a program's variable would be encoded.
    g.sym("_ind2dblmiss", VEXA_SymVar, VEXA_TypeDouble, VEXA_SYMF_GENERATED);
    g.c()->flags |= VEXAC_GRETAIN;
    FnclibUse fnclib(g.vexa());
    int32_t r = -1;
    ASSERT_EQ(g.gen([&] { r = qved_defineFunctions(g.c()); }), 0u);
    EXPECT_EQ(r, 1);
    auto errs = g.env.inst.errors();
    ASSERT_EQ(errs.size(), 2u);
    for (const auto &e : errs) EXPECT_EQ(e.args.at(0), "_ind2dblmiss");
}

} // namespace
