/*
 * qvefmt.h - the format extension "qvefmt": format objects that know the
 * built-in formats and the user-defined ones applied to them from XML.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEFMT", which answers the format factory.  A format object is
 * used by one thread at a time.
 *
 * User-defined formats are given as XML:
 *
 *   <formats>
 *     <format name="YESNO" type="numeric" width="3">
 *       <value match="1">Yes</value>
 *       <value match="0">No</value>
 *     </format>
 *     <format name="$GENDER" type="character" width="6">
 *       <value match="F">Female</value>
 *     </format>
 *   </formats>
 *
 * A name is 1 to 31 letters, digits, "_" or a leading "$"; type is numeric
 * (default) or character; width (1 to 32767, default 8 for numeric, 1 for
 * character) and decimals (0 to 31) are optional.  A format of an existing
 * name replaces it.  An XML text is applied whole or not at all.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEFMT_H
#define QVKERNEL_QVEFMT_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEFMT_EXT_NAME "qvefmt"
#define QVEFMT_INTERFACE "QVEFMT"
#define QVEFMT_MAJOR 5
#define QVEFMT_MINOR 1
#define QVEFMT_REVISION 0

/* ApplyXML statuses besides 0 and the parser's (qvexml.h). */
#define QVEFMT_BADFORMAT 0x803fc066u /* a format element is incomplete or invalid */

/* Format classes (class1). */
#define QVEFMT_NUMERIC   1
#define QVEFMT_CHARACTER 2

/* What a format object tells about a format. */
typedef struct QVEFMTInfo {
    QVChar name[32];          /* upper case, NUL-terminated */
    int32_t class1, class2;   /* QVEFMT_NUMERIC or QVEFMT_CHARACTER; class2 0 */
    int32_t minWidth, maxWidth, defWidth;
    int32_t minDec, maxDec, defDec;
    int32_t userDefined;      /* 1 for a format applied from XML */
} QVEFMTInfo;

/* The setting a caller's connection hands to a format object. */
typedef struct QVEFMTSetting {
    QVChar missing;           /* how a missing numeric value prints; 0 keeps "." */
    int32_t reserved[3];
} QVEFMTSetting;

struct QVNlsLocale;

typedef struct QVEFMT QVEFMT;
typedef struct QVEFMTOps {
    /* The locale numbers are written in (null: plain C numbers). */
    QVStatus (*SetLocale)(QVEFMT *f, struct QVNlsLocale *locale);
    QVStatus (*ApplySetting)(QVEFMT *f, const QVEFMTSetting *setting);
    /* Applies user-defined formats from XML (QVChar text); source names the
     * text in the journal's messages.  0, QVEXML_BADXML, QVEFMT_BADFORMAT
     * or QV_NOMEM; on failure no format of the text is kept. */
    QVStatus (*ApplyXML)(QVEFMT *f, const QVChar *text, int64_t len, const char *source,
                         QVJournal *jnl);
    /* The format of that name (case-insensitive), or null.  locale may be
     * null; five is reserved (5). */
    const QVEFMTInfo *(*Find)(QVEFMT *f, const QVChar *name, int64_t len,
                              struct QVNlsLocale *locale, int32_t five, QVJournal *jnl);
    /* Writes a number (numeric formats) or a text (character formats) with
     * the format in width w (0: its default) and d decimals; the text is
     * right-aligned for numbers, left-aligned for text, cut at w.
     * *outlen receives the QVChars written; 0 or QV_INVALID. */
    QVStatus (*RenderNumber)(QVEFMT *f, const QVEFMTInfo *fmt, int32_t w, int32_t d, double value,
                             QVChar *out, size_t cap, size_t *outlen);
    QVStatus (*RenderText)(QVEFMT *f, const QVEFMTInfo *fmt, int32_t w, const QVChar *text,
                           int64_t len, QVChar *out, size_t cap, size_t *outlen);
    void (*Destroy)(QVEFMT *f);
    /* RenderNumber for a 64-bit integer, written with all its digits where
     * the format writes digits (a double holds only 53 bits of them). */
    QVStatus (*RenderInteger)(QVEFMT *f, const QVEFMTInfo *fmt, int32_t w, int32_t d, int64_t value,
                              QVChar *out, size_t cap, size_t *outlen);
} QVEFMTOps;
struct QVEFMT {
    const QVEFMTOps *ops;
};

typedef struct QVEFMTFactory QVEFMTFactory;
typedef struct QVEFMTFactoryOps {
    /* A new format object knowing the built-in formats (BEST, F, COMMA,
     * DOLLAR, Z, $, $CHAR); null when memory ran out. */
    QVEFMT *(*Create)(QVEFMTFactory *f);
} QVEFMTFactoryOps;
struct QVEFMTFactory {
    const QVEFMTFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
