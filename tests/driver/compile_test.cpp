// The compile driver over a real instance: the parse, the passes in their
// order (stand-ins for the passes not built yet, one of which compiles a
// unit written here as code generation would), the compile results,
// unwinding to the compile's recovery point, several programs in one text,
// and reset and clone of the instance.
#include "driver_env.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qveaa.h>

#include "host/cg_link.h"
#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexac_exec.h"
#include "driver/compile/compile.h"
#include "frontend/build/build_stmt.h"
#include "driver/exec/exec.h"
#include "driver/compile/pass_stand_in.h"
#include "driver/store/program_repo.h"
#include "driver/dump/xml_dump.h"
#include "host/names/names.h"
#include "frontend/refs/catalogs.h"
#include "runtime/qvedset.h"
#include "sema/instr/instr.h"
#include "core/format_ref.h"
#include <qvkernel/runtime/qvefmt.h>
#include "frontend/parse/parse_engine.h"
#include "host/host.h"
#include "vexa_test_env.h"

namespace {

using drivertest::Factory;

std::vector<std::string> gPasses;
QVStatus gUnwindIn = 0;       // the semantic pass unwinds with it when non-zero
bool gSemanticError = false;  // code generation fails
bool gDataErrorFirst = false; // the first program's code generation records a data error
bool gSemanticErrorFirst = false; // ... or fails
// Incremented at the start of code, so its value is 1 while the first program of a text is
// handled; the "first program" faults compare against that. A test that compiles more than once
// and uses them must set it back to 0 itself.
int gPrograms = 0;

// Non-null switches keepList on inside the code pass; the text need not be a keep list, as one
// case passes a whole data program.
const char *gKeepText = nullptr; // code generation parses it as a keep list first
Sym *gOutA = nullptr, *gOutB = nullptr;
bool gKeepUnwinds = false; // the keep-list compile's own pool fails at once
// Written before vexack is called, because an unwind leaves keepList without running its later
// lines and the test still needs the old scope to compare with.
htbl *gScopeBeforeKeep = nullptr;
// 99 is a marker for "vexack has not returned": the assignment from the call happens on a normal
// return, so an unwind leaves the 99 in place.
QVStatus gKeepResult = 99;
bool gKeepLeftScope = false;

// Code generation appends these statements to the program, and the output
// tables pass takes them off again (records of the test, not of the pools).
Stmt *gExtraStmts = nullptr;
// The program's own last statement, to which code hooked the extra chain. outds cuts the chain
// there and sets this to null, which also lets outds run when code was skipped.
Stmt *gExtraAfter = nullptr;
// ... and gives the program this package language and information.
uint32_t gForeignLang = 0;
// This pointer is the switch: while it is null, gForeignLang has no effect. The record belongs to
// the test, so the program must not keep the pointer after outds.
void *gForeignInfo = nullptr;

// What code generation found of the predefined state.
struct Predefined {
    bool thisIsObject;
    uint32_t schemaFlags, tableFlags;
    htbl *programScope;
    bool programScopeEmpty;
} gPredefined;

void keepList(comp *c)
{
    htbl *scope = c->vexa->globalScope;
    // Two output variables, as final validation records them.
    auto *out = static_cast<QVEAA *>(c->vexa->externOutTable);
    // The key is the content of seen and the stored value is the Sym pointer itself, hence &s with
    // sizeof s. The two symbols need different seen numbers (7 and 8 in the test) to get separate
    // entries. Null globals are skipped, so a test may register one symbol or none.
    for (Sym *s : {gOutA, gOutB})
        if (s != nullptr)
            out->ops->Add(out, &s->seen, sizeof s->seen, &s, sizeof s);
    gScopeBeforeKeep = scope;
    // Armed here rather than in the test body: the outer compile has already made its own pool by
    // now, so the failure falls on the nested compile that vexack starts.
    if (gKeepUnwinds)
        qvkPoolFailNamed("comp", 0, 1);
    gKeepResult = vexack(c, gKeepText, (int32_t)strlen(gKeepText), c->jnl);
    gKeepLeftScope = c->vexa->globalScope == scope;
}

// All five functions return 0 and the one visible effect is run storing 6 in status. The text does
// not depend on the program being compiled, so running it checks how the driver loads, calls and
// ends a module, not what code generation would write.
const char kUnit[] = "typedef struct G { int flags; int status; } G;\n"
                     "int _prologue(G *g) { return 0; }\n"
                     "int init(G *g) { return 0; }\n"
                     "int run(G *g) { g->status = 6; return 0; }\n"
                     "int term(G *g) { return 0; }\n"
                     "int _epilogue(G *g) { return 0; }\n";

// Code generation counts the programs, brings the errors and unwinds a test
// asks for, and compiles the unit written here.
int32_t code(comp *c)
{
    // Recorded before any early exit, so a pass that fails or unwinds still shows up as {"code"}
    // in the expected lists.
    gPasses.push_back("code");
    gPrograms++;
    {
        auto *self = c->thisSym ? static_cast<const ObjInfo *>(c->thisSym->info) : nullptr;
        // The zqClass test keeps two null pointers from counting as a match. The whole snapshot is
        // copied into a global because the compile context is gone once compileString returns.
        gPredefined.thisIsObject = self != nullptr && self->cls == c->zqClass && c->zqClass != nullptr;
        gPredefined.schemaFlags = c->scopes[VEXAC_SCOPE_SCHEMA]->flags;
        gPredefined.tableFlags = c->scopes[VEXAC_SCOPE_TABLE]->flags;
        gPredefined.programScope = c->programScope;
        // False both for a scope that holds symbols and for no scope at all, so the test checks
        // programScope for null first.
        gPredefined.programScopeEmpty = c->programScope && c->programScope->nsyms == 0;
    }
    // Control goes to the compile's recovery point and does not come back here, so no session has
    // been created yet when it happens. The status given here is what compileString returns.
    if (gUnwindIn != 0)
        qved_ljmp_comp(c, gUnwindIn);
    // 4 is handed on as the compile's result and outds does not run. gPrograms was incremented
    // above, so the value 1 means the first program of the text.
    if (gSemanticError || (gSemanticErrorFirst && gPrograms == 1))
        return 4;
    // Unlike the error above, a data error only marks the context and the pass carries on. With
    // two programs both are still processed, and the final result is 3.
    if (gDataErrorFirst && gPrograms == 1)
        c->flags |= VEXAC_DATAERR;
    // Comes before the session is created: if the nested compile unwinds, there is no session or
    // module of this pass to clean up.
    if (gKeepText != nullptr)
        keepList(c);
    if (gForeignInfo != nullptr) {
        c->packageLang = gForeignLang;
        c->packageInfo = gForeignInfo;
    }
    if (gExtraStmts != nullptr) {
        // Walks to the end of the program's statement list, taken from firstStmt or, when that is
        // null, from head; one of them must hold a statement. Only the next link is set, so the
        // added chain has no prev pointing back into the program.
        Stmt *last = c->firstStmt ? c->firstStmt : c->head;
        while (last->next)
            last = last->next;
        last->next = gExtraStmts;
        gExtraAfter = last;
    }
    VEXA_INT *v = c->vexa;
    QVCGSession *s = qved_cgSessionCreate(v->qvcgExt);
    if (s == nullptr)
        return 2;
    s->ops->AddText(s, QVCG_TEXT_FRAGMENT, kUnit, -1);
    QVCGModule *m = s->ops->Compile(s, nullptr, "program");
    if (m == nullptr) {
        // Nothing else refers to the session yet, so on a failed compile this is the place that
        // must release it.
        s->ops->Destroy(s);
        return 2;
    }
    // On success both are handed to the instance and not destroyed here. The module has to outlive
    // this pass, since the tests run it after the compile has ended.
    v->cgSession = s;
    v->compiledModule = m;
    return 0;
}
QVStatus outds(comp *c)
{
    // Undoes what code planted in the context, because those records are owned by the test and not
    // by the compile's pools. The CODE-gend dump still shows them, so that dump is written after
    // code and before this pass.
    if (gForeignInfo != nullptr) {
        c->packageLang = 0;
        c->packageInfo = nullptr;
    }
    if (gExtraAfter != nullptr)
        gExtraAfter->next = nullptr;
    gExtraAfter = nullptr;
    gPasses.push_back("outds");
    return 0;
}

// Filled by position: the code generation function first, the output tables function second.
VexaPassStandIn gStandIn = {code, outds};

// Fixture for the driver tests. The passes are plain functions that the driver reaches through
// qved_passStandIn, so tests steer them through the globals above, and SetUp puts every one of
// those back to its idle value before installing them. A test creates v itself, after setting
// parms, since the flags are taken from there at creation. One that destroys v early must set it
// to null, or TearDown destroys it a second time.
class Compile : public Factory {
protected:
    void SetUp() override
    {
        Factory::SetUp();
        gPasses.clear();
        gUnwindIn = 0;
        gSemanticError = false;
        gDataErrorFirst = false;
        gSemanticErrorFirst = false;
        gPrograms = 0;
        gKeepText = nullptr;
        gOutA = gOutB = nullptr;
        gKeepUnwinds = false;
        gScopeBeforeKeep = nullptr;
        gKeepResult = 99;
        gKeepLeftScope = false;
        gExtraStmts = gExtraAfter = nullptr;
        gPredefined = {};
        gForeignLang = 0;
        gForeignInfo = nullptr;
        qved_passStandIn = &gStandIn;
    }
    void TearDown() override
    {
        // The order matters: the pass hook goes first, then the instance, and the base fixture
        // last, because the instance was made from what the base set up.
        qved_passStandIn = nullptr;
        if (v != nullptr)
            vexaDestroy(v);
        Factory::TearDown();
    }
    QVStatus compile(const std::string &text)
    {
        // The length is passed explicitly in bytes, so the text is not measured by its terminator.
        return v->iface.compileString(v, text.data(), (int32_t)text.size());
    }
    // Runs the compiled program whole; the status of "term".
    QVStatus runProgram()
    {
        VEXAC_EXEC *gcb = nullptr;
        EXPECT_EQ(vexaCreateExec(v, &gcb, nullptr, nullptr), 0u);
        // EXPECT does not stop the function, so this guard keeps the later calls from using a null
        // block. 99 is a value no test expects.
        if (gcb == nullptr)
            return 99;
        // Method names are passed as characters with a length of 4; the arrays have no terminating
        // zero.
        static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
        EXPECT_EQ(vexaExecute(v, gcb, init, 4), 0u);
        int32_t early = 0;
        // The normal end of the run loop is VEXA_DONE, not 0. The status of term is held until the
        // exec block is destroyed, so the block is released whatever term answered.
        EXPECT_EQ(vexaExecuteRunLoop(v, gcb, &early), (QVStatus)VEXA_DONE);
        QVStatus st = vexaExecute(v, gcb, term, 4);
        EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
        return st;
    }

    VEXA_INT *v = nullptr;
};

const char kProgram[] = "data _null_; method run(); end; enddata;";

TEST_F(Compile, ARealProgramGoesThroughEveryPassAndRuns)
{
    v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(compile(kProgram), 0u);
    // Exactly one entry for each pass, code before outds; a pass that ran twice or in the other
    // order would fail here.
    EXPECT_EQ(gPasses, (std::vector<std::string>{"code", "outds"}));
    EXPECT_NE(v->compiledModule, nullptr);
    EXPECT_NE(v->externOutTable, nullptr);
    EXPECT_NE(v->execPool, nullptr);
    EXPECT_EQ(v->firstComp, nullptr) << "the compile context is gone";
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE);
    // The next compile replaces the module.
    void *first = v->compiledModule;
    gPasses.clear();
    EXPECT_EQ(compile(kProgram), 0u);
    // Only presence is checked, not a changed address: a new module may well be placed where the
    // old one was.
    EXPECT_NE(v->compiledModule, nullptr);
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE);
    (void)first;
}

TEST_F(Compile, PrecompileMakesThisAnObjectAndTheProgramScopes)
{
    v = create();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(compile(kProgram), 0u);
    EXPECT_TRUE(gPredefined.thisIsObject) << "_this names the class _zq through an object record";
    // Comparing the masked flags with the mask itself requires every bit of the mask to be set,
    // not just one of them.
    EXPECT_EQ(gPredefined.schemaFlags & VEXA_HTBL_QUOTED_CASE, VEXA_HTBL_QUOTED_CASE);
    EXPECT_EQ(gPredefined.tableFlags & VEXA_HTBL_QUOTED_CASE, VEXA_HTBL_QUOTED_CASE);
    ASSERT_NE(gPredefined.programScope, nullptr);
    EXPECT_TRUE(gPredefined.programScopeEmpty);
}

TEST_F(Compile, ResultsSayWhereTheCompileStopped)
{
    struct Case {
        const char *text;
        QVStatus unwind;
        bool semErr;
        bool validateOnly;
        QVStatus result;
        std::vector<std::string> passes;
    };
    const std::vector<std::string> all = {"code", "outds"};
    // In order: a syntax error and an unknown function both give 4 with no pass run, so they are
    // found before code generation. A failing code pass gives 4 and an unwind gives its own
    // status, both stopping before outds. Validate-only skips code but still runs outds, and the
    // last case runs through.
    const Case cases[] = {
        {"data _null_; method run(; enddata;", 0, false, false, 4u, {}},
        {"data _null_; method run(); x = undefined_function(1); end; enddata;", 0, false, false, 4u, {}},
        {kProgram, 0, true, false, 4u, {"code"}},
        {kProgram, 0x817ff3a1u, false, false, 0x817ff3a1u, {"code"}},
        {kProgram, 0, false, true, 0u, {"outds"}},
        {kProgram, 0, false, false, 0u, all},
    };
    for (const Case &k : cases) {
        // Flags take effect when the instance is created, so each case needs a new instance.
        // gUnwindIn and gSemanticError are assigned in every round and cannot leak from one case
        // into the next.
        parms.flags = k.validateOnly ? VEXA_PFB_MASK(VEXA_PFB_VALIDATE_ONLY) : 0;
        v = create();
        ASSERT_NE(v, nullptr);
        gPasses.clear();
        gUnwindIn = k.unwind;
        gSemanticError = k.semErr;
        EXPECT_EQ(compile(k.text), k.result) << k.text;
        EXPECT_EQ(gPasses, k.passes) << k.text;
        EXPECT_EQ(v->firstComp, nullptr) << k.text;
        vexaDestroy(v);
        v = nullptr;
    }
    // Meaningful only because each round destroyed its instance first; a live instance would
    // itself hold blocks of the factory pool.
    EXPECT_EQ(blocks(), baseline) << "every compile context was released";
}

TEST_F(Compile, AKeepListDropsTheOutputVariablesItDoesNotName)
{
    v = create();
    ASSERT_NE(v, nullptr);
    // The pass stand-in reaches them through globals: they outlive the test.
    static Sym a, b;
    // Statics keep their contents between runs of the test in one process, so both are cleared
    // before being filled.
    a = {};
    b = {};
    static QVChar na[] = {'A', 'm', 't', 0}, nb[] = {'r', 'a', 't', 'e', 0};
    a.name = na;
    a.namelen = 3;
    a.seen = 7;
    b.name = nb;
    b.namelen = 4;
    b.seen = 8;
    gOutA = &a;
    gOutB = &b;
    const struct {
        const char *text;
        QVStatus result;
        bool keptA, keptB;
    } cases[] = {
        {"___kplist amt", 0u, true, false},        // names compare without regard to case
        {"___kplist amt rate", 0u, true, true},
        {"___kplist", 0u, false, false},
        {"___kplist amt (", 4u, true, true},        // a failed parse changes nothing
        {"data _null_; method run(); end; enddata;", 0u, true, true}, // no keep list
    };
    // One instance serves all cases. keepList registers both symbols again in each compile, which
    // is why the case after the bare ___kplist, where both were dropped, can expect them to be
    // found.
    for (const auto &k : cases) {
        a.flags = b.flags = 0;
        gKeepText = k.text;
        // 0 even for the case whose keep list fails with 4: the code pass records the nested
        // result and does not pass it on, so a returned error stays out of the outer compile. An
        // unwind behaves differently, as the next test shows.
        EXPECT_EQ(compile(kProgram), 0u) << k.text;
        EXPECT_EQ(gKeepResult, k.result) << k.text;
        EXPECT_TRUE(gKeepLeftScope) << k.text;
        auto *out = static_cast<QVEAA *>(v->externOutTable);
        void *found = nullptr;
        // Find answers 0 when the key is present. Table and flag must agree: a dropped variable is
        // gone from the table and carries VEXA_SYMF_DROP2, a kept one is in the table without the
        // flag.
        EXPECT_EQ(out->ops->Find(out, &a.seen, sizeof a.seen, &found) == 0, k.keptA) << k.text;
        EXPECT_EQ(out->ops->Find(out, &b.seen, sizeof b.seen, &found) == 0, k.keptB) << k.text;
        EXPECT_EQ((a.flags & VEXA_SYMF_DROP2) != 0, !k.keptA) << k.text;
        EXPECT_EQ((b.flags & VEXA_SYMF_DROP2) != 0, !k.keptB) << k.text;
    }
}

TEST_F(Compile, AnUnwindInsideAKeepListParseEndsTheOuterCompile)
{
    v = create();
    ASSERT_NE(v, nullptr);
    gKeepText = "___kplist amt";
    gKeepUnwinds = true;
    // The status raised by the nested compile's failed pool becomes the result of the outer one.
    // The injected failure is then cleared with a null name, so that later pool creations work
    // again.
    EXPECT_EQ(compile(kProgram), 0x817ff30au);
    qvkPoolFailNamed(nullptr, 0, 0);
    EXPECT_EQ(gKeepResult, 99u) << "vexack did not return";
    EXPECT_EQ(v->globalScope, gScopeBeforeKeep) << "the instance's global scope is as it was";
    EXPECT_EQ(v->firstComp, nullptr);
    vexaDestroy(v);
    v = nullptr;
    EXPECT_EQ(blocks(), baseline) << "nothing is left in the factory pool";
}

TEST_F(Compile, ACharTextThatCannotBeConvertedGivesOne)
{
    v = create();
    ASSERT_NE(v, nullptr);
    // The byte 0xFF occurs in no valid UTF-8 text. The blank after \xfe is needed: a hex escape
    // takes in all hex digits that follow, so the first e of enddata would become part of it.
    const char bad[] = "data _null_; \xff\xfe enddata;";
    EXPECT_EQ(v->iface.compileString(v, bad, (int32_t)(sizeof bad - 1)), 1u);
    // Said as a text that is not UTF-8, at its line, not as memory running out.
    EXPECT_TRUE(recorder.reported(0x817ff350u));
    EXPECT_FALSE(recorder.reported(0x817ff30au));
    EXPECT_EQ(v->firstComp, nullptr);
    EXPECT_TRUE(gPasses.empty());
}

TEST_F(Compile, SeveralProgramsEachBeginFromACleanState)
{
    // Each test here whose text holds a thread or a package sets this flag.
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
    v = create();
    ASSERT_NE(v, nullptr);
    // The second program declares what the first one declared.
    const std::string two = std::string("thread t; dcl int x; method run(); end; endthread;\n") +
                            "data _null_; dcl int x; method run(); end; enddata;";
    EXPECT_EQ(compile(two), 0u);
    EXPECT_EQ(gPrograms, 2);
    // Both programs declare x. If the first one's symbols were still in scope, the second
    // declaration would be reported as a duplicate, and that message is looked for by the word
    // "already".
    for (const drivertest::Message &m : recorder.messages())
        EXPECT_EQ(m.text.find("already"), std::string::npos) << m.text;
    EXPECT_NE(v->compiledModule, nullptr) << "the last program's module survives";
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE);
}

TEST_F(Compile, AnEarlierProgramsErrorsCarryIntoTheResult)
{
    const struct {
        bool dataError; // else a semantic error, which stops the first program's passes
        QVStatus result;
        int programs;   // semantic passes that ran
    } cases[] = {{true, 3u, 2}, {false, 4u, 1}};
    // A data error in the first program lets the second run, so code is entered twice and the
    // result is 3. A semantic error ends the whole text: code is entered once and the result is 4,
    // although the second program has no fault.
    for (const auto &k : cases) {
        parms.flags = VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
        v = create();
        ASSERT_NE(v, nullptr);
        // Without this the second case would start counting at 2, and the fault meant for the
        // first program would not be triggered.
        gPrograms = 0;
        gDataErrorFirst = k.dataError;
        gSemanticErrorFirst = !k.dataError;
        EXPECT_EQ(compile(std::string("thread t; method run(); end; endthread;\n") + kProgram), k.result);
        // After a failed boundary nothing runs on the compile context.
        EXPECT_EQ(gPrograms, k.programs);
        EXPECT_EQ(v->firstComp, nullptr);
        vexaDestroy(v);
        v = nullptr;
    }
}

TEST_F(Compile, ResetKeepsTheHolderAndRemakesTheRest)
{
    v = create("resettable");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(compile(kProgram), 0u);
    VexaNoreset *holder = v->noreset;
    QVPool *oldPool = v->pool;
    ASSERT_EQ(vexaReset(v), 0u);
    // The holder must be the very same object after the reset, so identity is compared. The name
    // and the flags' effect have to be carried over as well, while the compiled module is dropped.
    EXPECT_EQ(v->noreset, holder);
    EXPECT_EQ(v->compiledModule, nullptr);
    EXPECT_NE(v->externOutTable, nullptr);
    EXPECT_NE(v->execPool, nullptr);
    EXPECT_NE(v->pool, nullptr);
    EXPECT_STREQ(v->iface.name, "resettable");
    // The sink points back to its instance. After a reset that pointer must name v, which the
    // caller still holds, and not another instance used while remaking it.
    EXPECT_EQ(v->sink->vexa, v);
    (void)oldPool;
    // A compile after the reset runs as before.
    gPasses.clear();
    EXPECT_EQ(compile(kProgram), 0u);
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE);
}

TEST_F(Compile, CloneIsAFullInstanceWithTheSameOptions)
{
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_STRICT);
    v = create("original");
    ASSERT_NE(v, nullptr);
    VEXA_INT *c = vexaClone(v);
    ASSERT_NE(c, nullptr);
    // Different pools and holders mean that either instance can be destroyed without the other.
    // The options are equal byte for byte, but the program repository is not taken over.
    EXPECT_NE(c->pool, v->pool);
    EXPECT_NE(c->noreset, v->noreset);
    EXPECT_EQ(c->noreset->programRepo, nullptr);
    EXPECT_EQ(0, memcmp(c->parmFlags, v->parmFlags, sizeof v->parmFlags));
    EXPECT_STREQ(c->iface.name, "original");
    EXPECT_FALSE(c->stateWord & VEXA_STATE_MATRIX_ENV);
    ASSERT_EQ(compile(kProgram), 0u);
    std::string text = kProgram;
    // The clone compiles after the original has done so, through its own interface. The clone is
    // destroyed here; v is left to TearDown.
    EXPECT_EQ(c->iface.compileString(c, text.data(), (int32_t)text.size()), 0u);
    vexaDestroy(c);
}

TEST_F(Compile, CSourceMessagesGoToAStandAloneManagerForOneCompile)
{
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_CSOURCE);
    v = create();
    ASSERT_NE(v, nullptr);
    std::u32string t = yaldtest::qv("data _null_; method run(; enddata;");
    // The string is allocated in the instance's own pool, so it has to be destroyed before the
    // instance is. That works for a single program, where no reset replaces the pool during the
    // compile.
    QVString *text = v->qvstring->ops->Create(v->qvstring, v->pool, reinterpret_cast<const QVChar *>(t.data()),
                                              (int64_t)t.size(), 0);
    ASSERT_NE(text, nullptr);
    // Comparing the count before and after shows that no message reached the caller's callback,
    // whatever earlier steps may have sent to it.
    size_t before = recorder.messages().size();
    EXPECT_EQ(v->iface.compileQVString(v, text), 4u);
    EXPECT_EQ(recorder.messages().size(), before) << "the syntax errors went to the manager";
    EXPECT_EQ(v->errorMsgH, &recorder) << "the caller's callback is back";
    EXPECT_EQ(v->standAlone, nullptr);
    text->ops->Destroy(text);
}

// The dump files of this process's output folder, by stage.
std::vector<std::string> dumpFiles(const std::string &stage)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(yaldtest::outputDir())) {
        std::string n = e.path().filename().string();
        // The dash in front and the ending behind make the match cover the whole last part of the
        // stage name, so a stage whose name merely continues after the wanted one is not picked
        // up.
        if (n.find("-" + stage + "-table.xml") != std::string::npos)
            out.push_back(e.path().string());
    }
    return out;
}

TEST_F(Compile, XmlDumpWritesEveryStageOfTheDriver)
{
    const char *stages[] = {"AST",         "HLIR-valid", "HLIR-init",   "HLIR-1-norm", "HLIR-2-fold",
                            "HLIR-4-notnull", "HLIR-final", "CODE-instrs", "CODE-gend"};
    // Files left by earlier tests would break both checks below: that nothing is written without
    // the flag, and that exactly one file per stage is written with it.
    for (const char *st : stages)
        for (const std::string &f : dumpFiles(st))
            std::filesystem::remove(f);
    v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(compile(kProgram), 0u);
    for (const char *st : stages)
        EXPECT_TRUE(dumpFiles(st).empty()) << "no dump without XMLDUMP: " << st;
    vexaDestroy(v);
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_XMLDUMP);
    v = create();
    ASSERT_NE(v, nullptr);
    // The if has no else branch on purpose of the AST check: the dump must then show a filled
    // <then> and an empty <else />.
    EXPECT_EQ(compile("data _null_; dcl int x; method run(); if x = 1 then x = 2; end; enddata;"), 0u);
    for (const char *st : stages) {
        std::vector<std::string> files = dumpFiles(st);
        ASSERT_EQ(files.size(), 1u) << st;
        std::ifstream in(files[0]);
        std::stringstream all;
        all << in.rdbuf();
        std::string text = all.str();
        // rfind with start position 0 can match only at the very beginning, so this is a "starts
        // with" test.
        EXPECT_EQ(text.rfind("<program>\n", 0), 0u) << st << "\n" << text;
        EXPECT_NE(text.find("  <hash_tables>\n"), std::string::npos) << st;
        EXPECT_NE(text.find("name=ghtbl"), std::string::npos) << st;
        EXPECT_NE(text.find("<SymLiteral TypeInt 0 "), std::string::npos) << st << "\n" << text;
        EXPECT_NE(text.find("<StmtMethod addr="), std::string::npos) << st;
        if (std::string(st) == "AST") {
            EXPECT_NE(text.find("<StmtIf addr="), std::string::npos) << text;
            EXPECT_NE(text.find("<SymVar type=TypeInt addr="), std::string::npos) << text;
            EXPECT_NE(text.find("<then>"), std::string::npos) << text;
            EXPECT_NE(text.find("<else />"), std::string::npos) << text;
        }
        EXPECT_EQ(text.find("  />"), std::string::npos) << "no blank for an empty flag list";
        EXPECT_NE(text.find("<SymVar TypeCatalog _qvts "), std::string::npos) << st;
        EXPECT_NE(text.find("<pkginfo lang=YALD>"), std::string::npos) << st;
        EXPECT_NE(text.find("</program>\n"), std::string::npos) << st;
        std::filesystem::remove(files[0]);
    }
}

// The text of this process's one dump file of a stage, which is removed.
std::string takeDump(const std::string &stage)
{
    std::vector<std::string> files = dumpFiles(stage);
    EXPECT_EQ(files.size(), 1u) << stage;
    // ASSERT macros return without a value and so cannot be used in a function returning a string.
    // The count is checked softly and an empty text is returned, on which the caller's searches
    // then fail.
    if (files.size() != 1)
        return {};
    std::ifstream in(files[0]);
    std::stringstream all;
    all << in.rdbuf();
    std::filesystem::remove(files[0]);
    return all.str();
}

void clearDumps()
{
    for (const auto &e : std::filesystem::directory_iterator(yaldtest::outputDir()))
        if (e.path().extension() == ".xml")
            std::filesystem::remove(e.path());
}

// Each line must be in the dump of its stage, in the order given.
struct DumpCase {
    const char *stage;
    std::vector<const char *> lines;
};

void expectInOrder(const std::string &text, const DumpCase &dc)
{
    size_t at = 0;
    for (const char *l : dc.lines) {
        size_t found = text.find(l, at);
        EXPECT_NE(found, std::string::npos) << dc.stage << ": " << l << "\n" << text;
        // The next search starts at the beginning of this match, not behind it, so neighbouring
        // fragments may share characters: "<bounds>\n" followed by "\n            <bound low=1"
        // both use the same newline. It also means that the same fragment listed twice in a row
        // matches one occurrence. After a miss the position stays, and the remaining lines are
        // still checked.
        if (found != std::string::npos)
            at = found;
    }
}

TEST_F(Compile, XmlDumpWritesStatementsExpressionsSymbolsAndInstructions)
{
    clearDumps();
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_XMLDUMP);
    v = create();
    ASSERT_NE(v, nullptr);
    // Chosen so that one source covers many node kinds. For example x = abs(a[1]) + 2 becomes
    // three instructions in CODE-instrs, namely the fetch of a[1], the call of abs and the
    // addition, which is the cursize=3 expected below.
    ASSERT_EQ(compile("data _null_; dcl double a[3]; dcl double x;"
                      " method show(double v); put v= 'text'; end;"
                      " method run(); a := (1 2 3); x = abs(a[1]) + 2; put x= a[1]; show(x); output _null_; end;"
                      " enddata;"),
              0u);
    // Fragments break off where an address or a temporary's number follows, since those differ
    // from run to run.
    const DumpCase cases[] = {
        // Symbols with what they carry: the array descriptor, the overloads
        // of a method, the indicator of a parameter, the object record of
        // `_this`.
        {"AST",
         {"<SymArr TypeDouble a ", "\n        <arr numelem=3 numbounds=1 origtype=TypeDouble", "\n          <bounds>\n",
          "\n            <bound low=1 high=3 size=1 temp=0x", "\n          <varlist />\n", "</SymArr>\n"}},
        {"AST", {"<SymVar TypeObj _this ", "\n        <object>\n          <SymClass type=TypeNone addr=", " name=_zq />"}},
        {"AST", {"<SymMethod TypeNone show ", "\n        <SymMethod type=TypeNone addr=", " name=show />\n      </SymMethod>"}},
        {"AST", {"<SymParm TypeDouble v ", "\n          <SymParmInd type=TypeInt addr=", " name=_indparm1 />\n        </SymParm>"}},
        {"AST", {"<signature>\n", "<SymParm type=TypeDouble addr=", " name=v />\n", "</signature>\n"}},
        {"AST", {"name=lasthash />\n"}},
        // PUT items, whole-array assignment, built-in functions, operators
        // named by their operator, method calls without an object, OUTPUT.
        {"AST", {"<StmtPut addr=", "<putargs>\n", "<putarg>\n", "<ExprScalar type=TypeDouble", "<SymParm type=TypeDouble",
                 "</putarg>\n", "<ExprScalar type=TypeCharString", "</putargs>\n", "</StmtPut>\n"}},
        {"AST", {"<StmtArrayAssign addr=", "<rhs>\n", "<expression_list>\n", "<ExprScalar type=TypeInt", "</expression_list>\n",
                 "</rhs>\n"}},
        {"AST", {"<ExprAdd type=", "<ExprFunc type=", "<name>abs</name>\n", "<numparms>1</numparms>\n", "<args>\n",
                 "<ExprArr type=TypeDouble", "<SymArr type=TypeDouble addr=", "<index>\n", "</args>\n", "</ExprFunc>\n",
                 "</ExprAdd>\n"}},
        {"AST", {"<ExprMeth type=", "<nullsym />\n", "<object>this</object>\n", "<method>NULL</method>\n", "<args>\n"}},
        {"AST", {"<StmtOutput addr=", "<SymVar type=TypeTable addr=", "</StmtOutput>\n"}},
        // After the instruction lists are made, each statement lists its
        // own, one line an instruction.
        {"CODE-instrs",
         {"<StmtArrayAssign addr=", "<instrs cursize=4>\n", "<instr> ExprConvertTypeDouble _temp", " 1</instr>\n",
          "<instr> ExprArrTypeDouble _temp", " a [ ]</instr>\n", "</instrs>\n", "</StmtArrayAssign>\n"}},
        {"CODE-instrs", {"<instrs cursize=3>\n", "<instr> ExprArrTypeDouble _temp", " a [ 1 ]</instr>\n",
                         "<instr> ExprFuncTypeDouble _temp", " abs _temp", "<instr> ExprAddTypeDouble _temp"}},
        {"CODE-instrs", {"<instr> ExprMethTypeNone NOVAR this.show x</instr>\n"}},
        {"CODE-instrs", {"<StmtPrologue addr=", "\n          <instrs />\n", "</StmtPrologue>\n"}},
    };
    // takeDump deletes the file it reads, so each stage is read once here and the texts are shared
    // by all cases.
    std::string ast = takeDump("AST"), instrs = takeDump("CODE-instrs");
    for (const DumpCase &dc : cases)
        expectInOrder(std::string(dc.stage) == "AST" ? ast : instrs, dc);
    EXPECT_EQ(ast.find("<instrs"), std::string::npos) << "no instruction lists before they are made";
    EXPECT_EQ(ast.find("<aux>"), std::string::npos) << "every symbol here has a child of its kind\n" << ast;
    clearDumps();
}

// Records as the front end makes them for what a program here cannot
// reach without a data source: a SET object's call, a NEW, a format, a
// thread statement and a node the dump does not know.
struct CallFixture {
    // The records point at one another and into these string members, so a fixture must stay where
    // it was built; a copy would still point into the original. Everything not set in the
    // constructor is zero, which is why untyped expressions are dumped as TypeInvalid.
    std::u32string clsName = U"_set", objName = U"_set_1", methName = U"_getrow", tableName = U"people";
    Sym cls{}, obj{}, meth{};
    VEXAC_TABLE_INT tableOut{};
    VexaTableInfo table{};
    QVEDSET_TAB tab{};
    QVEDSET set{};
    ObjInfo info{};
    QVEFMTInfo fmtInfo{};
    VEXAC_FORMAT fmt{};
    ArgNode arg{};
    Expr objRef{}, newExpr{}, fmtExpr{}, consExpr{};
    Expr *fmtItems[1] = {&fmtExpr};
    // One slot in use of one available; the dump shows this as cursize=1.
    InstrList fmtInstrs{fmtItems, 1, 1};
    Stmt call{}, newStmt{}, fmtStmt{}, consStmt{}, thread{};

    static void name(Sym &s, std::u32string &n, uint32_t kind, uint32_t type)
    {
        s.name = reinterpret_cast<QVChar *>(n.data());
        s.namelen = (int32_t)n.size();
        s.kind = kind;
        s.type = type;
    }
    CallFixture()
    {
        name(cls, clsName, VEXA_SymClass, VEXA_TypeNone);
        name(obj, objName, VEXA_SymVar, VEXA_TypeObj);
        name(meth, methName, VEXA_SymMethod, VEXA_TypeNone);
        tableOut.name = reinterpret_cast<QVChar *>(tableName.data());
        tableOut.namelen = (int64_t)tableName.size();
        table.out = &tableOut;
        tab.table = &table;
        set.tables = set.lastTable = &tab;
        // The last two values are the external name and its length, 5 for "_obj1"; the dump prints
        // it as ext=_obj1.
        info = ObjInfo{&cls, &set, "_obj1", 5};
        obj.info = &info;
        call.kind = VEXAC_StmtCall;
        call.u.call.object = &obj;
        call.u.call.method = &meth;
        objRef.kind = VEXAC_ExprScalar;
        objRef.u.sym = &obj;
        arg.expr = &objRef;
        newExpr.kind = VEXAC_ExprNew;
        newExpr.type = VEXA_TypeObj;
        newExpr.right.sym = &cls;
        newExpr.u.sym = &meth;
        newExpr.args.ptr = &arg;
        newStmt.kind = VEXAC_StmtVoid;
        newStmt.u.voids.expr = &newExpr;
        const char best[] = "BEST";
        // Widens the name character by character. fmtInfo was zeroed, so the characters after the
        // four copied ones are zero.
        for (size_t i = 0; best[i]; i++)
            fmtInfo.name[i] = (QVChar)best[i];
        fmt.fh = &fmtInfo;
        fmt.w = 12;
        fmt.d = 2;
        fmtExpr.kind = VEXAC_ExprFormat;
        fmtExpr.u.fmt = &fmt;
        fmtStmt.kind = VEXAC_StmtVoid;
        fmtStmt.u.voids.expr = &fmtExpr;
        fmtStmt.ilist = &fmtInstrs;
        consExpr.kind = VEXAC_ExprConsList;
        consStmt.kind = VEXAC_StmtVoid;
        consStmt.u.voids.expr = &consExpr;
        thread.kind = VEXAC_StmtThread;
        thread.u.thread.var = &obj;
        thread.u.thread.nthreads = 4;
        // Links the five statements in this order through next; thread comes last and keeps its
        // null next, which ends the chain. Appending &call therefore appends all of them.
        Stmt *chain[] = {&call, &newStmt, &fmtStmt, &consStmt, &thread};
        for (size_t i = 0; i + 1 < std::size(chain); i++)
            chain[i]->next = chain[i + 1];
    }
};

TEST_F(Compile, XmlDumpWritesCallsObjectsFormatsAndThreads)
{
    clearDumps();
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_XMLDUMP);
    v = create();
    ASSERT_NE(v, nullptr);
    CallFixture fx;
    // fx lives on this test's stack, while the instance is destroyed later in TearDown. The chain
    // must be off the program by then, which the null gExtraAfter at the end confirms: outds ran
    // and cut it.
    gExtraStmts = &fx.call;
    ASSERT_EQ(compile(kProgram), 0u);
    std::string text = takeDump("CODE-gend");
    const DumpCase cases[] = {
        {"call",
         {"<StmtCall addr=", "\n      <objsym name=_set_1 class=_set meth=_getrow ext=_obj1 />\n", "\n      <qvedset>\n",
          "\n        <table addr=0x", " name=people />\n", "\n      </qvedset>\n", "</StmtCall>\n"}},
        // A constructor call: the scope it was made in (none here, so the
        // attribute is left out), the class and the method, the arguments.
        {"new",
         {"<ExprNew type=TypeObj>\n", "<nullsym />\n", "<htbl />\n", "<SymClass type=TypeNone addr=", " name=_set />\n",
          "<SymMethod type=TypeNone addr=", " name=_getrow />\n", "<args>\n", "<ExprScalar type=TypeInvalid>\n",
          "<SymVar type=TypeObj addr=", " name=_set_1 />\n", "</args>\n", "</ExprNew>\n"}},
        {"format",
         {"<ExprFormat type=TypeInvalid>\n", "<name>BEST</name>\n", "<width>12</width>\n", "<decimal>2</decimal>\n",
          "</ExprFormat>\n", "<instrs cursize=1>\n", "<noop> ExprFormatTypeInvalid NOVAR TO-BE-DEFINED</noop>\n"}},
        // A node the dump does not know is noted and the dump goes on.
        {"unknown", {"<ExprConsList type=TypeInvalid>\n", "<nullsym />\n", "</ExprConsList>\n", "<StmtThread addr=",
                     "<SymVar type=TypeObj addr=", "<number>4</number>\n", "</StmtThread>\n", "</methods>\n"}},
    };
    for (const DumpCase &dc : cases)
        expectInOrder(text, dc);
    EXPECT_EQ(gExtraAfter, nullptr);
    clearDumps();
}

TEST(XmlDump, TheInputClassesAreKnownByNameInAnyCase)
{
    struct Case {
        std::u32string name;
        bool input;
    } cases[] = {{U"_set", true}, {U"_MERGE", true}, {U"_Set", true}, {U"_setx", false}, {U"_se", false}, {U"hash", false}};
    // The name has to match over its full length and without regard to case: "_setx" is one
    // character too long and "_se" one too short, and neither counts. A null symbol answers 0.
    for (Case &c : cases) {
        Sym s{};
        s.name = reinterpret_cast<QVChar *>(c.name.data());
        s.namelen = (int32_t)c.name.size();
        EXPECT_EQ(IsaInputClass(&s) != 0, c.input) << std::string(c.name.begin(), c.name.end());
    }
    EXPECT_EQ(IsaInputClass(nullptr), 0);
}

TEST_F(Compile, CSourceProgramsOfOneTextEachGetAFreshManager)
{
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_CSOURCE) | VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
    v = create();
    ASSERT_NE(v, nullptr);
    // The reset between the programs replaces the instance pool the first
    // manager lives in: it is flushed there, and the compile's end flushes
    // only the one made after it.
    std::u32string t = yaldtest::qv(std::string("package p; method m(); end; endpackage;\n") + kProgram);
    QVPoolParms pp{};
    pp.name = "caller's text";
    // The text needs a pool that survives the reset between the two programs; in the instance's
    // own pool it would disappear before the second program was parsed.
    QVPool *callerPool = yaldtest::kernel()->PoolCreate(&pp);
    QVString *text = v->qvstring->ops->Create(v->qvstring, callerPool, reinterpret_cast<const QVChar *>(t.data()),
                                              (int64_t)t.size(), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(v->iface.compileQVString(v, text), 0u);
    EXPECT_EQ(gPrograms, 2);
    EXPECT_EQ(v->errorMsgH, &recorder);
    EXPECT_EQ(v->standAlone, nullptr);
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE);
    // The string goes before the pool that holds it.
    text->ops->Destroy(text);
    callerPool->ops->Destroy(callerPool);
}

TEST_F(Compile, AResetWhoseCloneCannotBeMadeLeavesTheInstanceWhole)
{
    v = create();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(compile(kProgram), 0u);
    // Makes the creation of the replacement's pool fail. The reset must report this and leave v
    // untouched, so the old module still runs and a further compile works once the injected
    // failure is cleared.
    qvkPoolFailNamed("YALD vexa->pool", 1, 0);
    EXPECT_EQ(vexaReset(v), 0x803fc003u);
    qvkPoolFailNamed(nullptr, 0, 0);
    EXPECT_NE(v->pool, nullptr);
    EXPECT_EQ(runProgram(), (QVStatus)VEXA_DONE) << "the compiled program is still there";
    EXPECT_EQ(compile(kProgram), 0u);
}

TEST_F(Compile, ScoreInputWithoutRecordFails)
{
    v = create();
    ASSERT_NE(v, nullptr);
    // A null record gives 2 and no pass runs; the caller's message callback must be back in place
    // even on this early failure.
    EXPECT_EQ(v->iface.compilePLODEB(v, nullptr), 2u);
    // The stand-alone manager took the report and is gone again.
    EXPECT_EQ(v->errorMsgH, &recorder);
    EXPECT_EQ(v->standAlone, nullptr);
    EXPECT_TRUE(gPasses.empty());
}

TEST_F(Compile, XmlDumpListsThePackagesAProgramUses)
{
    for (const std::string &f : dumpFiles("AST"))
        std::filesystem::remove(f);
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_XMLDUMP) | VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
    v = create();
    ASSERT_NE(v, nullptr);
    // A package's own name is in its package cache while it compiles.
    compile("package counter; dcl double n; method counter(); n = 0; end; endpackage;");
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::directory_iterator(yaldtest::outputDir()))
        if (e.path().filename().string().find("-AST-") != std::string::npos)
            files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // Searched as one string, so the package line must directly follow <packages>, with nothing in
    // between.
    EXPECT_NE(text.find("  <packages>\n    <package name=counter lang=YALD pnum=0>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name=methods"), std::string::npos) << text;
    EXPECT_NE(text.find("<SymMethod TypeNone counter "), std::string::npos) << text;
    std::filesystem::remove(files[0]);
}

TEST_F(Compile, XmlDumpNamesTheLibraryOfAForeignPackage)
{
    // Foreign packages do not compile here yet: code generation gives the
    // program the language and library the table options would give.
    std::u32string lib = U"work.lib";
    // A bare string record with no operations table, enough for a reader of its characters and
    // length. It must outlive each compile, and outds takes it out of the program again.
    QVString info{nullptr, reinterpret_cast<QVChar *>(lib.data()), (int64_t)lib.size()};
    struct Case {
        uint32_t lang;
        const char *pkginfo;
    } cases[] = {
        {VEXA_PackLang_QVEX, "<pkginfo lang=QVEX>\n    <name>work.lib</name>\n  </pkginfo>\n"},
        {VEXA_PackLang_PLIX, "<pkginfo lang=PLIX>\n    <dsname>work.lib</dsname>\n  </pkginfo>\n"},
        {VEXA_PackLang_YALD, "<pkginfo lang=YALD>\n  </pkginfo>\n"},
    };
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_XMLDUMP);
    for (const Case &k : cases) {
        clearDumps();
        v = create();
        ASSERT_NE(v, nullptr);
        gForeignLang = k.lang;
        gForeignInfo = &info;
        ASSERT_EQ(compile(kProgram), 0u);
        std::string text = takeDump("CODE-gend");
        EXPECT_NE(text.find(k.pkginfo), std::string::npos) << text;
        vexaDestroy(v);
        v = nullptr;
    }
    clearDumps();
}

TEST_F(Compile, TheFrontEndAppendsStatementChainsToMethods)
{
    MethodRec m = {};
    Stmt a = {}, b = {}, c = {};
    // b and c are linked beforehand, so the last call appends a chain of two.
    b.next = &c;
    c.prev = &b;
    // An empty chain returns null and leaves the method as it was.
    EXPECT_EQ(qved_addStmtsToMethod(nullptr, &m, nullptr), nullptr);
    EXPECT_EQ(m.first, nullptr);
    EXPECT_EQ(qved_addStmtsToMethod(nullptr, &m, &a), &a);
    EXPECT_EQ(m.first, &a);
    EXPECT_EQ(m.last, &a);
    // The return value is the first statement of the chain passed in. The old last statement and b
    // are linked both ways, and last moves on to c, the end of the chain, not to b.
    EXPECT_EQ(qved_addStmtsToMethod(nullptr, &m, &b), &b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.prev, &a);
    EXPECT_EQ(m.first, &a);
    EXPECT_EQ(m.last, &c) << "the end of the chain";
}

} // namespace
