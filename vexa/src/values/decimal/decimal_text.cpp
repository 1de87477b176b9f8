/*
 * decimal_text.cpp - decimals from and to text: CHAR and QVChar text with
 * an optional precision and scale, NCHAR string targets, and the table
 * input and output entries.
 */
#include <algorithm>

#include "host/text/qvtext.h"
#include "values/decimal/decimal_internal.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_runtime.h"

using namespace vexa::decimal;

namespace {

// This is both the size of the stack buffer in qved_decsexttostr and the allocation from which a
// target string is written to directly.
constexpr QVTSLEN kWorkChars = 62; /* room for any 52-digit value written plainly */

/* Reads trimmed text through the extension's reader fromText. */
template <typename Ch, typename Reader>
decSext *fromText(VEXA_INT *inst, VEXAC_EXEC *gcb, DecimalExt *dx, const Ch *text, QVTSLEN len,
                  QVTSSMALLINT p, QVTSSMALLINT s, decSext *r, int8_t *rind, Reader reader) {
    // Text that was all blanks arrives here with length 0, and a negative length stays negative
    // through the trimming. Both give null and leave r untouched.
    if (len <= 0) {
        *rind = kNull;
        return r;
    }
    // Precision 0 means that none was given. The reader then gets -1 for both numbers, whatever s
    // holds, while checkResult below still gets p and s as they were passed.
    int32_t pp = p == 0 ? -1 : p, ss = p == 0 ? -1 : s;
    *rind = kPresent;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 z;
    clearStatus(dx, c);
    (dx->numberOps->*reader)(dx->numberOps->handle, &z, text, len, pp, ss, c);
    // The store that follows does not look at *rind, so a caller must go by the indicator, not by
    // r, to know whether there is a value.
    checkResult(inst, dx, c, z, rind, true, p, s);
    store(r, z);
    return r;
}

/* The scale text is written with: s, except without a precision, where a
 * scale beyond the value's own fraction digits adds zeros up to 52 digits
 * and -1 means the value's own digits. */
int32_t textScale(DecimalExt *dx, const QVDec192 &v, QVTSSMALLINT p, QVTSSMALLINT s) {
    // With a precision the scale is passed on as it is, and so is a zero or negative scale without
    // one.
    if (p != 0 || s <= 0) return s;
    int32_t digits = dx->numberOps->Digits(&v), e = dx->numberOps->Exponent(&v);
    // Only a negative exponent means fraction digits: 1.5 is 15 with exponent -1, so f is 1.
    int32_t f = e < 0 ? -e : 0;
    if (s <= f) return -1;
    // For 1.5 and s = 4, t is 1 + min(3, 50) = 4, which pads to 1.5000. A value that already has
    // 52 digits gets no zeros, so t equals f and the result is -1.
    int32_t t = f + std::min<int32_t>(s - f, 52 - digits);
    return t > f ? t : -1;
}

// Returns the number of characters written, or 0 for a null value, an extension that is not ready
// or a failed conversion. Since 0 covers all three, callers that must tell null from failure look
// at ind themselves.
template <typename Ch, typename Writer>
QVTSLEN toText(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
               const decSext *value, int ind, Ch *buf, QVTSLEN cap, int32_t option, Writer writer) {
    DecimalExt *dx = ready(inst);
    if (ind < 0 || !dx) return 0;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 v = load(value);
    int32_t scale = textScale(dx, v, p, s);
    // The status is cleared right before the writer runs, so that the tests below see what this
    // conversion raised and nothing left from earlier work in the same context.
    clearStatus(dx, c);
    QVTSLEN n = (dx->numberOps->*writer)(dx->numberOps->handle, &v, buf, cap, p, scale, option, c);
    // A positive length is not enough: if the writer also raised an error status, the text is
    // given up and buf must not be used.
    if (n > 0 && !anyStatus(dx, c, VEXA_DEC_ERRORS)) return n;
    // Overflow and underflow have their own messages. Everything else, including a length of 0
    // without any status, takes the general ones. The variants with a precision report the scale
    // that textScale worked out.
    if (anyStatus(dx, c, VEXA_DEC_OVER_UNDER)) {
        if (p > 0)
            qvedOutputErr(inst, VEXA_MSG_DEC_TEXT_OVER_P, (int)p, (int)scale);
        else
            qvedOutputErr(inst, VEXA_MSG_DEC_TEXT_OVER);
    } else {
        if (p > 0)
            qvedOutputErr(inst, VEXA_MSG_DEC_TEXT_FAIL_P, (int)p, (int)scale);
        else
            qvedOutputErr(inst, VEXA_MSG_DEC_TEXT_FAIL);
    }
    return 0;
}

} // namespace

extern "C" {

decSext *qved_chartodecsextround(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text, QVTSLEN len,
                                 QVTSSMALLINT p, QVTSSMALLINT s, decSext *r, int8_t *rind) {
    DecimalExt *dx = ready(inst);
    if (!dx || !text) {
        *rind = kNull;
        return r;
    }
    const char blank = (char)dx->blank;
    // Both ends are trimmed without copying. All-blank text leaves b equal to e, so fromText sees
    // length 0 and answers null.
    QVTSLEN b = 0, e = len;
    while (b < e && text[b] == blank) b++;
    while (e > b && text[e - 1] == blank) e--;
    return fromText(inst, gcb, dx, text + b, e - b, p, s, r, rind, &QVDecNumberOps::FromChar);
}

decSext *qved_chartodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text, QVTSLEN len,
                            decSext *r, int8_t *rind) {
    // Precision 0 makes fromText read the number without a precision or scale.
    return qved_chartodecsextround(inst, gcb, text, len, 0, 0, r, rind);
}

decSext *qved_qvchartodecsextround(VEXA_INT *inst, VEXAC_EXEC *gcb, const QVChar *text,
                                   QVTSLEN len, QVTSSMALLINT p, QVTSSMALLINT s, decSext *r,
                                   int8_t *rind) {
    DecimalExt *dx = ready(inst);
    if (!dx || !text) {
        *rind = kNull;
        return r;
    }
    // The trailing end is cut first, and the loop then moves b forward no further than that new
    // end.
    QVTSLEN b = 0, e = qvzsStripBlanks(text, len, 1); /* the space class */
    while (b < e && qvnlsisspace(text[b])) b++;
    return fromText(inst, gcb, dx, text + b, e - b, p, s, r, rind, &QVDecNumberOps::FromQVChar);
}

decSext *qved_qvchartodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const QVChar *text, QVTSLEN len,
                              decSext *r, int8_t *rind) {
    return qved_qvchartodecsextround(inst, gcb, text, len, 0, 0, r, rind);
}

decSext *qved_strtodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, VEXAC_STRING *source, decSext *r,
                           int8_t *rind) {
    // A negative curlen marks a null string. An empty one passes this test but becomes null in
    // fromText.
    if (!source || source->curlen < 0) {
        *rind = kNull;
        return r;
    }
    return qved_qvchartodecsextround(inst, gcb, source->s, source->curlen, 0, 0, r, rind);
}

QVTSLEN qved_decsexttocharround(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                const decSext *value, int ind, char *buf, QVTSLEN cap,
                                int32_t option) {
    return toText(inst, gcb, p, s, value, ind, buf, cap, option, &QVDecNumberOps::ToChar);
}

QVTSLEN qved_decsexttoqvcharround(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                  QVTSSMALLINT s, const decSext *value, int ind, QVChar *buf,
                                  QVTSLEN cap, int32_t option) {
    return toText(inst, gcb, p, s, value, ind, buf, cap, option, &QVDecNumberOps::ToQVChar);
}

/* A value that cannot be written leaves the target null, not empty. */
VEXAC_STRING *qved_decsexttostr(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                const decSext *value, int ind, VEXAC_STRING *target) {
    if (ind < 0) return qved_nulltostr(inst, target);
    QVTSLEN n;
    // The target is written in place when it cannot grow, or when it already has room for
    // kWorkChars characters. Otherwise the text goes through a stack buffer first, so that the
    // target grows only to the length really needed.
    if (target->alloclen == target->maxlen || target->alloclen >= kWorkChars) {
        n = qved_decsexttoqvcharround(inst, gcb, p, s, value, ind, target->s, target->alloclen, 0);
    } else {
        QVChar work[kWorkChars];
        // The capacity never exceeds maxlen, so the writer is held to the target's declared limit
        // even though the work buffer may be larger.
        n = qved_decsexttoqvcharround(inst, gcb, p, s, value, ind, work,
                                      std::min<QVTSLEN>(target->maxlen, kWorkChars), 0);
        if (n > 0) {
            if (target->pool && target->alloclen < n) qvedStringGrow(target, n);
            // alloclen is read again after the possible growth, and the copy is held to it.
            // Without a pool the target keeps the allocation it came with.
            n = std::min<QVTSLEN>(n, target->alloclen);
            std::copy(work, work + n, target->s);
        }
    }
    // This covers both branches, and curlen is set only once there is text.
    if (n <= 0) return qved_nulltostr(inst, target);
    target->curlen = n;
    return target;
}

decSext *qvedAdjustDecimalIn(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text, QVTSLEN len,
                             QVTSLEN buflen, QVTSSMALLINT p, QVTSSMALLINT s, decSext *r,
                             int8_t *rind) {
    if (len == -4) len = buflen; /* no total given: the whole buffer */
    // Tested after the replacement above, so an empty buffer is null too, as is any other negative
    // length.
    if (len <= 0) {
        *rind = kNull;
        return r;
    }
    return qved_chartodecsextround(inst, gcb, text, len, p, s, r, rind);
}

void qvedAdjustDecimalOut(VEXA_INT *inst, VEXAC_EXEC *gcb, char *buf, QVTSLEN *lenOut,
                          QVTSLEN cap, QVTSSMALLINT p, QVTSSMALLINT s, const decSext *value,
                          int ind, int32_t option) {
    // A null value gives n = 0 and is not a failure. Its length becomes -1 in ANSI mode and stays
    // 0 otherwise.
    QVTSLEN n = qved_decsexttocharround(inst, gcb, p, s, value, ind, buf, cap, option);
    /* A value that could not be written is null in either mode. */
    bool failed = ind >= 0 && n <= 0;
    *lenOut = n <= 0 && (failed || vexa::strings::ansiMode(inst)) ? -1 : n;
}

} // extern "C"
