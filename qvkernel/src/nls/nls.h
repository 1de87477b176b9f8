/*
 * nls.h (private) - the parts of the kernel's NLS object shared between its
 * source files: the encoding table and the objects behind the operations.
 */
#ifndef QVKERNEL_SRC_NLS_H
#define QVKERNEL_SRC_NLS_H

#include <qvkernel/kernel/nls.h>

/* One known encoding: its id, the ICU converter behind it (null for QVChar
 * text, which the kernel converts itself) and its properties. */
typedef struct QVKEncoding {
    QVNlsCei cei;
    const char *converter;
    uint8_t width;    /* 1 single-byte, 4 UTF-32, 0 variable */
    uint8_t maxbytes; /* per character */
    uint8_t blank;    /* blank byte */
    uint8_t ascii;    /* 1 when the encoding holds ASCII as single bytes */
    uint32_t flags;   /* QVNLS_ENC_* */
} QVKEncoding;

/* The encoding of an id, or null. */
const QVKEncoding *qvk_nlsEncoding(QVNlsCei cei);
const QVNlsEncProps *qvk_nlsEncodingProps(QVNlsCei cei);
/* The encoding a NUL-terminated character-set name or alias names, or null. */
const QVKEncoding *qvk_nlsEncodingNamed(const char *name);

/* Transcoders (nls_transcode.cpp). */
QVNlsTranscoder *qvk_nlsTranscoderCreate(QVNlsCei source, QVNlsCei target);
QVNlsTranscoder *qvk_nlsSharedTranscoder(QVNlsCei source, QVNlsCei target);
QVStatus qvk_nlsByteEstimate(QVNlsCei source, size_t bytes, QVNlsCei target, size_t *estimate);

/* String managers (nls_strmgr.cpp). */
QVNlsStringMgr *qvk_nlsStringMgrCreate(QVNlsCei cei);

/* Case converters (nls_caseconv.cpp). */
QVNlsCaseConv *qvk_nlsCaseConvCreate(QVNlsCei cei);

/* SQL LIKE over QVChar text (nls_like.cpp). */
QVStatus qvk_nlsLike(const void *text, size_t textbytes, const void *pattern, size_t patbytes,
                     const void *escape, size_t escbytes, int32_t *match);

/* Locales (nls_locale.cpp). */
QVNlsLocale *qvk_nlsLocaleOpen(const char *name, size_t len);

/* The Unicode database extension (nls_udb.cpp). */
QVNlsUdb *qvk_nlsUdb(void);

#endif
