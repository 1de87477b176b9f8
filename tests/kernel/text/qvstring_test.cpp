// The string extension "qvstring": loading, growth, encodings and
// exhausted pools.
#include <gtest/gtest.h>

#include <string>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/kernel/qvstring.h>

namespace {

// Drives the string extension through its operation tables. The fixture loads the extension by
// name, asks it for the string factory and makes a pool, and the tests create strings from that
// factory in that pool. Text, length and status are checked after the calls, while the pool's
// block count shows whether a string gave its memory back. Each test destroys its strings before
// TearDown destroys the pool and then the extension.
const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

std::u32string textOf(const QVString *s)
{
    return std::u32string(reinterpret_cast<const char32_t *>(s->text), size_t(s->length));
}

class QVStringExt : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVHandle *h = qvkInit(nullptr);
        ext = h->ExtLoad(Q(U"QVString"), 8, nullptr);
        ASSERT_NE(ext, nullptr) << "found by name, without regard to case";
        uint64_t major = 0, minor = 0, rev = 0;
        ext->ops->Version(ext, &major, &minor, &rev);
        EXPECT_EQ(major, 2u);
        EXPECT_EQ(minor, 0u);
        factory = static_cast<QVStringFactory *>(ext->ops->Interface(ext, Q(U"QVString"), 8, nullptr));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(ext->ops->Interface(ext, Q(U"QVStringX"), 9, nullptr), nullptr);
        QVPoolParms parms = {};
        parms.name = "qvstring test";
        pool = h->PoolCreate(&parms);
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT stops SetUp early, so either pointer can still be null
        // here.
        if (pool)
            pool->ops->Destroy(pool);
        if (ext)
            ext->ops->Destroy(ext);
    }
    uint64_t blocks()
    {
        uint64_t n = 0;
        qvkPoolStats(pool, &n, nullptr);
        return n;
    }
    QVExtension *ext = nullptr;
    QVStringFactory *factory = nullptr;
    QVPool *pool = nullptr;
};

TEST_F(QVStringExt, CreateAppendReplaceDestroy)
{
    // The length bounds the input, not the terminator: 2 of the 3 characters are taken, giving
    // "ab".
    QVString *s = factory->ops->Create(factory, pool, Q(U"abc"), 2, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(textOf(s), U"ab");
    EXPECT_EQ(s->text[s->length], 0u) << "kept terminated";
    std::u32string big(3000, U'z');
    ASSERT_EQ(s->ops->Append(s, big.data(), int64_t(big.size()), QV_CEI_UTF32), QV_OK);
    EXPECT_EQ(s->length, 3002);
    EXPECT_EQ(s->text[3002], 0u);
    // The size counts bytes for UTF-8 but characters for UTF-32: these 3 bytes decode to 2
    // characters.
    ASSERT_EQ(s->ops->Replace(s, "x\xc3\xa9", 3, QV_CEI_UTF8), QV_OK);
    EXPECT_EQ(textOf(s), U"x\u00e9");
    // Null text is accepted only with length 0, where it empties the string; null with length 3 is
    // refused as invalid.
    ASSERT_EQ(s->ops->Replace(s, nullptr, 0, QV_CEI_UTF32), QV_OK);
    EXPECT_EQ(s->length, 0);
    s->ops->Destroy(s);
    EXPECT_EQ(blocks(), 0u);
}

TEST_F(QVStringExt, RefusedTextLeavesTheString)
{
    QVString *s = factory->ops->Create(factory, pool, nullptr, 0, 1024);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 0);
    ASSERT_EQ(s->ops->Append(s, Q(U"keep"), 4, QV_CEI_UTF32), QV_OK);
    // Two sequences cut short, a stray continuation byte and a byte UTF-8 never uses.
    const char *bad[] = {"\xc3", "\xe2\x82", "\x80", "\xff"};
    for (const char *b : bad)
        EXPECT_EQ(s->ops->Append(s, b, int64_t(std::char_traits<char>::length(b)), QV_CEI_UTF8),
                  QV_INVALID);
    EXPECT_EQ(s->ops->Append(s, "a", 1, 62), QV_NOTSUP);
    EXPECT_EQ(s->ops->Append(s, nullptr, 3, QV_CEI_UTF32), QV_INVALID);
    EXPECT_EQ(textOf(s), U"keep");
    s->ops->Destroy(s);
}

TEST_F(QVStringExt, ExhaustedPool)
{
    qvkPoolFailAfter(pool, 1);
    EXPECT_EQ(factory->ops->Create(factory, pool, Q(U"a"), 1, 0), nullptr);
    // With 2 the first allocation succeeds and the next fails, so Create has something to free; 0
    // lets creation succeed again.
    qvkPoolFailAfter(pool, 2);
    EXPECT_EQ(factory->ops->Create(factory, pool, Q(U"a"), 1, 0), nullptr);
    EXPECT_EQ(blocks(), 0u) << "a half-made string is freed";
    qvkPoolFailAfter(pool, 0);
    QVString *s = factory->ops->Create(factory, pool, Q(U"a"), 1, 0);
    ASSERT_NE(s, nullptr);
    qvkPoolFailAfter(pool, 1);
    std::u32string big(100, U'q');
    EXPECT_EQ(s->ops->Append(s, big.data(), 100, QV_CEI_UTF32), QV_NOMEM);
    EXPECT_EQ(textOf(s), U"a") << "unchanged";
    qvkPoolFailAfter(pool, 0);
    s->ops->Destroy(s);
    EXPECT_EQ(blocks(), 0u);
}

} // namespace
