/*
 * Moves CHAR strings between encodings with qved_cstrmov and checks the resulting text, length,
 * messages and unwind status. A test builds source and target with chars(), runs the move under
 * the block's recovery point, then reads the target with value() and the messages with codes().
 * The error mode sits in inst and the quiet flag in the execution block, so both must be set
 * before the move they are to affect. Messages add up in env until clearErrors().
 */
#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveai.h>

#include "convert_fixture.h"
#include "string_fixture.h"
#include "test_extensions.h"

namespace {

using namespace strtest;

constexpr NLScei kUtf8 = QVNLS_CEI_UTF8;
constexpr NLScei kLatin1 = QVNLS_CEI_LATIN1;
constexpr NLScei kAscii = QVNLS_CEI_ASCII;
constexpr NLScei kEbcdic = QVNLS_CEI_EBCDIC;

class CharTranscode : public convtest::ConvertTest {
protected:
    int64_t cached() const
    {
        auto *cache = static_cast<QVEAA *>(ex.gcb->transcoderCache);
        return cache->ops->Count(cache);
    }

    /* Runs the move under the block's recovery point: 0, or the unwind status. */
    QVStatus move(const VEXAC_CHARSTRING &src, VEXAC_CHARSTRING &tgt)
    {
        return run([&] { qved_cstrmov(ex.gcb, &inst, &src, &tgt); });
    }
};

TEST_F(CharTranscode, TableOfCases)
{
    struct Case {
        const char *name;
        const char *text;
        NLScei from;
        Shape target;
        NLScei to;
        const char *expected;
    } cases[] = {
        {"UTF-8 to Latin-1, fixed", "a\xc3\xa9", kUtf8, fixed(4), kLatin1, "a\xe9  "},
        {"Latin-1 to UTF-8, varying", "\xe9t\xe9", kLatin1, varying(10), kUtf8, "\xc3\xa9t\xc3\xa9"},
        {"UTF-8 to EBCDIC pads with its blank", "AB", kUtf8, fixed(4), kEbcdic, "\xc1\xc2\x40\x40"},
        {"EBCDIC to UTF-8", "\xc1\x40\xc2", kEbcdic, varying(8), kUtf8, "A B"},
        {"ASCII into UTF-8 needs no transcoder", "plain", kAscii, varying(8), kUtf8, "plain"},
        {"null source in ORV mode", nullptr, kUtf8, fixed(3), kEbcdic, "\x40\x40\x40"},
        {"empty source", "", kUtf8, varying(4), kLatin1, ""},
    };
    // The first row turns three UTF-8 bytes, two characters, into two Latin-1 bytes, and the fixed
    // target of four adds two blanks. Varying targets keep just the converted bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VEXAC_CHARSTRING &src = chars(fixed(8), c.text, c.from);
        VEXAC_CHARSTRING &tgt = chars(c.target, nullptr, c.to);
        EXPECT_EQ(move(src, tgt), 0u);
        EXPECT_EQ(value(tgt), c.expected);
    }
    // Nothing clears the messages between rows, so one check here covers the whole table.
    EXPECT_TRUE(codes().empty());
}

// The cache goes by the pair of encodings, not by the shape of the target: t2 is varying but finds
// the transcoder made for t1, and only the EBCDIC target adds a second entry.
TEST_F(CharTranscode, TranscodersAreMadeOncePerPair)
{
    VEXAC_CHARSTRING &src = chars(fixed(4), "abc", kUtf8);
    VEXAC_CHARSTRING &t1 = chars(fixed(4), nullptr, kLatin1);
    VEXAC_CHARSTRING &t2 = chars(varying(4), nullptr, kLatin1);
    VEXAC_CHARSTRING &t3 = chars(fixed(4), nullptr, kEbcdic);
    move(src, t1);
    move(src, t2);
    EXPECT_EQ(cached(), 1);
    move(src, t3);
    EXPECT_EQ(cached(), 2);
}

TEST_F(CharTranscode, TruncationKeepsWholeCharactersWithAWarning)
{
    /* Two e-acute need four UTF-8 bytes; a fixed target of three holds one
     * character and a blank. */
    VEXAC_CHARSTRING &src = chars(fixed(2), "\xe9\xe9", kLatin1);
    VEXAC_CHARSTRING &tgt = chars(fixed(3), nullptr, kUtf8);
    EXPECT_EQ(move(src, tgt), 0u);
    EXPECT_EQ(value(tgt), "\xc3\xa9 ");
    ASSERT_EQ(codes().size(), 1u);
    EXPECT_EQ(codes()[0], VEXA_MSG_TRANSCODE_CUT);

    // Without this the warning of the first move would still be in codes() at the end.
    env.clearErrors();
    ex.gcb->flags |= int32_t(VEXAC_EXEC_QUIET);
    VEXAC_CHARSTRING &quiet = chars(varying(3), nullptr, kUtf8);
    EXPECT_EQ(move(src, quiet), 0u);
    // A varying target is not padded, so two of its three bytes are used; the second e-acute would
    // need two more.
    EXPECT_EQ(value(quiet), "\xc3\xa9");
    EXPECT_TRUE(codes().empty());
}

TEST_F(CharTranscode, UnconvertibleTextByTranscodeErrorMode)
{
    const char *text = "a\xe4\xb8\xad"; /* a CJK character Latin-1 cannot hold */
    // Modes 1 and 2 store a replacement and go on, and mode 1 also reports it unless the block is
    // quiet. Modes 0 and 3 unwind, and the mode 3 row shows that quiet does not hide that message.
    struct Case {
        uint32_t mode;
        bool quiet;
        QVStatus unwind;
        std::vector<uint64_t> reported;
    } cases[] = {
        {2, false, 0, {}},
        {1, false, 0, {VEXA_MSG_TRANSCODE_REPLACED}},
        {1, true, 0, {}},
        {0, false, VEXA_MSG_TRANSCODE_FAILED, {VEXA_MSG_TRANSCODE_FAILED}},
        {3, true, VEXA_MSG_TRANSCODE_FAILED, {VEXA_MSG_TRANSCODE_FAILED}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        env.clearErrors();
        inst.transcodeErrorMode = c.mode;
        // Assigns the whole flag word, so a quiet row does not affect the next one.
        ex.gcb->flags = c.quiet ? int32_t(VEXAC_EXEC_QUIET) : 0;
        VEXAC_CHARSTRING &src = chars(fixed(8), text, kUtf8);
        VEXAC_CHARSTRING &tgt = chars(varying(8), nullptr, kLatin1);
        EXPECT_EQ(move(src, tgt), c.unwind);
        EXPECT_EQ(codes(), c.reported);
        if (c.unwind == 0) {
            // The three bytes of the CJK character become one replacement byte: 'a' plus one makes
            // 2.
            ASSERT_EQ(tgt.curlen, 2);
            EXPECT_EQ(tgt.s[0], 'a');
        }
    }
}

TEST_F(CharTranscode, MalformedInputByTranscodeErrorMode)
{
    inst.transcodeErrorMode = 2;
    // The literal is split because "\xffb" would be read as one longer hex escape.
    VEXAC_CHARSTRING &src = chars(fixed(4), "a\xff" "b", kUtf8);
    VEXAC_CHARSTRING &tgt = chars(varying(8), nullptr, kLatin1);
    EXPECT_EQ(move(src, tgt), 0u);
    EXPECT_TRUE(codes().empty());
    inst.transcodeErrorMode = 0;
    EXPECT_EQ(move(src, tgt), VEXA_MSG_TRANSCODE_FAILED);
}

// A failed lookup of the encoding does not unwind. The target is treated like the target of a null
// source instead: blanks in ORV mode, curlen -1 in ANSI mode.
TEST_F(CharTranscode, UnknownEncodingFailsToNullEvenWhenQuiet)
{
    ex.gcb->flags = int32_t(VEXAC_EXEC_QUIET);
    ansi(false);
    VEXAC_CHARSTRING &src = chars(fixed(3), "abc", kUtf8);
    VEXAC_CHARSTRING &fixedTgt = chars(fixed(3), nullptr, 240);
    EXPECT_EQ(move(src, fixedTgt), 0u);
    EXPECT_EQ(fixedTgt.curlen, 3); /* ORV mode: blanks of its encoding */
    ansi(true);
    VEXAC_CHARSTRING &ansiTgt = chars(fixed(3), nullptr, 240);
    EXPECT_EQ(move(src, ansiTgt), 0u);
    EXPECT_EQ(ansiTgt.curlen, -1);
    // One message for each of the two moves, although the quiet flag was set throughout.
    EXPECT_EQ(codes(), (std::vector<uint64_t>{VEXA_MSG_TRANSCODE_FAILED, VEXA_MSG_TRANSCODE_FAILED}));
}

TEST_F(CharTranscode, CacheOutOfMemoryUnwinds)
{
    VEXAC_CHARSTRING &src = chars(fixed(3), "abc", kUtf8);
    VEXAC_CHARSTRING &tgt = chars(fixed(3), nullptr, kLatin1);
    // Armed only after both descriptors exist, so the failure falls inside the move. It is set
    // back to 0 before the checks, which is why the status is kept in rc.
    qvkPoolFailAfter(pool, 1);
    const QVStatus rc = move(src, tgt);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(rc, VEXA_RC_NOMEM);
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_NOMEM});
    EXPECT_EQ(cached(), 0);
}

TEST_F(CharTranscode, WithoutACacheEveryMoveMakesItsOwnTranscoder)
{
    VEXAC_CHARSTRING &src = chars(fixed(3), "a\xc3\xa9", kUtf8);
    VEXAC_CHARSTRING &tgt = chars(varying(4), nullptr, kLatin1);
    // Called directly because move() passes the block; with a null block there is no recovery
    // point to unwind to either.
    qved_cstrmov(nullptr, &inst, &src, &tgt);
    EXPECT_EQ(value(tgt), "a\xe9");
}

} // namespace
