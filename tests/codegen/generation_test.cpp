// Whole programs from text to a loaded module: parsed by the front end,
// written by the generation driver, compiled on both back ends, and run
// through the module's entry points with a hand-made execution block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>
#include <sstream>
#include <regex>
#include <string>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>
#include <qvkernel/runtime/qvefnc.h>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "codegen/rtlink.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/fnclib_lookup.h"
#include "host/names/names.h"
#include "host/run/frame.h"
#include "host/run/raisers.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
#include "sema/driver/semantics.h"
#include "sema/instr/instr.h"
#include "sema/passes/passes.h"
#include "sema/validate/validate.h"
#include "values/decimal/decimal_runtime.h"
#include "values/strings/string_runtime.h"
#include "codegen_env.h"
#include "parse_env.h"
#include "test_extensions.h"

using namespace yaldtest;

namespace {

// A compile as the compile driver prepares one: the predefined objects,
// `_prologue` with its Prologue statement and `_epilogue` with its
// Epilogue statement, and the interface methods the semantic driver adds.
struct Generation {
    explicit Generation(const char *backend) : backendName(backend)
    {
        VEXA_INT *v = p.env.vexa();
        v->qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
        v->qvcgExt = cg.get();
        v->execPool = execPool.pool;
        EXPECT_EQ(qved_rtlInitialize(v), 0u);
        comp *c = p.env.c;
        addPredefinedObjects(c);
        stmtOf(c->prologue, VEXAC_StmtPrologue);
        c->epilogue = p.env.addMethod("_epilogue");
    }
    ~Generation()
    {
        VEXA_INT *v = p.env.vexa();
        if (v->compiledModule) static_cast<QVCGModule *>(v->compiledModule)->ops->Destroy(
            static_cast<QVCGModule *>(v->compiledModule));
        if (v->cgSession) v->cgSession->ops->Destroy(v->cgSession);
        qved_rtlDestroy(v);
    }

    void stmtOf(Stmt *method, uint32_t kind)
    {
        auto *s = static_cast<Stmt *>(qved_alloc(p.env.c, p.env.c->pool, sizeof(Stmt), QVM_ZERO));
        s->kind = kind;
        method->u.method.first = method->u.method.last = s;
    }

    bool hasMethod(const char *name)
    {
        for (MethodRec *m = p.env.c->methods; m; m = m->nextMethod)
            if (symName(m->sym) == name) return true;
        return false;
    }

    // Parses the text and adds the epilogue statement and the interface
    // methods the program does not define.
    void parse(const std::string &text)
    {
        ParseOutcome out = p.parseText(text);
        EXPECT_EQ(out.unwound, 0u) << text;
        EXPECT_EQ(out.rc, 0) << text;
        stmtOf(p.env.c->epilogue, VEXAC_StmtEpilogue);
        for (const char *name : {"init", "run", "term"})
            if (!hasMethod(name)) p.env.addMethod(name);
    }

    // Generates the unit on the back end: qved_code's result.
    int32_t generate()
    {
        comp *c = p.env.c;
        setenv("YALD_CG_BACKEND", backendName, 1);
        int32_t rc = -1;
        QVStatus unwound = runCompArmed(c, [&] { rc = qved_code(c); });
        unsetenv("YALD_CG_BACKEND");
        EXPECT_EQ(unwound, 0u);
        return rc;
    }

    int32_t compile(const std::string &text)
    {
        parse(text);
        return generate();
    }

    // As compile, with the checking passes the compile driver runs between
    // the parse and the generation: types, temporaries, instruction lists.
    int32_t compileChecked(const std::string &text)
    {
        addPredefinedSymbols(p.env.c);
        parse(text);
        comp *c = p.env.c;
        Stmt *list = nullptr;
        EXPECT_EQ(runCompArmed(c, [&] {
            list = qved_Semantics(nullptr, c);
            if (list) list = qved_HLIR(list, c);
            if (list) list = makeStmtInstr(list, c);
        }), 0u);
        EXPECT_NE(list, nullptr) << text;
        EXPECT_EQ(c->flags & (VEXAC_SYNERR | VEXAC_SEMERR), 0u) << text;
        if (!list) return -1;
        c->firstStmt = list;
        EXPECT_EQ(qved_LoadDecimalExt(p.env.vexa()), 0u);
        EXPECT_EQ(qved_finishValidation(c), 0u) << std::hex << c->flags;
        return generate();
    }

    QVCGModule *module() { return static_cast<QVCGModule *>(p.env.vexa()->compiledModule); }
    template <class F> F fn(const char *name)
    {
        return reinterpret_cast<F>(module()->ops->FindFunction(module(), name));
    }
    Sym *global(const char *name)
    {
        std::u32string n = q(name);
        return qved_symfnd(VEXAC_GLOBALSCOPE(p.env.c), (const QVChar *)n.c_str(), (int64_t)n.size(), 0);
    }

    const char *backendName;
    ParseEnv p;
    LoadedExtension eaa{QVEAA_EXT_NAME};
    LoadedExtension cg{QVCG_NAME};
    TestPool execPool{"execpool"};
};

using Entry = void (*)(VEXAC_EXEC *);

std::string readOutputFile(const char *name)
{
    std::ifstream in(std::string(qvkOutputDir()) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Offsets of members of the unit's `struct _pdv`, computed by the C
// compiler from the struct's own text over the shared layouts.
struct PdvLayout {
    explicit PdvLayout(const std::string &unit, const std::vector<std::string> &members)
    {
        size_t from = unit.find("\nstruct _pdv\n"), to = unit.find("};", from);
        EXPECT_NE(from, std::string::npos);
        std::string pdv = unit.substr(from, to + 2 - from);
        comp *c = env.c();
        EXPECT_EQ(env.gen([&] {
            EXPECT_EQ(qved_defineTypedefs(c), 0);
            EXPECT_EQ(qved_defineStructs(c), 0);
            GenByFormat(c, "%s\n", pdv.c_str());
            GenByFormat(c, "unsigned long pdvSize(void) { return sizeof(struct _pdv); }\n");
            for (size_t i = 0; i < members.size(); i++)
                GenByFormat(c, "unsigned long off%d(void) { return __offsetof(struct _pdv, %s); }\n", int(i),
                            members[i].c_str());
        }),
                  0u);
        m.m = env.compile();
        EXPECT_NE(m.m, nullptr);
        for (size_t i = 0; m.m && i < members.size(); i++) {
            std::string f = "off" + std::to_string(i);
            offsets[members[i]] = m.fn<unsigned long (*)(void)>(f.c_str())();
        }
        if (m.m) size = m.fn<unsigned long (*)(void)>("pdvSize")();
    }
    CodegenEnv env;
    ModuleGuard m;
    std::map<std::string, unsigned long> offsets;
    unsigned long size = 0;
};

// Runs the entry points in the order of a run and checks what each leaves;
// check sees the block after `_prologue`.
struct NoFinish {
    void operator()(VEXAC_EXEC *) const {}
};

template <class Check, class Finish = NoFinish>
void runProgram(Generation &g, Check &&check, Finish &&finish = Finish())
{
    ASSERT_NE(g.module(), nullptr);
    Entry pro = g.fn<Entry>("_prologue"), init = g.fn<Entry>("init"), run = g.fn<Entry>("run"),
          term = g.fn<Entry>("term"), epi = g.fn<Entry>("_epilogue");
    ASSERT_TRUE(pro && init && run && term && epi);
    VEXA_INT *v = g.p.env.vexa();
    TestExec exec;
    VEXAC_EXEC *gcb = exec.gcb;
    gcb->rt_vector = v->rtVector;
    gcb->rt_length = v->rtLength;
    ASSERT_EQ(runArmed(gcb, [&] { pro(gcb); }), 0u);
    ASSERT_NE(gcb->pdv, nullptr);
    // The run's view of the program: its global scope over the data vector's pool.
    VEXA_SCOPE *scope = qved_globalscope(gcb);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->table, VEXAC_GLOBALSCOPE(g.p.env.c));
    EXPECT_EQ(utf8(scope->name), "data.this");
    EXPECT_NE(scope->pool, nullptr);
    check(gcb, scope);
    EXPECT_EQ(runArmed(gcb, [&] { init(gcb); }), 0u);
    int runs = 0;
    while (gcb->status == VEXA_OK && runs < 10) {
        ASSERT_EQ(runArmed(gcb, [&] { run(gcb); }), 0u);
        runs++;
    }
    EXPECT_EQ(runs, 1); // no input: run executes once
    EXPECT_EQ(gcb->status, (int32_t)VEXA_DONE);
    // Every method's scope is released when it ends.
    EXPECT_EQ(gcb->nscopes, 1);
    EXPECT_EQ(runArmed(gcb, [&] { term(gcb); }), 0u);
    EXPECT_EQ(runArmed(gcb, [&] { epi(gcb); }), 0u);
    EXPECT_TRUE(gcb->flags & VEXAC_EXEC_EPI_CALLED);
    EXPECT_EQ(gcb->nscopes, 0);
    finish(gcb);
}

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

// The text of one generated function of the unit, from its head to the
// line that closes it.
std::string functionText(const std::string &unit, const std::string &head)
{
    size_t at = unit.find("\n" + head);
    while (at != std::string::npos && unit.compare(unit.find('\n', at + 1), 3, "\n{\n") != 0)
        at = unit.find("\n" + head, at + 1);
    if (at == std::string::npos) return "";
    size_t end = unit.find("\n}\n", at);
    return unit.substr(at + 1, end == std::string::npos ? std::string::npos : end + 2 - at);
}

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

// CSOURCE with the file name of the instance's parameters.
struct CSourceFile {
    CSourceFile(Generation &g, const char *name) : v(g.p.env.vexa())
    {
        qved_pfSet(v, VEXA_PF_CSOURCE);
        std::u32string text = q(name);
        v->csource = stringFactory()->ops->Create(stringFactory(), g.p.env.programPool.pool,
                                                  reinterpret_cast<const QVChar *>(text.data()),
                                                  int64_t(text.size()), 0);
    }
    ~CSourceFile()
    {
        v->csource->ops->Destroy(v->csource);
        v->csource = nullptr;
    }
    VEXA_INT *v;
};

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

// A journal sink that keeps every line PUT writes.
struct PutLines {
    QVJournalSink base{&PutLines::write, &PutLines::flush};
    std::vector<std::string> lines;
    static QVStatus write(QVJournalSink *s, const QVChar *text, size_t len, int32_t)
    {
        reinterpret_cast<PutLines *>(s)->lines.push_back(utf8(text, len));
        return 0;
    }
    static QVStatus flush(QVJournalSink *) { return 0; }
};

// Compiles the program with its checks on the back end, runs it and gives
// the lines its PUT statements wrote; the unit text goes to *unit.
// beforeRun sees the compiled program before it runs.
std::vector<std::string> runForLines(const char *backend, const std::string &text, bool ansi,
                                     std::string *unit = nullptr,
                                     const std::function<void(Generation &, const std::string &)> &beforeRun = {})
{
    Generation g(backend);
    LoadedExtension eai{QVEAI_EXT_NAME};
    VEXA_INT *v = g.p.env.vexa();
    v->qveai = static_cast<QVEAIFactory *>(eai.interface(QVEAI_INTERFACE)); // releases the run's transcoders
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    if (ansi) qved_pfSet(v, VEXA_PF_ANSIMODE);
    EXPECT_EQ(g.compileChecked(text), 0) << text;
    if (unit) *unit = readOutputFile("zq_code");
    if (beforeRun && g.module()) beforeRun(g, readOutputFile("zq_code"));
    if (getenv("YALD_TEST_SHOW_UNIT")) std::fprintf(stderr, "%s\n", readOutputFile("zq_code").c_str());
    PutLines sink;
    QVJournalParms parms{};
    parms.sink = &sink.base;
    QVJournal *journal = kernel()->JournalCreate(&parms, 0, "put lines");
    EXPECT_NE(journal, nullptr);
    if (g.module() && journal)
        runProgram(
            g,
            [&](VEXAC_EXEC *gcb, VEXA_SCOPE *) {
                gcb->jnlh = journal;
                EXPECT_EQ(qved_stringExecInit(v, gcb), 0u);
            },
            [&](VEXAC_EXEC *gcb) { qved_stringExecDestroy(v, gcb); });
    if (journal) journal->ops->Destroy(journal);
    v->qveai = nullptr;
    return sink.lines;
}

class Statements : public ::testing::TestWithParam<int32_t> {
protected:
    const char *backend() const { return GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc"; }
};

TEST_P(Statements, ASumIsAssignedAndPutWithItsName)
{
    std::string unit;
    std::vector<std::string> lines =
        runForLines(backend(), "data _null_; method run(); x = 1 + 2; put x=; end; enddata;", false, &unit);
    ASSERT_EQ(lines.size(), 1u) << functionText(unit, "void run(");
    EXPECT_EQ(lines[0], "x=3");
    // The statement's line is kept for the messages of its run.
    EXPECT_NE(unit.find("/* VEXAC_StmtPut (line 1) */\n_gcb->line = 1;\n_put("), std::string::npos);
    EXPECT_NE(unit.find("_put("), std::string::npos);
}

YALD_BOTH_BACKENDS(Gen, Statements);

} // namespace

namespace {

// Every arithmetic, comparison and logical operator over doubles and ints
// with present, null and missing operands, in both null modes: each case
// assigns r (a double) or n (an int) and puts it.
struct OperatorCase {
    const char *assignment;
    const char *missingMode; // the PUT line outside ANSI mode
    const char *ansiMode;    // and in ANSI mode
};

const OperatorCase kOperatorCases[] = {
    {"r = a + b", "r=9", "r=9"},
    {"r = a - b", "r=5", "r=5"},
    {"r = a * b", "r=14", "r=14"},
    {"r = a / b", "r=3.5", "r=3.5"},
    {"r = -a", "r=-7", "r=-7"},
    {"r = a * (b + 1) - b / 4", "r=20.5", "r=20.5"},
    {"r = a - (b - 1) - -b * (a - b)", "r=16", "r=16"},
    {"r = a + m", "r=.", "r="},
    {"r = m * 2", "r=.", "r="},
    {"r = a + .", "r=.", "r="},
    {"r = a + .b", "r=.", "r="}, // arithmetic gives the plain missing value
    {"r = .b", "r=B", "r="},
    {"n = .", "n=", "n="},
    {"r = i + k", "r=9", "r=9"},
    {"n = i * k", "n=14", "n=14"},
    {"n = i - k", "n=5", "n=5"},
    {"n = i / j", "n=", "n="},
    {"r = i / j", "r=.", "r="},
    {"r = a > b", "r=1", "r=1"},
    {"r = a < b", "r=0", "r=0"},
    {"r = a = b", "r=0", "r=0"},
    {"r = a ne b", "r=1", "r=1"},
    {"r = a >= 7", "r=1", "r=1"},
    {"r = a and j", "r=0", "r=0"},
    {"r = a or j", "r=1", "r=1"},
    {"r = not j", "r=1", "r=1"},
    {"r = m < a", "r=1", "r="},
    {"r = if a > b then a else b", "r=7", "r=7"},
    {"r = if m > 0 then 1 else 2", "r=2", "r=2"},
    {"r = if a < b then 1 elif a = 7 then m else 3", "r=.", "r="},
    {"n = if j then 1 elif k > 1 then i * k else 0", "n=14", "n=14"},
};

std::string operatorProgram()
{
    std::string text = "data _null_; dcl double a b m r; dcl int i j k n;"
                       " method run(); a = 7; b = 2; i = 7; j = 0; k = 2;";
    for (const OperatorCase &k : kOperatorCases) text += std::string(" ") + k.assignment + "; put " +
                                                       (k.assignment[0] == 'r' ? "r=" : "n=") + ";";
    return text + " end; enddata;";
}

TEST_P(Statements, OperatorsOverNumbersWithNullAndMissingOperands)
{
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI mode" : "missing values");
        std::string unit;
        std::vector<std::string> lines = runForLines(backend(), operatorProgram(), ansi, &unit);
        ASSERT_EQ(lines.size(), std::size(kOperatorCases)) << functionText(unit, "void run(");
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(lines[i], ansi ? kOperatorCases[i].ansiMode : kOperatorCases[i].missingMode)
                << kOperatorCases[i].assignment;
    }
}

} // namespace

namespace {

// Values of every kind assigned across types and put: text padded and cut
// to its declared length, numbers converted to and from text and between
// widths, a value that does not fit becoming null.
struct ProgramCase {
    const char *body;
    std::vector<std::string> lines;
};

TEST_P(Statements, AssignmentsAndConversionsAcrossTypes)
{
    const ProgramCase cases[] = {
        {"dcl char(5) s; s = 'ab'; put s=; s = 'abcdefgh'; put s=;", {"s=ab   ", "s=abcde"}},
        {"dcl varchar(5) v; v = 'ab'; put v=; v = 'abcdefgh'; put v=;", {"v=ab", "v=abcde"}},
        {"dcl nchar(3) n; n = 'abcdef'; put n=; n = 'x'; put n=;", {"n=abc", "n=x  "}},
        {"dcl nchar(8) n; dcl char(8) s; s = 'cd'; n = s; put n=;", {"n=cd      "}},
        {"dcl int i; dcl double d; d = 2.75; i = d; put i=; d = -2.75; i = d; put i=;", {"i=2", "i=-2"}},
        {"dcl int i; dcl double d; d = 3e9; i = d; put i=;", {"i="}},
        {"dcl tinyint t; dcl int i; i = 300; t = i; put t=; i = -5; t = i; put t=;", {"t=", "t=-5"}},
        // Integer arithmetic that overflows its type is null, never a wrap.
        {"dcl bigint b; dcl int i; i = 2147483646; b = i + 1; put b=; b = i * 4; put b=; b = -i - 3; put b=;",
         {"b=2147483647", "b=", "b="}},
        {"dcl bigint b c; b = 9223372036854775806; c = b + 1; put c=; c = b * 2; put c=; c = -b - 2; put c=;",
         {"c=9223372036854775807", "c=", "c="}},
        {"dcl varchar(10) v; dcl int i; i = 42; v = i; put v=;", {"v=42"}},
        {"dcl double d; dcl varchar(10) v; v = '12.5'; d = v; put d=;", {"d=12.5"}},
        {"dcl double d; dcl int i; i = 5; d = i; put d=; put i= d=;", {"d=5", "i=5 d=5"}},
        // A literal that does not fit its target is reported at run time and gives null.
        {"dcl tinyint t; t = 127; put t=; t = 128; put t=; t = -128; put t=;", {"t=127", "t=", "t="}},
        {"dcl decimal(8,2) p q; dcl double d; p = 1.25; q = p * 2 + p; put q=; d = q; put d=; q = p - d; put q=;",
         {"q=3.75", "d=3.75", "q=-2.50"}},
        {"dcl decimal(8,2) p; dcl double d; p = 2.5; d = p > 1; put d=; d = p = 2.5; put d=;", {"d=1", "d=1"}},
    };
    for (const ProgramCase &k : cases) {
        std::string unit;
        std::string text = std::string("data _null_; method run(); ") + k.body + " end; enddata;";
        std::vector<std::string> lines = runForLines(backend(), text, false, &unit);
        EXPECT_EQ(lines, k.lines) << k.body << "\n" << functionText(unit, "void run(");
    }
}

} // namespace

namespace {

// PUT: values of each kind, with and without names, literal text, the
// blank between items and none after the last.
TEST_P(Statements, PutWritesEveryKindOfValue)
{
    const ProgramCase cases[] = {
        {"dcl double a b; a = 1.5; b = -2; put a b;", {"1.5 -2"}},
        {"dcl int i; dcl bigint g; dcl tinyint t; i = 12; g = 9000000000; t = -3; put i= g= t=;",
         {"i=12 g=9000000000 t=-3"}},
        {"dcl char(3) c; dcl nchar(4) n; dcl varchar(6) v; c = 'ab'; n = 'xy'; v = 'pq'; put c= n= v=;",
         {"c=ab  n=xy   v=pq"}},
        {"dcl double d; dcl int i; put d= i=; d = .c; put d=;", {"d=. i=", "d=C"}},
        {"put 'text' 'more';", {"text more"}},
        {"dcl decimal(8,2) p; p = 12.5; put p=;", {"p=12.50"}},
    };
    for (const ProgramCase &k : cases) {
        std::string unit;
        std::string text = std::string("data _null_; method run(); ") + k.body + " end; enddata;";
        std::vector<std::string> lines = runForLines(backend(), text, false, &unit);
        EXPECT_EQ(lines, k.lines) << k.body << "\n" << functionText(unit, "void run(");
        if (k.body == cases[0].body) {
            // A blank after every item but the last.
            EXPECT_NE(unit.find("QVTEXT(\"%f \"), 3, a,a_ind,"), std::string::npos);
            EXPECT_NE(unit.find("QVTEXT(\"%f\"), 2, b,b_ind,\n  NULL);"), std::string::npos);
        }
    }
}

// A whole array put on one line: each element is appended to the line in
// place, so that 65,540 elements (each "m[i]=d") make one line in time
// linear in its length.
TEST_P(Statements, AWholeArrayOfManyElementsIsPutInOnePass)
{
    std::string unit;
    const int n = 65540;
    std::vector<std::string> lines = runForLines(
        backend(),
        "data _null_; dcl int m[" + std::to_string(n) +
            "]; dcl int i; method run(); do i = 1 to " + std::to_string(n) +
            "; m[i] = i - (i / 10) * 10; end; put m[*]=; put 'end'; end; enddata;",
        false, &unit);
    ASSERT_EQ(lines.size(), 2u);
    std::string expected;
    for (int i = 1; i <= n; i++) expected += (i > 1 ? " m[" : "m[") + std::to_string(i) + "]=" + std::to_string(i % 10);
    EXPECT_EQ(lines[0].size(), expected.size());
    EXPECT_TRUE(lines[0] == expected) << lines[0].substr(0, 80);
    EXPECT_EQ(lines[1], "end");
    // The separator and the element are appended to the line itself.
    const std::regex inPlace(R"(_strcat\(([^,]+), &__blankStr, \1\);\n *_strcat\(\1, [^,]+, \1\);)");
    EXPECT_TRUE(std::regex_search(unit, inPlace)) << functionText(unit, "void run(");
}

} // namespace

namespace {

// The statement writer's own text: a label at every 32nd finished C
// statement of a method, labels at column 0 and their gotos, RETURN as the
// jump to the method's end.
TEST(Statements, LabelsGotosAndUniqLabels)
{
    std::string body;
    for (int i = 0; i < 40; i++) body += " x = x * 2;";
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc", "data _null_; method run(); x = 1; goto skip; x = 5; skip: put x=;" + body + " goto fin; x = 0; fin: end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, std::vector<std::string>{"x=1"});
    // Only run has more than 32 finished statements.
    EXPECT_NE(unit.find("\ngoto LAB_skip;\n"), std::string::npos);
    EXPECT_NE(unit.find("\nLAB_skip:\n"), std::string::npos);
    EXPECT_NE(unit.find("\n__lab_0: ;\n"), std::string::npos);
    EXPECT_NE(unit.find("__lab_32: ;\n"), std::string::npos);
    EXPECT_EQ(unit.find("__lab_1: ;"), std::string::npos);
    EXPECT_EQ(unit.find("__lab_31: ;"), std::string::npos);
}

} // namespace

namespace {

// Selection expressions: a switch over an integer selector with the null
// sentinel as its value when the selector is null, and an if-chain whose
// WHENs without a result share the next result in one test.
TEST(Expressions, SelectionsAsSwitchAndAsIfChain)
{
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc",
        "data _null_; dcl int k; dcl double x; method run(); k = .;"
        " x = select (k) when (1) 10 otherwise 30 end; put x=;"
        " x = select when (k = 1) when (k = 2) 12 otherwise 40 end; put x=; end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, (std::vector<std::string>{"x=30", "x=40"}));
    std::string run = functionText(unit, "void run(");
    EXPECT_NE(run.find("switch(_IND(32) < 0 ?  -2147483643 : (_gpdv->k))"), std::string::npos) << run;
    EXPECT_NE(run.find("default:\n"), std::string::npos) << run;
    EXPECT_NE(run.find("\n   || ("), std::string::npos) << run;
}

// A parameter array of the caller's size bounds its subscripts and answers
// hbound and dim with its element-count parameter.
TEST(Expressions, ArraysOfTheCallersSize)
{
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc",
        "data _null_; dcl double v[3]; dcl double r; method last(double a[*]) returns double;"
        " return a[hbound(a)] + dim(a); end;"
        " method run(); v[3] = 5; r = last(v); put r=; end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, (std::vector<std::string>{"r=8"}));
    EXPECT_NE(unit.find("_temp1>=(__n__a - 1 + 1)"), std::string::npos) << unit;
    EXPECT_NE(unit.find("=(__n__a);"), std::string::npos) << unit;
}

// C source for an outside build names no array; a bad subscript gives a
// null index, as in a unit compiled here.
TEST(Expressions, ArrayBoundsInCSource)
{
    Generation g("tcc");
    CSourceFile file(g, "array_source.c");
    ASSERT_EQ(g.compileChecked("data _null_; dcl double a[2]; dcl int i; dcl double x; method run(); x = a[i]; end; enddata;"),
              0);
    std::string unit = readOutputFile("array_source.c");
    EXPECT_NE(unit.find(",_gcb,0,NULL,_temp1+1,1,1,2);"), std::string::npos) << unit;
}

// Calls of the host function library: the entry form each descriptor
// gives, the index and call-site numbers, and after streaminit one copy of
// its seed state to every random function of the program.
TEST(Expressions, LibraryCallsAndTheSeedState)
{
    Generation g("tcc");
    LoadedExtension fnc{QVEFNC_EXT_NAME};
    VEXA_INT *v = g.p.env.vexa();
    v->qvefnc = static_cast<QVEFNCLibrary *>(fnc.interface(QVEFNC_INTERFACE));
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    EXPECT_EQ(g.compileChecked("data _null_; dcl double r; method run(); r = sqrt(4); r = ranuni(1);"
                               " r = streaminit(3); r = rand('uniform'); r = mod(5, 3); end; enddata;"),
              0);
    std::string unit = readOutputFile("zq_code");
    std::string run = unit.substr(unit.find("\nvoid run("));
    EXPECT_TRUE(g.p.env.c->flags & VEXAC_NONDETERM);
    EXPECT_EQ(v->hostCallCounter, 5u);
    ASSERT_EQ(v->fnclibSiteCount, 5u);
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_NE(v->fnclibSites[i], nullptr) << i;
        EXPECT_EQ(v->fnclibSites[i]->access, 1);
        EXPECT_EQ(v->fnclibSites[i]->par[0].type, char(FNCARG_COUNT));
    }
    EXPECT_EQ(v->fnclibSites[3]->par[1].type, char(FNCARG_TEXT | FNCARG_CONST)) << "rand's name";
    ASSERT_NE(v->staticExec.vexa_fnch, nullptr);
    for (const char *line : {"=qvfncFunction_1NA(__QVFNC_H(0),", "=qvfncFunction_zun(__QVFNC_H(1),__QVFNC_PAR(1),",
                             "=qvfncFunction_qv(__QVFNC_H(4),__QVFNC_PAR(4),", "__QVFNC_ARG_TLOC(3,1)->data = "})
        EXPECT_NE(run.find(line), std::string::npos) << line << "\n" << run;
    size_t init = run.find("=qvfncFunction_zun(__QVFNC_H(2),__QVFNC_PAR(2),");
    ASSERT_NE(init, std::string::npos) << run;
    size_t copies = 0;
    for (size_t at = run.find("__QVFNC_COPY_PERS("); at != std::string::npos; at = run.find("__QVFNC_COPY_PERS(", at + 1)) {
        EXPECT_GT(at, init) << "after streaminit";
        copies++;
    }
    EXPECT_EQ(copies, 2u) << run;
    EXPECT_NE(run.find("__QVFNC_COPY_PERS(1, 2);"), std::string::npos);
    EXPECT_NE(run.find("__QVFNC_COPY_PERS(3, 2);"), std::string::npos);
    EXPECT_EQ(run.find("__QVFNC_ARG_FLOC(0,"), std::string::npos) << "sqrt takes its number by value";
    qved_fnclibRelease(v);
    v->qvefnc = nullptr;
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
