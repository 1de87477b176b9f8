#include "report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "text.h"

namespace yald {

namespace {

const char *label(Severity s)
{
    switch (s) {
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    default: return "error";
    }
}

// Offset of the first "line %d" of the format, in any case; npos if none.
size_t findLineDirective(const std::string &fmt)
{
    static const char kDirective[] = "line %d";
    const size_t n = sizeof kDirective - 1;
    for (size_t i = 0; i + n <= fmt.size(); i++)
        if (strncasecmp(fmt.c_str() + i, kDirective, n) == 0)
            return i;
    return std::string::npos;
}

// The format rendered with a copy of the arguments; false when the
// formatter refuses it.  Text cut at the buffer's end is kept.
bool render(QVHandle *h, const std::vector<QVChar> &fmt, size_t fmtlen, va_list args, std::vector<QVChar> &out)
{
    out.assign(4096, 0);
    size_t len = 0;
    va_list copy;
    va_copy(copy, args);
    QVStatus st = h->Format(fmt.data(), fmtlen, out.data(), out.size(), &len, copy);
    va_end(copy);
    if (st != QV_OK && st != QV_TRUNCATED)
        return false;
    out.resize(len);
    return true;
}

// The text on one line: each line break (a driver's record may end with
// one or hold several, a program with CRLF line ends gives its context
// lines a CR) becomes one space with the blanks around it, and the text
// ends with no blank.
std::string oneLine(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\n' && text[i] != '\r') {
            out += text[i++];
            continue;
        }
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
            out.pop_back();
        while (i < text.size() && (text[i] == '\r' || text[i] == '\n' || text[i] == '\t' || text[i] == ' '))
            i++;
        if (!out.empty() && i < text.size())
            out += ' ';
    }
    return out;
}

} // namespace

Severity severityOf(SeverityOfState table, const QVChar *sqlstate)
{
    if (table != nullptr) {
        int32_t s = table(sqlstate);
        return s >= 4 ? Severity::Error : s == 3 ? Severity::Warning : Severity::Note;
    }
    return sqlstate == nullptr ? Severity::Note : Severity::Error;
}

void Reporter::report(Severity severity, int line, const std::string &text, const std::string &sqlstate,
                      const std::string &source)
{
    const int32_t *running = runLine_.load();
    if (line <= 0 && running != nullptr && std::this_thread::get_id() == runThread_.load())
        line = *running;
    if (severity == Severity::Error)
        errors_++;
    {
        // A message that repeats at its line (one for each row of a long
        // read) is written a few times, then only counted.
        std::lock_guard<std::mutex> hold(repeatsLock_);
        Seen &s = seen_[source + ":" + std::to_string(line) + ":" + sqlstate + ":" + text];
        if (s.count++ == 0) {
            s.order = (int)seen_.size();
            s.severity = severity;
            s.line = line;
            s.text = text;
            s.source = source;
        }
        if (s.count > kRepeatsShown)
            return;
    }
    write(severity, line, text, sqlstate, source);
}

void Reporter::reportRepeats()
{
    std::vector<Seen> more;
    {
        std::lock_guard<std::mutex> hold(repeatsLock_);
        for (auto &entry : seen_)
            if (entry.second.count > kRepeatsShown)
                more.push_back(entry.second);
        seen_.clear();
    }
    std::sort(more.begin(), more.end(), [](const Seen &a, const Seen &b) { return a.order < b.order; });
    for (const Seen &s : more)
        write(Severity::Note, s.line,
              std::to_string(s.count - kRepeatsShown) + " more of the message \"" + s.text + "\" were not shown.", "",
              s.source);
}

void Reporter::write(Severity severity, int line, const std::string &text, const std::string &sqlstate,
                     const std::string &source)
{
    // What the program printed so far comes before the message.
    fflush(output_);
    std::string where = !source.empty() ? source : program_.empty() ? std::string("yald") : program_;
    if (line > 0)
        where += ":" + std::to_string(line);
    std::string state = sqlstate.empty() ? std::string() : " (SQLSTATE " + sqlstate + ")";
    fprintf(messages_, "%s: %s: %s%s\n", where.c_str(), label(severity), oneLine(text).c_str(), state.c_str());
    fflush(messages_);
}

RenderedMessage renderMessage(QVHandle *h, QVStatus code, va_list args)
{
    RenderedMessage m;
    const char *text = h->MessageText(code);
    char buf[96];
    if (text == nullptr) {
        snprintf(buf, sizeof buf, "message 0x%08x (no text in the message catalogue)", (unsigned)code);
        m.text = buf;
        return m;
    }
    const std::string fmt = text;
    const std::vector<QVChar> f = qvText(fmt);
    std::vector<QVChar> whole;
    if (f.empty() || !render(h, f, f.size(), args, whole)) {
        snprintf(buf, sizeof buf, "message 0x%08x (its arguments could not be shown)", (unsigned)code);
        m.text = buf;
        return m;
    }
    size_t skip = 0;
    const size_t at = findLineDirective(fmt);
    std::vector<QVChar> head;
    // The format up to its "line %d", rendered alone, ends with the line.
    if (at != std::string::npos && render(h, f, at + 7, args, head)) {
        size_t digits = head.size();
        while (digits > 0 && head[digits - 1] >= '0' && head[digits - 1] <= '9')
            digits--;
        int line = 0;
        for (size_t i = digits; i < head.size() && line < 100000000; i++)
            line = line * 10 + int(head[i] - '0');
        m.line = line;
        const bool leading = at == 0 && fmt.compare(7, 2, ": ") == 0;
        if (leading && m.line > 0 && whole.size() >= head.size() + 2)
            skip = head.size() + 2;
    }
    m.text = utf8(h, whole.data() + skip, whole.size() - skip);
    return m;
}

void reportDiagRecords(QVHandle *h, Reporter &r, SeverityOfState table, QVTSHandle *handle, int line)
{
    const auto *ts = static_cast<const QVTSService *>(h->Service(QVTS_SERVICE_NAME));
    if (ts == nullptr || ts->GetDiagRec == nullptr)
        return;
    struct Record {
        Severity severity;
        std::string text, state;
    };
    std::vector<Record> records;
    for (int32_t rec = 1;; rec++) {
        QVChar state[6] = {};
        QVChar text[1024];
        const int32_t cap = (int32_t)(sizeof text / sizeof text[0]);
        int32_t native = 0, len = 0;
        if (!QVTS_PASSED(ts->GetDiagRec(handle, rec, state, &native, text, cap, &len)))
            break;
        // The length is the record's whole text, which may be longer than the buffer.
        const size_t n = len < 0 ? 0 : len >= cap ? (size_t)cap - 1 : (size_t)len;
        records.push_back({severityOf(table, state), utf8(h, text, n), utf8(h, state, 5)});
    }
    // The records come in rank order, and within one SQLSTATE the latest
    // first: each run of one SQLSTATE is shown in the order it was raised
    // (the rows of a fetch in row order).
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && records[j].state == records[i].state)
            j++;
        for (size_t k = j; k-- > i;)
            r.report(records[k].severity, line, records[k].text, records[k].state);
        i = j;
    }
}

} // namespace yald
