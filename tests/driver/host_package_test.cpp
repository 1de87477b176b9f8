// A host-extension package program compiled whole and used as generated
// code uses it: "require package tally;" compiles the wrapper methods of
// the test extension qxtally into a package program on both back ends;
// two package objects made from it (an execution block each, the package's
// prologue run on it) keep their own state, report through the object
// layer and end through the package's epilogue.
#include "driver_env.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <qvkernel/runtime/qvcg.h>

#include "core/parm_flags.h"
#include "core/vexac_exec.h"
#include "frontend/refs/packages.h"
#include "host/names/names.h"
#include "host/run/pkgobj.h"
#include "host/run/exec_start.h"
#include "run_env.h"
#include "runtime/objlayer.h"
#include "ts_fixture.h"
#include "vexa_test_env.h"

namespace {

using drivertest::BackendFactory;

// Fixture for packages compiled as whole programs. Its flags go into parms before a test calls
// create(), so a test that needs other settings changes parms first and creates the instance
// afterwards, as the last test here does.
class HostPackageProgram : public BackendFactory {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the two bits are added to whatever it leaves in parms.
        BackendFactory::SetUp();
        parms.flags |= VEXA_PFB_MASK(VEXA_PFB_LOADQVX) | VEXA_PFB_MASK(VEXA_PFB_NOSTORE);
    }
};

// Linear search for the first method whose name equals `name`, case included; -1 when there is
// none. The result is used directly as an index into t->methods, so callers check it before they
// look up or call a function through it.
int methodIndex(const VexaPackageInfo *t, const char *name)
{
    for (uint32_t i = 0; i < t->nmethods; i++) {
        std::string n;
        // Table names are zero-terminated QVChar text. Each character is cut down to a char, which
        // is enough for the plain ASCII names asked for here. A null name reads as an empty
        // string.
        for (const QVChar *p = t->methods[i].name; p && *p; p++) n += char(*p);
        if (n == name) return int(i);
    }
    return -1;
}

TEST_P(HostPackageProgram, WrapperMethodsCallTheExtensionThroughItsInstance)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    const std::string text = "require package tally;";
    // The length is passed explicitly. The failure text looks for a first message only when one
    // was recorded, so a silent failure doesn't index an empty list.
    ASSERT_EQ(v->iface.compileString(v, text.data(), int32_t(text.size())), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages()[0].text);
    auto *module = static_cast<QVCGModule *>(v->compiledModule);
    ASSERT_NE(module, nullptr);
    VexaPackageInfo *t = v->packageTable;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lang, uint32_t(VEXA_PackLang_QVEX));
    // report and fail may come back as -1; the blocks that call them test for that further down.
    int add = methodIndex(t, "add"), total = methodIndex(t, "total"), label = methodIndex(t, "label"),
        report = methodIndex(t, "report"), fail = methodIndex(t, "fail");
    ASSERT_GE(add, 0);
    ASSERT_GE(total, 0);
    ASSERT_GE(label, 0);
    // 8 is the type code of a double result: the yald package below gets 8 for `returns double`
    // and 4 for `returns int`.
    EXPECT_EQ(t->methods[total].retSqlType, 8);
    EXPECT_EQ(t->methods[add].nparms, 1u);
    ASSERT_GE(t->prologue, 0);
    // Goes from a table index to a callable address: the module knows a method by its cname, not
    // by the name the package source uses. The index isn't checked here, so it must be valid
    // already.
    auto fn = [&](int i) { return module->ops->FindFunction(module, t->methods[i].cname); };
    using Entry = VexaPkgEntry;
    // FindFunction's result carries no signature, so each cast has to match the generated function
    // exactly. The execution block comes first, a double argument is followed by a pointer to its
    // indicator, and a returned value has its indicator written through the last pointer.
    auto prologue = reinterpret_cast<Entry>(fn(t->prologue));
    auto epilogue = reinterpret_cast<Entry>(fn(t->epilogue));
    ASSERT_NE(prologue, nullptr);
    ASSERT_NE(epilogue, nullptr);
    using AddFn = void (*)(VEXAC_EXEC *, double, int8_t *);
    using TotalFn = double (*)(VEXAC_EXEC *, int8_t *);
    using VoidFn = void (*)(VEXAC_EXEC *);
    auto addFn = reinterpret_cast<AddFn>(fn(add));
    auto totalFn = reinterpret_cast<TotalFn>(fn(total));
    ASSERT_NE(addFn, nullptr);
    ASSERT_NE(totalFn, nullptr);

    QVJournalParms jp{};
    QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "host package test");
    VEXAC_EXEC *parent = nullptr;
    ASSERT_EQ(v->iface.createExec(v, &parent, jnl, nullptr), 0u);
    ASSERT_NE(parent, nullptr);
    VEXAC_OBJ_EXEC *a = qved_allocpkg(v, parent), *b = qved_allocpkg(v, parent);
    // Order matters for each object: take the reference that qved_objdec gives back at the end,
    // set up the execution block and hand it the epilogue, and only then run the prologue on that
    // block.
    for (VEXAC_OBJ_EXEC *o : {a, b}) {
        qved_objinc(o);
        qved_initexec(parent, o->e, v, nullptr, nullptr, epilogue, nullptr);
        QVStatus st = yaldtest::runArmed(parent, [&] { prologue(o->e); });
        ASSERT_EQ(st, 0u);
        ASSERT_NE(o->e->cpkg.inst, nullptr) << "the prologue made the package instance";
    }
    // ind starts at 0, so the 8 expected after the totals can only have been written by the total
    // method.
    int8_t ok = 8, ind = 0;
    // The sums tell the objects apart: a gets 2.5 + 4.0 = 6.5 and b gets 10.0. With shared state
    // both would read 16.5.
    QVStatus st = yaldtest::runArmed(parent, [&] {
        addFn(a->e, 2.5, &ok);
        addFn(a->e, 4.0, &ok);
        addFn(b->e, 10.0, &ok);
    });
    ASSERT_EQ(st, 0u);
    double ta = 0, tb = 0;
    yaldtest::runArmed(parent, [&] {
        ta = totalFn(a->e, &ind);
        tb = totalFn(b->e, &ind);
    });
    EXPECT_EQ(ta, 6.5);
    EXPECT_EQ(tb, 10.0);
    EXPECT_EQ(ind, 8);

    if (report >= 0) {
        yaldtest::runArmed(parent, [&] { reinterpret_cast<VoidFn>(fn(report))(a->e); });
        EXPECT_TRUE(recorder.reported(YALD_MSG_NOTE));
        EXPECT_TRUE(recorder.reported(YALD_MSG_WARN));
        EXPECT_TRUE(recorder.reported(YALD_MSG_ERROR));
    }
    // Called after the totals have been read, since it ends in a fatal report. That report comes
    // back as the status of runArmed, and the test goes on to release both objects normally.
    if (fail >= 0) {
        st = yaldtest::runArmed(parent, [&] { reinterpret_cast<VoidFn>(fn(fail))(a->e); });
        EXPECT_EQ(st, QVStatus(VEXA_GENERIC)) << "a fatal report with the id 0 fails the run";
    }
    // The last reference released: the epilogue destroys the instance.
    qved_objdec(v, &a);
    qved_objdec(v, &b);
    // qved_objdec takes the address of the pointer and leaves it null after the last release.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // Teardown runs against the order of creation: the objects are already gone, then their parent
    // block, then the journal given to createExec, and last the instance whose module holds the
    // generated functions.
    v->iface.destroyExec(v, &parent);
    jnl->ops->Destroy(jnl);
    vexaDestroy(v);
}

// A package written in yald, compiled as a package program: its method
// table names the special methods, and two objects of it keep their own
// state through the constructor and the methods.
TEST_P(HostPackageProgram, AYaldPackageProgramKeepsStatePerObject)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    // The constructor is the method named like the package. It starts n at 100 rather than 0, so a
    // count shows whether it ran as well as how many adds followed.
    const std::string text = "package acc;\n"
                             "  dcl double total;\n"
                             "  dcl int n;\n"
                             "  method acc(); n = 100; total = 0; end;\n"
                             "  method add(double x); total = total + x; n = n + 1; end;\n"
                             "  method get() returns double; return total; end;\n"
                             "  method count() returns int; return n; end;\n"
                             "endpackage;\n";
    ASSERT_EQ(v->iface.compileString(v, text.data(), int32_t(text.size())), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages()[0].text);
    auto *module = static_cast<QVCGModule *>(v->compiledModule);
    VexaPackageInfo *t = v->packageTable;
    ASSERT_NE(module, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lang, uint32_t(VEXA_PackLang_YALD));
    int ctor = methodIndex(t, "acc"), add = methodIndex(t, "add"), get = methodIndex(t, "get"),
        count = methodIndex(t, "count");
    ASSERT_GE(add, 0);
    EXPECT_EQ(t->ctor, ctor);
    // The package declares no method for deletion, and -1 in the table says so.
    EXPECT_EQ(t->del, -1);
    EXPECT_EQ(t->methods[get].retSqlType, 8);
    EXPECT_EQ(t->methods[count].retSqlType, 4);
    EXPECT_EQ(t->methods[add].nparms, 1u);
    EXPECT_EQ(t->methods[add].parms[0].sqltype, 8);
    EXPECT_NE(module->ops->FindFunction(module, "__scope"), nullptr);
    auto fn = [&](int i) { return module->ops->FindFunction(module, t->methods[i].cname); };
    auto prologue = reinterpret_cast<VexaPkgEntry>(fn(t->prologue));
    auto epilogue = reinterpret_cast<VexaPkgEntry>(fn(t->epilogue));
    auto ctorFn = reinterpret_cast<void (*)(VEXAC_EXEC *)>(fn(ctor));
    auto addFn = reinterpret_cast<void (*)(VEXAC_EXEC *, double, int8_t *)>(fn(add));
    auto getFn = reinterpret_cast<double (*)(VEXAC_EXEC *, int8_t *)>(fn(get));
    auto countFn = reinterpret_cast<int32_t (*)(VEXAC_EXEC *, int8_t *)>(fn(count));
    // All six addresses are checked together, before anything is called through them.
    ASSERT_TRUE(prologue && epilogue && ctorFn && addFn && getFn && countFn);

    QVJournalParms jp{};
    QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "yald package test");
    VEXAC_EXEC *parent = nullptr;
    ASSERT_EQ(v->iface.createExec(v, &parent, jnl, nullptr), 0u);
    VEXAC_OBJ_EXEC *a = qved_allocpkg(v, parent), *b = qved_allocpkg(v, parent);
    // Here the prologue and the constructor of both objects share one armed call. The constructor
    // is a separate function and must follow the prologue, because add and get work on the values
    // it sets.
    QVStatus st = yaldtest::runArmed(parent, [&] {
        for (VEXAC_OBJ_EXEC *o : {a, b}) {
            qved_objinc(o);
            qved_initexec(parent, o->e, v, nullptr, nullptr, epilogue, nullptr);
            prologue(o->e);
            ctorFn(o->e);
        }
    });
    ASSERT_EQ(st, 0u);
    int8_t ok = 8, ind = 0;
    double ta = 0, tb = 0;
    int32_t na = 0, nb = 0;
    // Object a: 0 + 1.5 + 2.0 = 3.5 with n = 100 + 2 = 102. Object b: 0 + 7.0 = 7.0 with n = 100 +
    // 1 = 101.
    st = yaldtest::runArmed(parent, [&] {
        addFn(a->e, 1.5, &ok);
        addFn(a->e, 2.0, &ok);
        addFn(b->e, 7.0, &ok);
        ta = getFn(a->e, &ind);
        tb = getFn(b->e, &ind);
        na = countFn(a->e, &ind);
        nb = countFn(b->e, &ind);
    });
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(ta, 3.5);
    EXPECT_EQ(tb, 7.0);
    EXPECT_EQ(na, 102) << "the constructor ran on each object";
    EXPECT_EQ(nb, 101);
    qved_objdec(v, &a);
    qved_objdec(v, &b);
    v->iface.destroyExec(v, &parent);
    jnl->ops->Destroy(jnl);
    vexaDestroy(v);
}

// Outside stand-alone mode a package kept with nopersist stays in the
// compile's program repository; the data program after it loads it from
// there into a child instance and runs its methods.
TEST_P(HostPackageProgram, APackageKeptByTheCompileIsLoadedByTheProgramAfterIt)
{
    // SetUp turned NOSTORE on for the other tests; it has to be off here for the package to be
    // kept. This comes before create().
    parms.flags &= ~(VEXA_PFB_MASK(VEXA_PFB_NOSTORE) | VEXA_PFB_MASK(VEXA_PFB_STANDALONE));
    parms.flags |= VEXA_PFB_MASK(VEXA_PFB_NOPERSIST);
    // Declared ahead of the instance and destroyed at the end of the scope, so the connection
    // outlives v, which holds its handle.
    tstest::Connection conn(tstest::Backend::SQLite); // one-level names resolve in its catalog
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    // The callback returns the handle it is given, so the instance works on the test's own
    // connection.
    v->getConHandleFP = [](void *h) { return h; };
    v->getConHandleH = conn.dbc();
    // One text holds two programs, package first, and a single compileString call takes both. In
    // init the constructor's 1 plus the added 2 makes r = 3.
    const std::string text = "package kept;\n"
                             "  dcl double total;\n"
                             "  method kept(); total = 1; end;\n"
                             "  method add(double x); total = total + x; end;\n"
                             "  method get() returns double; return total; end;\n"
                             "endpackage;\n"
                             "data _null_;\n"
                             "  dcl package kept k();\n"
                             "  dcl double r;\n"
                             "  method init(); k.add(2); r = k.get(); end;\n"
                             "enddata;\n";
    ASSERT_EQ(v->iface.compileString(v, text.data(), int32_t(text.size())), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages()[0].text);
    ASSERT_NE(v->children, nullptr) << "the package was loaded into a child instance";
    ASSERT_NE(v->children->info, nullptr);
    EXPECT_GE(methodIndex(v->children->info, "add"), 0);
    QVJournalParms jp{};
    QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "kept package test");
    VEXAC_EXEC *gcb = nullptr;
    ASSERT_EQ(v->iface.createExec(v, &gcb, jnl, nullptr), 0u);
    // These arrays have no terminating zero; the 4 passed to execute is their length. The program
    // has no run method, so init and term are the only phases executed.
    static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
    EXPECT_EQ(v->iface.execute(v, gcb, init, 4), 0u);
    EXPECT_EQ(v->iface.execute(v, gcb, term, 4), 0u);
    v->iface.destroyExec(v, &gcb);
    jnl->ops->Destroy(jnl);
    EXPECT_FALSE(recorder.reported(0x817ff33du));
    vexaDestroy(v);
}

// Runs every test of the fixture once per back end, with Tcc or Cc as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, HostPackageProgram, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         [](const auto &info) { return info.param == QVCG_BACKEND_TCC ? "Tcc" : "Cc"; });

} // namespace
