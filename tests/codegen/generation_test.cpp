// Whole programs from text to a loaded module: parsed by the front end,
// written by the generation driver, compiled on both back ends, and run
// through the module's entry points with a hand-made execution block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <qvkernel/qvcg.h>
#include <qvkernel/qveaa.h>

#include "codegen/codegen.h"
#include "codegen/rtlink.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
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
        htbl *g = VEXAC_GLOBALSCOPE(c);
        c->zqClass = symIn(g, "_zq", VEXA_SymClass, VEXA_TypeNone);
        c->thisSym = symIn(g, "_this", VEXA_SymVar, VEXA_TypeObj);
        auto *obj = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
        obj->cls = c->zqClass;
        c->thisSym->info = obj;
        c->nullClass = symIn(g, "__nullclass", VEXA_SymVar, VEXA_TypeNone);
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

    // Parses the text and generates the unit: qved_code's result.
    int32_t compile(const std::string &text)
    {
        ParseOutcome out = p.parseText(text);
        EXPECT_EQ(out.unwound, 0u) << text;
        EXPECT_EQ(out.rc, 0) << text;
        comp *c = p.env.c;
        stmtOf(c->epilogue, VEXAC_StmtEpilogue);
        for (const char *name : {"init", "run", "term"})
            if (!hasMethod(name)) p.env.addMethod(name);
        setenv("YALD_CG_BACKEND", backendName, 1);
        int32_t rc = -1;
        QVStatus unwound = runCompArmed(c, [&] { rc = qved_code(c); });
        unsetenv("YALD_CG_BACKEND");
        EXPECT_EQ(unwound, 0u);
        return rc;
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

// Runs the entry points in the order of a run and checks what each leaves.
void runProgram(Generation &g)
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
}

class Programs : public ::testing::TestWithParam<int32_t> {
protected:
    const char *backend() const { return GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc"; }
};

TEST_P(Programs, AnEmptyDataProgramRuns)
{
    Generation g(backend());
    ASSERT_EQ(g.compile("data _null_; enddata;"), 0);
    runProgram(g);
}

const char kEveryType[] =
    "data _null_;"
    " dcl tinyint ti; dcl smallint si; dcl int i; dcl bigint bi; dcl real r; dcl double x y;"
    " dcl decimal(10,2) d; dcl date dt; dcl time tm; dcl timestamp(3) ts;"
    " dcl char(5) s; dcl varchar(20) v; dcl varchar(6000) big; dcl nchar(4) n; dcl nvarchar(8) nv;"
    " dcl binary(4) b; dcl varbinary(10) vb;"
    " dcl double a[2,3]; dcl int k[4]; dcl char(3) ca[2]; dcl nchar(2) na[3];"
    " method run(); end; enddata;";

TEST_P(Programs, DeclarationsOfEveryTypeRun)
{
    Generation g(backend());
    ASSERT_EQ(g.compile(kEveryType), 0) << g.p.env.inst.errors().size();
    runProgram(g);
}

YALD_BOTH_BACKENDS(Gen, Programs);

} // namespace
