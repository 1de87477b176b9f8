// How the command-line host shows messages: on standard error, one line
// each, as `PROGRAM.yald:LINE: SEVERITY: TEXT (SQLSTATE XXXXX)`, the line
// and the SQLSTATE only where the message has them.  Program output
// already written to standard output is flushed first, so both streams
// keep their order on a terminal.  Each message is written whole, by one
// call, so that messages of several threads do not mix.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/tables/ts.h>

namespace yald {

enum class Severity { Note, Warning, Error };

// The severity of an SQLSTATE by its class: "01" warning, "00" and "02"
// note, anything else error; no SQLSTATE counts as "00000".
using SeverityOfState = int32_t (*)(const QVChar *sqlstate);
Severity severityOf(SeverityOfState table, const QVChar *sqlstate);

class Reporter {
public:
    // messages: where the lines go; output: the program's output stream,
    // flushed before each message.
    explicit Reporter(FILE *messages = stderr, FILE *output = stdout) : messages_(messages), output_(output) {}
    // Messages from now on are about the program shown under this name.
    void setProgram(std::string name) { program_ = std::move(name); }
    // line 0: the message names no line.  sqlstate empty: it has none.
    // source: where the line is, when not in the program (a stored
    // program's table); empty for the program.
    void report(Severity severity, int line, const std::string &text, const std::string &sqlstate,
                const std::string &source = std::string());
    // Error messages reported so far.
    int errors() const { return errors_.load(); }
    // The same message at the same line is written kRepeatsShown times; the
    // rest are counted, and this writes, once for each such message, how
    // many more there were (at the end of a run).
    static constexpr int kRepeatsShown = 5;
    void reportRepeats();
    // While a program runs: where its execution block keeps the line of the
    // statement running.  A message that names no line of its own is shown
    // under that one.  Null when no program runs.
    // The line the program's thread is running, for its messages that name
    // none; a message from another thread (the reader's) is not given it,
    // since the program may be anywhere by then.
    void setRunLine(const int32_t *line)
    {
        runThread_.store(std::this_thread::get_id());
        runLine_.store(line);
    }

private:
    void write(Severity severity, int line, const std::string &text, const std::string &sqlstate,
               const std::string &source);

    FILE *messages_;
    FILE *output_;
    std::string program_;
    std::atomic<int> errors_{0}; // thread programs report from their own threads
    // Messages by where and what they say, in the order first seen, with
    // how often each came; guarded by repeatsLock_ (threads report too).
    struct Seen {
        int count = 0;
        int order = 0;
        Severity severity = Severity::Note;
        int line = 0;
        std::string text;
        std::string source;
    };
    std::mutex repeatsLock_;
    std::map<std::string, Seen> seen_;
    std::atomic<const int32_t *> runLine_{nullptr};
    std::atomic<std::thread::id> runThread_{};
};

// A message of the catalogue rendered with its arguments.  Its line is the
// number a "line %d" of the message's text shows; a leading "Line %d: "
// is taken off the text, since the line stands before it.
struct RenderedMessage {
    std::string text;
    int line = 0;
};
RenderedMessage renderMessage(QVHandle *h, QVStatus code, va_list args);

// The diagnostic records of a table-services handle a message carries, each
// a message of its own with its SQLSTATE and severity, under the line given.
void reportDiagRecords(QVHandle *h, Reporter &r, SeverityOfState table, QVTSHandle *handle, int line);

} // namespace yald
