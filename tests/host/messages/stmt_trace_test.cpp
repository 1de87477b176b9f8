// The statement trace: timing, counting across threads, and the report file
// against golden files.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/log/stmt_trace.h"
#include "run_env.h"
#include "host/strings/string_builders.h"

namespace {

using namespace yaldtest;

// Opened in binary so that the comparison with a golden file is byte for byte. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string golden(const char *name)
{
    return readFile(std::string(YALD_SOURCE_DIR) + "/tests/host/messages/golden/" + name);
}

// A fresh folder under the output folder for one test's report; the
// report folder is named relative to the output folder.
std::string reportDir(const char *name)
{
    mkdir((outputDir() + "/" + name).c_str(), 0700);
    return name;
}

// Puts the output folder back in front of the relative name from reportDir, so the test can open
// what the trace wrote.
std::string reportPath(const std::string &dir, const char *file = "zq_trace")
{
    return outputDir() + "/" + dir + "/" + file;
}

class Trace : public testing::Test {
protected:
    RunEnv env;
    // Holds the records in source order, so recs[0] is the first source and the last element of
    // the chain.
    std::vector<VEXAC_ESTMT *> recs;
    // Records in source order; the chain runs newest first.
    VEXAC_ESTMT *chain(std::initializer_list<const char32_t *> sources)
    {
        VEXAC_ESTMT *head = nullptr;
        for (const char32_t *src : sources) {
            // Zeroed memory gives count, total and flags their start values; only the source and
            // the link are filled in below.
            auto *r = static_cast<VEXAC_ESTMT *>(
                env.instancePool.pool->ops->Alloc(env.instancePool.pool, sizeof(VEXAC_ESTMT), QVM_ZERO));
            r->source = qved_qvstrdupText(env.vexa(), env.instancePool.pool,
                                          reinterpret_cast<const QVChar *>(src));
            // Each record goes in front of the previous one: sources A then B give a head B that
            // points to A.
            r->next = head;
            head = r;
            recs.push_back(r);
        }
        return head;
    }
};

TEST(TraceElapsed, AcrossMidnight)
{
    // An end earlier in the day than the start means that midnight passed: 0.5 seconds before it
    // and 0.25 after make 0.75. Equal times give 0, not a whole day.
    EXPECT_DOUBLE_EQ(qved_traceElapsed(23, 59, 59.5, 0, 0, 0.25), 0.75);
    EXPECT_DOUBLE_EQ(qved_traceElapsed(10, 0, 0, 10, 1, 1.5), 61.5);
    EXPECT_DOUBLE_EQ(qved_traceElapsed(10, 0, 0, 10, 0, 0), 0);
}

TEST_F(Trace, CountsAndNesting)
{
    chain({U"outer", U"inner"});
    VEXAC_ESTMT *outer = recs[0], *inner = recs[1];
    qved_btrace(env.vexa(), outer);
    for (int i = 0; i < 3; i++) {
        qved_btrace(env.vexa(), inner);
        qved_etrace(env.vexa(), inner);
    }
    // A recursive start of the same statement, and one left open by an unwind.
    qved_btrace(env.vexa(), outer);
    // The inner statement is started a fourth time and never ended. Ending the outer one must
    // discard it, so inner stays at 3. A run counts when it ends, and the two ends of outer give
    // 2.
    qved_btrace(env.vexa(), inner);
    qved_etrace(env.vexa(), outer);
    qved_etrace(env.vexa(), outer);
    EXPECT_EQ(outer->count, 2u);
    EXPECT_EQ(inner->count, 3u);
    EXPECT_GE(outer->total, 0.0);
    EXPECT_GE(inner->total, 0.0);
    EXPECT_LT(outer->total, 60.0);
}

TEST_F(Trace, ThreadsRunningTheSameProgram)
{
    chain({U"a = a + 1;", U"b = b * 2;"});
    // 6 threads of 2000 runs must give exactly 12000 on each shared record.
    constexpr int kThreads = 6, kRuns = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRuns; i++) {
                qved_btrace(env.vexa(), recs[0]);
                qved_btrace(env.vexa(), recs[1]);
                qved_etrace(env.vexa(), recs[1]);
                qved_etrace(env.vexa(), recs[0]);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(recs[0]->count, uint32_t(kThreads * kRuns)) << "no count is lost";
    EXPECT_EQ(recs[1]->count, uint32_t(kThreads * kRuns));
    // The first statement encloses the second in each run, so its total should not be smaller; the
    // factor 0.5 leaves room for clock noise.
    EXPECT_GE(recs[0]->total, recs[1]->total * 0.5) << "each call timed from its own start";
    EXPECT_LT(recs[0]->total, 3600.0);
}

TEST_F(Trace, ReportMatchesGolden)
{
    VEXAC_ESTMT *head = chain({U"x = 1;", U"do i = 1 to 10;", U"  y = y + i;", U"put 'caf\u00e9' x;"});
    // Fixed counts and times replace measured ones, as a report with real timings could not match
    // a golden file.
    const uint32_t counts[] = {1, 1, 10, 3};
    const double totals[] = {0.5, 2.25, 2.0, 0.125};
    for (size_t i = 0; i < recs.size(); i++) {
        recs[i]->count = counts[i];
        recs[i]->total = totals[i];
    }
    recs[2]->flags = VEXAC_ESTMT_NESTED;
    std::string dir = reportDir("trace_golden");
    env.vexa()->vosktdir = dir.c_str();
    // The number of pool blocks is compared after the report, to show that its working memory was
    // given back.
    uint64_t before = env.instancePool.blocks();
    EXPECT_EQ(qved_ptrace(env.vexa(), head), 0);
    EXPECT_EQ(readFile(reportPath(dir)), golden("zq_trace.txt"));
    EXPECT_EQ(env.instancePool.blocks(), before) << "the report keeps nothing";
    EXPECT_EQ(recs[2]->count, 10u) << "the report does not reset the records";
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(Trace, ReportWithoutRecordsInTheOutputFolder)
{
    // A null chain is not an error: a report without records is still written, and with no folder
    // set it goes into the output folder itself.
    EXPECT_EQ(qved_ptrace(env.vexa(), nullptr), 0);
    EXPECT_EQ(readFile(outputDir() + "/zq_trace"), golden("zq_trace_empty.txt"));
}

// The report is a new file in place of its name: a symbolic or a hard link
// of the name is replaced, never written through.
TEST_F(Trace, ReportNeverFollowsALink)
{
    struct Case {
        const char *dir;
        // symlink and link take the same arguments, so one loop covers both kinds.
        int (*make)(const char *, const char *);
    } cases[] = {{"trace_link", symlink}, {"trace_hard_link", link}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dir);
        std::string dir = reportDir(k.dir);
        std::string target = reportPath(dir, "elsewhere");
        { std::ofstream(target) << "keep"; }
        // The target already holds "keep" at this point; a hard link needs an existing file, and
        // the text shows later whether the report was written through the link.
        ASSERT_EQ(k.make(target.c_str(), reportPath(dir).c_str()), 0);
        env.vexa()->vosktdir = dir.c_str();
        EXPECT_EQ(qved_ptrace(env.vexa(), nullptr), 0);
        EXPECT_EQ(readFile(target), "keep");
        struct stat st;
        // lstat looks at the name itself, where stat would follow a symbolic link and describe its
        // target. A link count of 1 shows that the name no longer shares the target's file.
        ASSERT_EQ(lstat(reportPath(dir).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(readFile(reportPath(dir)), golden("zq_trace_empty.txt"));
    }
}

TEST_F(Trace, OutOfMemoryWhileReportingReturnsOne)
{
    VEXAC_ESTMT *head = chain({U"x = 1;", U"y = 2;"});
    std::string dir = reportDir("trace_nomem");
    env.vexa()->vosktdir = dir.c_str();
    // Each round makes a later allocation fail, from the first to the third, so the report gives
    // up at different stages. Each time it must return 1 and report exactly one out-of-memory
    // error.
    for (uint64_t failAt = 1; failAt <= 3; failAt++) {
        SCOPED_TRACE(failAt);
        env.inst.clearErrors();
        qvkPoolFailAfter(env.instancePool.pool, failAt);
        EXPECT_EQ(qved_ptrace(env.vexa(), head), 1);
        // Failing is switched off before the checks, so it cannot reach the next round or the last
        // report.
        qvkPoolFailAfter(env.instancePool.pool, 0);
        auto errors = env.inst.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, QV_NOMEM);
    }
    // The same chain is reported once more, which shows that the failed attempts left the records
    // usable.
    EXPECT_EQ(qved_ptrace(env.vexa(), head), 0) << "the process goes on";
}

} // namespace
