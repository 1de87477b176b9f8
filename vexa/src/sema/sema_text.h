/*
 * sema_text.h - QVChar texts the compiler makes from 8-bit ones: names of
 * compiler-made symbols and journal lines.
 */
#ifndef VEXA_SEMA_TEXT_H
#define VEXA_SEMA_TEXT_H

#include <stddef.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Formats like snprintf into a QVChar buffer of cap units, NUL-terminated;
 * the length written (cut to cap - 1). */
int qved_formatQV(QVChar *out, size_t cap, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#ifdef __cplusplus
}
#endif
#endif
