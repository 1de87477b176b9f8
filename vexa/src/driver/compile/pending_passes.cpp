// The passes after the parse that are not built yet.  Each one reports that
// it is not available and fails the program it is asked to compile.
#include "driver/compile/pending_passes.h"

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "host/host.h"

extern "C" {

QVStatus vexa1b(void *, QVString **text)
{
    if (text)
        *text = nullptr;
    return 2;
}

} // extern "C"
