// The string context, initialisation, growth, null assignment and the
// status rules of strategy strings.
#include <thread>

#include "strategy_fixture.h"

namespace {

using namespace strategytest;

// Exercises the string context and the helpers around it: initialisation of strings, buffer
// growth, the pipeline and encoding caches, and the logging of statuses. Each test gets a fresh
// context from the fixture, turns knobs such as ansi(), mode() and quiet(), and then compares the
// string's bytes through value(), the reported errors through codes(), or the status that run()
// returns when the block unwinds. Knobs and reported errors carry over from one table row to the
// next, so loops that depend on them set or clear them per row.
class StrategyContext : public StrategyTest {};

TEST_F(StrategyContext, InitialisationByKindRegimeAndShape)
{
    struct Case {
        const char *name;
        NLScei cei;
        bool varying;
        QVFlags flags;
        bool ansi;
        // value() yields "<null>" for a negative length. The eight bytes given to each string hold
        // eight single-byte blanks but only two UTF-32 ones, so those rows expect two characters.
        std::string expected;
    } cases[] = {
        {"fixed, blank flag 0x20", kLatin1, false, YALDSTR_BLANK_20, false, std::string(8, ' ')},
        {"fixed in ANSI mode", kLatin1, false, YALDSTR_BLANK_20, true, "<null>"},
        {"varying", kLatin1, true, 0, false, "<null>"},
        {"fixed EBCDIC asks the string manager", kEbcdic, false, 0, false, std::string(8, '\x40')},
        {"fixed UTF-32 holds U+0020", kUtf32, false, 0, false, utf32(U"  ")},
        {"UTF-32 ignores a blank-byte flag", kUtf32, false, YALDSTR_BLANK_20, false, utf32(U"  ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansi);
        EXPECT_EQ(value(cstr(c.cei, 8, c.varying, c.flags)), c.expected);
    }
    ansi(false);
    // A fixed binary string starts as zero bytes, not blanks, while a varying one starts null like
    // its character counterpart.
    EXPECT_EQ(value(bstr(8, false)), std::string(8, '\0'));
    EXPECT_EQ(value(bstr(8, true)), "<null>");
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyContext, InitialisationKeepsGivenContentWithFlag4)
{
    char buf[4] = {'a', 'b', 'c', 'd'};
    YALDString s{};
    // The buffer has four bytes but the length passed is 3, so 'd' must not show up in the value,
    // and the length stays 3 although the string is fixed.
    EXPECT_EQ(YALDStrCharInit(&inst, ex.gcb, kLatin1, pool, buf, 3, 4, 4, 4, YALDSTR_KEEP_INIT, &s),
              0u);
    EXPECT_EQ(value(s), "abc");
    EXPECT_EQ(s.strategy, &gYALDCStrStrategy);
}

TEST_F(StrategyContext, UnknownEncodingIsReported)
{
    YALDString s{};
    char buf[8];
    EXPECT_EQ(YALDStrCharInit(&inst, ex.gcb, 249, pool, buf, 0, 8, 8, 8, 0, &s), 0x817ff2c0u);
    ASSERT_EQ(env.errors().size(), 1u);
    EXPECT_EQ(env.errors()[0].code, 0x817ff2c0u);
    EXPECT_EQ(env.errors()[0].args, std::vector<std::string>{"249"});
}

TEST_F(StrategyContext, GrowthDoublesSmallNeedsAndStopsAtTheMaximum)
{
    struct Case {
        bool varying;
        QVTSLEN need;
        // 40000 grows by 32767 to 72767, and 100 is doubled to 200. 90000 plus 32767 would be
        // 122767, so the maximum of 100000 holds. A fixed string goes straight to that maximum
        // even for 100 bytes.
        QVTSLEN alloc;
    } cases[] = {{true, 40000, 72767}, {true, 100, 200}, {false, 100, 100000}, {true, 90000, 100000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.need);
        YALDString &s = cstr(kLatin1, 100000, true, 0, 10);
        // cstr() would give a fixed string all 100000 bytes at once and leave nothing to grow, so
        // the string is made varying with 10 bytes and loses the flag afterwards.
        if (!c.varying)
            s.c.flags &= ~YALDSTR_VARYING;
        EXPECT_EQ(_YALDStrGrow(&s, c.need), 0u);
        EXPECT_EQ(s.c.alloclen, c.alloc);
    }
}

/* A pool that has no memory left. */
QVPool *exhaustedPool()
{
    // Table and pool are static because the string keeps its pointer to the pool, and the pool its
    // pointer to the table, after this function has returned.
    static const QVPoolOps ops = {
        [](QVPool *, size_t, QVFlags) -> void * { return nullptr; },
        [](QVPool *, void *) {},
        [](QVPool *, void *, size_t, QVFlags) -> void * { return nullptr; },
        [](QVPool *) {},
    };
    static QVPool pool{&ops};
    return &pool;
}

TEST_F(StrategyContext, GrowthThatFindsNoMemory)
{
    struct Case {
        uint32_t mode;
        bool ownThread;
        // Compared only in rows that do not unwind; when the block unwinds, the lambda never
        // assigns the result.
        QVStatus result;
        QVStatus unwind;
    } cases[] = {{3, true, 0, QV_NOMEM}, {0, false, 0x817ff382u, 0}, {3, false, QV_NOMEM, 0}};
    void *ownTask = ex.gcb->tthread;
    int otherTask = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        env.clearErrors();
        mode(c.mode);
        // With no starting buffer, the first byte stored already needs growth, so the exhausted
        // pool is asked at once.
        YALDString &s = cstr(kLatin1, 64, true, 0, 0);
        s.c.pool = exhaustedPool();
        // A task pointer other than the block's own makes the caller look like another thread. The
        // failure is then expected as a returned status instead of an unwind.
        ex.gcb->tthread = c.ownThread ? ownTask : &otherTask;
        QVStatus result = 0xdeadu;
        const QVStatus unwound = run([&] { result = store(s, "more than none", kLatin1); });
        // Put back before the checks, so that the next row and the teardown run with the block's
        // real task.
        ex.gcb->tthread = ownTask;
        EXPECT_EQ(unwound, c.unwind);
        if (c.unwind == 0) {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(value(s), "<null>");
        }
        EXPECT_EQ(codes(), std::vector<uint64_t>{QV_NOMEM});
    }
}

TEST_F(StrategyContext, OnePipelinePerPairOfEncodings)
{
    YALDString &a = cstr(kLatin1, 8, true);
    YALDString &b = cstr(kLatin1, 8, false);
    YALDString &c = cstr(kEbcdic, 8, false);
    store(a, "abc", kUtf8);
    store(b, "xyz", kUtf8);
    // Both targets are Latin-1, so the varying and the fixed string share one UTF-8 to Latin-1
    // pipeline; the EBCDIC target below adds the second.
    EXPECT_EQ(pipelines(), 1);
    store(c, "abc", kUtf8);
    EXPECT_EQ(pipelines(), 2);
    void *first = nullptr, *again = nullptr;
    EXPECT_EQ(_YALDStrGetPipeline(ctx, kUtf8, kLatin1, &first), 0u);
    EXPECT_EQ(_YALDStrGetPipeline(ctx, kUtf8, kLatin1, &again), 0u);
    EXPECT_EQ(first, again);
    EXPECT_EQ(pipelines(), 2);
}

TEST_F(StrategyContext, ContextWithoutNlsObjectIsNotMade)
{
    QVNls *nls = inst.nls;
    inst.nls = nullptr;
    EXPECT_EQ(YALDStringContextCreate(&inst, ex.gcb), nullptr);
    // Restored at once, because the teardown still works with this instance.
    inst.nls = nls;
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(YALDStringContextDestroy(nullptr), 0u);
}

TEST_F(StrategyContext, EncodingEntriesAreFilledOnceUnderTheLock)
{
    constexpr int kThreads = 8;
    // One slot per thread, so no two threads write the same variable of the test; the slots are
    // read only after all joins.
    const YALDStrEncoding *seen[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] { vexa::strategy::encodingOf(ctx, kEbcdic, &seen[i]); });
    for (std::thread &t : threads)
        t.join();
    for (const YALDStrEncoding *e : seen) {
        ASSERT_NE(e, nullptr);
        // Entries live inside the context's own array, so all threads must end up with the same
        // address.
        EXPECT_EQ(e, &ctx->encodings[kEbcdic]);
    }
    EXPECT_NE(ctx->encodings[kEbcdic].sm, nullptr);
    EXPECT_EQ(ctx->encodings[kEbcdic].props->width, 1);
}

TEST_F(StrategyContext, PipelineThatCannotBeMade)
{
    mode(3);
    // Starts as a non-null pointer, so the null check below proves that the failed call cleared
    // it.
    void *tp = &tp;
    EXPECT_EQ(_YALDStrGetPipeline(ctx, 5, kUtf8, &tp), YALDSTR_NO_PIPELINE);
    EXPECT_EQ(tp, nullptr);
    ASSERT_EQ(env.errors().size(), 1u);
    EXPECT_EQ(env.errors()[0].code, YALDSTR_MSG_NLS_FAILED);
    EXPECT_EQ(env.errors()[0].args, (std::vector<std::string>{"qvnlsTPCreate", "0x803fc009"}));
    EXPECT_EQ(pipelines(), 0);

    /* In mode 0 the block unwinds with the transcoding failure. */
    mode(0);
    EXPECT_EQ(run([&] { _YALDStrGetPipeline(ctx, 5, kUtf8, &tp); }), 0x817ff382u);
}

TEST_F(StrategyContext, SourceInAnEncodingTheNlsObjectLacks)
{
    mode(3);
    YALDString &t = cstr(kLatin1, 4, true);
    VEXAC_CHARSTRING &src = chars(varying(4, 4), "ab", 5);
    EXPECT_NE(t.strategy->vexaCStrToStr(&src, &t), 0u);
    EXPECT_EQ(value(t), "<null>");
    EXPECT_EQ(codes(), std::vector<uint64_t>{YALDSTR_MSG_NLS_FAILED});
}

/* The status rules: what each status reports and whether the work goes on,
 * by transcode-error mode, quiet flag and thread. */
TEST_F(StrategyContext, StatusRules)
{
    constexpr QVStatus kNoUnwind = 0;
    struct Case {
        const char *name;
        QVStatus status;
        uint32_t mode;
        // Quiet drops the warnings for cut and replaced text, but the quiet row in mode 0 shows
        // that an error is still reported.
        bool quiet;
        bool ownThread;
        std::vector<uint64_t> reported;
        QVStatus result;
        // The unwind status can differ from the reported one: in mode 0, QV_INVALID is reported as
        // 0x817ff3d5 but unwinds with 0x817ff382.
        QVStatus unwind;
    } cases[] = {
        {"success", 0, 0, false, true, {}, 0, kNoUnwind},
        {"cut text warns", QVNLS_TRUNCATED, 0, false, true, {0x817ff1a6u}, 0, kNoUnwind},
        {"cut text, quiet", QVNLS_TRUNCATED, 0, true, true, {}, 0, kNoUnwind},
        {"replaced, mode 2", QVNLS_SUBSTITUTED, 2, false, true, {}, 0, kNoUnwind},
        {"replaced, mode 1", QVNLS_SUBSTITUTED, 1, false, true, {0x817ff1a7u}, 0, kNoUnwind},
        {"replaced, mode 1, quiet", QVNLS_SUBSTITUTED, 1, true, true, {}, 0, kNoUnwind},
        {"replaced, mode 0 unwinds", QVNLS_SUBSTITUTED, 0, true, true, {0x817ff382u}, 0, 0x817ff382u},
        {"replaced, mode 0, other thread", QVNLS_SUBSTITUTED, 0, false, false, {0x817ff382u},
         0x817ff382u, kNoUnwind},
        {"replaced, mode 3 returns", QVNLS_SUBSTITUTED, 3, false, true, {0x817ff382u}, QVNLS_SUBSTITUTED,
         kNoUnwind},
        {"malformed input follows the mode", QVNLS_MALFORMED, 1, false, true, {0x817ff1a7u}, 0,
         kNoUnwind},
        {"out of memory unwinds", QV_NOMEM, 3, false, true, {QV_NOMEM}, 0, QV_NOMEM},
        {"out of memory, other thread", QV_NOMEM, 3, false, false, {QV_NOMEM}, QV_NOMEM, kNoUnwind},
        {"refused conversion", 0x803fe809u, 3, false, true, {0x803fe809u}, 0x803fe809u, kNoUnwind},
        {"any other status", QV_INVALID, 3, false, true, {0x817ff3d5u}, QV_INVALID, kNoUnwind},
        {"any other status, mode 0", QV_INVALID, 0, false, true, {0x817ff3d5u}, 0, 0x817ff382u},
    };
    void *ownTask = ex.gcb->tthread;
    int otherTask = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.clearErrors();
        mode(c.mode);
        quiet(c.quiet);
        ex.gcb->tthread = c.ownThread ? ownTask : &otherTask;
        QVStatus result = 0xdeadu;
        const QVStatus unwound = run([&] { result = _YALDStrLogStatus(ctx, c.status, "qvnlsTest"); });
        ex.gcb->tthread = ownTask;
        EXPECT_EQ(codes(), c.reported);
        EXPECT_EQ(unwound, c.unwind);
        if (c.unwind == kNoUnwind) {
            EXPECT_EQ(result, c.result);
        }
    }
    quiet(false);
    ASSERT_FALSE(env.errors().empty());
    // Reads the errors left by the last row, whose QV_INVALID appears as hex text; a row added at
    // the end of the table changes what this finds.
    EXPECT_EQ(env.errors().back().args, (std::vector<std::string>{"qvnlsTest", "0x803fc003"}));
}

} // namespace
