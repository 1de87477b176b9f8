/*
 * qualified_names.h - making, splitting, normalising, comparing and freeing
 * the one- to three-level names of tables, packages and threads.
 */
#ifndef VEXA_FRONTEND_QUALIFIED_NAMES_H
#define VEXA_FRONTEND_QUALIFIED_NAMES_H

#include "core/comp.h"
#include "core/qualified_name.h"
#include "host/symbols/symbols.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest part of a qualified name, in QVChars. */
#define VEXA_NAME_PART_MAX 256

/* A name of the parts given (each NUL-terminated, or null); null, reported
 * as a too-long name, when a part is longer than VEXA_NAME_PART_MAX.  A
 * table part alone sets only the full text. */
QualifiedName *nameCreate(comp *c, const QVChar *catalog, const QVChar *schema,
                          const QVChar *table);
/* Split at the first and second "." (quotes are not considered). */
QualifiedName *nameCreateFromString(comp *c, const QVChar *dotted);
/* The last part normalised for lookup; the full text rebuilt. */
QualifiedName *NormalizeNameAsType(comp *c, QualifiedName *name);
void FreeName(comp *c, QualifiedName *name);
/* A copy of the name and its texts from the pool. */
QualifiedName *qved_copyName(comp *c, QVPool *pool, const QualifiedName *name);
/* The last part: the table text, or the full text of a one-level name. */
const QVChar *qved_nameLast(const QualifiedName *name);

#ifdef __cplusplus
}
#endif
#endif
