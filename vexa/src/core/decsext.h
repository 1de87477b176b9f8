/*
 * decsext.h - the 192-bit decimal value as generated code and the runtime
 * hold it: 24 opaque bytes, copied whole; its indicator is 24 when present.
 */
#ifndef VEXA_VALUES_DECSEXT_H
#define VEXA_VALUES_DECSEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct decSext {
    uint8_t b[24];
} decSext;

#ifdef __cplusplus
}
#endif
#endif
