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
    // The table services' decoder: malformed bytes become U+FFFD one by one.
    size_t n = (size_t)tsUtf8ToQV((const unsigned char *)s, (int64_t)len, out, (int64_t)len);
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
