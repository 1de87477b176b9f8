// Keyword table, enum names, type texts and flag texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/zq_gram.h"
#include "host/names/names.h"
#include "run_env.h"
#include "vexa_test_env.h"

namespace {

// A null pointer turns into an empty string, so tests that must tell null from empty compare the
// pointer itself.
std::u32string U(const QVChar *s) {
    std::u32string r;
    if (s)
        while (*s) r.push_back(static_cast<char32_t>(*s++));
    return r;
}

// Widens byte by byte, which is right for the ASCII words used here.
std::vector<QVChar> Q(const std::string &s) { return std::vector<QVChar>(s.begin(), s.end()); }

// The lookup gets a pointer and a length, and the copied word has no terminator.
int32_t token(const std::string &word) {
    auto q = Q(word);
    return qved_getKeywordToken(q.data(), q.size());
}

TEST(Keywords, TableHolds132SortedKeywordsInTheirBuckets) {
    // Bucket 0 holds names that start with an underscore and buckets 1 to 26 those that start with
    // a to z, so the character at index b is the first letter required in bucket b.
    const char32_t *first = U"_abcdefghijklmnopqrstuvwxyz";
    int count = 0;
    for (int b = 0; b < 27; ++b) {
        // Starts empty for each bucket, so the first name passes the order check. The comparison
        // is strict, so a name listed twice in a bucket fails too.
        std::u32string prev;
        // An entry of length 0 ends a bucket. The counter advances with the entry and is not
        // reset, so it adds up over all 27 buckets.
        for (const ScanKeyword *k = ScanKeywords[b]; k->length != 0; ++k, ++count) {
            std::u32string name = U(k->name);
            EXPECT_EQ(name.size(), static_cast<size_t>(k->length));
            EXPECT_EQ(name[0], first[b]);
            EXPECT_LT(prev, name) << "bucket " << b << " not sorted";
            prev = name;
            // Every keyword finds itself, in any case.
            std::vector<QVChar> upper(name.begin(), name.end());
            for (auto &c : upper)
                if (c >= 'a' && c <= 'z') c -= 32;
            EXPECT_EQ(qved_getKeywordToken(upper.data(), upper.size()), k->token);
        }
    }
    EXPECT_EQ(count, 132);
}

// Different spellings can share one token, as INTEGER and int do. The result 0 means that the word
// is no keyword; that covers the empty word, a leading digit, and a keyword with one letter too
// many or too few, such as wherex and wher.
TEST(Keywords, LookupCases) {
    struct Case {
        const char *word;
        int32_t token;
    } cases[] = {
        {"INTEGER", T_INT},          {"int", T_INT},           {"VOSK_OPTIONS", T_YALD_OPTIONS},
        {"yald_options", T_YALD_OPTIONS}, {"_NULL_", T__NULL_}, {"___KPLIST", T_KEEPLIST},
        {"format", T_FORMAT_NAME},   {"InFormat", T_INFORMAT_NAME}, {"t_udf", T_TUDF},
        {"Where", T_WHERE},          {"abcdefghijklmnopqrst", 0}, {"1abc", 0},
        {"", 0},                     {"wherex", 0},            {"wher", 0},
        {"transactions", 0},         {"zz", 0},                {"j", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(token(c.word), c.token) << c.word;
    // A null word is answered with 0 even though the length claims three characters.
    EXPECT_EQ(qved_getKeywordToken(nullptr, 3), 0);
}

// The way back from token to text is not an exact inverse of the lookup: T_INT gives int whichever
// synonym was read. A token without a keyword, such as IDENT, gives null.
TEST(Keywords, ByTokenSpellsThePrimaryName) {
    EXPECT_EQ(U(qved_getKeywordByToken(T_INT)), U"int");
    EXPECT_EQ(U(qved_getKeywordByToken(T_YALD_OPTIONS)), U"yald_options");
    EXPECT_EQ(U(qved_getKeywordByToken(T_KEEPLIST)), U"___kplist");
    EXPECT_EQ(qved_getKeywordByToken(IDENT), nullptr);
    // Going through the text returns the table's own lower-case spelling, not the caller's.
    auto w = Q("WHERE");
    EXPECT_EQ(U(qved_getKeywordName(w.data(), w.size())), U"where");
}

// Number ranges have holes as well as ends: statement kinds 27 and 28 are bad while 29 is valid
// again, and operator 45 is bad although 73 is valid. A simple upper limit would therefore not do.
// Bad values give readable text and not null, so callers can print the result unchecked.
TEST(Names, EnumNamesAndBadValues) {
    EXPECT_EQ(U(enumnameStmtKind(VEXAC_StmtIf)), U"VEXAC_StmtIf");
    EXPECT_EQ(U(enumnameStmtKind(27)), U"VEXAC_Stmt_BADVALUE");
    EXPECT_EQ(U(enumnameStmtKind(28)), U"VEXAC_Stmt_BADVALUE");
    EXPECT_EQ(U(enumnameStmtKind(29)), U"VEXAC_StmtSyncFP");
    EXPECT_EQ(U(enumnameExprKind(45)), U"VEXAC_ExprSel");
    EXPECT_EQ(U(enumnameExprKind(46)), U"VEXAC_ExprKind_BADVALUE");
    EXPECT_EQ(U(enumnameOp(73)), U"VEXAC_ExprSDeref");
    EXPECT_EQ(U(enumnameOp(45)), U"VEXAC_Op_BADVALUE");
    EXPECT_EQ(U(enumnameSymKind(86)), U"VEXA_SymThreadParm");
    EXPECT_EQ(U(enumnameType(37)), U"VEXA_Type_BADVALUE");
    EXPECT_EQ(U(qved_TypeName(1)), U"TinyInt");
    EXPECT_EQ(U(qved_TypeName(37)), U"_BADVALUE");
    EXPECT_EQ(U(qved_SymKindName(74)), U"Var");
    EXPECT_EQ(U(qved_SymKindName(99)), U"Kind_BADVALUE");
    EXPECT_EQ(U(enumnamePkgLang(3)), U"VEXA_PackLang_PLIX");
    EXPECT_EQ(U(enumnamePkgLang(4)), U"VEXA_PackLang_BADVALUE");
}

// For VEXA_TypeYALDChar the two flags act separately: national adds the n and varying adds the
// var, so both together give nvarchar. VEXA_TypeStringVar gives nvarchar with no flag at all. A
// type without a text of its own and a number outside the enumeration both read unknown.
TEST(Names, TypeTexts) {
    struct Case {
        uint32_t type;
        uint64_t flags;
        const char32_t *text;
    } cases[] = {
        {VEXA_TypeYALDChar, VEXA_SYMF_NATIONAL | VEXA_SYMF_VARYING, U"nvarchar"},
        {VEXA_TypeYALDChar, VEXA_SYMF_NATIONAL, U"nchar"},
        {VEXA_TypeYALDChar, VEXA_SYMF_VARYING, U"varchar"},
        {VEXA_TypeYALDChar, 0, U"char"},
        {VEXA_TypeCharString, VEXA_SYMF_VARYING, U"varchar"},
        {VEXA_TypeStringVar, 0, U"nvarchar"},
        {VEXA_TypeBinary, VEXA_SYMF_VARYING, U"varbinary"},
        {VEXA_TypeNone, 0, U"void"},
        {VEXA_TypeVarinfo, 0, U"var"},
        {VEXA_TypeCatalog, 0, U"unknown"},
        {99, 0, U"unknown"},
    };
    for (const Case &c : cases) EXPECT_EQ(U(qved_TypeTextOf(c.type, c.flags)), c.text) << c.type;
    EXPECT_EQ(U(qved_QVTSTypeText(-9)), U"QVTS_WVARCHAR");
    EXPECT_EQ(U(qved_QVTSTypeText(501)), U"QVTS_YALD_PACKAGE");
    EXPECT_EQ(U(qved_QVTSTypeText(77)), U"unknown");
    EXPECT_EQ(U(qved_HaveKindText(3)), U"informat");
    EXPECT_EQ(U(qved_HaveKindText(9)), U"unknown");
}

TEST(Names, DecodeFlags) {
    QVChar buf[1024];
    // The value has bits 4 and 16 set, and both are named DROP, so the word appears twice. Each
    // entry starts with a space, the first one included.
    EXPECT_EQ(U(decodeSymFlags(buf, 1024, 0x10010)), U" DROP DROP");
    EXPECT_EQ(U(decodeSymFlags(buf, 1024, 0x40000)), U" 0x00040000");
    EXPECT_EQ(U(decodeSymFlags(buf, 1024, 0)), U"");
    // Output follows the bit order from low to high, not the order written here: 1, then the
    // unnamed 4 as hex, then 32.
    EXPECT_EQ(U(decodeStmtFlags(buf, 1024, 1 | 32 | 4)), U" VISITED 0x00000004 TRACE");
    EXPECT_EQ(U(decodeArrFlags(buf, 1024, 9)), U" ALIAS EXPANDED");
    // All 64 bits fit the smallest capacity callers pass.
    std::u32string all = U(decodeSymFlags(buf, 1024, ~0ull));
    // The longest possible text, with its terminator, stays below the capacity of 1024; longer
    // flag names must keep it so.
    EXPECT_LE(all.size(), 834u);
    EXPECT_NE(all.find(U"0x8000000000000000"), std::u32string::npos);
    EXPECT_EQ(nameSymFlagBit(0x40000), nullptr);
}

TEST(Names, BoundedOptionNames) {
    QVChar buf[64];
    uint8_t bytes[7] = {1 | 8, 0, 0, 0, 0, 0, 64 | 16};
    // Four bits are set but three names come out: here a bit can go without any text, unlike the
    // symbol flags, where an unnamed bit is printed in hex.
    EXPECT_EQ(U(nameParmFlagBits(buf, 64, bytes)), U" ANSIMODE CSOURCE XMLDUMP");
    uint8_t none[7] = {};
    EXPECT_EQ(U(nameParmFlagBits(buf, 64, none)), U"");
    uint8_t all[7] = {255, 255, 255, 255, 255, 255, 255};
    QVChar small[20];
    std::u32string cut = U(nameParmFlagBits(small, 20, all));
    // A capacity of 20 leaves 19 characters and a terminator. When the names do not fit, the last
    // three characters, at positions 16 to 18, become dots to show the cut.
    EXPECT_EQ(cut.size(), 19u);
    EXPECT_EQ(cut.substr(16), U"...");
    EXPECT_EQ(small[19], 0u);
    uint8_t comp[4] = {2, 0, 128, 2};
    EXPECT_EQ(U(nameVEXACFlagBits(buf, 64, comp)), U" DATAERR SEMERR SYNERR");
}

TEST(Keywords, KeywordListThroughGetInfo) {
    yaldtest::TestPool owned("names test");
    QVPool *pool = owned.pool;
    ASSERT_NE(pool, nullptr);
    QVChar *text = nullptr;
    size_t len = 0;
    ASSERT_EQ(vexaGetInfo(89, pool, &text, &len), 0u);
    std::u32string s(reinterpret_cast<const char32_t *>(text), len);
    // The 132 keywords of the table need 131 commas between them, so this number must change along
    // with the table's count.
    EXPECT_EQ(std::count(s.begin(), s.end(), U','), 131);
    EXPECT_EQ(s.substr(0, 16), U"___kplist,_all_,");
    EXPECT_EQ(s.substr(s.size() - 12), U"yald_options");
    QVChar *untouched = nullptr;
    // An unsupported item returns an error code and leaves the caller's pointer as it was.
    EXPECT_EQ(vexaGetInfo(88, pool, &untouched, &len), 0x80fff804u);
    EXPECT_EQ(untouched, nullptr);
}

}  // namespace
