// The PUT statement at run time: directive texts of every value kind with
// null and missing values in both null regimes, target PUTs into fixed and
// varying strings, the line's way to the journal, the PUT logger and an
// attached debugger, and the failures of each of them.
#include <gtest/gtest.h>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/streams/qvstream.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "run_env.h"
#include "strategy_fixture.h"
#include "values/decimal/decimal_runtime.h"
#include "values/put/put_statement.h"

namespace {

using namespace strategytest;

// Casts the const away to suit the C interface, so the callee may only read the text: writing to a
// literal is undefined.
QVChar *T(const char32_t *text) { return reinterpret_cast<QVChar *>(const_cast<char32_t *>(text)); }
// Returns int because the length of a text group travels through the variable arguments as an int,
// where a size_t would not be converted.
int L(const char32_t *text) { return int(std::char_traits<char32_t>::length(text)); }

/* A journal sink that keeps every flushed line. */
struct LineSink {
    // Must remain the first member: write and flush get a pointer to it and cast that back to the
    // LineSink around it.
    QVJournalSink base{&LineSink::write, &LineSink::flush};
    std::vector<std::string> lines;
    int flushes = 0;
    static QVStatus write(QVJournalSink *s, const QVChar *text, size_t len, int32_t)
    {
        reinterpret_cast<LineSink *>(s)->lines.push_back(yaldtest::utf8(text, len));
        return 0;
    }
    static QVStatus flush(QVJournalSink *s)
    {
        reinterpret_cast<LineSink *>(s)->flushes++;
        return 0;
    }
};

/* A journal whose writes all answer one status. */
struct RefusingJournal {
    static QVStatus message(QVJournal *, int32_t, QVStatus, const QVChar *, va_list) { return status; }
    static QVStatus flush(QVJournal *) { return 0; }
    // The callback is handed only the journal, so the status is static. It is shared by all
    // instances, and the one constructed last decides it.
    static inline QVStatus status = 0;
    QVJournalOps ops{};
    // Holds the address of the member above, so a copied instance would still point at the table
    // of the original.
    QVJournal base{&ops};
    explicit RefusingJournal(QVStatus st)
    {
        status = st;
        ops.MessageToJnl = &RefusingJournal::message;
        ops.Flush = &RefusingJournal::flush;
    }
};

/* A debugger channel that keeps what is written to it, or refuses it. */
struct Channel {
    // First member for the same reason as in LineSink: write casts the stream pointer back to the
    // Channel.
    QVStream base{&kOps};
    std::string bytes;
    QVStatus answer = 0;
    static QVStatus write(QVStream *s, const void *p, int64_t *len, int32_t, int64_t *moved, void *)
    {
        auto *c = reinterpret_cast<Channel *>(s);
        // A refused write keeps nothing and leaves the moved count alone, so a test can tell from
        // bytes that nothing got through.
        if (c->answer != 0)
            return c->answer;
        c->bytes.append(static_cast<const char *>(p), size_t(*len));
        *moved = *len;
        return 0;
    }
    static constexpr QVStreamOps kOps{nullptr, &Channel::write};
};

class PutStatement : public StrategyTest {
protected:
    void SetUp() override
    {
        // Comes first because the instance and the execution block used below belong to the base
        // fixture.
        StrategyTest::SetUp();
        ASSERT_EQ(qved_EnableDecimal(&inst), 0u);
        qved_InitDecContext(&inst, &gcb()->decContext);
        QVJournalParms parms{};
        // The journal keeps calling this sink, a member of the fixture, until TearDown destroys
        // the journal.
        parms.sink = &sink.base;
        journal = yaldtest::kernel()->JournalCreate(&parms, 0, "put test");
        ASSERT_NE(journal, nullptr);
        gcb()->jnlh = journal;
        // One slot for each encoding, with only UTF-8 filled here. The instance gets a raw pointer
        // into the vector, so the vector must not be resized while a test runs.
        transcoders.assign(249, nullptr);
        transcoders[QV_CEI_UTF8] = inst.nls->ops->FromQVChar(inst.nls, QV_CEI_UTF8);
        inst.trTable = transcoders.data();
        // Only prepared here: a test that wants a debugger sets inst.debug itself, so by default
        // PUT has none attached.
        debug.output = &channel.base;
    }
    void TearDown() override
    {
        journal->ops->Destroy(journal);
        qved_DestroyDecimalExt(&inst);
        // The table and the debug block are members of this fixture, so the instance lets go of
        // them before the base class takes it down.
        inst.trTable = nullptr;
        inst.debug = nullptr;
        StrategyTest::TearDown();
    }

    decSext dec(const std::string &t)
    {
        decSext r;
        int8_t ind = 0;
        // The indicator is dropped, so the text passed in has to be a valid number.
        qved_chartodecsext(&inst, nullptr, t.data(), QVTSLEN(t.size()), &r, &ind);
        return r;
    }

    /* The line a target PUT builds. */
    std::string line(const std::function<void(VEXAC_STRING *)> &put)
    {
        // A fresh null target for each call. A PUT without any items still turns it into an empty
        // string, so "<null>" appears only if the PUT did not store a line.
        VEXAC_STRING &target = nchar(varying(1000), nullptr);
        put(&target);
        return target.curlen < 0 ? "<null>" : yaldtest::utf8(target.s, size_t(target.curlen));
    }

    void *I() { return &inst; }
    void *G() { return gcb(); }

    LineSink sink;
    QVJournal *journal = nullptr;
    std::vector<QVNlsTranscoder *> transcoders;
    Channel channel;
    VexaDebugBlock debug{};
};

TEST_F(PutStatement, DirectiveTextsAndEveryValueKind)
{
    decSext d = dec("-123.45");
    QVTS_DATE_STRUCT date{2024, 2, 29};
    QVTS_TIMESTAMP_STRUCT ts{};
    ts.year = 2024, ts.month = 2, ts.day = 29, ts.hour = 13, ts.minute = 5, ts.second = 9;
    VEXAC_STRING &held = nchar(varying(20, 20), U"held");
    VEXAC_STRING &nullText = nchar(varying(20, 20), nullptr);
    VEXAC_CHARSTRING &bin = chars(fixed(4), "A\0\0\0", 0, 4);
    YALDString &ys = cstr(kUtf8, 20, true);
    ASSERT_EQ(store(ys, "h\xc3\xa9llo", kUtf8), 0u);
    const std::string latin1 = "caf\xe9";
    // Five bytes make two QVChars: the first four are 'Z' in little-endian order, and the lone 'z'
    // is completed with three zero bytes.
    const uint8_t raw[] = {'Z', 0, 0, 0, 'z'};

    // The arguments come in groups: a text, its int length, then the values for its directives in
    // order, with a null text ending the list. Most kinds carry an indicator after the value. An
    // unknown directive such as %z or %9 prints nothing and takes no argument, so in the first row
    // the 7 still reaches %d.
    struct Case {
        const char *what;
        std::function<void(VEXAC_STRING *)> put;
        std::string expected;
    } cases[] = {
        {"literal text, %% and an unknown directive that takes no argument",
         [&](VEXAC_STRING *t) { qved_put(I(), G(), t, T(U"a%%b%zc% %9%d"), L(U"a%%b%zc% %9%d"), 7, 4, nullptr); },
         "a%bc7"},
        {"a % that ends the text", [&](VEXAC_STRING *t) { qved_put(I(), G(), t, T(U"x%"), 2, nullptr); }, "x"},
        {"groups of length 0 or less take no arguments",
         [&](VEXAC_STRING *t) {
             // The first two groups are skipped together with their directives, so "no%d" must not
             // take a value. If it did, every later argument would be read as the wrong type; as
             // it is, 5 with indicator 4 belongs to the third group.
             qved_put(I(), G(), t, T(U"no%d"), 0, T(U"no"), -3, T(U"%d"), 2, 5, 4, nullptr);
         },
         "5"},
        {"no items at all", [&](VEXAC_STRING *t) { qved_put(I(), G(), t, nullptr, 0); }, ""},
        {"the named form of an array element",
         [&](VEXAC_STRING *t) {
             // The casts matter: variable arguments are not converted to a declared type, so a
             // plain 1 would be passed as an int where a 64-bit length is read.
             qved_put(I(), G(), t, T(U"%s[%d,%d]=%f "), L(U"%s[%d,%d]=%f "), T(U"arr"), int64_t(3), 1, 4,
                      2, 4, 2.5, 8, T(U"%s=%l"), L(U"%s=%l"), T(U"n"), int64_t(1), int64_t(9000000000), 8,
                      nullptr);
         },
         "arr[1,2]=2.5 n=9000000000"},
        {"REAL with the digits of single precision",
         [&](VEXAC_STRING *t) {
             // The double is rounded to single precision before it is printed: 1.0000000001
             // becomes 1, and 0.1f widened to double prints as 0.1 instead of showing the digits
             // of its binary error.
             qved_put(I(), G(), t, T(U"%g %g %g %g"), 11, 1.0000000001, 4, double(0.1f), 4,
                      double(-3.4e38f), 4, double(1e-45f), 4, nullptr);
         },
         "1 0.1 -3.4E38 1E-45"},
        {"decimal with its precision and scale",
         [&](VEXAC_STRING *t) { qved_put(I(), G(), t, T(U"%o"), 2, 10, 2, &d, 24, nullptr); }, "-123.45"},
        {"date, time and timestamp",
         [&](VEXAC_STRING *t) {
             // %q and %r are given the same timestamp; %q prints only its time of day, %r the date
             // as well.
             qved_put(I(), G(), t, T(U"%p %q %r"), 8, &date, 6, &ts, 16, &ts, 16, nullptr);
         },
         "2024-02-29 13:05:09 2024-02-29 13:05:09"},
        {"CHAR text transcoded from its encoding",
         [&](VEXAC_STRING *t) {
             qved_put(I(), G(), t, T(U"%h"), 2, latin1.data(), int64_t(latin1.size()), int(kLatin1), nullptr);
         },
         "caf\xc3\xa9"},
        {"NCHAR text with a % in it is copied, never read as a directive",
         [&](VEXAC_STRING *t) {
             // %s takes the text and then a 64-bit length, %v an int length and then the text.
             // Inserted text is not scanned again, otherwise the %d inside it would consume an
             // argument.
             qved_put(I(), G(), t, T(U"%s|%v"), 5, T(U"p%d"), int64_t(3), 2, T(U"%%"), nullptr);
         },
         "p%d|%%"},
        {"descriptors, a null one appends nothing",
         [&](VEXAC_STRING *t) { qved_put(I(), G(), t, T(U"%t%t!"), 5, &held, &nullText, nullptr); }, "held!"},
        {"binary values as QVChars, the last one zero-filled",
         [&](VEXAC_STRING *t) {
             qved_put(I(), G(), t, T(U"%u%x"), 4, &bin, raw, int64_t(sizeof raw), nullptr);
         },
         "AZz"},
        {"strategy strings", [&](VEXAC_STRING *t) { qved_put(I(), G(), t, T(U"%a"), 2, &ys, nullptr); },
         "h\xc3\xa9llo"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line(c.put), c.expected) << c.what;
    EXPECT_TRUE(codes().empty());
}

TEST_F(PutStatement, NullAndMissingValuesInBothRegimes)
{
    // Null prints nothing, while a missing value prints its letter under %d, %l and %f but nothing
    // under %g. -50 and -120 lie outside the range from -89 to -62 and print as the ordinary dot.
    struct Case {
        const char32_t *text;
        int ind;
        const char *expected;
    } cases[] = {
        {U"[%d]", -1, "[]"},  {U"[%d]", QVTS_MISSING, "[.]"}, {U"[%l]", QVTS_MISSING_UNDERSCORE, "[_]"},
        {U"[%f]", -1, "[]"},  {U"[%f]", QVTS_MISSING_A, "[A]"}, {U"[%f]", QVTS_MISSING_Z, "[Z]"},
        {U"[%f]", -50, "[.]"}, {U"[%f]", -120, "[.]"}, {U"[%g]", QVTS_MISSING, "[]"},
        {U"[%g]", QVTS_MISSING_B, "[]"},
    };
    for (bool ansiMode : {false, true}) {
        ansi(ansiMode);
        for (const Case &c : cases) {
            const std::string got = line([&](VEXAC_STRING *t) {
                // The third character is the directive letter. It picks the C type of the zero
                // that is passed, since a value of another size would shift the reading of the
                // indicator after it.
                if (c.text[2] == 'd')
                    qved_put(I(), G(), t, T(c.text), 4, 0, c.ind, nullptr);
                else if (c.text[2] == 'l')
                    qved_put(I(), G(), t, T(c.text), 4, int64_t(0), c.ind, nullptr);
                else
                    qved_put(I(), G(), t, T(c.text), 4, 0.0, c.ind, nullptr);
            });
            EXPECT_EQ(got, c.expected) << yaldtest::utf8(reinterpret_cast<const QVChar *>(c.text))
                                       << " indicator " << c.ind << (ansiMode ? " ANSI" : "");
        }
        QVTS_DATE_STRUCT date{2024, 1, 1};
        decSext d = dec("1");
        EXPECT_EQ(line([&](VEXAC_STRING *t) {
                      // A null date or decimal prints nothing as well. %o is preceded by precision
                      // and scale, and these are consumed even though the value is null.
                      qved_put(I(), G(), t, T(U"[%p%o]"), 6, &date, -1, 5, 0, &d, -1, nullptr);
                  }),
                  "[]");
    }
}

TEST_F(PutStatement, FixedTargetIsCutOrPaddedAndTheJournalIsUntouched)
{
    VEXAC_STRING &cut = nchar(fixed(3), nullptr);
    qved_put(I(), G(), &cut, T(U"%s"), 2, T(U"sixsix"), int64_t(6), nullptr);
    EXPECT_EQ(value(cut), U"six");
    VEXAC_STRING &padded = nchar(fixed(3), nullptr);
    qved_put(I(), G(), &padded, T(U"ab"), 2, nullptr);
    EXPECT_EQ(value(padded), U"ab ");
    // Forces out anything the journal might be holding back, so an empty sink proves that a target
    // PUT wrote nothing there.
    journal->ops->Flush(journal);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PutStatement, WithoutJournalNothingHappens)
{
    // The journal handle acts as the switch for the whole statement: without it a target PUT
    // leaves "old" in place, and a PUT to the journal does not reach the debugger either.
    gcb()->jnlh = nullptr;
    inst.debug = &debug;
    VEXAC_STRING &target = nchar(varying(10, 10), U"old");
    qved_put(I(), G(), &target, T(U"new"), 3, nullptr);
    qved_put(I(), G(), nullptr, T(U"new"), 3, nullptr);
    EXPECT_EQ(value(target), U"old");
    EXPECT_TRUE(channel.bytes.empty());
    gcb()->jnlh = journal;
    journal->ops->Flush(journal);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(PutStatement, LinesGoToTheJournalTheLoggerAndTheDebugger)
{
    yaldtest::setLogLevels("App.Nubrel.YALD.Runtime.Put=4");
    yaldtest::LogCapture capture;
    inst.debug = &debug;
    // No flush is called by the test, so the line can be in the sink only because PUT flushed the
    // journal itself.
    qved_put(I(), G(), nullptr, T(U"x=%d "), 5, 3, 4, T(U"%s"), 2, T(U"50%"), int64_t(3), nullptr);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"x=3 50%"}) << "flushed after the line";
    // A debugger record is the length in bytes, a newline and the text, with nothing after it.
    EXPECT_EQ(channel.bytes, "7\nx=3 50%");

    channel.bytes.clear();
    qved_put(I(), G(), nullptr, T(U"%s"), 2, T(U"\u00e9t\u00e9"), int64_t(3), nullptr);
    EXPECT_EQ(channel.bytes, "5\n\xc3\xa9t\xc3\xa9") << "the record counts UTF-8 bytes";

    channel.bytes.clear();
    // The null string adds nothing, so the line has length 0. The journal and the logger get a
    // single blank in its place, while the debugger is skipped.
    qved_put(I(), G(), nullptr, T(U"%t"), 2, &nchar(varying(4), nullptr), nullptr);
    EXPECT_EQ(sink.lines.back(), " ") << "an empty line is one blank";
    EXPECT_TRUE(channel.bytes.empty()) << "and no debugger record";

    std::vector<std::string> logged;
    // Reduces a log line to its level, up to the first bar, and its message, after the last one.
    // This works as long as no text put here contains a bar.
    for (const std::string &l : capture.take())
        if (l.find("Runtime.Put|") != std::string::npos)
            logged.push_back(l.substr(0, l.find('|') + 1) + l.substr(l.rfind('|') + 1));
    EXPECT_EQ(logged, (std::vector<std::string>{"INFO|x=3 50%", "INFO|\xc3\xa9t\xc3\xa9", "INFO| "}));
    EXPECT_TRUE(codes().empty());
    yaldtest::setLogLevels("App.Nubrel.YALD.Runtime.Put=0");
}

TEST_F(PutStatement, ScratchStringsAreFreed)
{
    yaldtest::TestPool instancePool("put instance pool");
    // A separate pool makes the count exact: the buffer of the target, still in use at the end, is
    // not in it, so any block left there would be a scratch string of PUT.
    inst.pool = instancePool.pool;
    inst.debug = &debug;
    VEXAC_STRING &target = nchar(varying(100), nullptr);
    qved_put(I(), G(), &target, T(U"%d and %s"), 9, 12, 4, T(U"more"), int64_t(4), nullptr);
    qved_put(I(), G(), nullptr, T(U"%f"), 2, 1.5, 8, nullptr);
    EXPECT_EQ(instancePool.blocks(), 0u);
    // Must be undone before the local pool goes out of scope, or the instance would point at a
    // destroyed one.
    inst.pool = pool;
}

struct FailingStrategy {
    static QVStatus fail(const YALDString *, VEXAC_STRING *) { return 0x817ff382u; }
};

TEST_F(PutStatement, FailedStrategyStringIsLeftOutAndReportedAfterTheLine)
{
    YALDString &ys = cstr(kUtf8, 10, true);
    // Works on a copy so that replacing one function does not affect other strings that use the
    // same strategy.
    YALDStringStrategy broken = *ys.strategy;
    broken.strToVEXAStr = &FailingStrategy::fail;
    ys.strategy = &broken;
    const QVStatus rc = run([&] {
        qved_put(I(), G(), nullptr, T(U"a=%a!"), 5, &ys, nullptr);
    });
    EXPECT_EQ(rc, 0u) << "no unwind for this alone";
    // The text on both sides of the failed value is still written, and only the value itself is
    // missing from the line.
    EXPECT_EQ(sink.lines, std::vector<std::string>{"a=!"});
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_PUT_STRING_FAILED});
}

TEST_F(PutStatement, RefusedJournalWriteReportsAndUnwinds)
{
    struct Case {
        QVStatus status;
        std::vector<uint64_t> reported;
    } cases[] = {
        {0x803fc001u, {VEXA_MSG_PUT_JOURNAL_FAILED}},
        {VEXA_JOURNAL_STATUS_FULL, {VEXA_MSG_PUT_JOURNAL_FAILED, VEXA_MSG_PUT_JOURNAL_FULL}},
    };
    for (const Case &c : cases) {
        // Reported codes accumulate, so each round starts from an empty list.
        env.clearErrors();
        RefusingJournal refusing(c.status);
        gcb()->jnlh = &refusing.base;
        VEXAC_STRING &target = nchar(varying(10), nullptr);
        // The refusing journal must still be set for this call, because a target PUT does nothing
        // without one.
        EXPECT_EQ(run([&] { qved_put(I(), G(), &target, T(U"t"), 1, nullptr); }), 0u)
            << "a target PUT never writes to the journal";
        // The unwind carries VEXA_GENERIC whatever the journal answered. The journal's own status
        // is passed on only as the argument of the first message, and a full journal adds a second
        // message.
        EXPECT_EQ(run([&] { qved_put(I(), G(), nullptr, T(U"line"), 4, nullptr); }), QVStatus(VEXA_GENERIC));
        EXPECT_EQ(codes(), c.reported);
        ASSERT_FALSE(env.errors().empty());
        EXPECT_EQ(env.errors()[0].args, std::vector<std::string>{[&] {
                      char buf[16];
                      std::snprintf(buf, sizeof buf, "0x%08x", c.status);
                      return std::string(buf);
                  }()}) << "the journal's status goes with the message";
    }
    // The refusing journal lived only inside the loop, so the block must not keep pointing at it.
    gcb()->jnlh = journal;
}

TEST_F(PutStatement, DebuggerChannelWritesAndTheirFailures)
{
    EXPECT_EQ(run([&] {
                  // A number goes out in decimal with its sign and a newline, which is what ends
                  // the length field of a record. qved_debug_send adds nothing to the bytes it is
                  // given.
                  qved_send_num(gcb(), &inst, &channel.base, 12345);
                  qved_send_num(gcb(), &inst, &channel.base, -7);
                  qved_debug_send(gcb(), &inst, &channel.base, "ok", 2);
              }),
              0u);
    EXPECT_EQ(channel.bytes, "12345\n-7\nok");

    channel.answer = 0x803fc001u;
    for (bool isQuiet : {false, true}) {
        env.clearErrors();
        quiet(isQuiet);
        // Quiet mode suppresses the message but not the unwind, so the caller is stopped in both
        // rounds.
        EXPECT_EQ(run([&] { qved_debug_send(gcb(), &inst, &channel.base, "x", 1); }),
                  QVStatus(VEXA_GENERIC));
        EXPECT_EQ(codes(), isQuiet ? std::vector<uint64_t>{}
                                   : std::vector<uint64_t>{VEXA_MSG_DEBUG_SEND_FAILED});
    }
    quiet(false);
    channel.answer = 0;

    env.clearErrors();
    // The digits have to be transcoded to UTF-8 before they are sent. The channel accepts writes
    // again by now, so the failure can only come from the empty table slot.
    transcoders[QV_CEI_UTF8] = nullptr;
    EXPECT_EQ(run([&] { qved_send_num(gcb(), &inst, &channel.base, 5); }), QVStatus(VEXA_GENERIC));
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_TRANSCODE_FAILED});
}

TEST_F(PutStatement, FailedDebuggerWriteUnwindsAfterTheJournalHasTheLine)
{
    inst.debug = &debug;
    channel.answer = 0x803fc001u;
    // The debugger is served last, so its failure unwinds the statement but cannot take back the
    // journal line.
    EXPECT_EQ(run([&] { qved_put(I(), G(), nullptr, T(U"seen"), 4, nullptr); }), QVStatus(VEXA_GENERIC));
    EXPECT_EQ(codes(), std::vector<uint64_t>{VEXA_MSG_DEBUG_SEND_FAILED});
    EXPECT_EQ(sink.lines, std::vector<std::string>{"seen"}) << "flushed before the debugger's turn";
}

} // namespace

// Kept outside the unnamed namespace, which would give it internal linkage, and declared with C
// linkage so that the name matches the function compiled as C.
extern "C" void yald_c_put(void *instance, void *gcb, VEXAC_STRING *target);

namespace {

TEST_F(PutStatement, CallFromCWithDefaultPromotions)
{
    // Three groups meet here: %s=%d gets "tiny" and a short that arrives as an int, %g a float
    // that arrives as a double, and %l/%f the lowest 64-bit integer and a missing value that
    // prints as its letter C.
    EXPECT_EQ(line([&](VEXAC_STRING *t) { yald_c_put(I(), G(), t); }),
              "tiny=-3 2.25 -9223372036854775808/C");
}

} // namespace

namespace {

TEST_F(PutStatement, ArrayTextGrowsInItsOwnTarget)
{
    /* A whole array is built element by element: each call appends to the
     * text the target already holds. */
    VEXAC_STRING &text = nchar(varying(100), nullptr);
    // The second element is 0.0 with the ordinary missing indicator and prints as a dot, which
    // shows that the indicator decides and the number is ignored.
    const double values[] = {1.5, 0.0, 3.0};
    const int inds[] = {8, QVTS_MISSING, 8};
    // %t reads the same string that receives the result, so PUT must finish the new line before it
    // overwrites the target. In the first round the text is null and adds nothing; the second
    // starts from "a[1]=1.5 " and appends "a[2]=. ".
    for (int i = 0; i < 3; ++i)
        qved_put(I(), G(), &text, T(U"%t%s[%d]=%f "), L(U"%t%s[%d]=%f "), &text, T(U"a"), int64_t(1), i + 1, 4,
                 values[i], inds[i], nullptr);
    EXPECT_EQ(value(text), U"a[1]=1.5 a[2]=. a[3]=3 ");
}

} // namespace
