// The text functions of the host function library: index and strip on
// QVChar text, kindex on byte text (the "#" form), and dmnorm.  An empty
// or null text arrives with length 0.
#include "fnc_args.h"

#include <algorithm>

namespace qvk::fnc {
namespace {

template <typename Ch> struct Text {
    const Ch *data;
    int64_t len;
};

template <typename Ch> Text<Ch> view(const X_STRING *s)
{
    if (!s || !s->data) return {nullptr, 0};
    return {static_cast<const Ch *>(s->data), int64_t(s->curlen)};
}

template <typename Ch> bool blank(Ch c) { return c == Ch(' ') || c == Ch('\t'); }

// The position (from 1) of the first occurrence of the second text in the
// first, 0 when there is none or the second text is empty.
template <typename Ch> int32_t indexEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    Text<Ch> s = view<Ch>(text(args, 1)), t = view<Ch>(text(args, 2));
    double pos = 0;
    if (t.len > 0 && t.len <= s.len) {
        const Ch *hit = std::search(s.data, s.data + s.len, t.data, t.data + t.len);
        if (hit != s.data + s.len) pos = double(hit - s.data + 1);
    }
    *reinterpret_cast<double *>(retval) = pos;
    return QVEFNC_OK;
}

// Stores [from, from + n) as the result, cut to the result's room.
template <typename Ch> void give(X_STRING *out, const Ch *from, int64_t n)
{
    int64_t room = out->data ? int64_t(out->maxlen) : 0;
    n = std::min(n, room);
    Ch *to = static_cast<Ch *>(out->data);
    for (int64_t i = 0; i < n; i++) to[i] = from[i];
    out->curlen = (unsigned short)(n > 0 ? n : 0);
}

// The text without leading and trailing blanks.
int32_t stripEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    Text<QVChar> s = view<QVChar>(text(args, 1));
    int64_t b = 0, e = s.len;
    while (b < e && blank(s.data[b])) b++;
    while (e > b && blank(s.data[e - 1])) e--;
    give(reinterpret_cast<X_STRING *>(retval), s.data + b, e - b);
    return QVEFNC_OK;
}

// The text as a key: blanks trimmed at both ends, inner runs of blanks made
// one blank, ASCII letters upper-cased; an optional second argument (0 or
// more) cuts the result to that many characters.
int32_t dmnormEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    auto *out = reinterpret_cast<X_STRING *>(retval);
    int64_t cap = out->data ? int64_t(out->maxlen) : 0;
    if (argCount(args) >= 2) {
        double n = number(args, 2);
        if (!isMissing(n)) {
            if (n < 0 || !isWhole(n)) {
                out->curlen = 0;
                return invalid(args, 2);
            }
            cap = std::min(cap, int64_t(n));
        }
    }
    Text<QVChar> s = view<QVChar>(text(args, 1));
    auto *to = static_cast<QVChar *>(out->data);
    int64_t n = 0;
    bool pendingBlank = false;
    for (int64_t i = 0; i < s.len && n < cap; i++) {
        QVChar c = s.data[i];
        if (blank(c)) {
            pendingBlank = n > 0;
            continue;
        }
        if (pendingBlank) {
            to[n++] = QVChar(' ');
            pendingBlank = false;
            if (n >= cap) break;
        }
        to[n++] = (c >= 'a' && c <= 'z') ? QVChar(c - 'a' + 'A') : c;
    }
    out->curlen = (unsigned short)n;
    return QVEFNC_OK;
}

const QVFncParmDesc kText[] = {{QVFNC_PARM_CHARACTER, 0}};
const QVFncParmDesc kTextThenNumber[] = {{QVFNC_PARM_CHARACTER, 0}, {QVFNC_PARM_NUMERIC, 0}};
const QVFncDescriptor kTwoTexts = {2, 2, 0, 1, kText};
const QVFncDescriptor kTextOfText = {1, 1, QVFNC_CHAR_RESULT | QVFNC_LEN_ARG1, 1, kText};
const QVFncDescriptor kNormalised = {1, 2, QVFNC_CHAR_RESULT | QVFNC_LEN_ARG1, 2, kTextThenNumber};

} // namespace

const FunctionDef kTextFunctions[] = {
    {"index", &kTwoTexts, reinterpret_cast<void *>(&indexEntry<QVChar>)},
    {"kindex#", &kTwoTexts, reinterpret_cast<void *>(&indexEntry<char>)},
    {"strip", &kTextOfText, reinterpret_cast<void *>(&stripEntry)},
    {"dmnorm", &kNormalised, reinterpret_cast<void *>(&dmnormEntry)},
    {nullptr, nullptr, nullptr},
};

} // namespace qvk::fnc
