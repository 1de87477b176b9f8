// Stored programs: the base32 text of their cells and the checksum of a
// row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/store/stored_format.h"

namespace {

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Decodes text; nullopt-like: ok false on failure.
bool decode(const std::string &text, std::string *out, uint64_t cap = 64)
{
    std::vector<uint8_t> buf(cap + 1, 0);
    uint64_t n = 0;
    auto in = bytes(text);
    if (!qvedBase32UTFToBinary(in.data(), in.size(), int64_t(in.size()), buf.data(), cap, &n))
        return false;
    out->assign(reinterpret_cast<const char *>(buf.data()), size_t(n));
    return true;
}

std::string encode(const std::string &plain)
{
    std::vector<QVChar> out(size_t(qved_base32Length(int64_t(plain.size()))));
    qved_base32Encode(reinterpret_cast<const uint8_t *>(plain.data()), int64_t(plain.size()), out.data());
    return std::string(out.begin(), out.end());
}

TEST(StoredFormat, Rfc4648VectorsRoundTrip)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},           {"f", "MY======"},         {"fo", "MZXQ===="},         {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI======"},
    };
    for (const auto &[plain, text] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(encode(plain), text);
        if (*text) {
            std::string back;
            ASSERT_TRUE(decode(text, &back));
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(StoredFormat, MalformedBase32Fails)
{
    std::string out;
    const char *bad[] = {"MZXW6YT",   // unpadded, not a multiple of 8
                         "MZXW6YQ",   // 7 characters, no padding
                         "MZ=====",   // a padding count that means nothing
                         "mzxw6ytb",  // characters outside the alphabet
                         "MZXW6YT1",  // 1 is not in it
                         "MZXW6YTB========"}; // padding after a full group
    for (const char *t : bad) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(decode(t, &out));
    }
    EXPECT_FALSE(decode("MZXW6YTB", &out, 4)) << "more bytes than the buffer holds";
    EXPECT_TRUE(decode("========", &out));
    EXPECT_EQ(out, "");
    uint64_t n = 0;
    uint8_t b[8];
    EXPECT_FALSE(qvedBase32UTFToBinary(reinterpret_cast<const uint8_t *>("MY======"), 0, 8, b, 8, &n));
    EXPECT_FALSE(qvedBase32UTFToBinary(reinterpret_cast<const uint8_t *>("MY======"), 8, 0, b, 8, &n));
}

TEST(StoredFormat, ChecksumOfBlanksAndOfAlphabet)
{
    std::vector<QVChar> cell(200, ' ');
    double h = 1;
    for (int i = 0; i < 200; i++)
        h = std::fmod(h * 37 - 1, 68719476619.0);
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 200, 1.0), h);
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 0, 7.0), 7.0);
    cell[0] = 'B'; // position 1
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 1, 2.0), 2.0 * 37 + 1);
    EXPECT_NE(VEXAMakeCheckSum(cell.data(), 200, 1.0), h);
}

// The cipher and the stored forms on one instance.

} // namespace
