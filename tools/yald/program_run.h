// The host's main job: one program compiled in the session's instance and
// run to its end through the instance's interface table.
#pragma once

#include <string>

#include "session.h"

namespace yald {

// Compiles the source text and runs it: "init", the run loop, "term".  PUT
// lines go to standard output as they are written; messages go through the
// session's reporter.  0 when the program compiled and ran to its end, 1
// after a compile or run failure (always with a message on standard error).
int runProgram(Session &s, const std::string &source);

} // namespace yald
