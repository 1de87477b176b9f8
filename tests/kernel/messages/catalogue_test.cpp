#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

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

// Every message code of the system's own range written in the sources of
// the libraries and the host has a text; a line that only names the ends of
// a range of codes (the SQLSTATE rules) raises nothing.
TEST(Catalogue, EveryCodeRaisedInTheSourceHasAText)
{
    namespace fs = std::filesystem;
    const std::regex code("0x817ff[0-9a-fA-F]{3}");
    std::set<std::string> missing;
    int seen = 0;
    for (const char *dir : {"vexa/src", "qvkernel/src", "qvkernel/diag", "tools"}) {
        for (const auto &e : fs::recursive_directory_iterator(fs::path(YALD_SOURCE_DIR) / dir)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".y"))
                continue;
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.find("inRange") != std::string::npos)
                    continue;
                for (std::sregex_iterator m(line.begin(), line.end(), code), end; m != end; ++m) {
                    seen++;
                    const QVStatus c = (QVStatus)std::stoul(m->str(), nullptr, 16);
                    if (kt::kernel()->MessageText(c) == nullptr)
                        missing.insert(m->str() + " (" + e.path().filename().string() + ")");
                }
            }
        }
    }
    EXPECT_GT(seen, 100);
    std::string list;
    for (const auto &m : missing)
        list += " " + m;
    EXPECT_TRUE(missing.empty()) << "codes without a text:" << list;
}

} // namespace
