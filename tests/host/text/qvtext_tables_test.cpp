// The generated Unicode tables: reproduced by the generator, and holding
// the counts, pairs and rows the primitives rely on.
#include "host/text/qvtext.h"
#include "host/text/qvtext_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the generator into a new temporary directory and compares its output with the source in the
// tree. A hand edit of the tables, or a generator change without a rebuild of them, fails here.
TEST(UnicodeTables, GeneratorReproducesCommittedSource) {
    std::string gen = std::string(YALD_BINARY_DIR) + "/bin/gen_unicode_tables";
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/yald_unicode_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string out = std::string(dir) + "/tables.c";
    std::string cmd = gen + " " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string fresh = read_file(out), committed = read_file(std::string(YALD_SOURCE_DIR) +
                                                             "/vexa/src/host/text/qvtext_tables.c");
    // The file has to go first, because rmdir removes only an empty directory; its content has
    // already been read into fresh.
    std::remove(out.c_str());
    rmdir(dir);
    // Without this check, two unreadable files would both be empty and would compare as equal.
    ASSERT_FALSE(fresh.empty());
    // Comparing inside EXPECT_TRUE keeps a failure short: it prints the message and not the two
    // whole sources.
    EXPECT_TRUE(fresh == committed) << "vexa/src/host/text/qvtext_tables.c is stale: rebuild target unicode_tables";
}

// A shift of 0 means that the character has no mapping in this direction, so this counts the
// mapped characters over all stored blocks.
int count_nonzero(const int8_t *shift) {
    int n = 0;
    for (int i = 0; i < QVTEXT_CASE_BLOCKS * 128; i++) n += shift[i] != 0;
    return n;
}

// QVTEXT_DELTA_FAR marks a mapping that the signed byte does not express, such as U+017F to
// U+0053, a distance of -300. The target of such a character stands in the pair list.
int count_far(const int8_t *shift) {
    int n = 0;
    for (int i = 0; i < QVTEXT_CASE_BLOCKS * 128; i++) n += shift[i] == QVTEXT_DELTA_FAR;
    return n;
}

// The list has no stored length; an entry with from equal to 0 ends it and is not part of the
// result.
std::vector<std::pair<uint32_t, uint32_t>> pairs_of(const QVCasePair *p) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (; p->from != 0; p++) v.emplace_back(p->from, p->to);
    return v;
}

// The code space up to U+FFFF is split into 512 blocks of 128 characters, and just the 19 blocks
// with case mappings are stored. The metatable gives a block's offset in the shift tables, or -1.
// For U+FF21 the block is 0x1FE, the last of the 19, so its offset is 18 * 128 = 2304 and its
// entry is 2304 + 0x21 = 2337.
TEST(UnicodeTables, CaseBlocksCountsAndPairs) {
    const int blocks[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x08, 0x09, 0x0a,
                          0x0b, 0x21, 0x3c, 0x3d, 0x3e, 0x3f, 0x42, 0x49, 0x1fe};
    int next = 0;
    for (int b = 0; b < 512; b++) {
        // The blocks are listed in rising order, so one cursor is enough. Its limit is tested
        // first, as blocks[next] would lie outside the array once all 19 are found.
        if (next < 19 && blocks[next] == b) {
            EXPECT_EQ(zwz_metatable[b], next * 128) << b;
            next++;
        } else {
            EXPECT_EQ(zwz_metatable[b], -1) << b;
        }
    }
    EXPECT_EQ(count_nonzero(zwz_upshift), 671);
    // The number of far marks must equal the length of the matching pair list, 20 here and 19 for
    // the lower direction, or a marked character would have no target.
    EXPECT_EQ(count_far(zwz_upshift), 20);
    EXPECT_EQ(count_nonzero(zwz_downshift), 706);
    EXPECT_EQ(count_far(zwz_downshift), 19);

    // This list has one pair more than the one below: U+017F goes up to S, but S goes down to the
    // ordinary s, so there is no way back.
    std::vector<std::pair<uint32_t, uint32_t>> up = {
        {0x017F, 0x0053}, {0x0253, 0x0181}, {0x0254, 0x0186}, {0x0257, 0x018A}, {0x0258, 0x018E},
        {0x0259, 0x018F}, {0x025B, 0x0190}, {0x0260, 0x0193}, {0x0263, 0x0194}, {0x0268, 0x0197},
        {0x0269, 0x0196}, {0x026F, 0x019C}, {0x0272, 0x019D}, {0x0283, 0x01A9}, {0x0288, 0x01AE},
        {0x028A, 0x01B1}, {0x028B, 0x01B2}, {0x0292, 0x01B7}, {0x1F78, 0x1FF8}, {0x1F79, 0x1FF9}};
    std::vector<std::pair<uint32_t, uint32_t>> down = {
        {0x0181, 0x0253}, {0x0186, 0x0254}, {0x018A, 0x0257}, {0x018E, 0x0258}, {0x018F, 0x0259},
        {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263}, {0x0196, 0x0269}, {0x0197, 0x0268},
        {0x019C, 0x026F}, {0x019D, 0x0272}, {0x01A9, 0x0283}, {0x01AE, 0x0288}, {0x01B1, 0x028A},
        {0x01B2, 0x028B}, {0x01B7, 0x0292}, {0x1FF8, 0x1F78}, {0x1FF9, 0x1F79}};
    // The vectors are compared in order, so the rising order by source character is checked along
    // with the pairs.
    EXPECT_EQ(pairs_of(zwz_upaux), up);
    EXPECT_EQ(pairs_of(zwz_downaux), down);
}

struct RangeRows {
    uint32_t from, to; // inclusive source range
    int32_t delta;     // to the mapped range; 0: no mapping
};

// Rows with delta 0 matter as much as the others: they pin characters that the built-in tables
// must leave alone, such as U+0131, U+00B5 and U+10428. Adding a mapping for one of them would
// change the fallback used when no NLS object is bound.
TEST(UnicodeTables, CaseRowsStated) {
    const RangeRows upper[] = {
        {0x61, 0x7a, -32}, {0xff, 0xff, 0x178 - 0xff}, {0x17f, 0x17f, 0x53 - 0x17f}, {0x258, 0x258, 0x18e - 0x258},
        {0x131, 0x131, 0}, {0xb5, 0xb5, 0}, {0x1f80, 0x1f87, 8}, {0x2170, 0x217f, -16}, {0x24d0, 0x24e9, -26},
        {0xff41, 0xff5a, -32}, {0x1f6, 0x1f8, 0}, {0x218, 0x233, 0}, {0x23a, 0x24f, 0}, {0x370, 0x377, 0},
        {0x10400, 0x10400, 0}, {0x10428, 0x10428, 0},
    };
    const RangeRows lower[] = {
        {0x41, 0x5a, 32}, {0x18e, 0x18e, 0x258 - 0x18e}, {0x130, 0x130, 0}, {0x10a0, 0x10c5, 0x30},
        {0x2160, 0x216f, 16}, {0x24b6, 0x24cf, 26}, {0xff21, 0xff3a, 32}, {0x1f6, 0x1f8, 0},
        {0x218, 0x233, 0}, {0x23a, 0x24f, 0}, {0x370, 0x377, 0}, {0x10400, 0x10400, 0},
    };
    // The sum is formed in signed arithmetic because many deltas are negative: 0x61 with -32 gives
    // 0x41. The bounds are inclusive, so a row with equal ends tests one character.
    for (const RangeRows &r : upper)
        for (uint32_t c = r.from; c <= r.to; c++)
            EXPECT_EQ(qvtextUpperBuiltin(c), uint32_t(int32_t(c) + r.delta)) << std::hex << c;
    for (const RangeRows &r : lower)
        for (uint32_t c = r.from; c <= r.to; c++)
            EXPECT_EQ(qvtextLowerBuiltin(c), uint32_t(int32_t(c) + r.delta)) << std::hex << c;
}

// Puts the count exported with a table next to the count expected of it, so a table that grew or
// shrank is reported by name.
struct ClassTable {
    const char *name;
    const QVCharRange *ranges;
    size_t count;
    size_t want;
};

// Both ends belong to a range, hence the added 1: 0x30 to 0x39 makes 10. The total is right only
// for ranges that do not overlap, which the loop in the next test checks before it is used.
uint64_t code_points(const QVCharRange *r, size_t n) {
    uint64_t total = 0;
    for (size_t i = 0; i < n; i++) total += r[i].high - r[i].low + 1;
    return total;
}

TEST(UnicodeTables, ClassRangeCountsAndOrder) {
    const ClassTable tables[] = {
        {"digit", digitranges, digitranges_count, 25},    {"space", spaceranges, spaceranges_count, 11},
        {"xdigit", xdigitranges, xdigitranges_count, 29}, {"control", controlranges, controlranges_count, 14},
        {"lower", lowerranges, lowerranges_count, 502},   {"upper", upperranges, upperranges_count, 493},
        {"alpha", alpharanges, alpharanges_count, 357},   {"punct", punctranges, punctranges_count, 101},
        {"print", printranges, printranges_count, 430},   {"graph", graphranges, graphranges_count, 429},
    };
    for (const ClassTable &t : tables) {
        EXPECT_EQ(t.count, t.want) << t.name;
        for (size_t i = 0; i < t.count; i++) {
            EXPECT_LE(t.ranges[i].low, t.ranges[i].high) << t.name << i;
            // The first range has no predecessor. The strict comparison rules out overlaps but
            // allows neighbours: the space table keeps U+2028 and U+2029 as two rows.
            if (i) {
                EXPECT_GT(t.ranges[i].low, t.ranges[i - 1].high) << t.name << i;
            }
        }
    }
    // Range counts alone would miss a range that became wider or narrower, so the number of
    // characters is checked as well.
    EXPECT_EQ(code_points(lowerranges, lowerranges_count), 1634u);
    EXPECT_EQ(code_points(upperranges, upperranges_count), 1320u);
}

// Turns table rows into pairs, which the standard library can compare and search.
std::vector<std::pair<uint32_t, uint32_t>> ranges(const QVCharRange *r, size_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    for (size_t i = 0; i < n; i++) v.emplace_back(r[i].low, r[i].high);
    return v;
}

// The short tables are stated in full. The last digit row, 0x1D7CE to 0x1D7FF, covers 50
// characters, five runs of ten digits. U+2028 and U+2029 appear among both the spaces and the
// controls, so the classes are not disjoint.
TEST(UnicodeTables, ClassRowsStated) {
    std::vector<std::pair<uint32_t, uint32_t>> digits = {
        {0x30, 0x39}, {0x660, 0x669}, {0x6f0, 0x6f9}, {0x7c0, 0x7c9}, {0x966, 0x96f}, {0x9e6, 0x9ef},
        {0xa66, 0xa6f}, {0xae6, 0xaef}, {0xb66, 0xb6f}, {0xbe6, 0xbef}, {0xc66, 0xc6f}, {0xce6, 0xcef},
        {0xd66, 0xd6f}, {0xe50, 0xe59}, {0xed0, 0xed9}, {0xf20, 0xf29}, {0x1040, 0x1049}, {0x17e0, 0x17e9},
        {0x1810, 0x1819}, {0x1946, 0x194f}, {0x19d0, 0x19d9}, {0x1b50, 0x1b59}, {0xff10, 0xff19},
        {0x104a0, 0x104a9}, {0x1d7ce, 0x1d7ff}};
    std::vector<std::pair<uint32_t, uint32_t>> spaces = {
        {0x9, 0xd}, {0x20, 0x20}, {0x85, 0x85}, {0xa0, 0xa0}, {0x1680, 0x1680}, {0x2000, 0x200a},
        {0x2028, 0x2028}, {0x2029, 0x2029}, {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000}};
    std::vector<std::pair<uint32_t, uint32_t>> controls = {
        {0x0, 0x1f}, {0x7f, 0x9f}, {0xad, 0xad}, {0x600, 0x603}, {0x6dd, 0x6dd}, {0x70f, 0x70f},
        {0x17b4, 0x17b5}, {0x200b, 0x200f}, {0x2028, 0x202e}, {0x2060, 0x2063}, {0x206a, 0x206f},
        {0xfeff, 0xfeff}, {0xfff9, 0xfffb}, {0x1d173, 0x1d17a}};
    EXPECT_EQ(ranges(digitranges, digitranges_count), digits);
    EXPECT_EQ(ranges(spaceranges, spaceranges_count), spaces);
    EXPECT_EQ(ranges(controlranges, controlranges_count), controls);

    // xdigit: the digits and the four hex-letter ranges.
    auto x = ranges(xdigitranges, xdigitranges_count);
    // Each digit range must appear unchanged in the hex table. The 25 digit rows and the four
    // letter rows make up the 29 that the count test expects.
    for (auto r : digits) EXPECT_NE(std::find(x.begin(), x.end(), r), x.end());
    for (auto r : {std::pair<uint32_t, uint32_t>{0x41, 0x46}, {0x61, 0x66}, {0xff21, 0xff26}, {0xff41, 0xff46}})
        EXPECT_NE(std::find(x.begin(), x.end(), r), x.end());

    // This table is too long to state in full, so only its first and last rows are pinned.
    EXPECT_EQ(alpharanges[0].low, 0x41u);
    EXPECT_EQ(alpharanges[0].high, 0x5au);
    EXPECT_EQ(alpharanges[alpharanges_count - 1].low, 0x2f800u);
    EXPECT_EQ(alpharanges[alpharanges_count - 1].high, 0x2fa1du);
    // The gap between 0xAC and 0xAE leaves out U+00AD, which is listed as a control above. The
    // graph rows start one higher, at 0x21 and 0xA1, because they also leave out the two spaces.
    auto p = ranges(printranges, 3);
    EXPECT_EQ(p, (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x7e}, {0xa0, 0xac}, {0xae, 0x36f}}));
    auto g = ranges(graphranges, 2);
    EXPECT_EQ(g, (std::vector<std::pair<uint32_t, uint32_t>>{{0x21, 0x7e}, {0xa1, 0xac}}));
}

// Scans the whole table and does not rely on its order, so a sorting error cannot hide a member.
bool in(const QVCharRange *r, size_t n, uint32_t c) {
    for (size_t i = 0; i < n; i++)
        if (c >= r[i].low && c <= r[i].high) return true;
    return false;
}

TEST(UnicodeTables, ClassMembersStated) {
    // Lower-case additions beyond category Ll, and the alpha and punct additions.
    for (uint32_t c : {0xaau, 0xbau, 0x1d62u, 0x1d6au, 0x2071u, 0x207fu}) EXPECT_TRUE(in(lowerranges, lowerranges_count, c)) << std::hex << c;
    for (uint32_t c : {0x1885u, 0x1886u}) EXPECT_TRUE(in(alpharanges, alpharanges_count, c));
    for (uint32_t c : {0x166du, 0x19deu, 0x19dfu}) EXPECT_TRUE(in(punctranges, punctranges_count, c));
    // Graph is print without the space separators, with the private-use area.
    for (uint32_t c : {0x20u, 0xa0u, 0x1680u, 0x180eu, 0x2000u, 0x200au, 0x2028u, 0x2029u, 0x202fu, 0x205fu, 0x3000u}) {
        EXPECT_TRUE(in(printranges, printranges_count, c)) << std::hex << c;
        EXPECT_FALSE(in(graphranges, graphranges_count, c)) << std::hex << c;
    }
    // Graph is not a subset of print: the private-use characters count as graph but not as print,
    // so one table cannot be derived from the other by removing the spaces alone.
    EXPECT_FALSE(in(printranges, printranges_count, 0xe000));
    EXPECT_TRUE(in(graphranges, graphranges_count, 0xe000));
    EXPECT_TRUE(in(graphranges, graphranges_count, 0xf8ff));
    EXPECT_FALSE(in(printranges, printranges_count, 0xad));
    // U+D800 is a surrogate and not a character of its own, so it must not count as printable.
    EXPECT_FALSE(in(printranges, printranges_count, 0xd800));
}

TEST(UnicodeTables, AsciiClassWords) {
    for (int c = 0; c < 128; c++) {
        uint32_t w = ansi_ccl[c];
        // Each ASCII character carries exactly one class bit, so several classes can be tested
        // with one combined mask: 0x1, 0x2 and 0x40 give 0x43 for letters and digits.
        EXPECT_EQ(__builtin_popcount(w), 1) << c;
        // The chain covers all 128 characters; one that matches no branch fails at the end, so
        // none can go without a stated class.
        if (c >= 'A' && c <= 'Z') EXPECT_EQ(w, 0x1u);
        else if (c >= 'a' && c <= 'z') EXPECT_EQ(w, 0x2u);
        else if (c >= '0' && c <= '9') EXPECT_EQ(w, 0x40u);
        else if (c == ' ') EXPECT_EQ(w, 0x200u);
        else if (c < 32 || c == 127) EXPECT_EQ(w, 0x1000u);
        else if (c == '_') EXPECT_EQ(w, 0x80000u);
        else if (c == '-') EXPECT_EQ(w, 0x100000u);
        else if (c == '(' || c == '[' || c == '{') EXPECT_EQ(w, 0x200000u);
        else if (c == ')' || c == ']' || c == '}') EXPECT_EQ(w, 0x400000u);
        else if (std::string("!\"#%&'*,./:;?\\@").find(char(c)) != std::string::npos) EXPECT_EQ(w, 0x2000000u) << c;
        else if (std::string("+<=>|~").find(char(c)) != std::string::npos) EXPECT_EQ(w, 0x4000000u) << c;
        else if (c == '$') EXPECT_EQ(w, 0x8000000u);
        else if (c == '^' || c == '`') EXPECT_EQ(w, 0x10000000u);
        else ADD_FAILURE() << "unclassed " << c;
    }
}

} // namespace
