/*
 * child_host.h - runs a program text through the command-line host in a
 * child process: the database-side engine of the PostgreSQL gateway.
 */
#ifndef QVKERNEL_QVIOG_CHILD_HOST_H
#define QVKERNEL_QVIOG_CHILD_HOST_H

#include <string>

namespace qviog {

struct ChildRun {
    std::string program;    // UTF-8 program text, read by the host from standard input
    std::string connection; // the host's tables, handed over in the environment (never on the command line)
    bool ansi = false;      // SQL null values instead of missing values
};

// The host's exit status (0 when the program ran without an error), or -1
// when it could not be started; why is put into *why.
int runChildHost(const ChildRun &run, std::string *why);

} // namespace qviog

#endif
