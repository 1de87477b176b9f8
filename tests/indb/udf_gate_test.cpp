// The compile gate of the database-function targets: for a small published
// method, every target with and without national characters, with and
// without an execution block, generates its unit; the unit (and Netezza's
// C++ file, and Teradata's per-output files) compiles with warnings as
// errors and links into a shared object whose exported names are the ones
// the create file registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "udf_build.h"
#include "udf_env.h"

using namespace yaldtest;

namespace {

struct GateCase {
    size_t target;
    bool nls;
    bool source;
};

std::string caseName(const GateCase &g)
{
    return std::string(udfTargets()[g.target].name) + (g.nls ? "Nls" : "") + (g.source ? "Source" : "");
}

class UdfGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(UdfGate, UnitCompilesAndExportsTheRegisteredNames)
{
    const GateCase g = GetParam();
    const UdfTarget &t = udfTargets()[g.target];
    UdfCompile u("udf_gate_" + caseName(g));
    UdfSources src = udfSources(u, t, g.nls, g.source);
    ASSERT_TRUE(src.ok);
    const std::string &pre = src.prefix, &method = src.method;
    EXPECT_FALSE(u.exists("tmp.c"));
    EXPECT_EQ(u.exists("udf.cpp"), t.netezzaCpp);
    Built b = buildLibrary(u, t, src.cFiles, src.cppFiles, "", {udfIncludeDir() + "/qvcsparm.c"});
    ASSERT_TRUE(b.ok) << b.log << "\n" << u.file("gate.c");
    std::set<std::string> exported = exportedNames(b.library);
    // The unit's own functions (its methods, the Teradata stub and data
    // size) are no registered functions.
    std::set<std::string> wrappers;
    for (const std::string &n : exported) {
        bool unitName = n == "SC_" + method || n == "SC__prologue" || n == "SC__epilogue" || n == "SC_init" ||
                        n == "SC_run" || n == "SC_term" || n == "SC_pdvsize" || n == "UTF8ToUNICODE" ||
                        n == "UNICODEToUTF8" || n == "Pg_magic_func" || n.rfind("pg_finfo_", 0) == 0 ||
                        n.find("::") != std::string::npos;
        if (!unitName) wrappers.insert(n);
    }
    if (!t.ddl) {
        EXPECT_FALSE(u.exists("CreateFunction.txt"));
        if (t.name == std::string("TeradataInUnit")) {
            EXPECT_EQ(wrappers, (std::set<std::string>{"SC_p_bad", "SC_grade"}));
        } else if (pre.empty()) {
            EXPECT_TRUE(exported.count("SC_tab"));
        }
        return;
    }
    std::set<std::string> registered = registeredNames(u.file("CreateFunction.txt"));
    if (t.netezzaCpp) {
        // Netezza registers the classes; each one's instantiate is there,
        // and calls the wrapper of the same output.
        EXPECT_EQ(registered, (std::set<std::string>{"CSC_p_bad", "CSC_grade"}));
        for (const std::string &cls : registered) {
            EXPECT_TRUE(exported.count(cls + "::instantiate()")) << cls;
            EXPECT_TRUE(wrappers.count(cls.substr(1))) << cls;
        }
        EXPECT_EQ(wrappers.size(), registered.size());
        return;
    }
    if (t.teradata) {
        // The stub the unit defines is registered as scorestub.
        EXPECT_TRUE(registered.count("SC_scorestub"));
        wrappers.erase("SC_scorestub");
        registered.erase("SC_scorestub");
    }
    if (t.postgres) {
        for (const std::string &n : registered) EXPECT_TRUE(exported.count("pg_finfo_" + n)) << n;
    }
    EXPECT_EQ(wrappers, registered);
    EXPECT_EQ(registered, (std::set<std::string>{"SC_p_bad", "SC_grade"}));
}

std::vector<GateCase> gateCases()
{
    std::vector<GateCase> out;
    for (size_t t = 0; t < udfTargets().size(); t++)
        for (bool nls : {false, true})
            for (bool source : {false, true}) out.push_back({t, nls, source});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Targets, UdfGate, ::testing::ValuesIn(gateCases()),
                         [](const auto &info) { return caseName(info.param); });

} // namespace
