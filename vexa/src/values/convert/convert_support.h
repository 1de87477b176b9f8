/*
 * convert_support.h - what the conversions share: the instance's number
 * service, the execution block's scratch string and storing a produced
 * text into a target without padding.  C++ only.
 */
#ifndef VEXA_VALUES_CONVERT_SUPPORT_H
#define VEXA_VALUES_CONVERT_SUPPORT_H

#include "values/convert/convert.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_units.h"

namespace vexa::convert {

/* The instance's number service; without one set, the kernel's "en_US"
 * locale when there is an NLS object, else null. */
QVNlsLocale *numberService(void *instance);

/* The block's scratch NCHAR string (made with the block). */
inline VEXAC_STRING *scratchOf(VEXAC_EXEC *gcb) { return gcb->scratch; }

/* Stores n QVChars of text with the room rule; curlen = the number stored,
 * no padding. */
inline void storeText(VEXAC_STRING *target, const QVChar *text, QVTSLEN n)
{
    const QVTSLEN stored = strings::writable(target, n);
    strings::moveUnits(target->s, text, stored);
    target->curlen = stored;
}

} // namespace vexa::convert

#endif
