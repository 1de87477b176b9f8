/*
 * Formats 8-bit text in a 256-byte stack buffer and widens each byte to one QVChar, so a result
 * holds at most 255 units even when cap is larger.
 */
#include "sema/sema_text.h"

#include <cstdarg>
#include <cstdio>

extern "C" int qved_formatQV(QVChar *out, size_t cap, const char *fmt, ...)
{
    if (cap == 0)
        return 0;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        n = 0;
    if ((size_t)n >= sizeof buf)
        n = (int)sizeof buf - 1;
    if ((size_t)n >= cap)
        n = (int)cap - 1;
    for (int i = 0; i < n; i++)
        out[i] = (unsigned char)buf[i];
    out[n] = 0;
    return n;
}
