/*
 * quiet_compile.h - the message callback of a clone that compiles a thread
 * or package text this run's compile has already checked: its warnings,
 * notes and the errors that did not stop it were reported then, so only
 * the other errors (and the notes that only this compile can give) reach
 * the caller.
 */
#ifndef VEXA_DRIVER_QUIET_COMPILE_H
#define VEXA_DRIVER_QUIET_COMPILE_H

#include "core/vexa_int.h"

/* The caller's callback, kept while the clone compiles quietly. */
struct QuietCompile {
    VexaErrorMsgFP fp;
    void *h;
};

/* Gives the clone the quiet callback over its own, kept in *quiet (which
 * must live until qved_quietCompileEnd). */
void qved_quietCompileBegin(VEXA_INT *clone, QuietCompile *quiet);
/* Gives the clone, and the instances its compile cloned for the packages it
 * loaded (they run after the compile's frame is gone), the caller's
 * callback back. */
void qved_quietCompileEnd(VEXA_INT *clone, const QuietCompile *quiet);

#endif
