/*
 * substr.cpp - SUBSTR on the right of an assignment (a part of the source
 * as the result) and on its left (a part of the target replaced).
 */
#include "values/builtins/builtin_support.h"
#include "values/builtins/string_functions.h"
#include "values/strings/string_instance.h"

using namespace vexa::builtins;
using namespace vexa::strings;

namespace {

// Cuts a part out of a string, or overwrites a part of one, for both QVChar and byte descriptors.
// Reading goes through substring, which repairs bad arguments with defaults and reports NaN and
// negative lengths. Writing goes through replaceInTarget, which checks the range against maxlen,
// extends the text with blanks if the range lies past its end, and then copies the source in. The
// two-argument writing forms first turn the missing length into the distance to maxlen.
constexpr QVChar kSubstrName[] = {'S', 'U', 'B', 'S', 'T', 'R', 0};

/* Length arguments of the two-argument form: to the end of the source. */
constexpr double kToEnd = 0.0;

template <typename Desc>
Desc *substring(Desc *res, Desc *source, double position, double length, bool withLength)
{
    // L is read once, before the result is touched, because res may be the source descriptor
    // itself.
    const QVTSLEN L = source->curlen;
    int64_t p;
    if (std::isnan(position)) {
        reportBadArg(source->vexa, 2, kSubstrName);
        // One past the end makes the range test below fail, so a NaN position gives an empty
        // result.
        p = L + 1;
    } else {
        p = truncToInt(position);
    }
    // The rest of the source is the default, and it also stands when the length is NaN: L = 5 and
    // p = 3 give 3 units.
    int64_t l = L - p + 1;
    if (withLength) {
        if (std::isnan(length))
            reportBadArg(source->vexa, 3, kSubstrName);
        else
            l = truncToInt(length);
    }
    // A null source has L = -1, so p > L or p < 1 holds and the result is null too. This test
    // precedes the one for a negative length, which therefore goes unreported when the position is
    // out of range.
    if (p < 1 || p > L || source->s == nullptr || L < 1) {
        res->curlen = L < 0 ? -1 : 0;
        return res;
    }
    if (l < 0) {
        reportBadArg(source->vexa, 3, kSubstrName);
        l = L - p + 1;
    }
    // A length past the end is cut: L = 5, p = 3 and length 10 give 3.
    l = std::min<int64_t>(l, L - p + 1);
    /* Room first: growing the result may move a buffer it shares with the
     * source. */
    const QVTSLEN n = writable(res, l);
    moveUnits(text(res), text(source) + (p - 1), n);
    res->curlen = n;
    return res;
}

void blankFill(VEXAC_STRING *t, QVTSLEN from, QVTSLEN n) { fillUnits<QVChar>(t->s + from, 0x20, n); }

// The CHAR blank depends on the encoding, so the pad routine gets the descriptor's cei and the NLS
// object instead of a fixed byte.
void blankFill(VEXAC_CHARSTRING *t, QVTSLEN from, QVTSLEN n)
{
    if (n > 0)
        qved_blankpad(nlsOf(t->vexa), t->cei, t->s + from, int(n));
}

template <typename Desc>
void replaceInTarget(Desc *target, Desc *source, int pos, int8_t posInd, int len, int8_t lenInd)
{
    // A null source makes the whole target null, not just the addressed part, and this happens
    // before position and length are looked at.
    if (source == nullptr || source->curlen < 0 || source->s == nullptr) {
        target->curlen = -1;
        return;
    }
    if (isFixed(target) && (target->curlen < 0 || target->s == nullptr)) {
        target->curlen = -1;
        return;
    }
    // A null or out-of-range argument leaves the target unchanged without a message. Subtracting
    // from maxlen avoids forming pos + len, which could overflow an int; with maxlen 10 and pos 8,
    // len may be at most 3.
    if (posInd < 0 || lenInd < 0 || pos < 1 || pos > target->maxlen || len < 1 ||
        len > target->maxlen - (pos - 1))
        return;
    const QVTSLEN start = pos - 1, end = start + len;
    const QVTSLEN old = lengthOf(target);
    if (old < end) {
        if (takeRoom(target, end) < end || target->s == nullptr)
            return; /* the growth failed and was reported */
        target->curlen = end;
        // Only the gap before the replaced part needs blanks, since the copy below fills start to
        // end. "abc" with pos 6, len 2 and source "xy" gets two blanks and becomes "abc  xy".
        if (start > old)
            blankFill(target, old, start - old);
    }
    const QVTSLEN sourceLen = source->curlen;
    // A short source is padded to len, so "abcdef" with pos 2, len 3 and source "X" becomes "aX
    // ef"; a longer one is cut at len.
    if (len > sourceLen) {
        moveUnits(text(target) + start, text(source), sourceLen);
        blankFill(target, start + sourceLen, len - sourceLen);
    } else {
        moveUnits(text(target) + start, text(source), len);
    }
}

/* The two-argument form replaces to the end of the declared length. */
template <typename Desc> void replaceToEnd(Desc *target, Desc *source, int pos, int8_t posInd)
{
    // With maxlen 10, pos 4 gives 7. A pos beyond maxlen gives 0 or less, which the clamp keeps
    // below 1 so that replaceInTarget rejects it.
    const int64_t len = target->maxlen - int64_t(pos) + 1;
    replaceInTarget(target, source, pos, posInd, int(std::clamp<int64_t>(len, -1, 2147483647)),
                    QVTS_IND_INT);
}

} // namespace

extern "C" {

VEXAC_STRING *qved_substr2(VEXAC_STRING *res, VEXAC_STRING *source, double position)
{
    return substring(res, source, position, kToEnd, false);
}

VEXAC_STRING *qved_substr3(VEXAC_STRING *res, VEXAC_STRING *source, double position, double length)
{
    return substring(res, source, position, length, true);
}

VEXAC_CHARSTRING *qved_csubstr2(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double position)
{
    return substring(res, source, position, kToEnd, false);
}

VEXAC_CHARSTRING *qved_csubstr3(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double position,
                                double length)
{
    return substring(res, source, position, length, true);
}

void qved_psubstr2(VEXAC_STRING *target, VEXAC_STRING *source, int position, int8_t positionInd)
{
    replaceToEnd(target, source, position, positionInd);
}

void qved_psubstr3(VEXAC_STRING *target, VEXAC_STRING *source, int position, int8_t positionInd,
                   int length, int8_t lengthInd)
{
    replaceInTarget(target, source, position, positionInd, length, lengthInd);
}

void qved_cpsubstr2(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *source, int position,
                    int8_t positionInd)
{
    replaceToEnd(target, source, position, positionInd);
}

void qved_cpsubstr3(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *source, int position,
                    int8_t positionInd, int length, int8_t lengthInd)
{
    replaceInTarget(target, source, position, positionInd, length, lengthInd);
}

} // extern "C"
