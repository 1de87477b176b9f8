/*
 * convert_fixture.h - an instance with the kernel's NLS object and its
 * "en_US" number service, an execution block with its transcoder cache and
 * scratch string, and a runner that catches the block's unwinds.
 */
#ifndef TESTS_VALUES_CONVERT_FIXTURE_H
#define TESTS_VALUES_CONVERT_FIXTURE_H

#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "string_fixture.h"
#include "test_extensions.h"
#include "values/convert/convert.h"

namespace convtest {

using namespace strtest;

class ConvertTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        inst.nls = static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE));
        ASSERT_NE(inst.nls, nullptr);
        inst.numbers = inst.nls->ops->LocaleOpen(inst.nls, "en_US", 5);
        ASSERT_NE(inst.numbers, nullptr);
        inst.qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
        inst.qveai = static_cast<QVEAIFactory *>(eai.interface(QVEAI_INTERFACE));
        ASSERT_EQ(qved_stringExecInit(&inst, ex.gcb), 0u);
    }

    void TearDown() override
    {
        qved_stringExecDestroy(&inst, ex.gcb);
        StringTest::TearDown();
    }

    /* Runs f under the block's recovery point: 0, or the unwind status. */
    template <typename F> QVStatus run(F f)
    {
        volatile int rc = VEXA_RECOVERY_ARM(&ex.gcb->recovery);
        if (rc == 0)
            f();
        qved_recoveryDisarm(&ex.gcb->recovery);
        return QVStatus(rc);
    }

    VEXAC_EXEC *gcb() { return ex.gcb; }

    yaldtest::LoadedExtension eaa{QVEAA_EXT_NAME}, eai{QVEAI_EXT_NAME};
    yaldtest::TestExec ex;
};

inline std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s += char(c);
    return s;
}

} // namespace convtest

#endif
