/*
 * fnc_args.h - what the functions of the host function library share:
 * reading the arguments of a parameter block, marking one invalid, and the
 * table of the library's functions.
 */
#ifndef QVKERNEL_SRC_HOSTEXT_QVEFNC_FNC_ARGS_H
#define QVKERNEL_SRC_HOSTEXT_QVEFNC_FNC_ARGS_H

#include <qvkernel/runtime/qvefnc.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qvk::fnc {

// The value a function gives for an argument outside its domain; the
// caller makes the result missing whatever the value.
inline double invalidResult() { return std::numeric_limits<double>::quiet_NaN(); }

inline bool isMissing(double v) { return std::isnan(v); }

inline int32_t argCount(const FNCPAR *p) { return p ? int32_t(p->par[0].loc.argc) : 0; }

inline bool isText(const FNCPAR *p, int32_t i) { return (p->par[i].type & FNCARG_TEXT) != 0; }

// Argument i (from 1) as a number; a text argument reads as missing.
inline double number(const FNCPAR *p, int32_t i)
{
    const FNCARG &a = p->par[i];
    if ((a.type & FNCARG_TEXT) || !a.loc.floc) return invalidResult();
    return *a.loc.floc;
}

inline const X_STRING *text(const FNCPAR *p, int32_t i)
{
    const FNCARG &a = p->par[i];
    return (a.type & FNCARG_TEXT) ? a.loc.tloc : nullptr;
}

// Marks argument i invalid and gives the status that says so.
inline int32_t invalid(FNCPAR *p, int32_t i)
{
    p->par[i].flags = char(p->par[i].flags | FNCARG_INVALID);
    return QVEFNC_INVALID_ARGS;
}

// The first missing numeric argument, or null: most functions give it back.
inline const double *firstMissing(const FNCPAR *p)
{
    for (int32_t i = 1; i <= argCount(p); i++)
        if (!isText(p, i) && p->par[i].loc.floc && isMissing(*p->par[i].loc.floc)) return p->par[i].loc.floc;
    return nullptr;
}

inline bool isWhole(double v) { return std::trunc(v) == v; }

// Whether a QVChar text is the lower-case ASCII word, without regard to case.
inline bool equalsWord(const QVChar *text, int64_t len, const char *word)
{
    int64_t i = 0;
    for (; word[i]; i++) {
        if (i >= len) return false;
        QVChar c = text[i];
        if (c >= 'A' && c <= 'Z') c = QVChar(c - 'A' + 'a');
        if (c != QVChar(static_cast<unsigned char>(word[i]))) return false;
    }
    return i == len;
}

// One function of the table.
struct FunctionDef {
    const char *name;             // lower case; a trailing "#" for the byte-text form
    const QVFncDescriptor *descriptor;
    void *entry;
};

// The functions of each family, ending with a null name.
extern const FunctionDef kMathFunctions[];
extern const FunctionDef kTextFunctions[];
extern const FunctionDef kRandomFunctions[];

// The shared state of the random functions, made for a record of a random
// function and released with it.
void *newRandomState();
void deleteRandomState(void *state);

} // namespace qvk::fnc

#endif
