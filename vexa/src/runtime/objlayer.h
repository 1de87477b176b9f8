/*
 * objlayer.h - the exported entries of the object layer, which a native
 * package extension builds its extension object and package instances
 * from (records in core/objlayer.h).
 */
#ifndef VEXA_RUNTIME_OBJLAYER_H
#define VEXA_RUNTIME_OBJLAYER_H

#include "core/base.h"
#include "core/objlayer.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define YALD_MSG_NOTE        0x817ff132u /* (name word, id) */
#define YALD_MSG_NOTE_TEXT   0x817ff133u /* (text) */
#define YALD_MSG_WARN        0x817ff197u /* (name word, id) */
#define YALD_MSG_WARN_TEXT   0x817ff198u /* (text) */
#define YALD_MSG_ERROR       0x817ff377u /* (name word, id) */
#define YALD_MSG_ERROR_TEXT  0x817ff378u /* (text) */
#define YALD_MSG_NO_INSTANCE 0x817ff37bu /* (name word) */

/* The extension object in a pool of its own, or null (nothing reported). */
VEXA_EXPORT YaldExt *yaldExtCreate(YaldObjParms *info, const YaldMethodDesc *methods,
                                   YaldCreateInstanceFn create);
/* 0, or -1 when memory ran out. */
VEXA_EXPORT int yaldExtPopulate(YaldExt *ext, const YaldMethodDesc *methods);
VEXA_EXPORT YaldMethodNode *getMethods(YaldExt *ext);
/* 0 tags added; 1 the major word, 2 the minor word is tagged already. */
VEXA_EXPORT int yaldAddVersionMask(uint64_t *major, uint64_t *minor);
/* 0 both tags present; 1 the major tag, 2 the minor tag is wrong. */
VEXA_EXPORT int yaldCheckVersionMask(uint64_t major, uint64_t minor, uint64_t revision);
/* A package instance in a pool of its own; unwinds the parent block when
 * it cannot be made. */
VEXA_EXPORT YaldObj *yaldObjCreate(YaldExt *ext, YaldObjParms *parms);
VEXA_EXPORT int yaldObjDestroy(YaldObj *obj);
VEXA_EXPORT int yaldObjNote(YaldObj *obj, int id, ...);
VEXA_EXPORT int yaldObjWarn(YaldObj *obj, int id, ...);
VEXA_EXPORT int yaldObjError(YaldObj *obj, int id, ...);
/* Reports, then unwinds the parent block with the id (an id of 0 unwinds
 * with VEXA_GENERIC: a fatal report is never a success). */
VEXA_EXPORT void yaldObjFatal(YaldObj *obj, int id, ...);
VEXA_EXPORT int yald_diagV(YaldObj *obj, int code, int id, va_list args);
/* A descriptor over a copy of length bytes (with asPointer: of the pointer
 * value data itself, at most its size), terminated one unit past them. */
VEXA_EXPORT VEXAC_CHARSTRING *yald_rewrap(YaldObj *obj, void *context, const void *data, int64_t length,
                                          int asPointer);
/* The text (terminated where the allocation has room), the pointer stored
 * in it (asPointer), or null for a null or empty descriptor. */
VEXA_EXPORT void *yald_unwrap(YaldObj *obj, VEXAC_CHARSTRING *s, int asPointer);
VEXA_EXPORT int yald_ansimode(YaldObj *obj);

#ifdef __cplusplus
}
#endif
#endif
