/*
 * qvstring.cpp - the in-process string extension "qvstring".
 *
 * A string is one object with its text in a separate block of the same
 * pool; the text grows by doubling.  Appends in UTF-8 are decoded here;
 * other encodings belong to the NLS object and are refused.
 */
#include "registry.h"

#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/kernel/utf8.h>

#include <cstring>

namespace {

struct StringImpl {
    QVString pub;
    QVPool *pool;
    int64_t cap; /* QVChars the text block holds, terminator included */
};

StringImpl *impl(QVString *s) { return reinterpret_cast<StringImpl *>(s); }

/* Room for need QVChars plus the terminator. */
bool reserve(StringImpl *s, int64_t need)
{
    if (need + 1 <= s->cap)
        return true;
    int64_t cap = s->cap < 16 ? 16 : s->cap;
    while (cap < need + 1)
        cap *= 2;
    void *grown = s->pool->ops->Realloc(s->pool, s->pub.text, size_t(cap) * sizeof(QVChar), 0);
    if (!grown)
        return false;
    s->pub.text = static_cast<QVChar *>(grown);
    s->cap = cap;
    return true;
}

/* Number of code points in len bytes of UTF-8, or -1 when malformed. */
int64_t utf8Count(const unsigned char *p, int64_t len)
{
    int64_t n = 0;
    QVChar c;
    for (int64_t i = 0; i < len; n++) {
        size_t k = qvUtf8Decode(p + i, size_t(len - i), &c);
        if (k == 0)
            return -1;
        i += int64_t(k);
    }
    return n;
}

/* Decodes text utf8Count has found well formed. */
void utf8Decode(const unsigned char *p, int64_t len, QVChar *out)
{
    for (int64_t i = 0; i < len;)
        i += int64_t(qvUtf8Decode(p + i, size_t(len - i), out++));
}

/* Writes the text at position at (growing the block); the length becomes
 * at + the text's length. */
QVStatus put(StringImpl *s, int64_t at, const void *text, int64_t len, int32_t cei)
{
    if (len < 0 || (len > 0 && !text))
        return QV_INVALID;
    int64_t units;
    if (cei == QV_CEI_UTF32)
        units = len;
    else if (cei == QV_CEI_UTF8) {
        units = utf8Count(static_cast<const unsigned char *>(text), len);
        if (units < 0)
            return QV_INVALID;
    } else
        return QV_NOTSUP;
    if (!reserve(s, at + units))
        return QV_NOMEM;
    if (cei == QV_CEI_UTF32) {
        if (units)
            std::memmove(s->pub.text + at, text, size_t(units) * sizeof(QVChar));
    } else
        utf8Decode(static_cast<const unsigned char *>(text), len, s->pub.text + at);
    s->pub.length = at + units;
    s->pub.text[s->pub.length] = 0;
    return QV_OK;
}

QVStatus strAppend(QVString *s, const void *text, int64_t len, int32_t cei)
{
    return put(impl(s), s->length, text, len, cei);
}

QVStatus strReplace(QVString *s, const void *text, int64_t len, int32_t cei)
{
    return put(impl(s), 0, text, len, cei);
}

void strDestroy(QVString *s)
{
    StringImpl *si = impl(s);
    QVPool *pool = si->pool;
    pool->ops->Free(pool, si->pub.text);
    pool->ops->Free(pool, si);
}

const QVStringOps kStringOps = {strAppend, strReplace, strDestroy};

QVString *factoryCreate(QVStringFactory *, QVPool *pool, const QVChar *text, int64_t len,
                        int32_t hint)
{
    if (!pool || len < 0 || (len > 0 && !text))
        return nullptr;
    auto *s = static_cast<StringImpl *>(pool->ops->Alloc(pool, sizeof(StringImpl), QVM_ZERO));
    if (!s)
        return nullptr;
    int64_t cap = (hint > len ? hint : len) + 1;
    s->pub.text = static_cast<QVChar *>(pool->ops->Alloc(pool, size_t(cap) * sizeof(QVChar), 0));
    if (!s->pub.text) {
        pool->ops->Free(pool, s);
        return nullptr;
    }
    s->pub.ops = &kStringOps;
    s->pool = pool;
    s->cap = cap;
    if (len)
        std::memcpy(s->pub.text, text, size_t(len) * sizeof(QVChar));
    s->pub.length = len;
    s->pub.text[len] = 0;
    return &s->pub;
}

const QVStringFactoryOps kFactoryOps = {factoryCreate};
QVStringFactory gFactory = {&kFactoryOps};

bool sameAscii(const QVChar *name, size_t len, const char *want)
{
    size_t n = std::strlen(want);
    if (len != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (name[i] != QVChar(static_cast<unsigned char>(want[i])))
            return false;
    return true;
}

void *stringInterface(const QVChar *name, size_t len, QVJournal *)
{
    return name && sameAscii(name, len, QVSTRING_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kStringExtension = {QVSTRING_EXT_NAME, QVSTRING_MAJOR, QVSTRING_MINOR,
                                          QVSTRING_REVISION, stringInterface};

} // namespace

QVK_REGISTER_EXTENSION(kStringExtension)
