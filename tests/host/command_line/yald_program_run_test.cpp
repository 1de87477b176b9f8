// The command-line host's run of a program through the instance's
// interface table, against a scripted table: which entries it calls in
// which order, what reaches standard output, and the exit status and
// message of every way a compile or run can end.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/kernel_access.h"
#include "program_run.h"
#include "stream_text.h"
#include "vexa_test_env.h"

namespace {

struct Script {
    const char *what;
    QVStatus compile = 0;
    bool compileReports = false; // the compile reports its own error
    QVStatus create = 0;
    QVStatus init = VEXA_OK;
    std::vector<std::pair<int32_t, std::u32string>> journal; // lines the run writes: level, text
    QVStatus runLoop = VEXA_DONE;
    int32_t early = 0;
    bool markEpilogue = false; // the unwind marked the block: no "_epilogue"
    QVStatus term = VEXA_DONE;
    // expected
    int status;
    const char *out;
    const char *err;
    const char *calls;
    bool definesOnly = false; // a source of packages and threads, no data program
};

const Script *script;
yald::Reporter *reporter;
std::string calls;

QVStatus fakeCompile(VEXA_INT *inst, const char *, int32_t)
{
    calls += "compile;";
    // The compile of a data program marks the instance as one.
    inst->dataProgram = script->definesOnly ? nullptr : inst;
    if (script->compileReports)
        reporter->report(yald::Severity::Error, 3, "bad", "HY000");
    return script->compile;
}

QVStatus fakeCreate(VEXA_INT *, VEXAC_EXEC **out, QVJournal *jnl, void *)
{
    calls += "create;";
    *out = nullptr;
    if (script->create != 0)
        return script->create;
    *out = static_cast<VEXAC_EXEC *>(calloc(1, sizeof(VEXAC_EXEC)));
    (*out)->jnlh = jnl;
    return 0;
}

QVStatus fakeExecute(VEXA_INT *, VEXAC_EXEC *gcb, const QVChar *entry, int64_t len)
{
    std::string name(entry, entry + len);
    calls += name + ";";
    // An unwind out of init has run "_epilogue" on its way out.
    if (name == "init" && script->markEpilogue)
        gcb->flags |= VEXAC_EXEC_EPI_CALLED;
    return name == "init" ? script->init : name == "term" ? script->term : 0;
}

QVStatus fakeRunLoop(VEXA_INT *, VEXAC_EXEC *gcb, int32_t *early)
{
    calls += "run;";
    auto *j = static_cast<QVJournal *>(gcb->jnlh);
    static const QVChar asIs[] = {'%', '.', '*', 's', 0};
    for (const auto &[level, text] : script->journal) {
        qvlMessageToJnl(j, level, 0, asIs, (int)text.size(), reinterpret_cast<const QVChar *>(text.data()));
        j->ops->Flush(j);
    }
    if (script->markEpilogue)
        gcb->flags |= VEXAC_EXEC_EPI_CALLED;
    *early = script->early;
    return script->runLoop;
}

QVStatus fakeDestroyExec(VEXA_INT *, VEXAC_EXEC **gcb)
{
    calls += "destroy;";
    free(*gcb);
    *gcb = nullptr;
    return 0;
}

// An instance whose interface table follows the script (free it with free()).
VEXA_INT *scriptedInstance()
{
    auto *inst = static_cast<VEXA_INT *>(calloc(1, sizeof(VEXA_INT)));
    inst->iface.compileString = fakeCompile;
    inst->iface.createExec = fakeCreate;
    inst->iface.execute = fakeExecute;
    inst->iface.executeRunLoop = fakeRunLoop;
    inst->iface.destroyExec = fakeDestroyExec;
    return inst;
}

TEST(HostProgramRun, EveryEndOfACompileOrRun)
{
    const QVStatus unwind = 0x817ff260u;
    const Script cases[] = {
        {"runs to its end", 0, false, 0, VEXA_OK, {{0, U"x=3"}, {0, U"h\u00e9"}, {0, U" "}}, VEXA_DONE, 0, false,
         VEXA_DONE, 0, "x=3\nh\xc3\xa9\n \n", "", "compile;init;run;term;"},
        {"term answers 0", 0, false, 0, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_OK, 0, "", "",
         "compile;init;run;term;"},
        {"init finishes the program", 0, false, 0, VEXA_DONE, {}, VEXA_DONE, 0, false, VEXA_DONE, 0, "", "",
         "compile;init;term;"},
        {"a journal warning is a message", 0, false, 0, VEXA_OK, {{0, U"a"}, {5, U"careful"}, {0, U"b"}},
         VEXA_DONE, 0, false, VEXA_DONE, 0, "a\nb\n", "prog.yald: warning: careful\n", "compile;init;run;term;"},
        {"the compile reports its error", 4, true, 0, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_DONE, 1, "",
         "prog.yald:3: error: bad (SQLSTATE HY000)\n", "compile;"},
        {"the compile fails silently", 2, false, 0, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_DONE, 1, "",
         "prog.yald: error: the program did not compile (compile result 0x00000002)\n", "compile;"},
        {"no execution block", 0, false, 4, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_DONE, 1, "",
         "prog.yald: error: the program could not be started (status 0x00000004)\n", "compile;"},
        {"init unwinds", 0, false, 0, VEXA_GENERIC, {}, VEXA_DONE, 0, true, VEXA_DONE, 1, "",
         "prog.yald: error: the program stopped early (status 0x00000002)\n", "compile;init;"},
        {"init returns a failure", 0, false, 0, VEXA_GENERIC, {}, VEXA_DONE, 0, false, VEXA_DONE, 1, "",
         "prog.yald: error: the program stopped early (status 0x00000002)\n", "compile;init;_epilogue;"},
        {"the run loop unwinds after a line", 0, false, 0, VEXA_OK, {{0, U"before"}}, unwind, 1, false, VEXA_DONE,
         1, "before\n", "prog.yald: error: the program stopped early (status 0x817ff260)\n",
         "compile;init;run;_epilogue;"},
        {"the unwind marked the block", 0, false, 0, VEXA_OK, {}, unwind, 1, true, VEXA_DONE, 1, "",
         "prog.yald: error: the program stopped early (status 0x817ff260)\n", "compile;init;run;"},
        {"the program stops with a status", 0, false, 0, VEXA_OK, {}, VEXA_CANCEL, 0, false, VEXA_DONE, 1, "",
         "prog.yald: error: the program stopped early (status 0x00000007)\n", "compile;init;run;_epilogue;"},
        {"term fails", 0, false, 0, VEXA_OK, {{0, U"x"}}, VEXA_DONE, 0, false, unwind, 1, "x\n",
         "prog.yald: error: the program stopped early (status 0x817ff260)\n", "compile;init;run;term;"},
        {"no data program: nothing runs", 0, false, 0, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_DONE, 0, "", "",
         "compile;", true},
        {"no data program, the compile reports an error", 0, true, 0, VEXA_OK, {}, VEXA_DONE, 0, false, VEXA_DONE,
         1, "", "prog.yald:3: error: bad (SQLSTATE HY000)\n", "compile;", true},
    };
    VEXA_INT *inst = scriptedInstance();
    for (const Script &k : cases) {
        FILE *out = tmpfile();
        FILE *err = tmpfile();
        ASSERT_TRUE(out != nullptr && err != nullptr);
        yald::Reporter r(err, out);
        r.setProgram("prog.yald");
        script = &k;
        reporter = &r;
        calls.clear();
        int status = yald::runProgram(inst, yaldtest::kernel(), r, "data _null_; enddata;", out);
        EXPECT_EQ(status, k.status) << k.what;
        EXPECT_EQ(streamText(out), k.out) << k.what;
        EXPECT_EQ(streamText(err), k.err) << k.what;
        // Every block made is destroyed once, last.
        std::string expected = k.calls;
        if (expected != "compile;")
            expected.insert(std::string("compile;").size(), "create;"), expected += "destroy;";
        else if (k.create != 0)
            expected += "create;destroy;";
        EXPECT_EQ(calls, expected) << k.what;
        fclose(out);
        fclose(err);
    }
    free(inst);
}

TEST(HostProgramRun, OutputThatCannotBeWrittenFailsTheRun)
{
    FILE *full = fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    const Script k{"a full disk", 0, false, 0, VEXA_OK, {{0, U"x=3"}}, VEXA_DONE, 0, false, VEXA_DONE, 1, "", "", ""};
    VEXA_INT *inst = scriptedInstance();
    FILE *err = tmpfile();
    ASSERT_NE(err, nullptr);
    yald::Reporter r(err, full);
    r.setProgram("prog.yald");
    script = &k;
    reporter = &r;
    calls.clear();
    EXPECT_EQ(yald::runProgram(inst, yaldtest::kernel(), r, "data _null_; enddata;", full), 1);
    EXPECT_EQ(streamText(err), "prog.yald: error: the program's output could not be written\n");
    EXPECT_EQ(calls, "compile;create;init;run;term;destroy;");
    fclose(err);
    fclose(full);
    free(inst);
}

} // namespace
