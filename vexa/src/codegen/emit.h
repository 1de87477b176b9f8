/*
 * emit.h - the writer of generated C text (GenByFormat) and the naming
 * rules every generator follows: how a symbol, its value, its indicator and
 * its C type are written.
 *
 * GenByFormat builds the current line in comp's line buffer; each finished
 * line goes to the code generator session (add text, flag 1) and, at level
 * 2, to the code-generation logger.  QVChar text is transcoded to UTF-8.
 */
#ifndef VEXA_CODEGEN_EMIT_H
#define VEXA_CODEGEN_EMIT_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the emitter. */
#define VEXA_MSG_TRANSCODE 0x817ff382u /* generated text could not be transcoded */

/* Prepares comp's emitter for one unit written into the session: the
 * transcoder (QVChar to UTF-8) when comp has none, the transcode buffer,
 * and the unit's mark in the runtime linkage table. */
void qved_emitInit(comp *c, struct QVCGSession *session);

void GenByFormat(comp *c, const char *format, ...);
/* A symbol's name as the unit writes it (%R of a variable): a symbol of
 * the compiler's own as it is, a program's name encoded
 * (qved_encodeNameForCompiler); out holds VEXA_ENCODED_NAME_SIZE(namelen). */
char *qved_encodeSymbolName(char *out, const Sym *s);
void GenByFormatV(comp *c, const char *format, va_list ap);
/* Appends bytes to the line buffer (indentation first under CDUMP). */
void qved_genCode(comp *c, int32_t length, const char *text);
/* NUL-terminated UTF-8 of the text in comp's transcode buffer, valid until
 * the next call. */
const char *qved_transcode(comp *c, const QVChar *text, int32_t length);

/* Naming. */
void qved_genType(comp *c, uint32_t type, uint32_t kind);
const char *qved_opAsText(uint32_t op);
void qved_genIndName(comp *c, Sym *s, int storage);
const char *EncodeMissingIndicator(QVChar letter);
int symIsaByref(const Sym *s);
void qved_genPrecisionName(comp *c, Sym *s);
void qved_genScaleName(comp *c, Sym *s);
void qved_genNumelemName(comp *c, Sym *s);
void qved_genSymPrecisionScale(comp *c, Sym *s);
void qved_genPrecisionScale(comp *c, Expr *e);
const char *FormatForType(uint32_t type);
/* The byte size of a present value of the type (also its present
 * indicator), or -1 when the type has none. */
int32_t qved_typeByteSize(uint32_t type);

/* Program text inside the unit's literals and comments, escaped so that no
 * text can change the generated C: a complete literal ("..." or, wide,
 * QVTEXT("...")), and comment text (only letters, digits and harmless
 * punctuation; anything else becomes '_'). */
void qved_genCString(comp *c, const QVChar *text, int32_t length, int wide);
void qved_genCommentText(comp *c, const QVChar *text, int32_t length);

/* The expression writer (%E). */
void GenExpr(comp *c, Expr *e);

#ifdef __cplusplus
}
#endif
#endif
