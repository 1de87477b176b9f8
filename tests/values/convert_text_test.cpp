/*
 * Turns dates, times, binary data, CHAR or NCHAR strings and raw character arrays into text
 * descriptors. Most conversions leave a fixed target at the length of the converted text, while
 * the plain assignments of raw text pad it. A null result shows as "<null>" through value(),
 * except that ORV mode fills a fixed target with blanks. Calls that may unwind go through run(),
 * and messages stay in env until a test clears them.
 */
#include "convert_fixture.h"

namespace {

using namespace convtest;

class ConvertText : public ConvertTest {};

// The casts are needed because narrowing an int inside braces is an error. The last argument is
// the fraction in nanoseconds: 5 prints as ".000000005".
QVTS_TIMESTAMP_STRUCT stamp(int y, int mo, int d, int h, int mi, int s, uint32_t f = 0)
{
    return {QVTSSMALLINT(y),  QVTSUSMALLINT(mo), QVTSUSMALLINT(d), QVTSUSMALLINT(h),
            QVTSUSMALLINT(mi), QVTSUSMALLINT(s), f};
}

// The check is on the width of each field, not on the calendar: 0000-00-00 and 9999-99-99 print,
// but a year of -1 or 10000 and a month or day of 100 make the result null. Indicator -88 does not
// stop the date from printing, whereas -1 does.
TEST_F(ConvertText, Dates)
{
    struct Case {
        QVTS_DATE_STRUCT date;
        int8_t ind;
        const char32_t *text;
    } cases[] = {
        {{2024, 2, 5}, 6, U"2024-02-05"},   {{12, 1, 1}, 6, U"0012-01-01"},
        {{2024, 2, 29}, 6, U"2024-02-29"},  {{0, 0, 0}, 6, U"0000-00-00"},
        {{9999, 99, 99}, 6, U"9999-99-99"}, {{-1, 1, 1}, 6, U"<null>"},
        {{10000, 1, 1}, 6, U"<null>"},      {{2024, 100, 1}, 6, U"<null>"},
        {{2024, 1, 100}, 6, U"<null>"},     {{2024, 2, 5}, -88, U"2024-02-05"},
        {{2024, 2, 5}, -1, U"<null>"},
    };
    for (const Case &c : cases) {
        VEXAC_STRING &t = nchar(varying(20), nullptr);
        QVTS_DATE_STRUCT d = c.date;
        qved_datetostr(&inst, &d, c.ind, &t);
        EXPECT_EQ(show(value(t)), show(c.text)) << d.year << "-" << d.month << "-" << d.day;
    }
}

// As with dates, only the width counts: hour 24 prints and hour 100 gives null. The fraction
// appears only when it is not zero, and then with all nine digits.
TEST_F(ConvertText, TimesAndTimestamps)
{
    struct Case {
        QVTS_TIMESTAMP_STRUCT value;
        const char32_t *time, *timestamp;
    } cases[] = {
        {stamp(2024, 2, 29, 24, 0, 0), U"24:00:00", U"2024-02-29 24:00:00"},
        {stamp(2024, 2, 5, 12, 30, 0, 5), U"12:30:00.000000005", U"2024-02-05 12:30:00.000000005"},
        {stamp(1, 1, 1, 0, 0, 0, 999999999), U"00:00:00.999999999",
         U"0001-01-01 00:00:00.999999999"},
        {stamp(2024, 1, 1, 100, 0, 0), U"<null>", U"<null>"},
        {stamp(2024, 1, 1, 1, 100, 0), U"<null>", U"<null>"},
        {stamp(2024, 1, 1, 1, 1, 100), U"<null>", U"<null>"},
        /* the date part of a time does not count */
        {stamp(-5, 300, 1, 1, 2, 3), U"01:02:03", U"<null>"},
    };
    for (const Case &c : cases) {
        QVTS_TIMESTAMP_STRUCT v = c.value;
        VEXAC_STRING &t = nchar(varying(40), nullptr);
        qved_timetostr(&inst, &v, 16, &t);
        EXPECT_EQ(show(value(t)), show(c.time));
        VEXAC_STRING &ts = nchar(varying(40), nullptr);
        qved_timestamptostr(&inst, &v, 16, &ts);
        EXPECT_EQ(show(value(ts)), show(c.timestamp));
    }
    QVTS_TIMESTAMP_STRUCT v = stamp(2024, 1, 1, 1, 1, 1);
    // Starts with a value, so the null has to replace it and not merely leave the target alone.
    VEXAC_STRING &null = nchar(varying(40, 40), U"x");
    qved_timestamptostr(&inst, &v, -1, &null);
    EXPECT_EQ(value(null), U"<null>");
}

TEST_F(ConvertText, DateTextInTargetsTooSmallOrInChar)
{
    QVTS_DATE_STRUCT d{2024, 2, 5};
    VEXAC_STRING &small = nchar(fixed(4), nullptr);
    qved_datetostr(&inst, &d, 6, &small);
    // Cut after four characters, which here happens to leave the bare year.
    EXPECT_EQ(value(small), U"2024");

    VEXAC_CHARSTRING &c = chars(fixed(12), nullptr, QVNLS_CEI_EBCDIC);
    qved_datetocstr(gcb(), &inst, &d, 6, &c);
    EXPECT_EQ(value(c), "\xf2\xf0\xf2\xf4\x60\xf0\xf2\x60\xf0\xf5"); /* not padded */
    QVTS_TIMESTAMP_STRUCT ts = stamp(2024, 2, 5, 9, 8, 7);
    VEXAC_CHARSTRING &u = chars(varying(40), nullptr);
    qved_timetocstr(gcb(), &inst, &ts, 16, &u);
    EXPECT_EQ(value(u), "09:08:07");
    // The same target takes a second conversion, which replaces the earlier time instead of adding
    // to it.
    qved_timestamptocstr(gcb(), &inst, &ts, 16, &u);
    EXPECT_EQ(value(u), "2024-02-05 09:08:07");
    ansi(false);
    VEXAC_CHARSTRING &n = chars(fixed(3), nullptr);
    // The indicator alone makes this null, although ts holds a valid time; a fixed target in ORV
    // mode then shows blanks.
    qved_timestamptocstr(gcb(), &inst, &ts, -1, &n);
    EXPECT_EQ(value(n), "   ");
}

// The bytes are not decoded but packed four to a QVChar. "ABCDE" therefore makes two units, the
// second being 'E' and three zero bytes.
TEST_F(ConvertText, BinaryAsText)
{
    VEXAC_CHARSTRING &five = chars(fixed(5), "ABCDE", 0);
    VEXAC_STRING &t = nchar(varying(8), nullptr);
    qved_bstrtostr(&inst, &five, &t);
    ASSERT_EQ(t.curlen, 2);
    QVChar second = 0;
    // Copying the bytes builds the expected unit in memory order, so the test does not depend on
    // the byte order of the machine.
    std::memcpy(&second, "E\0\0\0", 4);
    EXPECT_EQ(t.s[1], second);
    EXPECT_EQ(std::memcmp(t.s, "ABCD", 4), 0);

    VEXAC_STRING &one = nchar(fixed(1), nullptr);
    qved_bstrtostr(&inst, &five, &one); /* room for one unit */
    EXPECT_EQ(one.curlen, 1);

    VEXAC_STRING &empty = nchar(varying(8, 8), U"x");
    // An empty binary value gives an empty text, distinct from the null that a null source gives
    // below.
    qved_bstrtostr(&inst, &chars(varying(4, 4), "", 0), &empty);
    EXPECT_EQ(value(empty), U"");

    VEXAC_STRING &null = nchar(varying(8, 8), U"x");
    qved_bstrtostr(&inst, &chars(varying(4), nullptr, 0), &null);
    EXPECT_EQ(value(null), U"<null>");

    VEXAC_CHARSTRING &copy = chars(fixed(8), nullptr);
    // The length 3 is passed explicitly because the zero byte in the middle would end a C string
    // after one byte.
    qved_bstrtocstr(&inst, &chars(fixed(3), "\xff\x00\x41", 0, 3), &copy);
    EXPECT_EQ(value(copy), std::string("\xff\x00\x41", 3)); /* unchanged, not padded */
    VEXAC_CHARSTRING &cut = chars(fixed(2), nullptr);
    qved_bstrtocstr(&inst, &five, &cut);
    EXPECT_EQ(value(cut), "AB");
}

TEST_F(ConvertText, CharToNcharAndBack)
{
    VEXAC_STRING &n = nchar(fixed(5), nullptr);
    qved_cstrtostr(gcb(), &inst, &chars(fixed(3), "a\xc3\xa9"), &n);
    EXPECT_EQ(value(n), U"a\u00e9"); /* fixed, yet not padded */

    VEXAC_CHARSTRING &latin = chars(fixed(6), nullptr, QVNLS_CEI_LATIN1);
    qved_strtocstr(gcb(), &inst, &nchar(fixed(3), U"\u00e9t\u00e9"), &latin);
    EXPECT_EQ(value(latin), "\xe9t\xe9");

    /* UTF-8 into UTF-8 still passes through the transcoder. */
    VEXAC_CHARSTRING &u = chars(varying(8), nullptr);
    qved_strtocstr(gcb(), &inst, &nchar(varying(8, 8), U"\u4e2d"), &u);
    EXPECT_EQ(value(u), "\xe4\xb8\xad");

    EXPECT_TRUE(codes().empty());

    /* Cut to the room, with the warning of the CHAR move. */
    VEXAC_STRING &small = nchar(fixed(2), nullptr);
    qved_cstrtostr(gcb(), &inst, &chars(fixed(5), "abcde"), &small);
    EXPECT_EQ(value(small), U"ab");
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_CUT});
    env.clearErrors();

    ansi(false);
    // In ORV mode a null blanks a fixed target, but a varying one, as below, becomes null. Neither
    // direction reports a message.
    VEXAC_STRING &blank = nchar(fixed(2), U"zz");
    qved_cstrtostr(gcb(), &inst, &chars(fixed(2), nullptr), &blank);
    EXPECT_EQ(value(blank), U"  ");
    VEXAC_CHARSTRING &vnull = chars(varying(4, 4), "zz");
    qved_strtocstr(gcb(), &inst, &nchar(varying(2), nullptr), &vnull);
    EXPECT_EQ(value(vnull), "<null>");
    EXPECT_TRUE(codes().empty());
}

// An unknown encoding makes the target null without an unwind in both directions. They differ in
// the quiet flag: CHAR to NCHAR reports regardless, while NCHAR to CHAR reports only after the
// flag is cleared.
TEST_F(ConvertText, UnknownEncodingReportsEvenWhenQuietOnTheWayIn)
{
    constexpr NLScei kUnknown = 200;
    gcb()->flags |= int32_t(VEXAC_EXEC_QUIET);
    VEXAC_STRING &n = nchar(varying(4, 4), U"x");
    EXPECT_EQ(run([&] { qved_cstrtostr(gcb(), &inst, &chars(fixed(2), "ab", kUnknown), &n); }), 0u);
    EXPECT_EQ(value(n), U"<null>");
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_FAILED});
    env.clearErrors();
    VEXAC_CHARSTRING &c = chars(varying(4, 4), "x", kUnknown);
    EXPECT_EQ(run([&] { qved_strtocstr(gcb(), &inst, &nchar(fixed(2), U"ab"), &c); }), 0u);
    EXPECT_EQ(value(c), "<null>");
    EXPECT_TRUE(codes().empty());
    gcb()->flags = 0;
    EXPECT_EQ(run([&] { qved_strtocstr(gcb(), &inst, &nchar(fixed(2), U"ab"), &c); }), 0u);
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_FAILED});
}

TEST_F(ConvertText, TranscodeErrorModes)
{
    // One mode governs both directions, but the replacement differs: "?" where Latin-1 lacks the
    // character, U+FFFD where the UTF-8 input is malformed. Null texts mark the unwinding row,
    // whose targets are not examined.
    struct Case {
        uint32_t mode;
        QVStatus unwind;
        std::vector<uint64_t> reported;
        const char *latin;      /* NCHAR U+4E2D into Latin-1 */
        const char32_t *nchar;  /* malformed UTF-8 into NCHAR */
    } cases[] = {
        {0, VEXA_MSG_TRANSCODE_FAILED, {VEXA_MSG_TRANSCODE_FAILED}, nullptr, nullptr},
        {1, 0, {VEXA_MSG_TRANSCODE_REPLACED}, "a?", U"a\ufffd"},
        {2, 0, {}, "a?", U"a\ufffd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        inst.transcodeErrorMode = c.mode;
        env.clearErrors();
        VEXAC_CHARSTRING &latin = chars(varying(8), nullptr, QVNLS_CEI_LATIN1);
        EXPECT_EQ(run([&] { qved_strtocstr(gcb(), &inst, &nchar(fixed(2), U"a\u4e2d"), &latin); }),
                  c.unwind);
        if (c.latin) {
            EXPECT_EQ(value(latin), c.latin);
        }
        EXPECT_EQ(codes(), c.reported);
        // Cleared between the two directions so that each must produce the expected messages on
        // its own.
        env.clearErrors();
        VEXAC_STRING &n = nchar(varying(8), nullptr);
        EXPECT_EQ(run([&] { qved_cstrtostr(gcb(), &inst, &chars(fixed(2), "a\xff"), &n); }),
                  c.unwind);
        if (c.nchar) {
            EXPECT_EQ(value(n), c.nchar);
        }
        EXPECT_EQ(codes(), c.reported);
    }
}

// Copying QVChar text into an NCHAR target works as an assignment: a fixed target is padded, a
// varying one takes the text's length, and a longer text is cut without a message.
TEST_F(ConvertText, RawTextIntoDescriptors)
{
    const QVChar *abc = VEXA_QV("abc");
    VEXAC_STRING &f = nchar(fixed(5), nullptr);
    qved_qvchartostr(abc, 3, &f);
    EXPECT_EQ(value(f), U"abc  ");
    VEXAC_STRING &v = nchar(varying(5), nullptr);
    qved_qvchartostr(abc, 3, &v);
    EXPECT_EQ(value(v), U"abc");
    VEXAC_STRING &cut = nchar(fixed(2), nullptr);
    qved_qvchartostr(abc, 3, &cut);
    EXPECT_EQ(value(cut), U"ab");
    VEXAC_STRING &self = nchar(varying(5, 5), U"xyz");
    // The length of 1 has no effect either, so the value stays "xyz" and is not shortened to "x".
    qved_qvchartostr(self.s, 1, &self); /* its own buffer: nothing changes */
    EXPECT_EQ(value(self), U"xyz");

    VEXAC_CHARSTRING &e = chars(fixed(4), nullptr, QVNLS_CEI_EBCDIC);
    qved_qvchartocstr(gcb(), &inst, VEXA_QV("AB"), 2, &e);
    EXPECT_EQ(value(e), "\xc1\xc2"); /* through the NCHAR-to-CHAR conversion: not padded */

    VEXAC_CHARSTRING &u = chars(fixed(4), nullptr);
    // One Latin-1 byte becomes two in UTF-8, and two blanks fill the target of four.
    qved_chartocstr(gcb(), &inst, "\xe9", 1, QVNLS_CEI_LATIN1, &u);
    EXPECT_EQ(value(u), "\xc3\xa9  "); /* as an assignment: padded */

    VEXAC_CHARSTRING &b = chars(fixed(4), nullptr, 0);
    qved_chartobstr("\x01\x02", 2, &b);
    // Binary data is padded with zero bytes, so the comparison needs the full length of four.
    EXPECT_EQ(value(b), std::string("\x01\x02\x00\x00", 4));
    EXPECT_TRUE(codes().empty());
}

} // namespace
