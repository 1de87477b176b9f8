// Writes the built-in Unicode case and class tables of the QVChar primitives
// (vexa/src/host/text/qvtext_tables.c) from ICU's character database.
//
// The case tables hold the simple case mappings of the editions before
// Unicode 3.0 and the class tables the general categories of Unicode 5.0.
// ICU carries only the current edition, so code points are selected by the
// edition that first assigned them (u_charAge), and the few mappings and
// categories that later editions changed are restored from the lists below.
//
// Usage: gen_unicode_tables [output file]   (standard output without one)
#include "nls/nls_classes.h"

#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool assigned_before(UChar32 c, int major, int minor) {
    UVersionInfo v;
    u_charAge(c, v);
    if (v[0] == 0 && v[1] == 0) return false;
    return v[0] < major || (v[0] == major && v[1] < minor);
}
bool assigned_by_5_0(UChar32 c) { return assigned_before(c, 5, 1) && u_charType(c) != U_UNASSIGNED; }
bool assigned_before_3_0(UChar32 c) { return assigned_before(c, 3, 0); }

// ---- case mappings before Unicode 3.0 ---------------------------------------

// The 128-code-point blocks that have case mappings, in table order.
constexpr std::array<int, 19> kCaseBlocks = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,     // U+0000-U+02FF
                                             0x07, 0x08, 0x09, 0x0a, 0x0b,           // U+0380-U+05FF
                                             0x21,                                   // U+1080-U+10FF
                                             0x3c, 0x3d, 0x3e, 0x3f,                 // U+1E00-U+1FFF
                                             0x42, 0x49, 0x1fe};                     // U+2100, U+2480, U+FF00

struct Override {
    UChar32 from;
    UChar32 to; // -1: no mapping in the older editions
};

// Upper-case mappings that differ in the editions before 3.0: the micro
// sign, the dotless i and the African D, barred O, yr and iota-adscript
// mappings came later (and some Greek symbol variants), and reversed e
// still upper-cased to U+018E.
constexpr Override kUpperEdits[] = {
    {0x00b5, -1}, {0x0131, -1}, {0x0256, -1}, {0x0275, -1}, {0x0280, -1}, {0x1fbe, -1},
    {0x03f0, -1}, {0x03f1, -1}, {0x1e9b, -1}, {0x0258, 0x018e},
};
// Lower-case mappings that differ: no Turkish dotted I, no mappings for the
// letterlike Ohm, Kelvin and Angstrom signs or for the African D, barred O
// and yr capitals; U+018E lower-cased to U+0258; the Georgian capitals
// mapped to the Mkhedruli letters and the archaic Greek capitals to their
// small forms.
constexpr Override kLowerEdits[] = {
    {0x0130, -1}, {0x0189, -1}, {0x019f, -1}, {0x01a6, -1}, {0x2126, -1}, {0x212a, -1}, {0x212b, -1},
    {0x018e, 0x0258}, {0x03da, 0x03db}, {0x03dc, 0x03dd}, {0x03de, 0x03df}, {0x03e0, 0x03e1},
};
constexpr UChar32 kGeorgianCapitals = 0x10a0, kGeorgianCapitalsEnd = 0x10c5, kGeorgianSmall = 0x10d0;

template <size_t N>
bool find_edit(const Override (&edits)[N], UChar32 c, UChar32 *to) {
    for (const Override &e : edits)
        if (e.from == c) {
            *to = e.to;
            return true;
        }
    return false;
}

UChar32 old_upper(UChar32 c) {
    if (!assigned_before_3_0(c)) return c;
    UChar32 to;
    if (find_edit(kUpperEdits, c, &to)) return to < 0 ? c : to;
    UChar32 u = u_toupper(c);
    return assigned_before_3_0(u) ? u : c;
}

UChar32 old_lower(UChar32 c) {
    if (!assigned_before_3_0(c)) return c;
    UChar32 to;
    if (find_edit(kLowerEdits, c, &to)) return to < 0 ? c : to;
    if (c >= kGeorgianCapitals && c <= kGeorgianCapitalsEnd) return kGeorgianSmall + (c - kGeorgianCapitals);
    UChar32 l = u_tolower(c);
    return assigned_before_3_0(l) ? l : c;
}

struct CaseTable {
    std::vector<int8_t> shift;                       // 19 x 128 deltas
    std::vector<std::pair<uint32_t, uint32_t>> aux;  // too far for a delta
};

CaseTable build_case(UChar32 (*map)(UChar32)) {
    CaseTable t;
    for (int block : kCaseBlocks)
        for (int i = 0; i < 128; i++) {
            UChar32 c = block * 128 + i, m = map(c);
            int delta = m - c;
            if (delta != 0 && (delta < -127 || delta > 127)) {
                t.aux.emplace_back(uint32_t(c), uint32_t(m));
                delta = -128;
            }
            t.shift.push_back(int8_t(delta));
        }
    return t;
}

// ---- general categories of Unicode 5.0 --------------------------------------

struct CategoryEdit {
    UChar32 low, high;
    int8_t category; // UCharCategory in Unicode 5.0
};

// Code points assigned by 5.0 whose category changed in later editions.
constexpr CategoryEdit kCategory50[] = {
    {0x00aa, 0x00aa, U_LOWERCASE_LETTER}, {0x00ba, 0x00ba, U_LOWERCASE_LETTER},
    {0x00a7, 0x00a7, U_OTHER_SYMBOL},     {0x00b6, 0x00b6, U_OTHER_SYMBOL},
    {0x02ec, 0x02ec, U_MODIFIER_SYMBOL},  {0x0374, 0x0374, U_MODIFIER_SYMBOL},
    {0x0cf1, 0x0cf2, U_OTHER_SYMBOL},     {0x0f14, 0x0f14, U_OTHER_SYMBOL},
    {0x10d0, 0x10fa, U_OTHER_LETTER},     {0x1360, 0x1360, U_OTHER_SYMBOL},
    {0x13a0, 0x13f4, U_OTHER_LETTER},     {0x166d, 0x166d, U_OTHER_PUNCTUATION},
    {0x17b4, 0x17b5, U_FORMAT_CHAR},      {0x180e, 0x180e, U_SPACE_SEPARATOR},
    {0x1885, 0x1886, U_OTHER_LETTER},     {0x19de, 0x19df, U_OTHER_PUNCTUATION},
    {0x1d62, 0x1d6a, U_LOWERCASE_LETTER}, {0x2071, 0x2071, U_LOWERCASE_LETTER},
    {0x207f, 0x207f, U_LOWERCASE_LETTER}, {0x2308, 0x230b, U_MATH_SYMBOL},
};

int category50(UChar32 c) {
    for (const CategoryEdit &e : kCategory50)
        if (c >= e.low && c <= e.high) return e.category;
    return u_charType(c);
}

bool is_letter(int t) {
    return t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER || t == U_TITLECASE_LETTER ||
           t == U_MODIFIER_LETTER || t == U_OTHER_LETTER;
}
bool is_punct(int t) {
    return t == U_CONNECTOR_PUNCTUATION || t == U_DASH_PUNCTUATION || t == U_START_PUNCTUATION ||
           t == U_END_PUNCTUATION || t == U_INITIAL_PUNCTUATION || t == U_FINAL_PUNCTUATION ||
           t == U_OTHER_PUNCTUATION;
}
// White space: the property, which the Mongolian vowel separator had lost
// before 5.0 although it stayed a space separator until later.
bool is_space50(UChar32 c) { return u_isUWhiteSpace(c) != 0; }
// Controls and format characters, with the line and paragraph separators.
bool is_control50(UChar32 c) {
    int t = category50(c);
    return t == U_CONTROL_CHAR || t == U_FORMAT_CHAR || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}
bool is_print50(UChar32 c) {
    int t = category50(c);
    return t != U_CONTROL_CHAR && t != U_FORMAT_CHAR && t != U_SURROGATE && t != U_PRIVATE_USE_CHAR;
}
bool is_hex_letter(UChar32 c) {
    return (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66) || (c >= 0xff21 && c <= 0xff26) ||
           (c >= 0xff41 && c <= 0xff46);
}

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// The class tables cover the code points below plane 14 (whose tag
// characters and variation selectors are not classed).
constexpr UChar32 kClassLimit = 0xe0000;

// Ranges of the code points assigned by 5.0 that the predicate selects;
// with by_category, neighbours of different categories stay apart.
template <typename Pred>
Ranges ranges_of(Pred pred, bool by_category = false) {
    Ranges r;
    int last_category = -1;
    for (UChar32 c = 0; c < kClassLimit; c++) {
        if (!assigned_by_5_0(c) || !pred(c)) continue;
        int t = category50(c);
        bool same = !by_category || t == last_category;
        last_category = t;
        if (!r.empty() && r.back().second + 1 == uint32_t(c) && same)
            r.back().second = c;
        else
            r.emplace_back(c, c);
    }
    return r;
}

// ---- output -------------------------------------------------------------------

struct Out {
    std::string text;
    void put(const char *fmt, auto... args) {
        char buf[256];
        snprintf(buf, sizeof buf, fmt, args...);
        text += buf;
    }
};

void emit_shift(Out &o, const char *name, const CaseTable &t) {
    o.put("const int8_t %s[%zu] = {\n", name, t.shift.size());
    for (size_t i = 0; i < t.shift.size(); i++) {
        if (i % 128 == 0) o.put("    /* U+%04X */\n", kCaseBlocks[i / 128] * 128);
        if (i % 16 == 0) o.put("   ");
        o.put(" %4d,", t.shift[i]);
        if (i % 16 == 15) o.put("\n");
    }
    o.put("};\n\n");
}

void emit_aux(Out &o, const char *name, const CaseTable &t) {
    o.put("const QVCasePair %s[%zu] = {\n", name, t.aux.size() + 1);
    for (auto [from, to] : t.aux) o.put("    {0x%04X, 0x%04X},\n", from, to);
    o.put("    {0, 0},\n};\n\n");
}

void emit_ranges(Out &o, const char *name, const Ranges &r) {
    o.put("const size_t %s_count = %zu;\n", name, r.size());
    o.put("const QVCharRange %s[%zu] = {\n", name, r.size());
    for (size_t i = 0; i < r.size(); i++) {
        if (i % 4 == 0) o.put("   ");
        o.put(" {0x%04X, 0x%04X},", r[i].first, r[i].second);
        if (i % 4 == 3 || i + 1 == r.size()) o.put("\n");
    }
    o.put("};\n\n");
}

} // namespace

int main(int argc, char **argv) {
    CaseTable up = build_case(old_upper), down = build_case(old_lower);

    Out o;
    o.put("/* Unicode case and class tables of the QVChar primitives.\n"
          " * Generated by tools/unicode/gen_unicode_tables from ICU; do not edit. */\n"
          "#include \"qvtext_tables.h\"\n\n");

    o.put("const int16_t zwz_metatable[512] = {\n");
    for (int b = 0; b < 512; b++) {
        int m = -1;
        for (size_t i = 0; i < kCaseBlocks.size(); i++)
            if (kCaseBlocks[i] == b) m = int(i) * 128;
        if (b % 16 == 0) o.put("   ");
        o.put(" %4d,", m);
        if (b % 16 == 15) o.put("\n");
    }
    o.put("};\n\n");
    emit_shift(o, "zwz_upshift", up);
    emit_shift(o, "zwz_downshift", down);
    emit_aux(o, "zwz_upaux", up);
    emit_aux(o, "zwz_downaux", down);

    emit_ranges(o, "digitranges", ranges_of([](UChar32 c) { return category50(c) == U_DECIMAL_DIGIT_NUMBER; }));
    emit_ranges(o, "spaceranges", ranges_of(is_space50, true));
    emit_ranges(o, "xdigitranges", ranges_of([](UChar32 c) {
                    return category50(c) == U_DECIMAL_DIGIT_NUMBER || is_hex_letter(c);
                }));
    emit_ranges(o, "controlranges", ranges_of(is_control50));
    emit_ranges(o, "lowerranges", ranges_of([](UChar32 c) { return category50(c) == U_LOWERCASE_LETTER; }));
    emit_ranges(o, "upperranges", ranges_of([](UChar32 c) { return category50(c) == U_UPPERCASE_LETTER; }));
    emit_ranges(o, "alpharanges", ranges_of([](UChar32 c) { return is_letter(category50(c)); }));
    emit_ranges(o, "punctranges", ranges_of([](UChar32 c) { return is_punct(category50(c)); }));
    emit_ranges(o, "printranges", ranges_of(is_print50));
    emit_ranges(o, "graphranges", ranges_of([](UChar32 c) {
                    int t = category50(c);
                    if (t == U_PRIVATE_USE_CHAR) return c >= 0xe000 && c <= 0xf8ff;
                    return is_print50(c) && t != U_SPACE_SEPARATOR && t != U_LINE_SEPARATOR &&
                           t != U_PARAGRAPH_SEPARATOR;
                }));

    o.put("const uint32_t ansi_ccl[128] = {\n");
    for (UChar32 c = 0; c < 128; c++) {
        if (c % 8 == 0) o.put("   ");
        o.put(" 0x%08X,", qvk_nlsClassOfCategory(u_charType(c)));
        if (c % 8 == 7) o.put("\n");
    }
    o.put("};\n");

    FILE *f = argc > 1 ? fopen(argv[1], "w") : stdout;
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    fwrite(o.text.data(), 1, o.text.size(), f);
    return (argc > 1 ? fclose(f) : fflush(f)) == 0 ? 0 : 1;
}
