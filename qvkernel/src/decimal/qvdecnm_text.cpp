/*
 * qvdecnm_text.cpp - decimal numbers as text, in 8-bit and in QVChar form.
 *
 * Reading: [sign] digits [. digits] [E [sign] digits], or "Inf",
 * "Infinity", "NaN", "sNaN" in any case; nothing else (no blanks).  Digits
 * beyond the 60th significant one only decide the rounding.
 *
 * Writing: with a scale s >= 0, plain notation with exactly s fraction
 * digits (the value rounded in the context's rounding); with s = -1, the
 * value's own digits in plain notation, or in scientific notation when the
 * plain text does not fit the buffer.  A precision p > 0 limits the
 * digits: more is an overflow.  A zero is written without a minus sign.
 * The option is reserved: every value writes the same text.
 */
#include "decimal/qvdecnm_impl.h"

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

namespace {

constexpr int32_t kKeepDigits = 60;

template <typename Ch> inline int lower(Ch ch) {
    return (ch >= 'A' && ch <= 'Z') ? (int)(ch - 'A' + 'a') : (int)ch;
}

template <typename Ch> bool matchWord(const Ch *t, int64_t len, const char *word) {
    int64_t i = 0;
    for (; word[i]; i++)
        if (i >= len || lower(t[i]) != word[i]) return false;
    return i == len;
}

/* Appends up to 19 digits held in chunk to the coefficient. */
void appendChunk(Num &x, uint64_t chunk, int32_t chunkLen) {
    if (chunkLen == 0) return;
    if (x.n == 0) {
        x.c[0] = chunk;
        x.n = chunk != 0;
        return;
    }
    mp_limb_t carry = mpn_mul_1(x.c, x.c, x.n, kPow10Limb[chunkLen]);
    if (carry) x.c[x.n++] = carry;
    carry = mpn_add_1(x.c, x.c, x.n, chunk);
    if (carry) x.c[x.n++] = carry;
}

/* The coefficient's digits as characters '0'-'9' into d (room for 160);
 * answers their count. */
int32_t coefficientDigits(const Num &x, char *d) {
    if (x.n == 0) {
        d[0] = '0';
        return 1;
    }
    mp_limb_t t[kLimbs + 1];
    std::memcpy(t, x.c, sizeof(mp_limb_t) * x.n);
    unsigned char raw[170];
    size_t n = mpn_get_str(raw, 10, t, x.n);
    size_t i = 0;
    while (i + 1 < n && raw[i] == 0) i++;
    for (size_t j = i; j < n; j++) d[j - i] = (char)('0' + raw[j]);
    return (int32_t)(n - i);
}

template <typename Ch> struct Writer {
    Ch *buf;
    int64_t len;
    void put(char ch) { buf[len++] = (Ch)ch; }
    void zeros(int64_t k) {
        for (int64_t i = 0; i < k; i++) put('0');
    }
    void text(const char *s, int64_t k) {
        for (int64_t i = 0; i < k; i++) put(s[i]);
    }
};

template <typename Ch> int64_t writeWord(Ch *buf, int64_t cap, const char *word) {
    int64_t k = (int64_t)std::strlen(word);
    if (k > cap) return 0;
    Writer<Ch> w{buf, 0};
    w.text(word, k);
    return w.len;
}

template <typename Ch>
int64_t toText(const QVDec192 *v, Ch *buf, int64_t cap, int32_t p, int32_t s, QVDecContext *c) {
    Kind k = kindOf(v);
    if (k == kQNaN) return writeWord(buf, cap, "NaN");
    if (k == kSNaN) return writeWord(buf, cap, "sNaN");
    if (k == kInf) return writeWord(buf, cap, signOf(v) ? "-Infinity" : "Infinity");
    Num x;
    unpack(v, x);
    if (s >= 0 && x.exp < -(int64_t)s) {
        int cls = roundToExponent(x, -(int64_t)s, ctxRounding(c));
        ctxRaise(c, QVDEC_ROUNDED | (cls ? QVDEC_INEXACT : 0));
    }
    char d[170];
    int32_t nd = coefficientDigits(x, d);
    bool zero = x.n == 0;
    bool minus = x.neg && !zero;
    /* Digits written: the coefficient, then pad zeros; frac of them after the point. */
    int64_t pad, frac;
    if (s >= 0) {
        pad = x.exp + s;
        frac = s;
    } else {
        pad = x.exp > 0 ? x.exp : 0;
        frac = x.exp < 0 ? -x.exp : 0;
    }
    if (zero && s < 0) pad = 0;
    int64_t total = nd + pad;
    if (p > 0 && (zero ? 1 : total) > p) {
        ctxRaise(c, QVDEC_OVERFLOW);
        return 0;
    }
    int64_t intDigits = total > frac ? total - frac : 0;
    int64_t leadZeros = total > frac ? 0 : frac - total; /* after "0." */
    int64_t plainLen = minus + (intDigits ? intDigits : 1) + (frac ? 1 + frac : 0);
    Writer<Ch> w{buf, 0};
    if (plainLen <= cap) {
        if (minus) w.put('-');
        if (intDigits == 0) w.put('0');
        int64_t written = 0; /* digits of the coefficient-and-pad string so far */
        auto emit = [&](int64_t count) {
            for (int64_t i = 0; i < count; i++, written++) w.put(written < nd ? d[written] : '0');
        };
        emit(intDigits);
        if (frac) {
            w.put('.');
            w.zeros(leadZeros);
            emit(total - intDigits);
        }
        return w.len;
    }
    if (s >= 0) return 0;
    /* Scientific notation: d.ddd E+adj */
    int64_t adjusted = x.exp + nd - 1;
    char e[24];
    int el = 0;
    uint64_t ua = adjusted < 0 ? (uint64_t)-adjusted : (uint64_t)adjusted;
    do {
        e[el++] = (char)('0' + ua % 10);
        ua /= 10;
    } while (ua);
    int64_t sciLen = minus + nd + (nd > 1) + 2 + el;
    if (sciLen > cap) return 0;
    if (minus) w.put('-');
    w.put(d[0]);
    if (nd > 1) {
        w.put('.');
        w.text(d + 1, nd - 1);
    }
    w.put('E');
    w.put(adjusted < 0 ? '-' : '+');
    while (el) w.put(e[--el]);
    return w.len;
}

template <typename Ch>
QVDec192 *fromText(void *h, QVDec192 *r, const Ch *text, int64_t len, int32_t p, int32_t s,
                   QVDecContext *c) {
    Num x;
    bool sticky = false;
    if (!parseNumber<Ch>(text, len, x, sticky)) {
        ctxRaise(c, QVDEC_CONVERSION_SYNTAX);
        setSpecial(r, kQNaN, false);
        return r;
    }
    if (x.kind != kFinite) {
        setSpecial(r, x.kind, x.neg);
        return r;
    }
    finalize(x, sticky, c, r);
    if (p > 0 && kindOf(r) == kFinite) {
        if (s >= 0) {
            opRescale(h, r, p, s, c);
        } else if (opDigits(r) > p) {
            ctxRaise(c, QVDEC_OVERFLOW);
            setSpecial(r, kQNaN, false);
        }
    }
    return r;
}

} // namespace

template <typename Ch> bool parseNumber(const Ch *t, int64_t len, Num &x, bool &sticky) {
    int64_t i = 0;
    x.kind = kFinite;
    x.neg = false;
    x.n = 0;
    x.exp = 0;
    sticky = false;
    if (i < len && (t[i] == '+' || t[i] == '-')) x.neg = t[i++] == '-';
    if (i < len && !(t[i] >= '0' && t[i] <= '9') && t[i] != '.') {
        const Ch *w = t + i;
        int64_t wl = len - i;
        if (matchWord(w, wl, "inf") || matchWord(w, wl, "infinity")) x.kind = kInf;
        else if (matchWord(w, wl, "nan")) x.kind = kQNaN;
        else if (matchWord(w, wl, "snan")) x.kind = kSNaN;
        else return false;
        return true;
    }
    bool any = false;
    int32_t kept = 0, chunkLen = 0;
    uint64_t chunk = 0;
    int64_t scale = 0;
    auto digit = [&](int dv, bool fraction) {
        any = true;
        if (kept == 0 && dv == 0) {
            if (fraction) scale--;
            return;
        }
        if (kept < kKeepDigits) {
            chunk = chunk * 10 + (uint64_t)dv;
            if (++chunkLen == 19) {
                appendChunk(x, chunk, chunkLen);
                chunk = 0;
                chunkLen = 0;
            }
            kept++;
            if (fraction) scale--;
        } else {
            sticky |= dv != 0;
            if (!fraction) scale++;
        }
    };
    while (i < len && t[i] >= '0' && t[i] <= '9') digit((int)(t[i++] - '0'), false);
    if (i < len && t[i] == '.') {
        i++;
        while (i < len && t[i] >= '0' && t[i] <= '9') digit((int)(t[i++] - '0'), true);
    }
    if (!any) return false;
    int64_t e = 0;
    if (i < len && (t[i] == 'e' || t[i] == 'E')) {
        i++;
        bool eneg = false;
        if (i < len && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
        if (i >= len || !(t[i] >= '0' && t[i] <= '9')) return false;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            if (e < 1000000000000LL) e = e * 10 + (int64_t)(t[i] - '0');
            i++;
        }
        if (eneg) e = -e;
    }
    if (i != len) return false;
    appendChunk(x, chunk, chunkLen);
    trim(x);
    x.exp = scale + e;
    return true;
}

template bool parseNumber<char>(const char *, int64_t, Num &, bool &);
template bool parseNumber<QVChar>(const QVChar *, int64_t, Num &, bool &);

int64_t opToChar(void *, const QVDec192 *v, char *buf, int64_t cap, int32_t p, int32_t s, int32_t,
                 QVDecContext *c) {
    return toText(v, buf, cap, p, s, c);
}

int64_t opToQVChar(void *, const QVDec192 *v, QVChar *buf, int64_t cap, int32_t p, int32_t s,
                   int32_t, QVDecContext *c) {
    return toText(v, buf, cap, p, s, c);
}

QVDec192 *opFromChar(void *h, QVDec192 *r, const char *text, int64_t len, int32_t p, int32_t s,
                     QVDecContext *c) {
    return fromText(h, r, text, len, p, s, c);
}

QVDec192 *opFromQVChar(void *h, QVDec192 *r, const QVChar *text, int64_t len, int32_t p,
                       int32_t s, QVDecContext *c) {
    return fromText(h, r, text, len, p, s, c);
}

} // namespace qvdec
