// Thread programs run whole through an instance, on both back ends: the
// caller's cancel word, set from another thread while the threads of a set
// write rows without end, stops every thread and the parent; the run
// reports the cancel.
#include "driver_env.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <qvkernel/runtime/qvcg.h>

#include "core/parm_flags.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "vexa_test_env.h"

namespace {

using drivertest::BackendFactory;

// Both callbacks accept what they are given and report QV_OK, so journal output is dropped and
// cannot fail the run.
QVStatus ignoreLine(QVJournalSink *, const QVChar *, size_t, int32_t) { return QV_OK; }
QVStatus flushNothing(QVJournalSink *) { return QV_OK; }

class ThreadSetRun : public BackendFactory {
protected:
    void SetUp() override
    {
        BackendFactory::SetUp();
        parms.flags |= VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
    }
};

// Each thread writes rows for ever; the parent reads them.
const char kEndless[] = R"(thread endless_rows / ;
  dcl double k;
  method run();
    do while (1);
      k = k + 1;
      output _rowset_;
    end;
  end;
endthread;
data _null_;
  dcl thread endless_rows w;
  dcl double n;
  method run();
    set from w threads=3;
    n = n + 1;
  end;
enddata;
)";

TEST_P(ThreadSetRun, ACancelFromAnotherThreadStopsEveryThreadOfTheSet)
{
    std::atomic<int64_t> cancel{0};
    // parms takes the address and not the value, so the later store reaches a run already under
    // way. The word is declared before the instance and outlives it.
    parms.cancelled = reinterpret_cast<volatile int64_t *>(&cancel);
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->iface.compileString(v, kEndless, (int32_t)(sizeof kEndless - 1)), 0u);
    QVJournalSink sink{ignoreLine, flushNothing};
    QVJournalParms jp{};
    jp.sink = &sink;
    QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "thread set output");
    std::atomic<bool> done{false};
    // A plain variable written by the program thread. It is read after join(), which orders the
    // write before the read.
    QVStatus ended = 99;
    // The whole run, from creating the exec to destroying it, happens on this thread, which leaves
    // the test's own thread free to set the cancel word.
    std::thread program([&] {
        VEXAC_EXEC *gcb = nullptr;
        EXPECT_EQ(vexaCreateExec(v, &gcb, jnl, nullptr), 0u);
        static const QVChar init[] = {'i', 'n', 'i', 't'};
        ended = vexaExecute(v, gcb, init, 4);
        // A failed init skips the run loop, and its status stays in ended.
        if (ended == 0) {
            int32_t early = 0;
            ended = vexaExecuteRunLoop(v, gcb, &early);
        }
        static const QVChar epilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e'};
        // The epilogue runs here if the flag shows it has not run yet. Its status is not stored,
        // so ended keeps what init or the run loop returned.
        if (!(gcb->flags & VEXAC_EXEC_EPI_CALLED))
            vexaExecute(v, gcb, epilogue, 9);
        EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // If the program had already finished, the cancel below would prove nothing.
    EXPECT_FALSE(done) << "the endless threads ended by themselves";
    auto asked = std::chrono::steady_clock::now();
    cancel = 1;
    program.join();
    // join() has returned by now, so the time measured covers stopping the threads, the epilogue
    // and destroying the exec.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
    EXPECT_EQ(ended, (QVStatus)VEXA_CANCEL);
    // The records are reached through the instance, so they are checked after the exec is gone but
    // before vexaDestroy.
    ASSERT_NE(v->threadSets, nullptr);
    for (int32_t i = 0; i < v->threadSets->n; i++)
        EXPECT_EQ(v->threadSets->records[i].thread, nullptr) << "thread " << i << " was ended and destroyed";
    jnl->ops->Destroy(jnl);
    vexaDestroy(v);
}

// Runs the test once per back end, with "tcc" or "cc" as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Backends, ThreadSetRun, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         [](const ::testing::TestParamInfo<int32_t> &i) {
                             return std::string(i.param == QVCG_BACKEND_CC ? "cc" : "tcc");
                         });

} // namespace
