/*
 * nls.h - the kernel's national-language-support object: case mapping,
 * character classes, locales with their number services, encodings and
 * transcoders between them.
 *
 * The object is a process-wide singleton, reached as QVHandle.Service("nls")
 * (QVNLS_SERVICE).  Everything it hands out (locales, transcoders, string
 * managers, encoding properties) is the kernel's and may be used from any
 * thread; objects with a Destroy operation belong to whoever created them.
 *
 * Encodings are numbered (QVNlsCei).  QVChar text is encoding 27, UTF-32 in
 * the machine's byte order, never with a byte-order mark.  Lengths passed
 * with encoded text are byte counts.
 *
 * Plain C: generated code and both extensions include it.
 */
#ifndef QVKERNEL_NLS_H
#define QVKERNEL_NLS_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVNLS_SERVICE "nls"

typedef int32_t QVNlsCei;

/* Encoding ids the kernel knows. */
#define QVNLS_CEI_BINARY   0  /* bytes, no characters */
#define QVNLS_CEI_UTF8     20
#define QVNLS_CEI_UTF32    27 /* QVChar text */
#define QVNLS_CEI_LATIN1   28 /* ISO 8859-1 */
#define QVNLS_CEI_WLATIN1  29 /* Windows-1252, the default CHAR encoding */
#define QVNLS_CEI_ASCII    62 /* 7-bit text (generated C) */
#define QVNLS_CEI_EBCDIC   80 /* EBCDIC code page 037 */
#define QVNLS_CEI_LIMIT    249 /* ids are 0 to 248 */

/* Statuses of transcoding and number parsing. */
#define QVNLS_TRUNCATED    0x803fe807u /* the output room ended; whole characters up to it were written */
#define QVNLS_SUBSTITUTED  0x803fe808u /* a character has no form in the other encoding; a stand-in ('?', U+FFFD) took its place */
#define QVNLS_NOTNUMBER    0x803fe811u /* the text is not a number of the asked kind */
#define QVNLS_MALFORMED    0x803fe813u /* the input held a byte sequence that is no character; U+FFFD stands for it */
#define QVNLS_INCOMPLETE   0x803fe814u /* stream: the chunk ends inside a character; its bytes are not consumed */

/* Character class bits of the class test: one bit per general category. */
#define QVNLS_CL_LU 0x1u        /* upper-case letter */
#define QVNLS_CL_LL 0x2u        /* lower-case letter */
#define QVNLS_CL_LT 0x4u        /* title-case letter */
#define QVNLS_CL_MN 0x8u        /* non-spacing mark */
#define QVNLS_CL_MC 0x10u       /* spacing mark */
#define QVNLS_CL_ME 0x20u       /* enclosing mark */
#define QVNLS_CL_ND 0x40u       /* decimal digit */
#define QVNLS_CL_NL 0x80u       /* letter number */
#define QVNLS_CL_NO 0x100u      /* other number */
#define QVNLS_CL_ZS 0x200u      /* space separator */
#define QVNLS_CL_ZL 0x400u      /* line separator */
#define QVNLS_CL_ZP 0x800u      /* paragraph separator */
#define QVNLS_CL_CC 0x1000u     /* control */
#define QVNLS_CL_CF 0x2000u     /* format */
#define QVNLS_CL_CS 0x4000u     /* surrogate */
#define QVNLS_CL_CO 0x8000u     /* private use */
#define QVNLS_CL_CN 0x10000u    /* unassigned */
#define QVNLS_CL_LM 0x20000u    /* modifier letter */
#define QVNLS_CL_LO 0x40000u    /* other letter */
#define QVNLS_CL_PC 0x80000u    /* connector punctuation */
#define QVNLS_CL_PD 0x100000u   /* dash */
#define QVNLS_CL_PS 0x200000u   /* opening bracket */
#define QVNLS_CL_PE 0x400000u   /* closing bracket */
#define QVNLS_CL_PI 0x800000u   /* initial quote */
#define QVNLS_CL_PF 0x1000000u  /* final quote */
#define QVNLS_CL_PO 0x2000000u  /* other punctuation */
#define QVNLS_CL_SM 0x4000000u  /* mathematical symbol */
#define QVNLS_CL_SC 0x8000000u  /* currency symbol */
#define QVNLS_CL_SK 0x10000000u /* modifier symbol */
#define QVNLS_CL_SO 0x20000000u /* other symbol */

/* Number formatting flags. */
#define QVNLS_FMT_LEFT     0x40000u /* no padding: the text starts at the first QVChar */
/* Without QVNLS_FMT_LEFT the text is right-aligned in the width, blank-filled. */

struct QVNls;

/* ---- encoding properties ---------------------------------------------------- */

/* Read-only, kept by the kernel for the life of the process. */
typedef struct QVNlsEncProps {
    QVNlsCei cei;        /*  0 */
    uint32_t flags;      /*  4: QVNLS_ENC_* */
    uint32_t maxbytes;   /*  8: most bytes one character takes */
    uint8_t blank;       /* 12: the blank byte (first byte of the blank for multi-byte forms) */
    uint8_t blanklen;    /* 13: bytes of the blank */
    uint8_t reserved[6]; /* 14 */
    uint8_t width;       /* 20: bytes per character: 1 single-byte, 4 UTF-32, 0 variable */
    uint8_t reserved2[3];
    const char *name;    /* 24: the converter's name */
} QVNlsEncProps;

#define QVNLS_ENC_UNICODE 0x1u /* holds every code point */

/* ---- transcoders -------------------------------------------------------------- */

/* Creation block of a transcoder: 64 bytes, zero but for the flags. */
typedef struct QVNlsTcParms {
    uint32_t flags; /* reserved for the caller's option word (4 asks for substitution) */
    uint8_t reserved[60];
} QVNlsTcParms;

/* State the caller keeps between the chunks of one stream. */
typedef struct QVNlsStreamState {
    uint64_t reserved;
    uint64_t consumed; /* out: input bytes consumed by the last call */
    uint64_t words[2];
} QVNlsStreamState;

typedef struct QVNlsTranscoder QVNlsTranscoder;
typedef struct QVNlsTranscoderOps {
    /* Converts in (inbytes) into out, writing at most outcap bytes; *outbytes
     * receives the bytes written.  Output that does not fit is cut before
     * the first character that does not fit whole (QVNLS_TRUNCATED).  0,
     * QVNLS_TRUNCATED, QVNLS_SUBSTITUTED or QVNLS_MALFORMED (the last two
     * take precedence; the output is complete but for the stand-ins). */
    QVStatus (*Transcode)(QVNlsTranscoder *t, const void *in, size_t inbytes, void *out, size_t outcap,
                          size_t *outbytes);
    /* One chunk of a stream: as Transcode, and state->consumed receives the
     * input bytes converted.  A chunk that ends inside a character leaves
     * its bytes unconsumed and answers QVNLS_INCOMPLETE (unless another
     * status applies). */
    QVStatus (*Stream)(QVNlsTranscoder *t, const void *in, size_t inbytes, void *out, size_t outcap,
                       size_t *outbytes, QVNlsStreamState *state);
    void (*Destroy)(QVNlsTranscoder *t);
} QVNlsTranscoderOps;
struct QVNlsTranscoder {
    const QVNlsTranscoderOps *ops;
    QVNlsCei source, target;
};

/* ---- string managers: blank and length rules of one encoding ---------------------- */

typedef struct QVNlsStringMgr QVNlsStringMgr;
typedef struct QVNlsStringMgrOps {
    void (*Destroy)(QVNlsStringMgr *sm);
    /* Fills bytes with the encoding's blank (a trailing part too short for a
     * whole blank gets blank bytes of the single-byte form). */
    QVStatus (*BlankPad)(QVNlsStringMgr *sm, void *buf, size_t bytes, QVFlags flags);
    /* 1 when the bytes are all blanks (also for 0 bytes). */
    int (*IsBlank)(QVNlsStringMgr *sm, const void *buf, size_t bytes, QVFlags flags);
    /* Byte length without trailing blanks. */
    size_t (*TrimmedLength)(QVNlsStringMgr *sm, const void *buf, size_t bytes, QVFlags flags);
    /* Bytes taken by the first nchars characters (all bytes when fewer). */
    size_t (*CharBytes)(QVNlsStringMgr *sm, const void *buf, size_t bytes, size_t nchars);
} QVNlsStringMgrOps;
struct QVNlsStringMgr {
    const QVNlsStringMgrOps *ops;
    QVNlsCei cei;
};

/* ---- case converters of CHAR text ------------------------------------------------------ */

/* Change the case of text in one encoding in place.  A character whose
 * other case takes a different number of bytes stays as it is.  0, or
 * QVNLS_MALFORMED when the bytes are no text of the encoding (they are then
 * left as they were from the first bad sequence on). */
typedef struct QVNlsCaseConv QVNlsCaseConv;
typedef struct QVNlsCaseConvOps {
    QVStatus (*ToLower)(QVNlsCaseConv *cc, void *buf, size_t bytes);
    QVStatus (*ToUpper)(QVNlsCaseConv *cc, void *buf, size_t bytes);
    void (*Destroy)(QVNlsCaseConv *cc);
} QVNlsCaseConvOps;
struct QVNlsCaseConv {
    const QVNlsCaseConvOps *ops;
    QVNlsCei cei;
};

/* ---- locales and their number services ----------------------------------------------- */

typedef struct QVNlsLocale QVNlsLocale;
typedef struct QVNlsLocaleOps {
    /* Formats v into buf (cap QVChars); *len receives the QVChars written.
     * width: field width (the text is right-aligned and blank-filled to it
     * unless QVNLS_FMT_LEFT; a longer text is not cut but must fit cap).
     * decimals: digits after the point, 0 for the shortest text that reads
     * back as the same double.  No grouping.
     * A NaN formats as "."; infinities as "Inf" and "-Inf". */
    QVStatus (*DoubleFormat)(QVNlsLocale *l, double v, int32_t width, int32_t decimals, QVFlags flags,
                             QVChar *buf, size_t cap, size_t *len);
    /* Formats an integer the same way; mindigits pads with leading zeros. */
    QVStatus (*IntFormat)(QVNlsLocale *l, int64_t v, int32_t width, int32_t mindigits, QVFlags flags,
                          QVChar *buf, size_t cap, size_t *len);
    /* Reads a double: optional blanks, sign, digits with an optional point,
     * an optional exponent, optional blanks; the whole text must be read.
     * "." reads as the ordinary missing value, "._" and ".A" to ".Z" (either
     * case) as the special ones.  QVNLS_NOTNUMBER otherwise. */
    QVStatus (*BufferToDouble)(QVNlsLocale *l, const QVChar *text, size_t len, double *out);
    /* Reads an integer strictly: optional leading blanks, an optional sign,
     * decimal digits, optional trailing blanks, nothing else; the value must
     * fit in 64 bits.  *used (may be null) receives the QVChars read up to
     * the first one that does not belong.  0 or QVNLS_NOTNUMBER. */
    QVStatus (*BufferToInt)(QVNlsLocale *l, const QVChar *text, size_t len, QVFlags flags, int64_t *out,
                            size_t *used);
    void (*Close)(QVNlsLocale *l); /* locales are kept by the kernel; a no-op */
} QVNlsLocaleOps;
struct QVNlsLocale {
    const QVNlsLocaleOps *ops;
    const char *name;
};

/* ---- the Unicode database extension "qvnlsudb" ------------------------------------------ */

#define QVNLS_UDB_NAME "qvnlsudb"

typedef struct QVNlsUdb QVNlsUdb;
typedef struct QVNlsUdbOps {
    /* Class word of a code point (one QVNLS_CL_* bit). */
    uint32_t (*Classes)(struct QVNls *nls, QVChar c);
    /* 1 when the code point's class word has any bit of mask. */
    int (*ClassTest)(struct QVNls *nls, QVChar c, uint32_t mask);
} QVNlsUdbOps;
struct QVNlsUdb {
    const QVNlsUdbOps *ops;
};

/* ---- the NLS object ------------------------------------------------------------------------- */

typedef struct QVNls QVNls;
typedef struct QVNlsOps {
    /* Extensions of the NLS object by name (8-bit name and length):
     * QVNLS_UDB_NAME gives the Unicode database; null for unknown names. */
    void *(*ExtLoad)(QVNls *nls, const char *name, size_t len);
    /* Simple case mapping of one code point (simple is 1). */
    QVChar (*ToUpper)(QVNls *nls, QVChar c, int32_t simple);
    QVChar (*ToLower)(QVNls *nls, QVChar c, int32_t simple);
    /* Locale by name ("en_US"); null for an unknown one. */
    QVNlsLocale *(*LocaleOpen)(QVNls *nls, const char *name, size_t len);
    /* The NLS object for text of an encoding (the same object for every
     * encoding the kernel knows); 0 or QV_NOTFOUND. */
    QVStatus (*ForEncoding)(QVNls *nls, QVNlsCei cei, QVNls **out);
    /* Properties of an encoding; 0 or QV_NOTFOUND. */
    QVStatus (*EncodingProperties)(QVNls *nls, QVNlsCei cei, const QVNlsEncProps **out);
    /* 1 when text in source must be converted to be text in target; 0 for
     * the same id, for binary on either side and for 7-bit text into an
     * encoding that contains ASCII. */
    int (*NeedsTranscoding)(QVNls *nls, QVNlsCei source, QVNlsCei target, QVFlags flags);
    /* Upper bound of the bytes the text converts to; 0 or QV_NOTFOUND. */
    QVStatus (*ByteEstimate)(QVNls *nls, QVNlsCei source, const void *text, size_t bytes, QVNlsCei target,
                             size_t *estimate);
    /* A transcoder between two encodings, or null (unknown encoding). */
    QVNlsTranscoder *(*TranscoderCreate)(QVNls *nls, QVNlsCei source, QVNlsCei target,
                                         const QVNlsTcParms *parms, void *hostctx);
    /* The shared transcoder from an encoding into QVChar text, and from QVChar
     * text into an encoding; kept by the kernel (do not destroy); null for
     * an unknown encoding. */
    QVNlsTranscoder *(*ToQVChar)(QVNls *nls, QVNlsCei source);
    QVNlsTranscoder *(*FromQVChar)(QVNls *nls, QVNlsCei target);
    /* A string manager of an encoding, or null. */
    QVNlsStringMgr *(*StringMgrCreate)(QVNls *nls, QVNlsCei cei, QVFlags flags);
    /* A case converter of an encoding, or null. */
    QVNlsCaseConv *(*CaseConvCreate)(QVNls *nls, QVNlsCei cei);
    /* SQL LIKE over QVChar text, lengths in bytes: '%' matches any run of
     * characters, '_' any one, every other character itself; the escape
     * (one character, or none when escbytes is 0) makes the character after
     * it literal.  The three reserved arguments are 0.  *match is 1 or 0;
     * 0, or QV_INVALID for an escape that is not one character or that ends
     * the pattern. */
    QVStatus (*Like)(QVNls *nls, const void *text, size_t textbytes, const void *pattern,
                     size_t patbytes, int32_t reserved1, int32_t reserved2, int32_t reserved3,
                     const void *escape, size_t escbytes, int32_t *match);
    /* The encoding of a character-set name (8-bit name and length), case
     * and punctuation aside: a converter's own name or any alias ICU knows
     * for it ("latin1", "utf8", "ISO-8859-1"); 0 or QV_NOTFOUND. */
    QVStatus (*EncodingByName)(QVNls *nls, const char *name, size_t len, QVNlsCei *out);
} QVNlsOps;

struct QVNls {
    const QVNlsOps *ops;
    /* The Unicode database extension once a caller has loaded it through
     * ExtLoad; null before.  Callers may store it here for later use. */
    QVNlsUdb *volatile udb;
};

#ifdef __cplusplus
}
#endif
#endif
