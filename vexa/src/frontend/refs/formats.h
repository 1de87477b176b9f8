/*
 * formats.h - format references of PUT items and format variables.
 */
#ifndef VEXA_FRONTEND_FORMATS_H
#define VEXA_FRONTEND_FORMATS_H

#include "core/comp.h"
#include "core/format_ref.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_FORMAT_UNKNOWN  0x817ff269u /* (format text) not found or unreadable */
#define VEXA_MSG_FORMAT_WIDTH    0x817ff26au /* (format text) width out of range */
#define VEXA_MSG_FORMAT_DECWIDTH 0x817ff268u /* (decimals, width) */
#define VEXA_MSG_FORMAT_DECIMALS 0x817ff267u /* (format text) decimals out of range */
#define VEXA_MSG_FORMAT_NOT_KEPT 0x817ff26bu /* (format text) not recorded for the program */

/* A format name unknown to the format service in C-source mode. */
typedef struct VexaFormatName {
    struct VexaFormatName *next;
    struct QVString *name;
} VexaFormatName;


/* The format service: the record of the named format, looked up in the
 * session locale (nlLocale) or "en_US", or null when it does not know it. */
const VexaHostFormat *qved_formatServiceFind(VEXA_INT *vexa, const QVChar *name, int64_t len,
                                             int nlLocale, QVJournal *jnl);

Expr *FormatExpression(comp *c, const QVChar *text);
Expr *FormatExpressionLen(comp *c, const QVChar *text, int64_t len);
/* The flag word of a Format expression's reference, 0 without one. */
uint32_t qved_formatFlags(const Expr *format);

#ifdef __cplusplus
}
#endif
#endif
