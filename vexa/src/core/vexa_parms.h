/*
 * vexa_parms.h - the parameter block VEXA_PARMS that the kernel hands to
 * instance creation, the parent connection it may name, and the names of
 * the option bits of its flags word.
 */
#ifndef VEXA_CORE_VEXA_PARMS_H
#define VEXA_CORE_VEXA_PARMS_H

#include "core/base.h"

#include <stdarg.h>
#include <stddef.h>

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error callback: (context, SQLSTATE or null, code widened to 64 bits,
 * table-services handle, handle kind, arguments). */
typedef QVStatus (*VexaErrorMsgFP)(void *ctx, const QVChar *sqlstate, uint64_t code,
                                   void *handle, int32_t kind, va_list args);
/* Connection callback: the table-services connection of the program, or
 * null. */
typedef void *(*VexaGetConHandleFP)(void *getConHandleH);
/* Receives full output row blocks. */
typedef QVStatus (*VexaStoreBufferFP)(void *storeBufferH, void *block);

/* What a caller's parent connection carries for an instance: its format
 * object and format setting, and the user-defined formats (XML, or the
 * name of a table that holds it, read through the data-source handle). */
typedef struct VexaParentCon {
    void *formatObject;        /* a caller's format object (qvefmt.h), or null */
    const void *formatSetting; /* a QVEFMTSetting, or null */
    const QVChar *userFormats; /* QVChar text, or null */
    int64_t userFormatsLen;
    void *dataSource;          /* table-services connection for a table name */
} VexaParentCon;

/* The debug control block: supplied by the caller of the instance and
 * shared with it, so its layout is fixed.  The three channels are host
 * stream objects (QVStream): commands are read from the command channel
 * and answered on it, stop and resume events go to the event channel, the
 * program's output records to the output channel. */
typedef struct VexaDebugBlock {
    void *unused0[2];     /*  0 */
    void *command;        /* 16 */
    void *event;          /* 24 */
    void *unused1;        /* 32 */
    void *output;         /* 40 */
    uint8_t suspended;    /* 48: the program is stopped */
    uint8_t quiet;        /* 49: the next stop sends no event */
    uint8_t stepping;     /* 50: a step is in progress */
    uint8_t breakpointHit; /* 51: the current stop comes from a breakpoint */
    uint8_t terminated;   /* 52: the client ended the run */
    uint8_t skippingLine; /* 53: the rest of a command line too long to take is being dropped */
    uint8_t pad[2];
    void *stepScope;      /* 56: the scope entry in which the step started */
    uint32_t *lineFlags;  /* 64: non-zero marks a breakpoint line */
    int32_t count;        /* 72: used entries of lineFlags */
    int32_t capacity;     /* 76: allocated entries of lineFlags */
} VexaDebugBlock;

#ifdef __cplusplus
#define VEXA_DEBUG_CHECK(field, off) static_assert(offsetof(VexaDebugBlock, field) == off, #field)
#else
#define VEXA_DEBUG_CHECK(field, off) _Static_assert(offsetof(VexaDebugBlock, field) == off, #field)
#endif
VEXA_DEBUG_CHECK(command, 16);
VEXA_DEBUG_CHECK(event, 24);
VEXA_DEBUG_CHECK(output, 40);
VEXA_DEBUG_CHECK(suspended, 48);
VEXA_DEBUG_CHECK(quiet, 49);
VEXA_DEBUG_CHECK(stepping, 50);
VEXA_DEBUG_CHECK(breakpointHit, 51);
VEXA_DEBUG_CHECK(terminated, 52);
VEXA_DEBUG_CHECK(skippingLine, 53);
VEXA_DEBUG_CHECK(stepScope, 56);
VEXA_DEBUG_CHECK(lineFlags, 64);
VEXA_DEBUG_CHECK(count, 72);
VEXA_DEBUG_CHECK(capacity, 76);
#undef VEXA_DEBUG_CHECK

typedef struct VEXA_PARMS {
    uint64_t flags;                 /*   0: option bits (VEXA_PFB_* bit numbers) */
    VexaStoreBufferFP storeBufferFP; /*  8 */
    void *storeBufferH;             /*  16 */
    VexaGetConHandleFP getConHandleFP; /* 24 */
    void *getConHandleH;            /*  32 */
    VexaErrorMsgFP errorMsgFP;      /*  40 */
    void *errorMsgH;                /*  48 */
    uint32_t childDriverFlags;      /*  56 */
    uint32_t pad0;
    void *locale;                   /*  64: QVNlsLocale, or null for "en_US" */
    volatile int64_t *cancelled;    /*  72 */
    void *cancelTrack;              /*  80 */
    QVString *scorecode;            /*  88 */
    QVString *scorexml;             /*  96 */
    QVString *csource;              /* 104 */
    QVString *vosktname;            /* 112 */
    QVString *vosktdir;             /* 120 */
    QVString *vosktgdir;            /* 128 */
    QVString *modelEncoding;        /* 136 */
    QVString *modelLocale;          /* 144 */
    QVString *encryptMethod;        /* 152: not logged */
    QVString *decryptInput;         /* 160: not logged */
    VexaParentCon *parentCon;       /* 168 */
    int32_t cei;                    /* 176 */
    int32_t outcei;                 /* 180 */
    uint32_t lineoffset;            /* 184 */
    uint32_t pad1;
    VexaDebugBlock *debug;          /* 192 */
    int64_t keeplistLen;            /* 200: QVChars */
    const QVChar *keeplist;         /* 208 */
    uint32_t errorMode;             /* 216: not logged */
    uint32_t pad2;
    int64_t attrMemlimit;           /* 224 */
    void *formatService;            /* 232: a caller's format object; not logged */
    void *dromOutParms;             /* 240: not logged */
    uint32_t transcodeErrorMode;    /* 248: not logged */
    int32_t indbValueA;             /* 252: not logged */
    uint32_t indbValueB;            /* 256: not logged */
    uint32_t sqlSpecial;            /* 260 */
} VEXA_PARMS;

#ifdef __cplusplus
#define VEXA_PARMS_CHECK(field, off) static_assert(offsetof(VEXA_PARMS, field) == off, #field)
#else
#define VEXA_PARMS_CHECK(field, off) _Static_assert(offsetof(VEXA_PARMS, field) == off, #field)
#endif
VEXA_PARMS_CHECK(storeBufferFP, 8);
VEXA_PARMS_CHECK(getConHandleFP, 24);
VEXA_PARMS_CHECK(errorMsgFP, 40);
VEXA_PARMS_CHECK(childDriverFlags, 56);
VEXA_PARMS_CHECK(locale, 64);
VEXA_PARMS_CHECK(scorecode, 88);
VEXA_PARMS_CHECK(modelLocale, 144);
VEXA_PARMS_CHECK(decryptInput, 160);
VEXA_PARMS_CHECK(parentCon, 168);
VEXA_PARMS_CHECK(cei, 176);
VEXA_PARMS_CHECK(lineoffset, 184);
VEXA_PARMS_CHECK(debug, 192);
VEXA_PARMS_CHECK(keeplistLen, 200);
VEXA_PARMS_CHECK(keeplist, 208);
VEXA_PARMS_CHECK(errorMode, 216);
VEXA_PARMS_CHECK(attrMemlimit, 224);
VEXA_PARMS_CHECK(formatService, 232);
VEXA_PARMS_CHECK(dromOutParms, 240);
VEXA_PARMS_CHECK(transcodeErrorMode, 248);
VEXA_PARMS_CHECK(indbValueA, 252);
VEXA_PARMS_CHECK(indbValueB, 256);
VEXA_PARMS_CHECK(sqlSpecial, 260);
#undef VEXA_PARMS_CHECK
#ifdef __cplusplus
static_assert(sizeof(VEXA_PARMS) == 264, "the parameter block is 264 bytes");
#else
_Static_assert(sizeof(VEXA_PARMS) == 264, "the parameter block is 264 bytes");
#endif

/* Bit numbers of the flags word (bit 0 is the lowest bit of its first
 * byte), in the order of the option-name table. */
enum {
    VEXA_PFB_ANSIMODE = 0, VEXA_PFB_ASTER, VEXA_PFB_CDUMP, VEXA_PFB_CSOURCE, VEXA_PFB_DB2,
    VEXA_PFB_PLODE_TO_C, VEXA_PFB_ZQ_CODE, VEXA_PFB_EP, VEXA_PFB_FORCEDORVMODE,
    VEXA_PFB_INDB2STAGE, VEXA_PFB_INDB_NLS, VEXA_PFB_INDBYALD, VEXA_PFB_INDBSQL,
    VEXA_PFB_INDBWINDOWING, VEXA_PFB_INDBTAB, VEXA_PFB_IPOFF, VEXA_PFB_IPPAR,
    VEXA_PFB_IPPASSTHRU, VEXA_PFB_KEEPMODEL, VEXA_PFB_DROM, VEXA_PFB_DROM_SETUP,
    VEXA_PFB_LOADQVX, VEXA_PFB_MACRO, VEXA_PFB_NEO, VEXA_PFB_NETEZZA, VEXA_PFB_NOCOMP,
    VEXA_PFB_NONATIVEBIND, VEXA_PFB_NOPERSIST, VEXA_PFB_NOSTORE, VEXA_PFB_OPTFULL,
    VEXA_PFB_OPTNORM, VEXA_PFB_PACKAGE, VEXA_PFB_PARALLEL, VEXA_PFB_PG, VEXA_PFB_PKGARGS,
    VEXA_PFB_RF, VEXA_PFB_SCTHR, VEXA_PFB_STANDALONE, VEXA_PFB_STRICT, VEXA_PFB_SWI,
    VEXA_PFB_TABLE_NOMSG, VEXA_PFB_TERA, VEXA_PFB_TERAMULTI, VEXA_PFB_TERATABLE, VEXA_PFB_TEST,
    VEXA_PFB_QVGDASM, VEXA_PFB_QVGMAC, VEXA_PFB_QVGOPT, VEXA_PFB_TRACE, VEXA_PFB_TYPEWARN,
    VEXA_PFB_USERFORMATS, VEXA_PFB_VALIDATE_ONLY, VEXA_PFB_UNNAMED52, VEXA_PFB_WINDOWS,
    VEXA_PFB_XMLDUMP, VEXA_PFB_DBZ_IGNORE,
    VEXA_PFB_FUNC_ERRORS /* 56, no name: report the collected function-library errors */
};

#define VEXA_PFB_MASK(bit) (UINT64_C(1) << (bit))

#ifdef __cplusplus
}
#endif
#endif
