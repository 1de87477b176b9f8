/*
 * validate.h - the last check before C generation: labels, the program's
 * variables and output variables (the instance's extern tables), and every
 * method resolved to its C-level name with its return checks.
 */
#ifndef VEXA_SEMA_VALIDATE_H
#define VEXA_SEMA_VALIDATE_H

#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_KEEP_AND_DROP      0x817ff24du /* (name length, name) */
#define VEXA_MSG_TABLE_REFUSED      0x817ff30au
#define VEXA_MSG_LABEL_UNDEFINED    0x817ff391u /* (name length, name) */
#define VEXA_MSG_GOTO_INTO_DO       0x817ff39bu /* (line, name length, name) */
#define VEXA_MSG_LABEL_DONE         0x817ff341u /* (name length, name) */
#define VEXA_MSG_RESERVED_TWICE     0x817ff2b5u /* (name length, name) */
#define VEXA_MSG_RESERVED_SIGNATURE 0x817ff2b6u /* (name length, name) */
#define VEXA_MSG_METHOD_NAME_USED   0x817ff343u /* (name length, name, symbol kind) */
#define VEXA_MSG_CTOR_RETURN_VALUE  0x817ff2ffu /* (name length, name) */
#define VEXA_MSG_NO_RETURN_VALUE    0x817ff2fdu /* (name length, name) */
#define VEXA_MSG_VARIABLE_TOO_LARGE 0x817ff3f8u /* (name length, name, bytes, limit) */
#define VEXA_MSG_VALUE_TOO_LARGE    0x817ff3fdu /* (bytes, limit) */
#define VEXA_MSG_PROGRAM_TOO_LARGE  0x817ff3feu /* (limit, name length, name) */

/* 1 when a variable, a value or the global variables together need more
 * storage than the generated code can hold (each reported, SEMERR set). */
int qved_checkStorageSizes(comp *c);
/* 0 to go on to C generation, 4 to stop (errors were reported). */
QVStatus qved_finishValidation(comp *c);
/* 1 when a label error was reported. */
int qved_checkLabels(comp *c);
/* 1 when a method error was found.  Each definition's MethodRec.sym2 then
 * holds its C-level symbol: "_<name>_<n>" for the n-th definition in the
 * overload chain (a further "_<k>" only if that name is taken), so no two
 * methods or overloads share one C name; the reserved interface methods
 * keep their own symbol. */
int qved_resolveMethods(comp *c);

/* Applies the caller's keep list text: comp gets KEEP and every variable
 * named (blanks or commas between names) gets KEEP. */
void qved_applyKeepList(comp *c, const QVChar *text, int64_t len);

/* The key of a symbol in the extern tables: its serial among the program's
 * variables (1-based), or 0 when it is none of them. */
uint32_t qved_symSerial(const comp *c, const Sym *sym);

#ifdef __cplusplus
}
#endif
#endif
