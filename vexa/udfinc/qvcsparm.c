/* The text converters of qvcsparm.h. */
#include "qvcsparm.h"

/* Converts text between UTF-8 and UTF-16 in both directions, one code point per loop pass. Each
   converter reads a code point, works out the room it takes in the target and stops before writing
   if it does not fit, so the output never ends in a partial character. Malformed input is
   replaced, not reported; the return value tells only of lack of room. A null source gives zero
   counts, and no terminator is written. */
#define REPLACEMENT 0xfffdu

/* The code point of the UTF-8 sequence at s (n bytes left), and its
 * length in *len; REPLACEMENT (length 1) when it is not well formed. */
static unsigned long decode(const unsigned char *s, int n, int *len)
{
    unsigned long cp;
    int need, i;
    unsigned char b = s[0];
    *len = 1;
    if (b < 0x80) return b;
    /* Lead bytes 0xc0 and 0xc1 could only start overlong forms of ASCII, so two-byte sequences
       need no range check further down. */
    if (b >= 0xc2 && b <= 0xdf) { need = 1; cp = b & 0x1fu; }
    else if (b >= 0xe0 && b <= 0xef) { need = 2; cp = b & 0x0fu; }
    else if (b >= 0xf0 && b <= 0xf4) { need = 3; cp = b & 0x07u; }
    else return REPLACEMENT;
    /* As *len is still 1 here, the caller resumes at the very next byte: a text ending in E2 82
       gives two U+FFFD. */
    if (n < need + 1) return REPLACEMENT;
    for (i = 1; i <= need; i++) {
        if ((s[i] & 0xc0) != 0x80) return REPLACEMENT;
        cp = (cp << 6) | (s[i] & 0x3fu);
    }
    /* overlong forms, surrogates and values past U+10FFFF */
    if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
        return REPLACEMENT;
    *len = need + 1;
    return cp;
}

int UTF8ToUNICODE(const unsigned char *src, int srclen, unsigned short *dst, int dstbytes, long *units, int *bytes)
{
    long out = 0, cap = dstbytes > 0 ? dstbytes / 2 : 0;
    int i = 0, full = 0;
    while (src && i < srclen) {
        int len;
        unsigned long cp = decode(src + i, srclen - i, &len);
        int need = cp > 0xffff ? 2 : 1;
        if (out + need > cap) {
            full = 1;
            break;
        }
        if (need == 2) {
            /* For U+1F600 this leaves 0xF600, whose upper bits give 0xD83D and lower ten bits
               0xDE00. */
            cp -= 0x10000;
            dst[out++] = (unsigned short)(0xd800 + (cp >> 10));
            dst[out++] = (unsigned short)(0xdc00 + (cp & 0x3ff));
        } else {
            dst[out++] = (unsigned short)cp;
        }
        i += len;
    }
    *units = out;
    *bytes = (int)(out * 2);
    return full;
}

int UNICODEToUTF8(unsigned short *src, int srcbytes, unsigned char *dst, int dstsize, long *units, int *bytes)
{
    /* An odd last byte is ignored. */
    long n = srcbytes > 0 ? srcbytes / 2 : 0, i = 0;
    int out = 0, full = 0;
    while (src && i < n) {
        unsigned long cp = src[i];
        long used = 1;
        int len;
        /* The bound on i + 1 makes a high surrogate at the end of the input count as a lone one. */
        if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < n && src[i + 1] >= 0xdc00 && src[i + 1] <= 0xdfff) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (src[i + 1] - 0xdc00u);
            used = 2;
        } else if (cp >= 0xd800 && cp <= 0xdfff) {
            cp = REPLACEMENT;
        }
        /* Measured after the substitution, so a lone surrogate needs three bytes. */
        len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (out + len > dstsize) {
            full = 1;
            break;
        }
        if (len == 1) {
            dst[out++] = (unsigned char)cp;
        } else if (len == 2) {
            dst[out++] = (unsigned char)(0xc0 | (cp >> 6));
            dst[out++] = (unsigned char)(0x80 | (cp & 0x3f));
        } else if (len == 3) {
            dst[out++] = (unsigned char)(0xe0 | (cp >> 12));
            dst[out++] = (unsigned char)(0x80 | ((cp >> 6) & 0x3f));
            dst[out++] = (unsigned char)(0x80 | (cp & 0x3f));
        } else {
            dst[out++] = (unsigned char)(0xf0 | (cp >> 18));
            dst[out++] = (unsigned char)(0x80 | ((cp >> 12) & 0x3f));
            dst[out++] = (unsigned char)(0x80 | ((cp >> 6) & 0x3f));
            dst[out++] = (unsigned char)(0x80 | (cp & 0x3f));
        }
        i += used;
    }
    *units = i;
    *bytes = out;
    return full;
}
