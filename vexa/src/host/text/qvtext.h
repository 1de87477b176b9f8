/*
 * qvtext.h - primitives over QVChar text (pointer and length) and byte
 * buffers: lengths, trimming, searching, comparing, editing, case mapping,
 * character classes, memory fills and scans, missing values by letter and a
 * pseudo-random generator.
 *
 * Lengths are element counts (QVChars or bytes) in 64-bit integers;
 * positions are 0-based and -1 means not found; truth values are 1 or 0.
 * Nothing allocates except zwMemDup and nothing reports a message.
 *
 * Case mapping and the class tests use the kernel's NLS object when one is
 * bound (qvtextBindNls): ASCII is answered from built-in data and every
 * other code point by the NLS object.  Without one they use the built-in
 * Unicode tables of qvtext_tables.h.
 */
#ifndef VEXA_HOST_QVTEXT_H
#define VEXA_HOST_QVTEXT_H

#include <qvkernel/kernel/nls.h>
#include <qvkernel/kernel/qvk.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVTEXT_BLANK   0x20u
#define QVTEXT_NOSEP   0xffffu /* qvzscat: no separator */

/* The NLS object the case and class functions consult; null turns back to
 * the built-in tables.  Bound once by the binding entry. */
void qvtextBindNls(QVNls *nls);
QVNls *qvtextNls(void);

/* ---- text ---------------------------------------------------------------- */

int64_t zwStrTLen(const QVChar *s);
int64_t zwStrLen(const char *s);
int64_t qvzstrp(const QVChar *s, int64_t len);
/* mode 0: U+0020; mode 2: the Unicode space separators with U+2028/U+2029;
 * any other mode: every character qvnlsisspace accepts. */
int64_t qvzsStripBlanks(const QVChar *s, int64_t len, int mode);
int64_t qvzspos(const QVChar *s, int64_t len, QVChar ch);
int64_t qvzsnot(const QVChar *s, int64_t len, QVChar ch);
int64_t qvzsndx(const QVChar *s, int64_t len, const QVChar *pat, int64_t patlen);
int qvzsCompare(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen);
int qvzsCompareNorm(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen);
int qvzseqn(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen);
int qvzsncmp(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen);
/* Variable part: count pairs (const QVChar *text, int64_t length).  A
 * negative target length asks for a NUL-terminated result in
 * -(tlen) - 1 QVChars of room. */
int64_t qvzscat(QVChar *target, int64_t tlen, QVChar sep, int count, ...);
int64_t qvzsdel(QVChar *s, int64_t len, const QVChar *set, int64_t setlen);
/* code 'L', 'R' or 'C' (either case) in its low byte. */
void qvzsjls(QVChar *s, int64_t width, int code, int64_t *outlen, int64_t *outstart);

/* ---- case mapping ------------------------------------------------------------ */

void qvzstlo(QVChar *s, int64_t len);
void qvzstup(QVChar *s, int64_t len);
QVChar qvtolower(QVChar ch);
QVChar qvtoupper(QVChar ch);
void qvzstmin(QVChar *s, int64_t len);
void qvzstmax(QVChar *s, int64_t len);
/* Built-in tables only, whatever is bound. */
QVChar qvtextLowerBuiltin(QVChar ch);
QVChar qvtextUpperBuiltin(QVChar ch);

/* ---- character classes ----------------------------------------------------------- */

int qvnlsisdigit(QVChar c);
int qvnlsislower(QVChar c);
int qvnlsisupper(QVChar c);
int qvnlsisalpha(QVChar c);
int qvnlsisalnum(QVChar c);
int qvnlsisprint(QVChar c);
int qvnlsisgraph(QVChar c);
int qvnlsispunct(QVChar c);
int qvnlsiscntrl(QVChar c);
int qvnlsisxdigit(QVChar c);

/* ---- SQL identifiers ------------------------------------------------------------- */

/* A name a database takes bare: a letter or underscore, then letters,
 * digits and underscores. */
int qved_isRegularIdentifier(const QVChar *t, int64_t len);
/* Folds a regular name in place to the case a connection folds bare names
 * to: identCase 1 upper, 2 lower (the ODBC identifier cases); any other
 * case, or a name that is not regular, stays as it is.  1 when folded. */
int qved_foldIdentifierCase(QVChar *t, int64_t len, int32_t identCase);
int qvnlsisspace(QVChar c);

/* ---- memory ------------------------------------------------------------------------- */

void zwMemTSet(QVChar *target, QVChar ch, int64_t count);
void zwMemSet(void *target, int byte, int64_t count);
int zwMemNot(int byte, const void *buf, int64_t count);
int zwMemTNot(QVChar ch, const QVChar *text, int64_t count);
int64_t zwMemScan(const void *buf, int64_t count, int byte);
int64_t zwMemNScan(const void *buf, int64_t count, int byte);
int64_t zwMemTNScan(const QVChar *text, int64_t count, QVChar ch);
void *zwMemDup(const void *source, int64_t bytes, QVPool *pool);
/* UTF-8 bytes of QVChar text into out (room for 4 bytes per QVChar); the
 * bytes written, no NUL added. */
int64_t zwQVCharToUtf8(const QVChar *text, int64_t len, char *out);
void zwMemCpy(const void *source, void *target, int64_t count);
void zwMemSCpy(const void *source, void *target, int64_t count);
int zwMemCmp(const void *a, const void *b, int64_t count);
int zwWMemCmp(const QVChar *a, const QVChar *b, int64_t count);
void zwStrUp(char *bytes, int64_t count);
void zwStrLow(char *bytes, int64_t count);
void zwStrCpy(const char *source, char *target);
void zwStrTCpy(const QVChar *source, QVChar *target);
QVStatus zwUnsup(void);
void *qvmemcpy(void *target, const void *source, size_t count);
void *qvmemmove(void *target, const void *source, size_t count);
void *qvmemset(void *target, int byte, size_t count);
int qvmemcmp(const void *a, const void *b, size_t count);
void *qvmemchr(const void *buf, int byte, size_t count);

/* ---- missing values and random numbers ----------------------------------------------------- */

/* Entry 0 is 0.0, entry 1 "._", entry 2 ".", entries 3 to 28 ".A" to ".Z". */
extern const double zwmissv_struct[29];
double zwMissVal(QVChar ch);
int zwMissArray(const double *values, int64_t count);
/* Multiplicative generator modulo 2^31 - 1; a zero state is seeded from the clock. */
uint32_t qvRand(uint32_t *state);

#ifdef __cplusplus
}
#endif
#endif
