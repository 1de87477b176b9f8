/*
 * decimal_link.h - how the compiler reaches the decimal runtime: switching
 * decimal support on and reading a decimal literal's text.  The entries
 * are the decimal runtime's; a test may put others in their place.
 */
#ifndef VEXA_FRONTEND_DECIMAL_LINK_H
#define VEXA_FRONTEND_DECIMAL_LINK_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_DECIMAL_BYTES 24

typedef struct VexaDecimalLink {
    /* 0 when decimal support is on. */
    QVStatus (*enable)(VEXA_INT *vexa);
    /* Reads text into a 24-byte decimal and its digit count; 0 on success. */
    QVStatus (*fromText)(VEXA_INT *vexa, const QVChar *text, int64_t len,
                         uint8_t out[VEXA_DECIMAL_BYTES], int32_t *digits);
} VexaDecimalLink;

extern VexaDecimalLink qved_decimalLink;

/* 0 when decimal support is on; not set up counts as a failure. */
QVStatus qved_compileEnableDecimal(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
