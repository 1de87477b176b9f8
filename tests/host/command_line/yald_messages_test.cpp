// How the command-line host renders a message of the catalogue: the line
// the message names is taken out of its text and stands before it; the
// diagnostic records of a table-services handle follow with their own
// SQLSTATEs.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "host/messages.h"
#include "failed_statement.h"
#include "report.h"
#include "stream_text.h"
#include "vexa_test_env.h"

namespace {

yald::RenderedMessage render(QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    yald::RenderedMessage m = yald::renderMessage(yaldtest::kernel(), code, ap);
    va_end(ap);
    return m;
}

const QVChar kInt[] = {'I', 'N', 'T', 0};
const QVChar kDouble[] = {'D', 'O', 'U', 'B', 'L', 'E', 0};
const QVChar kContext[] = {' ', ' ', 'x', ' ', '=', ' ', '1', ' '};
const QVChar kToken[] = {'2'};
const QVChar kRest[] = {'1', '9', ' '};

TEST(HostMessages, ALeadingLineStandsBeforeTheText)
{
    yald::RenderedMessage m = render(0x817ff26cu, 12);
    EXPECT_EQ(m.line, 12);
    EXPECT_EQ(m.text, "FORWARD is allowed only outside methods.");
}

TEST(HostMessages, ALineInsideTheTextIsFoundAndTheTextKept)
{
    // The arguments before the line are passed over as the format reads them.
    yald::RenderedMessage conv = render(0x817ff1a4u, kInt, kDouble, 907);
    EXPECT_EQ(conv.line, 907);
    EXPECT_EQ(conv.text, "An implicit conversion from INT to DOUBLE is made on line 907.");

    // The source text after the line holds digits of its own.
    yald::RenderedMessage syn = render(0x817ff32cu, 3, 8, kContext, 1, kToken, (unsigned)';', 3, kRest);
    EXPECT_EQ(syn.line, 3);
    EXPECT_EQ(syn.text, "The syntax error is on line 3:   x = 1 >>2<<;19 ");
}

TEST(HostMessages, MessagesWithoutALineOrWithoutTextSayWhatTheyCan)
{
    yald::RenderedMessage plain = render(0x817ff32bu);
    EXPECT_EQ(plain.line, 0);
    EXPECT_EQ(plain.text, "The syntax error is at the end of the source text.");

    yald::RenderedMessage unknown = render(0x817f0001u);
    EXPECT_EQ(unknown.line, 0);
    EXPECT_EQ(unknown.text, "message 0x817f0001 (no text in the message catalogue)");
}

TEST(HostMessages, TheRecordsOfAFailedStatementFollowWithTheirSqlstates)
{
    FailedStatement failed;
    FILE *err = tmpfile();
    ASSERT_NE(err, nullptr);
    yald::Reporter r(err, stdout);
    r.setProgram("prog.yald");
    yald::reportDiagRecords(yaldtest::kernel(), r, qved_sev4sqlstate, failed.stmt, 7);
    const std::string shown = streamText(err);
    EXPECT_EQ(shown.rfind("prog.yald:7: error: ", 0), 0u) << shown;
    EXPECT_NE(shown.find("no_such_table"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 18), " (SQLSTATE 42S02)\n") << shown;
    EXPECT_EQ(r.errors(), 1);
    fclose(err);
}

TEST(HostMessages, EachMessageIsWrittenOnOneLine)
{
    // Drivers end their records with line breaks or hold several lines; a
    // program with CRLF line ends puts a CR into its context lines.
    const struct {
        const char *text, *shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"password authentication failed\n", "password authentication failed"},
        {"Connection refused\n\tIs the server running?\n", "Connection refused Is the server running?"},
        {"  a = >>;<<\r", "  a = >>;<<"},
        {"first \r\n\r\n  second", "first second"},
        {"\n", ""},
        {"tab\tkept", "tab\tkept"},
    };
    for (const auto &k : cases) {
        FILE *err = tmpfile();
        ASSERT_NE(err, nullptr);
        yald::Reporter r(err, stdout);
        r.setProgram("prog.yald");
        r.report(yald::Severity::Error, 3, k.text, "08001");
        EXPECT_EQ(streamText(err), std::string("prog.yald:3: error: ") + k.shown + " (SQLSTATE 08001)\n") << k.text;
        fclose(err);
    }
}

TEST(HostMessages, SeverityFollowsTheSqlstatesClass)
{
    const struct {
        const char32_t *state;
        yald::Severity severity;
    } cases[] = {
        {U"01004", yald::Severity::Warning}, {U"02000", yald::Severity::Note}, {U"00000", yald::Severity::Note},
        {U"42S02", yald::Severity::Error},   {U"HY000", yald::Severity::Error},
    };
    for (const auto &k : cases)
        EXPECT_EQ(yald::severityOf(qved_sev4sqlstate, reinterpret_cast<const QVChar *>(k.state)), k.severity);
    EXPECT_EQ(yald::severityOf(qved_sev4sqlstate, nullptr), yald::Severity::Note);
}

} // namespace
