// The command-line host: `yald --version` loads vexa through the kernel,
// creates and destroys an instance and prints the versions of vexa and
// pelto.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    // Holds -1 if the tool could not be started or did not end by a normal exit, so no expected
    // exit code can match by accident.
    int status;
    std::string out;
};

ToolRun runYald(const std::string &args)
{
    // The shell splits args, so a test quotes its own values, such as a connect string with a
    // semicolon. Standard error is merged into the output.
    std::string cmd = std::string("'") + YALD_BINARY_DIR + "/bin/yald' " + args + " 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[256];
    size_t n;
    // Reads to the end before pclose, so the tool can't fail on a pipe closed while it still
    // writes.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(YaldTool, VersionCreatesAnInstanceAndReportsBothLibraries)
{
    for (const char *args : {"--version", "--db ':memory:' --version", "--version --db 'DRIVER=Nothing;PWD=x'"}) {
        ToolRun r = runYald(args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
        EXPECT_EQ(r.out, "yald 5.1.1\nvexa 5.1.1\npelto 5.1.1\n") << args;
    }
}

TEST(YaldTool, AnythingElseGivesUsage)
{
    ToolRun none = runYald("");
    EXPECT_EQ(none.status, 2);
    // rfind with position 0 matches at the start only, which makes it a prefix test.
    EXPECT_EQ(none.out.rfind("usage: yald [--db CONNECTION] --version", 0), 0u) << none.out;
    ToolRun noValue = runYald("--db");
    EXPECT_EQ(noValue.status, 2) << noValue.out;
    ToolRun bad = runYald("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option '--frobnicate'"), std::string::npos) << bad.out;
    ToolRun help = runYald("--help");
    EXPECT_EQ(help.status, 0);
}

} // namespace
