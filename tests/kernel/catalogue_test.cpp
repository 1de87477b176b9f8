#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

namespace {

const QVChar kSampleText[] = {'t', 'e', 'x', 't', 0};

// Renders one code with the given arguments; returns whether it rendered.
bool render(QVStatus code, const char *kinds, ...)
{
    QVHandle *h = kt::kernel();
    const char *have = h->MessageArgKinds(code);
    EXPECT_NE(h->MessageText(code), nullptr) << std::hex << code;
    EXPECT_STREQ(have, kinds) << std::hex << code;
    QVLogger *root = h->RootLogger();
    va_list ap;
    va_start(ap, kinds);
    QVLogMsg *m = root->ops->RenderCode(root, code, ap, QVLOG_INFO);
    va_end(ap);
    size_t len = 0;
    bool ok = m && root->ops->MsgText(m, &len) && len > 0;
    root->ops->FreeMsg(root, m);
    return ok;
}

// Every message of every list, with arguments of its declared kinds: a
// directive that does not match its argument crashes here.
TEST(Catalogue, RendersEveryCode)
{
    int count = 0;
#define QVK_SAMPLE(code, kinds, ...)                                   \
    EXPECT_TRUE(render(code, kinds, ##__VA_ARGS__)) << std::hex << code; \
    count++;
#include "message_samples.inc"
#undef QVK_SAMPLE
    EXPECT_GT(count, 0);
}

TEST(Catalogue, UnknownCodeHasNoText)
{
    EXPECT_EQ(kt::kernel()->MessageText(0x7fffffffu), nullptr);
    EXPECT_EQ(kt::kernel()->MessageArgKinds(0x7fffffffu), nullptr);
}

} // namespace
