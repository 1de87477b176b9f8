/*
 * decimal_cstr.cpp - decimals from and to CHAR strings, through the
 * execution block's scratch NCHAR string.
 */
#include "values/convert/convert.h"
#include "values/decimal/decimal_internal.h"

using namespace vexa::decimal;

extern "C" {

decSext *qved_cstrtodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, VEXAC_CHARSTRING *source, decSext *r,
                            int8_t *rind) {
    VEXAC_STRING *scratch = gcb ? gcb->scratch : nullptr;
    if (!source || source->curlen < 0 || !scratch) {
        *rind = kNull;
        return r;
    }
    qved_cstrtostr(gcb, inst, source, scratch);
    return qved_strtodecsext(inst, gcb, scratch, r, rind);
}

VEXAC_CHARSTRING *qved_decsexttocstr(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                     QVTSSMALLINT s, const decSext *value, int ind,
                                     VEXAC_CHARSTRING *target) {
    VEXAC_STRING *scratch = gcb ? gcb->scratch : nullptr;
    if (!scratch) {
        qved_nulltocstr(inst, target);
        return target;
    }
    qved_decsexttostr(inst, gcb, p, s, value, ind, scratch);
    qved_strtocstr(gcb, inst, scratch, target); /* a null scratch string nulls the target */
    return target;
}

} // extern "C"
