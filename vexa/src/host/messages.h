/*
 * messages.h - what message output derives from a message code: its
 * SQLSTATE, the severity of that SQLSTATE and the log level of the
 * severity; and the logging of a table-services handle's diagnostic
 * records.  The qvedOutput family itself is declared in host.h.
 */
#ifndef VEXA_HOST_MESSAGES_H
#define VEXA_HOST_MESSAGES_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The SQLSTATE of a code (5 QVChars, NUL-terminated, static), or null when
 * the message has none.  The instance's error mode decides the condition
 * range; a null instance counts as error mode 0. */
const QVChar *qved_sqlstate4code(VEXA_INT *vexa, QVStatus code);

/* Severity of an SQLSTATE (null or empty counts as "00000"): "22021" is 3
 * for code 0x817ff1a7 or transcode-error mode 1; else the severity table
 * ("01998" 2, "01" 3, "02" 2, "00" 0, anything else 4). */
int32_t qved_severity4sqlstate(VEXA_INT *vexa, const QVChar *sqlstate, QVStatus code);

/* Log level of a severity: up to 2 info, 3 warning, above error. */
int32_t qved_level4severity(int32_t severity);

/* The shorter severity table exported for the host: null or empty counts
 * as "00000"; "00" 0, "01" 3, "02" 2, anything else 4. */
VEXA_EXPORT int32_t qved_sev4sqlstate(const QVChar *sqlstate);

/* Logs the diagnostic records of a table-services handle on the logger,
 * each by its severity, when the handle is of the kind given. */
void DiagRecsToLog4ORV(VEXA_INT *vexa, QVLogger *l, void *handle, int32_t kind);

#ifdef __cplusplus
}
#endif
#endif
