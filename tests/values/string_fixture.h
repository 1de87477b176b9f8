/*
 * string_fixture.h - an instance with a capturing error callback, a kernel
 * pool for varying strings, and builders for NCHAR, CHAR and binary
 * descriptors over fixed or varying buffers.
 */
#ifndef TESTS_VALUES_STRING_FIXTURE_H
#define TESTS_VALUES_STRING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>

#include "values/strings/string_runtime.h"
#include "vexa_test_env.h"

namespace strtest {

/* How a descriptor is made: fixed (its own buffer of maxlen units) or
 * varying (grows from the fixture's pool, starting with alloclen units). */
struct Shape {
    bool varying;
    QVTSLEN maxlen;
    QVTSLEN alloclen = 0;
};
inline Shape fixed(QVTSLEN maxlen) { return {false, maxlen, maxlen}; }
inline Shape varying(QVTSLEN maxlen, QVTSLEN alloclen = 0) { return {true, maxlen, alloclen}; }

class StringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVPoolParms parms{};
        parms.name = "strings test";
        pool = yaldtest::kernel()->PoolCreate(&parms);
        ASSERT_NE(pool, nullptr);
        inst.pool = pool;
    }

    void TearDown() override
    {
        if (pool)
            pool->ops->Destroy(pool);
    }

    /* The message codes reported so far. */
    std::vector<uint64_t> codes() const
    {
        std::vector<uint64_t> out;
        for (const yaldtest::ErrorRecord &r : env.errors())
            out.push_back(r.code);
        return out;
    }

    void ansi(bool on) { inst.parmFlags[0] = on ? 1 : 0; }

    template <typename Unit> Unit *buffer(QVTSLEN units, bool varying)
    {
        if (units <= 0)
            return nullptr;
        if (varying)
            return static_cast<Unit *>(pool->ops->Alloc(pool, size_t(units) * sizeof(Unit), 0));
        fixedBuffers.emplace_back(size_t(units) * sizeof(Unit), '\x7f');
        return reinterpret_cast<Unit *>(fixedBuffers.back().data());
    }

    /* A descriptor of the shape holding n units of text (null when text is null). */
    template <typename Desc, typename Unit>
    Desc &make(std::deque<Desc> &store, Shape shape, NLScei cei, const Unit *text, QVTSLEN n)
    {
        Desc &d = store.emplace_back();
        d.maxlen = shape.maxlen;
        d.alloclen = shape.varying ? shape.alloclen : shape.maxlen;
        d.s = buffer<std::remove_pointer_t<decltype(d.s)>>(d.alloclen, shape.varying);
        d.pool = shape.varying ? pool : nullptr;
        d.cei = cei;
        d.vexa = &inst;
        d.curlen = -1;
        if (text != nullptr) {
            d.curlen = n;
            if (n > d.alloclen)
                ADD_FAILURE() << "text longer than its buffer";
            else if (n > 0)
                std::memcpy(d.s, text, size_t(n) * sizeof(Unit));
        }
        return d;
    }

    /* An NCHAR descriptor holding text (null when text is null). */
    VEXAC_STRING &nchar(Shape shape, const char32_t *text)
    {
        const QVTSLEN n = text ? QVTSLEN(std::char_traits<char32_t>::length(text)) : 0;
        return make(nstrings, shape, NLS_CEI_UTF32, text, n);
    }

    /* A CHAR (cei != 0) or binary (cei 0) descriptor holding bytes. */
    VEXAC_CHARSTRING &chars(Shape shape, const char *bytes, NLScei cei = NLS_CEI_UTF8,
                            QVTSLEN len = -1)
    {
        const QVTSLEN n = len >= 0 ? len : bytes ? QVTSLEN(std::strlen(bytes)) : 0;
        return make(cstrings, shape, cei, bytes, n);
    }

    yaldtest::TestInstance env;
    VEXA_INT &inst = *env.vexa();
    QVPool *pool = nullptr;
    std::deque<VEXAC_STRING> nstrings;
    std::deque<VEXAC_CHARSTRING> cstrings;
    std::deque<std::string> fixedBuffers;
};

/* The value of a descriptor as text, "<null>" for null. */
inline std::u32string value(const VEXAC_STRING &d)
{
    if (d.curlen < 0)
        return U"<null>";
    return std::u32string(reinterpret_cast<const char32_t *>(d.s), size_t(d.curlen));
}

inline std::string value(const VEXAC_CHARSTRING &d)
{
    if (d.curlen < 0)
        return "<null>";
    return std::string(d.s, size_t(d.curlen));
}

/* What the comparison entries of one width answer for a pair of operands. */
struct Comparison {
    int trimmed;     /* the trimming compare and its indicator-first form */
    int8_t trimInd;
    int64_t exact;   /* the exact compare */
    int8_t exactInd;
};

/* Checks the trimming compare, its indicator-first form and the exact
 * compare of a and b, each with its indicator. */
template <typename Desc>
void expectComparison(Desc &a, Desc &b, const Comparison &want, int (*compare)(Desc *, Desc *, int8_t *),
                      int64_t (*trim)(int8_t *, Desc *, Desc *), int64_t (*exact)(int8_t *, Desc *, Desc *))
{
    int8_t ind = 0;
    EXPECT_EQ(compare(&a, &b, &ind), want.trimmed);
    EXPECT_EQ(ind, want.trimInd);
    ind = 0;
    EXPECT_EQ(trim(&ind, &a, &b), want.trimmed);
    EXPECT_EQ(ind, want.trimInd);
    ind = 0;
    EXPECT_EQ(exact(&ind, &a, &b), want.exact);
    EXPECT_EQ(ind, want.exactInd);
}

/* Readable failure output for NCHAR text: UTF-8 with a middle dot per blank. */
inline std::string show(const std::u32string &t)
{
    std::u32string dotted = t;
    for (char32_t &c : dotted)
        if (c == U' ')
            c = U'\u00b7';
    return yaldtest::utf8(reinterpret_cast<const QVChar *>(dotted.data()), dotted.size());
}

} // namespace strtest

#endif
