/*
 * quote_like.cpp - SQUOTE and DQUOTE (the text between two quote
 * characters) and LIKE (a pattern match by the NLS object).
 */
#include <qvkernel/kernel/nls.h>

#include "core/vexa_int.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"

using namespace vexa::strings;

namespace {

VEXAC_STRING *quoted(VEXAC_STRING *target, VEXAC_STRING *source, QVChar quote)
{
    if (source == nullptr || source->curlen < 0) {
        target->curlen = -1;
        return target;
    }
    const QVTSLEN L = source->s != nullptr ? source->curlen : 0;
    /* Room first: when target and source are one descriptor, growth may move
     * the text. */
    const QVTSLEN n = writable(target, L + 2);
    if (n == 0) {
        target->curlen = 0;
        return target;
    }
    moveUnits(target->s + 1, source->s, std::min(L, n - 1));
    target->s[0] = quote;
    if (n == L + 2)
        target->s[L + 1] = quote;
    target->curlen = n;
    return target;
}

int likeMatch(VEXAC_STRING *text, VEXAC_STRING *pattern, VEXAC_STRING *escape)
{
    if (text == nullptr || text->curlen < 0 || pattern == nullptr || pattern->curlen < 0)
        return 0;
    auto *vexa = static_cast<VEXA_INT *>(text->vexa);
    QVNls *nls = nullptr;
    if (vexa == nullptr || vexa->nls == nullptr ||
        vexa->nls->ops->ForEncoding(vexa->nls, NLS_CEI_UTF32, &nls) != 0 || nls == nullptr)
        return 0;
    const bool withEscape = escape != nullptr && escape->curlen > 0 && escape->s != nullptr;
    int32_t match = 0;
    const QVStatus st = nls->ops->Like(
        nls, text->s, size_t(lengthOf(text)) * sizeof(QVChar), pattern->s,
        size_t(lengthOf(pattern)) * sizeof(QVChar), 0, 0, 0, withEscape ? escape->s : nullptr,
        withEscape ? size_t(escape->curlen) * sizeof(QVChar) : 0, &match);
    return st == 0 && match ? 1 : 0;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_quote(VEXAC_STRING *target, VEXAC_STRING *source)
{
    return quoted(target, source, '\'');
}

VEXAC_STRING *qved_dquote(VEXAC_STRING *target, VEXAC_STRING *source)
{
    return quoted(target, source, '"');
}

int qved_like(VEXAC_STRING *text, VEXAC_STRING *pattern) { return likeMatch(text, pattern, nullptr); }

int qved_likesc(VEXAC_STRING *text, VEXAC_STRING *pattern, VEXAC_STRING *escape)
{
    return likeMatch(text, pattern, escape);
}

} // extern "C"
