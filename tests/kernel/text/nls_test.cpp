// The kernel's NLS object: case mapping, classes, encodings, transcoders,
// string managers and the number service of "en_US".
#include <qvkernel/kernel/nls.h>

#include "kernel_test_util.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Looks up the kernel's NLS object, which the tests use without destroying. EXPECT_NE is used
// because the ASSERT macros return without a value and so do not compile in a function that
// returns one.
QVNls *nls() {
    QVNls *n = static_cast<QVNls *>(kt::kernel()->Service(QVNLS_SERVICE));
    EXPECT_NE(n, nullptr);
    return n;
}

using Text = std::u32string;

// The raw bytes of UTF-32 text in the machine's own byte order, four for each character. This is
// the form in which the tests hand QVChar text to a transcoder and compare what comes back.
std::string bytes_of(const Text &t) {
    return std::string(reinterpret_cast<const char *>(t.data()), t.size() * 4);
}

struct Result {
    QVStatus rc;
    std::string out;
};

// Runs one whole conversion with room for cap bytes. Eight guard bytes behind the room reveal a
// write past it, and the odd start value of n reveals, for small rooms, a call that never set the
// length. The result holds only the bytes reported as written.
Result transcode(QVNlsTranscoder *t, const std::string &in, size_t cap) {
    std::string out(cap + 8, '\x5a');
    size_t n = 12345;
    QVStatus rc = t->ops->Transcode(t, in.data(), in.size(), out.data(), cap, &n);
    EXPECT_LE(n, cap);
    EXPECT_EQ(out.substr(cap), std::string(8, '\x5a')) << "wrote past the room";
    return {rc, out.substr(0, n)};
}

TEST(Nls, CaseMappingOfTheCurrentDatabase) {
    QVNls *n = nls();
    EXPECT_EQ(n->ops->ToUpper(n, 'a', 1), QVChar('A'));
    EXPECT_EQ(n->ops->ToLower(n, 'A', 1), QVChar('a'));
    EXPECT_EQ(n->ops->ToUpper(n, 0x131, 1), QVChar('I'));
    EXPECT_EQ(n->ops->ToUpper(n, 0xb5, 1), 0x39cu);
    EXPECT_EQ(n->ops->ToUpper(n, 0xdf, 1), 0xdfu); // no one-to-one form
    EXPECT_EQ(n->ops->ToLower(n, 0x10400, 1), 0x10428u);
    // A value past U+10FFFF is no character and comes back unchanged.
    EXPECT_EQ(n->ops->ToUpper(n, 0x110000, 1), 0x110000u);
}

TEST(Nls, UnicodeDatabaseClasses) {
    QVNls *n = nls();
    EXPECT_EQ(n->ops->ExtLoad(n, "nosuchext", 9), nullptr);
    auto *udb = static_cast<QVNlsUdb *>(n->ops->ExtLoad(n, "QVNLSUDB", 8));
    ASSERT_NE(udb, nullptr);
    // Loading the extension again returns the same object, so nothing is created for each caller.
    EXPECT_EQ(udb, n->ops->ExtLoad(n, QVNLS_UDB_NAME, 8));
    struct Row {
        QVChar c;
        uint32_t cls;
    } rows[] = {{'A', QVNLS_CL_LU},    {0xe4, QVNLS_CL_LL},    {0x1c5, QVNLS_CL_LT},   {0x2b0, QVNLS_CL_LM},
                {0x5d0, QVNLS_CL_LO},  {0x300, QVNLS_CL_MN},   {0x660, QVNLS_CL_ND},   {0x2160, QVNLS_CL_NL},
                {0xb2, QVNLS_CL_NO},   {0x3000, QVNLS_CL_ZS},  {0x2028, QVNLS_CL_ZL},  {0x2029, QVNLS_CL_ZP},
                {0x85, QVNLS_CL_CC},   {0x200b, QVNLS_CL_CF},  {0xd800, QVNLS_CL_CS},  {0xe000, QVNLS_CL_CO},
                {0x378, QVNLS_CL_CN},  {'_', QVNLS_CL_PC},     {0x2014, QVNLS_CL_PD},  {0x300c, QVNLS_CL_PS},
                {0x300d, QVNLS_CL_PE}, {0xab, QVNLS_CL_PI},    {0xbb, QVNLS_CL_PF},    {0xbf, QVNLS_CL_PO},
                {0x2200, QVNLS_CL_SM}, {0x20ac, QVNLS_CL_SC},  {0xa8, QVNLS_CL_SK},    {0x1f600, QVNLS_CL_SO},
                {0x110000, QVNLS_CL_CN}};
    // The rows include values that are not ordinary characters: a surrogate has a class of its
    // own, while an unassigned code point and one past U+10FFFF both count as unassigned.
    for (const Row &r : rows) {
        EXPECT_EQ(udb->ops->Classes(n, r.c), r.cls) << std::hex << r.c;
        // ClassTest takes a mask of classes. An extra bit does no harm as long as the character's
        // own class is in the mask, and without that class the answer is 0 whatever else is set.
        EXPECT_EQ(udb->ops->ClassTest(n, r.c, r.cls | 0x40000000u), 1);
        EXPECT_EQ(udb->ops->ClassTest(n, r.c, ~r.cls), 0);
    }
}

TEST(Nls, EncodingTable) {
    QVNls *n = nls();
    struct Row {
        QVNlsCei cei;
        // A width of 0 marks UTF-8, whose characters vary in length; UTF-32 has 4 and the
        // single-byte encodings 1. The blank is 0x40 in EBCDIC and 0x20 in the others.
        uint8_t blank, width;
    } rows[] = {{20, 0x20, 0}, {27, 0x20, 4}, {28, 0x20, 1}, {29, 0x20, 1}, {62, 0x20, 1}, {80, 0x40, 1}};
    for (const Row &r : rows) {
        const QVNlsEncProps *p = nullptr;
        ASSERT_EQ(n->ops->EncodingProperties(n, r.cei, &p), QV_OK) << r.cei;
        ASSERT_NE(p, nullptr);
        // Blank and width are read at the fixed byte offsets 12 and 20 instead of by member name,
        // so this test fails if the layout of the structure changes.
        const unsigned char *raw = reinterpret_cast<const unsigned char *>(p);
        EXPECT_EQ(raw[12], r.blank) << r.cei;
        EXPECT_EQ(raw[20], r.width) << r.cei;
        EXPECT_EQ(p->cei, r.cei);
        QVNls *same = nullptr;
        // One NLS object serves all these encodings, so the lookup gives back the object it was
        // called on.
        EXPECT_EQ(n->ops->ForEncoding(n, r.cei, &same), QV_OK);
        EXPECT_EQ(same, n);
        // Every known encoding has a converter both ways.
        QVNlsTranscoder *t = n->ops->TranscoderCreate(n, 27, r.cei, nullptr, nullptr);
        ASSERT_NE(t, nullptr) << r.cei;
        t->ops->Destroy(t);
    }
    // p starts as an address that is not null and is never read through; the null found afterwards
    // proves that the failing call cleared it.
    const QVNlsEncProps *p = reinterpret_cast<const QVNlsEncProps *>(&rows[0]);
    EXPECT_EQ(n->ops->EncodingProperties(n, 249, &p), QV_NOTFOUND);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n->ops->TranscoderCreate(n, 27, 249, nullptr, nullptr), nullptr);
    EXPECT_EQ(n->ops->TranscoderCreate(n, 5, 27, nullptr, nullptr), nullptr);
    EXPECT_EQ(n->ops->FromQVChar(n, 249), nullptr);
    EXPECT_EQ(n->ops->ToQVChar(n, -1), nullptr);

    // No conversion is needed between equal encodings, from encoding 0, or from ASCII (62) to an
    // encoding that contains it, such as UTF-8 (20) or Windows-1252 (29). EBCDIC places the
    // letters elsewhere and UTF-32 uses four bytes, so ASCII has to be converted for both.
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 20, 20, 0), 0);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 0, 20, 0), 0);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 62, 20, 0), 0);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 62, 29, 0), 0);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 62, 80, 0), 1);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 62, 27, 0), 1);
    // The relation is not symmetric: ASCII bytes are valid UTF-8, but UTF-8 text can hold
    // characters that ASCII lacks.
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 20, 62, 0), 1);
    EXPECT_EQ(n->ops->NeedsTranscoding(n, 27, 20, 0), 1);
}

TEST(Nls, EncodingsByNameAndAlias) {
    QVNls *n = nls();
    struct Case {
        const char *name;
        QVNlsCei cei;
    } known[] = {{"UTF-8", QVNLS_CEI_UTF8},       {"utf8", QVNLS_CEI_UTF8},
                 {"ISO-8859-1", QVNLS_CEI_LATIN1}, {"latin1", QVNLS_CEI_LATIN1},
                 {"L1", QVNLS_CEI_LATIN1},         {"windows-1252", QVNLS_CEI_WLATIN1},
                 {"us-ascii", QVNLS_CEI_ASCII},    {"ibm-37", QVNLS_CEI_EBCDIC}};
    // Upper and lower case spellings, names with and without a hyphen, and short aliases such as
    // L1 lead to the same identifiers.
    for (const Case &k : known) {
        QVNlsCei cei = -1;
        EXPECT_EQ(n->ops->EncodingByName(n, k.name, strlen(k.name), &cei), QV_OK) << k.name;
        EXPECT_EQ(cei, k.cei) << k.name;
    }
    for (const char *bad : {"latin-one", "", "utf-9", "shift_jis"}) {
        // Starts at -1 in each round so that no result is carried over from the name before.
        QVNlsCei cei = -1;
        EXPECT_EQ(n->ops->EncodingByName(n, bad, strlen(bad), &cei), QV_NOTFOUND) << bad;
    }
    // The length bounds the name: "utf8x" cut to four is "utf8".
    QVNlsCei cei = -1;
    EXPECT_EQ(n->ops->EncodingByName(n, "utf8x", 4, &cei), QV_OK);
    EXPECT_EQ(cei, QVNLS_CEI_UTF8);
}

TEST(Nls, RoundTripsThroughEveryEncoding) {
    QVNls *n = nls();
    struct Row {
        QVNlsCei cei;
        Text text;
        std::string bytes; // the encoded form, when checked
    } rows[] = {
        {20, U"", ""},
        {20, U"a", "a"},
        {20, U"a\u00e9\u20ac\U0001F600", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {27, U"a\u00e9\U0001F600", bytes_of(U"a\u00e9\U0001F600")},
        {28, U"caf\u00e9 \u00ff", "caf\xe9 \xff"},
        {29, U"\u20ac\u201c", "\x80\x93"},
        {62, U"int x = 1;", "int x = 1;"},
        {80, U"A a0 ", "\xc1\x40\x81\xf0\x40"},
    };
    for (const Row &r : rows) {
        // These two calls return transcoders that the kernel keeps and shares, so the test does
        // not destroy them.
        QVNlsTranscoder *to = n->ops->FromQVChar(n, r.cei), *from = n->ops->ToQVChar(n, r.cei);
        ASSERT_NE(to, nullptr);
        ASSERT_NE(from, nullptr);
        Result enc = transcode(to, bytes_of(r.text), 64);
        EXPECT_EQ(enc.rc, QV_OK) << r.cei;
        EXPECT_EQ(enc.out, r.bytes) << r.cei;
        // Decodes the bytes just produced, not the expected ones, so the pair must agree with each
        // other as well as with the table.
        Result dec = transcode(from, enc.out, 256);
        EXPECT_EQ(dec.rc, QV_OK) << r.cei;
        EXPECT_EQ(dec.out, bytes_of(r.text)) << r.cei;
        size_t estimate = 0;
        // The estimate works from lengths alone, hence the null data pointer, and must never be
        // too small. The row with four characters takes 16 bytes as UTF-32 and 10 as UTF-8, so the
        // estimates must reach at least 10 one way and 16 the other.
        EXPECT_EQ(n->ops->ByteEstimate(n, 27, nullptr, r.text.size() * 4, r.cei, &estimate), QV_OK);
        EXPECT_GE(estimate, enc.out.size());
        EXPECT_EQ(n->ops->ByteEstimate(n, r.cei, nullptr, enc.out.size(), 27, &estimate), QV_OK);
        EXPECT_GE(estimate, dec.out.size());
    }
}

TEST(Nls, QVCharTextCarriesNoByteOrderMark) {
    QVNls *n = nls();
    // Two input characters must give exactly eight bytes; a byte order mark in front would make it
    // twelve.
    Result r = transcode(n->ops->ToQVChar(n, 20), "ab", 64);
    EXPECT_EQ(r.out, bytes_of(U"ab"));
    QVNlsTranscoder *t = n->ops->TranscoderCreate(n, 20, 27, nullptr, nullptr);
    r = transcode(t, "\xef\xbb\xbfx", 64); // a mark in the input is a character like any other
    EXPECT_EQ(r.out, bytes_of(U"\ufeffx"));
    // A transcoder from TranscoderCreate belongs to the caller and has to be destroyed, unlike the
    // shared ones from ToQVChar and FromQVChar.
    t->ops->Destroy(t);
}

TEST(Nls, TruncationKeepsWholeCharacters) {
    QVNls *n = nls();
    Text text = U"a\u00e9\u20ac\U0001F600"; // 1, 2, 3 and 4 bytes in UTF-8
    std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    // The byte offsets in the UTF-8 form at which a character ends, with 0 for an empty result.
    const size_t boundaries[] = {0, 1, 3, 6, 10};
    QVNlsTranscoder *to8 = n->ops->FromQVChar(n, 20);
    // Tries each room from nothing to one byte more than needed. With a cap of 5, the largest
    // boundary that fits is 3: the three-byte euro would end at 6, so it is left out whole and the
    // status says truncated.
    for (size_t cap = 0; cap <= 11; cap++) {
        size_t want = 0;
        for (size_t b : boundaries)
            if (b <= cap) want = b;
        Result r = transcode(to8, bytes_of(text), cap);
        EXPECT_EQ(r.out, utf8.substr(0, want)) << cap;
        EXPECT_EQ(r.rc, want == 10 ? QV_OK : QVNLS_TRUNCATED) << cap;
    }
    QVNlsTranscoder *from8 = n->ops->ToQVChar(n, 20);
    for (size_t cap = 0; cap <= 17; cap++) {
        Result r = transcode(from8, utf8, cap);
        // UTF-32 output can end only at multiples of four bytes: a cap of 7 holds one character,
        // and from 16 on all four fit.
        size_t whole = cap / 4 < 4 ? cap / 4 : 4;
        EXPECT_EQ(r.out, bytes_of(text.substr(0, whole))) << cap;
        EXPECT_EQ(r.rc, whole == 4 ? QV_OK : QVNLS_TRUNCATED) << cap;
    }
    // Into a single-byte encoding, and from UTF-32 into UTF-32.
    Result r = transcode(n->ops->FromQVChar(n, 80), bytes_of(U"abc"), 2);
    EXPECT_EQ(r.out, "\x81\x82");
    EXPECT_EQ(r.rc, QVNLS_TRUNCATED);
    // Seven bytes hold one UTF-32 character and three bytes of the next, which must not be
    // started.
    r = transcode(n->ops->FromQVChar(n, 27), bytes_of(U"\U0001F600b"), 7);
    EXPECT_EQ(r.out, bytes_of(U"\U0001F600"));
    EXPECT_EQ(r.rc, QVNLS_TRUNCATED);
}

TEST(Nls, UnmappableAndMalformedText) {
    QVNls *n = nls();
    // Latin-1 has no euro sign. One question mark stands for the whole character, conversion goes
    // on with the y, and the status tells the caller that something was lost.
    Result r = transcode(n->ops->FromQVChar(n, 28), bytes_of(U"x\u20acy"), 16);
    EXPECT_EQ(r.rc, QVNLS_SUBSTITUTED);
    EXPECT_EQ(r.out, "x?y");
    r = transcode(n->ops->FromQVChar(n, 62), bytes_of(U"\u00e4"), 16);
    EXPECT_EQ(r.rc, QVNLS_SUBSTITUTED);
    EXPECT_EQ(r.out, "?");
    r = transcode(n->ops->FromQVChar(n, 80), bytes_of(U"\u20ac"), 16);
    EXPECT_EQ(r.rc, QVNLS_SUBSTITUTED);
    EXPECT_EQ(r.out, "\x6f"); // '?' in EBCDIC
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and b
    // is one of them.
    r = transcode(n->ops->ToQVChar(n, 20), "a\xff" "b", 64);
    EXPECT_EQ(r.rc, QVNLS_MALFORMED);
    EXPECT_EQ(r.out, bytes_of(U"a\ufffdb"));
    // Transcode treats its input as complete, so a character cut off at the end is malformed.
    // Stream answers the same situation with QVNLS_INCOMPLETE.
    r = transcode(n->ops->ToQVChar(n, 20), "a\xe2\x82", 64); // cut inside a character
    EXPECT_EQ(r.rc, QVNLS_MALFORMED);
    // A lone surrogate and a value past U+10FFFF are valid 32-bit units but not characters; each
    // becomes U+FFFD, which is EF BF BD in UTF-8.
    QVChar bad[2] = {0xd800, 0x110000};
    r = transcode(n->ops->FromQVChar(n, 20), std::string(reinterpret_cast<char *>(bad), 8), 64);
    EXPECT_EQ(r.rc, QVNLS_MALFORMED);
    EXPECT_EQ(r.out, "\xef\xbf\xbd\xef\xbf\xbd");
    // The length 5 is given explicitly because the text contains zero bytes. Five is not a
    // multiple of four, so the last byte cannot form a character.
    r = transcode(n->ops->ToQVChar(n, 27), std::string("ab\0\0c", 5), 64); // a stray byte
    EXPECT_EQ(r.rc, QVNLS_MALFORMED);
}

TEST(Nls, StreamLeavesAPartialCharacterForTheNextChunk) {
    QVNls *n = nls();
    QVNlsTranscoder *t = n->ops->TranscoderCreate(n, 20, 27, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    std::string utf8 = "ab\xe2\x82\xac";
    QVNlsStreamState st{};
    QVChar out[8];
    size_t written = 0;
    // The four bytes are a, b and the first two of the three bytes of the euro. Only the two whole
    // characters are converted, giving eight bytes of output.
    EXPECT_EQ(t->ops->Stream(t, utf8.data(), 4, out, sizeof out, &written, &st), QVNLS_INCOMPLETE);
    EXPECT_EQ(written, 8u);
    // The cut bytes are not kept by the transcoder: the caller has to present them again, starting
    // at consumed.
    EXPECT_EQ(st.consumed, 2u);
    EXPECT_EQ(t->ops->Stream(t, utf8.data() + 2, 3, out, sizeof out, &written, &st), QV_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(out[0], 0x20acu);
    // consumed counts from the start of each call and does not add up over the stream.
    EXPECT_EQ(st.consumed, 3u);
    // A full output reports how far the input went.
    EXPECT_EQ(t->ops->Stream(t, utf8.data(), 5, out, 4, &written, &st), QVNLS_TRUNCATED);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(st.consumed, 1u);
    t->ops->Destroy(t);

    QVNlsTranscoder *to8 = n->ops->TranscoderCreate(n, 27, 20, nullptr, nullptr);
    Text text = U"\u00e9\u00e9";
    std::string in = bytes_of(text);
    char o8[8];
    // Six bytes are one and a half UTF-32 characters, so one is converted and the remaining two
    // bytes stay unconsumed.
    EXPECT_EQ(to8->ops->Stream(to8, in.data(), 6, o8, sizeof o8, &written, &st), QVNLS_INCOMPLETE);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(st.consumed, 4u);
    // Here the input is whole but the room is short: the second character needs two bytes and only
    // one is left.
    EXPECT_EQ(to8->ops->Stream(to8, in.data(), 8, o8, 3, &written, &st), QVNLS_TRUNCATED);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(st.consumed, 4u);
    to8->ops->Destroy(to8);
}

// QVChar text far longer than the transcoder's pivot goes through it in
// slices: the bytes, a cut in the middle and a malformed character near the
// end come out as they do for each character on its own.
TEST(Nls, LongQVCharTextComesOutWhole) {
    QVNls *n = nls();
    const Text pieces[] = {U"a", U"\u00e9", U"\u20ac", U"\U0001F600", U"z"};
    Text text;
    // The term i / 3 stretches the repeat from 5 to 15 characters, so characters of different
    // widths meet in more combinations.
    for (size_t i = 0; i < 140000; i++) text += pieces[(i * 7 + i / 3) % 5];
    for (QVNlsCei cei : {QVNlsCei(20), QVNlsCei(27), QVNlsCei(28), QVNlsCei(80)}) {
        QVNlsTranscoder *t = n->ops->FromQVChar(n, cei);
        ASSERT_NE(t, nullptr);
        std::string expected;
        std::vector<size_t> ends; // the output length after each character
        for (char32_t ch : text) {
            // Converting each character alone gives the reference result, which does not depend on
            // how long text is cut into slices.
            Result one = transcode(t, bytes_of(Text(1, ch)), 16);
            expected += one.out;
            ends.push_back(expected.size());
        }
        Result whole = transcode(t, bytes_of(text), expected.size() + 16);
        EXPECT_EQ(whole.out, expected) << cei;
        // A room that ends inside a character past the first slices.
        size_t k = 100001;
        while (ends[k] == ends[k - 1]) k++;
        // One byte less than the output up to and including character k, so that character no
        // longer fits while the k characters before it do.
        size_t cap = ends[k] - 1;
        size_t keep = k;
        while (keep > 0 && ends[keep - 1] > cap) keep--;
        QVNlsStreamState st{};
        std::string out(cap, '\0');
        size_t written = 0;
        std::string in = bytes_of(text);
        // Latin-1 and EBCDIC stand '?' for the euro and the emoji: the
        // substitution is what they report.
        QVStatus want = cei == 20 || cei == 27 ? QVNLS_TRUNCATED : QVNLS_SUBSTITUTED;
        EXPECT_EQ(t->ops->Stream(t, in.data(), in.size(), out.data(), cap, &written, &st), want) << cei;
        size_t cut = keep ? ends[keep - 1] : 0;
        EXPECT_EQ(written, cut) << cei;
        EXPECT_EQ(out.substr(0, written), expected.substr(0, cut)) << cei;
        // The input is UTF-32, so each character kept accounts for four consumed bytes.
        EXPECT_EQ(st.consumed, keep * 4) << cei;
    }
    Text bad = text;
    // A surrogate this far into the text has to be noticed although the slices before it were
    // converted without trouble.
    bad[135000] = 0xd800;
    // Four bytes for each character is the most that UTF-8 can need, so the result cannot be
    // truncated.
    Result r = transcode(n->ops->FromQVChar(n, 20), bytes_of(bad), bad.size() * 4);
    EXPECT_EQ(r.rc, QVNLS_MALFORMED);
    EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos);
}

TEST(Nls, SharedTranscodersServeConcurrentCallers) {
    QVNls *n = nls();
    QVNlsTranscoder *t = n->ops->FromQVChar(n, 20);
    EXPECT_EQ(t, n->ops->FromQVChar(n, 20));
    t->ops->Destroy(t); // kept by the kernel: no effect
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&, i] {
            Text text(200, char32_t(0xe0 + i));
            // Each thread repeats a character of its own, U+00E0 plus i. In UTF-8 that is C3
            // followed by A0 plus i, so 200 characters make 400 bytes and the second byte tells
            // whose text it is.
            std::string in = bytes_of(text), out(400, 0);
            for (int k = 0; k < 200; k++) {
                size_t len = 0;
                QVStatus rc = t->ops->Transcode(t, in.data(), in.size(), out.data(), out.size(), &len);
                // Each thread writes only its own element, so the counters need no lock; they are
                // read after the join.
                ok[i] += rc == QV_OK && len == 400 && out[1] == char(0xa0 + i);
            }
        });
    for (auto &th : threads) th.join();
    for (int i = 0; i < 4; i++) EXPECT_EQ(ok[i], 200);
}

TEST(Nls, StringManagers) {
    QVNls *n = nls();
    // A string manager is bound to one encoding, which decides what a blank is and where
    // characters end. The lengths it takes and returns are in bytes.
    QVNlsStringMgr *e = n->ops->StringMgrCreate(n, 80, 0), *w = n->ops->StringMgrCreate(n, 27, 0),
                   *u = n->ops->StringMgrCreate(n, 20, 0);
    ASSERT_TRUE(e && w && u);
    EXPECT_EQ(n->ops->StringMgrCreate(n, 249, 0), nullptr);
    char buf[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    // Pads only the four bytes in the middle; the x on each side shows that neither neighbour was
    // touched.
    EXPECT_EQ(e->ops->BlankPad(e, buf + 1, 4, 0), QV_OK);
    EXPECT_EQ(std::string(buf, 6), "x\x40\x40\x40\x40x");
    EXPECT_EQ(e->ops->IsBlank(e, buf + 1, 4, 0), 1);
    EXPECT_EQ(e->ops->IsBlank(e, buf, 4, 0), 0);
    // An empty range counts as blank.
    EXPECT_EQ(e->ops->IsBlank(e, buf, 0, 0), 1);
    // The five bytes are an x and four blanks, so one byte remains.
    EXPECT_EQ(e->ops->TrimmedLength(e, buf, 5, 0), 1u);
    QVChar wide[3] = {1, 1, 1};
    // Eight bytes are two characters here, filled with the 32-bit blank. The trimmed length below
    // is 4 because one character that is not blank stands before them.
    EXPECT_EQ(w->ops->BlankPad(w, wide + 1, 8, 0), QV_OK);
    EXPECT_EQ(wide[1], 0x20u);
    EXPECT_EQ(wide[2], 0x20u);
    EXPECT_EQ(w->ops->TrimmedLength(w, wide, 12, 0), 4u);
    std::string utf8 = "a\xc3\xa9\xe2\x82\xac ";
    EXPECT_EQ(u->ops->CharBytes(u, utf8.data(), utf8.size(), 0), 0u);
    // CharBytes gives the bytes taken by the first so many characters: two characters take 1 + 2 =
    // 3 bytes and three take 6.
    EXPECT_EQ(u->ops->CharBytes(u, utf8.data(), utf8.size(), 2), 3u);
    EXPECT_EQ(u->ops->CharBytes(u, utf8.data(), utf8.size(), 3), 6u);
    // The text has four characters; asking for nine stops at its end and gives all 7 bytes.
    EXPECT_EQ(u->ops->CharBytes(u, utf8.data(), utf8.size(), 9), utf8.size());
    EXPECT_EQ(u->ops->TrimmedLength(u, utf8.data(), utf8.size(), 0), 6u);
    EXPECT_EQ(w->ops->CharBytes(w, wide, 12, 2), 8u);
    EXPECT_EQ(e->ops->CharBytes(e, buf, 6, 2), 2u);
    for (QVNlsStringMgr *sm : {e, w, u}) sm->ops->Destroy(sm);
}

QVNlsLocale *en_us() {
    QVNls *n = nls();
    QVNlsLocale *l = n->ops->LocaleOpen(n, "en_US", 5);
    EXPECT_NE(l, nullptr);
    return l;
}

// Formats through a buffer of 100 characters. A failure becomes a marker text, so it appears as a
// mismatch in the calling test and the buffer is not read.
std::string fmt_double(double v, int32_t width, int32_t decimals, QVFlags flags) {
    QVChar buf[100];
    size_t len = 0;
    QVNlsLocale *l = en_us();
    if (l->ops->DoubleFormat(l, v, width, decimals, flags, buf, 100, &len) != QV_OK) return "<fail>";
    return kt::narrow(buf, len);
}

TEST(NlsLocale, OpensOnlyKnownLocales) {
    QVNls *n = nls();
    EXPECT_NE(n->ops->LocaleOpen(n, "en_US", 5), nullptr);
    EXPECT_EQ(n->ops->LocaleOpen(n, "en_USX", 6), nullptr);
    EXPECT_EQ(n->ops->LocaleOpen(n, "de_DE", 5), nullptr);
}

TEST(NlsLocale, FormatsDoublesWithoutGroupingOrRounding) {
    struct Row {
        double v;
        // 0 does not mean a whole number: the formatter then writes as many decimals as the value
        // needs. 2 asks for exactly two, so 2.5 becomes 2.50.
        int32_t decimals;
        const char *text;
    } rows[] = {{1.5, 0, "1.5"},          {2.5, 0, "2.5"},        {0.1, 0, "0.1"},   {100, 0, "100"},
                {1234567, 0, "1234567"},  {-0.0, 0, "0"},         {-3.25, 0, "-3.25"},
                {1.0 / 3, 0, "0.3333333333333333"},                {1e20, 0, "1E20"}, {1.5e-7, 0, "1.5E-7"},
                {123456789012345.0, 0, "123456789012345"},        {2.5, 2, "2.50"},  {1234.5, 1, "1234.5"},
                {NAN, 0, "."},            {INFINITY, 0, "Inf"},   {-INFINITY, 0, "-Inf"}};
    // The rows also fix the special cases: negative zero loses its sign, a NaN is written as a
    // dot, and very large or small values change to E notation.
    for (const Row &r : rows) EXPECT_EQ(fmt_double(r.v, 0, r.decimals, QVNLS_FMT_LEFT), r.text) << r.v;
    // The result is set to the right in a field of 32, so 29 blanks come before the three
    // characters.
    std::string right = fmt_double(2.5, 32, 0, 0x800);
    EXPECT_EQ(right, std::string(29, ' ') + "2.5");
    EXPECT_EQ(fmt_double(2.5, 32, 0, 0x40800), "2.5");
    // Text that does not fit the buffer is refused, not cut.
    QVChar small[2];
    size_t len = 9;
    QVNlsLocale *l = en_us();
    EXPECT_NE(l->ops->DoubleFormat(l, 123.0, 0, 0, QVNLS_FMT_LEFT, small, 2, &len), QV_OK);
}

TEST(NlsLocale, FormatsIntegers) {
    QVNlsLocale *l = en_us();
    QVChar buf[40];
    size_t len = 0;
    ASSERT_EQ(l->ops->IntFormat(l, 42, 40, 1, QVNLS_FMT_LEFT, buf, 40, &len), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "42");
    // The smallest value is written as a subtraction because its digits without the sign do not
    // fit a long long literal.
    ASSERT_EQ(l->ops->IntFormat(l, -9223372036854775807LL - 1, 40, 1, QVNLS_FMT_LEFT, buf, 40, &len), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "-9223372036854775808");
    ASSERT_EQ(l->ops->IntFormat(l, 1234567, 10, 1, 0, buf, 40, &len), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "   1234567");
    // The fourth argument is the least number of digits, so 7 is filled up with zeroes to 007.
    ASSERT_EQ(l->ops->IntFormat(l, 7, 0, 3, QVNLS_FMT_LEFT, buf, 40, &len), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "007");
}

TEST(NlsLocale, ParsesIntegersStrictly) {
    struct Row {
        Text text;
        QVStatus rc;
        int64_t value;
        // How far the parser read, also on failure. In "12a" it stops at 2, before the letter; in
        // "1 2" it also passes the blank and stops at 2, before the second digit.
        size_t used;
    } rows[] = {
        {U"42", QV_OK, 42, 2},
        {U"  42  ", QV_OK, 42, 6},
        {U"-17", QV_OK, -17, 3},
        {U"+5", QV_OK, 5, 2},
        {U"0", QV_OK, 0, 1},
        {U"9223372036854775807", QV_OK, INT64_MAX, 19},
        {U"-9223372036854775808", QV_OK, INT64_MIN, 20},
        {U"9223372036854775808", QVNLS_NOTNUMBER, 0, 19},
        {U"", QVNLS_NOTNUMBER, 0, 0},
        {U"   ", QVNLS_NOTNUMBER, 0, 3},
        {U"-", QVNLS_NOTNUMBER, 0, 1},
        {U"abc", QVNLS_NOTNUMBER, 0, 0},
        {U"12a", QVNLS_NOTNUMBER, 0, 2},
        {U"1 2", QVNLS_NOTNUMBER, 0, 2},
        {U"1,000", QVNLS_NOTNUMBER, 0, 1},
        {U"4.0", QVNLS_NOTNUMBER, 0, 1},
        {U"\u0663", QVNLS_NOTNUMBER, 0, 0},
        {U"\u00a07\u3000", QV_OK, 7, 3},
    };
    // The table covers both ends of the 64-bit range and one step past it. Blanks around the
    // number may be Unicode ones such as U+00A0 and U+3000, but digits must be ASCII: the Arabic
    // three, U+0663, is refused.
    QVNlsLocale *l = en_us();
    for (const Row &r : rows) {
        int64_t v = -1;
        size_t used = 99;
        QVStatus rc = l->ops->BufferToInt(l, reinterpret_cast<const QVChar *>(r.text.data()), r.text.size(), 0, &v, &used);
        EXPECT_EQ(rc, r.rc) << std::string(r.text.begin(), r.text.end());
        if (rc == QV_OK) {
            EXPECT_EQ(v, r.value);
        }
        // Checked for failures too, while the value is compared only after success.
        EXPECT_EQ(used, r.used) << std::string(r.text.begin(), r.text.end());
    }
}

TEST(NlsLocale, ParsesDoublesAndMissingValues) {
    struct Row {
        Text text;
        QVStatus rc;
        double value;
        // A missing value is a NaN, which compares unequal even to itself, so these rows are
        // compared by their bits. The bits also tell the kinds apart: the pattern drops by one for
        // each letter, from FD for .a to E4 for .Z, 25 lower.
        uint64_t bits; // checked when not 0
    } rows[] = {
        {U"1.5", QV_OK, 1.5, 0},          {U" -2e3 ", QV_OK, -2000, 0},   {U".5", QV_OK, 0.5, 0},
        {U"5.", QV_OK, 5, 0},             {U"+3", QV_OK, 3, 0},            {U"1E-2", QV_OK, 0.01, 0},
        {U"0.1", QV_OK, 0.1, 0},          {U"1e", QVNLS_NOTNUMBER, 0, 0},  {U"abc", QVNLS_NOTNUMBER, 0, 0},
        {U"1,5", QVNLS_NOTNUMBER, 0, 0},  {U"", QVNLS_NOTNUMBER, 0, 0},    {U"1e999", QVNLS_NOTNUMBER, 0, 0},
        {U"--1", QVNLS_NOTNUMBER, 0, 0},  {U"1.5\u00e4", QVNLS_NOTNUMBER, 0, 0},
        {U".", QV_OK, 0, 0xFFFFFE0000000000ull}, {U" ._ ", QV_OK, 0, 0xFFFFFF0000000000ull},
        {U".a", QV_OK, 0, 0xFFFFFD0000000000ull}, {U".Z", QV_OK, 0, 0xFFFFE40000000000ull},
        {U".AB", QVNLS_NOTNUMBER, 0, 0},
    };
    QVNlsLocale *l = en_us();
    for (const Row &r : rows) {
        double v = -1;
        QVStatus rc = l->ops->BufferToDouble(l, reinterpret_cast<const QVChar *>(r.text.data()), r.text.size(), &v);
        EXPECT_EQ(rc, r.rc) << std::string(r.text.begin(), r.text.end());
        // After a refusal there is no value to compare, so the row ends here.
        if (rc != QV_OK) continue;
        if (r.bits)
            EXPECT_EQ(std::bit_cast<uint64_t>(v), r.bits);
        else
            EXPECT_EQ(v, r.value);
    }
    // Formatting and parsing agree.
    for (double v : {0.1, 1.0 / 3, 6.02214076e23, -1.25e-300, 42.0}) {
        std::string s = fmt_double(v, 0, 0, QVNLS_FMT_LEFT);
        Text t(s.begin(), s.end());
        double back = 0;
        ASSERT_EQ(l->ops->BufferToDouble(l, reinterpret_cast<const QVChar *>(t.data()), t.size(), &back), QV_OK) << s;
        // The comparison is relative, because 16 digits of text do not restore each double to its
        // last bit.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << s;
    }
}

} // namespace

namespace {

// Converts the caller's text in a private copy and returns that copy; rc, when given, receives the
// status. Without a converter it returns a marker text after recording the failure.
std::string change_case(QVNlsCei cei, std::string text, bool upper, QVStatus *rc = nullptr) {
    QVNls *n = nls();
    QVNlsCaseConv *cc = n->ops->CaseConvCreate(n, cei);
    EXPECT_NE(cc, nullptr) << cei;
    if (!cc) return "<none>";
    // The converter works in place and gets only a pointer and a length, so a character can change
    // only to one that takes the same number of bytes.
    QVStatus s = upper ? cc->ops->ToUpper(cc, text.data(), text.size()) : cc->ops->ToLower(cc, text.data(), text.size());
    if (rc) *rc = s;
    cc->ops->Destroy(cc);
    return text;
}

TEST(NlsCase, ConvertersOfCharText) {
    EXPECT_EQ(change_case(28, "caf\xe9 \xff", true), "CAF\xc9 \xff"); // y-diaeresis has no Latin-1 capital
    EXPECT_EQ(change_case(29, "\xff\x9a", true), "\x9f\x8a");         // ... but a Windows-1252 one
    EXPECT_EQ(change_case(80, "\xc1\x81", false), "\x81\x81");        // EBCDIC A a
    EXPECT_EQ(change_case(62, "Int x", true), "INT X");
    // Dotless i would become the one-byte I: it stays.
    EXPECT_EQ(change_case(20, "a\xc3\xa4\xc4\xb1z", true), "A\xc3\x84\xc4\xb1Z");
    // The first character changes within two bytes. The Kelvin sign takes three, and its lower
    // case k would take one, so it is left as it is.
    EXPECT_EQ(change_case(20, "\xc3\x84\xe2\x84\xaa", false), "\xc3\xa4\xe2\x84\xaa"); // Kelvin sign: k is one byte
    std::string wide = bytes_of(U"a\u00e4\U00010400");
    EXPECT_EQ(change_case(27, wide, true), bytes_of(U"A\u00c4\U00010400"));
    // The last character takes four bytes in both cases, so characters beyond U+FFFF are mapped
    // too.
    EXPECT_EQ(change_case(27, wide, false), bytes_of(U"a\u00e4\U00010428"));
    QVStatus rc = QV_OK;
    // Only the status matters here; the text that comes back is not looked at.
    change_case(20, "a\xff", true, &rc);
    EXPECT_EQ(rc, QVNLS_MALFORMED);
    EXPECT_EQ(change_case(20, "", true), "");
    QVNls *n = nls();
    EXPECT_EQ(n->ops->CaseConvCreate(n, 249), nullptr);
}

} // namespace
