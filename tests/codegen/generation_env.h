// The compile of whole programs that the generation tests share: a compile
// prepared as the compile driver prepares one, generated and compiled on a
// back end, its entry points run in the order of a run with a hand-made
// execution block, and the lines its PUT statements write.
#ifndef YALD_TESTS_GENERATION_ENV_H
#define YALD_TESTS_GENERATION_ENV_H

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

namespace yaldtest {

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

inline std::string readOutputFile(const char *name)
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

// The text of one generated function of the unit, from its head to the
// line that closes it.
inline std::string functionText(const std::string &unit, const std::string &head)
{
    size_t at = unit.find("\n" + head);
    while (at != std::string::npos && unit.compare(unit.find('\n', at + 1), 3, "\n{\n") != 0)
        at = unit.find("\n" + head, at + 1);
    if (at == std::string::npos) return "";
    size_t end = unit.find("\n}\n", at);
    return unit.substr(at + 1, end == std::string::npos ? std::string::npos : end + 2 - at);
}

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
inline std::vector<std::string> runForLines(const char *backend, const std::string &text, bool ansi,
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

} // namespace yaldtest

#endif
