/*
 * Makes, decodes and appends the UTF-32 text of a generated program. rawName strips the quoting
 * that wellQuoted accepts, and ProgramText::name puts quoting back where a name needs it.
 * ProgramText writes into a string it is handed and does not destroy; after one failed append the
 * later ones do nothing, so a caller can test ok() once at the end.
 */
#include "indb/score/score_text.h"

#include <cstring>

#include <qvkernel/kernel/qvk.h>

#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "indb/udf/udf_parms.h"

namespace score {

QVString *newString(VEXA_INT *v, const QVChar *text, int64_t len)
{
    QVString *s = v && v->qvstring ? v->qvstring->ops->Create(v->qvstring, v->pool, text, len, 0) : nullptr;
    if (s == nullptr)
        qvedOutputErr(v, QV_NOMEM);
    return s;
}

std::string utf8Text(const QVString *s) { return s ? udf::utf8(s->text, s->length) : std::string(); }

bool wellQuoted(const QVChar *t, int64_t n)
{
    // The minimum of 3 refuses an empty quoted name and keeps t[n - 1] in range.
    if (n < 3 || t[0] != '"' || t[n - 1] != '"')
        return false;
    for (int64_t i = 1; i < n - 1; i++) {
        if (t[i] < 0x20)
            return false;
        if (t[i] == '"') {
            // The closing quote cannot serve as the second half of a pair: "a""b" passes, while
            // "a"" fails at i = 2.
            if (i + 1 >= n - 1 || t[i + 1] != '"')
                return false;
            i++;
        }
    }
    return true;
}

std::u32string rawName(const QVString *s)
{
    std::u32string out;
    if (s == nullptr)
        return out;
    const QVChar *t = s->text;
    const int64_t n = s->length;
    if (!wellQuoted(t, n)) {
        out.assign(reinterpret_cast<const char32_t *>(t), size_t(n));
        return out;
    }
    for (int64_t i = 1; i < n - 1; i++) {
        out += char32_t(t[i]);
        // wellQuoted has proved that a second quote follows, so the skip drops just that one.
        if (t[i] == '"')
            i++;
    }
    return out;
}

void ProgramText::append(const QVChar *t, int64_t n)
{
    // Empty text is skipped without counting as a failure.
    if (s_ == nullptr || failed_ || n <= 0)
        return;
    if (s_->ops->Append(s_, t, n, QV_CEI_UTF32) != 0)
        failed_ = true;
}

void ProgramText::add(const char *ascii)
{
    if (s_ == nullptr || failed_)
        return;
    if (s_->ops->Append(s_, ascii, int64_t(std::strlen(ascii)), QV_CEI_UTF8) != 0)
        failed_ = true;
}

void ProgramText::add(const QVString *text)
{
    if (text)
        append(text->text, text->length);
}

void ProgramText::quoted(const QVChar *t, int64_t n)
{
    static const QVChar q = '"';
    append(&q, 1);
    for (int64_t i = 0; i < n; i++) {
        append(&t[i], 1);
        if (t[i] == '"')
            append(&q, 1);
    }
    append(&q, 1);
}

void ProgramText::name(const QVString *n)
{
    if (n == nullptr)
        return;
    if (qved_isaCompilerName(n->text, n->length) || wellQuoted(n->text, n->length))
        append(n->text, n->length);
    else
        quoted(n->text, n->length);
}

void ProgramText::name(const std::u32string &raw)
{
    // Quotes in a raw name belong to the name itself, so wellQuoted is not asked here: a"b is
    // written as "a""b".
    auto *t = reinterpret_cast<const QVChar *>(raw.data());
    const int64_t n = int64_t(raw.size());
    if (qved_isaCompilerName(t, n))
        append(t, n);
    else
        quoted(t, n);
}

} // namespace score
