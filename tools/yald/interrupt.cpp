#include "interrupt.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace yald {

namespace {

volatile int64_t gCancel = 0;
volatile sig_atomic_t gSignal = 0;

extern "C" void onInterrupt(int sig)
{
    // Only what is safe in a handler: two stores.  A second signal while
    // the run unwinds changes nothing.
    if (gSignal == 0)
        gSignal = sig;
    __atomic_store_n(&gCancel, int64_t(1), __ATOMIC_RELAXED);
}

} // namespace

void installInterruptHandlers()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait for a child process returns, so that the child
    // is told to end too.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed standard output or a file past the size limit is a write
    // that fails, which fails its statement and the run (output tables
    // left as found), not a signal that ends the process part way.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

volatile int64_t *cancelWord() { return &gCancel; }

int interruptSignal() { return int(gSignal); }

int reportInterrupt(int sig)
{
    fprintf(stderr, "yald: error: the run was interrupted by %s; it ended as a failed run ends\n",
            sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal");
    return 128 + sig;
}

} // namespace yald
