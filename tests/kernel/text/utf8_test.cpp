// The one UTF-8 encoder and decoder: every length, the values UTF-8 cannot
// carry, the malformed sequences, and a round trip at the edges of each
// length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <qvkernel/kernel/utf8.h>

namespace {

std::string encoded(QVChar c)
{
    unsigned char b[4] = {};
    size_t n = qvUtf8Encode(c, b);
    return std::string(reinterpret_cast<const char *>(b), n);
}

TEST(Utf8Encode, WritesEachLengthAndReplacesWhatUtf8CannotCarry)
{
    struct Case {
        QVChar c;
        const char *bytes;
    } cases[] = {
        {0x00, ""}, {0x41, "A"},           {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},                   {0x7FF, "\xDF\xBF"},   {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},             {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // A surrogate or a value past U+10FFFF becomes U+FFFD.
        {0xD800, "\xEF\xBF\xBD"},             {0xDFFF, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case &k : cases) {
        std::string want = k.c == 0 ? std::string(1, '\0') : std::string(k.bytes);
        EXPECT_EQ(encoded(k.c), want) << std::hex << k.c;
    }
}

TEST(Utf8Encode, TheDecoderReadsBackEveryCodePointAtTheEdges)
{
    for (QVChar c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        unsigned char b[4];
        size_t n = qvUtf8Encode(c, b);
        QVChar back = 0xFFFFFFFF;
        EXPECT_EQ(qvUtf8Decode(b, n, &back), n) << std::hex << c;
        EXPECT_EQ(back, c);
    }
}

TEST(Utf8Decode, RefusesEveryMalformedSequence)
{
    const char *const malformed[] = {
        "\x80",             // a stray continuation byte
        "\xC0\x80",         // overlong forms
        "\xC1\xBF",         "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80", "\xFF",
        "\xE2\x82",         // cut short
        "\xE2\x28\xAC",     // a lead byte without its continuation
    };
    for (const char *m : malformed) {
        QVChar out = 0x1234;
        EXPECT_EQ(qvUtf8Decode(reinterpret_cast<const unsigned char *>(m), std::strlen(m), &out), 0u) << m;
        EXPECT_EQ(out, 0x1234u) << "left untouched";
    }
}

} // namespace
