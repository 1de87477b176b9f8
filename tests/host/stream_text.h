// The whole text written so far to a temporary stream (tmpfile), for tests
// that hand the command-line host's code streams of their own.
#pragma once

#include <cstdio>
#include <string>

inline std::string streamText(FILE *f)
{
    std::string s;
    rewind(f);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}
