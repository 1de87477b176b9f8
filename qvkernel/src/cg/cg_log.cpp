/*
 * cg_log.cpp - compiler messages go to the code-generation logger, one
 * entry per line.
 */
#include <cstring>

#include "cg/cg_internal.h"
#include "kernel.h"

namespace qvcg {

namespace {

// Sends compiler messages to one named logger, cutting longer text into lines so that each becomes
// its own entry, and reduces the output to a single failure notice for quiet sessions.
const char32_t kLoggerName[] = U"App.Nubrel.YALD.Runtime.Codegen";

QVLogMsg *render(QVLogger *l, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVLogMsg *m = l->ops->Render(l, fmt, 0, ap);
    va_end(ap);
    return m;
}

} // namespace

void logLine(int32_t level, const char *text, size_t len)
{
    QVLogger *l = qvk_GetLogger(reinterpret_cast<const QVChar *>(kLoggerName),
                                 sizeof kLoggerName / sizeof(char32_t) - 1);
    if (!l || !l->ops->IsEnabled(l, level)) return;
    // The precision carries the length, because a line cut out by logText has no terminator of its
    // own.
    QVLogMsg *m = render(l, reinterpret_cast<const QVChar *>(U"%.*hs"), static_cast<int>(len), text);
    if (m) l->ops->Log(l, level, 0, 0, 0, nullptr, nullptr, QV_CEI_UTF8, m, nullptr);
}

void logText(int32_t level, const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Empty lines give no entry: "a\n\nb" logs "a" and "b".
        if (end > at) logLine(level, text.data() + at, end - at);
        at = end + 1;
    }
}

void logCompilerOutput(const Session &s, bool failed, const std::string &text)
{
    if (!s.opt.quiet) {
        logText(failed ? QVLOG_ERROR : QVLOG_WARN, text);
        return;
    }
    static const char line[] = "the unit did not compile (messages withheld)";
    // A quiet session also drops the warnings of a successful compile.
    if (failed) logLine(QVLOG_ERROR, line, sizeof line - 1);
}

} // namespace qvcg
