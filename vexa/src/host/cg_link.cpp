/*
 * Fetches the code generator's operation table by name through the extension's own Interface call
 * and creates sessions from it, passing null on.
 */
#include "host/cg_link.h"

extern "C" {

const QVCGOps *qved_cgOps(QVExtension *qvcg)
{
    if (!qvcg) return nullptr;
    static const QVChar name[] = {'Q', 'V', 'C', 'G'};
    return static_cast<const QVCGOps *>(qvcg->ops->Interface(qvcg, name, 4, nullptr));
}

QVCGSession *qved_cgSessionCreate(QVExtension *qvcg)
{
    const QVCGOps *ops = qved_cgOps(qvcg);
    return ops ? ops->CreateSession(qvcg, 0) : nullptr;
}

} // extern "C"
