/*
 * prelude.h - what every generated unit carries before the program's own
 * code: the macro prelude, the typedef prelude, the shared struct layouts,
 * the declarations of the runtime entries and the unit's static helpers.
 *
 * Each writer returns 1 when a program variable carries one of the names
 * it defines (reported with VEXA_MSG_NAME_CLASH; the driver then ends the
 * generation with result 4), else 0.  Each writes its whole text even
 * after a clash.
 */
#ifndef VEXA_CODEGEN_PRELUDE_H
#define VEXA_CODEGEN_PRELUDE_H

#include <qvkernel/runtime/qvcg.h>

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The layout of one shared struct handed to the define-struct operation,
 * and one row of it (a field at the runtime's offset); a struct's rows are
 * the constant table named after it with the suffix _def. */
typedef QVCGStructDef StructDef;
typedef QVCGFieldDef FieldDef;

#define VEXA_MSG_NAME_CLASH 0x817ff343u /* (length, name) a variable carries a name of the unit */

/* 1 when a variable, temporary or pointer symbol of the program is named
 * name (QVChar text; length 0 or less: up to the NUL), reported once;
 * symbols of other kinds do not count. */
int32_t CheckDec(comp *c, const QVChar *name, int32_t length);
/* The same for an ASCII name. */
int32_t qved_checkDecAscii(comp *c, const char *name);

/* Facts of the program that decide what the unit carries: it calls host
 * function-library functions; it uses formats. */
int32_t qved_unitCallsFnclib(comp *c);
int32_t qved_unitUsesFormats(comp *c);

int32_t qved_defineMacros(comp *c);
int32_t qved_defineTypedefs(comp *c);
int32_t qved_defineStructs(comp *c);
int32_t qved_defineFunctions(comp *c);

/* The shared layouts in the order they are defined (25); the rows of the
 * three records the runtime lays out itself are filled in place, so the
 * answer is valid until the next call on the same thread. */
const StructDef *qved_sharedStructs(int32_t *count);

/* Declarations of the runtime entries, registered in the linkage table. */
void qved_declareDriverEntries1(comp *c);
void qved_declareDriverEntries2(comp *c);
void vexal_defineExterns(comp *c);

/* One row of the entry catalogue. */
typedef struct VexaEntryDecl {
    const char *name;      /* the generated-code name */
    void (*address)(void); /* the implementing function (or its stand-in) */
    const char *prototype; /* declares a static pointer; "%s" where the name goes */
} VexaEntryDecl;

/* The catalogue's groups, for the unit writers and their tests. */
enum {
    VEXA_ENTRIES_DRIVER1, VEXA_ENTRIES_LANG1, VEXA_ENTRIES_PACKAGE, VEXA_ENTRIES_FNCLIB,
    VEXA_ENTRIES_DECIMAL, VEXA_ENTRIES_DRIVER2, VEXA_ENTRY_GROUPS
};
const VexaEntryDecl *qved_entryGroup(int32_t group, int32_t *count);

#ifdef __cplusplus
}
#endif
#endif
