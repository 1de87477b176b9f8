/*
 * log_writers.h - the writers that turn strings, timers, parser traces and
 * structure dumps into log lines.  A null logger makes every writer do
 * nothing; every writer applies the level rule before rendering.
 */
#ifndef VEXA_HOST_LOG_WRITERS_H
#define VEXA_HOST_LOG_WRITERS_H

#include <qvkernel/kernel/qvstring.h>

#include "host/log/log.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QualifiedName QualifiedName;

/* "name=text", or "name=NULL" when the length is 0 or the text null. */
void qved_logStringL(QVLogger *l, int32_t level, const QVChar *name, int32_t length,
                     const QVChar *text);
/* The same with the text and length of a string object; null: "name=NULL". */
void qved_logQVString(QVLogger *l, int32_t level, const QVChar *name, const QVString *s);
/* One line per QVChar text at level 3, up to a null text. */
void qved_logStrings(QVLogger *l, ...);
/* On the timing logger: the joined (8-bit text, length) pieces up to a null
 * text (length 0: NUL-terminated; at most 1024 bytes in all), the
 * microseconds since the instance started and the local time. */
void qved_logTimer(VEXA_INT *vexa, int32_t level, ...);

/* Parser traces: appends the 8-bit format with its arguments (%d, %x, %S a
 * QVChar text, %s an 8-bit text) to the caller's pending line, writing a
 * line for each newline of the format.  Returns the new pending count. */
#define VEXA_L4O_PENDING_CAP 16384
int32_t qved_l4o_VA(comp *c, QVLogger *l, int32_t level, QVChar *pending, int32_t count,
                    const char *fmt, va_list args);

/* Symbols and their values, at level 3.  A value comes off the list as
 * generated code passes it: scalars by value (through a pointer with the
 * symbol flag BYREF), Date, Time, TimeStamp, Dec and Num through a
 * pointer, strings as their descriptor; the types 1-8 and 24-26 are
 * followed by their int8 indicator. */
struct Sym;
void qved_logSymbolValueVA(QVLogger *l, int32_t level, const struct Sym *sym, va_list *args);
/* "method name {{{1", then per parameter (label, symbol, value[,
 * indicator]) up to a null label: "label {{{2", the symbol lines, "}}}2";
 * then "}}}1". */
void qved_logParmValues(QVLogger *l, const QVChar *method, ...);
/* "name:{type=...,qvtstype=...,colsize=...,indflag=...,seen=...}" into the
 * buffer, cut with "..." when it does not fit; always NUL-terminated. */
QVChar *TextualizeSymbol(QVChar *buf, size_t cap, const struct Sym *sym);

/* Structure dumps, at level 2. */
VEXA_EXPORT void qved_emitStructStart(QVLogger *l, const char *type, int32_t size, const void *addr);
VEXA_EXPORT void qved_emitLocn(QVLogger *l, const char *file, int32_t line);
VEXA_EXPORT void qved_emitAttr(QVLogger *l, const char *name, const QVChar *value);
VEXA_EXPORT void qved_emitAttrInt(QVLogger *l, const char *name, int32_t value);
VEXA_EXPORT void qved_emitAttrQVChar(QVLogger *l, const char *name, const QVChar *text);
VEXA_EXPORT void qved_emitStructEnd(QVLogger *l);
VEXA_EXPORT void qved_emitVEXAC_NAME(QVLogger *l, const QualifiedName *name, const char *file,
                                     int32_t line);

#ifdef __cplusplus
}
#endif
#endif
