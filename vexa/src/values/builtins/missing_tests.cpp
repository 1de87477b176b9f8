/*
 * missing_tests.cpp - the missing and null tests of the built-in
 * functions.
 */
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"
#include "values/strings/string_instance.h"

using namespace vexa::strings;

extern "C" {

int qved_missc(VEXAC_STRING *s)
{
    if (s == nullptr || s->curlen < 0)
        return 1;
    if (ansiMode(s->vexa))
        return 0;
    for (QVTSLEN i = 0; s->s != nullptr && i < s->curlen; i++)
        if (s->s[i] != QVTEXT_BLANK)
            return 0;
    return 1;
}

int qved_misscc(VEXAC_CHARSTRING *s)
{
    if (s == nullptr || s->curlen < 0)
        return 1;
    if (ansiMode(s->vexa))
        return 0;
    /* Every byte is the encoding's blank exactly when none is left after
     * cutting trailing blanks. */
    return s->curlen == 0 || s->s == nullptr || trimmedLength(s) == 0 ? 1 : 0;
}

int qved_ismissing(int indicator) { return indicator < 0 ? 1 : 0; }

int qved_isnull(int indicator) { return indicator == QVTS_NULL_DATA ? 1 : 0; }

int qved_isnullobj(void *ref)
{
    return ref == nullptr || *static_cast<void **>(ref) == nullptr ? 1 : 0;
}

} // extern "C"
