/*
 * scanner.h - the scanner: tokens of a QVChar source text for the parser.
 *
 * The text is scanned in place and never written past its length; the only
 * change to it is that line breaks between tokens become blanks, so that
 * error context taken back to a line start stays on one line.
 */
#ifndef VEXA_FRONTEND_SCANNER_H
#define VEXA_FRONTEND_SCANNER_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest identifier kept whole; a longer one is reported and cut to it. */
#define VEXA_IDENT_MAX 256
#define VEXA_LITBUF_FIRST 128
#define VEXA_SCANBUF_DEFAULT 16384

/* The next token; *value receives its value (a compile-pool text, the
 * keyword's spelling, a Scalar expression for date and time literals, or
 * null).  0 at the end of the text. */
int32_t yylex(void **value, comp *c);
int32_t base_yylex(void **value, comp *c);

/* Scans text[0..len); comp's parse state must exist. */
void scanner_init(comp *c, QVChar *text, int64_t len);
void scanner_finish(comp *c);

/* Buffers over a text of size characters (no terminator needed), or with
 * storage of their own; from the parse state's pool. */
ScanBuffer *yy_scan_buffer(comp *c, QVChar *text, int64_t size);
ScanBuffer *yy_create_buffer(comp *c, int64_t size);
void yy_delete_buffer(comp *c, ScanBuffer *b);
void yy_flush_buffer(comp *c, ScanBuffer *b);
void yy_switch_to_buffer(comp *c, ScanBuffer *b);
/* Back to the buffer's start (all of a text buffer scannable again). */
void yy_init_buffer(comp *c, ScanBuffer *b);
/* The scan position from the current buffer. */
void yy_load_buffer_state(comp *c);
/* Scans the current buffer again from its start in the normal condition. */
void yyrestart(comp *c);

/* Appends to the literal buffer, keeping it NUL-terminated. */
void addlit(comp *c, const QVChar *text, int64_t len);
/* The control character for b, f, n, r, t; any other text is returned. */
const QVChar *unescape(const QVChar *text);
/* A quoted literal (optional prefix, quote, text, quote): its token. */
int32_t qProcess(comp *c, const QVChar *text, int64_t len, void **value, QVChar quote);

#ifdef __cplusplus
}
#endif
#endif
