/*
 * qvexml.h - the XML parser extension "qvexml" (over expat).
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEXML", which answers the parser factory.  A parser calls the
 * handlers of its parameter block while it parses; names, attribute values
 * and character data reach the handlers as QVChar text, valid only during
 * the call.  Parse may be called several times with consecutive pieces of
 * one document; the last piece carries QVEXML_FINAL.  A document type
 * declaration is refused (QVEXML_BADXML), so no entity is declared,
 * expanded or read from elsewhere; the five predefined entities and
 * character references are read as the text they stand for.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEXML_H
#define QVKERNEL_QVEXML_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEXML_EXT_NAME "qvexml"
#define QVEXML_INTERFACE "QVEXML"
#define QVEXML_MAJOR 1
#define QVEXML_MINOR 0
#define QVEXML_REVISION 1

/* Parse statuses. */
#define QVEXML_DONE   0x803fc064u /* the document ended, well formed */
#define QVEXML_BADXML 0x803fc065u /* the text is not well-formed XML */
/* 0: the piece was taken, the document goes on. */

#define QVEXML_FINAL 1u /* Parse flag: the last piece of the document */

typedef struct QVEXMLAttr {
    const QVChar *name;
    int64_t namelen;
    const QVChar *value;
    int64_t valuelen;
} QVEXMLAttr;

/* Each handler may be null.  A handler that answers non-zero stops the
 * parse, which then answers that status. */
typedef struct QVEXMLHandlers {
    QVStatus (*StartElement)(void *ctx, const QVChar *name, int64_t namelen,
                             const QVEXMLAttr *attrs, int32_t nattrs);
    QVStatus (*EndElement)(void *ctx, const QVChar *name, int64_t namelen);
    QVStatus (*CharData)(void *ctx, const QVChar *text, int64_t len);
} QVEXMLHandlers;

/* Parameter block: 56 bytes. */
typedef struct QVEXMLParms {
    uint32_t encoding;          /*  0: encoding of the handlers' text: 27 */
    uint32_t reserved0;
    uint32_t textEncoding;      /*  8: encoding of the text given to Parse: 27 QVChar or 20 UTF-8 */
    uint32_t reserved1;
    QVPool *pool;               /* 16: may be null */
    const QVEXMLHandlers *handlers; /* 24 */
    void *host;                 /* 32: the caller's word, not read */
    void *reserved2;            /* 40 */
    void *ctx;                  /* 48: handed to every handler */
} QVEXMLParms;

#ifdef __cplusplus
static_assert(sizeof(QVEXMLParms) == 56, "the parser parameter block is 56 bytes");
#else
_Static_assert(sizeof(QVEXMLParms) == 56, "the parser parameter block is 56 bytes");
#endif

typedef struct QVEXMLParser QVEXMLParser;
typedef struct QVEXMLParserOps {
    /* Parses bytes of text: 0 (more to come), QVEXML_DONE after the final
     * piece of a well-formed document, QVEXML_BADXML, QV_NOTSUP for an
     * encoding it does not read, or a handler's status. */
    QVStatus (*Parse)(QVEXMLParser *p, const void *text, size_t bytes, uint32_t flags);
    /* After QVEXML_BADXML: the line (from 1) and an 8-bit description. */
    const char *(*Error)(QVEXMLParser *p, int64_t *line);
    void (*Destroy)(QVEXMLParser *p);
} QVEXMLParserOps;
struct QVEXMLParser {
    const QVEXMLParserOps *ops;
};

typedef struct QVEXMLFactory QVEXMLFactory;
typedef struct QVEXMLFactoryOps {
    /* A new parser; name is for diagnostics.  Null when memory ran out or
     * the block asks for an encoding other than 27 for the handlers. */
    QVEXMLParser *(*Create)(QVEXMLFactory *f, const QVEXMLParms *parms, const char *name);
} QVEXMLFactoryOps;
struct QVEXMLFactory {
    const QVEXMLFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
