/*
 * string_null.cpp - null assignment to NCHAR, CHAR and binary targets in
 * both null regimes.
 */
#include <cstring>

#include "values/strings/string_instance.h"
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

/* ANSI mode, or a varying target: the value becomes null. */
template <typename Desc> bool becomesNull(const void *instance, Desc *t)
{
    if (ansiMode(instance) || !isFixed(t)) {
        t->curlen = -1;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_nulltostr(void *instance, VEXAC_STRING *target)
{
    if (!becomesNull(instance, target)) {
        target->curlen = target->maxlen;
        fillUnits<QVChar>(target->s, 0x20, target->alloclen);
    }
    return target;
}

VEXAC_CHARSTRING *qved_nulltocstr(void *instance, VEXAC_CHARSTRING *target)
{
    if (!becomesNull(instance, target)) {
        target->curlen = target->maxlen;
        qved_blankpad(nlsOf(instance), target->cei, target->s, int(target->alloclen));
    }
    return target;
}

VEXAC_CHARSTRING *qved_nulltobstr(void *instance, VEXAC_CHARSTRING *target)
{
    if (!becomesNull(instance, target)) {
        target->curlen = target->maxlen;
        if (target->maxlen > 0)
            std::memset(target->s, 0, size_t(target->maxlen));
    }
    return target;
}

} // extern "C"
