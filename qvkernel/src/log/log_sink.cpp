// Where logged lines go: standard error, or while a test captures them, a
// text buffer of "LEVEL|logger|text" lines.
#include "kernel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

// A finished line arrives at qvk_SinkLine, which either appends it to the captured text or
// composes it for standard error. The choice is made under the lock that also guards the buffer,
// so starting or stopping a capture cannot cut a line in two. A capture runs from start to stop,
// and may be taken several times in between.
struct Sinks {
    std::mutex lock;
    bool capturing = false;
    std::string captured;
};

Sinks &sinks()
{
    static Sinks *s = new Sinks; // never destroyed; see logger.cpp
    return *s;
}

// The result may point into buf, so buf must live as long as the name is used. The caller's 16
// bytes suffice: "L", at most 11 characters of number and the terminator make 13.
const char *level_name(int32_t level, char *buf, size_t cap)
{
    switch (level) {
    case QVLOG_TRACE: return "TRACE";
    case QVLOG_DEBUG: return "DEBUG";
    case QVLOG_INFO: return "INFO";
    case QVLOG_WARN: return "WARN";
    case QVLOG_ERROR: return "ERROR";
    default: snprintf(buf, cap, "L%d", (int)level); return buf;
    }
}

} // namespace

void qvk_SinkLine(int32_t level, const char *logger, const char *text, size_t textlen,
                  const char *file, const char *line)
{
    char lbuf[16];
    const char *lname = level_name(level, lbuf, sizeof lbuf);
    Sinks &s = sinks();
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Captured lines skip standard error and leave out file and line. The root's empty name is
        // kept as it is, so a root warning reads "WARN||text" here but "WARN (root): text" on
        // standard error.
        if (s.capturing) {
            if (!s.captured.empty())
                s.captured += '\n';
            s.captured += lname;
            s.captured += '|';
            s.captured += logger;
            s.captured += '|';
            s.captured.append(text, textlen);
            return;
        }
    }
    // One write per line so that lines from several threads do not mix.
    std::string out = lname;
    out += ' ';
    out += *logger ? logger : "(root)";
    out += ": ";
    out.append(text, textlen);
    // The line number appears only together with a file, as in " [a.c:12]".
    if (file && *file) {
        out += " [";
        out += file;
        if (line && *line) {
            out += ':';
            out += line;
        }
        out += ']';
    }
    out += '\n';
    ssize_t ignored = write(2, out.data(), out.size());
    (void)ignored;
}

extern "C" void qvkLogCaptureStart(void)
{
    Sinks &s = sinks();
    std::lock_guard<std::mutex> g(s.lock);
    s.capturing = true;
    s.captured.clear();
}

// Capturing goes on after a take, and the next take returns just the lines added since. The caller
// frees the string.
extern "C" char *qvkLogCaptureTake(void)
{
    Sinks &s = sinks();
    std::lock_guard<std::mutex> g(s.lock);
    char *out = strdup(s.captured.c_str());
    s.captured.clear();
    return out;
}

// Text not yet taken is discarded, so take it before stopping.
extern "C" void qvkLogCaptureStop(void)
{
    Sinks &s = sinks();
    std::lock_guard<std::mutex> g(s.lock);
    s.capturing = false;
    s.captured.clear();
}
