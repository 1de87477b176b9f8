// The XML parser extension "qvexml" over expat.  Text given as QVChar is
// turned into UTF-8 for expat; what expat reports is turned back into QVChar
// text for the handlers.
#include <expat.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvkernel/runtime/qvexml.h"
#include "containers/qveaa_array.h"
#include "hostext/hostext.h"
#include "kernel.h"
#include "registry.h"

namespace {

// State of one parse, shared by all callbacks through expat's user data. parse feeds expat, expat
// calls the on... functions, and these hand converted text to the caller's handlers and pass each
// returned status to stop. base must stay the first member, since the operations get a pointer to
// it and cast it back to Parser.
struct Parser {
    QVEXMLParser base;
    XML_Parser xml;
    QVEXMLParms parms;
    QVStatus stopped; // a handler's status, 0 while none stopped the parse
    std::string error;
};

// QVChar text of a UTF-8 piece; empty on failure of memory.
struct QVText {
    QVChar *text = nullptr;
    size_t len = 0;
    // text comes from the converter and is released with free, so a QVText must not be copied:
    // both copies would free the same pointer.
    QVText(const char *s, size_t n) { text = qvk_Utf8ToQV(s, n, &len); }
    ~QVText() { free(text); }
};

void stop(Parser *p, QVStatus st)
{
    // Only the first nonzero status is kept. XML_FALSE makes the stop final, not a pause. Expat
    // may still deliver a few callbacks afterwards, such as the end of an empty element, so the
    // callbacks test stopped first.
    if (st != 0 && p->stopped == 0) {
        p->stopped = st;
        XML_StopParser(p->xml, XML_FALSE);
    }
}

// Expat is C: no exception may leave a callback, so running out of memory
// stops the parse with QV_NOMEM instead.
void XMLCALL onStart(void *ud, const XML_Char *name, const XML_Char **atts)
{
    Parser *p = static_cast<Parser *>(ud);
    const QVEXMLHandlers *h = p->parms.handlers;
    if (h == nullptr || h->StartElement == nullptr || p->stopped != 0)
        return;
    try {
        // The texts are held by pointer so that growth of the vector moves pointers, not QVText
        // objects. attrs borrows their buffers, so texts has to live until the handler has
        // returned.
        std::vector<std::unique_ptr<QVText>> texts;
        std::vector<QVEXMLAttr> attrs;
        // Expat gives names and values in turn, ended by a null: two attributes arrive as four
        // pointers and a null, and make two entries in attrs.
        for (int i = 0; atts[i] != nullptr; i += 2) {
            texts.push_back(std::make_unique<QVText>(atts[i], strlen(atts[i])));
            texts.push_back(std::make_unique<QVText>(atts[i + 1], strlen(atts[i + 1])));
            const QVText &n = *texts[texts.size() - 2], &v = *texts.back();
            if (n.text == nullptr || v.text == nullptr)
                throw std::bad_alloc();
            attrs.push_back({n.text, (int64_t)n.len, v.text, (int64_t)v.len});
        }
        QVText n(name, strlen(name));
        if (n.text == nullptr)
            throw std::bad_alloc();
        stop(p, h->StartElement(p->parms.ctx, n.text, (int64_t)n.len, attrs.data(), (int32_t)attrs.size()));
    } catch (const std::bad_alloc &) {
        stop(p, QV_NOMEM);
    }
}

void XMLCALL onEnd(void *ud, const XML_Char *name)
{
    Parser *p = static_cast<Parser *>(ud);
    const QVEXMLHandlers *h = p->parms.handlers;
    if (h == nullptr || h->EndElement == nullptr || p->stopped != 0)
        return;
    QVText n(name, strlen(name));
    stop(p, n.text != nullptr ? h->EndElement(p->parms.ctx, n.text, (int64_t)n.len) : QV_NOMEM);
}

void XMLCALL onChars(void *ud, const XML_Char *s, int len)
{
    Parser *p = static_cast<Parser *>(ud);
    const QVEXMLHandlers *h = p->parms.handlers;
    if (h == nullptr || h->CharData == nullptr || p->stopped != 0)
        return;
    // Expat's character data has no terminating zero, so its length counts. One run of text may
    // arrive in several calls.
    QVText t(s, (size_t)len);
    stop(p, t.text != nullptr ? h->CharData(p->parms.ctx, t.text, (int64_t)t.len) : QV_NOMEM);
}

// Documents come from outside: a document type declaration is refused, so
// no entity is ever declared, expanded or fetched.
void XMLCALL onDoctype(void *ud, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    Parser *p = static_cast<Parser *>(ud);
    if (p->stopped == 0)
        p->error = "document type declarations are refused";
    stop(p, QVEXML_BADXML);
}

QVStatus parse(QVEXMLParser *self, const void *text, size_t bytes, uint32_t flags)
{
    Parser *p = reinterpret_cast<Parser *>(self);
    // A stop is lasting: each later call returns the same status without feeding expat.
    if (p->stopped != 0)
        return p->stopped;
    const char *utf8 = static_cast<const char *>(text);
    char *converted = nullptr;
    size_t n = bytes;
    if (p->parms.textEncoding == QV_CEI_UTF32) {
        converted = qvk_QVToUtf8(static_cast<const QVChar *>(text), bytes / sizeof(QVChar), &n);
        if (converted == nullptr)
            return QV_NOMEM;
        utf8 = converted;
    } else if (p->parms.textEncoding != QV_CEI_UTF8 && p->parms.textEncoding != 0) {
        return QV_NOTSUP;
    }
    bool final = (flags & QVEXML_FINAL) != 0;
    enum XML_Status st = XML_Parse(p->xml, utf8, (int)n, final ? 1 : 0);
    // Expat has finished with the buffer when XML_Parse returns. In the other encodings converted
    // is null and free does nothing.
    free(converted);
    // Tested before st, because a stopped parse also makes XML_Parse report an error, and the
    // handler's own status has to win.
    if (p->stopped != 0)
        return p->stopped;
    if (st == XML_STATUS_ERROR) {
        p->error = XML_ErrorString(XML_GetErrorCode(p->xml));
        return QVEXML_BADXML;
    }
    return final ? QVEXML_DONE : 0;
}

const char *error(QVEXMLParser *self, int64_t *line)
{
    // The text belongs to the parser and is gone after destroy. It stays empty when only a
    // handler's status stopped the parse.
    Parser *p = reinterpret_cast<Parser *>(self);
    if (line != nullptr)
        *line = (int64_t)XML_GetCurrentLineNumber(p->xml);
    return p->error.c_str();
}

void destroy(QVEXMLParser *self)
{
    Parser *p = reinterpret_cast<Parser *>(self);
    if (p == nullptr)
        return;
    XML_ParserFree(p->xml);
    delete p;
}

const QVEXMLParserOps kParserOps = {parse, error, destroy};

QVEXMLParser *create(QVEXMLFactory *, const QVEXMLParms *parms, const char *)
{
    // encoding is checked here, while textEncoding, the form of the input, is checked by parse.
    if (parms == nullptr || (parms->encoding != QV_CEI_UTF32 && parms->encoding != 0))
        return nullptr;
    // The parentheses matter: they zero the plain members, so stopped starts at 0 and parse does
    // not return early.
    Parser *p = new (std::nothrow) Parser();
    if (p == nullptr)
        return nullptr;
    // Naming the encoding overrides what the document declares, which is needed because parse
    // hands over UTF-8 even for text converted from QVChar.
    p->xml = XML_ParserCreate("UTF-8");
    if (p->xml == nullptr) {
        delete p;
        return nullptr;
    }
    p->base.ops = &kParserOps;
    // The structure is copied, but handlers and ctx are still the caller's pointers and must
    // outlive the parser.
    p->parms = *parms;
    XML_SetUserData(p->xml, p);
    XML_SetElementHandler(p->xml, onStart, onEnd);
    XML_SetCharacterDataHandler(p->xml, onChars);
    XML_SetStartDoctypeDeclHandler(p->xml, onDoctype);
    XML_SetParamEntityParsing(p->xml, XML_PARAM_ENTITY_PARSING_NEVER);
    return &p->base;
}

const QVEXMLFactoryOps kFactoryOps = {create};
// One factory serves both the interface lookup and qvk_XmlFactory. It holds no state of a parse.
QVEXMLFactory gFactory = {&kFactoryOps};

void *qvexmlInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEXML_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvexmlExtension = {QVEXML_EXT_NAME, QVEXML_MAJOR, QVEXML_MINOR,
                                          QVEXML_REVISION, qvexmlInterface};

} // namespace

QVEXMLFactory *qvk_XmlFactory(void) { return &gFactory; }

QVK_REGISTER_EXTENSION(kQvexmlExtension)
