/*
 * strategy_init.cpp - initialisation, growth, null assignment and blank
 * padding of strategy strings.
 */
#include <algorithm>
#include <cstring>

#include "values/strategy/strategy_internal.h"
#include "values/strings/string_instance.h"

using namespace vexa::strategy;

namespace {

// Below this need a varying buffer doubles, from here on it gains a fixed 32767 bytes: a need of
// 100 asks for 200, a need of 40000 for 72767, both capped at maxlen.
constexpr QVTSLEN kDoublingLimit = 32767;
constexpr QVChar kBlank32 = 0x20;

// Sets the fields of the record without reading any, so the caller may pass uninitialised memory.
// The cached UTF-32 copy starts empty.
void store(YALDString *s, VEXA_INT *instance, VEXAC_EXEC *gcb, NLScei cei, QVPoolh pool,
           char *buffer, QVTSLEN curlen, QVTSLEN maxlen, QVTSLEN alloclen, QVTSLEN maxCharLength,
           QVFlags flags, const YALDStringStrategy *table)
{
    s->c.curlen = curlen;
    s->c.maxlen = maxlen;
    s->c.alloclen = alloclen;
    s->c.s = buffer;
    s->c.pool = pool;
    s->c.cei = cei;
    s->c.vexa = instance;
    s->c.gcb = gcb;
    s->c.flags = flags;
    s->strategy = table;
    s->maxCharLength = maxCharLength;
    s->qvs = nullptr;
    s->qvalloclen = 0;
}

/* A fixed string always holds its maximum length: take the room first. */
QVStatus fixedRoom(YALDString *s) { return _YALDStrGrow(s, s->c.maxlen); }

} // namespace

namespace vexa::strategy {

// Clamps the range to the room and picks the blank in a fixed order: UTF-32, the two single-byte
// flags, then the encoding's string manager. An empty range succeeds without an encoding lookup,
// and curlen is left to the caller.
QVStatus blankFill(YALDString *s, QVTSLEN from, QVTSLEN to)
{
    to = std::min(to, room(s));
    if (from < 0)
        from = 0;
    if (to <= from)
        return 0;
    char *p = s->c.s + from;
    const size_t n = size_t(to - from);
    /* QVChar text first: its blank is never a single byte, whatever the
     * flags say. */
    if (s->c.cei == QVNLS_CEI_UTF32) {
        // Writes whole 4-byte blanks, then fills an odd tail with single bytes: 10 bytes take two
        // blanks and 2 bytes of 0x20.
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            memcpy(p + i, &kBlank32, 4);
        memset(p + i, 0x20, n - i);
        return 0;
    }
    if (s->c.flags & YALDSTR_BLANK_20) {
        memset(p, 0x20, n);
        return 0;
    }
    if (s->c.flags & YALDSTR_BLANK_40) {
        memset(p, 0x40, n);
        return 0;
    }
    YALDStringContext *ctx = contextOf(s);
    const YALDStrEncoding *e = nullptr;
    QVStatus st = encodingOf(ctx, s->c.cei, &e);
    if (st == 0)
        st = judge(ctx, e->sm->ops->BlankPad(e->sm, p, n, 0), "qvnlsBlankPad");
    return st;
}

QVStatus padFixed(YALDString *s)
{
    // The length is read before the growth, which resets curlen to -1; read afterwards, padding
    // would start at 0 and overwrite the text.
    const QVTSLEN from = s->c.curlen < 0 ? 0 : s->c.curlen;
    QVStatus st = fixedRoom(s); /* growth keeps the bytes it moves */
    if (st != 0)
        return st;
    st = blankFill(s, from, s->c.maxlen);
    // The length becomes the room and not maxlen, because a buffer without a pool may be smaller:
    // alloclen 6 with maxlen 10 ends at curlen 6.
    if (st == 0)
        s->c.curlen = room(s);
    return st;
}

// A varying string, or a string of either kind in ANSI mode, becomes a true null with curlen -1. A
// fixed string outside ANSI mode becomes all blanks instead.
QVStatus nullChar(YALDString *s)
{
    clearCache(s);
    if (vexa::strings::ansiMode(s->c.vexa) || isVarying(s)) {
        s->c.curlen = -1;
        return 0;
    }
    // Length 0 makes the padding start at the first byte, so no old text remains.
    s->c.curlen = 0;
    const QVStatus st = padFixed(s);
    if (st != 0)
        s->c.curlen = -1;
    return st;
}

// Unlike the character null, this one ignores ANSI mode: a fixed value becomes zero bytes over its
// whole room, a varying one gets curlen -1. A fixed value that cannot grow also ends at -1, as no
// status is returned.
void nullBinary(YALDString *s)
{
    clearCache(s);
    if (isVarying(s) || fixedRoom(s) != 0) {
        s->c.curlen = -1;
        return;
    }
    const QVTSLEN n = room(s);
    if (n > 0)
        memset(s->c.s, 0, size_t(n));
    s->c.curlen = std::max<QVTSLEN>(n, 0);
}

} // namespace vexa::strategy

extern "C" {

// The encoding is looked up even when the initial value is to be kept, so a bad encoding id fails
// here and not at first use.
QVStatus YALDStrCharInit(VEXA_INT *instance, VEXAC_EXEC *gcb, NLScei cei, QVPoolh pool,
                         char *buffer, QVTSLEN curlen, QVTSLEN maxlen, QVTSLEN alloclen,
                         QVTSLEN maxCharLength, QVFlags flags, YALDString *s)
{
    store(s, instance, gcb, cei, pool, buffer, curlen, maxlen, alloclen, maxCharLength, flags,
          &gYALDCStrStrategy);
    const YALDStrEncoding *e = nullptr;
    const QVStatus st = encodingOf(contextOf(s), cei, &e);
    if (st != 0)
        return st;
    if (flags & YALDSTR_KEEP_INIT)
        return 0;
    return nullChar(s);
}

/* Binary values get the binary table: the character table would look the
 * encoding id 0 up in the NLS object, which knows no such encoding. */
QVStatus YALDStrBinaryInit(VEXA_INT *instance, VEXAC_EXEC *gcb, QVPoolh pool, char *buffer,
                           QVTSLEN curlen, QVTSLEN maxlen, QVTSLEN alloclen,
                           QVTSLEN maxCharLength, QVFlags flags, YALDString *s)
{
    store(s, instance, gcb, 0, pool, buffer, curlen, maxlen, alloclen, maxCharLength, flags,
          &gYALDBStrStrategy);
    if (!(flags & YALDSTR_KEEP_INIT))
        nullBinary(s);
    return 0;
}

// Makes room for need bytes if it can. A result of 0 does not guarantee them: growth stops at
// maxlen and needs a pool, so callers must still limit each store by room().
QVStatus _YALDStrGrow(YALDString *s, QVTSLEN need)
{
    if (s->c.alloclen >= need || s->c.alloclen >= s->c.maxlen)
        return 0;
    QVPool *pool = static_cast<QVPool *>(s->c.pool);
    if (pool == nullptr)
        return 0; /* nothing to grow from: every store stays within the buffer */
    clearCache(s);
    // Set before the reallocation, so a failed growth leaves a null value; after success the
    // caller has to set the length again.
    s->c.curlen = -1;
    // A fixed string goes straight to its maximum, since it will be padded that far anyway.
    QVTSLEN size = s->c.maxlen;
    if (isVarying(s))
        size = std::min(need < kDoublingLimit ? 2 * need : need + kDoublingLimit, s->c.maxlen);
    void *grown = pool->ops->Realloc(pool, s->c.s, size_t(size), 0);
    if (grown == nullptr)
        return outOfMemory(instanceOf(s), s->c.gcb);
    s->c.s = static_cast<char *>(grown);
    s->c.alloclen = size;
    return 0;
}

QVStatus _YALDNullToCStr(YALDString *s) { return nullChar(s); }

QVStatus _YALDNullToBStr(YALDString *s)
{
    nullBinary(s);
    return 0;
}

// Blanks the bytes from the given offset up to the current length, which does not change; a null
// string has length -1 and nothing is written.
QVStatus _YALDCStrBlankPad(YALDString *s, QVTSLEN from)
{
    clearCache(s);
    return blankFill(s, from, s->c.curlen);
}

QVStatus _YALDBStrBlankPad(YALDString *s, QVTSLEN from)
{
    clearCache(s);
    // Binary padding is zero bytes. With curlen -1 the end is below any accepted start, so a null
    // value is left alone.
    const QVTSLEN to = std::min(s->c.curlen, room(s));
    if (from >= 0 && to > from)
        memset(s->c.s + from, 0, size_t(to - from));
    return 0;
}

} // extern "C"
