// Identifier normalisation, C and file names, SQL type codes and type names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "vexa_test_env.h"

namespace {

// Makes a writable copy with one QVChar per code point, because the helpers under test rewrite
// their input in place.
std::vector<QVChar> Q(const std::u32string &s) { return std::vector<QVChar>(s.begin(), s.end()); }
// Reads exactly n characters, so the helpers' results need no terminator.
std::u32string U(const QVChar *s, int64_t n) { return std::u32string(s, s + n); }

// Both functions return the new length, which may be shorter: "Ab" in double quotes goes from 4
// characters to the 2 of ab when all identifiers are normalised. Quotes stay where the name needs
// them, as around a space, though its letters are still lowered. The unquoted variant leaves
// double-quoted parts as they are. Text that starts with an apostrophe, a brace or a digit comes
// back unchanged from both.
TEST(Identifiers, Normalisation) {
    struct Case {
        std::u32string in, all, unquoted;
    } cases[] = {
        {U"ABC", U"abc", U"abc"},
        {U"\"Ab\"", U"ab", U"\"Ab\""},
        {U"\"A b\"", U"\"a b\"", U"\"A b\""},
        {U"'Xy'", U"'Xy'", U"'Xy'"},
        {U"{Xy}", U"{Xy}", U"{Xy}"},
        {U"9Ab", U"9Ab", U"9Ab"},
        {U".", U".", U"."},
        {U".A", U".a", U".a"},
        {U".9A", U".9A", U".9A"},
        {U"AB.\"Cd\"", U"ab.\"cd\"", U"ab.\"Cd\""},
        {U"_X\u00C4", U"_x\u00E4", U"_x\u00E4"},
        {U"", U"", U""},
    };
    for (const Case &c : cases) {
        auto a = Q(c.in);
        int64_t n = qved_NormalizeAllIdents(a.data(), static_cast<int64_t>(a.size()));
        EXPECT_EQ(U(a.data(), n), c.all);
        // A fresh copy is needed here, since the first call has already changed a.
        auto b = Q(c.in);
        int64_t m = qved_NormalizeUnquotedIdents(b.data(), static_cast<int64_t>(b.size()));
        EXPECT_EQ(U(b.data(), m), c.unquoted);
    }
}

TEST(Identifiers, ColumnNames) {
    QVChar buf[16];
    // Loads the shared buffer and returns the length without writing a terminator. Characters of
    // an earlier case may remain behind the new text, so the returned length alone marks its end.
    auto set = [&](const std::u32string &s) {
        std::copy(s.begin(), s.end(), buf);
        return static_cast<int64_t>(s.size());
    };
    int64_t n = qved_Colname2Ident(buf, set(U"my col"), 16);
    EXPECT_EQ(U(buf, n), U"\"my col\"");
    n = qved_Colname2Ident(buf, set(U"a\"b"), 16);
    // Three characters, one more for the doubled inner quote and two for the enclosing quotes make
    // 6.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(U(buf, n), U"\"a\"\"b\"");
    // A name that is already a regular identifier gets no quotes and keeps its length.
    n = qved_Colname2Ident(buf, set(U"plain_1"), 16);
    EXPECT_EQ(U(buf, n), U"plain_1");
    // The space forces quotes, so 12 characters would become 14, more than the capacity of 13; the
    // failure is reported as -1 and not as a cut name.
    EXPECT_EQ(qved_Colname2Ident(buf, set(U"twelve chars"), 13), -1);  // would not fit
    // Quotes at the ends are part of the name like any other.
    n = qved_Colname2Ident(buf, set(U"\"y\""), 16);
    EXPECT_EQ(U(buf, n), U"\"\"\"y\"\"\"");
    n = qved_Colname2Ident(buf, set(U"\"s\" T); --\""), 32);
    EXPECT_EQ(U(buf, n), U"\"\"\"s\"\" T); --\"\"\"");
}

// A name counts as quoted when it has an opening and a closing quote and each quote between them
// is doubled. In the last row, the two quotes after the a form a doubled pair, which leaves none
// to close the name, so the answer is 0. A lone quote cannot be both opener and closer, while two
// quotes around nothing are accepted.
TEST(Identifiers, WellFormedQuotedNames) {
    struct Case {
        std::u32string in;
        int quoted;
    } cases[] = {
        {U"\"a b\"", 1},        {U"\"a\"\"b\"", 1},   {U"\"\"\"y\"\"\"", 1}, {U"\"\"", 1},
        {U"\"s\" T); --\"", 0}, {U"\"a\"b\"", 0},     {U"\"", 0},               {U"plain", 0},
        {U"\"a\"\"", 0},
    };
    for (const Case &c : cases) {
        auto q = Q(c.in);
        EXPECT_EQ(qved_isQuotedName(q.data(), static_cast<int64_t>(q.size())), c.quoted) << "case " << &c - cases;
    }
}

// The prefix tells why a name was changed: __r_ for reserved words in any case, __e_ for escaped
// characters or a leading digit, __q_ for quoted names and __u_ for names that could clash with
// generated ones. Each of these ends in _Y. An escaped character becomes an underscore and eight
// hex digits, so U+00E4 turns into _000000E4. A plain name such as x_1 passes through unchanged.
TEST(Identifiers, CompilerNames) {
    struct Case {
        std::u32string in;
        const char *out;
    } cases[] = {
        {U"Int", "__r_Int_Y"},
        {U"static", "__r_static_Y"},
        {U"sizeof", "__r_sizeof_Y"},
        {U"_Bool", "__r__Bool_Y"},
        {U"actual", "__r_actual_Y"},
        {U"a\u00E4", "__e_a_000000E4_Y"},
        {U"\"x y\"", "__q_x_00000020y_Y"},
        {U"x_1", "x_1"},
        {U"1x", "__e_1x_Y"},
        {U"\U0001F600", "__e__0001F600_Y"},
        // Names the generator could write, or derive from another name.
        {U"_obj1", "__u__obj1_Y"},
        {U"_gpdv", "__u__gpdv_Y"},
        {U"rtl_vector", "__u_rtl_vector_Y"},
        {U"y_ind", "__u_y_ind_Y"},
        {U"sarr", "__u_sarr_Y"},
        {U"x_varinfo", "__u_x_varinfo_Y"},
        {U"size_t", "__u_size_t_Y"},
        {U"VEXA_OK", "__u_VEXA_OK_Y"},
        {U"pcp", "__u_pcp_Y"},
        {U"memcpy", "__u_memcpy_Y"},
        // Escaped text doubles its underscores: the two names stay apart.
        {U"a+_0000002Bb", "__e_a_0000002B__0000002Bb_Y"},
        {U"a++b", "__e_a_0000002B_0000002Bb_Y"},
    };
    for (const Case &c : cases) {
        auto q = Q(c.in);
        std::vector<char> out(VEXA_ENCODED_NAME_SIZE(q.size()));
        EXPECT_STREQ(qved_encodeNameForCompiler(out.data(), q.data(), q.size()), c.out);
    }
    // File names keep the dot, the hyphen and the comma and get neither prefix nor _Y; here only
    // the space is escaped.
    auto f = Q(U"my.tab-1,x y");
    std::vector<char> out(VEXA_ENCODED_NAME_SIZE(f.size()));
    EXPECT_STREQ(qved_encodeFileNameForCompiler(out.data(), f.data(), f.size()),
                 "my.tab-1,x_00000020y");
    // A long non-ASCII name fits the buffer sized from its length.
    std::u32string longName(500, U'\u00E9');
    auto l = Q(longName);
    std::vector<char> big(VEXA_ENCODED_NAME_SIZE(l.size()));
    // Four characters for __e_, nine for each of the 500 letters (an underscore and eight hex
    // digits) and two for _Y give 4506.
    EXPECT_EQ(std::string(qved_encodeNameForCompiler(big.data(), l.data(), l.size())).size(),
              4 + 9 * 500u + 2);
}

TEST(Identifiers, ReservedWords) {
    for (const char32_t *w : {U"auto", U"WHILE", U"inline", U"typeof", U"_thread_local"}) {
        auto q = Q(w);
        EXPECT_TRUE(qved_Reserved(q.data(), q.size())) << std::string(q.begin(), q.end());
    }
    // Only whole words match: a reserved word with a letter added is free to use, and so is the
    // empty name.
    for (const char32_t *w : {U"autos", U"x", U"", U"registers", U"whilex"}) {
        auto q = Q(w);
        EXPECT_FALSE(qved_Reserved(q.data(), q.size()));
    }
}

TEST(Identifiers, SqlTypeCodes) {
    // The first argument is null in these calls, so the codes tested must be resolved from the
    // number alone.
    EXPECT_EQ(qved_qvtsType2vexaType(nullptr, QVTS_FLOAT), VEXA_TypeDouble);
    EXPECT_EQ(qved_qvtsType2vexaType(nullptr, QVTS_LONGVARCHAR), VEXA_TypeCharStringVar);
    // An unknown code yields VEXA_TypeNone, which callers can test for, and not a default type.
    EXPECT_EQ(qved_qvtsType2vexaType(nullptr, 4711), VEXA_TypeNone);
    EXPECT_TRUE(qved_qvtsTypeIsVarying(QVTS_WVARCHAR));
    EXPECT_FALSE(qved_qvtsTypeIsVarying(QVTS_WCHAR));
    EXPECT_EQ(qved_qvts2CType(QVTS_INTEGER), QVTS_C_SINTEGER);
    // Binary data is displayed as two hex digits per byte, so 8 bytes need 16 characters.
    EXPECT_EQ(qved_columnSizeToDisplaySize(QVTS_BINARY, 8), 16);
    EXPECT_EQ(qved_columnSizeToDisplaySize(QVTS_DOUBLE, 15), 24);
    // QVTS_FLOAT maps to the same internal type as a double above, yet it has no display size
    // here: the two functions do not treat the codes alike.
    EXPECT_EQ(qved_columnSizeToDisplaySize(QVTS_FLOAT, 15), 0);
}

TEST(Identifiers, TypeNamesAndOverflowMessages) {
    yaldtest::TestInstance t;
    QVChar buf[64];
    int64_t n = qved_LoadTypeName(t.vexa(), VEXA_TypeTinyInt, buf, 64);
    EXPECT_EQ(U(buf, n), U"TINYINT");
    EXPECT_EQ(qved_LoadTypeName(t.vexa(), 99, buf, 64), 0);
    // The return value 0 marks an unknown type, but the buffer still receives a number sign and
    // the type number, so a message can show something useful.
    EXPECT_EQ(U(buf, 3), U"#99");
    auto text = Q(U"99999999999999999999");
    qvedOutputTypeOverflow(t.vexa(), VEXA_TypeBigInt, text.size(), text.data(), 7);
    qvedOutputConvOverflow(t.vexa(), VEXA_TypeInt, VEXA_TypeDouble, text.size(), text.data(), 0);
    // Both reports are collected in call order. The first names just the target type; the second
    // must name the source type and the target type.
    auto errs = t.errors();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].code, 0x817ff320u);
    EXPECT_NE(errs[0].text.find("BIGINT"), std::string::npos);
    EXPECT_EQ(errs[1].code, 0x817ff31fu);
    EXPECT_NE(errs[1].text.find("DOUBLE"), std::string::npos);
    EXPECT_NE(errs[1].text.find("INTEGER"), std::string::npos);
}

TEST(Identifiers, UniqueFileNames) {
    yaldtest::TestInstance t;
    t.vexa()->startTime = 1.5;  // 150 = 0x96
    QVChar buf[128];
    size_t len = 0;
    // With the last three arguments null, the name is built from defaults: the start time in
    // hundredths of a second as six hex digits, then a fixed stem and the .c suffix.
    ASSERT_EQ(uniqFileName(t.vexa(), buf, 128, &len, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(U(buf, len), U"000096-yald-table.c");
}

TEST(Identifiers, Fills) {
    QVChar q[4] = {1, 1, 1, 1};
    qved_ft(' ', q, 3);
    // The count is in characters, so the fourth element must keep its old value of 1.
    EXPECT_EQ(U(q, 4), std::u32string(U"   \u0001"));
    uint8_t b[3] = {1, 1, 1};
    // A negative count must write nothing; it must not be taken as a huge unsigned length.
    qved_fb(0, b, -1);
    EXPECT_EQ(b[0], 1);
}

}  // namespace
