// Streams of the command-line host's tests: the text written to a
// temporary stream, and standard error caught while a test writes to it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

// The whole text written so far to a temporary stream (tmpfile).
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

// Catches what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(tmpfile()), saved_(dup(2))
    {
        fflush(stderr);
        if (file_ != nullptr)
            dup2(fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    // What was written so far; standard error is itself again.
    std::string take()
    {
        restore();
        return file_ != nullptr ? streamText(file_) : std::string();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    FILE *file_;
    int saved_;
};
