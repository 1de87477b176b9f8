// Loggers: a root logger and loggers by dotted hierarchical name.  Each has
// its own level (0 = unset) and the level inherited from the nearest
// ancestor that has one; a logger takes a line at level L when the first
// non-zero of (own, inherited) is not above L.  Loggers live for the whole
// process; their level fields are updated in place when the configuration
// changes, because extensions read them directly.
#include "kernel.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <string>

struct QVLogMsg {
    int32_t level;
    QVStatus code; // 0 for a message rendered from a format
    size_t len;
    QVChar text[1];
};

namespace {

constexpr int32_t kRootDefaultLevel = QVLOG_WARN;
constexpr int32_t kLevelOff = 7;

struct Logger {
    QVLogger base;
    std::string name; // UTF-8; empty for the root
};

struct Registry {
    std::mutex lock;
    std::map<std::string, Logger *> loggers; // by name, root under ""
};

// Never destroyed: loggers are used from threads that may outlive static
// destruction at exit.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

int32_t effective_level(const QVLogger *l)
{
    int32_t own = __atomic_load_n(&l->level, __ATOMIC_RELAXED);
    if (own)
        return own;
    int32_t inh = __atomic_load_n(&l->inherited, __ATOMIC_RELAXED);
    return inh ? inh : kRootDefaultLevel;
}

int logger_is_enabled(QVLogger *l, int32_t level) { return level >= effective_level(l); }

QVLogMsg *make_msg(QVChar *text, size_t len, int32_t level, QVStatus code)
{
    if (!text)
        return nullptr;
    QVLogMsg *m = (QVLogMsg *)malloc(sizeof(QVLogMsg) + len * sizeof(QVChar));
    if (m) {
        m->level = level;
        m->code = code;
        m->len = len;
        memcpy(m->text, text, len * sizeof(QVChar));
        m->text[len] = 0;
    }
    free(text);
    return m;
}

QVLogMsg *logger_render(QVLogger *l, const QVChar *fmt, size_t fmtlen, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    size_t len = 0;
    QVChar *text = qvk_FormatAlloc(fmt, fmtlen, &len, &ap);
    va_end(ap);
    return make_msg(text, len, 0, 0);
}

QVLogMsg *logger_render_code(QVLogger *l, QVStatus code, va_list args, int32_t level)
{
    va_list ap;
    va_copy(ap, args);
    size_t len = 0;
    QVChar *text = qvk_RenderCode(code, &len, &ap);
    va_end(ap);
    return make_msg(text, len, level, code);
}

void logger_free_msg(QVLogger *l, QVLogMsg *m) { free(m); }

const QVChar *logger_msg_text(QVLogMsg *m, size_t *len)
{
    if (!m) {
        if (len)
            *len = 0;
        return nullptr;
    }
    if (len)
        *len = m->len;
    return m->text;
}

void logger_log(QVLogger *l, int32_t level, int r1, int r2, int r3, const char *line,
                const char *file, int32_t cei, QVLogMsg *fmtmsg, QVLogMsg *codemsg)
{
    if (logger_is_enabled(l, level) && (fmtmsg || codemsg)) {
        size_t n1 = fmtmsg ? fmtmsg->len : 0, n2 = codemsg ? codemsg->len : 0;
        size_t total = n1 + n2 + (n1 && n2 ? 1 : 0);
        QVChar *joined = (QVChar *)malloc((total + 1) * sizeof(QVChar));
        if (joined) {
            size_t k = 0;
            if (n1) {
                memcpy(joined, fmtmsg->text, n1 * sizeof(QVChar));
                k = n1;
            }
            if (n1 && n2)
                joined[k++] = ' ';
            if (n2)
                memcpy(joined + k, codemsg->text, n2 * sizeof(QVChar));
            size_t blen;
            char *bytes = qvk_QVToUtf8(joined, total, &blen);
            if (bytes)
                qvk_SinkLine(level, ((Logger *)l)->name.c_str(), bytes, blen, file, line);
            free(bytes);
            free(joined);
        }
    }
    free(fmtmsg);
    free(codemsg);
}

const QVLoggerOps kLoggerOps = {logger_is_enabled, logger_render, logger_render_code,
                                logger_log,        logger_free_msg, logger_msg_text};

// Caller holds the registry lock.
void refresh_inherited(Registry &r)
{
    for (auto &[name, lg] : r.loggers) {
        int32_t inh = 0;
        if (!name.empty()) {
            std::string prefix = name;
            for (;;) {
                size_t dot = prefix.rfind('.');
                prefix = dot == std::string::npos ? std::string() : prefix.substr(0, dot);
                auto it = r.loggers.find(prefix);
                if (it != r.loggers.end() && it->second->base.level) {
                    inh = it->second->base.level;
                    break;
                }
                if (prefix.empty())
                    break;
            }
        }
        __atomic_store_n(&lg->base.inherited, inh, __ATOMIC_RELAXED);
    }
}

// Caller holds the registry lock.
Logger *find_or_make(Registry &r, const std::string &name)
{
    auto it = r.loggers.find(name);
    if (it != r.loggers.end())
        return it->second;
    Logger *lg = new Logger;
    lg->base.ops = &kLoggerOps;
    lg->base.level = name.empty() ? kRootDefaultLevel : 0;
    lg->base.inherited = 0;
    lg->name = name;
    r.loggers.emplace(name, lg);
    refresh_inherited(r);
    return lg;
}

int32_t parse_level(const std::string &v)
{
    static const struct {
        const char *name;
        int32_t level;
    } kNames[] = {{"trace", QVLOG_TRACE}, {"debug", QVLOG_DEBUG}, {"info", QVLOG_INFO},
                  {"warn", QVLOG_WARN},   {"error", QVLOG_ERROR}, {"off", kLevelOff}};
    for (auto &n : kNames)
        if (strcasecmp(v.c_str(), n.name) == 0)
            return n.level;
    char *end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < 0 || n > 100)
        return -1;
    return (int32_t)n;
}

std::string trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && isspace((unsigned char)s[b]))
        b++;
    while (e > b && isspace((unsigned char)s[e - 1]))
        e--;
    return s.substr(b, e - b);
}

// "@path" names a file holding the same entries, one or more a line.
std::string read_spec(const char *spec)
{
    if (spec[0] != '@')
        return spec;
    std::string text;
    if (FILE *f = fopen(spec + 1, "re")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        fclose(f);
    } else {
        fprintf(stderr, "yald: cannot read the logging configuration %s\n", spec + 1);
    }
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ';';
    return text;
}

} // namespace

QVLogger *qvk_RootLogger(void)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return &find_or_make(r, std::string())->base;
}

QVLogger *qvk_GetLogger(const QVChar *name, size_t len)
{
    if (!name)
        return qvk_RootLogger();
    if (len == 0)
        len = qvk_QVLen(name);
    size_t blen;
    char *bytes = qvk_QVToUtf8(name, len, &blen);
    if (!bytes)
        return nullptr;
    std::string key(bytes, blen);
    free(bytes);
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return &find_or_make(r, key)->base;
}

// Entries "Name=level" separated by ';'; the root is named "" or "root";
// levels are numbers or trace, debug, info, warn, error, off.  Level 0
// unsets a logger's own level.  Faulty entries are reported and skipped.
extern "C" void qvkConfigureLogging(const char *spec)
{
    if (!spec)
        return;
    std::string text = read_spec(spec);
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (entry.empty() || entry[0] == '#')
            continue;
        size_t eq = entry.rfind('=');
        int32_t level = eq == std::string::npos ? -1 : parse_level(trim(entry.substr(eq + 1)));
        if (level < 0) {
            fprintf(stderr, "yald: ignoring logging setting \"%s\"\n", entry.c_str());
            continue;
        }
        std::string name = trim(entry.substr(0, eq));
        if (strcasecmp(name.c_str(), "root") == 0)
            name.clear();
        Logger *lg = find_or_make(r, name);
        if (name.empty() && level == 0)
            level = kRootDefaultLevel; // the root always has a level
        __atomic_store_n(&lg->base.level, level, __ATOMIC_RELAXED);
    }
    refresh_inherited(r);
}

void qvk_LoggingInit(const char *spec)
{
    qvk_RootLogger();
    if (spec)
        qvkConfigureLogging(spec);
    else if (const char *env = getenv("YALD_LOG"))
        qvkConfigureLogging(env);
}
