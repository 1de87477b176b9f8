/*
 * score_xml_parse.cpp - one parse of the instance's score XML through the
 * kernel's XML parser, with the reader's handlers.  Character data comes
 * from the parser in pieces; the pieces between two tags reach the reader
 * as one text, so that a value split by the parser reads as written.
 */
#include "indb/score/plode_score.h"

#include <cstring>
#include <string>
#include <vector>

#include <qvkernel/runtime/qvexml.h>

#include "core/vexa_int.h"
#include "host/host.h"

namespace {

// Stands between the kernel parser and the reader. The parser calls onStart, onEnd and onChars
// with this struct as ctx; onChars only gathers text, and each tag first hands the gathered text
// to the reader through flush and then passes itself on. Lengths arrive in characters and leave in
// bytes.
struct Shim {
    ScoreXmlCtx *x;
    std::u32string text; // character data since the last tag
    // Not the same as text being non-empty: a piece of length zero sets it too, and the reader
    // then gets an empty text.
    bool any = false;
};

QVStatus flush(Shim *s)
{
    if (!s->any)
        return 0;
    // State is cleared before the reader is called, so the next run of text starts empty whatever
    // status comes back. The local t keeps the characters alive for the call.
    s->any = false;
    std::u32string t;
    t.swap(s->text);
    return QVStatus(s->x->charData(s->x, reinterpret_cast<const QVChar *>(t.data()),
                                   int64_t(t.size() * sizeof(QVChar)), 1));
}

QVStatus onStart(void *ctx, const QVChar *name, int64_t namelen, const QVEXMLAttr *attrs, int32_t nattrs)
{
    auto *s = static_cast<Shim *>(ctx);
    // The text precedes the tag in the document, so it goes first; a nonzero status from the
    // reader skips the tag.
    if (QVStatus st = flush(s))
        return st;
    std::vector<ScoreXmlAttr> a(size_t(nattrs > 0 ? nattrs : 0));
    for (int32_t i = 0; i < nattrs; i++)
        a[size_t(i)] = {attrs[i].name, attrs[i].namelen * int64_t(sizeof(QVChar)), attrs[i].value,
                        attrs[i].valuelen * int64_t(sizeof(QVChar))};
    return QVStatus(s->x->startElem(s->x, name, namelen * int64_t(sizeof(QVChar)), nattrs, a.data()));
}

QVStatus onEnd(void *ctx, const QVChar *name, int64_t namelen)
{
    auto *s = static_cast<Shim *>(ctx);
    if (QVStatus st = flush(s))
        return st;
    return QVStatus(s->x->endElem(s->x, name, namelen * int64_t(sizeof(QVChar))));
}

QVStatus onChars(void *ctx, const QVChar *text, int64_t len)
{
    auto *s = static_cast<Shim *>(ctx);
    s->text.append(reinterpret_cast<const char32_t *>(text), size_t(len));
    s->any = true;
    return 0;
}

const QVEXMLHandlers kHandlers = {onStart, onEnd, onChars};

// Turns the index of the last entry, -1 for none, into a count capped at the capacity: -1 gives 0,
// and 4 with capacity 3 gives 3. The sum is 64-bit so that the largest index cannot overflow.
int32_t count(int32_t index, int64_t capacity)
{
    int64_t n = int64_t(index) + 1;
    return int32_t(n > capacity ? capacity : n);
}

} // namespace

extern "C" QVStatus qved_scoreXmlParse(VEXA_INT *v, ScoreXmlCtx *x, uint64_t host)
{
    // Wipes whatever the caller had put in x, so every field must be set after this.
    std::memset(x, 0, sizeof *x);
    x->charData = XMLCharData;
    x->endElem = XMLEndElem;
    x->startElem = XMLStartElem;
    x->instance = v;
    x->host = host;
    x->inIndex = x->outIndex = -1;
    const QVString *xml = v ? v->scorexml : nullptr;
    if (xml == nullptr || v->qvexml == nullptr) {
        x->inIndex = x->outIndex = 0;
        return 8;
    }
    Shim shim{x, {}, false};
    QVEXMLParms parms = {};
    parms.encoding = QV_CEI_UTF32;
    parms.textEncoding = QV_CEI_UTF32;
    parms.pool = v->pool;
    parms.handlers = &kHandlers;
    parms.host = reinterpret_cast<void *>(host);
    parms.ctx = &shim;
    QVEXMLParser *p = v->qvexml->ops->Create(v->qvexml, &parms, "xml for vexa1");
    QVStatus st = p ? p->ops->Parse(p, xml->text, size_t(xml->length) * sizeof(QVChar), QVEXML_FINAL) : QV_NOMEM;
    if (p)
        p->ops->Destroy(p);
    // Done on failure as well, so x holds counts rather than indexes on every return.
    x->inIndex = count(x->inIndex, x->inCapacity);
    x->outIndex = count(x->outIndex, x->outCapacity);
    if (st == VEXA_MSG_NOMEM || st == QV_NOMEM)
        return VEXA_MSG_NOMEM;
    // Only the DONE status counts as success; a parse that ends with 0 still returns 8.
    return st == VEXA_SCORE_XML_DONE ? 0 : 8;
}
