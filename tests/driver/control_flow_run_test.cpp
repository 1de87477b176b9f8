// Programs with IF, SELECT and DO compiled and run whole through an
// instance, on both back ends: conditions that are null or missing in ANSI
// and in ORV mode, and long loops of every form that the caller's cancel
// word ends while they run on another thread.
#include "driver_env.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/runtime/qvcg.h>

#include "core/parm_flags.h"
#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "vexa_test_env.h"

namespace {

using drivertest::BackendFactory;

// The program's PUT lines, as the journal hands them over.
struct Lines {
    QVJournalSink base; // first: the journal hands this address back
    std::vector<std::string> text;
};

QVStatus writeLine(QVJournalSink *sink, const QVChar *text, size_t len, int32_t msgClass)
{
    auto *lines = reinterpret_cast<Lines *>(sink);
    std::string line;
    for (size_t i = 0; i < len; i++) line += text[i] < 0x80 ? char(text[i]) : '?';
    if (msgClass == 0) lines->text.push_back(line);
    return QV_OK;
}

QVStatus flushLines(QVJournalSink *) { return QV_OK; }

struct Outcome {
    QVStatus compiled = 99;
    QVStatus ended = 99; // the run loop's status, or init's when it failed
    std::vector<std::string> lines;
};

class ControlFlowRun : public BackendFactory {
protected:
    // Compiles the text in a fresh instance and runs init, the run loop and
    // term; `during` runs beside the program on this thread while the
    // program runs on a thread of its own.
    template <class During>
    Outcome run(const std::string &text, During &&during)
    {
        Outcome out;
        VEXA_INT *v = create();
        EXPECT_NE(v, nullptr);
        if (v == nullptr) return out;
        out.compiled = v->iface.compileString(v, text.data(), (int32_t)text.size());
        if (out.compiled == 0) {
            Lines lines{{writeLine, flushLines}, {}};
            QVJournalParms jp{};
            jp.sink = &lines.base;
            QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "control flow output");
            std::atomic<bool> done{false};
            std::thread program([&] {
                VEXAC_EXEC *gcb = nullptr;
                EXPECT_EQ(vexaCreateExec(v, &gcb, jnl, nullptr), 0u);
                if (gcb != nullptr && task != nullptr) gcb->tthread = task;
                if (gcb != nullptr) {
                    static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
                    out.ended = vexaExecute(v, gcb, init, 4);
                    if (out.ended == 0) {
                        int32_t early = 0;
                        out.ended = vexaExecuteRunLoop(v, gcb, &early);
                        if (out.ended == (QVStatus)VEXA_DONE) vexaExecute(v, gcb, term, 4);
                    }
                    EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
                }
                done = true;
            });
            during(done);
            program.join();
            jnl->ops->Destroy(jnl);
            out.lines = lines.text;
        }
        vexaDestroy(v);
        return out;
    }
    Outcome run(const std::string &text)
    {
        return run(text, [](std::atomic<bool> &) {});
    }

    QVTask *task = nullptr; // the program's task when set, else the one its exec block gets
};

// Null and missing conditions: false for IF, WHILE and UNTIL; a null
// select value matches no WHEN.  In ORV mode the missing value compares
// as a value (it equals the missing literal and is not 0); in ANSI mode it
// is null, and every comparison with it is null and false.
const char kNullConditions[] = R"(data _null_;
  dcl int n i;
  dcl double m;
  method run();
    if n then put 'n: then'; else put 'n: else';
    if m then put 'm: then'; else put 'm: else';
    if . then put 'missing literal: then'; else put 'missing literal: else';
    if m = . then put 'm = .: then'; else put 'm = .: else';
    if n > 0 then put 'n > 0'; else if n <= 0 then put 'n <= 0'; else put 'n compared: neither';
    select (m); when (.) put 'select m: when .'; otherwise put 'select m: otherwise'; end;
    select; when (m) put 'select: when m'; otherwise put 'select: otherwise'; end;
    select (n); when (0) put 'select n: when 0'; otherwise put 'select n: otherwise'; end;
    do while (m); put 'never printed'; end;
    do i = 1 to 3 until (n); end;
    put 'until null ran to' i;
    if m;
    put 'subsetting IF on m passed';
  end;
enddata;
)";

TEST_P(ControlFlowRun, NullConditionsInOrvMode)
{
    Outcome out = run(kNullConditions);
    ASSERT_EQ(out.compiled, 0u);
    EXPECT_EQ(out.ended, (QVStatus)VEXA_DONE);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"n: else", "m: else", "missing literal: else", "m = .: then",
                                                   "n compared: neither", "select m: when .", "select: when m",
                                                   "select n: otherwise", "until null ran to 4"}));
}

TEST_P(ControlFlowRun, NullConditionsInAnsiMode)
{
    parms.flags |= 0x01u; // the ANSI mode option, bit 0x01 of the first option byte
    Outcome out = run(kNullConditions);
    ASSERT_EQ(out.compiled, 0u);
    EXPECT_EQ(out.ended, (QVStatus)VEXA_DONE);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"n: else", "m: else", "missing literal: else", "m = .: else",
                                                   "n compared: neither", "select m: otherwise",
                                                   "select: otherwise", "select n: otherwise",
                                                   "until null ran to 4"}));
}

// Loops far too long to end by themselves: each form stops at the next
// test of the cancel word once the caller sets it.
TEST_P(ControlFlowRun, TheCancelWordEndsALongLoopOfEveryForm)
{
    struct Case {
        const char *loop;
    } cases[] = {
        {"do while (n >= 0); n = n + 1; end;"},
        {"do until (n < 0); n = n + 1; end;"},
        {"do n = 1 to 9e15; end;"},
        {"do n = 1 to 9e15 by 2; if n > 5 then continue; end;"},
        {"do; do while (1); end; end;"},
        // Nests whose inner loops end after a round or two, every round end counted.
        {"do while (n >= 0); do k = 1 to 2; n = n + 1; end; end;"},
        {"do k = 1 to 9e15; do until (n > 0); n = 1; end; n = 0; end;"},
        {"do while (1); do k = 1 to 3; if k = 2 then continue; n = n + 1; end; end;"},
    };
    for (const Case &k : cases) {
        std::atomic<int64_t> cancel{0};
        parms.cancelled = reinterpret_cast<volatile int64_t *>(&cancel);
        std::string text = std::string("data _null_; dcl double n k; method run(); n = 0; ") + k.loop +
                           " put 'never printed'; end; enddata;";
        Outcome out = run(text, [&](std::atomic<bool> &done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(done) << "the loop ended before it was cancelled: " << k.loop;
            cancel = 1;
        });
        ASSERT_EQ(out.compiled, 0u) << k.loop;
        EXPECT_EQ(out.ended, (QVStatus)VEXA_CANCEL) << k.loop;
        EXPECT_TRUE(out.lines.empty()) << k.loop;
    }
}

// A cancellation asked before the run reaches a short loop stops it at
// its first round end, before what follows the loop runs, in each form.
TEST_P(ControlFlowRun, ACancellationAskedBeforeAShortLoopStopsItAtItsFirstRoundEnd)
{
    const char *loops[] = {
        "do k = 1 to 5; n = n + 1; end;",
        "do while (n < 5); n = n + 1; end;",
        "do k = 1 to 2; do until (n > 0); n = n + 1; end; end;",
    };
    for (const char *loop : loops) {
        std::atomic<int64_t> cancel{1};
        parms.cancelled = reinterpret_cast<volatile int64_t *>(&cancel);
        std::string text =
            std::string("data _null_; dcl double n k; method run(); n = 0; ") + loop + " put n=; end; enddata;";
        Outcome out = run(text, [](std::atomic<bool> &) {});
        ASSERT_EQ(out.compiled, 0u) << loop;
        EXPECT_EQ(out.ended, (QVStatus)VEXA_CANCEL) << loop;
        EXPECT_TRUE(out.lines.empty()) << loop;
    }
}

// A stop request of the program's task ends a long loop at its next
// cancellation test, the cancel word staying clear.
TEST_P(ControlFlowRun, AStopRequestOfTheTaskEndsALongLoop)
{
    std::atomic<int64_t> cancel{0};
    parms.cancelled = reinterpret_cast<volatile int64_t *>(&cancel);
    QVTask stoppable{};
    task = &stoppable;
    Outcome out = run("data _null_; dcl double n; method run(); do n = 1 to 9e15; end; put 'never printed'; end;"
                      " enddata;",
                      [&](std::atomic<bool> &done) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          EXPECT_FALSE(done) << "the loop ended before its task was stopped";
                          __atomic_store_n(&stoppable.state, QVTASK_STOP_REQUESTED, __ATOMIC_RELAXED);
                      });
    ASSERT_EQ(out.compiled, 0u);
    EXPECT_EQ(out.ended, (QVStatus)VEXA_CANCEL);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(cancel.load(), 0);
}

// Without a cancel word the loop runs to its end.
TEST_P(ControlFlowRun, WithoutACancelWordALoopRunsToItsEnd)
{
    Outcome out = run("data _null_; dcl int i n; method run(); n = 0; do i = 1 to 1000; n = n + 1; end;"
                      " put n=; end; enddata;");
    ASSERT_EQ(out.compiled, 0u);
    EXPECT_EQ(out.ended, (QVStatus)VEXA_DONE);
    EXPECT_EQ(out.lines, std::vector<std::string>{"n=1000"});
}

// The C text of the forms: a switch for integer WHEN values, numbered else
// blocks closed innermost first for the general form, the rounding check
// only for a fractional step of an integer index, and no cancellation test
// without a cancel word.
TEST_P(ControlFlowRun, TheUnitShowsTheFormsChosen)
{
    parms.flags |= 0x04u | 0x40u; // keep the unit's C text (CDUMP, ZQ_CODE)
    Outcome out = run("data _null_; dcl int i; dcl double x; method run();"
                      " do i = 1 to 2 by 1.5; end; do i = 1 to 2 by 1; end; do while (x > 1); end;"
                      " select (i); when (1) x = 1; when (2) x = 2; otherwise x = 3; end;"
                      " select; when (x = 1) i = 1; when (x = 2) i = 2; when (x = 3) i = 3; end;"
                      " end; enddata;");
    ASSERT_EQ(out.compiled, 0u);
    EXPECT_EQ(out.ended, (QVStatus)VEXA_DONE);
    std::ifstream in(yaldtest::outputDir() + "/zq_code");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string unit = ss.str();
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = unit.find(what); at != std::string::npos; at = unit.find(what, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("_dolooprounding("), 1u) << unit;
    EXPECT_EQ(count("_iscancel("), 0u);
    EXPECT_EQ(count("if (_CANCELASKED("), 0u);
    EXPECT_EQ(count("while(1)"), 1u);
    EXPECT_EQ(count("switch("), 1u);
    EXPECT_EQ(count("case (1):"), 1u);
    EXPECT_EQ(count("case (2):"), 1u);
    EXPECT_EQ(count("default:"), 1u);
    size_t one = unit.find("else /* # 1 */"), two = unit.find("else /* # 2 */");
    size_t closeTwo = unit.find("} /* # 2 */"), closeOne = unit.find("} /* # 1 */");
    ASSERT_NE(closeOne, std::string::npos) << unit;
    EXPECT_TRUE(one < two && two < closeTwo && closeTwo < closeOne);
}

// A thread program run on its own, outside any thread set (the host runs
// only data programs, so this runs its entries directly): its library calls
// and formatted PUT use the program's own slot, as a data program's do.
TEST_P(ControlFlowRun, AThreadProgramRunAloneFindsItsLibraryAndFormatSlots)
{
    parms.flags |= VEXA_PFB_MASK(VEXA_PFB_STANDALONE); // kept in the run's registry, as the host keeps it
    Outcome o = run("thread alone / ;\n  dcl double root;\n  dcl varchar(10) word;\n  method init();\n"
                    "    root = sqrt(16);\n    word = strip('  w  ');\n    put root= word=;\n    put root 8.2;\n"
                    "  end;\nendthread;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.lines, (std::vector<std::string>{"root=4 word=w", "    4.00"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ControlFlowRun, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         [](const auto &info) { return info.param == QVCG_BACKEND_TCC ? "Tcc" : "Cc"; });

} // namespace
