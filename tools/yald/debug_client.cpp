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
    "  the run stops silently before the first statement of init, run or term;\n"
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

std::string withLineDirectives(const std::string &source)
{
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    char quote = 0;       // the open quote, or 0
    bool comment = false; // inside /* */
    long line = 1;
    bool atStart = true;
    for (size_t i = 0; i < source.size(); i++) {
        if (atStart) {
            if (quote == 0 && !comment)
                out += "#" + std::to_string(line) + " ";
            atStart = false;
        }
        const char ch = source[i];
        out += ch;
        if (comment) {
            if (ch == '*' && i + 1 < source.size() && source[i + 1] == '/') {
                out += '/';
                i++;
                comment = false;
            }
        } else if (quote != 0) {
            if (ch == quote)
                quote = 0; // a doubled quote closes and opens again
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            out += '*';
            i++;
            comment = true;
        }
        if (ch == '\n') {
            line++;
            atStart = true;
        }
    }
    return out;
}

} // namespace yald
