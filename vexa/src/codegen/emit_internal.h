/*
 * emit_internal.h - the pieces of the text emitter that its directives
 * share: one function per symbol form.
 */
#ifndef VEXA_CODEGEN_EMIT_INTERNAL_H
#define VEXA_CODEGEN_EMIT_INTERNAL_H

#include "codegen/emit.h"

#ifdef __cplusplus
extern "C" {
#endif

void qved_genLineEnd(comp *c);           /* a newline of a format */
void qved_genRawName(comp *c, Sym *s);   /* %R */
void qved_genCName(comp *c, Sym *s);     /* %N */
void qved_genValue(comp *c, Sym *s);     /* %V */
void qved_genArgument(comp *c, Sym *s);  /* %A */
void qved_genDoubleForm(comp *c, Sym *s); /* %F */

#ifdef __cplusplus
}
#endif
#endif
