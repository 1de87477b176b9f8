// The compiler's link to the decimal runtime.
#include "values/decimal/decimal_link.h"

#include <cstring>

#include "values/decimal/decimal_runtime.h"

namespace {

QVStatus readDecimal(VEXA_INT *vexa, const QVChar *text, int64_t len,
                     uint8_t out[VEXA_DECIMAL_BYTES], int32_t *digits)
{
    decSext value;
    std::memset(&value, 0, sizeof value);
    int8_t ind = 0;
    qved_qvchartodecsext(vexa, nullptr, text, (QVTSLEN)len, &value, &ind);
    if (ind < 0) // null: the text is no decimal
        return QV_INVALID;
    std::memcpy(out, value.b, VEXA_DECIMAL_BYTES);
    *digits = qved_decsextdigits(vexa, &value);
    return 0;
}

} // namespace

extern "C" {

VexaDecimalLink qved_decimalLink = {qved_EnableDecimal, readDecimal};

QVStatus qved_compileEnableDecimal(VEXA_INT *vexa)
{
    return qved_decimalLink.enable ? qved_decimalLink.enable(vexa) : QV_NOTSUP;
}

} // extern "C"
