// Runs a shell command (the command-line host, mostly) and collects what
// it writes on standard output and standard error together.
#pragma once

#include <string>

namespace yaldtest {

// The command's exit status (-1 when it did not exit), its output in *out.
int runCommand(const std::string &cmd, std::string *out);

// The command-line host of this build with the given arguments.
std::string yaldCommand(const std::string &args);

} // namespace yaldtest
