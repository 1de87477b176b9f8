// The text emitter: directives, lines and indentation, the naming rules of
// symbols and indicators, array subscripts.
#include <gtest/gtest.h>

#include <functional>

#include "codegen_env.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/names/names.h"

using namespace yaldtest;

namespace {

// One directive check: write emits a fragment without its final newline, and line is the text
// expected from it.
struct Case {
    const char *what;
    std::function<void(CodegenEnv &)> write;
    std::string line;
};

// Ends each fragment with a newline because the emitter holds an unfinished line back. takeText
// empties the record, so cases do not see each other's text. A failed ASSERT leaves only this
// helper, skipping the remaining cases while the calling test goes on.
void expectLines(CodegenEnv &g, const std::vector<Case> &cases)
{
    for (const Case &k : cases) {
        ASSERT_EQ(g.gen([&] { k.write(g); GenByFormat(g.c(), "\n"); }), 0u) << k.what;
        EXPECT_EQ(g.takeText(), k.line) << k.what;
    }
}

TEST(Emit, PlainDirectives)
{
    CodegenEnv g;
    comp *c = g.c();
    static int anchor;
    char expectP[64];
    snprintf(expectP, sizeof expectP, "((void *)0x%08llX)", (unsigned long long)(uintptr_t)&anchor);
    std::u32string text = U"na\u00efve";
    // Negative numbers are written with a leading blank, so a minus sign in the format followed by
    // -5 gives "- -5", which C reads as two operators and not as a decrement. The forms with a dot
    // take the length as an argument before the text. An unknown letter is marked with @@@ in the
    // output and does not stop the writing.
    expectLines(g, {
        {"negative %d", [&](auto &) { GenByFormat(c, "x-%d", -5); }, "x- -5"},
        {"%lld", [&](auto &) { GenByFormat(c, "%lld", (long long)-1234567890123LL); }, " -1234567890123"},
        {"%ld keeps 32 bits", [&](auto &) { GenByFormat(c, "%ld", (long long)0x100000007LL); }, "7"},
        {"%u %x %llx", [&](auto &) { GenByFormat(c, "%u %x %llx", 4000000000u, 0xabcu, 0xdeadbeefcafeULL); },
         "4000000000 ABC DEADBEEFCAFE"},
        {"%% %c %s %.s", [&](auto &) { GenByFormat(c, "%% %c %s %.s", 'q', "text", 3, "abcdef"); }, "% q text abc"},
        {"%S and %.S of 0", [&](auto &) {
             // A length of 2 cuts the text to "na", whereas 0 means the whole NUL-terminated text.
             // The output is UTF-8, so U+00EF becomes the bytes C3 AF.
             GenByFormat(c, "%S|%.S|%.S", (const QVChar *)text.c_str(), 2, (const QVChar *)text.c_str(), 0,
                         (const QVChar *)text.c_str());
         }, "na\xc3\xafve|na|na\xc3\xafve"},
        {"%O", [&](auto &) { GenByFormat(c, "a%Ob%Oc%Od", VEXAC_ExprPlus, VEXAC_ExprLe, VEXAC_ExprPow); }, "a +b<=cd"},
        {"%L", [&](auto &) {
             // The string type writes nothing, which leaves the two adjacent commas.
             GenByFormat(c, "%L,%L,%L,%L", VEXA_TypeDouble, VEXA_TypeDate, VEXA_TypeString, VEXA_TypeObj);
         }, "8,6,,0"},
        {"%M outside ANSI mode", [&](auto &) { GenByFormat(c, "%M %M", VEXA_TypeDouble, VEXA_TypeInt); },
         "QVTS_MISSING QVTS_NULL_DATA"},
        {"unknown letter", [&](auto &) { GenByFormat(c, "a%qb%lwc"); }, "a@@@%qb@@@lwc"},
        {"%P", [&](auto &) { GenByFormat(c, "%P", (void *)&anchor); }, expectP},
        {"wide literal", [&](auto &) { GenByFormat(c, "%{abc%}"); }, "QVTEXT(\"abc\")"},
        {"%T", [&](auto &) {
             // Each %T consumes two arguments, a type and a symbol kind. The kind decides the
             // stars, but not alike for all types: a parameter gets one for a decimal and none for
             // an integer. A table type writes nothing.
             GenByFormat(c, "%T|%T|%T|%T|%T|%T", VEXA_TypeDec, VEXA_SymParm, VEXA_TypeInt, VEXA_SymPointerPointer,
                         VEXA_TypeString, VEXA_SymPointer, VEXA_TypeString, VEXA_SymPointerPointer, VEXA_TypeTable,
                         VEXA_SymVar, VEXA_TypeInt, VEXA_SymParm);
         }, "decSext*|QVTSINTEGER**|struct VEXAC_STRING *|struct VEXAC_STRING **||QVTSINTEGER"},
    });
    // The flag is set after the first group because it changes %M for a double from the missing
    // value to null.
    qved_pfSet(g.vexa(), VEXA_PF_ANSIMODE);
    expectLines(g, {{"%M in ANSI mode", [&](auto &) { GenByFormat(c, "%M", VEXA_TypeDouble); }, "QVTS_NULL_DATA"}});
}

TEST(Emit, LinesReachTheSessionWhole)
{
    CodegenEnv g;
    comp *c = g.c();
    ASSERT_EQ(g.gen([&] { GenByFormat(c, "int "); GenByFormat(c, "x"); }), 0u);
    // Without a newline nothing has been handed over, though two pieces are already written.
    EXPECT_TRUE(g.rec.lines.empty());
    // The first newline completes "int x;" from three pieces written by two gen calls, so pending
    // text survives between calls.
    ASSERT_EQ(g.gen([&] { GenByFormat(c, ";\nint y;\n"); }), 0u);
    EXPECT_EQ(g.takeText(), "int x;\nint y;");
    // A NUL byte ends what the session reads.
    ASSERT_EQ(g.gen([&] { GenByFormat(c, "ab%ccd\n", 0); }), 0u);
    EXPECT_EQ(g.takeText(), "ab");
}

TEST(Emit, LinesAreLoggedAtTraceLevel)
{
    CodegenEnv g;
    setLogLevels("App.Nubrel.YALD.Runtime.Codegen=2");
    LogCapture cap;
    ASSERT_EQ(g.gen([&] { GenByFormat(g.c(), "int traced_%d;\n", 7); }), 0u);
    std::vector<std::string> lines = cap.takeTexts();
    // Restored before the assertions on the captured lines, since a failing ASSERT returns and
    // would leave tracing on for later tests.
    setLogLevels("App.Nubrel.YALD.Runtime.Codegen=0");
    ASSERT_FALSE(lines.empty());
    // Looks at the last line only, so other messages captured earlier do not matter.
    EXPECT_EQ(lines.back(), "int traced_7;");
}

// A program from an encrypted store: its lines reach the session only.
TEST(Emit, SecretUnitsAreNeverLogged)
{
    CodegenEnv g;
    g.c()->secretCode = 1;
    // The constructor has already opened a unit, so a new one is started to have its setup run
    // with secretCode set.
    g.newUnit();
    setLogLevels("App.Nubrel.YALD.Runtime.Codegen=2");
    LogCapture cap;
    // The second line is invalid C on purpose: the compilation must fail, which is the moment when
    // source text could get into an error message.
    ASSERT_EQ(g.gen([&] { GenByFormat(g.c(), "int hidden;\nint broken(\n"); }), 0u);
    EXPECT_EQ(g.compile(), nullptr);
    std::vector<std::string> lines = cap.takeTexts();
    setLogLevels("App.Nubrel.YALD.Runtime.Codegen=0");
    EXPECT_EQ(g.takeText(), "int hidden;\nint broken(");
    for (const std::string &l : lines) {
        EXPECT_EQ(l.find("hidden"), std::string::npos) << l;
        EXPECT_EQ(l.find("broken"), std::string::npos) << l;
    }
    // Exactly one message may remain, the one saying that the text is withheld. The loop above
    // runs first so that a leaked line is shown by its content.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("withheld"), std::string::npos);
}

TEST(Emit, IndentationOnlyUnderCdump)
{
    CodegenEnv g;
    comp *c = g.c();
    // The indent alone has no effect; the first check proves that the column is ignored until the
    // flag is set.
    c->indent = 4;
    ASSERT_EQ(g.gen([&] { GenByFormat(c, "{\nx;\n"); }), 0u);
    EXPECT_EQ(g.takeText(), "{\nx;");
    qved_pfSet(g.vexa(), VEXA_PF_CDUMP);
    // The second line is written in two pieces, and the four blanks must appear once at its start,
    // not again before the second piece.
    ASSERT_EQ(g.gen([&] { GenByFormat(c, "y;\nz"); GenByFormat(c, "z;\n"); }), 0u);
    EXPECT_EQ(g.takeText(), "    y;\n    zz;");
}

// Each symbol differs in the flag, kind or type that selects its naming rule. Slots are given even
// where the name must not use them: the local n has slot 40 yet its indicator is n_ind.
TEST(Emit, SymbolNames)
{
    CodegenEnv g;
    comp *c = g.c();
    Sym *global = g.sym("total", VEXA_SymVar, VEXA_TypeDouble, VEXA_SYMF_GLOBAL, 40);
    // Carries both flags to show that native binding wins over the global form, for the value and
    // for the indicator.
    Sym *bound = g.sym("col", VEXA_SymVar, VEXA_TypeInt, VEXA_SYMF_GLOBAL | VEXA_SYMF_NATIVEBIND, 31);
    // An input parameter's indicator is found by slot, here 2, as the index into _indata.
    Sym *inparm = g.sym("inp", VEXA_SymVar, VEXA_TypeInt, VEXA_SYMF_INPARM, 2);
    Sym *local = g.sym("n", VEXA_SymVar, VEXA_TypeInt, 0, 40);
    Sym *byref = g.sym("r", VEXA_SymParm, VEXA_TypeInt, VEXA_SYMF_BYREF);
    // The pointer-to-pointer kind adds a second dereference to the one seen for r.
    Sym *byref2 = g.sym("rr", VEXA_SymPointerPointer, VEXA_TypeInt, VEXA_SYMF_BYREF);
    Sym *dec = g.sym("d", VEXA_SymVar, VEXA_TypeDec, 0, 41);
    // Marked as already being a pointer, so %A writes dp without the & that d gets.
    Sym *decPtr = g.sym("dp", VEXA_SymVar, VEXA_TypeDec, VEXA_SYMF_RETPTR, 42);
    Sym *arr = g.sym("a", VEXA_SymArr, VEXA_TypeInt);
    Sym *parr = g.sym("pa", VEXA_SymParmArr, VEXA_TypeInt);
    // Literals are written with their type: the big integer gets a cast and an LL suffix, and the
    // negative integer is parenthesized so that a preceding operator cannot join its sign.
    Sym *dbl = g.sym("1.5", VEXA_SymLiteral, VEXA_TypeDouble);
    Sym *big = g.sym("12", VEXA_SymLiteral, VEXA_TypeBigInt);
    Sym *neg = g.sym("-3", VEXA_SymLiteral, VEXA_TypeInt);
    expectLines(g, {
        {"global", [&](auto &) { GenByFormat(c, "%N %I %J", global, global, global); },
         "_gpdv->total _INDF(40) _INDF(40)"},
        {"global while declaring the data vector", [&](auto &) {
             // Inside the declaration itself the member has no _gpdv-> prefix. The flag is cleared
             // again because the later cases share this context.
             c->flags |= VEXAC_GLOBALDEC;
             GenByFormat(c, "%N", global);
             c->flags &= ~VEXAC_GLOBALDEC;
         }, "total"},
        {"natively bound", [&](auto &) { GenByFormat(c, "%N %I", bound, bound); }, "_nbpdv->col _NBIND(col)"},
        {"input parameter", [&](auto &) { GenByFormat(c, "%N %I", inparm, inparm); }, "_inp _indata[2].data.fnum.ind"},
        {"local", [&](auto &) { GenByFormat(c, "%N %I %J", local, local, local); }, "n n_ind n_ind"},
        {"by reference", [&](auto &) { GenByFormat(c, "%V %V %A", byref, byref2, byref); }, "(*(r)) (**(rr)) (*(r))"},
        {"by address", [&](auto &) { GenByFormat(c, "%A %A", dec, decPtr); }, "&d dp"},
        {"arrays", [&](auto &) { GenByFormat(c, "%I %I", arr, parr); }, "a_ind __paind"},
        {"literals", [&](auto &) { GenByFormat(c, "%R %R %R", dbl, big, neg); },
         "((QVTSDOUBLE)(1.5)) ((QVTSBIGINT)(12LL)) (-3)"},
        {"double form", [&](auto &) { GenByFormat(c, "%F", local); }, "(QVTSDOUBLE)n"},
        {"precision and scale", [&](auto &) {
             local->length = 8;
             local->scale = 2;
             // Length 0 means that the size is not known at compile time, so the names of run-time
             // variables, __p__r and __s__r, are written in place of numbers.
             byref->length = 0;
             GenByFormat(c, "%s|", "x");
             qved_genSymPrecisionScale(c, local);
             GenByFormat(c, "|");
             qved_genSymPrecisionScale(c, byref);
         }, "x|8,2|__p__r,__s__r"},
    });
}

TEST(Emit, MissingAndNullIndicators)
{
    CodegenEnv g;
    comp *c = g.c();
    Sym *dotB = g.sym(".b", VEXA_SymLiteral, VEXA_TypeDouble, 0, 5);
    // Same literal as dotB but an integer, which has no special missing values, so its indicator
    // is plain null.
    Sym *dotBInt = g.sym(".b", VEXA_SymLiteral, VEXA_TypeInt, 0, 5);
    Sym *dot = g.sym(".", VEXA_SymLiteral, VEXA_TypeDouble, 0, 3);
    Sym *under = g.sym("._", VEXA_SymLiteral, VEXA_TypeDouble, 0, 2);
    Sym *constSlot = g.sym("k", VEXA_SymVar, VEXA_TypeInt, 0, 1);
    expectLines(g, {
        {".b as Double", [&](auto &) { GenByFormat(c, "%I %N", dotB, dotB); }, "QVTS_MISSING_B 0"},
        {"._ as Double", [&](auto &) { GenByFormat(c, "%I", under); }, "QVTS_MISSING_UNDERSCORE"},
        {".b as Int", [&](auto &) { GenByFormat(c, "%I", dotBInt); }, "QVTS_NULL_DATA"},
        {"storage of .", [&](auto &) { GenByFormat(c, "%J", dot); }, "_INDF(3)"},
        {"constant slot", [&](auto &) { GenByFormat(c, "%I %J", constSlot, constSlot); }, "QVTS_NULL_DATA _IND(1)"},
    });
    qved_pfSet(g.vexa(), VEXA_PF_ANSIMODE);
    expectLines(g, {{".b in ANSI mode", [&](auto &) { GenByFormat(c, "%I", dotB); }, "QVTS_NULL_DATA"}});
}

TEST(Emit, ArraySubscripts)
{
    CodegenEnv g;
    comp *c = g.c();
    // The bounds are chained from the outermost dimension inwards, each with its lower bound,
    // upper bound and multiplier. The inner one runs from 1 to 12 with multiplier 1, the outer
    // from 0 to 2 with multiplier 12.
    ArrayBound inner{nullptr, 1, 12, 1, nullptr, nullptr};
    ArrayBound outer{&inner, 0, 2, 12, nullptr, nullptr};
    ArrayRec a{};
    a.ndims = 2;
    a.bounds = &outer;
    ArrayRec flat{};
    flat.flags = VEXA_ARRF_NOBNDS;
    // Offset 27 is split by the multipliers: 27 / 12 is 2 with remainder 3, and 3 / 1 is 3, giving
    // [2][3]. %D writes extents, upper minus lower plus one: 2 - 0 + 1 = 3 and 12 - 1 + 1 = 12.
    expectLines(g, {
        {"%Z by multipliers", [&](auto &) { GenByFormat(c, "x%Z", &a, 27); }, "x[2][3]"},
        {"%Z without bounds", [&](auto &) { GenByFormat(c, "x%Z", &flat, 27); }, "x[27]"},
        {"%D", [&](auto &) { GenByFormat(c, "x%D", &outer); }, "x[3][12]"},
    });
}

// The instance handle and run-time pointers: through the linkage vector
// normally, as plain text when the unit is wanted as a C source file.
TEST(Emit, InstanceHandleAndPointers)
{
    CodegenEnv g;
    comp *c = g.c();
    static int anchor;
    ObjInfo self{};
    self.varName = "_obj3";
    // Must match the length of varName, five characters for _obj3.
    self.varNameLen = 5;
    c->thisSym = g.sym("_this", VEXA_SymVar, VEXA_TypeObj);
    c->thisSym->info = &self;
    char text[32];
    snprintf(text, sizeof text, "0x%08llX", (unsigned long long)(uintptr_t)&anchor);
    expectLines(g, {{"normal", [&](auto &) { GenByFormat(c, "%H %p %{x%}", c, &anchor); },
                     "_obj3 rtl_vector[0] QVTEXT(\"x\")"}});
    // The generated text names only slot 0, so the pointer itself has to be in the vector there.
    EXPECT_EQ(g.vexa()->rtVector[0], &anchor);
    qved_pfSet(g.vexa(), VEXA_PF_CSOURCE);
    expectLines(g, {{"C source", [&](auto &) { GenByFormat(c, "%H %p %{x%}", c, &anchor); },
                     std::string("(void *)0 ") + text + " (\"x\")"}});
    // The count is still 1 from the first case: in C source mode the address goes into the text
    // and takes no slot.
    EXPECT_EQ(g.vexa()->rtLength, 1);
}

// %E of a bare operand: the symbol, the missing literal as the block's
// missing value; no expression writes nothing.
TEST(Emit, BareOperandsThroughTheExpressionDirective)
{
    CodegenEnv g;
    comp *c = g.c();
    Sym *x = g.sym("x", VEXA_SymVar, VEXA_TypeDouble);
    Sym *dot = g.sym(".", VEXA_SymLiteral, VEXA_TypeDouble);
    Expr ex{}, edot{};
    // Both nodes are scalars of the same type, so only the symbol's name, x or the single dot,
    // leads to the different output.
    ex.kind = edot.kind = VEXAC_ExprScalar;
    ex.type = edot.type = VEXA_TypeDouble;
    ex.u.sym = x;
    edot.u.sym = dot;
    EXPECT_EQ(g.gen([&] { GenByFormat(c, "[%E][%E][%E]\n", &ex, &edot, (Expr *)nullptr); }), 0u);
    EXPECT_EQ(g.takeText(), "[x][_gcb->missing][]");
}

TEST(Emit, FormatForType)
{
    EXPECT_STREQ(FormatForType(VEXA_TypeBigInt), "%l");
    EXPECT_STREQ(FormatForType(VEXA_TypeTimeStamp), "%r");
    // An unsupported type gives a marker and not a null pointer. Its percent signs are doubled, so
    // used as a format it prints %TYPE-ERROR%.
    EXPECT_STREQ(FormatForType(VEXA_TypeObj), "%%TYPE-ERROR%%");
    // The letter is folded to upper case. The plain missing value has no letter, so its suffix is
    // empty.
    EXPECT_STREQ(EncodeMissingIndicator('z'), "_Z");
    EXPECT_STREQ(EncodeMissingIndicator('.'), "");
}

} // namespace
