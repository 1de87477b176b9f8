// The compiler's link to the decimal runtime.
#include "frontend/decimal_link.h"

extern "C" {

VexaDecimalLink qved_decimalLink = {nullptr, nullptr};

QVStatus qved_compileEnableDecimal(VEXA_INT *vexa)
{
    return qved_decimalLink.enable ? qved_decimalLink.enable(vexa) : QV_NOTSUP;
}

} // extern "C"
