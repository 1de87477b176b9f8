/*
 * membership.cpp - IN over Double, BigInt, NCHAR and CHAR values: is x one
 * of the count items after it?  The items are scanned in order and the
 * scan stops at the first hit.
 */
#include <cstdarg>

#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"

namespace {

/* A null x matches a null item; otherwise the comparison decides, trailing
 * blanks ignored and a null item never equal. */
template <typename Desc> int inStrings(int count, Desc *x, va_list ap,
                                       int (*compare)(Desc *, Desc *, int8_t *))
{
    const bool xNull = x == nullptr || x->curlen < 0;
    int hit = 0;
    for (int i = 0; i < count && !hit; i++) {
        Desc *item = va_arg(ap, Desc *);
        const bool itemNull = item == nullptr || item->curlen < 0;
        if (xNull || itemNull) {
            hit = xNull && itemNull;
            continue;
        }
        int8_t ind = 0;
        hit = compare(x, item, &ind) == 0 && ind >= 0;
    }
    return hit;
}

} // namespace

extern "C" {

int qved_inf(int count, double x, ...)
{
    va_list ap;
    va_start(ap, x);
    int hit = 0;
    for (int i = 0; i < count && !hit; i++) {
        const double item = va_arg(ap, double);
        /* Any missing value matches any other. */
        hit = std::isnan(x) ? std::isnan(item) : !std::isnan(item) && item == x;
    }
    va_end(ap);
    return hit;
}

int qved_inbi(int count, int64_t x, int xind, ...)
{
    va_list ap;
    va_start(ap, xind);
    int hit = 0;
    for (int i = 0; i < count && !hit; i++) {
        const int64_t item = va_arg(ap, int64_t);
        const int ind = va_arg(ap, int);
        hit = xind < 0 ? ind < 0 : ind >= 0 && item == x;
    }
    va_end(ap);
    return hit;
}

int qved_inc(int count, VEXAC_STRING *x, ...)
{
    va_list ap;
    va_start(ap, x);
    const int hit = inStrings(count, x, ap, qved_strcmp);
    va_end(ap);
    return hit;
}

int qved_incc(int count, VEXAC_CHARSTRING *x, ...)
{
    va_list ap;
    va_start(ap, x);
    const int hit = inStrings(count, x, ap, qved_cstrcmp);
    va_end(ap);
    return hit;
}

} // extern "C"
