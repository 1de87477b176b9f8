// A thread program run inside the database through the scripted gateway,
// whole: the compile finds the input's database able to run it, the
// prologue starts the in-database thread, the rows the gateway returns
// reach SET FROM (with FIRST. and LAST. across fetched blocks), and a
// failed publish fails the run.  On SQLite, both back ends.
#include "driver_env.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <qvkernel/runtime/qvcg.h>

#include "core/parm_flags.h"
#include "core/vexac_exec.h"
#include "core/vexa_threads.h"
#include "driver/exec/exec.h"
#include "frontend/refs/packages.h"
#include "scripted_gateway.h"
#include "ts_fixture.h"
#include "comp_env.h"
#include "vexa_test_env.h"

namespace {

using drivertest::BackendFactory;
using tstest::Backend;

void *giveConnection(void *h) { return h; }

std::mutex gLinesLock;
std::string gLines;
QVStatus keepLine(QVJournalSink *, const QVChar *text, size_t len, int32_t)
{
    std::lock_guard<std::mutex> g(gLinesLock);
    gLines += yaldtest::u8(text, int64_t(len)) + "\n";
    return QV_OK;
}
QVStatus flushNothing(QVJournalSink *) { return QV_OK; }

// The thread program every test runs inside the database.
const std::string kThread = R"(thread tp / ;
  method run();
    set intab;
    output _rowset_;
  end;
endthread;
)";

const std::string kProgram = kThread + R"(data main.outtab;
  dcl thread tp w;
  dcl double fk lk;
  method run();
    set from w;
    by k;
    fk = first.k; lk = last.k;
    put k= name= fk= lk=;
    output;
  end;
enddata;
)";

class InDatabaseRun : public BackendFactory {
protected:
    void SetUp() override
    {
        BackendFactory::SetUp();
        parms.flags |= VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
        conn = new tstest::Connection(Backend::SQLite);
        conn->exec("CREATE TABLE intab(k double precision, name varchar(8))");
        conn->exec("INSERT INTO intab VALUES (9, 'local')");
        yaldtest::catlib()->Clear();
        yaldtest::defineCatalog("main", "DRIVER=TERADATA;DBC=td1;PWD=pw");
        v = create();
        ASSERT_NE(v, nullptr);
        v->getConHandleFP = giveConnection;
        v->getConHandleH = conn->dbc();
        gLines.clear();
    }
    void TearDown() override
    {
        if (v)
            vexaDestroy(v);
        delete conn;
        yaldtest::catlib()->Clear();
        BackendFactory::TearDown();
    }

    // The gateway runs anything and answers rows of (k, name).
    QVIOGScript script(const std::vector<double> &ks)
    {
        QVIOGScript s;
        std::memset(&s, 0, sizeof s);
        s.capsValid = 1;
        s.capsBits = QVIOG_CAP_THREAD | QVIOG_CAP_SQL;
        s.resultColumns = -1;
        static const char *const columns[] = {"k", "name"};
        s.tableColumns = columns;
        s.ntableColumns = 2;
        kv = ks;
        names.assign(ks.size(), std::u32string());
        cells.assign(ks.size() * 2, QVIOGScriptCell{});
        for (size_t i = 0; i < ks.size(); i++) {
            // name arrives as QVChar text (its column is bound so), its
            // indicator counting bytes
            names[i] = yaldtest::q("n" + std::to_string(i));
            uint32_t bytes = uint32_t(names[i].size() * sizeof(QVChar));
            cells[2 * i] = {1, &kv[i], 8};
            cells[2 * i + 1] = {int64_t(bytes), names[i].data(), bytes};
        }
        s.cells = cells.data();
        s.rows = int32_t(ks.size());
        s.columns = 2;
        return s;
    }

    QVStatus compile(const std::string &text) { return v->iface.compileString(v, text.data(), int32_t(text.size())); }

    QVStatus run()
    {
        QVJournalSink sink{keepLine, flushNothing};
        QVJournalParms jp{};
        jp.sink = &sink;
        QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "in-database run output");
        QVStatus st = drivertest::runProgram(v, jnl);
        jnl->ops->Destroy(jnl);
        return st;
    }

    yaldtest::ScriptedGateway gateway;
    tstest::Connection *conn = nullptr;
    VEXA_INT *v = nullptr;
    std::vector<double> kv;
    std::vector<std::u32string> names;
    std::vector<QVIOGScriptCell> cells;
};

TEST_P(InDatabaseRun, TheRowsComeBackFromTheDatabaseWithTheirGroups)
{
    QVIOGScript s = script({1, 1, 2});
    s.rowsPerFetch = 2; // the group of k=2 starts in the second block
    yaldtest::gatewayScript()->ops->Set(yaldtest::gatewayScript(), &s);
    ASSERT_EQ(compile(kProgram), 0u);
    ASSERT_TRUE(qved_pfTest(v, VEXA_PF_INDBYALD));
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    std::string r = yaldtest::received();
    EXPECT_EQ(gLines, "k=1 name=n0 fk=1 lk=0\nk=1 name=n1 fk=0 lk=1\nk=2 name=n2 fk=1 lk=1\n") << r;
    // The thread program's body as a data program writing ORVEP.out, its
    // lines counted from the body's line of the source.
    EXPECT_NE(r.find("publish modelPgm=yald_options iuo_in_ep;data ORVEP.out; #line 2 method run();\n    set intab;\n"
                     "    output _rowset_;\n  end;\nenddata;\npublish modelDataPgm=<none>\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("item L1 kind=0 K\nitem L1 kind=0 NAME\n"), std::string::npos) << r; // the input's columns
    EXPECT_EQ(yaldtest::gatewayScript()->ops->OpenObjects(yaldtest::gatewayScript()), 0);
}

TEST_P(InDatabaseRun, AnEmptyResultRunsWithNoRows)
{
    QVIOGScript s = script({});
    yaldtest::gatewayScript()->ops->Set(yaldtest::gatewayScript(), &s);
    ASSERT_EQ(compile(kProgram), 0u);
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    EXPECT_EQ(gLines, "");
}

TEST_P(InDatabaseRun, AFailedPublishFailsTheRun)
{
    QVIOGScript s = script({1, 2});
    s.failOp = QVIOG_OP_PUBLISH;
    s.failStatus = 0x80fff9a3u;
    yaldtest::gatewayScript()->ops->Set(yaldtest::gatewayScript(), &s);
    ASSERT_EQ(compile(kProgram), 0u);
    QVStatus st = run();
    EXPECT_NE(st, (QVStatus)VEXA_DONE);
    EXPECT_NE(st, 0u);
    EXPECT_TRUE(recorder.reported(0x817ff3b8u));
    EXPECT_TRUE(recorder.reported(0x817ff3a8u));
    EXPECT_EQ(gLines, "");
    EXPECT_EQ(yaldtest::gatewayScript()->ops->OpenObjects(yaldtest::gatewayScript()), 0);
}

// A program text that cannot be built, and a thread instance that cannot
// run, are failures of the run, not empty results.
class InDatabaseFailure : public InDatabaseRun {
protected:
    // Runs the program with the text (0) or the execution block (1) of
    // the in-database thread made impossible.
    void runBroken(int which)
    {
        QVIOGScript s = script({1, 2});
        yaldtest::gatewayScript()->ops->Set(yaldtest::gatewayScript(), &s);
        ASSERT_EQ(compile(kProgram), 0u);
        ASSERT_NE(v->threadSets, nullptr);
        VEXA_INT *child = static_cast<VexaLoadedProgram *>(v->threadSets->program)->child;
        QVString *kept = v->keptProgramText;
        QVPool *execPool = child->execPool;
        QVString *noHeader = nullptr;
        if (which == 0) {
            std::u32string t = yaldtest::q("/* no program here */ x = 1;");
            noHeader = v->qvstring->ops->Create(v->qvstring, v->pool, reinterpret_cast<const QVChar *>(t.data()),
                                                int64_t(t.size()), 0);
            v->keptProgramText = noHeader;
        } else {
            child->execPool = nullptr;
        }
        QVStatus st = run();
        v->keptProgramText = kept;
        child->execPool = execPool;
        if (noHeader)
            noHeader->ops->Destroy(noHeader);
        EXPECT_NE(st, (QVStatus)VEXA_DONE);
        EXPECT_NE(st, 0u);
        EXPECT_EQ(gLines, "");
        EXPECT_EQ(yaldtest::gatewayScript()->ops->OpenObjects(yaldtest::gatewayScript()), 0);
    }
};

TEST_P(InDatabaseFailure, AProgramTextThatCannotBeBuiltFailsTheRun)
{
    runBroken(0);
    EXPECT_TRUE(recorder.reported(0x817ff3ccu));
    EXPECT_TRUE(recorder.reported(0x817ff3a7u));
}

TEST_P(InDatabaseFailure, AThreadInstanceThatCannotRunFailsTheRun)
{
    runBroken(1);
    EXPECT_TRUE(recorder.reported(0x817ff3f5u));
}

// The program stops after two rows while the in-database thread still has
// rows to hand on and waits on the full queue: the end of the program
// drains it, the thread ends, and nothing is left open.
TEST_P(InDatabaseRun, AProgramThatStopsEarlyEndsTheThread)
{
    const std::string text = kThread + R"(data main.outtab;
  dcl thread tp w;
  dcl int n;
  method run();
    set from w;
    n + 1;
    put k=;
    if n = 2 then stop;
  end;
enddata;
)";
    std::vector<double> ks(40);
    for (size_t i = 0; i < ks.size(); i++)
        ks[i] = double(i);
    QVIOGScript s = script(ks);
    s.rowsPerFetch = 1; // forty blocks against a queue of four
    yaldtest::gatewayScript()->ops->Set(yaldtest::gatewayScript(), &s);
    ASSERT_EQ(compile(text), 0u);
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    EXPECT_EQ(gLines, "k=0\nk=1\n");
    EXPECT_EQ(yaldtest::gatewayScript()->ops->OpenObjects(yaldtest::gatewayScript()), 0);
}

// With the host's event stream the end of run names the program's first
// output table the stream's output table, also when no row was written.
TEST_P(InDatabaseRun, TheHostStreamNamesTheFirstOutputTable)
{
    static int streamObject;
    void *stream = &streamObject, *none = nullptr;
    ASSERT_EQ(yaldtest::kernel()->NamedSet("_QVGANT_SDST", 12, QVNAMED_OBJECT, &stream), 0u);
    VEXA_INT *w = create();
    yaldtest::kernel()->NamedSet("_QVGANT_SDST", 12, QVNAMED_OBJECT, &none);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->sdst, stream);
    w->getConHandleFP = giveConnection;
    w->getConHandleH = conn->dbc();
    static const char text[] = "data main.streamed; dcl double k; method run(); k = 1; if k = 0 then output; end; enddata;";
    ASSERT_EQ(w->iface.compileString(w, text, int32_t(sizeof text - 1)), 0u);
    VEXAC_EXEC *gcb = nullptr;
    ASSERT_EQ(vexaCreateExec(w, &gcb, nullptr, nullptr), 0u);
    static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
    EXPECT_EQ(vexaExecute(w, gcb, init, 4), 0u);
    int32_t early = 0;
    EXPECT_EQ(vexaExecuteRunLoop(w, gcb, &early), (QVStatus)VEXA_DONE);
    EXPECT_NE(gcb->outputTable, nullptr);
    EXPECT_EQ(gcb->outputTable, w->outputTables);
    vexaExecute(w, gcb, term, 4);
    EXPECT_EQ(vexaDestroyExec(w, &gcb), 0u);
    vexaDestroy(w);
}

std::string backendName(const ::testing::TestParamInfo<int32_t> &i)
{
    return std::string(i.param == QVCG_BACKEND_CC ? "cc" : "tcc");
}
INSTANTIATE_TEST_SUITE_P(Backends, InDatabaseRun, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, InDatabaseFailure, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         backendName);

} // namespace
