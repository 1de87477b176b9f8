/*
 * Fills CHAR, binary and NCHAR descriptors from data that arrives in chunks. A stream is started
 * with an init call, fed by any number of chunk calls and closed by a term call, which pads a
 * fixed target or gives a failed one its final null form. Each chunk call tells through consumed
 * how many source bytes it took, and the caller must offer the others again. For encoded text a
 * QVNlsStreamState, zeroed at first, goes along from chunk to chunk.
 */
#include "convert_fixture.h"

namespace {

using namespace convtest;

constexpr NLScei kEbcdic = QVNLS_CEI_EBCDIC;

class ConvertStream : public ConvertTest {
protected:
    /* Offers the chunks in turn, each again from its unconsumed rest until
     * the call takes nothing; the status of the first failing call. */
    QVStatus feedChars(VEXAC_CHARSTRING &t, NLScei cei, std::initializer_list<std::string> chunks)
    {
        QVNlsStreamState state{};
        // Each chunk is passed in one call and its consumed count is added to taken. A failing
        // chunk ends the loop and leaves no count behind.
        for (const std::string &chunk : chunks) {
            QVTSLEN consumed = 0;
            QVStatus st = qved_streamtocstr(gcb(), &inst, chunk.data(), QVTSLEN(chunk.size()),
                                            &consumed, cei, &state, &t);
            if (st != 0)
                return st;
            taken.push_back(consumed);
        }
        return 0;
    }

    // Source bytes taken per successful chunk; feedChars only appends, so a second feed in the
    // same test would add to the list.
    std::vector<QVTSLEN> taken;
};

TEST_F(ConvertStream, FixedCharTargetIsPaddedAtTheEnd)
{
    VEXAC_CHARSTRING &t = chars(fixed(10), nullptr, kEbcdic);
    EXPECT_EQ(qved_initstreamtocstr(gcb(), &inst, &t), 0u);
    EXPECT_EQ(feedChars(t, kEbcdic, {"\xc1\xc2\xc3"}), 0u);
    EXPECT_EQ(taken, std::vector<QVTSLEN>{3});
    EXPECT_EQ(qved_termstreamtocstr(gcb(), &inst, &t), 0u);
    // The three bytes are in place after the chunk; the term call adds seven EBCDIC blanks to
    // reach ten.
    EXPECT_EQ(value(t), "\xc1\xc2\xc3" + std::string(7, '\x40'));
}

TEST_F(ConvertStream, EmptyAndFailedStreamsByMode)
{
    for (bool ansiOn : {true, false}) {
        SCOPED_TRACE(ansiOn ? "ANSI" : "ORV");
        ansi(ansiOn);
        // With no chunk between init and term the value is empty, not null, so both modes give ten
        // blanks.
        VEXAC_CHARSTRING &empty = chars(fixed(10), nullptr, kEbcdic);
        qved_initstreamtocstr(gcb(), &inst, &empty);
        qved_termstreamtocstr(gcb(), &inst, &empty);
        EXPECT_EQ(value(empty), std::string(10, '\x40'));

        /* A chunk of an encoding the kernel does not know fails the stream. */
        env.clearErrors();
        VEXAC_CHARSTRING &failed = chars(fixed(10), nullptr, kEbcdic);
        qved_initstreamtocstr(gcb(), &inst, &failed);
        EXPECT_EQ(feedChars(failed, 200, {"ab"}), VEXA_MSG_TRANSCODE_FAILED);
        // The failing chunk already makes the target null. The term call leaves it so in ANSI mode
        // and replaces it with blanks in ORV mode.
        EXPECT_EQ(failed.curlen, -1);
        EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_FAILED});
        qved_termstreamtocstr(gcb(), &inst, &failed);
        EXPECT_EQ(value(failed), ansiOn ? "<null>" : std::string(10, '\x40'));
    }
}

TEST_F(ConvertStream, VaryingCharTargetGrowsAndTranscodes)
{
    // Starts with room for two bytes and may grow to 100. The counts are of source bytes: three
    // Latin-1 bytes are taken although they become five in UTF-8.
    VEXAC_CHARSTRING &t = chars(varying(100, 2), nullptr);
    qved_initstreamtocstr(gcb(), &inst, &t);
    EXPECT_EQ(feedChars(t, QVNLS_CEI_LATIN1, {"\xe9t\xe9", " ok"}), 0u);
    EXPECT_EQ(taken, (std::vector<QVTSLEN>{3, 3}));
    qved_termstreamtocstr(gcb(), &inst, &t);
    EXPECT_EQ(value(t), "\xc3\xa9t\xc3\xa9 ok"); /* varying: never padded */
}

TEST_F(ConvertStream, FullTargetTakesOnlyWhatFits)
{
    VEXAC_CHARSTRING &t = chars(fixed(4), nullptr, 0);
    qved_initstreamtobstr(gcb(), &inst, &t);
    QVTSLEN consumed = 0;
    EXPECT_EQ(qved_streamtobstr(gcb(), &inst, "abcdef", 6, &consumed, &t), 0u);
    EXPECT_EQ(consumed, 4);
    // A full target is no error: the status stays 0 and consumed is 0. A caller that loops until
    // everything is taken must stop on that, or it would never end.
    EXPECT_EQ(qved_streamtobstr(gcb(), &inst, "ef", 2, &consumed, &t), 0u);
    EXPECT_EQ(consumed, 0);
    qved_termstreamtobstr(gcb(), &inst, &t);
    EXPECT_EQ(value(t), "abcd");

    VEXAC_CHARSTRING &pad = chars(fixed(4), nullptr, 0);
    qved_initstreamtobstr(gcb(), &inst, &pad);
    qved_streamtobstr(gcb(), &inst, "a", 1, &consumed, &pad);
    qved_termstreamtobstr(gcb(), &inst, &pad);
    // Binary targets are padded with zero bytes, not blanks, so the expected string needs its
    // explicit length.
    EXPECT_EQ(value(pad), std::string("a\0\0\0", 4));
}

TEST_F(ConvertStream, NcharTargetKeepsACharacterSplitAcrossChunks)
{
    VEXAC_STRING &t = nchar(varying(50), nullptr);
    qved_initstreamtostr(gcb(), &inst, &t);
    QVNlsStreamState state{};
    const std::string text = "a\xe4\xb8\xad" "b"; /* a, U+4E2D, b */
    QVTSLEN consumed = 0;
    EXPECT_EQ(qved_streamtostr(gcb(), &inst, text.data(), 3, &consumed, QVNLS_CEI_UTF8, &state, &t),
              0u);
    EXPECT_EQ(consumed, 1); /* the first two bytes of U+4E2D wait for the rest */
    // The next chunk starts at the consumed count, not after the three bytes offered. Byte 0 was
    // taken, so the rest is four bytes: the whole three-byte character and "b".
    const std::string rest = text.substr(size_t(consumed));
    EXPECT_EQ(qved_streamtostr(gcb(), &inst, rest.data(), QVTSLEN(rest.size()), &consumed,
                               QVNLS_CEI_UTF8, &state, &t),
              0u);
    EXPECT_EQ(consumed, 4);
    qved_termstreamtostr(gcb(), &inst, &t);
    EXPECT_EQ(value(t), U"a\u4e2db");

    VEXAC_STRING &f = nchar(fixed(4), nullptr);
    qved_initstreamtostr(gcb(), &inst, &f);
    EXPECT_EQ(qved_streamtostr(gcb(), &inst, "xy", 2, &consumed, QVNLS_CEI_UTF8, &state, &f), 0u);
    qved_termstreamtostr(gcb(), &inst, &f);
    EXPECT_EQ(value(f), U"xy  ");
    EXPECT_TRUE(codes().empty());
}

TEST_F(ConvertStream, MalformedChunkFollowsTheTranscodeErrorMode)
{
    inst.transcodeErrorMode = 1;
    VEXAC_STRING &t = nchar(varying(10), nullptr);
    qved_initstreamtostr(gcb(), &inst, &t);
    QVNlsStreamState state{};
    QVTSLEN consumed = 0;
    // The bad byte counts as consumed and becomes one U+FFFD, so the stream moves past it.
    EXPECT_EQ(qved_streamtostr(gcb(), &inst, "a\xffz", 3, &consumed, QVNLS_CEI_UTF8, &state, &t), 0u);
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(value(t), U"a\ufffdz");
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_REPLACED});

    inst.transcodeErrorMode = 0;
    VEXAC_STRING &u = nchar(varying(10), nullptr);
    qved_initstreamtostr(gcb(), &inst, &u);
    // In mode 0 the call unwinds instead of returning a status, so it needs the recovery point. An
    // unknown encoding, by contrast, comes back as a plain status.
    EXPECT_EQ(run([&] {
                  qved_streamtostr(gcb(), &inst, "a\xffz", 3, &consumed, QVNLS_CEI_UTF8, &state, &u);
              }),
              VEXA_MSG_TRANSCODE_FAILED);
}

} // namespace
