// Range checks of numeric literals as written.
#include "sema/literal_range.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

extern "C" {

int qved_IntOverflow(comp *, const QVChar *text, uint64_t max)
{
    const QVChar *p = text;
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return 1;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        uint64_t d = (uint64_t)(*p - '0');
        if (v > (max - d) / 10)
            return 1;
        v = v * 10 + d;
    }
    return *p ? 1 : 0;
}

int qved_DoubleOverflow(comp *, const QVChar *text)
{
    char buf[128];
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof buf; n++) {
        if (text[n] > 0x7f)
            return 1;
        buf[n] = (char)text[n];
    }
    buf[n] = 0;
    errno = 0;
    double v = std::strtod(buf, nullptr);
    return (errno == ERANGE && std::isinf(v)) || std::isinf(v) ? 1 : 0;
}

} // extern "C"
