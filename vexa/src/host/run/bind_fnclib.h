/*
 * bind_fnclib.h - the run's prepared calls of host function-library
 * functions, which generated code addresses as
 * qvfncarr[thread kind][thread].fncpar[call site] and .xstr[0].
 */
#ifndef VEXA_HOST_RUN_BIND_FNCLIB_H
#define VEXA_HOST_RUN_BIND_FNCLIB_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_FNCLIB_UNBOUND 0x817ff25cu /* the library calls could not be prepared */

/* Prepares the call blocks once per module and thread kind: the main
 * program (row 0) uses the compile's call-site blocks, a thread program
 * (row 1) a copy per thread; every text argument points at an X_STRING of
 * its thread.  Reports and leaves the row unset when the program has no
 * call sites, memory runs out or the thread set's lock cannot be taken. */
void qved_bind_vexa_qvfnc(void *gcb, void *instance);
/* Forgets the prepared calls: they belong to the module being released. */
void qved_releaseFnclibBinding(struct VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
