/*
 * quote_like.cpp - SQUOTE and DQUOTE (the text between two quote
 * characters, the quote character doubled inside) and LIKE (a pattern match
 * by the NLS object).
 */
#include <qvkernel/kernel/nls.h>

#include "core/vexa_int.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"

using namespace vexa::strings;

namespace {

// The text between two quote characters, each quote character inside it
// doubled, so that the result reads back as one literal of the source.  A
// result cut at the target's capacity never splits a doubled pair and then
// lacks its closing quote.
VEXAC_STRING *quoted(VEXAC_STRING *target, VEXAC_STRING *source, QVChar quote)
{
    if (source == nullptr || source->curlen < 0) {
        target->curlen = -1;
        return target;
    }
    const QVTSLEN L = source->s != nullptr ? source->curlen : 0;
    QVTSLEN inner = 0;
    for (QVTSLEN i = 0; i < L; i++)
        inner += source->s[i] == quote ? 2 : 1;
    /* Room first: when target and source are one descriptor, growth may move
     * the text. */
    const QVTSLEN n = writable(target, inner + 2);
    if (n == 0) {
        target->curlen = 0;
        return target;
    }
    const QVChar *text = source->s;
    QVTSLEN taken = 0, end = 1;
    while (taken < L && end + (text[taken] == quote ? 2 : 1) <= n)
        end += text[taken++] == quote ? 2 : 1;
    const bool closed = taken == L && end < n;
    /* Back to front: every unit moves right, so one descriptor may be both. */
    QVTSLEN at = end;
    if (closed)
        target->s[end] = quote;
    for (QVTSLEN i = taken; i-- > 0;) {
        const QVChar ch = text[i];
        target->s[--at] = ch;
        if (ch == quote)
            target->s[--at] = quote;
    }
    target->s[0] = quote;
    target->curlen = closed ? end + 1 : end;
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
