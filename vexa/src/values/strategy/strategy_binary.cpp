/*
 * strategy_binary.cpp - the members of the binary table: bytes are copied
 * unchanged (no encoding is consulted), and what binary data cannot take
 * (QVChar text, NCHAR, doubles) is refused with 0x817ff3d7.
 */
#include <algorithm>
#include <cstring>

#include "values/convert/convert.h"
#include "values/strategy/strategy_internal.h"
#include "values/strings/string_instance.h"

using namespace vexa::strategy;

namespace {

// Stores n bytes in the target and settles its length. A negative n assigns the binary null, and a
// fixed target is filled up with zero bytes. With a fixed target of 8 allocated bytes and maxlen
// 8, a 3-byte source leaves 3 data bytes, 5 zeros and curlen 8; a varying target would end with
// curlen 3.
QVStatus copyBytes(const char *bytes, QVTSLEN n, YALDString *target)
{
    // Bytes that already start at the target's own buffer count as stored: n is ignored and curlen
    // stays as it is.
    if (bytes != nullptr && bytes == target->c.s)
        return 0;
    if (n < 0) {
        nullBinary(target);
        return 0;
    }
    clearCache(target);
    // Growth may move the buffer and sets curlen to -1, so the length has to be written after it.
    const QVStatus st = _YALDStrGrow(target, n);
    if (st != 0) {
        nullBinary(target);
        return st;
    }
    // A successful growth does not promise n bytes, since a target without a pool keeps its
    // buffer. The copy is therefore limited to the room, and longer input is cut without a
    // warning.
    const QVTSLEN copied = std::min(n, room(target));
    if (copied > 0)
        memmove(target->c.s, bytes, size_t(copied));
    target->c.curlen = copied;
    if (!isVarying(target)) {
        const QVTSLEN full = room(target);
        if (full > copied)
            memset(target->c.s + copied, 0, size_t(full - copied));
        target->c.curlen = full;
    }
    return 0;
}

QVStatus refuse(const YALDString *context, const char *operation)
{
    // The message needs an instance to go to; the status is returned with or without one.
    if (context->c.vexa != nullptr)
        qvedOutputErr(instanceOf(context), YALDSTR_MSG_BINARY_REFUSED, operation);
    return YALDSTR_MSG_BINARY_REFUSED;
}

// The target becomes null before the refusal is reported, so its former value does not survive the
// failed conversion.
QVStatus refuseInto(YALDString *target, const char *operation)
{
    nullBinary(target);
    return refuse(target, operation);
}

} // namespace

extern "C" {

QVStatus _YALDCharToBStr(const char *text, QVTSLEN bytes, NLScei, YALDString *target)
{
    return copyBytes(text, bytes, target);
}

QVStatus _YALDVEXACStrToBStr(const VEXAC_CHARSTRING *source, YALDString *target)
{
    return copyBytes(source->s, source->curlen, target);
}

QVStatus _YALDBStrCopy(const YALDString *source, YALDString *target)
{
    return copyBytes(source->c.s, source->c.curlen, target);
}

QVStatus _YALDBStrToVEXACStr(const YALDString *source, VEXAC_CHARSTRING *target)
{
    if (source->c.s != nullptr && source->c.s == target->s)
        return 0;
    if (source->c.curlen < 0)
        qved_nulltobstr(source->c.vexa, target);
    else
        qved_chartobstr(source->c.s, source->c.curlen, target);
    return 0;
}

QVStatus _YALDQVCharToBStr(const QVChar *, QVTSLEN, YALDString *target)
{
    return refuseInto(target, "YALDQVCharToBStr");
}

QVStatus _YALDVEXAStrToBStr(const VEXAC_STRING *, YALDString *target)
{
    return refuseInto(target, "YALDVEXAStrToBStr");
}

QVStatus _YALDFloatToBStr(double, int8_t, YALDString *target)
{
    return refuseInto(target, "YALDFloatToBStr");
}

QVStatus _YALDBStrToVEXAStr(const YALDString *source, VEXAC_STRING *target)
{
    // The target is set to null first, so a caller that ignores the status does not go on with old
    // text.
    qved_nulltostr(source->c.vexa, target);
    return refuse(source, "YALDBStrToVEXAStr");
}

// The double is left unwritten; only the indicator tells the caller that there is no value.
QVStatus _YALDBStrToFloat(const YALDString *source, double *, int8_t *indicator)
{
    *indicator = vexa::strings::ansiMode(source->c.vexa) ? QVTS_NULL_DATA : QVTS_MISSING;
    return refuse(source, "YALDBStrToFloat");
}

} // extern "C"
