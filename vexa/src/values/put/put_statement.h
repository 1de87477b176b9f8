/*
 * put_statement.h - the PUT statement at run time: one line built from the
 * items' directive texts and their typed arguments, sent into a target
 * string, or to the PUT logger, the run's journal and an attached
 * debugger's output channel; and the two writers of debugger channels.
 *
 * A call of qved_put passes, after the instance, the execution block and the
 * target (null for an ordinary PUT), one group per item: the item's
 * directive text (QVChar), its length in QVChars (int), then the arguments
 * its directives consume in their order; a null text ends the list.  A group
 * of length 0 or less contributes nothing and has no arguments.
 *
 * Every QVChar of a text other than "%" is copied.  "%" and the character
 * after it form a directive (arguments after default promotion):
 *   %%  a "%"                        %d  int value, int indicator
 *   %l  int64 value, int indicator   %g  double (REAL), int indicator
 *   %f  double, int indicator        %o  int precision, int scale,
 *                                        decSext *, int indicator
 *   %p  QVTS_DATE_STRUCT *, int indicator
 *   %q  QVTS_TIMESTAMP_STRUCT * (time), int indicator
 *   %r  QVTS_TIMESTAMP_STRUCT *, int indicator
 *   %h  char *, int64 bytes, int encoding id (CHAR text)
 *   %s  QVChar *, int64 length       %t  VEXAC_STRING *
 *   %u  VEXAC_CHARSTRING * (binary)  %v  int length, QVChar *
 *   %x  uint8_t *, int64 bytes       %a, %b  YALDString * (strategy string)
 * Any other character after "%", and a "%" that ends the text, append
 * nothing and take no argument.  A null indicator appends nothing; a missing
 * one of %d, %l and %f appends its letter ("_", ".", "A" to "Z"); %g appends
 * nothing for every negative indicator.
 *
 * Plain C: generated code calls qved_put through its "_put" pointer.
 */
#ifndef VEXA_VALUES_PUT_STATEMENT_H
#define VEXA_VALUES_PUT_STATEMENT_H

#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The prototype generated code declares "_put" with (%s: the name). */
#define VEXA_PUT_PROTOTYPE "static void (*%s)(void *, void *, struct VEXAC_STRING *, QVChar *, int, ...)"

/* Messages of PUT and of the debugger channels. */
#define VEXA_MSG_PUT_JOURNAL_FAILED  VEXA_MSG_UNWIND /* the journal refused the line: with its status */
#define VEXA_MSG_PUT_JOURNAL_FULL    0x817ff302u /* after the above, for QV_JOURNAL_FULL */
#define VEXA_MSG_PUT_STRING_FAILED   0x817ff3d4u /* a strategy string could not be written */
#define VEXA_MSG_DEBUG_SEND_FAILED   0x817ff361u /* a debugger channel refused bytes */
/* The journal status that earns the second message. */
#define VEXA_JOURNAL_STATUS_FULL     0x803fc0c9u

/* Builds the line and sends it (see above).  Does nothing when the block
 * has no journal.  A failed journal write reports and unwinds the block with
 * status 2; a strategy string that cannot be converted is left out of the
 * line and reported once the line is out. */
void qved_put(void *instance, void *gcb, VEXAC_STRING *target, QVChar *text, int len, ...);

/* Sends number as decimal digits in UTF-8 and one newline byte on a
 * debugger channel (a QVStream).  A failed transcoding reports 0x817ff382
 * unless the block is quiet; it and a failed write unwind with status 2. */
void qved_send_num(VEXAC_EXEC *gcb, VEXA_INT *instance, void *channel, QVTSLEN number);
/* Writes the bytes through the channel's write operation; a failure
 * reports 0x817ff361 unless the block is quiet and unwinds with status 2. */
void qved_debug_send(VEXAC_EXEC *gcb, VEXA_INT *instance, void *channel, const char *bytes,
                     QVTSLEN length);

#ifdef __cplusplus
}
#endif
#endif
