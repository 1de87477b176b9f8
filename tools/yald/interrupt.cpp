#include "interrupt.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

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

bool coreDumpsAllowed()
{
    struct rlimit core;
    return getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0;
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
    }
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
    // A closed terminal ends the run as an interrupt does.
    sigaction(SIGHUP, &sa, nullptr);
    // SIGQUIT asks for a core of the process as it stands; only where no
    // core can be written (a core size limit of 0) is it an interrupt.
    if (!coreDumpsAllowed())
        sigaction(SIGQUIT, &sa, nullptr);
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
            signalName(sig));
    return 128 + sig;
}

} // namespace yald
