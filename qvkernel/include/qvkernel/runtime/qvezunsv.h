/*
 * qvezunsv.h - the format service extension "qvezunsv": the definitions of
 * user-defined formats as XML, for a program that runs somewhere else.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEZUNSV".  The request block is the service's own format:
 * its offsets are fixed.  The XML is the one qvefmt.h describes, so that
 * the other side applies it as it is.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEZUNSV_H
#define QVKERNEL_QVEZUNSV_H

#include <stddef.h>

#include <qvkernel/kernel/qvk.h>
#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEZUNSV_EXT_NAME "qvezunsv"
#define QVEZUNSV_INTERFACE "QVEZUNSV"
#define QVEZUNSV_MAJOR 1
#define QVEZUNSV_MINOR 0
#define QVEZUNSV_REVISION 0

#define QVEZUNSV_KIND 4
#define QVEZUNSV_REQUEST_XML 105
#define QVEZUNSV_NAME_CHARS 32  /* a name of the array: 32 QVChars, blank padded */
#define QVEZUNSV_STATUS_VALID 0x1u

struct QVEFMT;

/* The user-format request: 120 bytes, zero where nothing is said. */
typedef struct QVEZUNRequest {
    uint32_t kind;          /*   0: 4 */
    uint32_t request;       /*   4: 105, the XML of the named formats */
    uint32_t count;         /*   8: names */
    uint8_t reserved0[12];  /*  12 */
    QVString *xml;          /*  24: receives the XML (appended) */
    uint64_t *word;         /*  32: the caller's word (low half: formats the program uses) */
    const QVChar *names;    /*  40: count names */
    QVJournal *jnl;         /*  48 */
    struct QVEFMT *formats; /*  56: the format object that defines them */
    uint8_t reserved1[28];  /*  64 */
    uint32_t status;        /*  92: written by the service */
    uint32_t flags;         /*  96: QVEZUNSV_STATUS_VALID when status is */
    uint8_t reserved2[20];  /* 100 */
} QVEZUNRequest;

#ifdef __cplusplus
static_assert(sizeof(QVEZUNRequest) == 120, "the user-format request is 120 bytes");
static_assert(offsetof(QVEZUNRequest, count) == 8 && offsetof(QVEZUNRequest, xml) == 24 &&
                  offsetof(QVEZUNRequest, word) == 32 && offsetof(QVEZUNRequest, names) == 40 &&
                  offsetof(QVEZUNRequest, jnl) == 48 && offsetof(QVEZUNRequest, formats) == 56 &&
                  offsetof(QVEZUNRequest, status) == 92 && offsetof(QVEZUNRequest, flags) == 96,
              "the user-format request's fields");
#else
_Static_assert(sizeof(QVEZUNRequest) == 120, "the user-format request is 120 bytes");
#endif

typedef struct QVEZUNService QVEZUNService;
typedef struct QVEZUNServiceOps {
    /* Writes <formats> with one <format> a name the format object defines
     * (a name it does not define is left out), sets status and flags;
     * QV_INVALID for a bad request, else the status written. */
    QVStatus (*Produce)(QVEZUNService *s, QVJournal *jnl, QVEZUNRequest *req);
} QVEZUNServiceOps;
struct QVEZUNService {
    const QVEZUNServiceOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
