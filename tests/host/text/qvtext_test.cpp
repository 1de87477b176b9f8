// The QVChar text, byte and memory primitives.
#include "host/text/qvtext.h"
#include "vexa_test_env.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Text = std::vector<QVChar>;

// Builds a text of one QVChar per code point. No terminator is added, so the tests pass the length
// along with data().
Text T(const std::u32string &s) { return Text(s.begin(), s.end()); }
// Takes exactly n characters rather than stopping at a zero, so terminators and the characters
// behind a result take part in the comparison.
std::u32string S(const QVChar *p, int64_t n) { return std::u32string(p, p + n); }
std::u32string S(const Text &t) { return std::u32string(t.begin(), t.end()); }

TEST(QVText, Lengths) {
    EXPECT_EQ(zwStrTLen(nullptr), 0);
    EXPECT_EQ(zwStrTLen(reinterpret_cast<const QVChar *>(U"")), 0);
    // Lengths count QVChar elements, not bytes: the emoji is one element, which makes 3. A null
    // pointer has length 0, like an empty string.
    EXPECT_EQ(zwStrTLen(reinterpret_cast<const QVChar *>(U"\u00e4b\U0001F600")), 3);
    EXPECT_EQ(zwStrLen(nullptr), 0);
    EXPECT_EQ(zwStrLen("abc"), 3);
}

// UTF-8 of QVChar text: every length, and U+FFFD where UTF-8 has no form
// (a surrogate, a value past U+10FFFF) rather than bytes no reader takes.
TEST(QVText, Utf8OfText) {
    const QVChar text[] = {'a', 0xe4, 0x20ac, 0x1f600, 0xd800, 0x110000};
    // Four bytes is the longest UTF-8 form, so 4 * 6 holds any result for six characters. This
    // text needs 1 + 2 + 3 + 4 + 3 + 3 = 16 bytes, and the returned count, not a terminator, marks
    // the end.
    char out[4 * 6];
    int64_t n = zwQVCharToUtf8(text, 6, out);
    EXPECT_EQ(std::string(out, size_t(n)), "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(zwQVCharToUtf8(text, 0, out), 0);
}

// The built-in tables for the length of a test; then the kernel's NLS object again.
struct BuiltinTablesOnly {
    BuiltinTablesOnly() { qvtextBindNls(nullptr); }
    // Binding again in the destructor also covers a test that leaves early, so the tests that
    // follow in the same process do not run on the built-in tables.
    ~BuiltinTablesOnly() { qvtextBindNls(static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE))); }
};

struct StripCase {
    std::u32string text;
    // The expected lengths stand in the order 0, 2, 1, by growing set of stripped characters. Mode
    // 0 strips the plain blank, mode 2 also U+00A0, U+3000 and U+2028, and mode 1 also the tab and
    // U+0085. So "ab" with a tab keeps 3, 3 and 2 characters.
    int64_t mode0, mode2, mode1;
};

TEST(QVText, TrailingBlanks) {
    BuiltinTablesOnly builtin;
    const StripCase cases[] = {
        {U"", 0, 0, 0},
        {U" ", 0, 0, 0},
        {U"a", 1, 1, 1},
        {U"ab  ", 2, 2, 2},
        {U"ab\u00a0", 3, 2, 2},
        {U"ab\t", 3, 3, 2},
        {U"ab\u3000 \u2028", 5, 2, 2},
        {U"\u00e4\u0085", 2, 2, 1},
        {U"  x", 3, 3, 3},
    };
    for (const StripCase &c : cases) {
        Text t = T(c.text);
        EXPECT_EQ(qvzstrp(t.data(), int64_t(t.size())), c.mode0);
        EXPECT_EQ(qvzsStripBlanks(t.data(), int64_t(t.size()), 0), c.mode0);
        EXPECT_EQ(qvzsStripBlanks(t.data(), int64_t(t.size()), 2), c.mode2);
        EXPECT_EQ(qvzsStripBlanks(t.data(), int64_t(t.size()), 1), c.mode1);
    }
}

TEST(QVText, Searching) {
    Text t = T(U"ab\u00e4ab\u00e4");
    EXPECT_EQ(qvzspos(t.data(), 6, 0xe4), 2);
    // A character that is not found, an empty text and a null text all give -1, so a caller can't
    // tell them apart by the result.
    EXPECT_EQ(qvzspos(t.data(), 6, 'z'), -1);
    EXPECT_EQ(qvzspos(t.data(), 0, 'a'), -1);
    EXPECT_EQ(qvzspos(nullptr, 3, 'a'), -1);
    EXPECT_EQ(qvzspos(t.data(), 1, 'a'), 0);

    Text blanks = T(U"   x");
    // Gives the index of the first character that differs from the given one, and -1 if none does.
    // An empty text is the exception: it gives 0, not -1, even through a null pointer.
    EXPECT_EQ(qvzsnot(blanks.data(), 4, ' '), 3);
    EXPECT_EQ(qvzsnot(blanks.data(), 3, ' '), -1);
    EXPECT_EQ(qvzsnot(blanks.data(), 0, ' '), 0);
    EXPECT_EQ(qvzsnot(nullptr, 0, ' '), 0);
    EXPECT_EQ(qvzsnot(blanks.data(), 1, 'x'), 0);

    Text pat = T(U"\u00e4a");
    EXPECT_EQ(qvzsndx(t.data(), 6, pat.data(), 2), 2);
    // An empty pattern matches at 0, while a pattern longer than the text gives -1.
    EXPECT_EQ(qvzsndx(t.data(), 6, pat.data(), 0), 0);
    EXPECT_EQ(qvzsndx(t.data(), 2, t.data(), 3), -1); // pattern longer than the text
    EXPECT_EQ(qvzsndx(t.data(), 0, pat.data(), 1), -1);
    EXPECT_EQ(qvzsndx(t.data(), 6, t.data() + 5, 1), 2); // first of two
    Text u = T(U"abcab\u00e4"), tail = T(U"ab\u00e4");
    // The "ab" at index 0 is a false start that fails on 'c'; the search has to go on to index 3,
    // the last place where three characters fit into six. With a length of 5 that place is gone
    // and the result is -1.
    EXPECT_EQ(qvzsndx(u.data(), 6, tail.data(), 3), 3); // at the very end
    EXPECT_EQ(qvzsndx(u.data(), 5, tail.data(), 3), -1);
    EXPECT_EQ(qvzsndx(u.data(), 1, u.data(), 1), 0);
}

struct CompareCase {
    std::u32string a, b;
    // exact and eqn are 1 for equality, eqn without regard to case, and both count trailing
    // blanks. ncmp ignores trailing blanks and gives an order: 0 for equal, 1 or -1 if the texts
    // differ in case alone, 2 or -2 if they differ otherwise. In the last kind of tie the first
    // difference decides, so U+00C4 before U+00E4 gives -1 although 'x' sorts after 'X'.
    int exact, eqn, ncmp;
};

TEST(QVText, Comparisons) {
    BuiltinTablesOnly builtin;
    const CompareCase cases[] = {
        {U"", U"", 1, 1, 0},
        {U"a", U"a", 1, 1, 0},
        {U"a", U"A", 0, 1, 1},
        {U"abc", U"ABC", 0, 1, 1},
        {U"ABC", U"abc", 0, 1, -1},
        {U"abc", U"abd", 0, 0, -2},
        {U"ab  ", U"ab", 0, 0, 0},
        {U"ab", U"ab  ", 0, 0, 0},
        {U"abx", U"ab", 0, 0, 2},
        {U"ab", U"abx", 0, 0, -2},
        {U"\u01c5", U"\u01c6", 0, 1, -1},
        {U"\u00c4x", U"\u00e4X", 0, 1, -1},
        {U"\u0130", U"i", 0, 0, 2},
        {U"B", U"a", 0, 0, 2},
    };
    for (const CompareCase &c : cases) {
        Text a = T(c.a), b = T(c.b);
        int64_t al = int64_t(a.size()), bl = int64_t(b.size());
        // Each character is narrowed to a char for the trace, so those past one byte show up
        // garbled in a failure message; the comparison itself is not touched.
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + "|" + std::string(c.b.begin(), c.b.end()));
        EXPECT_EQ(qvzsCompare(a.data(), al, b.data(), bl), c.exact);
        EXPECT_EQ(qvzseqn(a.data(), al, b.data(), bl), c.eqn);
        EXPECT_EQ(qvzsCompareNorm(a.data(), al, b.data(), bl), c.eqn);
        EXPECT_EQ(qvzsncmp(a.data(), al, b.data(), bl), c.ncmp);
    }
}

TEST(QVText, ConcatenationFillsOrTerminates) {
    Text ab = T(U"ab"), cde = T(U"cde");
    QVChar out[16];
    // The '#' marks elements the call must leave alone; each check reads one element past the
    // target to catch a write too far.
    std::fill(std::begin(out), std::end(out), QVChar('#'));
    // A positive size is filled with blanks: 2 + 1 + 3 = 6 characters are returned and four blanks
    // complete the 10. The lengths are cast to int64_t because a variable argument list does not
    // widen an int.
    EXPECT_EQ(qvzscat(out, 10, ',', 2, ab.data(), int64_t(2), cde.data(), int64_t(3)), 6);
    EXPECT_EQ(S(out, 11), U"ab,cde    #");

    std::fill(std::begin(out), std::end(out), QVChar('#'));
    // A negative size asks for a terminated target, and its magnitude includes the terminator.
    // Here 6 characters and a zero are written and the rest of the 11 elements is not filled.
    EXPECT_EQ(qvzscat(out, -11, ',', 2, ab.data(), int64_t(2), cde.data(), int64_t(3)), 6);
    EXPECT_EQ(S(out, 8), std::u32string(U"ab,cde\0#", 8));

    // The separator takes the last room: the second text is not copied.
    std::fill(std::begin(out), std::end(out), QVChar('#'));
    Text cd = T(U"cd");
    EXPECT_EQ(qvzscat(out, 3, ',', 2, ab.data(), int64_t(2), cd.data(), int64_t(2)), 3);
    EXPECT_EQ(S(out, 4), U"ab,#");

    // A text cut at the room; no separator; exact fit into a terminated target.
    std::fill(std::begin(out), std::end(out), QVChar('#'));
    EXPECT_EQ(qvzscat(out, 4, QVTEXT_NOSEP, 2, ab.data(), int64_t(2), cde.data(), int64_t(3)), 4);
    EXPECT_EQ(S(out, 5), U"abcd#");
    std::fill(std::begin(out), std::end(out), QVChar('#'));
    // Six elements hold the five characters and the zero exactly, so nothing is cut.
    EXPECT_EQ(qvzscat(out, -6, QVTEXT_NOSEP, 2, ab.data(), int64_t(2), cde.data(), int64_t(3)), 5);
    EXPECT_EQ(S(out, 7), std::u32string(U"abcde\0#", 7));

    // No room, no texts, an empty text.
    std::fill(std::begin(out), std::end(out), QVChar('#'));
    EXPECT_EQ(qvzscat(out, 0, ',', 1, ab.data(), int64_t(2)), 0);
    EXPECT_EQ(out[0], QVChar('#'));
    // A size of -1 has room for the terminator alone, so the target becomes an empty string; a
    // size of 0 leaves it untouched.
    EXPECT_EQ(qvzscat(out, -1, ',', 1, ab.data(), int64_t(2)), 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(qvzscat(out, 3, ',', 0), 0);
    EXPECT_EQ(S(out, 3), U"   ");
    // An empty text still gets its separator: nothing, U+00E4 and "a" make 2 characters, then
    // blanks fill up to 4.
    EXPECT_EQ(qvzscat(out, 4, 0xe4, 2, ab.data(), int64_t(0), ab.data(), int64_t(1)), 2);
    EXPECT_EQ(S(out, 4), U"\u00e4a  ");
}

TEST(QVText, DeletionOfASet) {
    Text t = T(U"a-b-c"), minus = T(U"-");
    // The characters that stay move to the front, the freed tail is filled with blanks and the new
    // length is returned: 5 characters less two minus signs make 3.
    EXPECT_EQ(qvzsdel(t.data(), 5, minus.data(), 1), 3);
    EXPECT_EQ(S(t), U"abc  ");

    Text z = T(std::u32string(U"\u00e4x\u00e4y\0#", 6)), set = T(std::u32string(U"\u00e4\0", 2));
    // A length of -1 reads the text or the set up to its zero. The result is then terminated
    // instead of filled, so the old 'y' at index 3 stays behind the new zero at index 2.
    EXPECT_EQ(qvzsdel(z.data(), -1, set.data(), -1), 2);
    EXPECT_EQ(S(z), std::u32string(U"xy\0y\0#", 6));

    Text keep = T(U"abc");
    EXPECT_EQ(qvzsdel(keep.data(), 3, set.data(), 0), 3);
    EXPECT_EQ(S(keep), U"abc");
    EXPECT_EQ(qvzsdel(keep.data(), 0, set.data(), 1), 0);
    Text all = T(U"--");
    EXPECT_EQ(qvzsdel(all.data(), 2, minus.data(), 1), 0);
    EXPECT_EQ(S(all), U"  ");
}

struct JustifyCase {
    std::u32string text;
    int code;
    std::u32string result;
    // start and length describe the text without its outer blanks after the move, and both are 0
    // for a text of blanks alone. When centring, an odd blank goes to the right: "a" in 6 places
    // has 5 free, so it starts at 5 / 2 = 2. An unknown code moves nothing but still reports both
    // values, and a code is judged by its low byte, so 0x100 | 'R' acts as 'R'.
    int64_t start, length;
};

TEST(QVText, Justification) {
    const JustifyCase cases[] = {
        {U"  ab  ", 'R', U"    ab", 4, 2},
        {U"  ab  ", 'c', U"  ab  ", 2, 2},
        {U"  ab  ", 'L', U"ab    ", 0, 2},
        {U"  ab  ", 'x', U"  ab  ", 2, 2},
        {U"ab    ", 'C', U"  ab  ", 2, 2},
        {U"a     ", 'C', U"  a   ", 2, 1},
        {U"a b   ", 'r', U"   a b", 3, 3},
        {U"     a", 'l', U"a     ", 0, 1},
        {U"      ", 'R', U"      ", 0, 0},
        {U"x", 'R', U"x", 0, 1},
        {U"\u00e4 ", 0x100 | 'R', U" \u00e4", 1, 1},
    };
    for (const JustifyCase &c : cases) {
        Text t = T(c.text);
        // No case expects -9, so an output that was not written fails the test.
        int64_t start = -9, length = -9;
        qvzsjls(t.data(), int64_t(t.size()), c.code, &length, &start);
        EXPECT_EQ(S(t), c.result) << char(c.code);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
    int64_t start = -9, length = -9;
    qvzsjls(nullptr, 0, 'R', &length, &start);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
    Text t = T(U" a");
    qvzsjls(t.data(), 2, 'L', nullptr, nullptr);
    EXPECT_EQ(S(t), U"a ");
}

TEST(QVText, MemoryFillsAndScans) {
    QVChar w[4] = {1, 2, 3, 4};
    zwMemTSet(w, 0xe4, 3);
    EXPECT_EQ(S(w, 4), U"\u00e4\u00e4\u00e4\u0004");
    zwMemTSet(w, 'x', 0);
    // The "Not" functions answer 1 if every element equals the given value and 0 at the first that
    // does not. Zero elements count as all equal.
    EXPECT_EQ(zwMemTNot(0xe4, w, 3), 1);
    EXPECT_EQ(zwMemTNot(0xe4, w, 4), 0);
    EXPECT_EQ(zwMemTNot('q', w, 0), 1);
    // The "NScan" functions give the index of the first element that differs, or -1 if there is
    // none or the pointer is null.
    EXPECT_EQ(zwMemTNScan(w, 4, 0xe4), 3);
    EXPECT_EQ(zwMemTNScan(w, 3, 0xe4), -1);
    EXPECT_EQ(zwMemTNScan(nullptr, 3, 0xe4), -1);
    EXPECT_EQ(zwMemTNScan(w, 0, 0), -1);

    unsigned char b[5] = {7, 7, 0xff, 7, 7};
    EXPECT_EQ(zwMemNot(7, b, 2), 1);
    EXPECT_EQ(zwMemNot(7, b, 3), 0);
    EXPECT_EQ(zwMemNot(7, b, 0), 1);
    EXPECT_EQ(zwMemScan(b, 5, 0xff), 2);
    EXPECT_EQ(zwMemScan(b, 2, 0xff), -1);
    EXPECT_EQ(zwMemScan(nullptr, 5, 7), -1);
    EXPECT_EQ(zwMemScan(b, 0, 7), -1);
    EXPECT_EQ(zwMemNScan(b, 5, 7), 2);
    EXPECT_EQ(zwMemNScan(b, 2, 7), -1);
    EXPECT_EQ(zwMemNScan(b + 4, 1, 0), 0);
    EXPECT_EQ(zwMemNScan(nullptr, 1, 0), -1);
    zwMemSet(b, 9, 5);
    EXPECT_EQ(zwMemNot(9, b, 5), 1);
}

TEST(QVText, CopiesAndComparisons) {
    // An overlapping forward copy repeats the first byte, a safe copy shifts.
    char buf[8] = "abcdef";
    // The source comes first and the target second, unlike qvmemcpy below. Copying "abcd" one
    // place up byte by byte reads back the 'a' just written, hence "aaaaaf".
    zwMemCpy(buf, buf + 1, 4);
    EXPECT_STREQ(buf, "aaaaaf");
    char buf2[8] = "abcdef";
    zwMemSCpy(buf2, buf2 + 1, 4);
    EXPECT_STREQ(buf2, "aabcdf");
    char buf3[8] = "abcdef";
    zwMemCpy(buf3 + 2, buf3, 3);
    EXPECT_STREQ(buf3, "cdedef");

    EXPECT_EQ(zwMemCmp("ab", "ab", 2), 0);
    // Bytes compare as unsigned, so 0x80 is greater than 0x01, and the result is cut down to -1, 0
    // or 1.
    EXPECT_EQ(zwMemCmp("a\x80", "a\x01", 2), 1);
    EXPECT_EQ(zwMemCmp("a", "b", 1), -1);
    EXPECT_EQ(zwMemCmp("a", "b", 0), 0);
    // By the sign of the 32-bit difference, not by unsigned order.
    QVChar x[2] = {1, 0x90000000u}, y[2] = {1, 1};
    // 0x90000000 - 1 is 0x8fffffff, negative as a 32-bit integer, so the larger value counts as
    // less. The reverse gives 0x70000001, which is positive.
    EXPECT_EQ(zwWMemCmp(x, y, 2), -1);
    EXPECT_EQ(zwWMemCmp(y, x, 2), 1);
    EXPECT_EQ(zwWMemCmp(x, y, 1), 0);

    char s[8] = "zz";
    zwStrCpy("abc", s);
    EXPECT_STREQ(s, "abc");
    // A null source empties the target, while a null target is accepted and nothing is written.
    zwStrCpy(nullptr, s);
    EXPECT_STREQ(s, "");
    zwStrCpy("abc", nullptr);
    QVChar t[4] = {9, 9, 9, 9};
    zwStrTCpy(reinterpret_cast<const QVChar *>(U"\u00e4b"), t);
    EXPECT_EQ(S(t, 4), std::u32string(U"\u00e4b\0\x09", 4));
    zwStrTCpy(nullptr, t);
    EXPECT_EQ(t[0], 0u);

    char up[] = "aZ\xe4-q";
    zwStrUp(up, 5);
    // Only ASCII letters change; the byte 0xe4 stays as it is. The length bounds the work, so
    // lowering 4 bytes leaves the final 'Q'.
    EXPECT_STREQ(up, "AZ\xe4-Q");
    zwStrLow(up, 4);
    EXPECT_STREQ(up, "az\xe4-Q");

    EXPECT_EQ(zwUnsup(), 0x803fc004u);
    char m[4] = "abc";
    EXPECT_EQ(qvmemchr(m, 'c', 3), m + 2);
    EXPECT_EQ(qvmemchr(m, 'c', 2), nullptr);
    EXPECT_EQ(qvmemmove(m + 1, m, 2), m + 1);
    EXPECT_STREQ(m, "aab");
    EXPECT_EQ(qvmemset(m, 'x', 1), m);
    EXPECT_EQ(qvmemcpy(m + 2, m, 1), m + 2);
    EXPECT_STREQ(m, "xax");
    EXPECT_LT(qvmemcmp("a", "b", 1), 0);
}

// A pool over malloc that can be told to fail.
struct TestPool {
    // Must stay the first member: test_alloc gets a pointer to it and casts that back to the whole
    // TestPool.
    QVPool base;
    bool fail;
    std::vector<void *> blocks;
};
void *test_alloc(QVPool *p, size_t size, QVFlags) {
    TestPool *tp = reinterpret_cast<TestPool *>(p);
    if (tp->fail) return nullptr;
    // malloc(0) may return null, which would look like a failed allocation, so at least one byte
    // is asked for.
    void *b = malloc(size ? size : 1);
    tp->blocks.push_back(b);
    return b;
}
// The pool has no operation but allocation, so the test itself frees what is listed in blocks.
const QVPoolOps kTestPoolOps = {test_alloc, nullptr, nullptr, nullptr};

TEST(QVText, MemDupCopiesFromThePool) {
    TestPool pool{{&kTestPoolOps}, false, {}};
    // The zero in the middle shows that the copy goes by the length and does not stop at a
    // terminator.
    const char src[] = "a\0b";
    char *copy = static_cast<char *>(zwMemDup(src, 3, &pool.base));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(memcmp(copy, src, 3), 0);
    EXPECT_EQ(zwMemDup(nullptr, 3, &pool.base), nullptr);
    EXPECT_EQ(zwMemDup(src, 3, nullptr), nullptr);
    pool.fail = true;
    EXPECT_EQ(zwMemDup(src, 3, &pool.base), nullptr);
    for (void *b : pool.blocks) free(b);
}

// Missing values are NaNs, which compare unequal even to themselves, so they are told apart by
// their bit patterns.
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST(QVText, MissingValues) {
    EXPECT_EQ(bits(zwmissv_struct[0]), 0u);
    EXPECT_EQ(bits(zwMissVal('.')), 0xFFFFFE0000000000ull);
    EXPECT_EQ(bits(zwMissVal('_')), 0xFFFFFF0000000000ull);
    EXPECT_EQ(bits(zwMissVal('-')), 0xFFFFFF0000000000ull);
    EXPECT_EQ(bits(zwMissVal('A')), 0xFFFFFD0000000000ull);
    // Each letter after A lowers the pattern by one at bit 40, in either case of the letter. 'q'
    // is 16 letters on, so 0xFFFFFD becomes 0xFFFFED at the top; Z is 25 on and gives 0xFFFFE4.
    // Characters without a value of their own get that of '.'.
    EXPECT_EQ(bits(zwMissVal('q')), 0xFFFFFD0000000000ull - (uint64_t('q' - 'a') << 40));
    EXPECT_EQ(bits(zwMissVal('Z')), 0xFFFFE40000000000ull);
    EXPECT_EQ(bits(zwMissVal('z')), 0xFFFFE40000000000ull);
    EXPECT_EQ(bits(zwMissVal('7')), 0xFFFFFE0000000000ull);
    EXPECT_EQ(bits(zwMissVal(0xe4)), 0xFFFFFE0000000000ull);
    for (int i = 1; i < 29; i++) EXPECT_TRUE(std::isnan(zwmissv_struct[i])) << i;

    double v[3] = {1.0, 2.0, zwmissv_struct[5]};
    EXPECT_EQ(zwMissArray(v, 2), 0);
    // The answer is 1 as soon as one of the first n values is missing; the NaN in the third place
    // does not count when n is 2.
    EXPECT_EQ(zwMissArray(v, 3), 1);
    EXPECT_EQ(zwMissArray(v, 0), 0);
}

TEST(QVText, RandomSequence) {
    yaldtest::kernel(); // seeding reads the kernel's clock
    uint32_t state = 1;
    EXPECT_EQ(qvRand(&state), 397204094u);
    EXPECT_EQ(state, 397204094u);
    state = 0x7ffffffe;
    // 0x7ffffffe is -1 to the modulus 2^31 - 1, so the result is the modulus less the value for
    // state 1: 2147483647 - 397204094 = 1750279553.
    EXPECT_EQ(qvRand(&state), 1750279553u);
    // Modulus 2^31 - 1: every value stays in 1 .. 2^31 - 2.
    state = 12345;
    for (int i = 0; i < 1000; i++) {
        uint32_t r = qvRand(&state);
        ASSERT_GE(r, 1u);
        ASSERT_LT(r, 0x7fffffffu);
    }
    // Zero multiplied stays zero, so a state of 0 asks for a seed from the clock instead of being
    // used as it is.
    state = 0;
    EXPECT_NE(qvRand(&state), 0u);
    EXPECT_NE(state, 0u);
}

} // namespace
