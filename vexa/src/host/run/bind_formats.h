/*
 * bind_formats.h - the run's table of the program's format records, which
 * generated code addresses as fmtarr[thread kind][thread * count + index].
 */
#ifndef VEXA_HOST_RUN_BIND_FORMATS_H
#define VEXA_HOST_RUN_BIND_FORMATS_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_FORMATS_UNBOUND 0x817ff25bu /* the formats could not be bound */

/* Binds the formats once per instance and thread kind: the main program
 * (row 0) gets the instance's own records, a thread program (row 1) one
 * entry per thread and format.  Reports and leaves the table unset when
 * the instance has no formats or the thread set's lock cannot be taken. */
void qved_bind_vexa_fmt(void *gcb, void *instance);
/* Forgets the table: its records belong to the module being released. */
void qved_releaseFormatBinding(struct VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
