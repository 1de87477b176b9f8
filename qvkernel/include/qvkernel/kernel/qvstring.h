/*
 * qvstring.h - the string extension "qvstring": growable QVChar strings
 * allocated from a caller's pool.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVString", which answers the string factory.  Every string
 * keeps its text NUL-terminated (the terminator is not counted in length).
 *
 * Plain C: generated code and both extensions include it.
 */
#ifndef QVKERNEL_QVSTRING_H
#define QVKERNEL_QVSTRING_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVSTRING_EXT_NAME "qvstring"
#define QVSTRING_INTERFACE "QVString"
#define QVSTRING_MAJOR 2
#define QVSTRING_MINOR 0
#define QVSTRING_REVISION 0

typedef struct QVString QVString;

typedef struct QVStringOps {
    /* Appends len units of text in encoding cei (27 UTF-32, 20 UTF-8);
     * 0, QV_NOMEM, QV_NOTSUP for another encoding, QV_INVALID for text
     * that is not valid in its encoding.  The string is unchanged on
     * failure. */
    QVStatus (*Append)(QVString *s, const void *text, int64_t len, int32_t cei);
    /* The string then holds exactly that text; same statuses as Append. */
    QVStatus (*Replace)(QVString *s, const void *text, int64_t len, int32_t cei);
    /* Frees the text and the object. */
    void (*Destroy)(QVString *s);
} QVStringOps;

struct QVString {
    const QVStringOps *ops;
    QVChar *text;   /* NUL-terminated; never null */
    int64_t length; /* QVChars before the terminator */
};

typedef struct QVStringFactory QVStringFactory;
typedef struct QVStringFactoryOps {
    /* A new string holding a copy of len QVChars of text (text may be null
     * with len 0) from pool; hint is the capacity to start with, in
     * QVChars (0 for the default).  Null when memory ran out. */
    QVString *(*Create)(QVStringFactory *f, QVPool *pool, const QVChar *text, int64_t len,
                        int32_t hint);
} QVStringFactoryOps;
struct QVStringFactory {
    const QVStringFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
