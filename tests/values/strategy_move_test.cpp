// Moves into character strategy strings: every pair of encodings, cuts at
// character boundaries, unmappable and malformed input, padding, and the
// moves between strategy strings.
#include "strategy_fixture.h"

namespace {

using namespace strategytest;

/* A character in each encoding; an empty form means the encoding lacks it. */
struct Glyph {
    char32_t code;
    // There is no UTF-32 form here because encode() builds it from the code point.
    const char *utf8, *latin1, *wlatin1, *ascii, *ebcdic;
};

const Glyph kGlyphs[] = {
    {U'A', "A", "A", "A", "A", "\xc1"},
    {U'b', "b", "b", "b", "b", "\x82"},
    {U'?', "?", "?", "?", "?", "\x6f"},
    {U'\u00e9', "\xc3\xa9", "\xe9", "\xe9", "", "\x51"},
    {U'\u20ac', "\xe2\x82\xac", "", "\x80", "", ""},
};

const NLScei kEncodings[] = {kUtf8, kUtf32, kLatin1, kWLatin1, kAscii, kEbcdic};

const char *nameOf(NLScei cei)
{
    // Only trace messages use these names. An encoding added to kEncodings needs its own case, or
    // it is labelled EBCDIC.
    switch (cei) {
    case kUtf8: return "UTF-8";
    case kUtf32: return "UTF-32";
    case kLatin1: return "Latin-1";
    case kWLatin1: return "Windows-1252";
    case kAscii: return "ASCII";
    default: return "EBCDIC";
    }
}

/* The glyph in an encoding; false when the encoding lacks it. */
bool encode(const Glyph &g, NLScei cei, std::string *out)
{
    // A null form stands for UTF-32 and is different from an empty form, which marks a missing
    // character. An encoding not listed here would also be null and be written as UTF-32.
    const char *form = cei == kUtf8     ? g.utf8
                       : cei == kLatin1  ? g.latin1
                       : cei == kWLatin1 ? g.wlatin1
                       : cei == kAscii   ? g.ascii
                       : cei == kEbcdic  ? g.ebcdic
                                         : nullptr;
    if (form == nullptr) {
        *out = utf32(std::u32string(1, g.code));
        return true;
    }
    *out = form;
    // On false, the output has already been overwritten with the empty form, so a caller has to
    // fill it again before using it.
    return !out->empty();
}

class StrategyMove : public StrategyTest {
protected:
    // Returns the status the block unwound with, not the status of the store. In mode 3 a failed
    // store therefore still gives 0 here, and only codes() and value() show the failure.
    QVStatus armed(YALDString &t, const std::string &text, NLScei cei)
    {
        return run([&] { store(t, text, cei); });
    }
};

/* Every glyph from every encoding that has it into every encoding: the
 * target's form, or with mode 1 the stand-in '?' and the warning 0x817ff1a7. */
TEST_F(StrategyMove, EveryPairOfEncodings)
{
    // Mode 1 replaces what cannot be mapped and goes on, so each pair leaves a value to compare
    // even where the target lacks the glyph.
    mode(1);
    const Glyph &question = kGlyphs[2];
    for (NLScei from : kEncodings)
        for (NLScei to : kEncodings)
            for (const Glyph &g : kGlyphs) {
                // The six encodings can write 26 of the 30 glyph forms, so with six targets the
                // loops make 156 moves; the other combinations are skipped below.
                std::string in, out;
                if (!encode(g, from, &in))
                    continue;
                SCOPED_TRACE(std::string(nameOf(from)) + " to " + nameOf(to) + ", U+" +
                             std::to_string(uint32_t(g.code)));
                env.clearErrors();
                // Sixteen bytes hold four characters at four bytes each, so the two glyphs stored
                // are never cut and no truncation warning mixes with the one under test.
                YALDString &t = cstr(to, 16, true);
                const bool mapped = encode(g, to, &out);
                if (!mapped)
                    encode(question, to, &out);
                // The glyph is stored twice to show that conversion goes on after a replacement,
                // and that two replacements in one store give a single warning.
                EXPECT_EQ(armed(t, in + in, from), 0u);
                EXPECT_EQ(value(t), out + out);
                EXPECT_EQ(codes(), mapped ? std::vector<uint64_t>{} : std::vector<uint64_t>{0x817ff1a7u});
            }
}

TEST_F(StrategyMove, UnmappableCharacterFollowsTheMode)
{
    struct Case {
        uint32_t mode;
        QVStatus unwind;
        std::vector<uint64_t> reported;
        // Checked only when the block does not unwind, so the text in the mode 0 row is never
        // compared.
        std::string expected;
    } cases[] = {
        {2, 0, {}, "a?"},
        {1, 0, {0x817ff1a7u}, "a?"},
        {3, 0, {0x817ff382u}, "<null>"},
        {0, 0x817ff382u, {0x817ff382u}, "<null>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        env.clearErrors();
        mode(c.mode);
        YALDString &t = cstr(kLatin1, 8, true);
        // The text is 'a' followed by U+20AC, which Latin-1 lacks. Modes 2 and 1 keep the 'a' and
        // add '?', while mode 3 gives up the whole value, including the part that could be mapped.
        EXPECT_EQ(armed(t, "a\xe2\x82\xac", kUtf8), c.unwind);
        EXPECT_EQ(codes(), c.reported);
        if (c.unwind == 0) {
            EXPECT_EQ(value(t), c.expected);
        }
    }
}

TEST_F(StrategyMove, FailedStoreLeavesFixedTargetBlank)
{
    mode(3);
    YALDString &t = cstr(kLatin1, 4, false, YALDSTR_BLANK_20);
    // Called without run(), since mode 3 hands the status back instead of unwinding.
    EXPECT_EQ(store(t, "\xe2\x82\xac", kUtf8), QVNLS_SUBSTITUTED);
    // A fixed target falls back to blanks over its full length, where a varying one would become
    // null.
    EXPECT_EQ(value(t), "    ");
}

TEST_F(StrategyMove, InputEndingInsideACharacterFollowsTheMode)
{
    mode(1);
    YALDString &t = cstr(kLatin1, 8, true);
    // 0xc3 opens a two-byte UTF-8 character whose second byte is missing. It is treated like an
    // unmappable character: one '?' and one warning in mode 1.
    EXPECT_EQ(armed(t, "ab\xc3", kUtf8), 0u);
    EXPECT_EQ(value(t), "ab?");
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff1a7u});
}

/* Cuts keep whole characters: a target holds maxlen divided by the
 * encoding's widest character, and bytes are never written past maxlen. */
TEST_F(StrategyMove, CutsKeepWholeCharacters)
{
    struct Case {
        const char *name;
        std::string text;
        NLScei from;
        NLScei to;
        // UTF-8 and UTF-32 count four bytes per character, so 8 bytes allow two characters and 12
        // allow three, even when the actual bytes are fewer. In UTF-8, "a" and U+00E9 take three
        // bytes, so a fixed target of 8 gets five blanks after them.
        QVTSLEN maxlen;
        bool varying;
        std::string expected;
        // In these rows a cut warns only if the target is varying and the part cut off is not
        // blank: losing "kl" from a varying target is reported, losing two blanks or cutting into
        // a fixed target is not.
        std::vector<uint64_t> reported;
    } cases[] = {
        {"same single-byte encoding, fixed", "abcdefghijkl", kLatin1, kLatin1, 10, false, "abcdefghij",
         {}},
        {"same single-byte encoding, varying", "abcdefghijkl", kLatin1, kLatin1, 10, true, "abcdefghij",
         {0x817ff1a6u}},
        {"varying, cut part blank", "abcdefghij  ", kLatin1, kLatin1, 10, true, "abcdefghij", {}},
        {"UTF-8 into UTF-8 of two characters", "a\xc3\xa9\xe2\x82\xac", kUtf8, kUtf8, 8, true,
         "a\xc3\xa9", {0x817ff1a6u}},
        {"UTF-8 into UTF-8, fixed, padded", "a\xc3\xa9\xe2\x82\xac", kUtf8, kUtf8, 8, false,
         "a\xc3\xa9     ", {}},
        {"UTF-32 into UTF-8 of three characters", utf32(U"a\u00e9\u20acx"), kUtf32, kUtf8, 12, false,
         "a\xc3\xa9\xe2\x82\xac      ", {}},
        {"Latin-1 into UTF-8 of two characters", "\xe9\xe9 \xe9", kLatin1, kUtf8, 8, true,
         "\xc3\xa9\xc3\xa9", {0x817ff1a6u}},
        {"UTF-8 into Latin-1: the pipeline stops at the room", "\xc3\xa9t\xc3\xa9!", kUtf8, kLatin1, 3,
         true, "\xe9t\xe9", {0x817ff1a6u}},
        {"UTF-8 into UTF-32 of two characters", "abc", kUtf8, kUtf32, 8, true, utf32(U"ab"),
         {0x817ff1a6u}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.clearErrors();
        // The blank flag matters only to the fixed UTF-8 targets, which are padded; the fixed
        // Latin-1 row fills its ten bytes completely.
        YALDString &t = cstr(c.to, c.maxlen, c.varying, c.to == kUtf8 ? YALDSTR_BLANK_20 : 0);
        EXPECT_EQ(armed(t, c.text, c.from), 0u);
        EXPECT_EQ(value(t), c.expected);
        EXPECT_LE(t.c.curlen, t.c.maxlen);
        EXPECT_EQ(codes(), c.reported);
    }
}

TEST_F(StrategyMove, ThinMembersFeedTheMove)
{
    YALDString &t = cstr(kLatin1, 5, false, YALDSTR_BLANK_20);
    const std::u32string abc = U"abc";
    // The length counts characters, so it is 3 here and not the 12 bytes they occupy.
    EXPECT_EQ(t.strategy->qvcharToStr(reinterpret_cast<const QVChar *>(abc.data()), 3, &t), 0u);
    EXPECT_EQ(value(t), "abc  ");
    EXPECT_EQ(t.c.curlen, 5);

    VEXAC_STRING &n = nchar(fixed(4), U"\u00e9t\u00e9");
    YALDString &u = cstr(kUtf8, 16, true);
    EXPECT_EQ(u.strategy->vexaStrToStr(&n, &u), 0u);
    EXPECT_EQ(value(u), "\xc3\xa9t\xc3\xa9");

    // The bytes are "A B" in EBCDIC. The target still holds the five bytes of the previous move,
    // so this also shows that a shorter text replaces a longer one completely.
    VEXAC_CHARSTRING &cs = chars(varying(8, 8), "\xc1\x40\xc2", kEbcdic);
    EXPECT_EQ(u.strategy->vexaCStrToStr(&cs, &u), 0u);
    EXPECT_EQ(value(u), "A B");

    /* Binary bytes need no transcoding: they are measured as target text. */
    YALDString &two = cstr(kUtf8, 8, true);
    // Encoding 0 marks the bytes as binary. The 8-byte UTF-8 target takes two characters, so "ab"
    // stays and the rest is cut with a warning.
    VEXAC_CHARSTRING &bin = chars(varying(8, 8), "ab\xc3\xa9z", 0);
    EXPECT_EQ(two.strategy->vexaCStrToStr(&bin, &two), 0u);
    EXPECT_EQ(value(two), "ab");
    EXPECT_EQ(codes(), std::vector<uint64_t>{0x817ff1a6u});
    // Cleared so that the last check of the test sees only what the null source causes.
    env.clearErrors();

    VEXAC_CHARSTRING &null = chars(varying(8, 8), nullptr, kLatin1);
    EXPECT_EQ(u.strategy->vexaCStrToStr(&null, &u), 0u);
    EXPECT_EQ(value(u), "<null>");
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyMove, MovesBetweenStrategyStrings)
{
    /* A fixed UTF-32 value of ten characters, three of them text. */
    YALDString &src = cstr(kUtf32, 40, false);
    ASSERT_EQ(store(src, "abc", kAscii), 0u);
    ASSERT_EQ(value(src), utf32(U"abc       "));
    // The seven blanks that pad the fixed source are not carried over, so the varying target ends
    // after "abc".
    YALDString &u8 = cstr(kUtf8, 40, true);
    EXPECT_EQ(u8.strategy->strMove(&src, &u8), 0u);
    EXPECT_EQ(value(u8), "abc");

    /* Same encoding, room enough: bytes copied, a fixed target padded. */
    YALDString &wide = cstr(kLatin1, 6, false, YALDSTR_BLANK_20);
    YALDString &narrow = cstr(kLatin1, 4, true);
    ASSERT_EQ(store(narrow, "xy", kLatin1), 0u);
    // Source first, target second, as in the other moves between strategy strings.
    EXPECT_EQ(wide.strategy->strCopy(&narrow, &wide), 0u);
    EXPECT_EQ(value(wide), "xy    ");

    /* Into a smaller target of the same encoding: trailing blanks of the
     * fixed source are not text, so nothing is reported. */
    YALDString &small = cstr(kLatin1, 3, true);
    // The source holds six bytes and the target takes three, yet the result is "xy" and not "xy ":
    // the blanks are dropped before the length is compared with the room.
    EXPECT_EQ(small.strategy->strMove(&wide, &small), 0u);
    EXPECT_EQ(value(small), "xy");

    /* A move onto itself changes nothing; a null source nulls the target. */
    EXPECT_EQ(wide.strategy->strMove(&wide, &wide), 0u);
    EXPECT_EQ(value(wide), "xy    ");
    // Nothing is stored into this varying string, so it is still null from its initialisation.
    YALDString &none = cstr(kLatin1, 4, true);
    EXPECT_EQ(small.strategy->strMove(&none, &small), 0u);
    EXPECT_EQ(value(small), "<null>");
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyMove, EveryStoreClearsTheCacheBits)
{
    YALDString &t = cstr(kLatin1, 8, true);
    // Set by hand, so the test needs no conversion that would really fill a cache.
    t.c.flags |= YALDSTR_CACHE_BITS;
    ASSERT_EQ(store(t, "1", kLatin1), 0u);
    EXPECT_EQ(t.c.flags & YALDSTR_CACHE_BITS, 0u);
    t.c.flags |= YALDSTR_CACHE_BITS;
    // Padding changes the bytes as well, so a cached copy made earlier may no longer stand.
    EXPECT_EQ(t.strategy->strBlankPad(&t, 0), 0u);
    EXPECT_EQ(t.c.flags & YALDSTR_CACHE_BITS, 0u);
}

TEST_F(StrategyMove, ReadsIntoNcharAndChar)
{
    YALDString &s = cstr(kLatin1, 8, true);
    ASSERT_EQ(store(s, "\xe9t\xe9", kLatin1), 0u);
    VEXAC_STRING &n = nchar(varying(8), nullptr);
    EXPECT_EQ(s.strategy->strToVEXAStr(&s, &n), 0u);
    EXPECT_EQ(strtest::value(n), U"\u00e9t\u00e9");
    // The three Latin-1 bytes become five in UTF-8, because each U+00E9 takes two.
    VEXAC_CHARSTRING &c = chars(varying(8), nullptr, kUtf8);
    EXPECT_EQ(s.strategy->strToVEXACStr(&s, &c), 0u);
    EXPECT_EQ(strtest::value(c), "\xc3\xa9t\xc3\xa9");

    YALDString &null = cstr(kLatin1, 8, true);
    // The target still holds text from the read above, so finding it null proves that it was
    // overwritten.
    EXPECT_EQ(null.strategy->strToVEXAStr(&null, &n), 0u);
    EXPECT_EQ(strtest::value(n), U"<null>");
    EXPECT_TRUE(codes().empty());
}

TEST_F(StrategyMove, BinaryTableCopiesBytesAndRefusesText)
{
    YALDString &b = bstr(4, false);
    EXPECT_EQ(b.strategy, &gYALDBStrStrategy);
    // Five bytes go into four; the fifth is dropped without a report, as the check of codes()
    // further down confirms.
    EXPECT_EQ(b.strategy->charToStr("\x01\x02\x03\x04\x05", 5, 0, &b), 0u);
    EXPECT_EQ(value(b), "\x01\x02\x03\x04");
    EXPECT_EQ(b.strategy->charToStr("\x09", 1, 0, &b), 0u);
    // Binary padding is zero bytes. The length is given explicitly because the literal would
    // otherwise end at its first zero.
    EXPECT_EQ(value(b), std::string("\x09\0\0\0", 4));

    YALDString &v = bstr(8, true);
    EXPECT_EQ(v.strategy->strCopy(&b, &v), 0u);
    EXPECT_EQ(value(v), value(b));
    VEXAC_CHARSTRING &out = chars(varying(8), nullptr, 0);
    EXPECT_EQ(v.strategy->strToVEXACStr(&v, &out), 0u);
    EXPECT_EQ(strtest::value(out), value(b));
    EXPECT_TRUE(codes().empty());

    /* A binary value moved into a character one keeps all its bytes. */
    YALDString &c = cstr(kLatin1, 6, true);
    // The trailing zero bytes count as data and are not trimmed the way blanks of a fixed
    // character string are.
    EXPECT_EQ(c.strategy->strMove(&b, &c), 0u);
    EXPECT_EQ(value(c), value(b));
    EXPECT_TRUE(codes().empty());

    // A refused conversion still resets its target: this fixed string turns to zeros, and the
    // varying one at the end of the test turns null.
    EXPECT_EQ(b.strategy->floatToStr(1.5, 8, &b), YALDSTR_MSG_BINARY_REFUSED);
    EXPECT_EQ(value(b), std::string(4, '\0'));
    ASSERT_EQ(env.errors().size(), 1u);
    EXPECT_EQ(env.errors()[0].code, YALDSTR_MSG_BINARY_REFUSED);
    EXPECT_EQ(env.errors()[0].args, std::vector<std::string>{"YALDFloatToBStr"});

    // A value that must survive the refused read; only the indicator is changed, to missing.
    double d = 7.0;
    int8_t ind = 0;
    EXPECT_EQ(v.strategy->strToFloat(&v, &d, &ind), YALDSTR_MSG_BINARY_REFUSED);
    EXPECT_EQ(ind, QVTS_MISSING);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(v.strategy->qvcharToStr(nullptr, 0, &v), YALDSTR_MSG_BINARY_REFUSED);
    EXPECT_EQ(value(v), "<null>");
}

} // namespace
