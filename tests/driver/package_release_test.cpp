// A released package object gives back everything it took from the
// instance: its reference record, its execution block and the block's
// scope stack.  A run that makes and releases many objects leaves the
// instance pool holding as many live blocks as a run that makes a few, on
// both back ends.
#include "driver_env.h"

#include <cstdlib>
#include <string>

#include <qvkernel/runtime/qvcg.h>

#include "core/vexa_int.h"
#include "ts_fixture.h"

namespace {

using drivertest::BackendFactory;

void *giveConnection(void *h) { return h; }

class PackageRelease : public BackendFactory {
protected:
    void SetUp() override
    {
        BackendFactory::SetUp();
        conn = new tstest::Connection(tstest::Backend::SQLite);
    }
    void TearDown() override
    {
        delete conn;
        BackendFactory::TearDown();
    }

    // The instance pool's live blocks once a run that made and released
    // the given number of objects (through _new_, reassignment and delete)
    // has ended; 0 when the program did not compile or run.
    uint64_t blocksAfter(int objects)
    {
        const std::string text =
            "yald_options nopersist;\n"
            "package box;\n"
            "  dcl double v;\n"
            "  method box(double x); v = x; end;\n"
            "  method get() returns double; return v; end;\n"
            "endpackage;\n"
            "data _null_;\n"
            "  dcl package box kept(0);\n"
            "  method init();\n"
            "    dcl package box w;\n"
            "    dcl int i;\n"
            "    dcl double a;\n"
            "    do i = 1 to " + std::to_string(objects) + ";\n"
            "      w = _new_ box(i);\n"
            "      a = w.get();\n"
            "      if mod(i, 2) = 0 then w.delete();\n"
            "    end;\n"
            "  end;\n"
            "enddata;\n";
        VEXA_INT *v = create();
        if (v == nullptr)
            return 0;
        v->getConHandleFP = giveConnection;
        v->getConHandleH = conn->dbc();
        uint64_t blocks = 0, bytes = 0;
        if (v->iface.compileString(v, text.data(), int32_t(text.size())) == 0) {
            const QVStatus st = drivertest::runProgram(v, nullptr);
            EXPECT_TRUE(st == 0 || st == VEXA_DONE) << std::hex << st;
            qvkPoolStats(v->pool, &blocks, &bytes);
        } else {
            ADD_FAILURE() << (recorder.messages().empty() ? "no message" : recorder.messages()[0].text);
        }
        vexaDestroy(v);
        return blocks;
    }

    tstest::Connection *conn = nullptr;
};

TEST_P(PackageRelease, ManyObjectsLeaveNoMoreBlocksThanFew)
{
    const uint64_t few = blocksAfter(4);
    const uint64_t many = blocksAfter(4000);
    ASSERT_GT(few, 0u);
    EXPECT_EQ(many, few) << "blocks left per object: " << double(many - few) / 3996;
}

INSTANTIATE_TEST_SUITE_P(Backends, PackageRelease,
                         ::testing::Values(int32_t(QVCG_BACKEND_TCC), int32_t(QVCG_BACKEND_CC)),
                         [](const ::testing::TestParamInfo<int32_t> &i) {
                             return std::string(i.param == QVCG_BACKEND_CC ? "Cc" : "Tcc");
                         });

} // namespace
