/*
 * concat_family.cpp - CAT, CATT, CATS and CATX over NCHAR and CHAR values.
 * The result is emptied first and every piece appended with the room rule;
 * null and empty arguments add nothing.
 */
#include <cstdarg>

#include "values/builtins/builtin_support.h"
#include "values/builtins/string_functions.h"

using namespace vexa::builtins;
using namespace vexa::strings;

namespace {

/* What a piece keeps of its argument. */
enum class Keep { Whole, NoTrailing, NoBlanks };

// Trimming only moves the begin and end indexes over the argument's units, so the argument itself
// stays unchanged. For the six units of "  ab  ", Whole appends all 6, NoTrailing appends units 0
// to 3, and NoBlanks appends units 2 and 3.
template <typename Desc> void appendPiece(Desc *res, const Desc *arg, Keep keep)
{
    if (arg == nullptr || arg->curlen <= 0 || arg->s == nullptr)
        return;
    const Unit<Desc> *from = text(arg);
    QVTSLEN begin = 0, end = arg->curlen;
    const Unit<Desc> blank = Units<Desc>::space;
    if (keep != Keep::Whole)
        while (end > begin && from[end - 1] == blank)
            --end;
    // The trailing scan has already run, so an all-blank piece arrives here with end equal to
    // begin and appendUnits gets a count of 0.
    if (keep == Keep::NoBlanks)
        while (begin < end && from[begin] == blank)
            ++begin;
    appendUnits(res, from + begin, end - begin);
}

// n counts the arguments after first, so n = 0 still yields the first piece. The caller starts and
// ends ap.
template <typename Desc> Desc *concatenate(int n, Desc *res, Desc *first, va_list ap, Keep keep)
{
    // appendUnits adds at the current length, so the old content must go first. With nothing but
    // null arguments the result is therefore empty, not null.
    res->curlen = 0;
    appendPiece(res, first, keep);
    for (int i = 0; i < n; i++)
        appendPiece(res, va_arg(ap, Desc *), keep);
    return res;
}

// Here n counts every piece, since the separator is passed apart from them; with n = 0 the result
// is empty.
template <typename Desc> Desc *concatenateWith(int n, Desc *res, Desc *separator, va_list ap)
{
    res->curlen = 0;
    for (int i = 0; i < n; i++) {
        // The separator is kept whole, so blanks inside " - " survive while the pieces around it
        // lose theirs.
        if (i > 0)
            appendPiece(res, separator, Keep::Whole);
        appendPiece(res, va_arg(ap, Desc *), Keep::NoBlanks);
    }
    return res;
}

} // namespace

// The extra arguments are read as Desc pointers, so a caller must pass descriptors of the entry's
// own string type, and at least n of them.
#define VEXA_CAT_ENTRY(entry, Desc, keep)                                 \
    Desc *entry(int n, Desc *res, Desc *first, ...)                       \
    {                                                                     \
        va_list ap;                                                       \
        va_start(ap, first);                                              \
        Desc *out = concatenate(n, res, first, ap, keep);                 \
        va_end(ap);                                                       \
        return out;                                                       \
    }

#define VEXA_CATX_ENTRY(entry, Desc)                                      \
    Desc *entry(int n, Desc *res, Desc *separator, ...)                   \
    {                                                                     \
        va_list ap;                                                       \
        va_start(ap, separator);                                          \
        Desc *out = concatenateWith(n, res, separator, ap);               \
        va_end(ap);                                                       \
        return out;                                                       \
    }

extern "C" {

VEXA_CAT_ENTRY(qved_cat, VEXAC_STRING, Keep::Whole)
VEXA_CAT_ENTRY(qved_catt, VEXAC_STRING, Keep::NoTrailing)
VEXA_CAT_ENTRY(qved_cats, VEXAC_STRING, Keep::NoBlanks)
VEXA_CATX_ENTRY(qved_catx, VEXAC_STRING)
VEXA_CAT_ENTRY(qved_ccat, VEXAC_CHARSTRING, Keep::Whole)
VEXA_CAT_ENTRY(qved_ccatt, VEXAC_CHARSTRING, Keep::NoTrailing)
VEXA_CAT_ENTRY(qved_ccats, VEXAC_CHARSTRING, Keep::NoBlanks)
VEXA_CATX_ENTRY(qved_ccatx, VEXAC_CHARSTRING)

} // extern "C"
