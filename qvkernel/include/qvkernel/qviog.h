/*
 * qviog.h - the in-database gateway extension "qviog": connections to a
 * database-side engine, its capability answer, the data-program query and
 * the comparison of two connect strings.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVIOG", which answers the gateway.  The blocks below are the
 * gateway's own formats: their offsets are fixed.
 *
 * The kernel's gateway is scripted: the interface "QVIOGSCRIPT" sets what
 * it answers (capability bits, statuses, injected failures), records what
 * it receives and counts the objects it has open, so that callers can be
 * tested without a database-side engine.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVIOG_H
#define QVKERNEL_QVIOG_H

#include <stddef.h>

#include "qvk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVIOG_EXT_NAME "qviog"
#define QVIOG_INTERFACE "QVIOG"
#define QVIOG_SCRIPT_INTERFACE "QVIOGSCRIPT"
#define QVIOG_MAJOR 1
#define QVIOG_MINOR 1
#define QVIOG_REVISION 0

/* Capability bits of a connection. */
#define QVIOG_CAP_THREAD  0x1u /* runs a thread program */
#define QVIOG_CAP_NTHREAD 0x2u /* honours a thread count */
#define QVIOG_CAP_SQL     0x8u /* runs SQL */

/* Connect block: 48 bytes. */
typedef struct qviogalcon {
    void *conn;             /*  0: written by the gateway */
    uint32_t kind;          /*  8: 2 */
    uint32_t reserved0;     /* 12 */
    const QVChar *constr;   /* 16 */
    uint32_t constrLen;     /* 24: QVChars */
    uint8_t reserved1[20];  /* 28 */
} qviogalcon;

/* Two-connection block of the compare operation: 40 bytes. */
typedef struct twocon_h {
    const QVChar *in;       /*  0 */
    uint32_t inLen;         /*  8 */
    uint32_t reserved0;     /* 12 */
    const QVChar *out;      /* 16 */
    uint32_t outLen;        /* 24 */
    uint32_t reserved1;     /* 28 */
    uint32_t result;        /* 32: bit 0, the output lives in the input's database */
    uint32_t reserved2;     /* 36 */
} twocon_h;

#define QVIOG_LOCAL_OUT 0x1u

/* Capability answer: 8 bytes. */
typedef struct QVIOGCaps {
    uint32_t valid;         /* 0: no answer */
    uint32_t bits;          /* QVIOG_CAP_* */
} QVIOGCaps;

#ifdef __cplusplus
#define QVIOG_CHECK(c, m) static_assert(c, m)
#else
#define QVIOG_CHECK(c, m) _Static_assert(c, m)
#endif
QVIOG_CHECK(sizeof(qviogalcon) == 48, "the connect block is 48 bytes");
QVIOG_CHECK(offsetof(qviogalcon, kind) == 8 && offsetof(qviogalcon, constr) == 16 &&
                offsetof(qviogalcon, constrLen) == 24,
            "the connect block's fields sit at 8, 16 and 24");
QVIOG_CHECK(sizeof(twocon_h) == 40, "the two-connection block is 40 bytes");
QVIOG_CHECK(offsetof(twocon_h, inLen) == 8 && offsetof(twocon_h, out) == 16 &&
                offsetof(twocon_h, outLen) == 24 && offsetof(twocon_h, result) == 32,
            "the two-connection block's fields sit at 8, 16, 24 and 32");
QVIOG_CHECK(sizeof(QVIOGCaps) == 8, "the capability answer is 8 bytes");

typedef struct QVIOGConnection QVIOGConnection;
typedef struct QVIOGConnectionOps {
    /* 0 with the answer filled; anything else is a failure. */
    int (*Capabilities)(QVIOGConnection *c, QVIOGCaps *caps);
    /* Whether the database runs the data program as well (*answer 1). */
    QVStatus (*DataProgramQuery)(QVIOGConnection *c, uint32_t *answer, void *setStmt);
    void (*Close)(QVIOGConnection *c);
} QVIOGConnectionOps;
struct QVIOGConnection {
    const QVIOGConnectionOps *ops;
};

typedef struct QVIOGGateway QVIOGGateway;
typedef struct QVIOGGatewayOps {
    void (*SetJournal)(QVIOGGateway *g, QVJournal *jnl);
    /* 0: block->conn holds a connection (a QVIOGConnection). */
    QVStatus (*Connect)(QVIOGGateway *g, qviogalcon *block);
    /* 0: block->result is valid. */
    QVStatus (*Compare)(QVIOGGateway *g, twocon_h *block);
} QVIOGGatewayOps;
struct QVIOGGateway {
    const QVIOGGatewayOps *ops;
};

/* ---- the script of the kernel's gateway -------------------------------------- */

typedef struct QVIOGScript {
    QVStatus connectStatus;  /* non-zero: Connect fails with it */
    int32_t capsResult;      /* non-zero: Capabilities fails with it */
    uint32_t capsValid;      /* the answer's valid word */
    uint32_t capsBits;       /* QVIOG_CAP_* */
    QVStatus dataStatus;     /* non-zero: DataProgramQuery fails with it */
    uint32_t dataAnswer;
    QVStatus compareStatus;  /* non-zero: Compare fails with it */
    uint32_t compareResult;  /* written to the block's result word */
} QVIOGScript;

typedef struct QVIOGScriptControl QVIOGScriptControl;
typedef struct QVIOGScriptControlOps {
    /* Replaces the script (null: every answer 0) and forgets what was received. */
    void (*Set)(QVIOGScriptControl *s, const QVIOGScript *script);
    /* What the gateway received since Set, one line a call ("connect kind=2 ...");
     * the count of bytes, text cut to cap - 1 and terminated. */
    size_t (*Received)(QVIOGScriptControl *s, char *out, size_t cap);
    /* Connections open now. */
    int32_t (*OpenObjects)(QVIOGScriptControl *s);
} QVIOGScriptControlOps;
struct QVIOGScriptControl {
    const QVIOGScriptControlOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif
