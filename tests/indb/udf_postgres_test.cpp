// The Greenplum form on a real PostgreSQL server: the unit built as an
// extension against PostgreSQL's server headers, registered with the
// generated CreateFunction.txt, called from SQL with values and nulls,
// replaced with ReplaceFunction.txt and dropped with DropFunction.txt.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ts_fixture.h"
#include "udf_build.h"
#include "udf_env.h"

using namespace yaldtest;

namespace {

// The statements of a generated file: the text between the lines ";" (or
// between lines ending in ";").
std::vector<std::string> statements(const std::string &file)
{
    std::vector<std::string> out;
    std::string cur;
    for (const std::string &l : lines(file)) {
        if (l == ";") {
            out.push_back(cur);
            cur.clear();
        } else if (!l.empty() && l.back() == ';') {
            out.push_back(cur + l.substr(0, l.size() - 1));
            cur.clear();
        } else if (l != " ") {
            cur += l + "\n";
        }
    }
    return out;
}

// A world-readable folder the server can load the extension from.
struct SharedFolder {
    SharedFolder()
    {
        char tmpl[] = "/tmp/yald-udf-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
        chmod(path.c_str(), 0755);
    }
    ~SharedFolder()
    {
        if (!path.empty()) run("rm -rf '" + path + "'");
    }
    std::string path;
};

class UdfPostgres : public ::testing::TestWithParam<bool> {};

TEST_P(UdfPostgres, TheGreenplumFormRunsAsAPostgresFunction)
{
    if (!tstest::pgConnStr() || !*tstest::pgConnStr()) GTEST_SKIP() << "YALD_PG_CONNSTR names no PostgreSQL server";
    if (pgServerIncludes().empty()) GTEST_SKIP() << "no PostgreSQL server headers";
    const bool nls = GetParam();
    const UdfTarget *pg = nullptr;
    for (const UdfTarget &t : udfTargets())
        if (t.postgres) pg = &t;
    ASSERT_NE(pg, nullptr);
    SharedFolder shared;
    ASSERT_FALSE(shared.path.empty());
    // A prefix of this process and case: other tests share the server.
    const std::string prefix = "U" + std::to_string(getpid()) + (nls ? "n" : "b");
    UdfCompile u(std::string("udf_pg") + (nls ? "_nls" : ""));
    UdfSources src = udfSources(u, *pg, nls, false, prefix, shared.path + "/");
    ASSERT_TRUE(src.ok);
    std::string flags = nls ? " -DUDF_NLS" : "";
    Built b = buildLibrary(u, *pg, src.cFiles, {}, flags,
                           {udfIncludeDir() + "/qvcsparm.c", std::string(YALD_SOURCE_DIR) + "/tests/udf_harness/csource_runtime.c"});
    ASSERT_TRUE(b.ok) << b.log;
    const std::string so = shared.path + "/" + prefix + ".so";
    ASSERT_EQ(run("cp '" + b.library + "' '" + so + "' && chmod 644 '" + so + "'"), 0);

    tstest::Connection db(tstest::Backend::Pg);
    for (const std::string &s : statements(u.file("CreateFunction.txt"))) db.exec(s);
    const std::string p = "\"" + prefix + "_p_bad\"", g = "\"" + prefix + "_grade\"";
    // Each check fails its statement when the function's answer differs.
    auto check = [&](const std::string &call, const std::string &want) {
        std::string sql = "DO $$ BEGIN IF (" + call + ") IS DISTINCT FROM " + want +
                          " THEN RAISE EXCEPTION 'unexpected %', (" + call + "); END IF; END $$";
        std::string state;
        QVStatus st = db.exec(sql, &state);
        EXPECT_TRUE(QVTS_PASSED(st)) << call << " state " << state;
    };
    auto calls = [&] {
        check(p + "(21, 'north')", "42::float8");
        check(p + "(NULL, 'north')", "NULL::float8");
        check(p + "(-1.5, NULL)", "(-3)::float8");
        check(g + "(21, 'north')", "'nort'::text");
        check(g + "(NULL, 'south')", "'sout'::text");
        check(g + "(21, NULL)", "NULL::text");
        check(g + "(21, '    ')", "NULL::text");
        check(g + "(21, '')", "NULL::text");
        check(g + "(21, 'abcdefgh')", "'abcd'::text");
        check(g + "(21, 'żółw')", nls ? "'żółw'::text" : "'żó'::text");
    };
    calls();
    for (const std::string &s : statements(u.file("ReplaceFunction.txt"))) db.exec(s);
    calls();
    for (const std::string &s : statements(u.file("DropFunction.txt"))) db.exec(s);
    std::string state;
    QVStatus st = db.exec("SELECT " + p + "(1, 'x')", &state);
    EXPECT_FALSE(QVTS_PASSED(st));
    EXPECT_EQ(state, "42883");
}

// Named .../Pg, so that the cases carry the label pg.
INSTANTIATE_TEST_SUITE_P(Bytes, UdfPostgres, ::testing::Values(false), [](const auto &) { return "Pg"; });
INSTANTIATE_TEST_SUITE_P(Nls, UdfPostgres, ::testing::Values(true), [](const auto &) { return "Pg"; });

} // namespace
