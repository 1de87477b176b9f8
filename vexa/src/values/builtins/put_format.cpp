/*
 * put_format.cpp - PUT(value, format) around the format operation of a
 * format object.
 */
#include <algorithm>

#include "values/builtins/builtin_support.h"
#include "values/builtins/put_format.h"

using namespace vexa::strings;

namespace vexa::builtins {

namespace {

// Bounds both the scan of a name that has no NUL and the buffer in sameName, so a rule name added
// to the table must not exceed it.
constexpr int64_t kNameMax = 32;

/* The formats whose width follows from the value's length. */
struct WidthRule {
    const char *name;
    int64_t (*width)(int64_t L);
};

// For L = 5, HEX gives 10 and PHEX gives 3, the odd unit rounding up.
constexpr WidthRule kWidthRules[] = {
    {"BINARY", [](int64_t L) { return 8 * L; }},
    {"OCTAL", [](int64_t L) { return 3 * L; }},
    {"HEX", [](int64_t L) { return 2 * L; }},
    {"PHEX", [](int64_t L) { return (L + 1) / 2; }},
    {"QUOTE", [](int64_t L) { return L + 2; }},
};

// Stops at a NUL or after kNameMax units, then drops trailing blanks, so a blank-padded name
// compares like a NUL-ended one.
int64_t nameLength(const QVChar *name)
{
    int64_t n = 0;
    while (n < kNameMax && name[n] != 0)
        n++;
    while (n > 0 && name[n - 1] == QVTEXT_BLANK)
        n--;
    return n;
}

bool sameName(const QVChar *name, int64_t n, const char *rule)
{
    QVChar r[kNameMax];
    int64_t k = 0;
    for (; rule[k] != 0; k++)
        r[k] = QVChar(static_cast<unsigned char>(rule[k]));
    return qvzseqn(name, n, r, k) != 0;
}

/* Capacity of the target: its maximum, or for a varying target below its
 * maximum its allocation, grown first to the format's maximum width. */
template <typename Desc> QVTSLEN capacityOf(Desc *t, int32_t maxWidth)
{
    if (isFixed(t) || t->alloclen >= t->maxlen)
        return t->maxlen;
    // The allocation is read again after growing, because grow may change it.
    if (maxWidth > t->alloclen)
        grow(t, maxWidth);
    return t->alloclen;
}

/* Steps common to both targets; the output length, or -1 when the format
 * operation failed. */
template <typename Desc>
int64_t formatInto(Desc *t, const void *value, int64_t len, const PutFormat &f, bool deriveWidth,
                   QVTSLEN &cap)
{
    // The limit keeps the later narrowing to the int32 outCap lossless.
    cap = std::min<QVTSLEN>(capacityOf(t, f.maxWidth), 2147483647);
    // Width and flag are written through pointers into the bound format, so the first value
    // decides: a HEX format that first sees 3 bytes keeps width 6 even when a later value has 5.
    if (deriveWidth && (*f.flags & kPutDeriveWidth) && !(*f.flags & kPutWidthDerived)) {
        *f.width = putDerivedWidth(f.name, len, *f.width);
        *f.flags |= kPutWidthDerived;
    }
    // Tested after capacityOf, since growing may supply the buffer.
    if (t->s == nullptr)
        cap = 0;
    PutArea area;
    area.width = *f.width;
    area.decimals = f.decimals;
    area.value = value;
    area.valueLen = len;
    area.out = t->s;
    // Width 200 with capacity 50 offers 50 units, and a negative width offers none; area.width
    // still carries the unclamped width.
    area.outCap = int32_t(std::clamp<int64_t>(*f.width, 0, cap));
    area.flags = *f.flags;
    if (f.format == nullptr || f.format(f.object, &area) != 0)
        return -1;
    return std::clamp<int64_t>(area.outLen, 0, cap);
}

} // namespace

int32_t putDerivedWidth(const QVChar *name, int64_t L, int32_t w)
{
    if (name == nullptr)
        return w;
    int64_t n = nameLength(name);
    const QVChar *bare = name;
    // A leading $ is not part of the rule name, so $HEX and HEX share one rule.
    if (n > 0 && bare[0] == '$') {
        bare++;
        n--;
    }
    // A negative length counts as 0, which gives QUOTE a width of 2.
    for (const WidthRule &r : kWidthRules)
        if (sameName(bare, n, r.name))
            return int32_t(std::min<int64_t>(r.width(std::max<int64_t>(L, 0)), 2147483647));
    return w;
}

VEXAC_STRING *putText(VEXAC_STRING *target, const void *value, int64_t len, const PutFormat &f,
                      bool deriveWidth)
{
    QVTSLEN cap = 0;
    const int64_t n = formatInto(target, value, len, f, deriveWidth, cap);
    if (n < 0) {
        target->curlen = -1;
        return target;
    }
    target->curlen = n;
    const int32_t just = *f.flags & (kPutJustifyLeft | kPutJustifyCentre | kPutJustifyRight);
    if (just != 0 && n > 0) {
        // If several bits are set, left wins over right, and right over centre.
        const int code = (just & kPutJustifyLeft) ? 'l' : (just & kPutJustifyRight) ? 'r' : 'c';
        int64_t textLen = 0, start = 0;
        qvzsjls(target->s, n, code, &textLen, &start);
        // The length runs to the end of the justified text: start 2 with 4 units of text gives 6.
        target->curlen = std::min<int64_t>(start + textLen, cap);
    }
    return target;
}

VEXAC_CHARSTRING *putBinary(VEXAC_CHARSTRING *target, const void *value, int64_t len,
                            const PutFormat &f, bool deriveWidth)
{
    QVTSLEN cap = 0;
    const int64_t n = formatInto(target, value, len, f, deriveWidth, cap);
    // A failure's -1 is stored directly, as a negative curlen marks the target null.
    target->curlen = n;
    return target;
}

} // namespace vexa::builtins
