// Range checks of numeric literals as written.
#include "sema/literal_range.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sema/fold/fold.h"

namespace {

struct DoubleRead {
    char buf[128];
    int overflow;
};

void readDouble(void *parm)
{
    auto *r = static_cast<DoubleRead *>(parm);
    errno = 0;
    double v = std::strtod(r->buf, nullptr);
    // ERANGE alone is not enough, since strtod may also set it for a result too small to
    // represent. 1e400 reads as infinity and counts as overflow; 1e-400 gives a tiny value or zero
    // and does not.
    r->overflow = (errno == ERANGE && std::isinf(v)) || std::isinf(v) ? 1 : 0;
}

} // namespace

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
        // Tests before multiplying, so v itself cannot wrap. With max 127 and v 12, the digit 7
        // passes because (127 - 7) / 10 is 12, while 8 fails because (127 - 8) / 10 is 11.
        if (v > (max - d) / 10)
            return 1;
        v = v * 10 + d;
    }
    return *p ? 1 : 0;
}

int DoubleOverflowlen(comp *c, const QVChar *text, int64_t len)
{
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t'))
        len--;
    DoubleRead read{};
    if ((size_t)len >= sizeof read.buf)
        len = sizeof read.buf - 1;
    for (int64_t i = 0; i < len; i++) {
        if (text[i] > 0x7f)
            return 1;
        read.buf[i] = (char)text[i];
    }
    read.buf[len > 0 ? len : 0] = 0;
    if (!qved_foldGuarded(c, readDouble, &read))
        return 1;
    return read.overflow;
}

int qved_DoubleOverflow(comp *c, const QVChar *text)
{
    int64_t len = 0;
    while (text[len])
        len++;
    return DoubleOverflowlen(c, text, len);
}

} // extern "C"
