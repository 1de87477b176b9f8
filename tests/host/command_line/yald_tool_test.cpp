// The command-line host: `yald --version` loads vexa through the kernel,
// creates and destroys an instance and prints the versions of vexa and
// pelto; `yald PROGRAM.yald` and `yald -` compile and run a program.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host_run.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun runYald(const std::string &args)
{
    ToolRun r{-1, ""};
    r.status = yaldtest::runCommand(yaldtest::yaldCommand(args), &r.out);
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
    EXPECT_EQ(none.out.rfind("usage: yald [--db CONNECTION] [--ansi] [--indb] [--stored-programs] PROGRAM.yald\n", 0), 0u)
        << none.out;
    for (const char *args : {"--db", "--db '' a.yald"}) {
        ToolRun noValue = runYald(args);
        EXPECT_EQ(noValue.status, 2) << args << "\n" << noValue.out;
        EXPECT_NE(noValue.out.find("--db needs a connection string"), std::string::npos) << args << "\n" << noValue.out;
    }
    ToolRun bad = runYald("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option '--frobnicate'"), std::string::npos) << bad.out;
    ToolRun help = runYald("--help");
    EXPECT_EQ(help.status, 0);
    for (const char *args : {"a.yald b.yald", "--version a.yald", "- a.yald"}) {
        ToolRun r = runYald(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: yald"), std::string::npos) << args << "\n" << r.out;
    }
}

TEST(YaldTool, TextThatCannotBeWrittenFailsHelpAndVersion)
{
    // A full device or a closed standard output: the text is lost, and
    // the status says so.
    for (const char *args : {"--help", "--version"})
        for (const char *out : {">/dev/full", ">&-"}) {
            std::string shown;
            const int status =
                yaldtest::runCommand("{ " + yaldtest::yaldCommand(args) + " " + out + "; }", &shown);
            EXPECT_EQ(status, 1) << args << " " << out << "\n" << shown;
            EXPECT_EQ(shown, "yald: error: the text could not be written to standard output\n") << args << " " << out;
        }
}

TEST(YaldTool, HelpListsEveryOption)
{
    ToolRun help = runYald("--help");
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"PROGRAM.yald ", "\n  -  ", "--db CONNECTION ", "SQLite file", "--ansi ", "--version ", "--help "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
    // The exit statuses and what the environment changes.
    for (const char *item : {"exit status:", "\n  0  ", "\n  1  ", "\n  2  ", "YALD_LOG ", "YALD_CG_BACKEND ",
                             "YALD_ORVMISSING ", "YALD_LIBDIR "})
        EXPECT_NE(help.out.find(item), std::string::npos) << item << "\n" << help.out;
    // The debugger's commands as the terminal takes them.
    for (const char *item : {"break N          stop before the statement on line N\n", "var F L NAME ",
                             "L is the name's length in bytes", "<too long>", "<no line>", "not listed here"})
        EXPECT_NE(help.out.find(item), std::string::npos) << item << "\n" << help.out;
}

// A run of the host in a fresh folder of its own, with its two streams
// apart.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class YaldProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/yald-tool-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // args after the host's name; stdinFile (in the folder) feeds standard
    // input; shell commands in before run first in the host's shell.
    ProgramRun run(const std::string &args, const std::string &stdinFile = "", const std::string &before = "")
    {
        std::string cmd = "cd '" + dir_ + "' && " + before + "'" + YALD_BINARY_DIR + "/bin/yald' " + args +
                          " >out.txt 2>err.txt";
        if (!stdinFile.empty())
            cmd += " <'" + stdinFile + "'";
        ProgramRun r;
        int st = std::system(cmd.c_str());
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(dir_ + "/out.txt");
        r.err = slurp(dir_ + "/err.txt");
        return r;
    }
    bool exists(const std::string &name) { return access((dir_ + "/" + name).c_str(), F_OK) == 0; }

    std::string dir_;
};

TEST_F(YaldProgram, AMissingProgramFileIsReportedWithItsName)
{
    // A program that is not there, or a folder named as the program, is a
    // bad command line.
    mkdir((dir_ + "/folder.yald").c_str(), 0700);
    const struct {
        const char *program, *err;
    } cases[] = {
        {"nosuch.yald", "yald: error: cannot open nosuch.yald: No such file or directory\n"},
        {"folder.yald", "yald: error: cannot read folder.yald: Is a directory\n"},
    };
    for (const auto &c : cases) {
        ProgramRun r = run(c.program);
        EXPECT_EQ(r.status, 2) << c.program;
        EXPECT_EQ(r.out, "") << c.program;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(exists("yald.db")) << "nothing was run: no database is made";
    }
}

// The default SQLite file is made when a program first needs the
// database; a run that wrote nothing to it (a compile that failed after
// asking for the connection) leaves no empty file behind, while one that
// made a table keeps it.
TEST_F(YaldProgram, AnEmptyDatabaseFileIsNotLeftBehind)
{
    write("bad.yald", "data t;\n  dcl int k;\n  method run();\n    k = nosuch(1);\n  end;\nenddata;\n");
    ProgramRun bad = run("bad.yald");
    EXPECT_EQ(bad.status, 1) << bad.err;
    EXPECT_FALSE(exists("yald.db")) << bad.err;
    write("good.yald", "data t;\n  dcl int k;\n  method run();\n    k = 1;\n  end;\nenddata;\n");
    ProgramRun good = run("good.yald");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(exists("yald.db"));
}

// Only a file the run made is removed: a database named by a link that
// leads nowhere yet keeps the link (the database made through it is the
// user's), when the run leaves it empty as when it writes to it.
TEST_F(YaldProgram, ADatabaseNamedByALinkKeepsTheLink)
{
    write("query.yald", "data _null_;\n  dcl int rc;\n  method init();\n    rc = sqlexec('select 1');\n  end;\nenddata;\n");
    write("table.yald", "data t;\n  dcl int k;\n  method run();\n    k = 1;\n  end;\nenddata;\n");
    for (const char *program : {"query.yald", "table.yald"}) {
        std::system(("rm -f '" + dir_ + "/target.db' '" + dir_ + "/link.db'").c_str());
        ASSERT_EQ(symlink("target.db", (dir_ + "/link.db").c_str()), 0);
        ProgramRun r = run(std::string("--db link.db ") + program);
        EXPECT_EQ(r.status, 0) << program << "\n" << r.err;
        struct stat st;
        EXPECT_EQ(lstat((dir_ + "/link.db").c_str(), &st), 0) << program << ": the link was removed";
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << program;
        EXPECT_TRUE(exists("target.db")) << program;
    }
}

// On a stack smaller than the 8 MiB the nesting limits are made for
// (ulimit -s 1024), the limits shrink with it: a program nested past them
// is reported at its line where the compile ran the stack out, and one
// within them runs.
TEST_F(YaldProgram, NestingLimitsFollowTheStackLimit)
{
    auto nestedExpression = [](int depth) {
        return "data _null_;\n  dcl double x;\n  method run();\n    x = " + std::string(size_t(depth), '(') + "1" +
               std::string(size_t(depth), ')') + ";\n    put x=;\n  end;\nenddata;\n";
    };
    auto nestedBlocks = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; i++) body += "    do;\n";
        body += "    x = 1;\n";
        for (int i = 0; i < depth; i++) body += "    end;\n";
        return "data _null_;\n  dcl double x;\n  method run();\n" + body + "    put x=;\n  end;\nenddata;\n";
    };
    const struct {
        std::string text;
        int status;
        const char *expected;
    } cases[] = {
        {nestedExpression(4000), 1, "t.yald:4: error: an expression is nested more than 625 deep."},
        {nestedBlocks(900), 1, "error: statements are nested more than 125 deep."},
        {nestedExpression(600), 0, "x=1"},
        {nestedBlocks(100), 0, "x=1"},
    };
    for (const auto &c : cases) {
        write("t.yald", c.text);
        ProgramRun r = run("t.yald", "", "ulimit -s 1024 && ");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << r.out << r.err;
    }
}

// Method calls that would run a small stack out (ulimit -s 512, where the
// guard's reserve is half the stack) stop the run with a message naming
// the method, on both back ends; calls that fit run.
TEST_F(YaldProgram, DeepCallsStopCleanlyOnASmallStack)
{
    auto recursion = [](const char *depth) {
        return std::string("data _null_;\n  dcl double r;\n  method f(double n) returns double;\n"
                           "    if n <= 0 then return 0;\n    return 1 + f(n - 1);\n  end;\n"
                           "  method run();\n    r = f(") +
               depth + ");\n    put r=;\n  end;\nenddata;\n";
    };
    const struct {
        const char *depth;
        int status;
        const char *expected;
    } cases[] = {
        {"100000000", 1, "error: the calls of method f go deeper than the stack can hold; the run stops."},
        {"50", 0, "r=50"},
    };
    for (const char *backend : {"tcc", "cc"})
        for (const auto &c : cases) {
            write("t.yald", recursion(c.depth));
            ProgramRun r = run("t.yald", "", std::string("ulimit -s 512 && YALD_CG_BACKEND=") + backend + " ");
            EXPECT_EQ(r.status, c.status) << backend << "\n" << r.err;
            EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << backend << "\n" << r.out << r.err;
        }
}

// A program file larger than the memory the process may have (ulimit -v)
// is a program that cannot be read, with the reason; the host took the
// allocation's failure for an abort.  (The sanitizers' allocator reserves
// far more address space than any such limit leaves.)
TEST_F(YaldProgram, AProgramPastTheMemoryLimitCannotBeRead)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "address space limits do not apply under the address sanitizer";
#else
    {
        std::ofstream big(dir_ + "/big.yald", std::ios::binary);
        big << "/* ";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 80; i++) big << block;
        big << " */\ndata _null_;\n  method run();\n    put 'ok';\n  end;\nenddata;\n";
    }
    ProgramRun r = run("big.yald", "", "ulimit -v 100000 && ");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "yald: error: cannot read big.yald: Cannot allocate memory\n");
#endif
}

// The environment's settings: an empty one is as if unset, a back end
// the code generator does not know is a bad command line before anything
// runs.
TEST_F(YaldProgram, EnvironmentSettingsAreCheckedOrTakenAsUnset)
{
    write("t.yald", "data _null_;\n  method run();\n    put 'ran';\n  end;\nenddata;\n");
    const struct {
        const char *env;
        int status;
        const char *out, *err;
    } cases[] = {
        {"YALD_CG_BACKEND=tcc", 0, "ran\n", ""},
        {"YALD_CG_BACKEND=cc", 0, "ran\n", ""},
        {"YALD_CG_BACKEND=", 0, "ran\n", ""},
        {"YALD_LIBDIR=", 0, "ran\n", ""},
        {"YALD_CG_BACKEND=gcc", 2, "", "yald: YALD_CG_BACKEND is tcc or cc, not 'gcc'\n"},
        {"YALD_CG_BACKEND=CC", 2, "", "yald: YALD_CG_BACKEND is tcc or cc, not 'CC'\n"},
    };
    for (const auto &c : cases) {
        ProgramRun r = run("t.yald", "", std::string("env ") + c.env + " ");
        EXPECT_EQ(r.status, c.status) << c.env << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.env;
        EXPECT_EQ(r.err, c.err) << c.env;
    }
    EXPECT_FALSE(exists("yald.db")) << "nothing was written";
}

// A connection that cannot be made says why, in the driver's own words,
// and nothing more about the names it could not resolve.
TEST_F(YaldProgram, AFailedConnectionSaysWhy)
{
    write("t.yald", "data t;\n  dcl int k;\n  method run();\n    k = 1;\n  end;\nenddata;\n");
    ProgramRun r = run("--db nodir/sub/x.db t.yald");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot connect to nodir/sub/x.db"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unable to open database file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("one-level"), std::string::npos) << r.err;
}

// Whatever the compiler can do yet, a program ends with exit status 0 or
// 1, never by a signal, and a failure always leaves an error message
// naming the program.  Standard input runs it exactly as the file does.
TEST_F(YaldProgram, StandardInputRunsTheProgramAsItsFileDoes)
{
    const std::string program = "data _null_;\n  method run();\n    x = 1 + 2;\n    put x=;\n  end;\nenddata;\n";
    write("sum.yald", program);
    ProgramRun file = run("sum.yald");
    ProgramRun piped = run("-", "sum.yald");
    ASSERT_TRUE(file.status == 0 || file.status == 1) << file.status << "\n" << file.err;
    EXPECT_EQ(piped.status, file.status);
    EXPECT_EQ(piped.out, file.out);
    std::string renamed = file.err;
    for (size_t at; (at = renamed.find("sum.yald")) != std::string::npos;)
        renamed.replace(at, 8, "<stdin>");
    EXPECT_EQ(piped.err, renamed);
    if (file.status == 0) {
        EXPECT_EQ(file.out, "x=3\n");
    } else {
        EXPECT_EQ(file.err.rfind("sum.yald", 0), 0u) << file.err;
        EXPECT_NE(file.err.find(": error: "), std::string::npos) << file.err;
    }
}

// A thread and a package stored by one source and used by another run at
// the lines of their stored texts: their run-time messages name the
// stored program, not the source that uses them (whose lines they are
// not), on both C back ends; the user's own lines still name its file.
// A stored text keeps the lines of the source that stored it, whichever
// program of that source comes first.
TEST_F(YaldProgram, StoredProgramsMessagesNameTheirStoredProgram)
{
    const std::string package = "package calc;\n"
                                "  method big(int x) returns int;\n"
                                "    dcl int r;\n"
                                "    r = x * 0 + 3000000000;\n"
                                "    return x;\n"
                                "  end;\n"
                                "endpackage;\n";
    const std::string thread = "thread work / ;\n"
                               "  dcl int k;\n"
                               "  method run();\n"
                               "    set nums;\n"
                               "    k = x * 0 + 4000000000;\n"
                               "    output _rowset_;\n"
                               "  end;\n"
                               "endthread;\n";
    struct Order {
        std::string define, workLine, calcLine;
    };
    const Order orders[] = {
        {package + thread, "stored program work:12:", "stored program calc:4:"},
        {"/* the thread first */\n\n" + thread + package, "stored program work:7:", "stored program calc:14:"},
    };
    write("use.yald", "data _null_;\n"
                      "  dcl thread work t;\n"
                      "  dcl package calc c();\n"
                      "  dcl int r;\n"
                      "  method run();\n"
                      "    set from t;\n"
                      "    r = c.big(x);\n"
                      "    r = 5000000000;\n"
                      "  end;\n"
                      "enddata;\n");
    write("rows.yald", "data nums;\n  dcl int x;\n  method run();\n    x = 1;\n  end;\nenddata;\n");
    for (const Order &order : orders) {
        write("define.yald", order.define);
        for (const char *backend : {"tcc", "cc"}) {
            SCOPED_TRACE(std::string(backend) + "\n" + order.define);
            std::system(("rm -f '" + dir_ + "/s.db'").c_str());
            ASSERT_EQ(run("--db s.db rows.yald").status, 0);
            ProgramRun setup = run("--db s.db --stored-programs define.yald");
            ASSERT_EQ(setup.status, 0) << setup.err;
            const std::string cmd = "cd '" + dir_ + "' && YALD_CG_BACKEND=" + backend + " '" + YALD_BINARY_DIR +
                                    "/bin/yald' --db s.db --stored-programs use.yald >out.txt 2>err.txt";
            const int st = std::system(cmd.c_str());
            const std::string err = slurp(dir_ + "/err.txt");
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << err;
            EXPECT_NE(err.find(order.workLine + " error: Integer overflow: the value 4000000000"), std::string::npos)
                << err;
            EXPECT_NE(err.find(order.calcLine + " error: Integer overflow: the value 3000000000"), std::string::npos)
                << err;
            EXPECT_NE(err.find("use.yald:8: error: Integer overflow: the value 5000000000"), std::string::npos) << err;
            EXPECT_EQ(err.find("use.yald:4:"), std::string::npos) << err;
            EXPECT_EQ(err.find("use.yald:5:"), std::string::npos) << err;
        }
    }
}

// With a stored-program key set, a stored thread loads only if it was
// stored under that key, whichever cipher it was stored with (the default
// proprietary one or AES), so rows written into the table by someone
// without the key are never run.
TEST_F(YaldProgram, AStoredProgramKeyBindsEveryStoredForm)
{
    write("rows.yald", "data nums;\n  dcl int x;\n  method run();\n    x = 1;\n  end;\nenddata;\n");
    write("use.yald", "data got;\n  dcl thread work t;\n  method run();\n    set from t;\n  end;\nenddata;\n");
    struct Case {
        const char *form, *storedUnder, *runUnder;
        bool runs;
    };
    const Case cases[] = {
        {"", "", "", true},
        {"", "", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", false},
        {"", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", true},
        {"", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", "", false},
        {" encrypt=aes", "", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", false},
        {" encrypt=aes", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", "YALD_PROGRAM_KEY=ANOTHERKEYOFTWENTYAB", true},
    };
    const std::string yald = "'" + std::string(YALD_BINARY_DIR) + "/bin/yald'";
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.form) + " stored [" + k.storedUnder + "] run [" + k.runUnder + "]");
        write("define.yald", std::string("thread work / overwrite=yes") + k.form +
                                 ";\n  method run();\n    set nums;\n  end;\nendthread;\n");
        std::system(("rm -f '" + dir_ + "/s.db'").c_str());
        ASSERT_EQ(run("--db s.db rows.yald").status, 0);
        const std::string at = "cd '" + dir_ + "' && env -u YALD_PROGRAM_KEY ";
        ASSERT_EQ(std::system((at + k.storedUnder + " " + yald +
                               " --db s.db --stored-programs define.yald >out.txt 2>err.txt")
                                  .c_str()),
                  0)
            << slurp(dir_ + "/err.txt");
        const int st = std::system(
            (at + k.runUnder + " " + yald + " --db s.db --stored-programs use.yald >out.txt 2>err.txt").c_str());
        const std::string err = slurp(dir_ + "/err.txt");
        if (k.runs) {
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << err;
        } else {
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) != 0) << err;
            EXPECT_NE(err.find("could not be loaded"), std::string::npos) << err;
        }
    }
}

} // namespace
