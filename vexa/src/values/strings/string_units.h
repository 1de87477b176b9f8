/*
 * string_units.h - what the NCHAR, CHAR and binary operations share: the
 * unit type of each descriptor, lengths, growth and the room a target
 * offers.  C++ only (leaf code, nothing with a destructor).
 */
#ifndef VEXA_VALUES_STRING_UNITS_H
#define VEXA_VALUES_STRING_UNITS_H

#include <algorithm>
#include <cstring>

#include "values/strings/string_runtime.h"

namespace vexa::strings {

template <typename Desc> struct Units;
template <> struct Units<VEXAC_STRING> {
    using Unit = QVChar;
    static constexpr Unit space = 0x20;
};
template <> struct Units<VEXAC_CHARSTRING> {
    using Unit = char;
    static constexpr Unit space = 0x20;
};

template <typename Desc> using Unit = typename Units<Desc>::Unit;

template <typename Desc> inline Unit<Desc> *text(const Desc *d)
{
    return reinterpret_cast<Unit<Desc> *>(d->s);
}

/* A varying string grows from its pool; a fixed one has none. */
template <typename Desc> inline bool isFixed(const Desc *d) { return d->pool == nullptr; }

/* The length of a value, a null one counting as empty. */
template <typename Desc> inline QVTSLEN lengthOf(const Desc *d)
{
    return d->curlen < 0 ? 0 : d->curlen;
}

/* Growth of a varying string to hold n units; the new alloclen. */
template <typename Desc> QVStrSize grow(Desc *s, QVTSLEN n);

/* The room a target offers for n units: a varying target below its maximum
 * first grows to n units. */
template <typename Desc> inline QVTSLEN takeRoom(Desc *t, QVTSLEN n)
{
    if (!isFixed(t) && t->alloclen < t->maxlen) {
        if (n > t->alloclen)
            grow(t, n);
        return t->alloclen;
    }
    return t->maxlen;
}

template <typename Desc> inline QVTSLEN writable(Desc *t, QVTSLEN n)
{
    return std::max<QVTSLEN>(0, std::min(n, takeRoom(t, n)));
}

template <typename U> inline void fillUnits(U *p, U value, QVTSLEN n)
{
    if (n > 0)
        std::fill(p, p + n, value);
}

template <typename U> inline void moveUnits(U *to, const U *from, QVTSLEN n)
{
    if (n > 0 && to != from)
        std::memmove(to, from, size_t(n) * sizeof(U));
}

/* The null-or-empty rule of string results: a null source gives a null
 * result, an empty one or one without buffer an empty result.  True when
 * there is text to work on. */
template <typename Desc> inline bool hasText(Desc *res, const Desc *source)
{
    if (source == nullptr || source->curlen < 0) {
        res->curlen = -1;
        return false;
    }
    if (source->curlen == 0 || source->s == nullptr) {
        res->curlen = 0;
        return false;
    }
    return true;
}

/* Length without trailing blanks: space-class characters for NCHAR, the
 * encoding's blank byte for CHAR. */
QVTSLEN trimmedLength(const VEXAC_STRING *s);
QVTSLEN trimmedLength(const VEXAC_CHARSTRING *s);

} // namespace vexa::strings

#endif
