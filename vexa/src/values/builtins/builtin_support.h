/*
 * builtin_support.h - what the built-in functions share: numeric arguments
 * that arrive as doubles, the ordinary missing result, the report of an
 * invalid numeric argument and the null-or-empty rule of string results.
 * C++ only (leaf code, nothing with a destructor).
 */
#ifndef VEXA_VALUES_BUILTIN_SUPPORT_H
#define VEXA_VALUES_BUILTIN_SUPPORT_H

#include <cmath>
#include <cstdint>

#include "host/host.h"
#include "host/text/qvtext.h"
#include "values/strings/string_units.h"

namespace vexa::builtins {

/* A NaN position, length or count (argument number, function name as
 * QVChar text). */
constexpr QVStatus kMsgBadNumericArg = 0x817ff1a3u;

/* The ordinary missing double. */
inline double missingValue() { return zwMissVal('.'); }

/* A double truncated toward zero to int; values beyond int saturate, so
 * that a huge count or position never wraps. */
inline int64_t truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int64_t(v);
}

inline void reportBadArg(const void *vexa, int argument, const QVChar *function)
{
    if (vexa != nullptr)
        qvedOutputErr(static_cast<VEXA_INT *>(const_cast<void *>(vexa)), kMsgBadNumericArg, argument,
                      function);
}

/* Appends k units to the result with the room rule; a null result counts
 * as empty.  Growth may move the result's buffer, never the piece's. */
template <typename Desc> void appendUnits(Desc *res, const strings::Unit<Desc> *piece, QVTSLEN k)
{
    const QVTSLEN cur = strings::lengthOf(res);
    if (k <= 0 || piece == nullptr) {
        res->curlen = cur;
        return;
    }
    const QVTSLEN n = strings::writable(res, cur + k);
    if (n > cur)
        strings::moveUnits(strings::text(res) + cur, piece, n - cur);
    res->curlen = n;
}

} // namespace vexa::builtins

#endif
