// The arithmetic-exception guard of constant folding: a trap raised while
// the compiler computes a literal ends that one operation, not the process.
#include "sema/fold/fold.h"

#include <csetjmp>

#include "core/vexa_int.h"
#include "host/host.h"

namespace {

// The guarded operation's own recovery point, so that the compile's unwind
// point stays armed underneath it.
struct FoldGuard {
    sigjmp_buf recovery;
};

} // namespace

extern "C" {

QVStatus FPExceptionHandler(QVTask *, void *parm, int32_t kind)
{
    if (kind == QVEXC_INTERRUPT || kind == QVEXC_TERMINATE)
        return QVEXC_PASS;
    siglongjmp(static_cast<FoldGuard *>(parm)->recovery, 1);
}

int qved_foldGuarded(comp *, void (*fn)(void *), void *parm)
{
    FoldGuard guard;
    Exported_QVHandle->SetExceptionHandler(FPExceptionHandler, &guard);
    if (sigsetjmp(guard.recovery, 1) != 0) {
        Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
        return 0;
    }
    fn(parm);
    Exported_QVHandle->SetExceptionHandler(nullptr, nullptr);
    return 1;
}

} // extern "C"
