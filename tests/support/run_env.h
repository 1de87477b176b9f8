// A test instance and execution block with real pools, as the run-time
// support code expects them: an instance pool, the block's own pool and
// the string factory of the "qvstring" extension.
#pragma once

#include <cstdint>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/kernel/qvstring.h>

#include "host/host.h"
#include "vexa_test_env.h"

namespace yaldtest {

// The factory of the "qvstring" extension (loaded once per process).
QVStringFactory *stringFactory();

// A named pool that is destroyed with the object; flags as the pool's
// parameters take them (QVPOOL_ONETHREAD for a compile's pools).
struct TestPool {
    explicit TestPool(const char *name = "test pool", QVFlags flags = 0);
    ~TestPool();
    TestPool(const TestPool &) = delete;
    TestPool &operator=(const TestPool &) = delete;
    uint64_t blocks() const; // live blocks
    QVPool *pool;
};

struct RunEnv {
    RunEnv();
    ~RunEnv();
    RunEnv(const RunEnv &) = delete;
    RunEnv &operator=(const RunEnv &) = delete;
    VEXA_INT *vexa() { return inst.vexa(); }
    VEXAC_EXEC *gcb() { return exec.gcb; }

    TestInstance inst;
    TestExec exec;
    TestPool instancePool{"instance pool"};
    TestPool execPool{"execution block pool"};
};

// Runs fn with the recovery point armed.  Returns the status an unwind
// landed with, or 0 when fn returned.  fn must not hold objects with
// destructors across the call that unwinds.
template <class Fn>
QVStatus runArmedAt(VexaRecovery *recovery, Fn &&fn)
{
    VexaRecovery *volatile rp = recovery;
    int rc = VEXA_RECOVERY_ARM(rp);
    if (rc == 0)
        fn();
    qved_recoveryDisarm(rp);
    return static_cast<QVStatus>(rc);
}

// The same under the execution block's recovery point.
template <class Fn>
QVStatus runArmed(VEXAC_EXEC *gcb, Fn &&fn)
{
    return runArmedAt(&gcb->recovery, static_cast<Fn &&>(fn));
}

// A lock double that counts acquisitions and releases.
struct CountingLock {
    QVLock lock;
    int acquires = 0;
    int releases = 0;
    CountingLock();
};

} // namespace yaldtest
