/*
 * put_format.h - the steps PUT(value, format) takes around a format
 * object's format operation: the target's capacity, the width derived from
 * the first value for the formats that write a fixed number of units per
 * byte or character, the parameter area, the output length and the
 * justification of text results.  C++ only.
 */
#ifndef VEXA_VALUES_PUT_FORMAT_H
#define VEXA_VALUES_PUT_FORMAT_H

#include <cstdint>

#include "values/strings/string_runtime.h"

namespace vexa::builtins {

/* Bits of a bound format's flags. */
constexpr int32_t kPutJustifyLeft = 0x1;
constexpr int32_t kPutJustifyCentre = 0x2;
constexpr int32_t kPutJustifyRight = 0x4;
constexpr int32_t kPutDeriveWidth = 0x8;
constexpr int32_t kPutWidthDerived = 0x10;

/* The parameter area a format operation reads and writes. */
struct PutArea {
    int32_t width = 0;
    int32_t decimals = 0;
    const void *value = nullptr;
    int64_t valueLen = 0; /* QVChars of NCHAR text, bytes of binary text, 8 for a double */
    void *out = nullptr;  /* QVChars for a text target, bytes for a binary one */
    int32_t outCap = 0;
    int32_t outLen = 0;   /* written by the operation */
    int32_t flags = 0;
};

/* A bound format as PUT uses it: its width and flags may be updated (the
 * derived width is kept for later calls). */
struct PutFormat {
    int32_t *width;
    int32_t decimals;
    int32_t *flags;
    const QVChar *name;   /* the format's name: up to 32 QVChars, NUL- or blank-ended */
    int32_t maxWidth;
    /* The format operation: 0, or a failure that leaves the target null. */
    QVStatus (*format)(void *object, PutArea *area);
    void *object;
};

/* The width a format writes for L units of value, or w for a format whose
 * width does not follow from its value. */
int32_t putDerivedWidth(const QVChar *name, int64_t L, int32_t w);

/* Formats the value into the target.  deriveWidth: the value is text whose
 * length may fix the width.  A text target is justified as the format's
 * flags say; a binary one never is. */
VEXAC_STRING *putText(VEXAC_STRING *target, const void *value, int64_t len, const PutFormat &f,
                      bool deriveWidth);
VEXAC_CHARSTRING *putBinary(VEXAC_CHARSTRING *target, const void *value, int64_t len,
                            const PutFormat &f, bool deriveWidth);

} // namespace vexa::builtins

#endif
