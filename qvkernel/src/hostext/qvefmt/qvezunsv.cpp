// The format service "qvezunsv": the user-defined formats a program uses,
// written back as the XML that qvefmt applies, so that a program published
// to a database finds the same formats there.
#include <stdio.h>
#include <string.h>

#include <string>

#include "qvkernel/runtime/qvezunsv.h"
#include "containers/qveaa_array.h"
#include "hostext/qvefmt/format_store.h"
#include "registry.h"

namespace qvk::fmt {

namespace {

// Copies each byte as one character without escaping, so it suits fixed markup and digits; names,
// matches and labels go through escaped().
void put(std::u32string &out, const char *ascii)
{
    for (const char *p = ascii; *p; p++)
        out.push_back(char32_t(static_cast<unsigned char>(*p)));
}

// Text inside an attribute or an element, escaped.
void escaped(std::u32string &out, const std::u32string &t)
{
    for (char32_t c : t) {
        // Each source character is looked at once, so the ampersand of an entity just written is
        // not escaped again: a<b becomes a&lt;b.
        switch (c) {
        case '&': put(out, "&amp;"); break;
        case '<': put(out, "&lt;"); break;
        case '>': put(out, "&gt;"); break;
        case '"': put(out, "&quot;"); break;
        default: out.push_back(c); break;
        }
    }
}

void number(std::u32string &out, int32_t v)
{
    // The longest int32_t, -2147483648, takes 11 characters and the null.
    char b[16];
    snprintf(b, sizeof b, "%d", v);
    put(out, b);
}

void writeFormat(std::u32string &out, const std::u32string &name, const Format &f)
{
    bool character = f.info.class1 == QVEFMT_CHARACTER;
    put(out, "<format name=\"");
    escaped(out, name);
    put(out, character ? "\" type=\"character\" width=\"" : "\" type=\"numeric\" width=\"");
    number(out, f.info.defWidth);
    put(out, "\"");
    if (!character && f.info.defDec > 0) {
        put(out, " decimals=\"");
        number(out, f.info.defDec);
        put(out, "\"");
    }
    put(out, ">");
    // The stored order is kept because rendering takes the first value that matches.
    for (const Format::Value &v : f.values) {
        put(out, "<value match=\"");
        escaped(out, v.match);
        put(out, "\">");
        escaped(out, v.label);
        put(out, "</value>");
    }
    put(out, "</format>");
}

QVStatus produce(QVEZUNService *, QVJournal *, QVEZUNRequest *req)
{
    // A request refused here keeps its status and flags untouched; names may be null when count is
    // 0.
    if (req == nullptr || req->kind != QVEZUNSV_KIND || req->request != QVEZUNSV_REQUEST_XML || req->xml == nullptr ||
        (req->count > 0 && req->names == nullptr))
        return QV_INVALID;
    std::u32string out;
    QVStatus st = 0;
    try {
        put(out, "<formats>");
        for (uint32_t i = 0; i < req->count; i++) {
            // Names lie end to end in fixed-width slots, so a name that fills its slot has no
            // terminator.
            const QVChar *n = req->names + size_t(i) * QVEZUNSV_NAME_CHARS;
            size_t len = QVEZUNSV_NAME_CHARS;
            while (len > 0 && (n[len - 1] == ' ' || n[len - 1] == 0))
                len--;
            std::u32string name;
            // Same ASCII folding as keyOf() in qvefmt.cpp, since userFormat() looks the name up
            // exactly as given.
            for (size_t k = 0; k < len; k++)
                name.push_back(n[k] >= 'a' && n[k] <= 'z' ? char32_t(n[k] - 32) : char32_t(n[k]));
            // Built-in and unknown names give null and are skipped without an error; a name listed
            // twice is written twice.
            if (const Format *f = userFormat(req->formats, name))
                writeFormat(out, name, *f);
        }
        put(out, "</formats>");
        // Appended in one call after the whole text is built, so an exception while building it
        // leaves req->xml unchanged.
        st = req->xml->ops->Append(req->xml, out.data(), int64_t(out.size()), QV_CEI_UTF32);
    } catch (...) {
        st = QV_NOMEM;
    }
    // Failures from Append or an exception are recorded here too, with the flag marking the status
    // as set.
    req->status = st;
    req->flags |= QVEZUNSV_STATUS_VALID;
    return st;
}

const QVEZUNServiceOps kOps = {produce};
QVEZUNService gService = {&kOps};

// Every caller gets the same static service, which holds no state between requests.
void *qvezunsvInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEZUNSV_INTERFACE) ? &gService : nullptr;
}

const QVKExtensionDef kQvezunsvExtension = {QVEZUNSV_EXT_NAME, QVEZUNSV_MAJOR, QVEZUNSV_MINOR, QVEZUNSV_REVISION,
                                            qvezunsvInterface};

} // namespace

} // namespace qvk::fmt

QVK_REGISTER_EXTENSION(qvk::fmt::kQvezunsvExtension)
