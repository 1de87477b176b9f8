/*
 * Checks the kernel's printf-like Format, which writes QVChar text, against literal results. The
 * directive table goes through the kt::format helper, while the other tests call Format with a
 * va_list of their own to choose the capacity or the format length. In those calls a format length
 * of 0 means that the format runs to its terminator, and len receives the number of characters
 * written.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>

namespace {

using kt::format;

// %s takes QVChar text such as this, while %hs takes a narrow string.
const QVChar kWide[] = {'w', 'i', 'd', 'e', 0};

struct Case {
    const char *expected;
    // Filled while the table is being built, so all formatting is done before the first
    // comparison.
    std::string got;
};

TEST(Format, Directives)
{
    void *ptr = (void *)(uintptr_t)0x123456789abcdef0ull;
    // Stars take their values from the arguments: %*.*d with 5, 2 and 7 gives 07 padded to five
    // places. An unknown directive or a lone % at the end replaces the whole output with a status
    // text, so even the word "trailing" is lost.
    const Case cases[] = {
        {"42", format("%d", 42)},
        {"-7", format("%d", -7)},
        {"   42", format("%5d", 42)},
        {"42   |", format("%-5d|", 42)},
        {"00042", format("%05d", 42)},
        {"+42", format("%+d", 42)},
        {" 42", format("% d", 42)},
        {"007", format("%.3d", 7)},
        {"   07", format("%*.*d", 5, 2, 7)},
        {"4294967295", format("%u", 0xffffffffu)},
        {"ff FF 0xff", format("%x %X %#x", 255u, 255u, 255u)},
        {"0000beef", format("%08x", 0xbeefu)},
        {"-9223372036854775807", format("%lld", -9223372036854775807ll)},
        {"18446744073709551615", format("%llu", 18446744073709551615ull)},
        {"123456789abcdef", format("%llx", 0x123456789abcdefull)},
        {"1234567890123", format("%ld", 1234567890123l)},
        {"3.141593", format("%f", 3.14159265)},
        {"3.14", format("%.2f", 3.14159265)},
        {"  3.1", format("%5.1f", 3.14159265)},
        {"0.10000000000000001", format("%.17f", 0.1)},
        {"1e+20 1E+20", format("%g %G", 1e20, 1e20)},
        {"0.5", format("%g", 0.5)},
        {"wide", format("%s", kWide)},
        {"wi", format("%.2s", kWide)},
        {"  wide|", format("%6s|", kWide)},
        {"wide  |", format("%-6s|", kWide)},
        {"wid", format("%.*s", 3, kWide)},
        {"narrow", format("%hs", "narrow")},
        {"nar", format("%.*hs", 3, "narrow")},
        {"label          :x", format("%-15hs:x", "label")},
        {"(null)", format("%s", (const QVChar *)nullptr)},
        {"123456789ABCDEF0", format("%P", ptr)},
        {"123456789abcdef0", format("%p", ptr)},
        {"0x00000010", format("0x%08p", (void *)(uintptr_t)16)},
        {"100%", format("100%%")},
        {"a=1 b=two c=3.5", format("a=%d b=%hs c=%.1f", 1, "two", 3.5)},
        {"<status 0x803fc003>", format("%q", 1)},
        {"<status 0x803fc003>", format("trailing %")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Format, Utf8TextBecomesCodePoints)
{
    QVChar buf[16];
    size_t len = 0;
    std::vector<QVChar> f = kt::qv("%hs");
    // cap is the last named parameter, as va_start requires, and the values for the directives
    // follow it.
    auto call = [&](QVChar *out, size_t cap, ...) {
        va_list ap;
        va_start(ap, cap);
        QVStatus rc = kt::kernel()->Format(f.data(), 0, out, cap, &len, ap);
        va_end(ap);
        return rc;
    };
    // Five bytes of UTF-8 hold two characters, one of two bytes and one of three, so len is 2.
    ASSERT_EQ(call(buf, 16, "\xc3\xa9\xe2\x82\xac"), QV_OK);
    ASSERT_EQ(len, 2u);
    EXPECT_EQ(buf[0], 0xE9u);
    EXPECT_EQ(buf[1], 0x20ACu);
    // Malformed text becomes U+FFFD byte by byte: overlong forms,
    // surrogates, code points past U+10FFFF and cut sequences.
    struct Bad {
        const char *text;
        // The number of U+FFFD expected, one for each byte of text.
        size_t units;
    } bad[] = {{"\xc0\xaf", 2}, {"\xe0\x80\xaf", 3}, {"\xed\xa0\x80", 3}, {"\xf4\x90\x80\x80", 4},
               {"\xe2\x82", 2}, {"\x80", 1}};
    for (const Bad &b : bad) {
        // Malformed text is replaced and not reported: the status is still QV_OK.
        ASSERT_EQ(call(buf, 16, b.text), QV_OK);
        ASSERT_EQ(len, b.units) << b.text;
        for (size_t i = 0; i < len; i++)
            EXPECT_EQ(buf[i], 0xFFFDu) << i;
    }
}

TEST(Format, TruncatesToCapacityAndSaysSo)
{
    std::vector<QVChar> f = kt::qv("%hs");
    // The filler 9 shows a write past the capacity, and 99 shows whether len was set.
    QVChar buf[4] = {9, 9, 9, 9};
    size_t len = 99;
    auto call = [&](size_t cap, ...) {
        va_list ap;
        va_start(ap, cap);
        QVStatus rc = kt::kernel()->Format(f.data(), 0, buf, cap, &len, ap);
        va_end(ap);
        return rc;
    };
    EXPECT_EQ(call(3, "abcdef"), QV_TRUNCATED);
    // len is the number of characters written, not the 6 that the full text needs.
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(kt::narrow(buf, 3), "abc");
    EXPECT_EQ(buf[3], 9u); // nothing past the capacity
}

TEST(Format, FormatLengthBoundsTheFormat)
{
    std::vector<QVChar> f = kt::qv("ab%dcd");
    QVChar buf[16];
    size_t len = 0;
    auto call = [&](size_t fmtlen, ...) {
        va_list ap;
        va_start(ap, fmtlen);
        QVStatus rc = kt::kernel()->Format(f.data(), fmtlen, buf, 16, &len, ap);
        va_end(ap);
        return rc;
    };
    // Five characters of the format are "ab%dc", so the last d is left out and the argument 7
    // gives "ab7c".
    ASSERT_EQ(call(5, 7), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "ab7c");
}

} // namespace
