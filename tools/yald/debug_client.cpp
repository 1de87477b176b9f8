#include "debug_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <qvkernel/qvfdstream.h>

namespace yald {

const char kDebugCommandsHelp[] =
    "debugger commands (one a line on standard input; replies and events on standard error):\n"
    "  break N          stop before the statement on line N + 1\n"
    "  clear N          remove that breakpoint\n"
    "  resume           run on to the next breakpoint\n"
    "  step             run the next statement (a called method runs whole), then stop\n"
    "  suspend          stop at the next statement\n"
    "  stack            list the frames: name, line and variables of each\n"
    "  var F L NAME     the value of the variable NAME (L bytes long) of frame F\n"
    "  exit             end the run\n"
    "  the run stops before the program starts (silently), then again as init begins;\n"
    "  when standard input ends the program runs on to its end\n"
    "  events: suspend step|breakpoint N|client, resume step|client, terminate\n";

DebugClient::~DebugClient()
{
    qvFdStreamDestroy(command_);
    qvFdStreamDestroy(event_);
    qvFdStreamDestroy(output_);
    if (discard_ >= 0)
        close(discard_);
}

bool DebugClient::open()
{
    discard_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (discard_ < 0) {
        fprintf(stderr, "yald: error: cannot open /dev/null: %s\n", strerror(errno));
        return false;
    }
    // Commands wait only while the program is stopped.
    QVFdStreamParms command{STDIN_FILENO, STDERR_FILENO, &block_.suspended};
    QVFdStreamParms event{-1, STDERR_FILENO, nullptr};
    QVFdStreamParms output{-1, discard_, nullptr};
    if (qvFdStreamCreate(&command, &command_) != QV_OK || qvFdStreamCreate(&event, &event_) != QV_OK ||
        qvFdStreamCreate(&output, &output_) != QV_OK) {
        fprintf(stderr, "yald: error: the debugger's channels could not be made\n");
        return false;
    }
    block_.command = command_;
    block_.event = event_;
    block_.output = output_;
    return true;
}

} // namespace yald

namespace yald {

namespace {

// "[", "=" repeated, "[" (or the same with "]") at i: its length, else 0.
size_t bracketRun(const std::string &s, size_t i, char edge)
{
    if (i >= s.size() || s[i] != edge)
        return 0;
    size_t k = 1;
    while (i + k < s.size() && s[i + k] == '=')
        k++;
    return i + k < s.size() && s[i + k] == edge ? k + 1 : 0;
}

bool hasScoreSections(const std::string &s)
{
    std::string lower(s);
    for (char &ch : lower)
        ch = char(ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch);
    return lower.find("#scoredata") != std::string::npos || lower.find("#scoreparm") != std::string::npos;
}

} // namespace

std::string withLineDirectives(const std::string &source)
{
    // Score sections carry lines of their own: such a source is left as it is.
    if (hasScoreSections(source))
        return source;
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    char quote = 0;         // the open quote, or 0
    int comments = 0;       // depth of /* */ (they nest)
    int braces = 0;         // depth of { } (SQL text)
    size_t longString = 0;  // the opening run of a [[ ]] text, or 0
    long line = 1;
    bool atStart = true;
    for (size_t i = 0; i < source.size();) {
        if (atStart) {
            if (quote == 0 && comments == 0 && braces == 0 && longString == 0)
                out += "#" + std::to_string(line) + " ";
            atStart = false;
        }
        const char ch = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : 0;
        size_t n = 1;
        if (comments > 0) {
            if (ch == '/' && next == '*')
                comments++, n = 2;
            else if (ch == '*' && next == '/')
                comments--, n = 2;
        } else if (quote != 0) {
            if (ch == quote)
                quote = 0; // a doubled quote closes and opens again
        } else if (longString > 0) {
            if (size_t k = bracketRun(source, i, ']')) {
                n = k;
                if (k == longString)
                    longString = 0;
            }
        } else if (braces > 0) {
            if (ch == '{')
                braces++;
            else if (ch == '}')
                braces--;
        } else if (ch == '/' && next == '*') {
            comments = 1, n = 2;
        } else if (ch == '{') {
            braces = 1;
        } else if (size_t k = bracketRun(source, i, '[')) {
            longString = k, n = k;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        }
        for (size_t j = 0; j < n; j++) {
            out += source[i + j];
            if (source[i + j] == '\n') {
                line++;
                atStart = true;
            }
        }
        i += n;
    }
    return out;
}

} // namespace yald
