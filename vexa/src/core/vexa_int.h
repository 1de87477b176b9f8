/*
 * vexa_int.h - the factory VEXA_EXT, the instance VEXA_INT and the
 * parameter block VEXA_PARMS.
 *
 * Only the fields the built subsystems read or write are here; later work
 * extends the records.  Each concern adds its fields in its own marked
 * group, so that additions do not collide.
 */
#ifndef VEXA_DRIVER_VEXA_INT_H
#define VEXA_DRIVER_VEXA_INT_H

#include "core/base.h"
#include "core/vexac_static_exec.h"

#include <qvkernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_NLOGGERS 37

/* noteFuncErrors */
#define VEXA_NOTE_FUNC_ERRORS 0x01u

/* An input column given with DROM (kind 0 CHAR, 1 DOUBLE, 2 NCHAR). */
typedef struct VexaDromColumn {
    uint32_t kind;
    const QVChar *name;
    int64_t namelen;
    int64_t length;
} VexaDromColumn;

/* stateWord */
#define VEXA_STATE_ORV_CIPHER  0x40u  /* stored programs use the proprietary cipher (set by every parse) */
#define VEXA_STATE_NO_END      0x800u /* an end statement was omitted */
/* stateWord2 */
#define VEXA_STATE2_MERGE_AS_SET 0x1u
/* ioFlags */
#define VEXA_IO_RETURNS_ROWS   0x1u
#define VEXA_IO_WRITES_TABLES  0x2u
#define VEXA_IO_USES_THREADS   0x4u
#define VEXA_IO_STORES_PROGRAM 0x8u

/* Error callback copied from the parameters: (context, SQLSTATE or null,
 * code widened to 64 bits, table-services handle, handle kind, arguments). */
typedef QVStatus (*VexaErrorMsgFP)(void *ctx, const QVChar *sqlstate, uint64_t code,
                                   void *handle, int32_t kind, va_list args);

struct VEXA_EXT {
    char eye[4];                 /* "nevo" */
    uint32_t major, minor, revision;
    void (*destroy)(VEXA_EXT *);
    void *(*create)(VEXA_EXT *, void *parms);
    QVPool *pool;
    QVLock *extlock;             /* "YALD EXTINT SHMEM LOCK" */
    uint8_t forcedOrvMode;
    QVLogger *loggers[VEXA_NLOGGERS];
    /* -- later groups below -- */
};

struct VEXA_INT {
    /* The interface table (27 words) leads the record once the extension
     * interface lands; every field here is reached by name only. */

    /* -- binding, messages and loggers -- */
    VEXA_EXT *ext;               /* the factory: loggers live there */
    uint32_t errorMode;          /* 1 none, 2 note, 3 warning, 4 error, 0 unset */
    uint32_t transcodeErrorMode; /* 1 accept with warning, 2 accept silently, else fail */
    VexaErrorMsgFP errorMsgFP;
    void *errorMsgH;
    double startTime;            /* qvzdttme at instance start; timer lines count from it */
    QVPool *pool;                /* instance pool */
    /* -- value runtime: null regime and character data -- */
    uint8_t parmFlags[7];        /* option bits; ANSIMODE is 0x1 of byte 0 */
    struct QVNls *nls;           /* the kernel's NLS object, or null */
    struct QVEAAFactory *qveaa;  /* the qveaa array factory, or null */
    struct QVEAIFactory *qveai;  /* the qveai iterator factory, or null */
    /* -- run-time support: strings, package objects, trace, execution start -- */
    QVStringFactory *qvstring;   /* factory of the "qvstring" extension */
    uint8_t noteFuncErrors;      /* VEXA_NOTE_FUNC_ERRORS: count function-library errors, report at the end */
    uint32_t pkgObjCounter;      /* serial numbers of package objects */
    QVString *packageName;       /* package being run, or null */
    QVString *threadName;        /* thread program being run, or null */
    struct htbl *hostFuncs;      /* host function-library functions used (VEXAC_FUNC_H per symbol) */
    const char *vosktdir;        /* folder of report files (8-bit), null for the output folder */
    void **rtVector;             /* runtime linkage addresses */
    int32_t rtLength;
    VEXAC_STATIC_EXEC staticExec; /* shared by every execution block of a run */
    /* -- compiler names and types -- */
    int32_t cei;                 /* encoding id of CHAR data */
    QVJournal *diagJnl;          /* "YALD DiagRec Jnl": renders type names for messages */
    /* -- value runtime: decimals -- */
    uint32_t flags;              /* instance flags: VEXA_INT_DECIMAL (0x200) decimals enabled */
    struct DecimalExt *decimalExt; /* the decimal support record, made on first use */
    /* -- SQL statement helpers -- */
    void *(*getConHandleFP)(void *getConHandleH); /* the program's table-services connection, or null */
    void *getConHandleH;
    uint32_t childDriverFlags;   /* forwarded to every statement the helpers prepare */
    int64_t attrMemlimit;        /* statement memory limit; 0 sets none */
    /* -- front end: tables, SET and MERGE, stored programs and options -- */
    QVPool *programPool;         /* what outlives the compile: table records, SET objects */
    QVPool *packagePool;         /* package records and their names */
    uint32_t stateWord;          /* VEXA_STATE_*: set while programs are parsed */
    uint32_t stateWord2;         /* VEXA_STATE2_MERGE_AS_SET: MERGE and SET FROM compile as SET */
    uint32_t ioFlags;            /* VEXA_IO_*: what the compiled program does with tables */
    uint32_t defaultThreads;     /* thread count of SET FROM without THREADS= */
    uint32_t indbThreads;        /* THREADS= of a SET FROM that runs inside the database */
    struct VEXAC_TABLE_INT *outputTables; /* the program's output tables, last declared first */
    struct VEXAC_TABLE_INT *rowsetTable;  /* `_ROWSET_` when the program returns rows */
    struct VexaSetList *setObjects;       /* SET and MERGE statement objects, last compiled first */
    QVString *packageFullName;   /* package being compiled, or null */
    QVString *storedProgName;    /* STORED PROGRAM being compiled, or null */
    void *storedProgEntry;       /* the registry entry of a stored program, or null */
    struct VexaDropRequest *pendingDrop;  /* DROP PACKAGE / THREAD / STORED PROGRAM */
    struct VexaMatrixStore *matrixStore;  /* store request of `matrix_factory` */
    struct comp *firstComp;      /* owner of the package cache shared by child compiles */
    void *programRepo;           /* the program repository of a data program, or null */
    uint32_t dromCount;          /* input columns given to a program compiled with DROM */
    struct VexaDromColumn *dromColumns;
    /* -- value runtime: conversions -- */
    struct QVNlsLocale *numbers; /* number service of the instance locale ("en_US"), or null */
    /* -- program structure: set by the parser's actions -- */
    VEXA_INT *dataProgram;       /* the instance itself while a data program is compiled */
    VEXA_INT *threadProgram;     /* the instance itself while a thread is compiled */
    QVString *packageCName;      /* C name of the package being compiled */
    struct SList *threadParms;   /* parameters of the thread being compiled */
    void *programHash;           /* 128-entry table beside the program repository */
    /* -- tree builders -- */
    struct htbl *formatScope;    /* the format variables "_fmt%d" */
    struct VexaFormatName *unknownFormats; /* formats unknown in C-source mode, last first */
    void *matrixEnv;             /* the matrix environment, once made */
    QVStatus (*vexaCreateMatrixEnv)(VEXA_INT *vexa); /* makes it; 0 on success */
    /* -- code generation: the runtime linkage table (rtVector, rtLength above mirror it) -- */
    struct VexaRtl *rtl;
    /* -- semantic analysis -- */
    uint32_t hostCallCounter;    /* numbers the checked host-library call sites */
    /* -- later groups below -- */
};

#ifdef __cplusplus
}
#endif
#endif
