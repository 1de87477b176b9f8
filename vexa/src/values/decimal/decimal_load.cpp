/*
 * decimal_load.cpp - the instance's decimal support: loading the host
 * decimal extension on first use, contexts, teardown, and the digit count
 * the compiler asks for decimal literals.
 */
#include "values/decimal/decimal_internal.h"
#include "values/strings/string_runtime.h"

using namespace vexa::decimal;

namespace {

// Attaches decimal support to an instance and tears it down again. Loading runs in a fixed order:
// allocate the record, load the extension, create its object, fetch the operation tables, test the
// byte order, and only then set the record's extension field. The other entries take that field as
// the sign that the tables can be used, so it must not be set earlier.
constexpr int32_t kDecimalTextCei = 62; /* encoding of decimal CHAR text */

// The length counts the characters of text without a terminator, such as 14 for LoadDecimalExt,
// and must change with the text.
QVStatus reportLoad(VEXA_INT *inst, const QVChar *text, int32_t len) {
    qvedOutputErr(inst, VEXA_MSG_DEC_LOAD, len, text);
    return VEXA_GENERIC;
}

} // namespace

extern "C" QVStatus qved_EnableDecimal(VEXA_INT *inst) {
    // The flag has to be set first, because the loader returns at once without it.
    inst->flags |= VEXA_INT_DECIMAL;
    return qved_LoadDecimalExt(inst);
}

extern "C" QVStatus qved_LoadDecimalExt(VEXA_INT *inst) {
    // An attached record also ends the call, so loading is not tried again after a failure; ready
    // tells whether an extension is there.
    if (!(inst->flags & VEXA_INT_DECIMAL) || inst->decimalExt) return 0;
    DecimalExt *dx = nullptr;
    if (inst->pool) dx = static_cast<DecimalExt *>(inst->pool->ops->Alloc(inst->pool, sizeof *dx, QVM_ZERO));
    if (!dx) {
        qvedOutputErr(inst, QV_NOMEM);
        return VEXA_MSG_NOMEM;
    }
    // The record is zero-filled and attached before loading, so after a failure below its
    // extension is still null and decimal operations give null results.
    inst->decimalExt = dx;

    const QVChar *loadText = VEXA_QV("LoadDecimalExt");
    QVHandle *h = Exported_QVHandle;
    QVJournal *jnl = inst->diagJnl;
    QVExtension *ext = h && h->ExtLoad ? h->ExtLoad(VEXA_QV("qvdecnm"), 7, jnl) : nullptr;
    if (!ext) return reportLoad(inst, loadText, 14);
    auto create = reinterpret_cast<QVDecnmCreateFn>(
        ext->ops->Interface(ext, VEXA_QV(QVDECNM_INTERFACE), 7, jnl));
    QVDecnm *obj = create ? create(ext, jnl) : nullptr;
    if (!obj) {
        // No object exists yet, so the extension itself is released; from here on a failure
        // destroys the object instead.
        ext->ops->Destroy(ext);
        return reportLoad(inst, loadText, 14);
    }
    dx->contextOps = obj->ops->ContextOps(obj);
    dx->numberOps = obj->ops->NumberOps(obj);
    dx->contextOps->Init(&dx->defaultContext, QVDEC_KIND192);

    int32_t order = dx->contextOps->ByteOrderTest(1);
    if (order != 0) { /* the record stays, without an extension */
        obj->ops->Destroy(obj);
        // Both tables came from the object just destroyed, so the pointers must not outlive it.
        dx->contextOps = nullptr;
        dx->numberOps = nullptr;
        reportLoad(inst, VEXA_QV("LoadDecimalExt Endian Test Failed"), 33);
        if (order == 1)
            reportLoad(inst, VEXA_QV("LITTLE ENDIAN"), 13);
        else
            reportLoad(inst, VEXA_QV("BIG ENDIAN"), 10);
        return VEXA_GENERIC;
    }
    dx->extension = obj;
    QVDec192 one;
    dx->numberOps->FromInt32(&one, 1);
    store(&dx->one, one);
    dx->blank = qved_blankchar(inst->nls, kDecimalTextCei);
    return 0;
}

extern "C" QVStatus qved_InitDecContext(VEXA_INT *inst, QVDecContext *context) {
    DecimalExt *dx = inst ? inst->decimalExt : nullptr;
    // Without the extension the context is left untouched and the call still succeeds; contextOf
    // initialises a block's zero-filled context later.
    if (dx && dx->extension) dx->contextOps->Init(context, QVDEC_KIND192);
    return 0;
}

extern "C" QVStatus qved_DestroyDecimalExt(VEXA_INT *inst) {
    DecimalExt *dx = inst ? inst->decimalExt : nullptr;
    if (dx && dx->extension) {
        dx->extension->ops->Destroy(dx->extension);
        // Nulling the field makes ready fail from now on and a second teardown do nothing. The
        // record itself is not freed here.
        dx->extension = nullptr;
    }
    return 0;
}

extern "C" int32_t qved_decsextdigits(VEXA_INT *inst, const decSext *value) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 0;
    QVDec192 v = load(value);
    return dx->numberOps->Digits(&v);
}
