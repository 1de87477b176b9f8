// The formatter: printf-like directives over QVChar text.
//   d i u x X o c   with h, l, ll length modifiers
//   f F e E g G     doubles
//   s               QVChar text (NUL-terminated; precision bounds it)
//   .*s             an int length then QVChar text
//   hs, .*hs        8-bit (UTF-8) text
//   p P             a pointer, all of its hex digits (p lower, P upper case),
//                   without prefix: formats write their own "0x"
//   %%              a percent sign
// Flags - + space # 0, widths and precisions (numbers or *) as in C.
#include "kernel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Builds QVChar text from a format and its arguments, appending one character at a time to an Out.
// format parses each directive into a Spec, takes the argument from the va_list and passes it to
// put_number, put_text or put_pointer, whose output all ends in put. A full fixed buffer or a
// failed allocation is not returned but left as a flag in Out; the loops stop on these flags, and
// format turns them into a status at the end. qvk_FormatV and qvk_Format fill the caller's buffer,
// while qvk_FormatAlloc starts with none and lets put grow it.
struct Out {
    QVChar *buf;
    size_t cap, len;
    bool grow;      // reallocate when full
    bool truncated; // fixed buffer ran out
    bool nomem;
};

void put(Out &o, QVChar c)
{
    if (o.len == o.cap) {
        if (!o.grow) {
            o.truncated = true;
            return;
        }
        size_t ncap = o.cap ? o.cap * 2 : 64;
        // The block holds one QVChar more than cap says (65 for a cap of 64), so qvk_FormatAlloc
        // can terminate even a full buffer. If realloc fails, the old block stays in o.buf and is
        // freed there.
        QVChar *nb = (QVChar *)realloc(o.buf, (ncap + 1) * sizeof(QVChar));
        if (!nb) {
            o.nomem = true;
            return;
        }
        o.buf = nb;
        o.cap = ncap;
    }
    o.buf[o.len++] = c;
}

void put_pad(Out &o, size_t n, QVChar c)
{
    while (n-- > 0 && !o.truncated && !o.nomem)
        put(o, c);
}

void put_narrow(Out &o, const char *s, size_t n)
{
    for (size_t i = 0; i < n && !o.truncated && !o.nomem; i++)
        put(o, (unsigned char)s[i]);
}

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means not given, which must stay distinct from 0: a precision of 0 prints no digits for
    // the integer 0.
    int width = -1, prec = -1;
    int length = 0; // -1 h, -2 hh, 1 l, 2 ll, 3 z
    QVChar conv = 0;
};

// Formats one numeric directive through the C library and appends it.
template <typename T>
void put_number(Out &o, const Spec &sp, char conv, T value)
{
    char fmt[32];
    size_t k = 0;
    fmt[k++] = '%';
    if (sp.left) fmt[k++] = '-';
    if (sp.plus) fmt[k++] = '+';
    if (sp.space) fmt[k++] = ' ';
    if (sp.alt) fmt[k++] = '#';
    if (sp.zero) fmt[k++] = '0';
    // Width and precision are passed as arguments, so the rebuilt format stays short: at most 13
    // characters with its terminator. A width of 0 pads nothing, and C takes a negative precision
    // as if none were given.
    fmt[k++] = '*';
    fmt[k++] = '.';
    fmt[k++] = '*';
    const char *mod = "";
    // A double is as large as a long long but must not get the integer modifier.
    if constexpr (sizeof(T) == sizeof(long long) && !__is_same(T, double))
        mod = "ll";
    for (const char *m = mod; *m; m++)
        fmt[k++] = *m;
    fmt[k++] = conv;
    fmt[k] = 0;
    int width = sp.width < 0 ? 0 : sp.width;
    int prec = sp.prec;
    char small[128];
    int n = snprintf(small, sizeof small, fmt, width, prec, value);
    if (n < 0) {
        o.nomem = true;
        return;
    }
    // snprintf returns the full length even when it cut the text. 1e300 with %f needs 308
    // characters, so it is formatted again into a block of 309.
    if ((size_t)n < sizeof small) {
        put_narrow(o, small, (size_t)n);
        return;
    }
    char *big = (char *)malloc((size_t)n + 1);
    if (!big) {
        o.nomem = true;
        return;
    }
    snprintf(big, (size_t)n + 1, fmt, width, prec, value);
    put_narrow(o, big, (size_t)n);
    free(big);
}

// A len of 0 or more is the exact length, and precision is then ignored; a negative len means the
// text ends at its NUL. Width and padding count QVChars, after any decoding.
void put_text(Out &o, const Spec &sp, const QVChar *wide, const char *narrow, long long len)
{
    static const QVChar kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    QVChar *decoded = nullptr;
    size_t n;
    if (narrow) {
        // Without an explicit length, narrow text needs its NUL even when a precision is given,
        // because strlen runs first.
        size_t bytes = len >= 0 ? (size_t)len : strlen(narrow);
        if (len < 0 && sp.prec >= 0 && (size_t)sp.prec < bytes)
            bytes = (size_t)sp.prec; // bound the scan before decoding
        decoded = qvk_Utf8ToQV(narrow, bytes, &n);
        if (!decoded) {
            o.nomem = true;
            return;
        }
        wide = decoded;
    } else if (!wide) {
        // Reached for a null pointer of either kind. A written precision still cuts it: %.3s gives
        // "(nu".
        wide = kNull;
        n = 6;
    } else if (len >= 0) {
        n = (size_t)len;
    } else {
        n = 0;
        while (wide[n] && (sp.prec < 0 || n < (size_t)sp.prec))
            n++;
    }
    if (len < 0 && sp.prec >= 0 && (size_t)sp.prec < n)
        n = (size_t)sp.prec;
    size_t pad = sp.width > 0 && (size_t)sp.width > n ? (size_t)sp.width - n : 0;
    if (!sp.left)
        put_pad(o, pad, ' ');
    for (size_t i = 0; i < n && !o.truncated && !o.nomem; i++)
        put(o, wide[i]);
    if (sp.left)
        put_pad(o, pad, ' ');
    free(decoded);
}

void put_pointer(Out &o, const Spec &sp, void *ptr)
{
    Spec s = sp;
    // Precision and # are dropped so that no prefix appears; width and the other flags still
    // apply.
    s.prec = -1;
    s.alt = false;
    put_number(o, s, sp.conv == 'P' ? 'X' : 'x', (unsigned long long)(uintptr_t)ptr);
}

// The list is passed by pointer so that each va_arg advances the caller's list. A fmtlen of 0
// means the format is NUL-terminated. QV_INVALID returns at once and leaves the text written so
// far in Out.
QVStatus format(Out &o, const QVChar *fmt, size_t fmtlen, va_list *ap)
{
    if (!fmt)
        return QV_INVALID;
    if (fmtlen == 0)
        fmtlen = qvk_QVLen(fmt);
    size_t i = 0;
    while (i < fmtlen && !o.truncated && !o.nomem) {
        QVChar c = fmt[i++];
        if (c != '%') {
            put(o, c);
            continue;
        }
        if (i >= fmtlen)
            return QV_INVALID;
        Spec sp;
        // A leading 0 is taken here as a flag, so %05d yields zero set and a width of 5.
        for (; i < fmtlen; i++) {
            QVChar f = fmt[i];
            if (f == '-') sp.left = true;
            else if (f == '+') sp.plus = true;
            else if (f == ' ') sp.space = true;
            else if (f == '#') sp.alt = true;
            else if (f == '0') sp.zero = true;
            else break;
        }
        if (i < fmtlen && fmt[i] == '*') {
            sp.width = va_arg(*ap, int);
            if (sp.width < 0) {
                sp.left = true;
                sp.width = -sp.width;
            }
            i++;
        } else {
            for (; i < fmtlen && fmt[i] >= '0' && fmt[i] <= '9'; i++)
                sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (int)(fmt[i] - '0');
        }
        bool star_prec = false;
        if (i < fmtlen && fmt[i] == '.') {
            i++;
            if (i < fmtlen && fmt[i] == '*') {
                // The int is not read yet, since its meaning depends on the conversion: with 3,
                // %.*s takes three characters and %.*f prints three decimals. It is still read
                // after the width and before the value, as the arguments were passed.
                star_prec = true;
                i++;
            } else {
                // A dot without digits means precision 0.
                sp.prec = 0;
                for (; i < fmtlen && fmt[i] >= '0' && fmt[i] <= '9'; i++)
                    sp.prec = sp.prec * 10 + (int)(fmt[i] - '0');
            }
        }
        if (i < fmtlen && fmt[i] == 'h') {
            sp.length = -1;
            if (++i < fmtlen && fmt[i] == 'h') {
                sp.length = -2;
                i++;
            }
        } else if (i < fmtlen && fmt[i] == 'l') {
            sp.length = 1;
            if (++i < fmtlen && fmt[i] == 'l') {
                sp.length = 2;
                i++;
            }
        } else if (i < fmtlen && fmt[i] == 'z') {
            sp.length = 3;
            i++;
        }
        if (i >= fmtlen)
            return QV_INVALID;
        sp.conv = fmt[i++];
        // ".*" with a string: the int is a length, the text need not be terminated.
        long long text_len = -1;
        if (star_prec) {
            int v = va_arg(*ap, int);
            if (sp.conv == 's' || sp.conv == 'S')
                text_len = v < 0 ? 0 : v;
            else
                sp.prec = v < 0 ? -1 : v;
        }
        switch (sp.conv) {
        case '%':
            put(o, '%');
            break;
        case 'd':
        case 'i': {
            long long v;
            // Every integer is widened to 64 bits, so put_number needs just one signed and one
            // unsigned form. Where long has 4 bytes, an l argument is read as an int.
            if (sp.length >= 2 || (sp.length == 1 && sizeof(long) == 8) || sp.length == 3)
                v = va_arg(*ap, long long);
            else {
                v = va_arg(*ap, int);
                // Short types arrive promoted to int and are narrowed again here: 70000 prints as
                // 4464 with %hd, and 300 as 44 with %hhd.
                if (sp.length == -1) v = (short)v;
                if (sp.length == -2) v = (signed char)v;
            }
            put_number(o, sp, 'd', v);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            if (sp.length >= 2 || (sp.length == 1 && sizeof(long) == 8) || sp.length == 3)
                v = va_arg(*ap, unsigned long long);
            else {
                // Reading as unsigned keeps the upper half zero, so -1 with %x prints ffffffff.
                v = va_arg(*ap, unsigned int);
                if (sp.length == -1) v = (unsigned short)v;
                if (sp.length == -2) v = (unsigned char)v;
            }
            put_number(o, sp, (char)sp.conv, v);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            put_number(o, sp, (char)sp.conv, va_arg(*ap, double));
            break;
        case 'c': {
            QVChar ch = (QVChar)va_arg(*ap, unsigned int);
            // The explicit length of 1 lets a zero character through and makes precision
            // irrelevant.
            put_text(o, sp, &ch, nullptr, 1);
            break;
        }
        case 's':
        case 'S':
            // Only a single h selects 8-bit text; ls and hhs read QVChar text as plain s does.
            if (sp.length == -1)
                put_text(o, sp, nullptr, va_arg(*ap, const char *), text_len);
            else
                put_text(o, sp, va_arg(*ap, const QVChar *), nullptr, text_len);
            break;
        case 'p':
        case 'P':
            put_pointer(o, sp, va_arg(*ap, void *));
            break;
        default:
            return QV_INVALID;
        }
    }
    if (o.nomem)
        return QV_NOMEM;
    return o.truncated ? QV_TRUNCATED : QV_OK;
}

} // namespace

QVStatus qvk_FormatV(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap, size_t *outlen,
                     va_list *args)
{
    Out o{out, cap, 0, false, false, false};
    QVStatus rc = format(o, fmt, fmtlen, args);
    // Text that fills the buffer exactly returns QV_OK without a terminator: "abc" with a cap of
    // 3.
    if (o.len < cap)
        out[o.len] = 0; // a courtesy: callers terminate the text themselves
    if (outlen)
        *outlen = o.len;
    return rc;
}

QVStatus qvk_Format(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap, size_t *outlen,
                    va_list args)
{
    va_list ap;
    // A va_list parameter may have decayed to a pointer, so its address need not be a va_list
    // pointer; the local copy's address is.
    va_copy(ap, args);
    QVStatus rc = qvk_FormatV(fmt, fmtlen, out, cap, outlen, &ap);
    va_end(ap);
    return rc;
}

QVChar *qvk_FormatAlloc(const QVChar *fmt, size_t fmtlen, size_t *outlen, va_list *args)
{
    Out o{nullptr, 0, 0, true, false, false};
    QVStatus rc = format(o, fmt, fmtlen, args);
    // Empty text never reaches put, so there is no block yet and one is made for the terminator
    // alone. On failure the partial text is freed and outlen stays untouched; on success the
    // caller owns the malloc block.
    if (rc != QV_OK || !o.buf) {
        if (rc == QV_OK)
            o.buf = (QVChar *)malloc(sizeof(QVChar));
        else {
            free(o.buf);
            return nullptr;
        }
        if (!o.buf)
            return nullptr;
    }
    o.buf[o.len] = 0;
    if (outlen)
        *outlen = o.len;
    return o.buf;
}
