// How the command-line host renders a message of the catalogue: the line
// the message names is taken out of its text and stands before it.
#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "report.h"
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

} // namespace
