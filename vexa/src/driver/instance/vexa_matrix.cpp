// The matrix environment: the qvmatrix extension, its handle and a child
// instance that holds the matrix_factory package.
#include "driver/instance/vexa.h"

#include <string.h>

#include <qvkernel/runtime/qvmatrix.h>

#include "core/parm_flags.h"
#include "host/extload.h"
#include "host/log/log.h"

namespace {

constexpr QVStatus kNotAvailable = 2;

const char kFactoryPackage[] =
    "package matrix_factory/overwrite=yes;  method create(int r, int c) returns package matrix;    "
    "return _new_ [this] matrix(r, c);  end;endpackage;";

QVMatrix *matrixOf(QVExtension *e)
{
    static const QVChar kIface[] = {'Q', 'V', 'M', 'A', 'T', 'R', 'I', 'X'};
    return e != nullptr ? static_cast<QVMatrix *>(e->ops->Interface(e, kIface, 8, nullptr)) : nullptr;
}

} // namespace

extern "C" {

QVStatus vexaCreateMatrixEnv(VEXA_INT *v)
{
    // 1 - 2. The extension and its handle; the instance owns them from here.
    v->stateWord |= VEXA_STATE_MATRIX_ENV;
    static const QVChar kName[] = {'q', 'v', 'm', 'a', 't', 'r', 'i', 'x'};
    v->matrixExt = qved_qvExtLoad(kName, 8, nullptr, QVMATRIX_MAJOR, QVMATRIX_MINOR, QVMATRIX_REVISION,
                                  v->ext->loggers[VEXA_LOG_VERSION]);
    QVMatrix *m = matrixOf(v->matrixExt);
    if (m == nullptr)
        return kNotAvailable;
    v->matrixHandle = m->ops->Handle(m, 1);
    if (v->matrixHandle == nullptr)
        return kNotAvailable;
    // 3 - 4. A child instance with this instance's parameters.
    VEXA_PARMS parms;
    memset(&parms, 0, sizeof parms);
    extractParms(&parms, v);
    parms.flags |= VEXA_PFB_MASK(VEXA_PFB_TABLE_NOMSG);
    parms.errorMode = 1;
    VEXA_INT *child = qved_allocInstance(v->ext);
    if (child == nullptr)
        return kNotAvailable;
    if (VexaInit(child, v->ext, &parms, v->diagJnl, nullptr) != 0) {
        qved_freeInstance(v->ext, child);
        return kNotAvailable;
    }
    // 5. The child shares the extension, the handle and the first compile.
    v->matrixChild = child;
    child->matrixChild = child;
    child->matrixExt = v->matrixExt;
    child->matrixHandle = v->matrixHandle;
    child->firstComp = v->firstComp;
    // 6 - 7. The factory package.
    QVStatus rc = child->iface.compileString(child, kFactoryPackage, (int32_t)(sizeof kFactoryPackage - 1));
    if (rc != 0) {
        child->matrixExt = nullptr; // the instance's, not the child's
        child->matrixHandle = nullptr;
        child->matrixChild = nullptr;
        vexaDestroy(child);
        v->matrixChild = nullptr;
        return rc;
    }
    v->matrixEnv = child;
    return 0;
}

// Teardown of an owned environment (from VexaDestroyMembers).
void qved_destroyMatrixEnv(VEXA_INT *v)
{
    VEXA_INT *child = v->matrixChild;
    if (child != nullptr && child != v) {
        child->matrixExt = nullptr;
        child->matrixHandle = nullptr;
        child->matrixChild = nullptr;
        vexaDestroy(child);
    }
    v->matrixChild = nullptr;
    v->matrixEnv = nullptr;
    QVMatrix *m = matrixOf(v->matrixExt);
    if (m != nullptr && v->matrixHandle != nullptr)
        m->ops->ReleaseHandle(m, v->matrixHandle);
    v->matrixHandle = nullptr;
    if (v->matrixExt != nullptr)
        v->matrixExt->ops->Destroy(v->matrixExt);
    v->matrixExt = nullptr;
}

} // extern "C"
