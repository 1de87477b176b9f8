// Run-time entries of the identifier helpers.
#include <gtest/gtest.h>

#include <string>

#include <qvkernel/tables/ts.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/identifiers/identifiers_run.h"
#include "host/names/names.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;

// The first call takes a buffer from the pool, sized by maxlen, and records 12 in alloclen; the
// second call on the same structure must keep that buffer, so pointers held between calls stay
// good.
TEST(IdentifiersRun, VaryingStringBufferIsAllocatedOnce) {
    RunEnv env;
    VEXAC_STRING s{};
    s.maxlen = 12;
    s.curlen = -1;
    s.pool = env.instancePool.pool;
    s.vexa = env.vexa();
    qved_vstralloc(env.gcb(), &s);
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(s.alloclen, 12);
    QVChar *first = s.s;
    qved_vstralloc(env.gcb(), &s);
    EXPECT_EQ(s.s, first);
    VEXAC_STRING fixedStr{};  // no pool: nothing to do
    fixedStr.maxlen = 5;
    qved_vstralloc(env.gcb(), &fixedStr);
    EXPECT_EQ(fixedStr.s, nullptr);
}

TEST(IdentifiersRun, ValueBaseOfNativelyBoundSymbols) {
    RunEnv env;
    char row[8];
    // Slot 0 holds row and slot 1 is null, so a result tells whether the function returned the
    // vector itself or the address stored in its first slot.
    void *vector[2] = {row, nullptr};
    env.gcb()->pdv = vector;
    struct Case {
        uint32_t type;
        uint64_t flags;
        int valueFlag;
        void *expected;
    } cases[] = {
        {VEXA_TypeDouble, 0, 0, vector},
        {VEXA_TypeDouble, VEXA_SYMF_NATIVEBIND, 0, row},
        {VEXA_TypeDate, VEXA_SYMF_NATIVEBIND, 1, row},
        {VEXA_TypeDouble, VEXA_SYMF_NATIVEBIND | VEXA_SYMF_ALLORV, 1, vector},
        {VEXA_TypeDouble, VEXA_SYMF_NATIVEBIND | VEXA_SYMF_ALLORV, 0, row},
        {VEXA_TypeString, VEXA_SYMF_NATIVEBIND, 0, vector},
    };
    // A native bind redirects double and date to row but leaves a string on the vector.
    // VEXA_SYMF_ALLORV takes the redirection back only when valueFlag is 1: the same symbol gives
    // row for 0 and vector for 1.
    for (const Case &c : cases) {
        Sym s{};
        s.type = c.type;
        s.flags = c.flags;
        EXPECT_EQ(vexa_sym_pdv_ptr(env.gcb(), &s, c.valueFlag), c.expected) << c.type;
    }
}

TEST(IdentifiersRun, SqliteIsNotACaseInsensitiveSource) {
    yaldtest::kernel();
    auto *ts = static_cast<const QVTSService *>(Exported_QVHandle->Service(QVTS_SERVICE_NAME));
    ASSERT_NE(ts, nullptr);
    QVTSHandle *env = nullptr, *conn = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, env, &conn), 0u);
    std::u32string cs = U":memory:";
    ASSERT_EQ(ts->Connect(conn, reinterpret_cast<const QVChar *>(cs.data()), cs.size()), 0u);
    EXPECT_EQ(qved_isConCaseInsensitive(conn), 0);
    EXPECT_EQ(qved_isConCaseInsensitive(env), 0);  // not a connection or statement
    EXPECT_EQ(qved_isConCaseInsensitive(nullptr), 0);
    // Handles go in the reverse order of their making: the connection is closed, then freed, and
    // its parent environment is freed last.
    ts->Disconnect(conn);
    ts->FreeHandle(conn);
    ts->FreeHandle(env);
}

}  // namespace
