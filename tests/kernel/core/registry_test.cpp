// Stand-ins register themselves from their own file with the macros.
#include "kernel_test_util.h"
#include "../../../qvkernel/src/registry.h"

#include <gtest/gtest.h>

namespace {

// Checks that services and extensions registered at namespace scope can be reached through the
// kernel handle, and that a second service registration under one name wins. Both macros lead to
// g_demo, so comparing pointers is enough to show that the right object came back.
struct DemoService {
    int answer;
};
DemoService g_demo = {42};
QVK_REGISTER_SERVICE("kt.demo", &g_demo)

void *demo_interface(const QVChar *, size_t, QVJournal *) { return &g_demo; }
const QVKExtensionDef kDemoExt = {"ktdemoext", 1, 2, 3, demo_interface};
QVK_REGISTER_EXTENSION(kDemoExt)

TEST(Registry, MacrosRegisterBeforeTheKernelStarts)
{
    QVHandle *h = kt::kernel();
    auto *svc = (DemoService *)h->Service("kt.demo");
    ASSERT_EQ(svc, &g_demo);
    EXPECT_EQ(svc->answer, 42);
    EXPECT_EQ(h->Service("kt.absent"), nullptr);
    // The extension is registered in lower case and loaded in mixed case, so the load also shows
    // that the name lookup ignores case.
    std::u32string name = U"KtDemoExt";
    QVExtension *e = h->ExtLoad((const QVChar *)name.c_str(), name.size(), nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ops->Interface(e, (const QVChar *)U"x", 1, nullptr), &g_demo);
    e->ops->Destroy(e);
}

TEST(Registry, LaterRegistrationReplaces)
{
    DemoService other = {7};
    ASSERT_EQ(qvkRegisterService("kt.replace", &g_demo), QV_OK);
    ASSERT_EQ(qvkRegisterService("kt.replace", &other), QV_OK);
    EXPECT_EQ(kt::kernel()->Service("kt.replace"), &other);
    EXPECT_EQ(qvkRegisterService("", &other), QV_INVALID);
    EXPECT_EQ(qvkRegisterService(nullptr, &other), QV_INVALID);
}

} // namespace
