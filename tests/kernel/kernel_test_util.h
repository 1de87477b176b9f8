// Helpers shared by the kernel tests.
#ifndef TESTS_KERNEL_KERNEL_TEST_UTIL_H
#define TESTS_KERNEL_KERNEL_TEST_UTIL_H

#include <qvkernel/kernel/qvkboot.h>

#include <stdarg.h>
#include <string>
#include <vector>

namespace kt {

inline QVHandle *kernel() { return qvkInit(nullptr); }

// ASCII/UTF-8 text as QVChars (ASCII only is enough for the tests).
inline std::vector<QVChar> qv(const std::string &s)
{
    std::vector<QVChar> out;
    for (unsigned char c : s)
        out.push_back(c);
    out.push_back(0);
    return out;
}

inline std::string narrow(const QVChar *s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++)
        out.push_back(s[i] < 0x80 ? (char)s[i] : '?');
    return out;
}

// Formats through the handle table; "<status 0x...>" when it fails.
inline std::string vformat(const char *fmt, va_list ap)
{
    std::vector<QVChar> f = qv(fmt);
    QVChar buf[512];
    size_t len = 0;
    QVStatus rc = kernel()->Format(f.data(), 0, buf, 512, &len, ap);
    if (rc != QV_OK) {
        char tmp[32];
        snprintf(tmp, sizeof tmp, "<status 0x%08x>", rc);
        return tmp;
    }
    return narrow(buf, len);
}

inline std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

// Text the kernel handed over (from malloc, null for none), freed.
inline std::string owned_text(char *t)
{
    std::string s = t ? t : "";
    free(t);
    return s;
}

// Captured log text, taken and freed.
inline std::string take_capture() { return owned_text(qvkLogCaptureTake()); }

} // namespace kt

#endif
