// The host's debugger client: the terminal.  Commands are read from
// standard input, replies and events written to standard error; the
// program's output records are not repeated (its PUT lines already go to
// standard output).
#pragma once

#include <string>

#include <qvkernel/streams/qvstream.h>

#include "core/vexa_parms.h"

namespace yald {

class DebugClient {
public:
    DebugClient() = default;
    ~DebugClient();
    DebugClient(const DebugClient &) = delete;
    DebugClient &operator=(const DebugClient &) = delete;

    // Makes the channels; false after a message on standard error.
    bool open();
    VexaDebugBlock *block() { return &block_; }

    // The terminal's commands on their way to the program (debug_client.cpp).
    struct Commands {
        QVStream base; // first: the channel's operations get this address
        QVStream *terminal;
        bool midLine; // the last piece handed over did not end its line
    };

private:
    VexaDebugBlock block_{};
    Commands commands_{};
    QVStream *command_ = nullptr;
    QVStream *event_ = nullptr;
    QVStream *output_ = nullptr;
    int discard_ = -1;
};

// The commands, as --help lists them.
extern const char kDebugCommandsHelp[];

} // namespace yald

namespace yald {

// The source with a line directive ("#N ") before every line that does not
// begin inside a quoted text or a comment, so that every statement carries
// its line to the debugger.
std::string withLineDirectives(const std::string &source);

} // namespace yald
