// SIGINT, SIGTERM and SIGHUP (and SIGQUIT where no core can be written)
// end a run as a failed run ends: the handler only marks
// the run's cancel word, which the running program and its readers check,
// so the run unwinds through its usual path (output tables left as found,
// files removed, the in-database child ended), and the host then exits
// with 128 + the signal's number and one line naming it.
#pragma once

#include <cstdint>

namespace yald {

// Installs the handlers; the word they set is cancelWord().
void installInterruptHandlers();
volatile int64_t *cancelWord();
// The signal that interrupted the run, 0 when none did.
int interruptSignal();
// The one line and the exit status of an interrupted run.
int reportInterrupt(int sig);

} // namespace yald
