/*
 * qvcsparm.h - what a generated database function needs of the runtime:
 * the parameter records a published method takes, their type codes, the
 * converters between UTF-8 bytes and 16-bit text, and the C-source entries
 * of a unit's prologue and string moves.
 */
#ifndef QVCSPARM_H
#define QVCSPARM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VEXAC_CHARSTRING;

/* One value of a published method: a number with its indicator, or text. */
struct numdata {
    int ind;
    double d;
};
struct parmdata {
    int type; /* fnum_type or char_type */
    union {
        struct VEXAC_CHARSTRING *str;
        struct numdata fnum;
    } data;
};
#define fnum_type 1
#define char_type 2

/* UTF-8 bytes (srclen of them) into 16-bit units; at most dstbytes bytes
 * are written.  *units and *bytes get the units and bytes written.  A
 * sequence that does not fit is left out whole; bytes that are not UTF-8
 * become U+FFFD.  0, or 1 when the text did not fit. */
int UTF8ToUNICODE(const unsigned char *src, int srclen, unsigned short *dst, int dstbytes, long *units, int *bytes);
/* 16-bit units (srcbytes bytes of them) into UTF-8, at most dstsize bytes;
 * *units gets the units read, *bytes the bytes written.  A lone surrogate
 * becomes U+FFFD.  0, or 1 when the text did not fit. */
int UNICODEToUTF8(unsigned short *src, int srcbytes, unsigned char *dst, int dstsize, long *units, int *bytes);

/* C-source entries of the unit's prologue and of string moves. */
void xfinit(void);
void _initind(void *indicators, int count, int value);
void _cstrmov(const struct VEXAC_CHARSTRING *from, struct VEXAC_CHARSTRING *to);
void _cfreestr(void *str);
void _nulltocstr(struct VEXAC_CHARSTRING *str);
void *_memset(void *to, int value, size_t count);

#ifdef __cplusplus
}
#endif
#endif
