/*
 * lex_errors.h - reporting an error the scanner found in the current token.
 */
#ifndef VEXA_FRONTEND_LEX_ERRORS_H
#define VEXA_FRONTEND_LEX_ERRORS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_IDENT_TOO_LONG   0x817ff199u
#define VEXA_MSG_SOURCE_NUL       0x817ff34fu
#define VEXA_MSG_EOF_COMMENT      0x817ff353u
#define VEXA_MSG_EOF_LONGSTRING   0x817ff356u
#define VEXA_MSG_EOF_SQL          0x817ff358u
#define VEXA_MSG_SCANNER_INTERNAL 0x817ff34cu
#define VEXA_MSG_LEX_AT_TOKEN     0x817ff330u /* (line, message, token) */
#define VEXA_MSG_LEX_AT_END       0x817ff32fu /* (message) */

/* Renders the code's text, sets SYNERR and reports it with the line and
 * the current token, or alone at the end of the input. */
void yyerror3(comp *c, QVStatus code);
/* The same with the line and the given text as the token, also when the
 * text is empty. */
void yyerror3Token(comp *c, QVStatus code, const QVChar *text, int32_t len);

#ifdef __cplusplus
}
#endif
#endif
