// Value movers: collated fields order as their values do under a plain
// byte comparison (nulls lowest, descending reversed), copies keep value
// and indicator, and a mover refuses fields outside its records.
#include <gtest/gtest.h>

#include <qvkernel/tables/qvevp.h>

#include "test_extensions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The mover factory of the kernel's "qvevp" extension, loaded once.
QVEVPFactory *movers()
{
    // The static object is built on the first call and lives until the program ends, so it
    // outlasts the movers that the tests create and destroy.
    static yaldtest::LoadedExtension ext(QVEVP_EXT_NAME);
    return static_cast<QVEVPFactory *>(ext.interface(QVEVP_INTERFACE));
}

// A source row: an 8-byte value place at 0 and an 8-byte indicator at 16.
struct Src {
    // The eight bytes between value and indicator belong to no field. sizeof(Src) is also the
    // source record length given to the movers, so it has to follow any change of layout.
    uint8_t bytes[24];
};

// The indicator is given apart from the byte count, so a null is n = 0 with ind = -1, while
// ordinary text passes its length in both. The value place holds eight bytes; what the value
// doesn't fill stays zero.
Src rowOf(const void *value, size_t n, int64_t ind)
{
    Src s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.bytes, value, n);
    std::memcpy(s.bytes + 16, &ind, 8);
    return s;
}

// Builds a mover with a single collating field, in the order Create, Define, Done that must
// precede Move1. The caller destroys it and gets the key length in *width.
QVEVPMover *collator(uint32_t kind, uint32_t dataKind, uint64_t len, uint64_t *width, uint64_t extra = 0)
{
    QVEVPFactory *f = movers();
    // Starts out non-zero, so the check after Create shows that success was really written.
    QVStatus st = 1;
    QVEVPMover *m = f->ops->Create(f, nullptr, nullptr, &st);
    EXPECT_EQ(st, 0u);
    evpInstr in;
    std::memset(&in, 0, sizeof in);
    in.kind = kind;
    in.srcOffset = 0;
    in.srcLength = len;
    in.srcKind = in.tgtKind = dataKind;
    in.srcIndOffset = 16;
    in.srcIndCode = 8;
    // A key is one byte longer than the value, plus any extra the kind needs: 8 + 0 + 1 = 9 bytes
    // for an integer. tgtOffset stays 0 from the memset, so the key fills the target record
    // exactly.
    in.tgtLength = len + extra + 1;
    EXPECT_EQ(m->ops->Define(m, &in), 0u);
    evpParms d;
    std::memset(&d, 0, sizeof d);
    d.srcRecordLength = sizeof(Src);
    d.tgtRecordLength = len + extra + 1;
    EXPECT_EQ(m->ops->Done(m, &d), 0u);
    *width = len + extra + 1;
    return m;
}

// Moves one row and returns its key as a string that may contain zero bytes, so comparisons must
// go by width and not by a terminator.
std::string key(QVEVPMover *m, uint64_t width, const Src &s)
{
    std::string out(width, '\0');
    EXPECT_EQ(m->ops->Move1(m, &s, out.data(), 1), 1);
    return out;
}

// Each list is in ascending value order (null first); the keys must sort
// the same way, and reversed with a descending collation.
TEST(ValueMovers, CollatedKeysOrderAsTheirValues)
{
    std::vector<Src> ints, doubles, texts, wide, bytes;
    ints.push_back(rowOf("", 0, -1));
    // These values cross the sign and a byte boundary. On a little-endian machine 255 is stored as
    // ff 00 and 256 as 00 01, so comparing the stored bytes would put them the wrong way round.
    for (int64_t v : {INT64_MIN, (int64_t)-70000, (int64_t)-1, (int64_t)0, (int64_t)1, (int64_t)255, (int64_t)256, INT64_MAX})
        ints.push_back(rowOf(&v, 8, 8));
    doubles.push_back(rowOf("", 0, -88)); // a missing value sorts with the nulls
    // Zero appears once, because both zeros share a key and the strict comparison below would fail
    // on a pair of them.
    for (double v : {-1e300, -2.5, -0.0, 0.5, 1.0, 3e10})
        doubles.push_back(rowOf(&v, 8, 8));
    texts.push_back(rowOf("", 0, -1));
    // "a", "a " and "ab" check that a shorter text sorts before its extensions, even when the next
    // character is just a blank. The last entry starts with byte c3 and must follow "b", which
    // needs unsigned bytes.
    for (const char *t : {"", "A", "B", "a", "a ", "ab", "b", "\xC3\xA9"})
        texts.push_back(rowOf(t, std::strlen(t), (int64_t)std::strlen(t)));
    wide.push_back(rowOf("", 0, -1));
    // Lengths are in bytes, four to a character. U+0100 is stored as 00 01 00 00 on a
    // little-endian machine and would sort below U+0041 if copied as it stands.
    for (std::u32string t : {U"", U"A", U"a", U"\u00e9", U"\u0100", U"\U0001F600"})
        wide.push_back(rowOf(t.data(), 4 * t.size(), (int64_t)(4 * t.size())));
    // Binary values differing only by trailing zero bytes are apart, the
    // shorter first; a full place (8 bytes) still carries its length.
    bytes.push_back(rowOf("", 0, -1));
    // Values with zero bytes need an explicit length, because building a string from a plain
    // literal stops at the first zero.
    for (std::string b : {std::string(), std::string(1, '\0'), std::string(2, '\0'), std::string("\x01"),
                          std::string("\x01\0", 2), std::string("\x01\0\0", 3), std::string("\x01\x01"),
                          std::string("\x02"), std::string("\xff\xff\xff\xff\xff\xff\xff\xff")})
        bytes.push_back(rowOf(b.data(), b.size(), (int64_t)b.size()));
    struct Case {
        const char *name;
        std::vector<Src> *rows;
        uint32_t dataKind;
        uint64_t extra;
    } cases[] = {{"integers", &ints, QVEVP_KIND_INTEGER, 0}, {"doubles", &doubles, QVEVP_KIND_DOUBLE, 0},
                  {"texts", &texts, QVEVP_KIND_TEXT, 0}, {"UTF-32 texts", &wide, QVEVP_KIND_UTEXT, 0},
                  {"binary values", &bytes, QVEVP_KIND_BINARY, QVEVP_BINARY_LENGTH_BYTES(8)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t kind : {QVEVP_COLLATE_ASC, QVEVP_COLLATE_DESC}) {
            uint64_t w;
            QVEVPMover *m = collator(kind, c.dataKind, 8, &w, c.extra);
            std::vector<std::string> keys;
            for (const Src &s : *c.rows)
                keys.push_back(key(m, w, s));
            // Checking neighbours is enough, since byte order is transitive. The strict test also
            // fails if two different values share a key.
            for (size_t i = 1; i < keys.size(); i++) {
                int cmp = std::memcmp(keys[i - 1].data(), keys[i].data(), w);
                if (kind == QVEVP_COLLATE_ASC) {
                    EXPECT_LT(cmp, 0) << "row " << i;
                } else
                    EXPECT_GT(cmp, 0) << "row " << i;
            }
            m->ops->Destroy(m);
        }
    }
    // -0 and +0 are one key.
    uint64_t w;
    // The two zeros differ in their sign bit, so equal keys mean the collation settles them before
    // the bytes are written.
    QVEVPMover *m = collator(QVEVP_COLLATE_ASC, QVEVP_KIND_DOUBLE, 8, &w);
    double pz = 0.0, nz = -0.0;
    EXPECT_EQ(key(m, w, rowOf(&pz, 8, 8)), key(m, w, rowOf(&nz, 8, 8)));
    m->ops->Destroy(m);
}

TEST(ValueMovers, CopiesKeepValueAndIndicatorAndFieldsStayInTheirRecords)
{
    QVEVPFactory *f = movers();
    QVEVPMover *m = f->ops->Create(f, nullptr, nullptr, nullptr);
    evpInstr in;
    std::memset(&in, 0, sizeof in);
    in.kind = QVEVP_COPY;
    in.srcLength = 8;
    // Value offsets, kinds and tgtLength stay 0 from the memset; a copy takes its size from
    // srcLength.
    in.srcIndOffset = in.tgtIndOffset = 16;
    in.srcIndCode = in.tgtIndCode = 8;
    ASSERT_EQ(m->ops->Define(m, &in), 0u);
    evpParms d;
    std::memset(&d, 0, sizeof d);
    // The indicator covers bytes 16 to 23, so it needs a record of 24. The same mover accepts Done
    // again once the lengths are large enough.
    d.srcRecordLength = d.tgtRecordLength = 20;
    EXPECT_EQ(m->ops->Done(m, &d), QV_INVALID) << "the indicator ends past the record";
    d.srcRecordLength = d.tgtRecordLength = sizeof(Src);
    ASSERT_EQ(m->ops->Done(m, &d), 0u);
    int64_t v = -42;
    // The indicator says null, yet the eight value bytes are expected to be copied all the same.
    Src a = rowOf(&v, 8, -1), b;
    // The filler differs from the zeros in a's gap, so a copy that ran over bytes 8 to 15 would
    // show.
    std::memset(&b, 0x5a, sizeof b);
    ASSERT_EQ(m->ops->Move1(m, &a, &b, 1), 1);
    EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 8), 0);
    EXPECT_EQ(std::memcmp(a.bytes + 16, b.bytes + 16, 8), 0);
    EXPECT_EQ(b.bytes[8], 0x5a) << "bytes between fields are left alone";
    m->ops->Destroy(m);

    QVEVPMover *bad = f->ops->Create(f, nullptr, nullptr, nullptr);
    in.kind = 2;
    EXPECT_EQ(bad->ops->Define(bad, &in), QV_INVALID) << "no such instruction kind";
    in.kind = QVEVP_COLLATE_ASC;
    in.srcKind = QVEVP_KIND_INTEGER;
    in.srcLength = 3;
    EXPECT_EQ(bad->ops->Define(bad, &in), QV_INVALID) << "no 3-byte integers";
    // Move1 answers 1 for success and 0 for refusal, the reverse of Define and Done, where 0 is
    // success.
    EXPECT_EQ(bad->ops->Move1(bad, &a, &b, 1), 0) << "not done";
    bad->ops->Destroy(bad);
}

TEST(ValueMovers, CopiesOfManyFieldsMoveEveryRowByteForByte)
{
    // Fields side by side in both records, fields apart, fields in another
    // order, a later copy over an earlier one's bytes and a row's values and
    // indicators defined column by column: each row moves as its copies one
    // after the other would move it, every width alike.
    struct Field {
        // Offsets into one record. A src or srcInd equal to none switches off that half of the
        // field, and indCode is the indicator's width in bytes on both sides.
        uint64_t src, len, srcInd, indCode, tgt, tgtInd;
    };
    struct Case {
        const char *what;
        std::vector<Field> fields;
    };
    const uint64_t none = QVEVP_NO_INDICATOR;
    // The two overlapping cases use the same copies in opposite order. When the 8-byte copy to
    // offset 4 comes last, bytes 4 to 11 hold source bytes 32 to 39; when it comes first, the
    // 16-byte copy replaces them with source bytes 4 to 11.
    const Case cases[] = {
        {"side by side", {{0, 8, 8, 8, 0, 8}, {16, 4, 20, 4, 16, 20}, {24, 2, 26, 2, 24, 26}, {28, 1, 29, 1, 28, 29}}},
        {"apart and reordered", {{0, 8, 8, 8, 40, 32}, {16, 16, none, 0, 0, 0}, {32, 3, 36, 2, 20, 24}}},
        {"values only and indicators only", {{0, 5, none, 0, 3, 0}, {none, 0, 8, 8, 0, 48}, {40, 24, 16, 1, 10, 34}}},
        {"a later copy over an earlier", {{0, 16, 16, 8, 0, 16}, {32, 8, none, 0, 4, 0}}},
        {"a later copy from lower bytes over an earlier", {{32, 8, none, 0, 4, 0}, {0, 16, 16, 8, 0, 16}}},
        {"values in one run, one-byte indicators in another, column by column",
         {{0, 1, 48, 1, 0, 48}, {1, 1, 49, 1, 1, 49}, {8, 8, 50, 1, 8, 50}, {16, 24, 40, 8, 16, 40},
          {56, 1, 51, 1, 56, 51}}},
        {"the same runs moved elsewhere", {{0, 8, 48, 1, 8, 56}, {8, 8, 49, 1, 16, 57}, {16, 8, 50, 1, 24, 58}}},
    };
    // Every field has to end within this length on both sides; the 24-byte value at source offset
    // 40 ends exactly on it.
    constexpr uint64_t kLen = 64;
    constexpr int kRows = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QVEVPFactory *f = movers();
        QVEVPMover *m = f->ops->Create(f, nullptr, nullptr, nullptr);
        // Definition order is the order the copies must appear to run in, which the overlapping
        // cases depend on.
        for (const Field &fd : c.fields) {
            evpInstr in;
            std::memset(&in, 0, sizeof in);
            in.kind = QVEVP_COPY;
            in.srcOffset = fd.src;
            in.srcLength = fd.len;
            in.srcIndOffset = fd.srcInd;
            in.srcIndCode = in.tgtIndCode = static_cast<uint32_t>(fd.indCode);
            in.tgtOffset = fd.tgt;
            in.tgtIndOffset = fd.tgtInd;
            ASSERT_EQ(m->ops->Define(m, &in), 0u);
        }
        evpParms d;
        std::memset(&d, 0, sizeof d);
        d.srcRecordLength = d.tgtRecordLength = kLen;
        ASSERT_EQ(m->ops->Done(m, &d), 0u);
        // Both targets start with the same filler, so the final comparison also catches a write to
        // a byte that no field covers.
        std::vector<uint8_t> src(kLen * kRows), got(kLen * kRows, 0x5a), want(kLen * kRows, 0x5a);
        // Multiplying by an odd number modulo 256 keeps the 64 bytes of a row distinct, and
        // neighbouring rows differ, so a wrong offset or row step changes the result.
        for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i * 7 + 1);
        // The expected rows come from plain memmove calls, field by field, with no merging of
        // adjacent fields.
        for (int r = 0; r < kRows; r++)
            for (const Field &fd : c.fields) {
                const uint8_t *from = src.data() + r * kLen;
                uint8_t *to = want.data() + r * kLen;
                if (fd.src != none) std::memmove(to + fd.tgt, from + fd.src, fd.len);
                if (fd.srcInd != none && fd.indCode) std::memmove(to + fd.tgtInd, from + fd.srcInd, fd.indCode);
            }
        ASSERT_EQ(m->ops->Move1(m, src.data(), got.data(), kRows), 1);
        EXPECT_EQ(got, want);
        m->ops->Destroy(m);
    }
}

} // namespace
