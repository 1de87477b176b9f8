/*
 * build_calls.h - calls: built-in and host functions, IN tests, PUT items,
 * and methods of objects and threads.
 */
#ifndef VEXA_FRONTEND_BUILD_CALLS_H
#define VEXA_FRONTEND_BUILD_CALLS_H

#include "core/comp.h"
#include "core/program_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_FUNCTION_NAME    0x817ff390u /* (name) too long, unknown or internal */
#define VEXA_MSG_NO_OBJECT        0x817ff2cdu /* (line, object name) */
#define VEXA_MSG_NO_THREAD_METHOD 0x817ff2d1u /* (method) */
#define VEXA_MSG_METHOD_IS_CLASS  0x817ff332u /* (method) */
#define VEXA_MSG_NO_ATTRIBUTE     0x817ff2cfu /* (attribute) */
#define VEXA_MSG_NO_METHOD        0x817ff2d0u /* (method) */

/* Names longer than this (quotes counted) are no function names. */
#define VEXA_FUNCNAME_MAX 22

Expr *FunctionExpression(comp *c, const QVChar *name, ArgNode *args);
/* The same, accepting the internal functions of PUT. */
Expr *FunctionExpressionInternal(comp *c, const QVChar *name, ArgNode *args);
/* A call of "in" with the tested value and the expanded constants. */
Expr *InExpression(comp *c, Expr *tested, ConsItem *constants);
/* PUT(value, format), within LEFT and TRIM for an item written with a
 * colon. */
Expr *PutExpression(comp *c, Expr *value, Expr *format);
/* object.method(args); attribute reads pass 1 and the "get_" name. */
Expr *MethodCall(comp *c, const QVChar *object, const QVChar *method, ArgNode *args,
                 int attribute);

#ifdef __cplusplus
}
#endif
#endif
