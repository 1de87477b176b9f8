/*
 * score_xml.cpp - the score XML reader: handlers the XML parser calls for
 * element starts, element ends and character data, filling the variable
 * description of a score (formats 1.0, 6.1 and 6.2).
 *
 * The document comes from outside: the parser refuses document type
 * declarations (so no entity is ever declared or expanded), and entries
 * beyond the count a document announces are reported and ignored.  A
 * length outside what a score declares, or a variable name that no
 * generated file can hold as it is, is reported and stops the parse.
 */
#include "indb/score/plode_score.h"

#include <cstring>
#include <string>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/runtime/qvexml.h>

#include "core/vexa_int.h"
#include "host/host.h"

namespace {

using Text = std::u32string;

// Leading blanks of a name are passed over; the rest must be the keyword.
bool is(const QVChar *name, int64_t bytes, const char *kw)
{
    int64_t n = bytes / int64_t(sizeof(QVChar)), i = 0;
    while (i < n && name[i] == ' ')
        i++;
    size_t k = std::strlen(kw);
    if (n - i != int64_t(k))
        return false;
    for (size_t j = 0; j < k; j++)
        if (name[i + int64_t(j)] != QVChar((unsigned char)kw[j]))
            return false;
    return true;
}

bool isText(const Text &t, const char *kw)
{
    size_t k = std::strlen(kw);
    if (t.size() != k)
        return false;
    for (size_t j = 0; j < k; j++)
        if (t[j] != char32_t((unsigned char)kw[j]))
            return false;
    return true;
}

bool blank(QVChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Character data without its trailing, then its leading white space.
Text trimmed(const QVChar *t, int64_t n)
{
    while (n > 0 && blank(t[n - 1]))
        n--;
    int64_t i = 0;
    while (i < n && blank(t[i]))
        i++;
    return Text(reinterpret_cast<const char32_t *>(t + i), size_t(n - i));
}

// A number read with the instance locale's integer parser, within i32.
bool number(VEXA_INT *v, const QVChar *text, int64_t bytes, int32_t *out)
{
    auto *l = static_cast<QVNlsLocale *>(v ? v->locale : nullptr);
    int64_t n = bytes / int64_t(sizeof(QVChar)), value = 0;
    if (l == nullptr || n <= 0 || l->ops->BufferToInt(l, text, size_t(n), 0, &value, nullptr) != 0)
        return false;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = int32_t(value);
    return true;
}

const ScoreXmlAttr *attr(int32_t nattrs, const ScoreXmlAttr *attrs, const char *kw)
{
    for (int32_t i = 0; i < nattrs; i++)
        if (is(attrs[i].name, attrs[i].nameBytes, kw))
            return &attrs[i];
    return nullptr;
}

// The first attribute when it has the name.
const ScoreXmlAttr *firstAttr(int32_t nattrs, const ScoreXmlAttr *attrs, const char *kw)
{
    return nattrs > 0 && is(attrs[0].name, attrs[0].nameBytes, kw) ? &attrs[0] : nullptr;
}

QVString *newText(ScoreXmlCtx *x, const char32_t *t, size_t n)
{
    VEXA_INT *v = x->instance;
    QVString *s = v && v->qvstring
                      ? v->qvstring->ops->Create(v->qvstring, v->pool, reinterpret_cast<const QVChar *>(t),
                                                 int64_t(n), 0)
                      : nullptr;
    if (s == nullptr)
        qvedOutputErr(v, QV_NOMEM);
    return s;
}

bool inputPart(const ScoreXmlCtx *x) { return (x->state & SX_INPUT) != 0; }

// The part's array with its index and capacity: the output part when 0x4
// is set in format 1.0 (0x2 is then clear), else as 0x2 and 0x4 say.
struct Part {
    ScoreXmlVar **vars;
    int32_t *index;
    int64_t *capacity;
    const char *what;
};
Part inPart(ScoreXmlCtx *x) { return {&x->inVars, &x->inIndex, &x->inCapacity, "input"}; }
Part outPart(ScoreXmlCtx *x) { return {&x->outVars, &x->outIndex, &x->outCapacity, "output"}; }

// Makes the part's array of n entries (a new one each time it is announced).
int32_t allocate(ScoreXmlCtx *x, Part p, int32_t n)
{
    *p.index = -1;
    *p.vars = nullptr;
    *p.capacity = 0;
    if (n == 0)
        return 0;
    if (n < 0 || n > VEXA_SCORE_MAX_VARS) {
        qvedOutputErr(x->instance, VEXA_MSG_SCORE_COUNT_LARGE, int(n), int(VEXA_SCORE_MAX_VARS));
        return 0;
    }
    auto *a = static_cast<ScoreXmlVar *>(
        plode_alloc(x->instance, x->instance->pool, sizeof(ScoreXmlVar) * size_t(n), QVM_ZERO));
    if (a == nullptr)
        return int32_t(VEXA_MSG_NOMEM);
    *p.vars = a;
    *p.capacity = n;
    return 0;
}

// The next entry of the part's array, or null: no array, or the announced
// count is used up (the first entry past it is reported).
ScoreXmlVar *append(ScoreXmlCtx *x, Part p)
{
    if (*p.vars == nullptr)
        return nullptr;
    if (int64_t(*p.index) + 1 >= *p.capacity) {
        if (int64_t(*p.index) + 1 == *p.capacity) {
            qvedOutputErr(x->instance, VEXA_MSG_SCORE_EXTRA_VARS, p.what, int(*p.capacity));
            ++*p.index; // one past the end: the ignored entries have no current variable
        }
        return nullptr;
    }
    ScoreXmlVar *e = &(*p.vars)[++*p.index];
    e->index = -1;
    e->length = 8;
    e->keep = 1;
    return e;
}

ScoreXmlVar *currentOf(Part p)
{
    if (*p.vars == nullptr || *p.index < 0 || int64_t(*p.index) >= *p.capacity)
        return nullptr;
    return &(*p.vars)[*p.index];
}

// The variable being read: input when 0x2 is set and its array exists,
// else output when 0x4 is set and its array exists.
ScoreXmlVar *current(ScoreXmlCtx *x)
{
    if (inputPart(x) && x->inVars)
        return currentOf(inPart(x));
    if ((x->state & SX_OUTPUT) && x->outVars)
        return currentOf(outPart(x));
    return nullptr;
}

// The part the current variable belongs to, as current() chooses it.
Part currentPart(ScoreXmlCtx *x)
{
    return inputPart(x) && x->inVars ? inPart(x) : outPart(x);
}

// A character length the document gives the current variable.
int32_t setLength(ScoreXmlCtx *x, ScoreXmlVar *e, int64_t n)
{
    if (n < 1 || n > VEXA_SCORE_MAX_LENGTH) {
        qvedOutputErr(x->instance, VEXA_MSG_SCORE_LENGTH, static_cast<long long>(n), int(VEXA_SCORE_MAX_LENGTH));
        return int32_t(VEXA_MSG_SCORE_LENGTH);
    }
    e->length = int32_t(n);
    return 0;
}

// A name every generated file can hold as it is: not empty, and no
// control character (C0, DEL, C1) or line or paragraph separator that
// would split a line of the program text or of a side file.
bool writableName(const Text &t)
{
    if (t.empty())
        return false;
    for (char32_t c : t)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
            return false;
    return true;
}

// The current variable's name from its text (quoted when asked).
int32_t setName(ScoreXmlCtx *x, ScoreXmlVar *e, const Text &t, bool quote)
{
    if (!writableName(t)) {
        Part p = currentPart(x);
        qvedOutputErr(x->instance, VEXA_MSG_SCORE_BAD_NAME, p.what, int(*p.index) + 1);
        return int32_t(VEXA_MSG_SCORE_BAD_NAME);
    }
    Text q = t;
    if (quote) {
        q = U"\"";
        for (char32_t c : t) {
            if (c == U'"')
                q += U'"';
            q += c;
        }
        q += U'"';
    }
    if ((e->name = newText(x, q.data(), q.size())) == nullptr)
        return int32_t(VEXA_MSG_NOMEM);
    return 0;
}

int32_t startV10(ScoreXmlCtx *x, const QVChar *name, int64_t len, int32_t nattrs, const ScoreXmlAttr *attrs)
{
    if (is(name, len, "ParameterList")) {
        x->state |= SX_PARMLIST;
        return 0;
    }
    if ((x->state & SX_PARMLIST) && is(name, len, "Parameter")) {
        if (x->state & (SX_INPUT | SX_OUTPUT))
            x->state = (x->state & ~uint32_t(SX_INPUT)) | SX_OUTPUT;
        else
            x->state |= SX_INPUT;
        return 0;
    }
    if (!(x->state & (SX_INPUT | SX_OUTPUT)))
        return 0;
    Part p = (x->state & SX_OUTPUT) ? outPart(x) : inPart(x);
    if (is(name, len, "Element")) {
        x->state |= SX_ELEMENT;
        if (ScoreXmlVar *e = append(x, p))
            if (const ScoreXmlAttr *a = firstAttr(nattrs, attrs, "index"))
                number(x->instance, a->value, a->valueBytes, &e->index);
        return 0;
    }
    if (is(name, len, "Array")) {
        const ScoreXmlAttr *a = firstAttr(nattrs, attrs, "length");
        int32_t n = 0;
        if (a == nullptr || !number(x->instance, a->value, a->valueBytes, &n))
            return 0;
        if (x->state & SX_ELEMENT) {
            if (ScoreXmlVar *e = currentOf(p))
                return setLength(x, e, int64_t(n) - 1);
            return 0;
        }
        return allocate(x, p, n);
    }
    if (x->state & SX_ELEMENT) {
        if (is(name, len, "Origin"))
            x->state |= SX_ORIGIN;
        else if (is(name, len, "Type"))
            x->state |= SX_TYPE;
    }
    return 0;
}

int32_t startV6(ScoreXmlCtx *x, const QVChar *name, int64_t len, int32_t nattrs, const ScoreXmlAttr *attrs)
{
    const bool in = is(name, len, "Input");
    if (in || is(name, len, "Output")) {
        x->state |= in ? SX_INPUT : SX_OUTPUT;
        Part p = in ? inPart(x) : outPart(x);
        *p.index = -1;
        const ScoreXmlAttr *a = firstAttr(nattrs, attrs, "count");
        int32_t n = 0;
        if (a != nullptr && number(x->instance, a->value, a->valueBytes, &n))
            return allocate(x, p, n);
        return 0;
    }
    if (x->state & SX_VARIABLE) {
        if (is(name, len, "Name")) {
            x->state |= SX_VARNAME;
            return 0;
        }
        if (is(name, len, "Type")) {
            x->state |= SX_TYPE;
            if (ScoreXmlVar *e = current(x)) {
                const ScoreXmlAttr *a = firstAttr(nattrs, attrs, "length");
                int32_t n = 8;
                if (a == nullptr || !number(x->instance, a->value, a->valueBytes, &n))
                    n = 8;
                return setLength(x, e, n);
            }
            return 0;
        }
    }
    if (is(name, len, "Variable")) {
        x->state |= SX_VARIABLE;
        ScoreXmlVar *e = nullptr;
        if (inputPart(x) && x->inVars)
            e = append(x, inPart(x));
        else if ((x->state & SX_OUTPUT) && x->outVars)
            e = append(x, outPart(x));
        if (e == nullptr)
            return 0;
        if (const ScoreXmlAttr *a = attr(nattrs, attrs, "index"))
            number(x->instance, a->value, a->valueBytes, &e->index);
        if (const ScoreXmlAttr *a = attr(nattrs, attrs, "keep"))
            if (is(a->value, a->valueBytes, "false"))
                e->keep = 0;
    }
    return 0;
}

} // namespace

extern "C" {

void *plode_alloc(VEXA_INT *v, QVPool *pool, size_t size, uint32_t flags)
{
    void *p = pool ? pool->ops->Alloc(pool, size, flags | QVM_ZERO) : nullptr;
    if (p == nullptr)
        qvedOutputErr(v, QV_NOMEM);
    return p;
}

int32_t XML_V6_CommonStart(ScoreXmlCtx *x, const QVChar *name, int64_t len, int32_t nattrs,
                           const ScoreXmlAttr *attrs)
{
    return startV6(x, name, len, nattrs, attrs);
}

int32_t XML_V6_CommonEnd(ScoreXmlCtx *x, const QVChar *name, int64_t len)
{
    if (is(name, len, "Input"))
        x->state &= ~uint32_t(SX_INPUT);
    else if (is(name, len, "Output"))
        x->state &= ~uint32_t(SX_OUTPUT);
    else if (is(name, len, "Variable"))
        x->state &= ~uint32_t(SX_VARIABLE);
    else if (is(name, len, "Name"))
        x->state &= ~uint32_t(SX_VARNAME);
    else if (is(name, len, "Type"))
        x->state &= ~uint32_t(SX_TYPE);
    return 0;
}

int32_t XMLStartElem(ScoreXmlCtx *x, const QVChar *name, int64_t len, int32_t nattrs, const ScoreXmlAttr *attrs)
{
    const uint32_t s = x->state;
    if (!(s & (SX_V10 | SX_V61 | SX_V62))) {
        if (is(name, len, "Producer"))
            x->state |= SX_PRODUCER;
        else if ((s & SX_PRODUCER) && is(name, len, "Name"))
            x->state |= SX_PRODNAME;
        else if ((s & SX_PRODUCER) && is(name, len, "Version"))
            x->state |= SX_VERSION;
        return 0;
    }
    if (s & SX_V10)
        return startV10(x, name, len, nattrs, attrs);
    if (s & SX_V62) {
        if ((s & SX_PRODUCER) && is(name, len, "Encoding"))
            x->state |= SX_ENCODING;
        else if ((s & SX_PRODUCER) && is(name, len, "Locale"))
            x->state |= SX_LOCALE;
        else if ((s & SX_VARIABLE) && is(name, len, "Vname"))
            x->state |= SX_VNAME;
    }
    return XML_V6_CommonStart(x, name, len, nattrs, attrs);
}

int32_t XMLEndElem(ScoreXmlCtx *x, const QVChar *name, int64_t len)
{
    const uint32_t s = x->state;
    if (is(name, len, "Producer"))
        x->state &= ~uint32_t(SX_PRODUCER);
    if (s & SX_PRODUCER) {
        if (is(name, len, "Version"))
            x->state &= ~uint32_t(SX_VERSION);
        else if (is(name, len, "Name"))
            x->state &= ~uint32_t(SX_PRODNAME);
    }
    if (s & SX_V10) {
        if (is(name, len, "ParameterList"))
            x->state &= ~uint32_t(SX_PARMLIST);
        else if ((s & SX_ELEMENT) && is(name, len, "Element"))
            x->state &= ~uint32_t(SX_ELEMENT);
        else if (is(name, len, "Origin"))
            x->state &= ~uint32_t(SX_ORIGIN);
        else if (is(name, len, "Type"))
            x->state &= ~uint32_t(SX_TYPE);
        return 0;
    }
    if (s & SX_V62) {
        if ((s & SX_PRODUCER) && is(name, len, "Encoding"))
            x->state &= ~uint32_t(SX_ENCODING);
        else if ((s & SX_PRODUCER) && is(name, len, "Locale"))
            x->state &= ~uint32_t(SX_LOCALE);
        else if ((s & SX_VARIABLE) && is(name, len, "Vname"))
            x->state &= ~uint32_t(SX_VNAME);
    }
    if (s & (SX_V61 | SX_V62))
        XML_V6_CommonEnd(x, name, len);
    return 0;
}

int32_t XMLCharData(ScoreXmlCtx *x, const QVChar *text, int64_t bytes, int32_t flag)
{
    int64_t n = bytes / int64_t(sizeof(QVChar));
    if (flag && n <= 0)
        return 0;
    const Text t = trimmed(text, n);
    const uint32_t s = x->state;
    if (s & SX_PRODNAME) {
        if (isText(t, "ORV Delvix"))
            x->producer |= SX_DELVIX;
        else if (isText(t, "ORV Tabrix"))
            x->producer |= SX_TABRIX;
        return 0;
    }
    if (s & SX_VERSION) {
        if (isText(t, "6.2")) {
            x->state |= SX_V62;
        } else if (isText(t, "6.1")) {
            x->state |= SX_V61;
        } else {
            x->state |= SX_V10;
            if (!isText(t, "1.0"))
                x->producer |= SX_UNKNOWN_VERSION;
        }
        return 0;
    }
    if (s & (SX_ENCODING | SX_LOCALE)) {
        QVString *q = newText(x, t.data(), t.size());
        if (q == nullptr)
            return int32_t(VEXA_MSG_NOMEM);
        ((s & SX_ENCODING) ? x->encoding : x->locale) = q;
        return 0;
    }
    if (s & (SX_VARNAME | SX_ORIGIN)) {
        ScoreXmlVar *e = current(x);
        return e != nullptr ? setName(x, e, t, false) : 0;
    }
    if (s & SX_VNAME) {
        ScoreXmlVar *e = current(x);
        return flag && e != nullptr ? setName(x, e, t, true) : 0;
    }
    if (s & SX_TYPE) {
        if (ScoreXmlVar *e = current(x))
            e->type = isText(t, (s & SX_V62) ? "N" : "double") ? 1 : 2;
    }
    return 0;
}

ScoreXmlVar *GetXMLInParm(ScoreXmlCtx *x, int32_t index)
{
    if (x->inVars == nullptr || x->inIndex <= 0)
        return nullptr;
    for (int32_t i = 0; i < x->inIndex; i++)
        if (x->inVars[i].index == index)
            return &x->inVars[i];
    return &x->inVars[0];
}

} // extern "C"
