// Chained text builders over QVString: lengths, quoting, replace, lists and
// the destroy-once rule on failure.
#include <string>

#include <gtest/gtest.h>

#include "run_env.h"
#include "host/strings/string_builders.h"

namespace {

using namespace yaldtest;

// Tests the chained builders that append to, quote into or replace a QVString and return the
// string, or null once something has failed. Most tests run on real strings from the environment's
// instance pool and use its block count to find leaks. Those that count calls or force a failure
// use FakeString, whose operation table records what the builders do. A builder given a null
// string passes null on, so a chain needs only one check at its end, and the failing step alone
// destroys the string.
const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

std::u32string textOf(const QVString *s) { return std::u32string(reinterpret_cast<const char32_t *>(s->text), size_t(s->length)); }

// A string double: records appends, fails the n-th one, counts destroys.
struct FakeString {
    // Must stay the first member: of() casts the QVString pointer it receives straight back to the
    // FakeString around it.
    QVString pub;
    std::u32string text;
    // Counts calls, including the one that fails.
    int appends = 0;
    int failAt = 0; // 1-based append call that fails; 0 never
    int destroys = 0;
    FakeString()
    {
        pub.ops = &ops;
        sync();
    }
    // Has to follow each change of the text, because appending may move the buffer that pub.text
    // points to.
    void sync()
    {
        pub.text = reinterpret_cast<QVChar *>(text.data());
        pub.length = int64_t(text.size());
    }
    static FakeString *of(QVString *s) { return reinterpret_cast<FakeString *>(s); }
    static QVStatus append(QVString *s, const void *t, int64_t n, int32_t cei)
    {
        FakeString *f = of(s);
        // The counter goes up before the comparison, so failAt = 2 fails the second call; the text
        // is left as it was.
        if (++f->appends == f->failAt)
            return QV_NOMEM;
        EXPECT_EQ(cei, QV_CEI_UTF32);
        // The length is in characters, not bytes.
        f->text.append(static_cast<const char32_t *>(t), size_t(n));
        f->sync();
        return QV_OK;
    }
    static QVStatus replace(QVString *s, const void *t, int64_t n, int32_t)
    {
        FakeString *f = of(s);
        f->text.assign(static_cast<const char32_t *>(t), size_t(n));
        f->sync();
        return QV_OK;
    }
    // Only counts. The object lives on the test's stack, so its text and counters can still be
    // read after a builder has destroyed it.
    static void destroy(QVString *s) { ++of(s)->destroys; }
    static inline const QVStringOps ops = {append, replace, destroy};
};

class Builders : public testing::Test {
protected:
    RunEnv env;
    // The string comes from the instance pool and belongs to the caller, who destroys it unless a
    // failing builder already has.
    QVString *make(const char32_t *text)
    {
        return qved_qvstrdupText(env.vexa(), env.instancePool.pool, Q(text));
    }
};

TEST_F(Builders, AppendLengths)
{
    QVString *s = make(U"ab");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qved_qvstrcatTextL(s, Q(U"cdef"), -1), s) << "negative: up to the terminator";
    EXPECT_EQ(qved_qvstrcatTextL(s, Q(U"xyz"), 0), s) << "zero: nothing";
    EXPECT_EQ(qved_qvstrcatTextL(s, Q(U"ghij"), 2), s);
    EXPECT_EQ(qved_qvstrcatText(s, nullptr), s);
    // "ab" gains all of "cdef", nothing from "xyz", and the first two characters of "ghij".
    EXPECT_EQ(textOf(s), U"abcdefgh");
    s->ops->Destroy(s);
}

TEST_F(Builders, NullStringStaysNull)
{
    EXPECT_EQ(qved_qvstrcatText(nullptr, Q(U"a")), nullptr);
    EXPECT_EQ(qved_qvstrqqcatText(nullptr, Q(U"\"")), nullptr);
    EXPECT_EQ(qved_qvstrcpyText(nullptr, Q(U"a")), nullptr);
    EXPECT_EQ(qved_qvstrcatTextLVA(nullptr, Q(U"a"), 1, nullptr), nullptr);
}

TEST_F(Builders, QuoteDoubling)
{
    struct Case {
        const char *what;
        bool doubleQuotes;
        const char32_t *in;
        const char32_t *out;
        // Text without the quote in question goes over in one call. Otherwise there is one call
        // per character written: a"b""c has six characters, three of them quotes, which makes
        // nine.
        int appendCalls;
    } cases[] = {
        {"double quotes doubled", true, U"a\"b\"\"c", U"a\"\"b\"\"\"\"c", 9},
        {"no double quote: one call", true, U"it's", U"it's", 1},
        {"single quotes doubled", false, U"it's 'x'", U"it''s ''x''", 11},
        {"double quotes pass single", false, U"say \"hi\"", U"say \"hi\"", 1},
        {"quote alone", true, U"\"", U"\"\"", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeString f;
        QVString *r = c.doubleQuotes ? qved_qvstrqqcatTextL(&f.pub, Q(c.in), -1)
                                     : qved_qvstrqcatTextL(&f.pub, Q(c.in), -1);
        EXPECT_EQ(r, &f.pub);
        EXPECT_EQ(f.text, c.out);
        EXPECT_EQ(f.appends, c.appendCalls);
    }
}

TEST_F(Builders, QuoteDoublingFailureDestroysOnce)
{
    FakeString f;
    f.failAt = 2; // the extra quote before the first quote fails
    // The first call appends 'a', so the failure comes when part of the text is already in the
    // string.
    EXPECT_EQ(qved_qvstrqqcatTextL(&f.pub, Q(U"a\"b"), 3), nullptr);
    EXPECT_EQ(f.destroys, 1);
}

TEST_F(Builders, ChainStopsAtFirstFailureAndDestroysOnce)
{
    FakeString f;
    f.failAt = 2;
    QVString *s = &f.pub;
    s = qved_qvstrcatText(s, Q(U"one "));
    ASSERT_EQ(s, &f.pub);
    s = qved_qvstrcatText(s, Q(U"two "));
    EXPECT_EQ(s, nullptr);
    // The string is already null here; these calls must neither touch the fake nor destroy it
    // again.
    s = qved_qvstrcatText(s, Q(U"three "));
    s = qved_qvstrqcatText(s, Q(U"'four'"));
    s = qved_qvstrcpyText(s, Q(U"five"));
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(f.destroys, 1);
    EXPECT_EQ(f.appends, 2) << "nothing runs after the failure";
    EXPECT_EQ(f.text, U"one ");
}

TEST_F(Builders, Replace)
{
    QVString *s = make(U"old text");
    EXPECT_EQ(qved_qvstrcpyTextL(s, Q(U"new"), 0), s);
    EXPECT_EQ(textOf(s), U"old text") << "length 0 keeps the old text";
    EXPECT_EQ(qved_qvstrcpyText(s, Q(U"new")), s);
    EXPECT_EQ(textOf(s), U"new");
    QVString *t = make(U"from t");
    EXPECT_EQ(qved_qvstrcpy(s, t), s);
    // A null source leaves the text alone, just as length 0 does above.
    EXPECT_EQ(qved_qvstrcpy(s, nullptr), s);
    EXPECT_EQ(textOf(s), U"from t");
    // Copying took over the characters and not the object, so both strings still have to be
    // destroyed.
    s->ops->Destroy(s);
    t->ops->Destroy(t);
}

TEST_F(Builders, StringsAndLists)
{
    QVString *s = qved_qvstrNew(env.vexa(), env.instancePool.pool);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 0);
    QVString *a = make(U"A");
    QVString *b = qved_qvstrdup(env.vexa(), env.instancePool.pool, a);
    b = qved_qvstrcatText(b, Q(U"B"));
    EXPECT_EQ(qved_qvstrcat(s, nullptr), s) << "a null source changes nothing";
    // The list ends at the null pointer, and the same string may appear in it twice.
    s = qved_qvstrcatVA(s, a, b, a, nullptr);
    // Here the arguments come in pairs of text and length: 2 takes "-x" from "-xy", and -1 takes
    // "z" up to its terminator.
    s = qved_qvstrcatTextLVA(s, Q(U"-xy"), 2, Q(U"z"), -1, nullptr);
    s = qved_qvstrqqcat(s, nullptr);
    s = qved_qvstrqcat(s, b);
    ASSERT_NE(s, nullptr);
    // "A", "AB" and "A" give "AABA", then "-x", "z" and finally "AB", which has no quotes to
    // double.
    EXPECT_EQ(textOf(s), U"AABA-xzAB");
    for (QVString *x : {s, a, b})
        x->ops->Destroy(x);
    EXPECT_EQ(env.instancePool.blocks(), 0u);
}

TEST_F(Builders, AppendInAnotherEncoding)
{
    QVString *s = make(U"x=");
    const char utf8[] = "caf\xc3\xa9 \xe2\x82\xac";
    // The length is in bytes of the source encoding, without the terminator: nine bytes here,
    // which become six characters.
    s = qved_qvceicatTextL(s, QV_CEI_UTF8, utf8, int(sizeof utf8 - 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(textOf(s), U"x=caf\u00e9 \u20ac");
    const char broken[] = "\xc3";
    EXPECT_EQ(qved_qvceicatTextL(s, QV_CEI_UTF8, broken, 1), nullptr)
        << "text the string cannot take destroys it";
    EXPECT_EQ(env.instancePool.blocks(), 0u);
}

TEST_F(Builders, ExhaustedPool)
{
    QVString *s = make(U"start");
    ASSERT_NE(s, nullptr);
    // Armed only after make(), so the first string gets its memory and the two calls below are the
    // ones that run short.
    qvkPoolFailAfter(env.instancePool.pool, 1);
    // Long enough that the append cannot fit into what the short string already has and must ask
    // the pool.
    std::u32string big(5000, U'x');
    EXPECT_EQ(qved_qvstrcatTextL(s, Q(big.c_str()), int(big.size())), nullptr);
    EXPECT_EQ(qved_qvstrNew(env.vexa(), env.instancePool.pool), nullptr);
    qvkPoolFailAfter(env.instancePool.pool, 0);
    EXPECT_EQ(env.instancePool.blocks(), 0u) << "the failed string was destroyed";
}

} // namespace
