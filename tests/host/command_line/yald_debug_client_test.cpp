// The command-line host's debugger source: a line directive before every
// line that does not begin inside a text, a comment, SQL text or a long
// string, so that each statement reaches the debugger with its line.
#include <gtest/gtest.h>

#include "debug_client.h"

namespace {

TEST(YaldDebugSource, LinesGetTheirNumbersOutsideTextsAndComments)
{
    struct Case {
        const char *source;
        const char *expected;
    } cases[] = {
        {"data _null_;\n  x = 1;\nenddata;\n", "#1 data _null_;\n#2   x = 1;\n#3 enddata;\n"},
        {"s = 'a\nb';\ny = 2;", "#1 s = 'a\nb';\n#3 y = 2;"},
        {"s = 'it''s';\ny = 2;", "#1 s = 'it''s';\n#2 y = 2;"},
        {"/* a /* nested */\n still */ x = 1;\ny;", "#1 /* a /* nested */\n still */ x = 1;\n#3 y;"},
        {"{ select '\n' }\nz;", "#1 { select '\n' }\n#3 z;"},
        {"t = [==[ a\n]] ]==];\nz;", "#1 t = [==[ a\n]] ]==];\n#3 z;"},
        {"n = v[1];\nz;", "#1 n = v[1];\n#2 z;"},
        {"#scoredata\n1 2\n", "#scoredata\n1 2\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(yald::withLineDirectives(c.source), c.expected) << c.source;
}

} // namespace
