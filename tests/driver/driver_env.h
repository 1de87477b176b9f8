// Shared fixture of the driver tests: a factory made through the real
// entry, a parameter block whose error callback records every message, and
// the factory pool's block count to check that nothing is left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/runtime/qvcg.h>

#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "driver/instance/vexa.h"
#include "vexa_test_env.h"

namespace drivertest {

struct Message {
    uint64_t code;
    std::string sqlstate;
    std::string text;
};

class Recorder {
public:
    static QVStatus onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *, int32_t, va_list args);
    std::vector<Message> messages() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return messages_;
    }
    bool reported(uint64_t code) const
    {
        for (const Message &m : messages())
            if (m.code == code)
                return true;
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(mu_);
        messages_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<Message> messages_;
};

class Factory : public ::testing::Test {
protected:
    void SetUp() override
    {
        yaldtest::kernel();
        ext = vexa(nullptr, nullptr);
        ASSERT_NE(ext, nullptr);
        parms.errorMsgFP = &Recorder::onError;
        parms.errorMsgH = &recorder;
        baseline = blocks();
    }
    void TearDown() override
    {
        qvkPoolFailNamed(nullptr, 0, 0);
        qvkExtensionRefuse(nullptr, 0);
        if (ext != nullptr) {
            EXPECT_EQ(VEXARealDestroy(ext), 0u);
        }
    }
    uint64_t blocks() const
    {
        uint64_t b = 0, bytes = 0;
        qvkPoolStats(ext->pool, &b, &bytes);
        return b;
    }
    VEXA_INT *create(const char *name = nullptr) { return vexaCreate(ext, &parms, nullptr, name); }

    VEXA_EXT *ext = nullptr;
    VEXA_PARMS parms = {};
    Recorder recorder;
    uint64_t baseline = 0;
};

// The factory with UTF-8 program texts, its programs compiled by the C back
// end the test's parameter names (QVCG_BACKEND_TCC or QVCG_BACKEND_CC).
class BackendFactory : public Factory, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        Factory::SetUp();
        parms.cei = parms.outcei = 20;
        setenv("YALD_CG_BACKEND", GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc", 1);
    }
    void TearDown() override
    {
        unsetenv("YALD_CG_BACKEND");
        Factory::TearDown();
    }
};

// init, the run loop and term (or the epilogue after a failed run), as
// the command-line host runs them, with the journal given (null: the
// instance's); the status that ended the run.
inline QVStatus runProgram(VEXA_INT *v, QVJournal *jnl)
{
    VEXAC_EXEC *gcb = nullptr;
    EXPECT_EQ(vexaCreateExec(v, &gcb, jnl, nullptr), 0u);
    if (gcb == nullptr)
        return 99;
    static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
    static const QVChar epilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e'};
    QVStatus st = vexaExecute(v, gcb, init, 4);
    if (st == 0) {
        int32_t early = 0;
        st = vexaExecuteRunLoop(v, gcb, &early);
        if (st == VEXA_DONE)
            st = vexaExecute(v, gcb, term, 4);
        else if (!(gcb->flags & VEXAC_EXEC_EPI_CALLED))
            vexaExecute(v, gcb, epilogue, 9);
    }
    EXPECT_EQ(vexaDestroyExec(v, &gcb), 0u);
    return st;
}

} // namespace drivertest
