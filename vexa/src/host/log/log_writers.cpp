// Log writers: strings, method-call traces, timers, parser traces and
// structure dumps.  Each checks the level before it renders anything.
#include <stdint.h>
#include <string.h>

#include "core/vexa_int.h"
#include "core/qualified_name.h"
#include "host/kernel_access.h"
#include "host/log/log_writers.h"

#include <qvkernel/kernel/utf8.h>

// Turns values into text and hands it to qved_logf, with LOGF adding the line and file of the
// writer itself. Most writers ask qved_loggerTakes first and then write complete lines.
// qved_l4o_VA instead builds a line across several calls in a buffer the caller owns, and the
// caller passes the returned count back in the next time. A structure dump is a start, a location,
// attributes and an end, in that order, as qved_emitVEXAC_NAME shows; the typed attribute writers
// render into a local buffer and pass it to qved_emitAttr.
#define LOGF(l, level, ...) qved_logf((l), (level), VEXA_LINE_TEXT, VEXA_FILE_TEXT, __VA_ARGS__)

namespace {

constexpr int32_t structLevel = QVLOG_TRACE;
constexpr int32_t callsLevel = QVLOG_DEBUG;
constexpr size_t timerTextCap = 1024;
constexpr size_t attrTextCap = 4096;
constexpr size_t traceFormatCap = 4096;

// A parser trace's pending line: appends stop once it is full.
struct TraceLine {
    QVChar *buf;
    int32_t count;

    bool full() const { return count >= VEXA_L4O_PENDING_CAP; }
    // Appends one character of an argument text; false once full.
    bool putEscaped(QVChar c)
    {
        // A newline inside an argument becomes a backslash and an "n", because only a newline of
        // the format may end a line.
        if (c == '\n') {
            if (!put('\\'))
                return false;
            return put('n');
        }
        return put(c);
    }
    // Returns false as soon as the last slot is taken, not one call later: the 16384th character
    // is stored and still counts as overflow. A count returned to the caller therefore stays below
    // the cap.
    bool put(QVChar c)
    {
        if (full())
            return false;
        buf[count++] = c;
        return !full();
    }
};

// Writes a notice and the pending text, then returns 0 as the new pending count, so that the next
// trace starts on an empty line. At a level the logger does not take, the pending text is dropped
// without a line.
int32_t traceOverflow(QVLogger *l, int32_t level, const QVChar *pending, int32_t count)
{
    if (qved_loggerTakes(l, level)) {
        LOGF(l, level, VEXA_QV("*** OVERFLOW IN BUFFER ***"));
        int32_t n = count < VEXA_L4O_PENDING_CAP ? count : VEXA_L4O_PENDING_CAP;
        LOGF(l, level, VEXA_QV("%.*s"), static_cast<int>(n), pending);
    }
    return 0;
}

} // namespace

extern "C" {

// The length bounds the text, which therefore needs no terminator; the name must end in NUL.
void qved_logStringL(QVLogger *l, int32_t level, const QVChar *name, int32_t length,
                     const QVChar *text)
{
    if (!qved_loggerTakes(l, level))
        return;
    if (length == 0 || text == nullptr)
        LOGF(l, level, VEXA_QV("%s=NULL"), name);
    else
        LOGF(l, level, VEXA_QV("%s=%.*s"), name, static_cast<int>(length), text);
}

void qved_logQVString(QVLogger *l, int32_t level, const QVChar *name, const QVString *s)
{
    if (s == nullptr) {
        qved_logStringL(l, level, name, 0, nullptr);
        return;
    }
    // Longer texts are cut here, since a plain cast of 2147483648 to int32_t would give a negative
    // length.
    int64_t len = s->length < INT32_MAX ? s->length : INT32_MAX;
    qved_logStringL(l, level, name, static_cast<int32_t>(len), s->text);
}

void qved_logStrings(QVLogger *l, ...)
{
    if (!qved_loggerTakes(l, callsLevel))
        return;
    va_list ap;
    va_start(ap, l);
    // The caller must end the list with a null pointer, or va_arg reads past the arguments.
    for (const QVChar *s = va_arg(ap, const QVChar *); s != nullptr; s = va_arg(ap, const QVChar *))
        LOGF(l, callsLevel, VEXA_QV("%s"), s);
    va_end(ap);
}

void qved_logTimer(VEXA_INT *vexa, int32_t level, ...)
{
    QVLogger *l = qved_getLogger(vexa, VEXA_LOG_TIMING);
    if (!qved_loggerTakes(l, level))
        return;

    char text[timerTextCap];
    size_t used = 0;
    va_list ap;
    va_start(ap, level);
    for (const char *piece = va_arg(ap, const char *); piece != nullptr;
         piece = va_arg(ap, const char *)) {
        // The length must be taken off the list even when it is 0, or the next round would read it
        // as a text pointer.
        size_t len = static_cast<size_t>(va_arg(ap, int32_t));
        if (len == 0)
            len = strlen(piece);
        // The used count never passes the cap, so the subtraction cannot wrap. A piece that does
        // not fit is left out whole, along with the pieces after it: with 1000 bytes used, 24 more
        // fit but 25 end the loop.
        if (len > timerTextCap - used)
            break;
        memcpy(text + used, piece, len);
        used += len;
    }
    va_end(ap);

    double now = qvzdttme();
    // Never negative: a clock set back, or no start time, counts as 0.
    double elapsed = (now - vexa->startTime) * 1000000.0;
    // The sign is tested before the cast because converting a negative double to an unsigned type
    // is undefined. A start at 100.5 and a time of 102.0 give 1500000.
    unsigned long long micros = elapsed > 0 ? static_cast<unsigned long long>(elapsed) : 0;
    // The joined text has no terminator, so its length is passed as the precision.
    LOGF(l, level, VEXA_QV("%.*hs:%llu:%f"), static_cast<int>(used), text, micros, now);
}

// Decodes the whole format first, then walks it and takes arguments as directives ask for them.
// The level matters only when a line is written; pending text builds up regardless. The caller's
// buffer must hold VEXA_L4O_PENDING_CAP characters, and the returned count replaces the one passed
// in.
int32_t qved_l4o_VA(comp *c, QVLogger *l, int32_t level, QVChar *pending, int32_t count,
                    const char *fmt, va_list args)
{
    (void)c;
    if (l == nullptr)
        return count;
    if (count >= VEXA_L4O_PENDING_CAP)
        return traceOverflow(l, level, pending, count);

    // The format as QVChars.
    QVChar f[traceFormatCap];
    size_t flen = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(fmt);
    size_t left = strlen(fmt);
    while (left > 0) {
        // A format of more than 4096 characters, or one that does not decode, takes the overflow
        // path before any argument is read.
        if (flen == traceFormatCap)
            return traceOverflow(l, level, pending, count);
        size_t n = qvUtf8Decode(p, left, &f[flen]);
        if (n == 0)
            return traceOverflow(l, level, pending, count);
        ++flen;
        p += n;
        left -= n;
    }

    TraceLine line{pending, count};
    for (size_t i = 0; i < flen; ++i) {
        QVChar ch = f[i];
        if (ch == '\n') {
            if (qved_loggerTakes(l, level))
                LOGF(l, level, VEXA_QV("%.*s"), static_cast<int>(line.count), line.buf);
            // Reset even when the logger did not take the line, so that skipped text does not run
            // into the next one.
            line.count = 0;
            continue;
        }
        if (ch != '%') {
            if (!line.put(ch))
                return traceOverflow(l, level, line.buf, line.count);
            continue;
        }
        if (++i == flen)
            break; // a trailing "%" is dropped
        QVChar num[32];
        size_t numlen = 0;
        switch (f[i]) {
        case 'd':
            qvzFormatBuff(nullptr, VEXA_QV("%d"), 0, num, 32, &numlen, va_arg(args, int));
            break;
        case 'x':
            // The value 255 becomes 0x000000ff; this and the longest decimal int, 11 characters,
            // both fit in num.
            qvzFormatBuff(nullptr, VEXA_QV("0x%08x"), 0, num, 32, &numlen,
                          va_arg(args, unsigned int));
            break;
        case 'S': {
            const QVChar *s = va_arg(args, const QVChar *);
            for (; s != nullptr && *s != 0; ++s)
                if (!line.putEscaped(*s))
                    return traceOverflow(l, level, line.buf, line.count);
            // Continues the outer loop, because the text is already appended and num holds nothing
            // to copy.
            continue;
        }
        case 's': {
            const char *s = va_arg(args, const char *);
            if (s == nullptr)
                continue;
            const unsigned char *q = reinterpret_cast<const unsigned char *>(s);
            size_t rest = strlen(s);
            while (rest > 0) {
                QVChar u;
                size_t n = qvUtf8Decode(q, rest, &u);
                if (n == 0 || !line.putEscaped(u))
                    return traceOverflow(l, level, line.buf, line.count);
                q += n;
                rest -= n;
            }
            continue;
        }
        // No argument is consumed here, so "%%" yields nothing at all and the arguments that
        // follow keep their places.
        default:
            continue; // an unknown directive disappears with its "%"
        }
        for (size_t k = 0; k < numlen; ++k)
            if (!line.put(num[k]))
                return traceOverflow(l, level, line.buf, line.count);
    }
    return line.count;
}

void qved_emitStructStart(QVLogger *l, const char *type, int32_t size, const void *addr)
{
    if (qved_loggerTakes(l, structLevel))
        LOGF(l, structLevel, VEXA_QV("<struct type=%hs sz=%d addr=%p>"), type, size, addr);
}

void qved_emitLocn(QVLogger *l, const char *file, int32_t line)
{
    if (qved_loggerTakes(l, structLevel))
        LOGF(l, structLevel, VEXA_QV("<locn file=%hs line=%d />"), file, line);
}

void qved_emitAttr(QVLogger *l, const char *name, const QVChar *value)
{
    if (qved_loggerTakes(l, structLevel))
        LOGF(l, structLevel, VEXA_QV("<attr name=%hs valu=%s />"), name, value);
}

/* The number as decimal text in buf (attrTextCap QVChars). */
static void bufferizeInt(QVChar *buf, int32_t value)
{
    size_t len = 0;
    // The capacity passed is one less than the buffer holds, which leaves a slot for the
    // terminator set below.
    qvzFormatBuff(nullptr, VEXA_QV("%d"), 0, buf, attrTextCap - 1, &len, value);
    buf[len] = 0;
}

/* The text within double quotes in buf (attrTextCap QVChars); null counts as empty. */
static void bufferizeQVChar(QVChar *buf, const QVChar *text)
{
    size_t len = 0;
    qvzFormatBuff(nullptr, VEXA_QV("\"%s\""), 0, buf, attrTextCap - 1, &len,
                  text != nullptr ? text : VEXA_QV(""));
    buf[len] = 0;
}

void qved_emitAttrInt(QVLogger *l, const char *name, int32_t value)
{
    // qved_emitAttr asks again, but asking here avoids rendering a value that would not be
    // written.
    if (!qved_loggerTakes(l, structLevel))
        return;
    QVChar buf[attrTextCap];
    bufferizeInt(buf, value);
    qved_emitAttr(l, name, buf);
}

void qved_emitAttrQVChar(QVLogger *l, const char *name, const QVChar *text)
{
    if (!qved_loggerTakes(l, structLevel))
        return;
    QVChar buf[attrTextCap];
    bufferizeQVChar(buf, text);
    qved_emitAttr(l, name, buf);
}

void qved_emitStructEnd(QVLogger *l)
{
    if (qved_loggerTakes(l, structLevel))
        LOGF(l, structLevel, VEXA_QV("</struct>"));
}

// The single check up front spares the attribute calls when dumps are off. A null part of the name
// shows as a pair of quotes, while a null name writes nothing.
void qved_emitVEXAC_NAME(QVLogger *l, const QualifiedName *name, const char *file, int32_t line)
{
    if (name == nullptr || !qved_loggerTakes(l, structLevel))
        return;
    qved_emitStructStart(l, "VEXAC_NAME", static_cast<int32_t>(sizeof(QualifiedName)), name);
    qved_emitLocn(l, file, line);
    qved_emitAttrInt(l, "num", static_cast<int32_t>(name->num));
    qved_emitAttrQVChar(l, "s1", name->s1);
    qved_emitAttrQVChar(l, "s2", name->s2);
    qved_emitAttrQVChar(l, "s3", name->s3);
    qved_emitAttrQVChar(l, "cmp", name->cmp);
    qved_emitStructEnd(l);
}

} // extern "C"
