/*
 * utf8.h - the one UTF-8 decoder and encoder of the system.  The decoder
 * is strict as the standard asks: an overlong form, a surrogate, a code
 * point above U+10FFFF, a stray continuation byte or a cut sequence is
 * malformed; the encoder writes U+FFFD for a value UTF-8 cannot carry.
 * Header-only, so that the kernel and the libraries that reach it only
 * through its handle table decode and encode alike.
 */
#ifndef QVKERNEL_UTF8_H
#define QVKERNEL_UTF8_H

#include <stddef.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the sequence at s (n bytes left, n > 0) into *out: the bytes it
 * takes (1 to 4), or 0 when it is malformed (*out untouched). */
static inline size_t qvUtf8Decode(const unsigned char *s, size_t n, QVChar *out)
{
    unsigned char b = s[0];
    if (b < 0x80) {
        *out = b;
        return 1;
    }
    size_t len = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    QVChar c = b & (0xFFu >> (len + 1));
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i] & 0x3Fu);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *out = c;
    return len;
}

/* The bytes qvUtf8Encode writes for c (1 to 4; 3 for the U+FFFD that
 * stands for a value UTF-8 cannot carry). */
static inline size_t qvUtf8Length(QVChar c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 3;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

/* How many of the n characters at text fit whole in limit bytes of UTF-8
 * (a database that keeps only so many bytes of a name keeps these). */
static inline size_t qvUtf8CharsWithin(const QVChar *text, size_t n, size_t limit)
{
    size_t kept = 0, bytes = 0;
    while (kept < n && bytes + qvUtf8Length(text[kept]) <= limit)
        bytes += qvUtf8Length(text[kept++]);
    return kept;
}

/* Encodes c into out (room for 4 bytes): the bytes written (1 to 4).  A
 * surrogate or a value above U+10FFFF is written as U+FFFD. */
static inline size_t qvUtf8Encode(QVChar c, unsigned char *out)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    size_t len = qvUtf8Length(c);
    for (size_t i = len - 1; i > 0; i--) {
        out[i] = (unsigned char)(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = (unsigned char)((len == 2 ? 0xC0 : len == 3 ? 0xE0 : 0xF0) | c);
    return len;
}

#ifdef __cplusplus
}
#endif
#endif
