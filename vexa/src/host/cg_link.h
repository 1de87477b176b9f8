/*
 * cg_link.h - reaching the code generator extension qvcg that the instance
 * loaded: its operation table and a new session.
 */
#ifndef VEXA_HOST_CG_LINK_H
#define VEXA_HOST_CG_LINK_H

#include <qvkernel/runtime/qvcg.h>

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The operation table of the loaded extension, or null. */
const QVCGOps *qved_cgOps(QVExtension *qvcg);
/* A new session, or null (no extension, no table, out of memory). */
QVCGSession *qved_cgSessionCreate(QVExtension *qvcg);

#ifdef __cplusplus
}
#endif
#endif
