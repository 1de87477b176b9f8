// The host's main job: one program compiled in the session's instance and
// run to its end through the instance's interface table.
#pragma once

#include <cstdio>
#include <string>

#include <qvkernel/kernel/qvkboot.h>

#include "driver/instance/vexa.h"
#include "report.h"

namespace yald {

// Compiles the source text in the instance and runs it: "init", the run
// loop, "term".  PUT lines go to out as they are written; messages go
// through the reporter.  0 when the program compiled and ran to its end
// without an error message, 1 after a compile or run failure or an error
// reported while it ran (always with an error message).  A message of the
// run that names no line is shown under the line of the statement running.
int runProgram(VEXA_INT *inst, QVHandle *h, Reporter &r, const std::string &source, FILE *out);

} // namespace yald
