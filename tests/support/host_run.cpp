/*
 * Runs a shell command through a pipe and turns its wait status into an exit code.
 */
#include "host_run.h"

#include <sys/wait.h>

#include <cstdio>

namespace yaldtest {

int runCommand(const std::string &cmd, std::string *out)
{
    std::string full = cmd + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string o;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.append(buf, n);
    int st = pclose(p);
    if (out) *out = o;
    // A command ended by a signal gives -1, though its output is still stored.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string yaldCommand(const std::string &args)
{
    return std::string("'") + YALD_BINARY_DIR + "/bin/yald' " + args;
}

} // namespace yaldtest
