/*
 * varinfo_builtins.cpp - VNAME, VTYPE, VFORMAT, VINFORMAT, VLABEL, VLENGTH
 * and VINARRAY over the variable-information record generated code builds
 * for a variable.  A null record gives a null result.
 */
#include "core/sym.h"
#include "host/identifiers/identifiers_syms.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"
#include "values/convert/convert.h"

namespace {

bool noVariable(const VEXA_VARINFO *v) { return v == nullptr || v->sym == nullptr; }

/* Text of an accessor into the target; an absent text gives an empty one. */
VEXAC_STRING *textInto(VEXAC_STRING *target, VEXA_VARINFO *v, const QVChar *(*text)(const VEXA_VARINFO *),
                       int64_t (*length)(const VEXA_VARINFO *))
{
    if (noVariable(v))
        return qved_nulltostr(target->vexa, target);
    const QVChar *t = text(v);
    qved_qvchartostr(t, t != nullptr ? length(v) : 0, target);
    return target;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_vname(VEXAC_STRING *target, VEXA_VARINFO *v)
{
    return textInto(target, v, qved_varinfo_name, qved_varinfo_namelen);
}

VEXAC_STRING *qved_vtype(VEXAC_STRING *target, VEXA_VARINFO *v)
{
    if (noVariable(v))
        return qved_nulltostr(target->vexa, target);
    const QVChar *t = qved_TypeTextSym(v->sym);
    qved_qvchartostr(t, t != nullptr ? zwStrTLen(t) : 0, target);
    return target;
}

VEXAC_STRING *qved_vformat(VEXAC_STRING *target, VEXA_VARINFO *v)
{
    return textInto(target, v, qved_varinfo_format, qved_varinfo_formatlen);
}

VEXAC_STRING *qved_vinformat(VEXAC_STRING *target, VEXA_VARINFO *v)
{
    return textInto(target, v, qved_varinfo_informat, qved_varinfo_informatlen);
}

VEXAC_STRING *qved_vlabel(VEXAC_STRING *target, VEXA_VARINFO *v)
{
    return textInto(target, v, qved_varinfo_label, qved_varinfo_labellen);
}

int64_t qved_vlength(int8_t *rind, VEXA_VARINFO *v)
{
    if (noVariable(v)) {
        *rind = QVTS_NULL_DATA;
        return 0;
    }
    *rind = QVTS_IND_DOUBLE;
    return v->sym->length;
}

int qved_vinarray(VEXA_VARINFO *v) { return !noVariable(v) && v->sym->arrays != nullptr ? 1 : 0; }

} // extern "C"
