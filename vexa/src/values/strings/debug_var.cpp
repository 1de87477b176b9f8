/*
 * debug_var.cpp - `_debvar`: a debugger variable of the current scope takes
 * its value through the string move (the scope stack itself is a base
 * service, host/run/scope.cpp).
 */
#include "host/run/scope.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "values/strings/string_runtime.h"

#include <cstring>

extern "C" {

void qved_debvar(VEXA_INT *vexa, VEXAC_EXEC *gcb, const QVChar *name, int namelen,
                 const VEXAC_CHARSTRING *value)
{
    VEXA_SCOPE *sc = qved_curscope(gcb);
    if (!sc || !name || namelen < 0)
        return;
    for (VEXA_DEBVAR *v = sc->debvars; v; v = v->next) {
        if (v->name->length == namelen &&
            std::memcmp(v->name->text, name, size_t(namelen) * sizeof(QVChar)) == 0)
            qved_cstrmov(gcb, vexa, value, &v->value);
    }
}

} // extern "C"
