/*
 * retain.h - RETAIN lists: retained variables and their initial values.
 */
#ifndef VEXA_FRONTEND_RETAIN_H
#define VEXA_FRONTEND_RETAIN_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_RETAIN_DASH      0x817ff2dau /* (text "-" or "(") */
#define VEXA_MSG_RETAIN_END_DASH  0x817ff2dbu /* (2) */
#define VEXA_MSG_RETAIN_NO_VAR    0x817ff2dcu /* (item kind) */
#define VEXA_MSG_NOT_GLOBAL       0x817ff24au /* attribute statement away from the global scope */

/* Reads the items in order; consumes them. */
void Retain(comp *c, RetainItem *items);

#ifdef __cplusplus
}
#endif
#endif
