// Shared fixture of the driver tests: a factory made through the real
// entry, a parameter block whose error callback records every message, and
// the factory pool's block count to check that nothing is left behind.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <qvkernel/qvkboot.h>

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

} // namespace drivertest
