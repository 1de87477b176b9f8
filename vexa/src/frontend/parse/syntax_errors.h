/*
 * syntax_errors.h - reporting syntax errors: what the parser expected,
 * what it found and where, by message code.
 */
#ifndef VEXA_FRONTEND_SYNTAX_ERRORS_H
#define VEXA_FRONTEND_SYNTAX_ERRORS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_SYNTAX_EXPECTED_MANY 0x817ff32du /* (found, expected) */
#define VEXA_MSG_SYNTAX_EXPECTED_ONE  0x817ff32eu /* (found, expected) */
#define VEXA_MSG_SYNTAX_AT            0x817ff32cu /* (line, context, token, char, rest) */
#define VEXA_MSG_SYNTAX_AT_END        0x817ff32bu
#define VEXA_MSG_SYNTAX_BAD_IDENT     0x817ff329u
#define VEXA_MSG_SYNTAX_TEXT_FAILED   0x817ff32au
#define VEXA_MSG_COMPILE_NOMEM        0x803fc002u

/* Group codes: when a state expects one of these, only they are listed. */
#define VEXA_ERRNUM_CONSTANTS   0x817ff019u
#define VEXA_ERRNUM_EXPRESSIONS 0x817ff028u
#define VEXA_ERRNUM_NAMES       0x817ff032u

/* The syntax error in a state of action base base on the look-ahead of the
 * given code and symbol; silent while NOSYNERR is set. */
void vexa_yyerror2(comp *c, int32_t base, int32_t token, int32_t sym);
/* An operator's symbol where a name is needed: "found 'TEXT' where a name
 * was expected" and the line around the current token; SYNERR. */
void vexa_yyerrorNotAName(comp *c, const QVChar *text);
/* The engine's own errors ("parse error", "parser stack overflow"). */
void yyerror(comp *c, const char *text);
/* Message code of a grammar symbol name, also without its prefix; 0. */
uint32_t getErrCode(comp *c, const char *name);
/* One piece of the error trace (8-bit printf format). */
void error_log4orv(comp *c, const char *fmt, ...);
/* The text of the current token (empty at end of input). */
const QVChar *qved_currentTokenText(comp *c, int32_t *len);

#ifdef __cplusplus
}
#endif
#endif
