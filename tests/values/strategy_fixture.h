/*
 * strategy_fixture.h - an execution block with its string context, and
 * builders of character and binary strategy strings over pool buffers.
 */
#ifndef TESTS_VALUES_STRATEGY_FIXTURE_H
#define TESTS_VALUES_STRATEGY_FIXTURE_H

#include <cstring>
#include <deque>
#include <string>

#include "convert_fixture.h"
#include "values/strategy/strategy_internal.h"

namespace strategytest {

using namespace convtest;

constexpr NLScei kUtf8 = QVNLS_CEI_UTF8;
constexpr NLScei kUtf32 = QVNLS_CEI_UTF32;
constexpr NLScei kLatin1 = QVNLS_CEI_LATIN1;
constexpr NLScei kWLatin1 = QVNLS_CEI_WLATIN1;
constexpr NLScei kAscii = QVNLS_CEI_ASCII;
constexpr NLScei kEbcdic = QVNLS_CEI_EBCDIC;

class StrategyTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        ctx = YALDStringContextCreate(&inst, ex.gcb);
        ASSERT_NE(ctx, nullptr);
        ex.gcb->stringContext = ctx;
    }

    void TearDown() override
    {
        YALDStringContextDestroy(ctx);
        ex.gcb->stringContext = nullptr;
        ConvertTest::TearDown();
    }

    /* A character strategy string of maxlen bytes, initialised (fixed ones
     * own maxlen bytes, varying ones start with alloc bytes). */
    YALDString &cstr(NLScei cei, QVTSLEN maxlen, bool isVarying, QVFlags flags = 0,
                     QVTSLEN alloc = 4)
    {
        YALDString &s = strings.emplace_back();
        const QVTSLEN n = isVarying ? alloc : maxlen;
        char *buf = n > 0 ? static_cast<char *>(pool->ops->Alloc(pool, size_t(n), 0)) : nullptr;
        const QVStatus st = YALDStrCharInit(&inst, ex.gcb, cei, pool, buf, 0, maxlen, n, maxlen,
                                            flags | (isVarying ? YALDSTR_VARYING : 0), &s);
        EXPECT_EQ(st, 0u);
        return s;
    }

    YALDString &bstr(QVTSLEN maxlen, bool isVarying)
    {
        YALDString &s = strings.emplace_back();
        const QVTSLEN n = isVarying ? 4 : maxlen;
        char *buf = static_cast<char *>(pool->ops->Alloc(pool, size_t(n), 0));
        EXPECT_EQ(YALDStrBinaryInit(&inst, ex.gcb, pool, buf, 0, maxlen, n, maxlen,
                                    isVarying ? YALDSTR_VARYING : 0, &s),
                  0u);
        return s;
    }

    /* Stores text of an encoding through the target's own table. */
    QVStatus store(YALDString &target, const std::string &text, NLScei cei)
    {
        return target.strategy->charToStr(text.data(), QVTSLEN(text.size()), cei, &target);
    }

    void mode(uint32_t m) { inst.transcodeErrorMode = m; }
    void quiet(bool on)
    {
        ex.gcb->flags = on ? int32_t(ex.gcb->flags | VEXAC_EXEC_QUIET)
                           : int32_t(ex.gcb->flags & ~int32_t(VEXAC_EXEC_QUIET));
    }

    int64_t pipelines() const { return ctx->pipelines->ops->Count(ctx->pipelines); }

    YALDStringContext *ctx = nullptr;
    std::deque<YALDString> strings;
};

/* The bytes of a strategy string, "<null>" for null. */
inline std::string value(const YALDString &s)
{
    if (s.c.curlen < 0)
        return "<null>";
    return std::string(s.c.s, size_t(s.c.curlen));
}

/* QVChar text as its bytes in memory (encoding 27). */
inline std::string utf32(const std::u32string &t)
{
    return std::string(reinterpret_cast<const char *>(t.data()), t.size() * 4);
}

} // namespace strategytest

#endif
