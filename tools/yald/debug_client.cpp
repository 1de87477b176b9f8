/*
 * Joins a debugger session on the terminal to the running program, and numbers source lines.
 * DebugClient::open makes three descriptor streams and enters them in block_: commands from
 * standard input, events to standard error, output to /dev/null. Commands pass through a filter,
 * commandsRead, which answers unknown words itself and renumbers break and clear before the line
 * goes on. withLineDirectives is independent of the streams and works on the source text only.
 */
#include "debug_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <qvkernel/streams/qvfdstream.h>

namespace yald {

const char kDebugCommandsHelp[] =
    "debugger commands (one a line on standard input; replies and events on standard error):\n"
    "  break N          stop before the statement on line N\n"
    "  clear N          remove that breakpoint\n"
    "  resume           run on to the next breakpoint\n"
    "  step             run the next statement (a called method runs whole), then stop\n"
    "  suspend          stop at the next statement\n"
    "  stack            list the frames: name, line and variables of each\n"
    "  var F L NAME     the value of the variable NAME of frame F (0 the outermost, as stack\n"
    "                   lists them); L is the name's length in bytes (UTF-8)\n"
    "  exit             end the run, every thread of it\n"
    "  a line of more than 1024 bytes is refused whole (<too long>); a break or clear whose\n"
    "  line has no statement of the program answers <no line>; a command not listed here\n"
    "  is answered on standard error and not sent\n"
    "  the run stops before the program starts (silently), then again as init begins;\n"
    "  when standard input ends the program runs on to its end\n"
    "  events: suspend step|breakpoint N|client, resume step|client, terminate\n";

namespace {

// The same words are spelled out in the help text and in the message of commandsRead; a new
// command has to go into all three.
constexpr const char *kCommandWords[] = {"break", "clear", "exit", "resume", "stack", "step", "suspend", "var"};

bool isCommandWord(const char *word, size_t n)
{
    // The word is not null-terminated, so lengths are compared first; that also keeps "st" or
    // "steps" from matching "step". Case matters.
    for (const char *known : kCommandWords)
        if (strlen(known) == n && memcmp(known, word, n) == 0)
            return true;
    return false;
}

void tellUser(const char *text, size_t n)
{
    // A short write continues with the remainder and an interrupted one is retried. On other
    // failures the rest is dropped, as standard error is itself the place for messages.
    while (n > 0) {
        const ssize_t w = write(STDERR_FILENO, text, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}

void tellUser(const std::string &text) { tellUser(text.data(), text.size()); }

// break N and clear N as typed: N is the line itself, the channel's N is
// the line before it.  False when the line is 0, which names no line.
bool toChannelLine(char *line, int64_t *len)
{
    const size_t n = size_t(*len);
    size_t at = 6; // the word, one byte, the digits
    size_t end = at;
    while (end < n && line[end] >= '0' && line[end] <= '9')
        end++;
    // At most 18 digits are taken, which keeps the sum below from overflowing a long long.
    if (n < 6 || end == at || end - at > 18)
        return true; // not a number: the program answers that no line is meant
    long long number = 0;
    for (size_t i = at; i < end; i++)
        number = number * 10 + (line[i] - '0');
    if (number == 0)
        return false;
    // For "break 10" and a newline, at is 6 and end is 8; "9" is written at 6, the newline moves
    // from 8 to 7, and the length falls from 9 to 8.
    const std::string digits = std::to_string(number - 1);
    // The number loses a digit at most: the line only shrinks.
    memcpy(line + at, digits.data(), digits.size());
    memmove(line + at + digits.size(), line + end, n - end);
    *len = int64_t(n - (end - at - digits.size()));
    return true;
}

QVStatus commandsRead(QVStream *s, void *bytes, int64_t *len, int32_t reserved, int64_t *moved, void *hostctx)
{
    // The stream handed out is commands_.base, so this cast needs base to sit at the very start of
    // Commands.
    auto *c = reinterpret_cast<DebugClient::Commands *>(s);
    const int64_t room = len != nullptr ? *len : 0;
    for (;;) {
        // The previous Read replaced the capacity in *len with a byte count, so it is restored
        // before every further attempt.
        if (len != nullptr)
            *len = room;
        const QVStatus st = c->terminal->ops->Read(c->terminal, bytes, len, reserved, moved, hostctx);
        if (st != QV_OK || len == nullptr || *len <= 0)
            return st;
        char *line = static_cast<char *>(bytes);
        const size_t n = size_t(*len);
        // midLine lasts across calls. When a line arrives in two pieces, the first sets it and the
        // second, though it ends in a newline, is still known as a continuation and is not taken
        // for a command.
        const bool atStart = !c->midLine;
        c->midLine = line[n - 1] != '\n';
        // Pieces of a line too long go over as they are: the program refuses them.
        if (!atStart || c->midLine)
            return st;
        size_t word = 0;
        while (word < n && line[word] != ' ' && line[word] != '\t' && line[word] != '\n' && line[word] != '\r')
            word++;
        if (word == 0)
            return st; // an empty line: nothing to say
        if (!isCommandWord(line, word)) {
            tellUser("yald: debugger: \"" + std::string(line, word) +
                     "\" is not a command (break, clear, exit, resume, stack, step, suspend, var; --help)\n");
            continue;
        }
        if ((memcmp(line, "break", 5) == 0 || memcmp(line, "clear", 5) == 0) && !toChannelLine(line, len)) {
            tellUser("<no line>\n");
            continue;
        }
        // toChannelLine may have shortened the line after Read stored its count.
        if (moved != nullptr)
            *moved = *len;
        return st;
    }
}

QVStatus commandsWrite(QVStream *s, const void *bytes, int64_t *len, int32_t reserved, int64_t *moved, void *hostctx)
{
    auto *c = reinterpret_cast<DebugClient::Commands *>(s);
    return c->terminal->ops->Write(c->terminal, bytes, len, reserved, moved, hostctx);
}

constexpr QVStreamOps kCommandsOps{&commandsRead, &commandsWrite};

} // namespace

DebugClient::~DebugClient()
{
    // The streams go before discard_ is closed, since output_ was made over that descriptor.
    qvFdStreamDestroy(command_);
    qvFdStreamDestroy(event_);
    qvFdStreamDestroy(output_);
    if (discard_ >= 0)
        close(discard_);
}

bool DebugClient::open()
{
    discard_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (discard_ < 0) {
        fprintf(stderr, "yald: error: cannot open /dev/null: %s\n", strerror(errno));
        return false;
    }
    // Commands wait only while the program is stopped.
    QVFdStreamParms command{STDIN_FILENO, STDERR_FILENO, &block_.suspended};
    // Events and output only flow outwards: no input descriptor, and no flag to wait on.
    QVFdStreamParms event{-1, STDERR_FILENO, nullptr};
    QVFdStreamParms output{-1, discard_, nullptr};
    if (qvFdStreamCreate(&command, &command_) != QV_OK || qvFdStreamCreate(&event, &event_) != QV_OK ||
        qvFdStreamCreate(&output, &output_) != QV_OK) {
        fprintf(stderr, "yald: error: the debugger's channels could not be made\n");
        return false;
    }
    commands_.base.ops = &kCommandsOps;
    commands_.terminal = command_;
    // The program gets the filter, not command_ itself; otherwise typed line numbers would arrive
    // without being converted.
    block_.command = &commands_.base;
    block_.event = event_;
    block_.output = output_;
    return true;
}

} // namespace yald

namespace yald {

namespace {

// "[", "=" repeated, "[" (or the same with "]") at i: its length, else 0.
size_t bracketRun(const std::string &s, size_t i, char edge)
{
    if (i >= s.size() || s[i] != edge)
        return 0;
    // The result counts both brackets: "[[" gives 2, "[==[" gives 4, and "[=" followed by anything
    // else gives 0. Equal lengths therefore mean equal numbers of "=", which is how the caller
    // matches a closing run to its opening one.
    size_t k = 1;
    while (i + k < s.size() && s[i + k] == '=')
        k++;
    return i + k < s.size() && s[i + k] == edge ? k + 1 : 0;
}

bool hasScoreSections(const std::string &s)
{
    // Only ASCII letters are folded, and on a copy. The search ignores context, so a marker inside
    // a comment or quote counts too.
    std::string lower(s);
    for (char &ch : lower)
        ch = char(ch >= 'A' && ch <= 'Z' ? ch + ('a' - 'A') : ch);
    return lower.find("#scoredata") != std::string::npos || lower.find("#scoreparm") != std::string::npos;
}

} // namespace

// Puts "#N " before each line that starts outside quotes, comments, braces and long strings;
// inside one of those the prefix would become part of the text. Two plain lines a and b come out
// as "#1 a" and "#2 b". Lines without a prefix are still counted, so the next prefix has the right
// number.
std::string withLineDirectives(const std::string &source)
{
    // Score sections carry lines of their own: such a source is left as it is.
    if (hasScoreSections(source))
        return source;
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    char quote = 0;         // the open quote, or 0
    int comments = 0;       // depth of /* */ (they nest)
    int braces = 0;         // depth of { } (SQL text)
    size_t longString = 0;  // the opening run of a [[ ]] text, or 0
    long line = 1;
    bool atStart = true;
    for (size_t i = 0; i < source.size();) {
        // The prefix waits for the next character, so a final newline does not produce a directive
        // for an empty last line.
        if (atStart) {
            if (quote == 0 && comments == 0 && braces == 0 && longString == 0)
                out += "#" + std::to_string(line) + " ";
            atStart = false;
        }
        const char ch = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : 0;
        size_t n = 1;
        // Open contexts are tested before the marks that open new ones, so a quote inside a
        // comment or a brace inside a quote has no effect.
        if (comments > 0) {
            if (ch == '/' && next == '*')
                comments++, n = 2;
            else if (ch == '*' && next == '/')
                comments--, n = 2;
        } else if (quote != 0) {
            if (ch == quote)
                quote = 0; // a doubled quote closes and opens again
        } else if (longString > 0) {
            if (size_t k = bracketRun(source, i, ']')) {
                n = k;
                if (k == longString)
                    longString = 0;
            }
        } else if (braces > 0) {
            if (ch == '{')
                braces++;
            else if (ch == '}')
                braces--;
        } else if (ch == '/' && next == '*') {
            comments = 1, n = 2;
        } else if (ch == '{') {
            braces = 1;
        } else if (size_t k = bracketRun(source, i, '[')) {
            longString = k, n = k;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        }
        for (size_t j = 0; j < n; j++) {
            out += source[i + j];
            if (source[i + j] == '\n') {
                line++;
                atStart = true;
            }
        }
        i += n;
    }
    return out;
}

} // namespace yald
