/*
 * debugger.h - the interactive debugger: the stop point generated code
 * calls before every statement when the instance has a debug control
 * block, and the commands a client sends on the block's command channel.
 *
 * Protocol (8-bit text; names and values in UTF-8):
 *   commands   break N | clear N | exit | resume | stack | step | suspend |
 *              var F L NAME (F the frame, L the name's byte length), one a
 *              line of at most VEXA_DEBUG_COMMAND_MAX bytes
 *   replies    "ok\n", the stack listing (names as their byte length and
 *              their bytes), one value line or "<missing>\n", "<no line>\n"
 *              for a break or clear whose line cannot be taken, "<too
 *              long>\n" for a longer line (none of it runs), on the command
 *              channel
 *   events     "suspend step\n", "suspend breakpoint N\n", "suspend client\n",
 *              "resume step\n", "resume client\n", "terminate\n", on the
 *              event channel
 */
#ifndef VEXA_RUNTIME_DEBUGGER_H
#define VEXA_RUNTIME_DEBUGGER_H

#include "core/vexa_int.h"
#include "core/vexac_exec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes taken from the command channel at a time: the longest command
 * line, its newline included. */
#define VEXA_DEBUG_COMMAND_MAX 1024
/* The highest line a breakpoint may name. */
#define VEXA_DEBUG_LINE_MAX 10000000

/* `_debug`: called before each statement with its line (0 or less: a call
 * that is not a statement, as at a method's entry).  Decides whether the
 * program stops here, and takes one waiting command. */
void qved_debug(VEXAC_EXEC *gcb, void *instance, int line);
/* The stop: the stop event, the command loop while suspended, the resume
 * event. */
void qved_debug_main(VEXAC_EXEC *gcb, VEXA_INT *instance, int line);
/* One command of n bytes; a command not recognised is ignored. */
void DebugCommand(VEXAC_EXEC *gcb, VEXA_INT *instance, const char *bytes, int n, int line);

/* The decimal number at bytes[*at..n) of a command, ended by the first
 * other byte; *at moves past it.  0 without a digit or above limit. */
int qved_debugNumber(const char *bytes, int n, int *at, int64_t limit, int64_t *out);

/* The replies of stack and var (debug_frames.cpp). */
void qved_debugStack(VEXAC_EXEC *gcb, VEXA_INT *instance, int line);
void qved_debugVar(VEXAC_EXEC *gcb, VEXA_INT *instance, const char *bytes, int n);

#ifdef __cplusplus
}
#endif
#endif
