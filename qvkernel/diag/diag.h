/*
 * diag.h - the diagnostics manager: one stack of diagnostics areas on the
 * model of the ODBC 3 call-level interface.
 *
 * An area has a header (return code, record count) and an ordered set of
 * records, each with an SQLSTATE, a native code and a message text rendered
 * from a message code through the manager's own kernel journal.  Every
 * operation but `tsdAlloc` and `tsdDestroy` is reached through the slots at
 * the start of the manager.
 *
 * The kernel's table services keep a manager of this layout on every handle
 * and build these sources into the kernel as well, so this header and the
 * diag*.cpp sources depend only on the kernel's public interface and on the
 * process's handle table.
 */
#ifndef VEXA_HOST_DIAG_H
#define VEXA_HOST_DIAG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's handle table of this library (the kernel keeps its own). */
extern QVHandle *Exported_QVHandle;

typedef struct TSDiagMgr TSDiagMgr;
typedef struct DiagRec DiagRec;
typedef struct TSDVJnlCB TSDVJnlCB;

/* Limits of one area. */
#define TSD_MAX_RECORDS   1024
#define TSD_RENDER_CAP    640  /* QVChars a message is rendered into */
#define TSD_TEXT_MAX      512  /* QVChars a record keeps */
#define TSD_OOM_TEXT_CAP  128  /* QVChars of the built-in out-of-memory text */
#define TSD_TEXT_NUL      (-3) /* text length: NUL-terminated, counted when read */

/* Statuses the manager answers (table-services codes). */
#define TSD_OK             0u
#define TSD_SUCCESS_INFO   0x80fff801u /* a text was cut to the caller's buffer */
#define TSD_ERROR          0x80fff802u
#define TSD_NO_DATA        0x80fff804u
#define TSD_NO_DATA_ALT    0x80fff820u
#define TSD_BAD_OPTION     0x80fff888u /* HY024 */
#define TSD_BAD_FIELD      0x80fff88bu /* HY092 */
#define TSD_TEXT_CUT       0x80fff8b4u
#define TSD_BAD_LOCALE     0x80fff8bcu
#define TSD_NOMEM          0x803fc002u

/* Message codes the manager renders. */
#define TSD_MSG_OOM        0x80fff876u /* text of the built-in out-of-memory record */
#define TSD_MSG_RECORD     0x80fff8b2u /* one journal line per record: SQLSTATE, text, native */
#define TSD_MSG_TEXT       0x80fffa0cu /* a text passed on by a virtual journal */
#define TSD_MSG_NO_VJNL    0x80fff97fu /* the virtual journal could not be installed */
#define TSD_MSG_GENERAL    0x80fff875u /* HY000 */
#define TSD_MSG_WARNING    0x80fff80bu /* 01000 */
#define TSD_MSG_SUCCESS    0x80fff80au /* 00000; first status of the SQLSTATE list */

/* Header and record fields (ODBC 3 diagnostics identifiers). */
#define TSD_DIAG_RETURNCODE       1
#define TSD_DIAG_NUMBER           2
#define TSD_DIAG_SQLSTATE         4
#define TSD_DIAG_NATIVE           5
#define TSD_DIAG_MESSAGE_TEXT     6
#define TSD_DIAG_CLASS_ORIGIN     8
#define TSD_DIAG_SUBCLASS_ORIGIN  9
#define TSD_DIAG_CONNECTION_NAME  10
#define TSD_DIAG_SERVER_NAME      11
#define TSD_DIAG_COLUMN_NUMBER    (-1247)
#define TSD_DIAG_ROW_NUMBER       (-1248)

/* Options. */
#define TSD_OPT_FILTER  1 /* journal filter list: SQLSTATEs and prefixes, each followed by a blank */
#define TSD_OPT_PERIOD  2 /* one byte: end a stripped text with a full stop */

/* tsdAlloc flags */
#define TSD_ALLOC_VJNL  0x1u /* make the virtual journal at once */

/* push and pop flags */
#define TSD_PUSH_COPY   0x2u /* push: copy the saved records into the new area */
#define TSD_POP_EMPTY   0x1u
#define TSD_POP_KEEP    0x2u
#define TSD_POP_MERGE   0x4u

/* copy flags */
#define TSD_COPY_CLEAR_SOURCE 0x1u
#define TSD_COPY_CLEAR_DEST   0x2u

/* One diagnostic record: one pool block with its text and terminator. */
struct DiagRec {
    QVChar sqlstate[5];   /* no terminator */
    uint32_t native;      /* status or message code the record was made from */
    int32_t column;       /* -1 when not set */
    int32_t row;          /* 0 when not set */
    uint32_t number;      /* record number; kept until the record is removed */
    int32_t rank;         /* ordering class 0-5, set when the rank order is built */
    DiagRec *next;        /* record list, most recent first */
    DiagRec *rankNext;    /* rank order */
    int32_t textLen;      /* QVChars, or TSD_TEXT_NUL */
    QVChar text[1];       /* textLen + 1 QVChars, NUL-terminated */
};

/* Operation slots at the start of every manager. */
typedef struct TSDiagOps {
    QVStatus (*setLocale)(TSDiagMgr *m, const char *locale);
    QVStatus (*clear)(TSDiagMgr *m, int32_t keep);
    DiagRec *(*getRec)(TSDiagMgr *m, uint32_t number);
    QVStatus (*addRec)(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                       QVStatus code, ...);
    QVStatus (*addRecV)(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                        QVStatus code, va_list args);
    QVStatus (*setField)(TSDiagMgr *m, uint32_t number, int32_t field, intptr_t value,
                         int32_t length);
    QVStatus (*getDiagRec)(TSDiagMgr *m, int32_t position, QVChar *sqlstate, uint32_t *native,
                           QVChar *text, int32_t buflen, int32_t *textlen);
    QVStatus (*getDiagField)(TSDiagMgr *m, int32_t position, int32_t field, void *buf,
                             int32_t buflen, int32_t *lenout);
    QVStatus (*push)(TSDiagMgr *m, uint32_t flags);
    QVStatus (*pop)(TSDiagMgr *m, uint32_t flags);
    QVStatus (*toJournal)(TSDiagMgr *m, QVJournal *jnl);
    QVStatus (*copy)(TSDiagMgr *m, TSDiagMgr *source, uint32_t flags);
    TSDVJnlCB *(*tsdCreateVJnlCB)(TSDiagMgr *m, QVPool *pool);
    QVJournal *(*getVJnlHandle)(TSDiagMgr *m);
    const QVChar *(*getSqlStateText)(TSDiagMgr *m, QVStatus status);
} TSDiagOps;

typedef struct TSDiagOptionOps {
    QVStatus (*setOption)(TSDiagMgr *m, int32_t option, const void *value, int32_t length);
    QVStatus (*getOption)(TSDiagMgr *m, int32_t option, void *buf, int32_t buflen,
                          int64_t *lenout);
} TSDiagOptionOps;

/* One diagnostics area; the top area is the manager itself, saved areas are
 * copies of it chained through `pushed`. */
struct TSDiagMgr {
    TSDiagOps ops;
    QVPool *pool;           /* holds the manager, its records, saved areas and filter list */
    const char *locale;
    QVJournal *jnl;         /* "TSDiagMgr": renders every message text */
    QVJournal *vjnl;        /* the virtual journal in front of this manager, or null */
    TSDVJnlCB *vjnlcb;      /* its callback block */
    QVLock *lock;           /* "TSDiagMgr", recursive */
    DiagRec *recs;          /* most recent first */
    int32_t returnCode;
    int32_t rowOffset;      /* added to every non-zero row number set */
    int32_t count;
    uint32_t lastNumber;
    DiagRec *rankHead;      /* null when the rank order must be rebuilt */
    TSDiagMgr *pushed;      /* saved area below this one */
    QVChar *filter;         /* journal filter list, or null */
    int64_t filterLen;      /* QVChars in use, the final blank included */
    int64_t filterCap;      /* QVChars allocated */
    uint32_t options;       /* bit 0: period option */
    TSDiagOptionOps optionOps;
    uint32_t oomNumber;     /* number of the built-in record in the list, 0 when absent */
    DiagRec oom;            /* built-in out-of-memory record: HY001, 0x80fff876 */
    QVChar oomRoom[TSD_OOM_TEXT_CAP];
};

/* Creates a manager in the pool; stores it, or null, in *out. */
QVStatus tsdAlloc(TSDiagMgr **out, QVPool *pool, const char *locale, uint32_t flags);
/* Destroys a manager with every saved area; a null manager is ignored. */
void tsdDestroy(TSDiagMgr *m);

#ifdef __cplusplus
}
#endif
#endif
