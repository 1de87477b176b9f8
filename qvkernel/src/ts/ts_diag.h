/*
 * The diagnostics area every table-services handle carries.  The back ends
 * fill it only through these calls, so the area's implementation lives in
 * one file.
 */
#ifndef QVKERNEL_TS_DIAG_H
#define QVKERNEL_TS_DIAG_H

#include <qvkernel/tables/ts.h>

#include <cstdint>

struct TSHandle;

QVStatus tsDiagCreate(TSHandle *h);
void tsDiagDestroy(TSHandle *h);

/* Empties the area (every call on a handle starts with this). */
void tsDiagClear(TSHandle *h);

/* Adds one record: sqlstate is five ASCII characters; text is QVChar. */
void tsDiagAdd(TSHandle *h, const char *sqlstate, uint32_t native, const QVChar *text, int64_t len);
/* The same with a printf-style UTF-8 text. */
void tsDiagAddf(TSHandle *h, const char *sqlstate, uint32_t native, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* Adds a data source's note on a call that succeeded: a warning (class 01)
 * or a no-data note (class 02) keeps its state; a note of success (class
 * 00) is recorded as the general warning 01000, and so is one with the
 * state of an error class (PostgreSQL's notices keep their own, as 42P07
 * for CREATE TABLE IF NOT EXISTS of a table that exists), its own state
 * then kept at the end of its text. */
void tsDiagNote(TSHandle *h, const char *sqlstate, uint32_t native, const QVChar *text, int64_t len);
/* The same with a UTF-8 text. */
void tsDiagNoteUtf8(TSHandle *h, const char *sqlstate, const char *text);

int32_t tsDiagCount(TSHandle *h);

/* Fallback-table entries: read records and fields (the ODBC rules). */
QVStatus tsDiagGetRec(void *ctx, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text, int32_t cap,
                      int32_t *textlen);
QVStatus tsDiagGetField(void *ctx, int32_t rec, int32_t field, void *buf, int32_t buflen, int32_t *outlen);

#endif
