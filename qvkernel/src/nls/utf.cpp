// Conversions between UTF-8 and QVChar (UTF-32) text.
#include "kernel.h"
#include "ts/ts_text.h"

#include <stdlib.h>

size_t qvk_QVLen(const QVChar *s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            n++;
    return n;
}

QVChar *qvk_Utf8ToQV(const char *s, size_t len, size_t *outlen)
{
    QVChar *out = (QVChar *)malloc((len + 1) * sizeof(QVChar));
    if (!out)
        return nullptr;
    const unsigned char *p = (const unsigned char *)s;
    size_t i = 0, n = 0;
    while (i < len) {
        unsigned c = p[i];
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out[n++] = 0xFFFD;
            i++;
            continue;
        }
        QVChar cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; k++) {
            if (i + k >= len || (p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) {
            out[n++] = 0xFFFD;
            i++;
            continue;
        }
        out[n++] = cp;
        i += extra + 1;
    }
    out[n] = 0;
    if (outlen)
        *outlen = n;
    return out;
}

char *qvk_QVToUtf8(const QVChar *s, size_t len, size_t *outlen)
{
    int64_t bytes = tsQVToUtf8(s, (int64_t)len, nullptr, 0);
    char *out = (char *)malloc((size_t)bytes + 1);
    if (!out)
        return nullptr;
    size_t n = (size_t)tsQVToUtf8(s, (int64_t)len, out, bytes);
    out[n] = 0;
    if (outlen)
        *outlen = n;
    return out;
}
