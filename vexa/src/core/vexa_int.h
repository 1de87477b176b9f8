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

#include "core/vexa_parms.h"

#include <stddef.h>

#include <qvkernel/kernel/qvstring.h>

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


/* The factory.  The kernel reads its first ten words at fixed positions. */
struct VEXA_EXT {
    char eye[4];                 /* word 0: "nevo" */
    uint32_t eyePad;
    void *kernelWord1, *kernelWord2;
    QVStatus (*getReqVersion)(VEXA_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    QVStatus (*getVersion)(VEXA_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    void *kernelWord5;
    QVStatus (*destroy)(VEXA_EXT *); /* word 6: VEXARealDestroy */
    void *kernelWord7, *kernelWord8;
    VEXA_INT *(*create)(VEXA_EXT *, struct VEXA_PARMS *parms, void *output, const char *name); /* word 9 */
    /* -- vexa's own -- */
    QVPool *pool;                /* "VEXA Extension" */
    QVExtension *cipherExt;      /* the cipher extension, loaded once */
    QVTask *cipherTask;          /* the task that loaded it */
    void *orvCipher;             /* cached ORVPROPRIETARY cipher */
    void *aesCipher;             /* cached AES cipher */
    uint8_t forcedOrvMode;       /* set by OSENV.YALD_ORVMISSING */
    QVLock *extlock;             /* "YALD EXTINT SHMEM LOCK" */
    QVLogger *loggers[VEXA_NLOGGERS];
    /* -- later groups below -- */
};

#ifdef __cplusplus
static_assert(offsetof(VEXA_EXT, getReqVersion) == 3 * 8 && offsetof(VEXA_EXT, destroy) == 6 * 8 &&
                  offsetof(VEXA_EXT, create) == 9 * 8,
              "the kernel reads the factory's words 3, 4, 6 and 9");
#endif

/* The interface table: the first 27 words of every instance. */
struct VEXAC_EXEC;
typedef struct VexaInterface {
    char eye[4];                                     /*  0: "nevo" */
    uint32_t eyePad;
    char *name;                                      /*  1: copy of the instance name, or null */
    QVStatus (*destroy)(VEXA_INT *);                 /*  2 */
    void *reserved3;                                 /*  3 */
    QVStatus (*compileString)(VEXA_INT *, const char *text, int32_t len);            /* 4 */
    QVStatus (*compilePLODEB)(VEXA_INT *, void *scoreInput);                         /* 5 */
    QVStatus (*decryptFile)(VEXA_INT *, ...);                                        /* 6 */
    QVStatus (*encryptFile)(VEXA_INT *, ...);                                        /* 7 */
    QVStatus (*execute)(VEXA_INT *, struct VEXAC_EXEC *, const QVChar *entry, int64_t len); /* 8 */
    QVStatus (*executeRunLoop)(VEXA_INT *, struct VEXAC_EXEC *, int32_t *early);     /* 9 */
    QVStatus (*compileQVString)(VEXA_INT *, QVString *text);                         /* 10 */
    QVStatus (*generateUDF)(VEXA_INT *, void *arg);                                  /* 11 */
    QVStatus (*compileStoredProgram)(VEXA_INT *, ...);                               /* 12 */
    uint64_t (*returnsRows)(VEXA_INT *);                                             /* 13 */
    int32_t (*returnsINDB2Phase)(VEXA_INT *);                                        /* 14 */
    QVStatus (*createMatrixEnv)(VEXA_INT *);                                         /* 15 */
    QVStatus (*setStoreBuffer)(VEXA_INT *, VexaStoreBufferFP fp, void *h);           /* 16 */
    QVStatus (*setThreadInfo)(VEXA_INT *, void *threadInfo);                         /* 17 */
    int64_t (*numCols)(VEXA_INT *, ...);                                             /* 18 */
    uint64_t (*recordLen)(VEXA_INT *);                                               /* 19 */
    QVStatus (*exceptionCode)(int32_t number);                                       /* 20 */
    void *(*getCode)(VEXA_INT *);                                                    /* 21 */
    QVStatus (*createExec)(VEXA_INT *, struct VEXAC_EXEC **out, QVJournal *jnl, void *thread); /* 22 */
    QVStatus (*destroyExec)(VEXA_INT *, struct VEXAC_EXEC **gcb);                    /* 23 */
    int32_t (*getRenameName)(void *renames, const void *name, const QVChar **newName, int64_t *newLen); /* 24 */
    QVStatus (*dropTable)(VEXA_INT *, void *request);                                /* 25 */
    QVStatus (*debugOutput)(VEXA_INT *, const QVChar *text, int64_t len);            /* 26 */
} VexaInterface;

#ifdef __cplusplus
static_assert(sizeof(VexaInterface) == 27 * 8, "the interface table is 27 words");
#endif

struct VEXA_INT {
    VexaInterface iface;         /* words 0-26, read by the kernel */
    /* -- words 27-59: the compile's extern tables, parameter copies, the
     * matrix environment (the kernel reads word 60) -- */
    void *externOutTable;        /* qveaa tables of the current compile */
    void *externVarTable;
    VexaStoreBufferFP storeBufferFP;
    void *storeBufferH;
    void *locale;                /* QVNlsLocale: the caller's, or the opened "en_US" */
    volatile int64_t *cancelled;
    void *cancelTrack;
    QVString *scorecode;
    QVString *scorexml;
    QVString *csource;
    QVString *vosktname;
    QVString *vosktdirText;      /* vosktdir as given; vosktdir below is its 8-bit form */
    QVString *vosktgdir;
    QVString *modelEncoding;
    QVString *modelLocale;
    QVString *encryptMethod;
    QVString *decryptInput;
    VexaParentCon *parentCon;
    int32_t outcei;
    uint32_t lineoffset;
    VexaDebugBlock *debug;
    int64_t keeplistLen;
    const QVChar *keeplist;
    void *dromOutParms;
    int32_t indbValueA;
    uint32_t indbValueB;
    uint32_t sqlSpecial;
    uint32_t pad0;
    QVExtension *matrixExt;      /* qvmatrix, once a matrix environment is made */
    VEXA_INT *matrixChild;
    void *matrixHandle;
    struct htbl *globalScope;    /* of the last compile */
    QVPool *execPool;            /* "execpool", made afresh for every compile */
    void *threadInfo;            /* given through the interface */
    QVExtension *qvioe;
    QVExtension *qvequExt;
    /* word 60 */
    QVStatus (*loadProgramFromTable)(VEXA_INT *, ...);

    /* -- binding, messages and loggers -- */
    VEXA_EXT *ext;               /* the factory: loggers live there */
    uint32_t errorMode;          /* 1 none, 2 note, 3 warning, 4 error, 0 unset */
    uint32_t transcodeErrorMode; /* 1 accept with warning, 2 accept silently, else fail */
    VexaErrorMsgFP errorMsgFP;
    void *errorMsgH;
    double startTime;            /* qvzdttme at instance start; timer lines count from it */
    QVPool *pool;                /* instance pool */
    /* -- value runtime: null regime and character data -- */
    uint8_t parmFlags[8];        /* option bits (VEXA_PARMS flags); ANSIMODE is 0x1 of byte 0 */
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
    const int32_t *compileLine;  /* while a program text compiles: the line it is at, for the
                                    host's messages that name none of their own; else null */
    const int32_t *compileRuleLine; /* beside it: while a grammar action runs, the line of the
                                       rule's first token (0 otherwise), which comes first */
    int32_t (*threadRunLine)(void); /* the line the calling thread runs when it is a thread of a
                                       thread program or runs a package's method, else 0: for
                                       the host's messages */
    /* The stored-program table the calling thread's running code was
     * loaded from (a thread program, or a package's method), or, while a
     * text read from such a table compiles, that table; null for the
     * source of the run: the host names it for those messages. */
    const QVString *(*runSource)(void);
    QVString *storedFrom;        /* a program loaded from a stored-program table: its name */
    void *programRepo;           /* the program repository of a data program, or null */
    uint32_t dromCount;          /* input columns given to a program compiled with DROM */
    struct VexaDromColumn *dromColumns;
    /* -- packages: the host extensions package programs load -- */
    struct VexaPkgExtEntry *pkgExtCache; /* loaded package extensions, by lower-cased name */
    QVString *pkgExtBaseName;    /* the latest package extension's name without quotes or prefix */
    struct VexaPackageInfo *packageTable; /* a compiled package program's method table */
    struct VEXA_DNI_METHOD *methodWrappers; /* native-call entries whose wrapper module was built,
                                              newest first */
    QVExtension *vorlexExt;      /* the plix function compiler, loaded on first use */
    struct VexaPlixProgram *plixPrograms; /* compiled plix programs, closed with the instance */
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
    struct FNCPAR **fnclibSites; /* the compile's call-site table, a parameter block per site */
    uint32_t fnclibSiteCount;    /* its entries */
    const struct comp *fnclibIndexed; /* the compile whose function index staticExec.vexa_fnch holds */
    /* -- instance life cycle: loaded host extensions, journals, transcoders -- */
    struct VexaNoreset *noreset; /* survives a reset */
    void *output;                /* the output target given at creation */
    struct VexaMessageSink *sink; /* of the diagnostics journal */
    QVJournal *dummyJnl;         /* "dummy_jnlh" */
    QVExtension *qveaaExt, *qveaiExt, *qvstringExt, *qvedcmExt, *qvcgExt, *qvedpExt, *qvefmtExt,
        *qvexmlExt, *qveavlExt, *qvesqlbExt, *qvefncExt, *peltoExt, *qvevpExt;
    struct QVEQUFactory *qvequ;
    struct QVEDCM *qvedcm;
    struct QVEFMT *formatObject; /* the caller's (VEXA_STATE_CALLER_FORMATS) or the instance's */
    struct QVEFNCLibrary *qvefnc;
    struct QVEXMLFactory *qvexml;
    struct QVEAVLFactory *qveavl;
    struct QVESQLBFactory *qvesqlb;
    struct QVEVPFactory *qvevp;
    struct PELTO_EXT *pelto;     /* the reader's factory, kept for the instance's life */
    struct QVESQLBSet *bufferSet; /* "YALD buffer set" */
    struct QVTSHandle *envHandle; /* table-services environment from qvedcm */
    QVTask *currentTask;
    struct QVNlsTranscoder **trTable;  /* 249 slots: QVChar text into encoding i (62 and 20 filled) */
    struct QVNlsTranscoder **trTable2; /* 249 slots, filled on demand */
    struct QVNlsTranscoder *tr62, *tr20; /* encodings 62 and 20 into QVChar text */
    struct QVNls *nls27;         /* the NLS object of QVChar text */
    struct QVEAA *instTable;     /* instance-level table (4096 entries) */
    struct QVEAA *scratchTable;  /* 8 entries */
    void *sdst;                  /* the host stream object "_QVGANT_SDST", or null */
    void *compiledModule;        /* of the last successful compile, or null */
    uint64_t outRecordLen;       /* record length of the output row-buffer descriptor, 0 without one */
    /* -- value runtime: built-ins -- */
    struct VexaCaseConverter *caseConverters; /* CHAR case converters by encoding id, made on first use */
    /* -- compile driver and execution -- */
    struct QVCGSession *cgSession; /* of the last compile, or null */
    struct VEXAC_EXEC *lastExec; /* the last execution block made */
    struct Sym **rtVars;         /* the run-time variable array (execution pool) */
    uint32_t nrtVars, caprtVars;
    struct htbl *instSymtab1, *instSymtab2; /* instance-level symbol tables (execution pool) */
    QVString *keptProgramText;   /* INDBYALD: the program text, in the execution pool */
    struct VexaStandAlone *standAlone; /* the CSOURCE compile's diagnostics manager, or null */
    /* -- thread programs -- */
    struct VEXA_THREADSET *threadSets; /* of the program's SET FROM statements (program pool) */
    struct VexaLoadedProgram *children; /* loaded thread programs with their child instances */
    void *threadParmTable;       /* a thread program's parameter types (instance pool), or null */
    /* -- in-database processing -- */
    QVExtension *qviogExt;       /* the in-database gateway, loaded once (thread instance) */
    struct QVIOGGateway *qviog;
    int32_t indbDriver;          /* the driver code of the thread's SET input, 0 when unknown */
    int32_t outConstrLen;        /* QVChars of outConstr */
    QVChar *outConstr;           /* the output catalog's connect string (instance pool), or null */
    uint32_t indbDataThreads;    /* threads of the data program inside the database (0 or 1: one) */
    QVString *registeredPackage; /* the first registry package the last compile uses (instance pool), or null */
    QVExtension *qvezunsvExt;    /* the format service extension while the formats' XML is made */
    /* -- the debugger -- */
    int32_t debugLastLine;       /* the highest statement line with a debugger stop, of the last compile */
    /* -- program store: cipher handles (qveeam) -- */
    void *orvHandle;             /* ORVPROPRIETARY, or null */
    void *aesHandle;             /* AES, or null */
    uint32_t ownedCiphers;       /* 1 ORV, 2 AES: handles this instance releases */
    uint32_t ciphersPad;
    /* -- the run -- */
    uint32_t runErrors;          /* errors reported since the run's execution block was made */
    uint32_t runErrorsPad;
    /* -- later groups below -- */
};

#ifdef __cplusplus
static_assert(offsetof(VEXA_INT, loadProgramFromTable) == 60 * 8, "the kernel reads word 60");
#endif

/* The part of an instance that a reset keeps. */
typedef struct VexaNoreset {
    QVPool *pool;                /* "vexa->noreset->pool" */
    VEXA_EXT *ext;
    void *programRepo;           /* the outer compile's repository, or null */
} VexaNoreset;

/* stateWord bits of the life cycle */
#define VEXA_STATE_THREAD_INFO      0x4u
#define VEXA_STATE_OUTPUT_PREPARED  0x80u  /* the output tables are prepared */
#define VEXA_STATE_CALLER_FORMATS   0x100u /* the format object is the caller's: never freed */
#define VEXA_STATE_MATRIX_ENV       0x400u /* the instance owns a matrix environment */

#ifdef __cplusplus
}
#endif
#endif
