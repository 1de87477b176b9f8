/*
 * string_adjust.cpp - turning the length a table read stored in a bound
 * string into a descriptor value.  On entry curlen is a byte count, -1 for
 * null data or -4 when the length is not known.
 */
#include <cstring>

#include "values/strings/string_instance.h"
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

constexpr QVTSLEN kNoTotal = -4;

template <typename Desc> void adjustVarying(Desc *s)
{
    if (s->curlen > s->alloclen || s->curlen == kNoTotal)
        s->curlen = s->alloclen;
}

/* A fixed string holds its whole capacity: the read text, then the pad.  A
 * null stays null in ANSI mode; otherwise it becomes all pad. */
template <typename Desc, typename Fill>
void adjustFixed(const uint8_t *options, Desc *s, QVTSLEN unitsRead, Fill fill)
{
    const QVTSLEN cap = s->alloclen;
    if (s->curlen >= 0) {
        if (unitsRead < cap)
            fill(unitsRead, cap - unitsRead);
        s->curlen = cap;
    } else if (s->curlen == kNoTotal) {
        s->curlen = cap;
    } else if (!ansiOptions(options)) {
        fill(0, cap);
        s->curlen = cap;
    }
}

} // namespace

extern "C" {

void qvedAdjustVarString(const uint8_t *, VEXAC_STRING *s)
{
    if (s->curlen > 0)
        s->curlen /= QVTSLEN(sizeof(QVChar));
    adjustVarying(s);
}

void qvedAdjustVarCharString(const uint8_t *, VEXAC_CHARSTRING *s) { adjustVarying(s); }

void qvedAdjustVarBinaryString(const uint8_t *options, VEXAC_CHARSTRING *s)
{
    qvedAdjustVarCharString(options, s);
}

void qvedAdjustString(const uint8_t *options, VEXAC_STRING *s)
{
    const QVTSLEN read = s->curlen >= 0 ? s->curlen / QVTSLEN(sizeof(QVChar)) : 0;
    adjustFixed(options, s, read,
                [s](QVTSLEN from, QVTSLEN n) { fillUnits<QVChar>(s->s + from, 0x20, n); });
}

void qvedAdjustCharString(const uint8_t *options, VEXAC_CHARSTRING *s, void *nls)
{
    const QVTSLEN read = s->curlen >= 0 ? s->curlen : 0;
    adjustFixed(options, s, read,
                [s, nls](QVTSLEN from, QVTSLEN n) { qved_blankpad(nls, s->cei, s->s + from, int(n)); });
}

void qvedAdjustBinaryString(const uint8_t *options, VEXAC_CHARSTRING *s)
{
    const QVTSLEN read = s->curlen >= 0 ? s->curlen : 0;
    adjustFixed(options, s, read, [s](QVTSLEN from, QVTSLEN n) {
        if (n > 0)
            std::memset(s->s + from, 0, size_t(n));
    });
}

} // extern "C"
