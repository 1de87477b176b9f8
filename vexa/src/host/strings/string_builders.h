/*
 * string_builders.h - building QVString texts (SQL text, names, option and
 * message texts) by chained appends.
 *
 * Every builder takes the string first and returns it.  On any failure it
 * destroys the string and returns null, and a null string passed in is
 * returned as null without doing anything, so a caller chains appends and
 * tests once at the end.  After a null result the caller's pointer is
 * dangling: drop it, never destroy it again.
 *
 * Text lengths count QVChars; a negative length means the text runs up to
 * its terminating zero.  The builders report nothing themselves.
 */
#ifndef VEXA_HOST_STRINGS_STRING_BUILDERS_H
#define VEXA_HOST_STRINGS_STRING_BUILDERS_H

#include "host/host.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends len units of text in encoding cei. */
QVString *qved_qvceicatTextL(QVString *s, int32_t cei, const void *text, int len);
/* Appends UTF-32 text. */
QVString *qved_qvstrcatTextL(QVString *s, const QVChar *text, int len);
QVString *qved_qvstrcatText(QVString *s, const QVChar *text);
/* Appends (text, int length) pairs until a null text. */
QVString *qved_qvstrcatTextLVA(QVString *s, ...);
/* Appends t's text; nothing when t is null. */
QVString *qved_qvstrcat(QVString *s, const QVString *t);
/* Appends each string until a null one. */
QVString *qved_qvstrcatVA(QVString *s, ...);

/* Appends with every double quote doubled (no enclosing quotes). */
QVString *qved_qvstrqqcatTextL(QVString *s, const QVChar *text, int len);
QVString *qved_qvstrqqcatText(QVString *s, const QVChar *text);
QVString *qved_qvstrqqcat(QVString *s, const QVString *t);
/* Appends with every single quote doubled (no enclosing quotes). */
QVString *qved_qvstrqcatTextL(QVString *s, const QVChar *text, int len);
QVString *qved_qvstrqcatText(QVString *s, const QVChar *text);
QVString *qved_qvstrqcat(QVString *s, const QVString *t);

/* Replaces the text; an empty or null text leaves the old one. */
QVString *qved_qvstrcpyTextL(QVString *s, const QVChar *text, int len);
QVString *qved_qvstrcpyText(QVString *s, const QVChar *text);
QVString *qved_qvstrcpy(QVString *s, const QVString *t);

/* New strings from the instance's string factory, in pool; null when the
 * factory fails. */
QVString *qved_qvstrdupTextL(VEXA_INT *vexa, QVPool *pool, const QVChar *text, int len);
QVString *qved_qvstrdupText(VEXA_INT *vexa, QVPool *pool, const QVChar *text);
QVString *qved_qvstrdup(VEXA_INT *vexa, QVPool *pool, const QVString *t);
QVString *qved_qvstrNew(VEXA_INT *vexa, QVPool *pool);

#ifdef __cplusplus
}
#endif
#endif
