// The command-line host: `yald --version` loads vexa through the kernel and
// prints the interface version its binding entry reports.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun runYald(const std::string &args)
{
    std::string cmd = std::string("'") + YALD_BINARY_DIR + "/bin/yald' " + args + " 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(YaldTool, VersionReportsTheInterfaceVersion)
{
    ToolRun r = runYald("--version");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "yald 5.1.1\nvexa interface version 5.1\n");
}

TEST(YaldTool, AnythingElseGivesUsage)
{
    ToolRun none = runYald("");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out.rfind("usage: yald --version", 0), 0u) << none.out;
    ToolRun bad = runYald("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option '--frobnicate'"), std::string::npos) << bad.out;
    ToolRun help = runYald("--help");
    EXPECT_EQ(help.status, 0);
}

} // namespace
