// Binding entries: the kernel calls them by name right after loading the
// library and hands over its handle table, the only way vexa reaches it.
#include "host/host.h"

extern "C" {

QVHandle *Exported_QVHandle = nullptr;

QVStatus qvextent(QVHandle *h)
{
    // The table stays for the life of the process: a null never replaces it.
    if (h != nullptr)
        __atomic_store_n(&Exported_QVHandle, h, __ATOMIC_RELEASE);
    return QV_OK;
}

QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor)
{
    if (major != nullptr)
        *major = VEXA_INTERFACE_MAJOR;
    if (minor != nullptr)
        *minor = VEXA_INTERFACE_MINOR;
    return qvextent(h);
}

} // extern "C"
