// Names and texts that could change the generated C if they reached it as
// written: a quote, a line end, a backslash, a comment end, a trigraph, a
// preprocessor line, a control character, characters outside ASCII, and
// plain names the unit itself uses.  In every place a program's name
// reaches the unit (package names, extension names, variables, the
// debugger's variables, methods, labels, #scoredata names) each program
// runs as written or is refused with a message, on both back ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host_run.h"

using yaldtest::runCommand;
using yaldtest::yaldCommand;

namespace {

struct Place {
    const char *what;
    const char *args;   // extra host arguments
    const char *source; // "@" stands for the name
};

// Each program prints "ok 7" when it runs as written.
const Place kPlaces[] = {
    {"package", "", "yald_options nopersist;\npackage @;\n  method get() returns double;\n    return 7;\n  end;\n"
                    "endpackage;\ndata _null_;\n  dcl package @ a();\n  dcl double x;\n  method init();\n"
                    "    x = a.get();\n    put 'ok' x;\n  end;\nenddata;\n"},
    {"extension", "", "package tally / ext=@;\nendpackage;\n"},
    {"variable", "", "data _null_;\n  dcl double @;\n  method init();\n    @ = 7;\n    put 'ok' @;\n  end;\nenddata;\n"},
    {"debugger variable", "--debug",
     "data _null_;\n  method init();\n    dcl double @;\n    @ = 7;\n    put 'ok' @;\n  end;\nenddata;\n"},
    {"method", "", "data _null_;\n  dcl double x;\n  method @() returns double;\n    return 7;\n  end;\n"
                   "  method init();\n    x = @();\n    put 'ok' x;\n  end;\nenddata;\n"},
    {"label", "", "data _null_;\n  dcl int i;\n  method init();\n    @: do i = 7 to 9;\n"
                  "      if i = 8 then leave @;\n      put 'ok' i;\n    end;\n  end;\nenddata;\n"},
    {"scoredata", "", "data _null_;\n  dcl double x;\n  method score(#scoredata @, #scoredata _outdata);\n"
                      "  end;\n  method init();\n    x = 7;\n    put 'ok' x;\n  end;\nenddata;\n"},
};

enum Outcome { Runs, Refused, Either };

struct Name {
    const char *text; // as the program writes it
    // What each place does with it, in the order of kPlaces.
    Outcome package, extension, variable, debugger, method, label, scoredata;
};

// A quoted name is any text; the language takes it wherever it takes a
// name, except as a #scoredata name (the generator's own two only) and an
// extension name (only the names of extensions in the extension folder).
const Name kNames[] = {
    {"\"a\"\"b\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"a\nb\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"a\\b\\\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"a*/b/*\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"a?\?/\nb?\?=\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"x\"\");\n#define init run\n#define x _gcb\n\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"a\x01\x1f\x7f" "b\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"_gcb", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"rtl_vector", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"main", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"LAB_x", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"x_Y", Runs, Refused, Runs, Runs, Runs, Runs, Refused},
    {"_prologue", Runs, Refused, Runs, Runs, Refused, Runs, Refused},
    {"_indata", Runs, Refused, Runs, Runs, Runs, Runs, Runs},
};

Outcome expected(const Name &n, int place)
{
    const Outcome all[] = {n.package, n.extension, n.variable, n.debugger, n.method, n.label, n.scoredata};
    return all[place];
}

std::string replaced(const char *source, const char *name)
{
    std::string out;
    for (const char *p = source; *p; p++) {
        if (*p == '@')
            out += name;
        else
            out += *p;
    }
    return out;
}

// Anything the sanitizers, the C compilers or a crash would have written.
bool soundFailure(const std::string &out)
{
    for (const char *bad : {"did not compile", "runtime error", "Sanitizer", "stopped early", "rror: ')'"})
        if (out.find(bad) != std::string::npos) return false;
    return out.find("error: ") != std::string::npos;
}

class HostileNames : public ::testing::TestWithParam<const char *> {};

TEST_P(HostileNames, RunAsWrittenOrAreRefusedWithAMessage)
{
    char folder[] = "/tmp/yald_hostile_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/hostile.yald";
    for (const Name &n : kNames) {
        for (int place = 0; place < int(sizeof kPlaces / sizeof kPlaces[0]); place++) {
            const Place &p = kPlaces[place];
            std::ofstream(file, std::ios::binary | std::ios::trunc) << replaced(p.source, n.text);
            std::string out;
            int status = runCommand(std::string(GetParam()) + " " +
                                        yaldCommand(std::string(p.args) + " '" + file + "' </dev/null"),
                                    &out);
            std::string label = std::string(p.what) + " named " + n.text + "\n" + out;
            // The debugger writes its own lines around the program's.
            bool ran = status == 0 && (p.args[0] ? out.find("ok 7\n") != std::string::npos : out == "ok 7\n");
            bool refused = status == 1 && soundFailure(out);
            switch (expected(n, place)) {
            case Runs: EXPECT_TRUE(ran) << label; break;
            case Refused: EXPECT_TRUE(refused) << label; break;
            case Either: EXPECT_TRUE(ran || refused) << label; break;
            }
        }
    }
    std::remove(file.c_str());
    rmdir(folder);
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileNames, ::testing::Values("YALD_CG_BACKEND=tcc", "YALD_CG_BACKEND=cc"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(i.index == 0 ? "Libtcc" : "SystemCompiler");
                         });

} // namespace
