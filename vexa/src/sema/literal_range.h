/*
 * literal_range.h - whether a numeric literal fits its type.
 */
#ifndef VEXA_SEMA_LITERAL_RANGE_H
#define VEXA_SEMA_LITERAL_RANGE_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the integer text does not parse or its magnitude exceeds
 * the maximum. */
int qved_IntOverflow(comp *c, const QVChar *text, uint64_t max);
/* Non-zero when the number's magnitude lies beyond the range of a double. */
int qved_DoubleOverflow(comp *c, const QVChar *text);
/* The same for the first len QVChars, trailing white space left out; also
 * non-zero when reading it raised an arithmetic exception. */
int DoubleOverflowlen(comp *c, const QVChar *text, int64_t len);

#ifdef __cplusplus
}
#endif
#endif
