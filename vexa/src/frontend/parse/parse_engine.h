/*
 * parse_engine.h - the parse driver and the table-driven LALR(1) engine.
 */
#ifndef VEXA_FRONTEND_PARSE_ENGINE_H
#define VEXA_FRONTEND_PARSE_ENGINE_H

#include <stdarg.h>

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Initial and largest number of entries of the state and value stacks. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 500000

/* Parses one source text of len QVChars (the journal is not used: messages
 * go through comp's).  0 when the engine accepted, 1 otherwise; errors that
 * recovery got past only show in comp's flags. */
int parse(comp *c, QVChar *text, int64_t len, QVJournal *journal);
/* 0 accepted, 1 aborted, 2 the stacks would outgrow YYMAXDEPTH. */
int yyparse(comp *c);
/* 1 while none of SYNERR, SEMERR and DATAERR is set: actions may run. */
int yyparseContinue(comp *c);
void __yy_memcpy(void *to, const void *from, size_t count);
/* One piece of the parser trace (8-bit printf format). */
void bison_log4orv(comp *c, const char *fmt, ...);
/* The logger of one front-end trace (or the general parse logger when the
 * instance lacks it) when it takes trace lines, else null. */
QVLogger *qved_parseTraceLogger(comp *c, int64_t logger);
/* Appends a piece to a trace's pending line, writing a record for each
 * completed line. */
void qved_parseTraceV(comp *c, QVLogger *l, LogLineBuf *line, const char *fmt, va_list ap);
/* Name of grammar symbol sym ("$" end of input, "$undefined." unknown). */
const char *zq_symbolName(int32_t sym);

#ifdef __cplusplus
}
#endif
#endif
