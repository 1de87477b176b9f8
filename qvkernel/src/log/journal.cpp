// Journals: a journal renders messages (by code through the catalogue, or
// from a QVChar format) and keeps them until it is flushed; a flush writes
// the lines the logging configuration lets through to the log sink under the
// journal's name.  A journal destroyed with lines still held flushes them
// first, so no message is lost.
#include "kernel.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Callers reach a journal through the operation table kJournalOps. A message enters through
// jnl_message, which renders it and hands the text to keep; keep stores a UTF-8 copy and passes
// the text on to the tee, if one is set. Lines leave through take, which empties the journal,
// after which a flush writes them to the journal's own sink or, without one, to the log. Guard
// protects the entries, tee and locale unless the journal was created without locking. Destruction
// does not hold the lock throughout, so no other thread may still be using the journal then.
struct Entry {
    int32_t level;
    std::string text; // UTF-8
};

struct Journal {
    // Must stay the first member: the operations cast between QVJournal and Journal pointers to
    // the same object.
    QVJournal base;
    pthread_mutex_t m;
    // Fixed at creation. Guard reads it both to lock and to unlock, so a change in between would
    // leave the mutex unbalanced.
    bool locked;
    QVJournal *tee;
    // Held by pointer because the Journal comes from calloc, which runs no constructors.
    std::vector<Entry> *entries;
    char *locale;
    // Not owned. jnl_destroy still flushes through it, so it must outlive the journal.
    QVJournalSink *sink; // where flushes go instead of the log, or null
    char name[64];
};

bool is_kernel_journal(const QVJournal *j);

struct Guard {
    Journal *j;
    explicit Guard(Journal *jj) : j(jj)
    {
        if (j->locked)
            pthread_mutex_lock(&j->m);
    }
    ~Guard()
    {
        if (j->locked)
            pthread_mutex_unlock(&j->m);
    }
};

// MessageToJnl takes a va_list, so this variadic wrapper builds one from ordinary arguments.
QVStatus forward_text(QVJournal *to, int32_t level, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVStatus rc = to->ops->MessageToJnl(to, level, 0, fmt, ap);
    va_end(ap);
    return rc;
}

// Takes ownership of text (QVChar, malloc'ed).
QVStatus keep(Journal *j, int32_t level, QVChar *text, size_t len)
{
    if (!text)
        return QV_NOMEM;
    size_t blen;
    char *bytes = qvk_QVToUtf8(text, len, &blen);
    QVJournal *tee;
    {
        Guard g(j);
        if (bytes)
            j->entries->push_back({level, std::string(bytes, blen)});
        // Copied under the lock but used after its release, so this journal's mutex is not held
        // while the tee takes its own.
        tee = j->tee;
    }
    if (bytes && tee) {
        // The finished text travels as an argument rather than as the format, so a percent sign in
        // it is not expanded a second time.
        static const QVChar kAsIs[] = {'%', '.', '*', 's', 0};
        forward_text(tee, level, kAsIs, (int)len, text);
    }
    free(bytes);
    free(text);
    return bytes ? QV_OK : QV_NOMEM;
}

QVStatus jnl_message(QVJournal *jj, int32_t level, QVStatus code, const QVChar *fmt, va_list args)
{
    va_list ap;
    // The renderers take a pointer to a va_list. A local copy gives them one of the right type,
    // even where va_list is an array that decays as a parameter, and leaves the caller's list
    // unread.
    va_copy(ap, args);
    size_t len = 0;
    QVChar *text = fmt ? qvk_FormatAlloc(fmt, 0, &len, &ap) : qvk_RenderCode(code, &len, &ap);
    va_end(ap);
    // A null text is blamed on the format when there was one; for a code it goes on to keep, which
    // answers QV_NOMEM.
    if (!text && fmt)
        return QV_INVALID;
    return keep((Journal *)jj, level, text, len);
}

QVStatus jnl_status_to_jnl(QVJournal *j, int32_t level, QVStatus status, va_list args)
{
    return jnl_message(j, level, status, nullptr, args);
}

// Consumes text. The terminator is written only when there is room to spare: 5 characters into cap
// 8 put a zero at buf[5], into cap 5 they fit without a zero and give QV_OK, and into cap 3 the
// first 3 are copied with QV_TRUNCATED. *outlen is the capped count, not the full length.
QVStatus copy_out(QVChar *text, size_t len, QVChar *buf, size_t cap, size_t *outlen)
{
    if (!text)
        return QV_NOMEM;
    size_t n = len < cap ? len : cap;
    if (buf && n)
        memcpy(buf, text, n * sizeof(QVChar));
    if (buf && n < cap)
        buf[n] = 0;
    if (outlen)
        *outlen = n;
    free(text);
    return n < len ? QV_TRUNCATED : QV_OK;
}

QVStatus jnl_status_to_buf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *outlen,
                           va_list args)
{
    va_list ap;
    va_copy(ap, args);
    size_t len = 0;
    QVChar *text = qvk_RenderCode(status, &len, &ap);
    va_end(ap);
    return copy_out(text, len, buf, cap, outlen);
}

QVStatus jnl_message_to_buf(QVJournal *j, const QVChar *fmt, size_t fmtlen, QVChar *buf, size_t cap,
                            size_t *outlen, va_list args)
{
    return qvk_Format(fmt, fmtlen, buf, cap, outlen, args);
}

// Moves the held lines out of the journal.
std::vector<Entry> take(Journal *j)
{
    Guard g(j);
    std::vector<Entry> out;
    // The swap keeps the locked section short, so callers convert and write the lines while other
    // threads add new ones.
    out.swap(*j->entries);
    return out;
}

// Levels above QVLOG_INFO other than warn and error fall into class 3.
int32_t message_class(int32_t level)
{
    if (level <= QVLOG_INFO)
        return 0;
    if (level == QVLOG_WARN)
        return 1;
    return level == QVLOG_ERROR ? 2 : 3;
}

// Lines of every level are passed on; unlike the log path, this one does not consult the logging
// configuration. The sink's Flush is optional, its Write is not.
QVStatus flush_to_sink(Journal *j, const std::vector<Entry> &lines)
{
    for (const Entry &e : lines) {
        size_t n = 0;
        QVChar *text = qvk_Utf8ToQV(e.text.data(), e.text.size(), &n);
        if (!text)
            return QV_NOMEM;
        j->sink->Write(j->sink, text, n, message_class(e.level));
        free(text);
    }
    return j->sink->Flush ? j->sink->Flush(j->sink) : QV_OK;
}

QVStatus jnl_flush(QVJournal *jj)
{
    Journal *j = (Journal *)jj;
    std::vector<Entry> lines = take(j);
    if (j->sink)
        return flush_to_sink(j, lines);
    QVLogger *root = qvk_RootLogger();
    // The root logger's level decides, not that of a logger sharing the journal's name. The
    // journal is already empty here, so lines below that level are dropped rather than held for a
    // later flush.
    for (const Entry &e : lines)
        if (root->ops->IsEnabled(root, e.level))
            qvk_SinkLine(e.level, j->name, e.text.data(), e.text.size(), nullptr, nullptr);
    return QV_OK;
}

QVStatus jnl_concat(QVJournal *jj, void *arg, uint8_t flag)
{
    Journal *j = (Journal *)jj;
    QVJournal *other = (QVJournal *)arg;
    // The cast below is valid only for journals created here, and a journal cannot be appended to
    // itself.
    if (!other || other == jj || !is_kernel_journal(other))
        return QV_INVALID;
    Journal *o = (Journal *)other;
    std::vector<Entry> lines;
    // Flag 1 moves the lines and other values copy them. Either way the other journal's lock is
    // released before this one's is taken, so two threads concatenating in opposite directions
    // cannot deadlock.
    if (flag == 1)
        lines = take(o);
    else {
        Guard g(o);
        lines = *o->entries;
    }
    Guard g(j);
    for (Entry &e : lines)
        j->entries->push_back(std::move(e));
    return QV_OK;
}

QVStatus jnl_tee(QVJournal *jj, void *a, void *b)
{
    Journal *j = (Journal *)jj;
    // keep would forward to the same journal without end. A null argument is accepted and removes
    // the tee.
    if (a == jj)
        return QV_INVALID;
    Guard g(j);
    j->tee = (QVJournal *)a;
    return QV_OK;
}

int jnl_has_data(QVJournal *jj)
{
    Journal *j = (Journal *)jj;
    Guard g(j);
    return !j->entries->empty();
}

QVStatus jnl_config(QVJournal *jj, int32_t option, void *value, void *reserved)
{
    Journal *j = (Journal *)jj;
    if (option != QVJNL_CONFIG_LOCALE)
        return QV_NOTSUP;
    char *copy = value ? strdup((const char *)value) : nullptr;
    Guard g(j);
    free(j->locale);
    j->locale = copy;
    return QV_OK;
}

void jnl_destroy(QVJournal *jj)
{
    if (!jj)
        return;
    Journal *j = (Journal *)jj;
    // Flushing needs the entries and the mutex, so it comes before they are released.
    jnl_flush(jj);
    delete j->entries;
    free(j->locale);
    pthread_mutex_destroy(&j->m);
    free(j);
}

const QVJournalOps kJournalOps = {jnl_message,  jnl_status_to_buf, jnl_status_to_jnl,
                                  jnl_destroy,  jnl_flush,         jnl_message_to_buf,
                                  jnl_concat,   jnl_tee,           jnl_has_data,
                                  jnl_config};

// The address of the operation table identifies journals made by qvk_JournalCreate.
bool is_kernel_journal(const QVJournal *j) { return j->ops == &kJournalOps; }

pthread_once_t g_default_once = PTHREAD_ONCE_INIT;
QVJournal *g_default;

void make_default() { g_default = qvk_JournalCreate(nullptr, 0, "default"); }

} // namespace

QVJournal *qvk_JournalCreate(const void *parms, int32_t zero, const char *name)
{
    const QVJournalParms *p = (const QVJournalParms *)parms;
    Journal *j = (Journal *)calloc(1, sizeof(Journal));
    if (!j)
        return nullptr;
    j->entries = new (std::nothrow) std::vector<Entry>;
    if (!j->entries) {
        free(j);
        return nullptr;
    }
    j->base.ops = &kJournalOps;
    j->locked = !(p && (p->flags & QVJNL_NOLOCK));
    pthread_mutex_init(&j->m, nullptr);
    if (p && p->locale)
        j->locale = strdup(p->locale);
    j->sink = p ? p->sink : nullptr;
    // calloc zeroed the array and at most 63 bytes are copied, so the name stays terminated.
    strncpy(j->name, name ? name : "journal", sizeof j->name - 1);
    return &j->base;
}

QVJournal *qvk_DefaultJournal(void)
{
    pthread_once(&g_default_once, make_default);
    return g_default;
}

// Empties the journal and returns its lines as "level|text" joined by newlines: levels 3 and 4
// with texts a and b give "3|a", a newline and "4|b". The caller frees the result.
extern "C" char *qvkJournalTake(QVJournal *jj)
{
    if (!jj || !is_kernel_journal(jj))
        return nullptr;
    std::vector<Entry> lines = take((Journal *)jj);
    std::string out;
    for (const Entry &e : lines) {
        if (!out.empty())
            out += '\n';
        out += std::to_string(e.level);
        out += '|';
        out += e.text;
    }
    return strdup(out.c_str());
}
