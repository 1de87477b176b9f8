// Byte and QVChar memory primitives.  Note the argument orders, which
// differ between the families (source first in the zwMem copies, target
// first in the qvmem ones).
#include "qvtext.h"

#include <cstring>

#include <qvkernel/kernel/utf8.h>

extern "C" {

// The count is in QVChars, not bytes. A zero or negative count writes nothing, because the loop
// never starts.
void zwMemTSet(QVChar *target, QVChar ch, int64_t count) {
    for (int64_t i = 0; i < count; i++) target[i] = ch;
}

void zwMemSet(void *target, int byte, int64_t count) {
    // The guard must come before the cast: a negative count turned into size_t would be a huge
    // length.
    if (count > 0) memset(target, byte, size_t(count));
}

// Returns 1 when every byte equals the given one and 0 at the first that differs. An empty or
// negative count gives 1. Only the low 8 bits of the int are compared, so -1 matches 0xff.
int zwMemNot(int byte, const void *buf, int64_t count) {
    const unsigned char *p = static_cast<const unsigned char *>(buf);
    for (int64_t i = 0; i < count; i++)
        if (p[i] != (unsigned char)byte) return 0;
    return 1;
}

int zwMemTNot(QVChar ch, const QVChar *text, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (text[i] != ch) return 0;
    return 1;
}

int64_t zwMemScan(const void *buf, int64_t count, int byte) {
    if (!buf || count <= 0) return -1;
    const void *hit = memchr(buf, byte, size_t(count));
    return hit ? static_cast<const unsigned char *>(hit) - static_cast<const unsigned char *>(buf) : -1;
}

// Index of the first byte that differs from the given one. -1 stands for a null buffer, an empty
// count and a buffer of nothing but that byte alike, so a caller cannot tell these apart.
int64_t zwMemNScan(const void *buf, int64_t count, int byte) {
    if (!buf || count <= 0) return -1;
    const unsigned char *p = static_cast<const unsigned char *>(buf);
    for (int64_t i = 0; i < count; i++)
        if (p[i] != (unsigned char)byte) return i;
    return -1;
}

int64_t zwMemTNScan(const QVChar *text, int64_t count, QVChar ch) {
    if (!text || count <= 0) return -1;
    for (int64_t i = 0; i < count; i++)
        if (text[i] != ch) return i;
    return -1;
}

// The copy belongs to the given pool. Zero bytes still ask the pool for a block, while a null
// source gives null whatever the count.
void *zwMemDup(const void *source, int64_t bytes, QVPool *pool) {
    if (!source || !pool || bytes < 0) return nullptr;
    void *copy = pool->ops->Alloc(pool, size_t(bytes), 0);
    if (copy && bytes > 0) memcpy(copy, source, size_t(bytes));
    return copy;
}

// Front to back; over an overlap one byte at a time, so that a target just
// after the source repeats the source's first bytes.
void zwMemCpy(const void *source, void *target, int64_t count) {
    if (count <= 0) return;
    const unsigned char *s = static_cast<const unsigned char *>(source);
    unsigned char *t = static_cast<unsigned char *>(target);
    // Ranges that merely touch count as disjoint, so memcpy may take them.
    if (t + count <= s || s + count <= t) {
        memcpy(t, s, size_t(count));
        return;
    }
    // With abcd in the buffer, target one byte after source and count 3, each step reads the byte
    // just written and the buffer becomes aaaa. zwMemSCpy would leave aabc.
    for (int64_t i = 0; i < count; i++) t[i] = s[i];
}

void zwMemSCpy(const void *source, void *target, int64_t count) {
    if (count > 0) memmove(target, source, size_t(count));
}

int zwMemCmp(const void *a, const void *b, int64_t count) {
    if (count <= 0) return 0;
    int r = memcmp(a, b, size_t(count));
    // Reduces memcmp's result, of which only the sign is defined, to exactly -1, 0 or 1; qvmemcmp
    // passes it on as it is.
    return r < 0 ? -1 : r > 0;
}

int zwWMemCmp(const QVChar *a, const QVChar *b, int64_t count) {
    for (int64_t i = 0; i < count; i++) {
        // The sign of the difference gives the order as long as the two values are less than 2^31
        // apart, as Unicode code points are.
        int32_t d = int32_t(a[i] - b[i]);
        if (d != 0) return d < 0 ? -1 : 1;
    }
    return 0;
}

// Changes ASCII letters only, whatever the locale; the bytes of multibyte UTF-8 characters fall
// outside the range and stay.
void zwStrUp(char *bytes, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = char(bytes[i] - 'a' + 'A');
}

void zwStrLow(char *bytes, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = char(bytes[i] - 'A' + 'a');
}

void zwStrCpy(const char *source, char *target) {
    if (!target) return;
    if (!source) {
        target[0] = 0;
        return;
    }
    strcpy(target, source);
}

void zwStrTCpy(const QVChar *source, QVChar *target) {
    if (!target) return;
    int64_t n = zwStrTLen(source);
    // The terminator is not part of n and is written separately, so the target needs room for n +
    // 1 QVChars.
    if (n > 0) memcpy(target, source, size_t(n) * sizeof(QVChar));
    target[n] = 0;
}

QVStatus zwUnsup(void) { return QV_NOTSUP; }

// In this family a zero count returns before the library call, so the pointers are not handed to
// it and may then be null.
void *qvmemcpy(void *target, const void *source, size_t count) { return count ? memcpy(target, source, count) : target; }
void *qvmemmove(void *target, const void *source, size_t count) { return count ? memmove(target, source, count) : target; }
void *qvmemset(void *target, int byte, size_t count) { return count ? memset(target, byte, count) : target; }
int qvmemcmp(const void *a, const void *b, size_t count) { return count ? memcmp(a, b, count) : 0; }
void *qvmemchr(const void *buf, int byte, size_t count) { return count ? const_cast<void *>(memchr(buf, byte, count)) : nullptr; }

// n is both the write position and the result, the number of bytes written. No terminator is added
// and no capacity is checked, so out must hold the whole encoding.
int64_t zwQVCharToUtf8(const QVChar *text, int64_t len, char *out)
{
    int64_t n = 0;
    for (int64_t i = 0; i < len; i++)
        n += int64_t(qvUtf8Encode(text[i], reinterpret_cast<unsigned char *>(out + n)));
    return n;
}

} // extern "C"
