// Services the front end calls whose owners are not built yet, each in the
// form that keeps the front end working meanwhile.
#include "frontend/pending_services.h"

extern "C" {

/* -- statements -- */

// No cipher extension is loaded by any instance yet: AES is unavailable,
// and callers fall back to the proprietary method.
QVStatus qvedLoadCipher(VEXA_INT * /*vexa*/, uint32_t method) { return method == 1 ? 0 : 1; }

} // extern "C"
