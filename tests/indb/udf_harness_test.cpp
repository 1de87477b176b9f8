// Call-protocol harnesses: a program plays DB2, Teradata or Netezza and
// calls the generated functions the way the database does (values, null
// inputs, missing results, blank and empty text, text of the longest
// length, non-ASCII text), built with AddressSanitizer, so that a read or
// write past an argument or result buffer fails the run.
#include <gtest/gtest.h>

#include "udf_build.h"
#include "udf_env.h"

using namespace yaldtest;

namespace {

struct HarnessCase {
    const char *target; // a name of udfTargets()
    const char *harness;
    bool nls;
};

const UdfTarget &targetNamed(const char *name)
{
    for (const UdfTarget &t : udfTargets())
        if (std::string(t.name) == name) return t;
    return udfTargets().front();
}

std::string harnessDir() { return std::string(YALD_SOURCE_DIR) + "/tests/udf_harness/"; }

// What every harness prints.  Without national characters the method's
// text is bytes: grade keeps region's first four.
std::string expected(bool nls)
{
    std::string nonAscii = nls ? "\xc5\xbc\xc3\xb3\xc5\x82w" : "\xc5\xbc\xc3\xb3";
    std::string astral = nls ? "a\xf0\x9d\x84\x9e" "b" : "a\xf0\x9d\x84";
    return "normal: p_bad=42 grade=[nort] state=00000\n"
           "null age: p_bad=null grade=[sout] state=00000\n"
           "null region: p_bad=42 grade=null state=00000\n"
           "blank region: p_bad=42 grade=null state=00000\n"
           "empty region: p_bad=42 grade=null state=00000\n"
           "longest region: p_bad=42 grade=[abcd] state=00000\n"
           "non-ascii: p_bad=42 grade=[" + nonAscii + "] state=00000\n"
           "astral: p_bad=42 grade=[" + astral + "] state=00000\n";
}

// The table function's harness: the first build computes, the second ends
// the table.
std::string expectedTable()
{
    return "normal build 1: id=7 p_bad=42 grade=[nort] state=00000\n"
           "normal build 2: id=7 p_bad=42 grade=[nort] state=02000\n"
           "nulls build 1: id=7 p_bad=null grade=null state=00000\n"
           "nulls build 2: id=7 p_bad=null grade=null state=02000\n";
}

class UdfHarness : public ::testing::TestWithParam<HarnessCase> {};

TEST_P(UdfHarness, TheDatabaseCallsGetTheMethodsResults)
{
    const HarnessCase h = GetParam();
    const UdfTarget &t = targetNamed(h.target);
    UdfCompile u(std::string("udf_harness_") + h.target + (h.nls ? "_nls" : ""));
    UdfSources src = udfSources(u, t, h.nls, false);
    ASSERT_TRUE(src.ok);
    std::string flags = " -g -fsanitize=address -fno-omit-frame-pointer";
    if (h.nls) flags += " -DUDF_NLS";
    std::vector<std::string> extra = {udfIncludeDir() + "/qvcsparm.c", harnessDir() + "csource_runtime.c"};
    std::vector<std::string> cpp = src.cppFiles;
    if (t.netezzaCpp) {
        // The harness includes the C++ file, so its classes are visible.
        flags += " -DUDF_CPP='\"" + u.path("udf.cpp") + "\"'";
        cpp.clear();
    }
    extra.push_back(harnessDir() + h.harness);
    Built b = buildLibrary(u, t, src.cFiles, cpp, flags, extra, true);
    ASSERT_TRUE(b.ok) << b.log;
    std::string out;
    int rc = run("ASAN_OPTIONS=detect_leaks=0 '" + b.library + "'", &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, std::string(h.target) == "TeradataTable" ? expectedTable() : expected(h.nls));
}

INSTANTIATE_TEST_SUITE_P(Databases, UdfHarness,
                         ::testing::Values(HarnessCase{"DB2", "db2_harness.c", false},
                                           HarnessCase{"DB2", "db2_harness.c", true},
                                           HarnessCase{"TeradataPerOutput", "teradata_harness.c", false},
                                           HarnessCase{"TeradataPerOutput", "teradata_harness.c", true},
                                           HarnessCase{"TeradataTable", "teradata_table_harness.c", false},
                                           HarnessCase{"TeradataTable", "teradata_table_harness.c", true},
                                           HarnessCase{"Netezza", "netezza_harness.cpp", false},
                                           HarnessCase{"Netezza", "netezza_harness.cpp", true}),
                         [](const auto &info) {
                             return std::string(info.param.target) + (info.param.nls ? "Nls" : "");
                         });

} // namespace
