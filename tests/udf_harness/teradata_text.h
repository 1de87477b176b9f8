/*
 * teradata_text.h - Teradata's text as the harnesses pass and read it:
 * NUL-terminated, in 16-bit units with national characters (UDF_NLS),
 * bytes otherwise; arguments in buffers of exactly their size.
 */
#ifndef TERADATA_TEXT_H
#define TERADATA_TEXT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvcsparm.h"

#ifdef UDF_NLS
typedef unsigned short text_t;
#else
typedef char text_t;
#endif

static text_t *argument(const char *utf8)
{
    long units;
    int bytes, n = (int)strlen(utf8);
    text_t *t = malloc((size_t)(n + 1) * sizeof(text_t));
#ifdef UDF_NLS
    UTF8ToUNICODE((const unsigned char *)utf8, n, t, n * (int)sizeof(text_t), &units, &bytes);
#else
    memcpy(t, utf8, (size_t)n);
    units = n;
    (void)bytes;
#endif
    t[units] = 0;
    return t;
}

static void show(const text_t *t)
{
#ifdef UDF_NLS
    unsigned char out[64];
    long units;
    int bytes, n = 0;
    while (t[n]) n++;
    UNICODEToUTF8((unsigned short *)t, n * 2, out, (int)sizeof out - 1, &units, &bytes);
    out[bytes] = 0;
    printf("[%s]", (char *)out);
#else
    printf("[%s]", t);
#endif
}

#endif
