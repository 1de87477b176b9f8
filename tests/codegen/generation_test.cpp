// Whole programs from text to a loaded module: parsed by the front end,
// written by the generation driver, compiled on both back ends, and run
// through the module's entry points with a hand-made execution block.
// Here: declarations, methods, locals, dumps and literal texts; loops that
// keep their variables in locals.  Statements and expressions are in
// generated_statements_test.cpp.
#include "generation_env.h"

#include <cstring>
#include <regex>
#include <string>
#include <vector>

using namespace yaldtest;

namespace {

class Programs : public ::testing::TestWithParam<int32_t> {
protected:
    const char *backend() const { return GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc"; }
};

TEST_P(Programs, AnEmptyDataProgramRuns)
{
    Generation g(backend());
    ASSERT_EQ(g.compile("data _null_; enddata;"), 0);
    runProgram(g, [](VEXAC_EXEC *, VEXA_SCOPE *) {});
}

const char kEveryType[] =
    "data _null_;"
    " dcl tinyint ti; dcl smallint si; dcl int i; dcl bigint bi; dcl real r; dcl double x y;"
    " dcl decimal(10,2) d; dcl date dt; dcl time tm; dcl timestamp(3) ts;"
    " dcl char(5) s; dcl varchar(20) v; dcl varchar(6000) big; dcl nchar(4) n; dcl nvarchar(8) nv;"
    " dcl binary(4) b; dcl varbinary(10) vb;"
    " dcl double a[2,3]; dcl int k[4]; dcl char(3) ca[2]; dcl nchar(2) na[3];"
    " method run(); end; enddata;";

// The unit's dump is a new file in place of its name: a hard link of the
// name to a file elsewhere leaves that file as it was.
TEST_P(Programs, TheUnitDumpReplacesAHardLinkOfItsName)
{
    namespace fs = std::filesystem;
    Generation g(backend());
    const fs::path dump = fs::path(qvkOutputDir()) / "zq_code";
    const fs::path kept = fs::path(qvkOutputDir()) / "zq_code_kept";
    fs::remove(dump);
    std::ofstream(kept) << "keep";
    fs::create_hard_link(kept, dump);
    qved_pfSet(g.p.env.vexa(), VEXA_PF_CDUMP);
    qved_pfSet(g.p.env.vexa(), VEXA_PF_ZQ_CODE);
    ASSERT_EQ(g.compile("data _null_; method run(); put 'x'; end; enddata;"), 0);
    EXPECT_EQ(readOutputFile("zq_code_kept"), "keep");
    EXPECT_NE(readOutputFile("zq_code").find("void _prologue("), std::string::npos);
    EXPECT_EQ(fs::hard_link_count(dump), 1u);
    fs::remove(kept);
}

TEST_P(Programs, DeclarationsOfEveryTypeRun)
{
    Generation g(backend());
    VEXA_INT *v = g.p.env.vexa();
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    ASSERT_EQ(g.compile(kEveryType), 0);
    std::string unit = readOutputFile("zq_code");
    ASSERT_NE(unit.find("void _prologue(struct VEXAC_EXEC *_gcb)"), std::string::npos);
    // The dump opens with when it was made and the flags it was made under.
    EXPECT_EQ(unit.rfind("/**************************************************\n * Generated from YALD source at 20", 0), 0u);
    EXPECT_NE(unit.find(" * comp->flags\n *   "), std::string::npos);
    EXPECT_NE(unit.find(" * comp->vexa->i.parmFlags\n *    CDUMP ZQ_CODE"), std::string::npos);
    // `_this` is the instance, through a handle of the unit.
    auto *self = static_cast<ObjInfo *>(g.p.env.c->thisSym->info);
    ASSERT_NE(self->varName, nullptr);
    size_t bound = unit.find(std::string(self->varName) + " = rtl_vector[");
    ASSERT_NE(bound, std::string::npos);
    int at = std::atoi(unit.c_str() + unit.find('[', bound) + 1);
    EXPECT_EQ(v->rtVector[at], static_cast<void *>(v));
    PdvLayout layout(unit, {"x", "y", "i", "s", "n", "_ind", "_indf", "_pool", "_xcf1", "_xcf1arr", "_xsf4",
                            "_xsf4arr", "_xcv3", "a", "a_ind"});
    // Doubles take `_indf` slots from 30, in declaration order; the rest `_ind`.
    EXPECT_EQ(g.global("x")->indSlot, 30);
    EXPECT_EQ(g.global("y")->indSlot, 31);
    EXPECT_GE(g.global("i")->indSlot, 30);
    Sym *s = g.global("s"), *n = g.global("n");
    ASSERT_TRUE(s && n && s->info && n->info);
    EXPECT_EQ(symName(static_cast<Sym *>(s->info)), "_xcf1");
    EXPECT_EQ(symName(static_cast<Sym *>(n->info)), "_xsf4");
    runProgram(g, [&](VEXAC_EXEC *gcb, VEXA_SCOPE *scope) {
        auto *pdv = static_cast<char *>(gcb->pdv);
        auto at = [&](const char *member) { return pdv + layout.offsets[member]; };
        EXPECT_GT(layout.size, layout.offsets["_pool"]);
        // The run's pool is the data vector's own.
        EXPECT_EQ(*reinterpret_cast<void **>(at("_pool")), scope->pool);
        // Indicators: the constant slots, then every variable missing or null.
        auto *ind = reinterpret_cast<int8_t *>(at("_ind"));
        auto *indf = reinterpret_cast<int8_t *>(at("_indf"));
        EXPECT_EQ(ind[0], 0);
        EXPECT_EQ(ind[1], QVTS_NULL_DATA);
        EXPECT_EQ(ind[3], QVTS_MISSING);
        EXPECT_EQ(indf[30], QVTS_MISSING);
        EXPECT_EQ(indf[31], QVTS_MISSING);
        EXPECT_EQ(ind[g.global("i")->indSlot], QVTS_NULL_DATA);
        auto *aind = reinterpret_cast<int8_t *>(at("a_ind"));
        for (int e = 0; e < 6; e++) EXPECT_EQ(aind[e], QVTS_MISSING) << e;
        // String variables point at descriptors whose buffers lie in the vector.
        auto *cs = reinterpret_cast<VEXAC_CHARSTRING *>(at("_xcf1"));
        EXPECT_EQ(*reinterpret_cast<void **>(at("s")), cs);
        EXPECT_EQ(cs->maxlen, 5);
        EXPECT_EQ(cs->s, at("_xcf1arr"));
        auto *ns = reinterpret_cast<VEXAC_STRING *>(at("_xsf4"));
        EXPECT_EQ(*reinterpret_cast<void **>(at("n")), ns);
        EXPECT_EQ(ns->maxlen, 4);
        EXPECT_EQ(reinterpret_cast<char *>(ns->s), at("_xsf4arr"));
        // A varying string past 4096 bytes has no buffer of its own.
        auto *big = reinterpret_cast<VEXAC_CHARSTRING *>(at("_xcv3"));
        EXPECT_EQ(big->maxlen, 6000);
        EXPECT_EQ(big->alloclen, 0);
        EXPECT_NE(big->pool, nullptr);
    });
}

YALD_BOTH_BACKENDS(Gen, Programs);

} // namespace

namespace {

TEST(Generation, MethodsWithParametersAndResults)
{
    Generation g("tcc");
    VEXA_INT *v = g.p.env.vexa();
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    ASSERT_EQ(g.compile("data _null_; method f(double x, nchar(4) t); end;"
                        " method h(in_out nchar u, in_out double z); end;"
                        " method k(double x); put x=; end; method run(); end; enddata;"),
              0);
    std::string unit = readOutputFile("zq_code");
    std::string f = functionText(unit, "void f(");
    std::string h = functionText(unit, "void h(");
    std::string k = functionText(unit, "void k(");
    struct Want {
        const std::string *text;
        const char *line;
    } wants[] = {
        // By value: the execution block, then each value with its indicator
        // pointer; the body works on local copies.
        {&f, "void f(struct VEXAC_EXEC *_gcb, QVTSDOUBLE x, int8_t* _indparm1, struct VEXAC_STRING * __t)\n"},
        {&f, "\nint8_t x_ind = *_indparm1;\n"},
        {&f, "\n_indparm1 = &x_ind;\n"},
        {&f, "\n(t)->cei = (__t)->cei;\n_strmov(__t,t);\n"},
        // In and out: the caller's storage, no copies.
        {&h, "void h(struct VEXAC_EXEC *_gcb, struct VEXAC_STRING * u, QVTSDOUBLE *z, int8_t* _indparm1)\n"},
        {&h, "\n/* No copy needed - u is marked in_out */\n"},
        // A method whose body may reach its scope record registers it and
        // releases it at the end.
        {&k, "\n_allocscope(_obj1,_gcb,_gpdv->_pool, "},
        {&k, "\n__done:\n;\n_freescope(_obj1,_gcb,0);\n"},
        // The calls logger sees every parameter with its indicator's value.
        {&f, "    , QVTEXT(\"Method f: all parameters\")\n"},
        {&f, "], x, x_ind\n"},
        {&h, "    , QVTEXT(\"Method h: in_out parameters\")\n"},
        {&h, "], z, *_indparm1\n"},
    };
    for (const Want &w : wants) EXPECT_NE(w.text->find(w.line), std::string::npos) << w.line << "\nin\n" << *w.text;
    // An empty body cannot read the record: neither is called.
    for (const std::string *t : {&f, &h}) {
        EXPECT_EQ(t->find("_allocscope("), std::string::npos) << *t;
        EXPECT_EQ(t->find("_freescope("), std::string::npos) << *t;
    }
    // Both run: the string argument is copied into the method's own buffer.
    runProgram(g, [&](VEXAC_EXEC *gcb, VEXA_SCOPE *) {
        auto fn = g.fn<void (*)(VEXAC_EXEC *, double, int8_t *, VEXAC_STRING *)>("f");
        auto hn = g.fn<void (*)(VEXAC_EXEC *, VEXAC_STRING *, double *, int8_t *)>("h");
        ASSERT_TRUE(fn && hn);
        LogCapture log;
        setLogLevels("App.Nubrel.YALD.Runtime.Calls=2");
        QVChar text[2] = {'a', 'b'};
        VEXAC_STRING arg{2, 2, 2, text, nullptr, 27, v, gcb};
        int8_t ind = 8;
        double z = 1.5;
        EXPECT_EQ(runArmed(gcb, [&] { fn(gcb, 2.5, &ind, &arg); }), 0u);
        EXPECT_EQ(runArmed(gcb, [&] { hn(gcb, &arg, &z, &ind); }), 0u);
        setLogLevels("App.Nubrel.YALD.Runtime.Calls=0");
        EXPECT_EQ(ind, 8);
        EXPECT_EQ(gcb->nscopes, 1);
        std::string lines;
        for (const std::string &t : log.takeTexts()) lines += t + "\n";
        EXPECT_NE(lines.find("parm0"), std::string::npos) << lines;
        EXPECT_NE(lines.find("2.5"), std::string::npos) << lines;
    });
}

} // namespace

namespace {

// Locals of a method: values start with their indicators missing or null,
// decimals without an initialiser, arrays with one indicator per element.
TEST(Generation, LocalDeclarations)
{
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI mode" : "missing values");
        Generation g("tcc");
        VEXA_INT *v = g.p.env.vexa();
        qved_pfSet(v, VEXA_PF_CDUMP);
        qved_pfSet(v, VEXA_PF_ZQ_CODE);
        if (ansi) qved_pfSet(v, VEXA_PF_ANSIMODE);
        ASSERT_EQ(g.compile("data _null_; method f(); dcl double x; dcl decimal(5,2) d; dcl double a[5];"
                            " dcl varchar(5000) w; end; method run(); end; enddata;"),
                  0);
        std::string unit = readOutputFile("zq_code");
        std::string f = functionText(unit, "void f(");
        const std::string m = ansi ? "QVTS_NULL_DATA" : "QVTS_MISSING";
        // The slot arrays start missing (doubles outside ANSI mode) or null.
        std::string pro = functionText(unit, "void _prologue(");
        EXPECT_NE(pro.find("\n_initind(__lind, " + std::to_string(g.p.env.c->nextInd) + ", QVTS_NULL_DATA);\n"
                           "_initind(__lindf, " + std::to_string(g.p.env.c->nextIndf) + ", " + m + ");\n"),
                  std::string::npos)
            << pro;
        EXPECT_NE(pro.find("_pool = _makepool(_obj1, _gcb, sizeof(struct _pdv), \"data\", \"data\");\n"),
                  std::string::npos);
        for (const std::string &line : {
                 "\nQVTSDOUBLE x = { 0 };\nint8_t x_ind = " + m + ";\n",
                 std::string("\ndecSext d;\nint8_t d_ind = QVTS_NULL_DATA;\n"),
                 "\nQVTSDOUBLE a[5] = { 0 };\nint8_t a_ind[5] ={ \n" + m + ", " + m + ", " + m + ", " + m + ", \n" + m +
                     "\n};\n",
                 // No buffer past 4096 bytes: the text is allocated when needed and freed at the end.
                 std::string("\nstruct VEXAC_CHARSTRING _xcv"),
                 std::string("\n_cfreestr(w);\n"),
             })
            EXPECT_NE(f.find(line), std::string::npos) << line << "\nin\n" << f;
        EXPECT_EQ(f.find("arr[5000]"), std::string::npos);
        runProgram(g, [&](VEXAC_EXEC *gcb, VEXA_SCOPE *) {
            auto fn = g.fn<Entry>("f");
            ASSERT_NE(fn, nullptr);
            EXPECT_EQ(runArmed(gcb, [&] { fn(gcb); }), 0u);
        });
    }
}

// A method's scalars past the frame's budget (here decimal temporaries of
// one long sum) live in its spill record from the run's pool, released at
// its end; what stays on the stack keeps within the budget, and the checked
// integer operators share the function's scratch locals.
TEST(Generation, ScalarsPastTheFrameBudgetLiveInTheSpillRecord)
{
    Generation g("tcc");
    VEXA_INT *v = g.p.env.vexa();
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    std::string sum = "e";
    for (int i = 0; i < 3000; i++) sum += " + e";
    ASSERT_EQ(g.compileChecked("data _null_; dcl decimal(20,4) e; dcl int n; method f(); dcl decimal(20,4) w;"
                               " w = " + sum + "; n = n + n; end; method run(); end; enddata;"),
              0);
    // The checking passes give the program's method its encoded name.
    std::string f = functionText(readOutputFile("zq_code"), "void _f_1(");
    for (const char *line : {"\nQVTSBIGINT _ovf_a, _ovf_b, _ovf_r;\nint _ovf_w;\n", "\nstruct __spill_rec\n{\n",
                             "} *__spill = _localalloc(", "\n_localfree(_gpdv->_pool, __spill);\n"})
        EXPECT_NE(f.find(line), std::string::npos) << line;
    EXPECT_NE(f.find("__spill->_temp"), std::string::npos);
    // Each decimal on the stack (outside the record) takes 32 bytes with its indicator.
    size_t from = f.find("\nstruct __spill_rec\n"), to = f.find("} *__spill = ");
    size_t onStack = 0;
    for (size_t at = f.find("\ndecSext "); at != std::string::npos; at = f.find("\ndecSext ", at + 1))
        if (at < from || at > to) onStack++;
    EXPECT_GT(onStack, 0u);
    EXPECT_LE(onStack * 32, size_t(VEXA_FRAME_BUDGET));
    runProgram(g, [&](VEXAC_EXEC *gcb, VEXA_SCOPE *) {
        auto fn = g.fn<Entry>("_f_1");
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(runArmed(gcb, [&] { fn(gcb); }), 0u);
    });
}

// What stops or fails the generation before or after the unit is written.
TEST(Generation, SwitchedOffWithoutASession)
{
    for (uint32_t flag : {VEXAC_SEMERR, VEXAC_NOCODEGEN}) {
        Generation g("tcc");
        comp *c = g.p.env.c;
        c->flags |= flag;
        int32_t rc = -1;
        EXPECT_EQ(runCompArmed(c, [&] { rc = qved_code(c); }), 0u);
        EXPECT_EQ(rc, 4);
        EXPECT_EQ(g.p.env.vexa()->cgSession, nullptr);
    }
}

TEST(Generation, APieceNotBuiltYetStopsTheCompileAndKeepsTheSession)
{
    Generation g("tcc");
    VEXA_INT *v = g.p.env.vexa();
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    ParseOutcome out = g.p.parseText("data _null_; dcl double x; method run(); x = 1; end; enddata;");
    ASSERT_EQ(out.rc, 0);
    comp *c = g.p.env.c;
    // A table handle: its generation is not built yet.
    Sym *x = qved_symfnd(VEXAC_GLOBALSCOPE(c), g.p.env.poolText(q("x")), 1, 0);
    ASSERT_NE(x, nullptr);
    uint32_t type = x->type;
    x->type = VEXA_TypeTable;
    int32_t rc = -1;
    EXPECT_EQ(runCompArmed(c, [&] { rc = qved_code(c); }), (QVStatus)VEXA_GENERIC);
    EXPECT_TRUE(g.p.env.inst.reported(VEXA_MSG_CG_PENDING));
    EXPECT_NE(v->cgSession, nullptr);
    EXPECT_EQ(v->compiledModule, nullptr);
    x->type = type;
}

TEST(Generation, CSourceWritesTheNamedFileAndMakesNoModule)
{
    Generation g("tcc");
    VEXA_INT *v = g.p.env.vexa();
    CSourceFile file(g, "unit_source.c");
    ASSERT_EQ(g.compile("data _null_; dcl double x; dcl char(3) s; enddata;"), 0);
    EXPECT_EQ(v->compiledModule, nullptr);
    std::string unit = readOutputFile("unit_source.c");
    EXPECT_NE(unit.find("struct _pdv"), std::string::npos);
    EXPECT_NE(unit.find("void _prologue(struct VEXAC_EXEC *_gcb)"), std::string::npos);
    EXPECT_NE(unit.find("xfinit();"), std::string::npos);
    // No runtime linkage in a source for another build.
    EXPECT_EQ(unit.find("rtl_vector"), std::string::npos);
}

TEST(Generation, ADumpFileThatCannotBeOpenedFailsTheCompile)
{
    Generation g("tcc");
    CSourceFile file(g, "no/such/folder/unit.c");
    EXPECT_EQ(g.compile("data _null_; enddata;"), (int32_t)VEXA_GENERIC);
    EXPECT_TRUE(g.p.env.inst.reported(VEXA_MSG_CG_NOFILE));
}

} // namespace

namespace {

// Without ZQ_CODE the dump gets a name of its own, ending in ".c".
TEST(Generation, ADumpWithoutAFixedNameGetsAUniqueOne)
{
    Generation g("tcc"); // boots the kernel, which names the output folder
    std::string dir = qvkOutputDir();
    auto listing = [&] {
        std::string out;
        for (const auto &e : std::filesystem::directory_iterator(dir)) out += e.path().filename().string() + "\n";
        return out;
    };
    std::string before = listing();
    qved_pfSet(g.p.env.vexa(), VEXA_PF_CDUMP);
    ASSERT_EQ(g.compile("data _null_; enddata;"), 0);
    std::string after = listing();
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (before.find(name + "\n") != std::string::npos) continue;
        n++;
        EXPECT_EQ(name.substr(name.size() - 2), ".c") << name;
        EXPECT_NE(readOutputFile(name.c_str()).find("struct _pdv"), std::string::npos);
    }
    EXPECT_EQ(n, 1u) << after;
}

} // namespace

namespace {

// A literal's text that the unit points at is copied out of the compile's
// memory: it must outlive the compile, as the module does.
TEST(Generation, LiteralTextsLiveWithTheModule)
{
    CodegenEnv g;
    TestPool exec{"execpool"};
    g.vexa()->execPool = exec.pool;
    comp *c = g.c();
    Sym *lit = g.sym("'ab'", VEXA_SymLiteral, VEXA_TypeString);
    Sym *desc = g.sym("_xsc1", VEXA_SymVar, VEXA_TypeString, VEXA_SYMF_ESA | VEXA_SYMF_CONS | VEXA_SYMF_GLOBAL | VEXA_SYMF_GENERATED);
    desc->length = 2;
    desc->cei = 27;
    std::string text;
    ASSERT_EQ(g.gen([&] { InitOneStrBin(c, desc, lit); }), 0u);
    text = g.takeText();
    // _SINIT(<instance>,_gcb,27,NULL,rtl_vector[n],2,2,2,1024,&_gpdv->_xsc1);
    EXPECT_NE(text.find("_SINIT("), std::string::npos) << text;
    EXPECT_NE(text.find(",27,NULL,rtl_vector["), std::string::npos) << text;
    EXPECT_NE(text.find("],2,2,2,1024,&_gpdv->_xsc1);"), std::string::npos) << text;
    int at = std::atoi(text.c_str() + text.find("rtl_vector[") + 11);
    auto *kept = static_cast<const QVChar *>(g.vexa()->rtVector[at]);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, lit->name + 1);
    EXPECT_EQ(utf8(kept, 2), "ab");
    EXPECT_GT(exec.blocks(), 0u);

    // A CHAR literal goes in its descriptor's encoding: its byte count is
    // the current and allocated length, the declared size the maximum.
    Sym *clit = g.sym("'\xc3\xa9'", VEXA_SymLiteral, VEXA_TypeCharString);
    clit->name = g.env.poolText(U"'\u00e9'");
    clit->namelen = 3;
    Sym *cdesc = g.sym("_xcc2", VEXA_SymVar, VEXA_TypeCharString, VEXA_SYMF_ESA | VEXA_SYMF_CONS | VEXA_SYMF_GLOBAL | VEXA_SYMF_GENERATED);
    cdesc->length = 1;
    cdesc->storsize = 4;
    cdesc->cei = 20;
    ASSERT_EQ(g.gen([&] { InitOneStrBin(c, cdesc, clit); }), 0u);
    text = g.takeText();
    EXPECT_NE(text.find("_CSINIT("), std::string::npos) << text;
    EXPECT_NE(text.find("],2,4,2,1024,&_gpdv->_xcc2);"), std::string::npos) << text;
    at = std::atoi(text.c_str() + text.find("rtl_vector[") + 11);
    EXPECT_EQ(std::memcmp(g.vexa()->rtVector[at], "\xc3\xa9", 2), 0);
}

} // namespace

namespace {

// What the record holds when a runtime entry runs inside a loop whose
// variables live in locals: the overflow report of its tenth round sees
// the values of that round, not those from before the loop.
struct RecordAtReport {
    size_t offI = 0, offS = 0, offN = 0, offInd = 0;
    int32_t slotS = 0;
    int reports = 0;
    int32_t i = 0, n = 0;
    int64_t s = 0;
    int8_t sInd = 0;
    int32_t line = 0; // the line the execution block names
};
RecordAtReport *atReport;

void overflowSeen(VEXA_INT *, VEXAC_EXEC *gcb, intmax_t)
{
    auto *pdv = static_cast<char *>(gcb->pdv);
    RecordAtReport &r = *atReport;
    if (r.reports++) return;
    std::memcpy(&r.i, pdv + r.offI, sizeof r.i);
    std::memcpy(&r.n, pdv + r.offN, sizeof r.n);
    std::memcpy(&r.s, pdv + r.offS, sizeof r.s);
    r.sInd = reinterpret_cast<int8_t *>(pdv + r.offInd)[r.slotS];
    r.line = gcb->line;
}

class LoopLocals : public ::testing::TestWithParam<int32_t> {
protected:
    const char *backend() const { return GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc"; }
};

TEST_P(LoopLocals, ARuntimeEntryInTheLoopSeesTheRecordOfItsRound)
{
    RecordAtReport record;
    std::vector<std::string> lines = runForLines(
        backend(),
        "data _null_; dcl int i n; dcl bigint s; method run(); n = 1; s = 0;\n"
        " do i = 1 to 12;\n s = s + i;\n n = n * 10;\n end;\n put i= n= s=; end; enddata;",
        false, nullptr, [&](Generation &g, const std::string &unit) {
            std::string run = unit.substr(unit.find("\nvoid run(struct VEXAC_EXEC *_gcb)\n{"));
            // The loop works on locals, and hands the runtime the record written back.
            EXPECT_NE(run.find("\n  QVTSINTEGER __lv0 = _gpdv->i;\n"), std::string::npos) << run;
            // and the statement's line with it: the body stores none itself.
            EXPECT_NE(run.find(",(__LOOPWB, _gcb->line = 4, _obj1));\n"), std::string::npos) << run;
            EXPECT_EQ(run.find("_gcb->line = 3;"), std::string::npos) << run;
            EXPECT_EQ(run.find("_gcb->line = 4;"), std::string::npos) << run;
            PdvLayout layout(unit, {"i", "n", "s", "_ind"});
            record.offI = layout.offsets["i"];
            record.offN = layout.offsets["n"];
            record.offS = layout.offsets["s"];
            record.offInd = layout.offsets["_ind"];
            record.slotS = g.global("s")->indSlot;
            // The overflow report is the test's own for this run.
            VEXA_INT *v = g.p.env.vexa();
            for (int32_t k = 0; k < v->rtLength; k++)
                if (v->rtVector[k] == reinterpret_cast<void *>(qved_iovflow))
                    v->rtVector[k] = reinterpret_cast<void *>(overflowSeen);
            atReport = &record;
        });
    atReport = nullptr;
    // Reported once, at 10 ** 10; the rounds after it multiply a null.
    EXPECT_EQ(record.reports, 1);
    EXPECT_EQ(record.i, 10);
    EXPECT_EQ(record.s, 55);
    EXPECT_EQ(record.sInd, 8);
    EXPECT_EQ(record.n, 1000000000);
    EXPECT_EQ(record.line, 4);
    EXPECT_EQ(lines, std::vector<std::string>{"i=13 n= s=78"});
}

// Where something after the loop may read the line before storing its own
// (an UNTIL test after it, the method's end), or a WHILE or UNTIL test calls a runtime entry, the
// loop's statements store their lines themselves, as outside such loops.
TEST_P(LoopLocals, StatementsKeepTheirLineStoresWhereTheLineIsReadElsewhere)
{
    struct Case {
        const char *loop;
        const char *after;
        bool storesKept;
        std::vector<std::string> lines;
    } cases[] = {
        {" do i = 1 to 12;\n n = n * 10;\n end;\n", " put i= n=;", false, {"i=13 n="}},
        {" do i = 1 to 12;\n n = n * 10;\n end;\n", "", true, {}},
        {" do k = 1 to 2 until (k > 5); put k=; do i = 1 to 12;\n n = n * 10;\n end;\n", " end; put i= n=;", true,
         {"k=1", "k=2", "i=13 n="}},
        {" do i = 1 to 12 until (i * 2147483647 < 0);\n n = n * 10;\n end;\n", " put i= n=;", true, {"i=13 n="}},
        {" do i = 1 to 12 while (i < 20);\n n = n * 10;\n end;\n", " put i= n=;", false, {"i=13 n="}},
    };
    for (const Case &k : cases) {
        std::string text = std::string("data _null_; dcl int i n k; method run(); n = 1;\n") + k.loop + k.after +
                           " end; enddata;";
        std::string unit;
        std::vector<std::string> lines = runForLines(backend(), text, false, &unit);
        std::string run = unit.substr(unit.find("\nvoid run(struct VEXAC_EXEC *_gcb)\n{"));
        EXPECT_EQ(run.find("_gcb->line = 3;") != std::string::npos, k.storesKept) << text << run;
        EXPECT_EQ(run.find("(__LOOPWB, _gcb->line = 3, _obj1)") != std::string::npos, !k.storesKept) << text << run;
        EXPECT_EQ(lines, k.lines) << text;
    }
}

YALD_BOTH_BACKENDS(Gen, LoopLocals);

} // namespace
