/*
 * Text conversions of the table services: QVChar (UTF-32) on our side,
 * UTF-8 for SQLite and UTF-16 for the ODBC driver manager.
 */
#ifndef QVKERNEL_TS_TEXT_H
#define QVKERNEL_TS_TEXT_H

#include <qvkernel/tables/ts.h>

#include <cstddef>
#include <cstdint>

/* UTF-8 -> QVChar.  Writes at most cap units; returns the number of units the
 * whole text has (so a result above cap means the text was cut).  Invalid
 * bytes become U+FFFD. */
int64_t tsUtf8ToQV(const unsigned char *s, int64_t n, QVChar *out, int64_t cap);

/* QVChar -> UTF-8.  Writes at most cap bytes, never a partial sequence;
 * returns the byte length of the whole text. */
int64_t tsQVToUtf8(const QVChar *s, int64_t n, char *out, int64_t cap);

/* UTF-16 <-> QVChar, with the same conventions. */
int64_t tsUtf16ToQV(const uint16_t *s, int64_t n, QVChar *out, int64_t cap);
int64_t tsQVToUtf16(const QVChar *s, int64_t n, uint16_t *out, int64_t cap);

/* QVChar text of an 8-bit ASCII/UTF-8 C string (for names and messages). */
int64_t tsCToQV(const char *s, QVChar *out, int64_t cap);

/* Length of a NUL-terminated QVChar text. */
int64_t tsQVLen(const QVChar *s);

/* Case-insensitive comparison of QVChar text with ASCII text. */
bool tsQVEqualsAscii(const QVChar *s, int64_t n, const char *ascii);

/* A growable byte buffer from malloc, reused across calls. */
struct TSScratch {
    char *p;
    size_t cap;
};
bool tsScratchReserve(TSScratch *s, size_t n);
void tsScratchFree(TSScratch *s);

#endif
