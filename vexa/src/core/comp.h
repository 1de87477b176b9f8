/*
 * comp.h - the compile context of one program, the scanner and parser state,
 * and the syntax-tree nodes the front end builds and every later pass reads.
 *
 * Every record here is zero-filled when made and comes from the compile pool
 * (the parse state from "compExtern"); the passes rely on zero list heads and
 * counters.  Nothing is freed one by one: the pools go with the compile.
 */
#ifndef VEXA_FRONTEND_COMP_H
#define VEXA_FRONTEND_COMP_H

#include "core/base.h"
#include "core/stmt_record.h"
#include "core/fnclib.h"
#include "core/qualified_name.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;
typedef struct htbl htbl;
typedef struct Stmt Stmt;
typedef struct Expr Expr;
typedef struct MethodRec MethodRec;
typedef struct ParseState ParseState;
struct VEXAC_FORMAT;
struct FuncSig;

/* ---- compile flags (comp->flags) ---------------------------------------- */
#define VEXAC_ALLOW_INOUT 0x00000001u
#define VEXAC_DATAERR     0x00000002u
#define VEXAC_DROP        0x00000004u
#define VEXAC_YALD_SOURCE 0x00000008u
#define VEXAC_GLOBALDEC   0x00000010u
#define VEXAC_GRETAIN     0x00000020u
#define VEXAC_HAVE_STRING 0x00000040u /* quoted texts keep their doubled quotes */
#define VEXAC_HTBL_FIXED  0x00000080u /* no scope grows its bucket array */
#define VEXAC_INTERR      0x00000100u
#define VEXAC_JUSTECHO    0x00000200u
#define VEXAC_KEEP        0x00000400u
#define VEXAC_NATIVEBIND  0x00000800u
/* Slots of comp.typeNames: one for each type code. */
#define VEXA_TYPE_NAME_SLOTS 40
#define VEXAC_NOCODEGEN   0x00001000u
#define VEXAC_NOFLAGS     0x00002000u
#define VEXAC_NOLINEBREAK 0x00004000u
#define VEXAC_NONDETERM   0x00008000u
#define VEXAC_NOSYNERR    0x00010000u
#define VEXAC_ONELEVELNM  0x00020000u
#define VEXAC_OUTPUTSTMT  0x00040000u
#define VEXAC_PARSE_KEEP  0x00080000u
#define VEXAC_PRINTIND    0x00100000u
#define VEXAC_PUNK_OPT    0x00200000u
#define VEXAC_RETAIN      0x00400000u
#define VEXAC_SEMERR      0x00800000u
#define VEXAC_STRARR_INIT 0x01000000u
#define VEXAC_SYNERR      0x02000000u
#define VEXAC_TUDF_FOUND  0x04000000u
#define VEXAC_UDF_WRAPPER 0x08000000u
#define VEXAC_UFMT        0x10000000u
#define VEXAC_THREADINPUT 0x20000000u /* the program has its SET FROM */

/* ---- statement flags (Stmt.flags) ---------------------------------------- */
#define VEXAC_STMT_VISITED   0x001u
#define VEXAC_STMT_MARKED    0x002u
#define VEXAC_STMT_TRACE     0x020u
#define VEXAC_STMT_DEBUG     0x040u
#define VEXAC_STMT_GENERATED 0x080u
#define VEXAC_STMT_SUBSET_IF 0x100u
#define VEXAC_STMT_NOCODE    0x200u
#define VEXAC_STMT_DOWRAP    0x400u

/* ---- expression flags (Expr.flags) --------------------------------------- */
#define VEXAC_EXPR_VISITED    0x00001u
#define VEXAC_EXPR_MARKED     0x00002u
#define VEXAC_EXPR_INDSET     0x00010u
#define VEXAC_EXPR_USETEMP    0x00020u
#define VEXAC_EXPR_TEMPVALID  0x00040u
#define VEXAC_EXPR_NAME       0x00080u
#define VEXAC_EXPR_TEMP       0x00100u
#define VEXAC_EXPR_NOCONVERT  0x00200u
#define VEXAC_EXPR_INDPARM    0x00400u
#define VEXAC_EXPR_CONVERT    0x00800u
#define VEXAC_EXPR_FMT_COLON  0x01000u
#define VEXAC_EXPR_FMT_DELIM  0x02000u
#define VEXAC_EXPR_FMT_BINOUT 0x04000u
#define VEXAC_EXPR_FMTIND     0x08000u
#define VEXAC_EXPR_NOSEMI     0x10000u
#define VEXAC_EXPR_ARRAY      0x20000u
#define VEXAC_EXPR_NOTNULL    0x40000u
#define VEXAC_EXPR_RES_UNK    0x80000u
#define VEXAC_EXPR_NULLTRAP   0x100000u /* the call tests its object for null where it is evaluated */

/* Method state flags (MethodRec.state) */
#define VEXAC_METH_RUN     0x04u  /* the method is named run */
#define VEXAC_METH_SETFROM 0x08u  /* the body holds a SET FROM statement */
#define VEXAC_METH_RETVALUE 0x10u /* a RETURN with a value was checked */
#define VEXAC_METH_TUDF    0x20u
#define VEXAC_METH_DONE    0x80u  /* the body ends with the label "__done" */
#define VEXAC_METH_NOWALK  0x100u /* the semantic walk leaves the body unmarked */

/* Method kind flags set by call resolution (MethodRec.kindFlags) */
#define VEXAC_MKIND_CALLED    0x01u /* a call of this overload was resolved */
#define VEXAC_MKIND_SYMRESULT 0x02u /* the method symbol carries the result type */
#define VEXAC_MKIND_WALKED    0x40u /* the semantic walk checked the body */
#define VEXAC_MKIND_PACKAGE   0x200u /* a method of a loaded package: extMethod is its PackageMethod */

/* First free slot of `_ind` and `_indf` for method parameters; the slots
 * before it hold constants. */
#define VEXAC_FIRST_IND_SLOT 30

/* ---- small list nodes ------------------------------------------------------ */

/* A statement list node; a parameter list uses it with a symbol. */
typedef struct SList {
    struct SList *next;
    union {
        Stmt *stmt;
        Sym *sym;
    } u;
} SList;

typedef struct ExprList {
    struct ExprList *next;
    Expr *expr;
} ExprList;

typedef struct WhenNode {
    struct WhenNode *next;
    void *spare;
    union {
        Expr *expr;
        ExprList *list;
    } when;
    Stmt *stmts;
    uint32_t flags;      /* VEXAC_WHEN_REPEATED */
} WhenNode;
#define VEXAC_WHEN_REPEATED 0x1u /* the WHEN value is given earlier in the same SELECT */

typedef struct ArgNode {
    struct ArgNode *next;
    void *spare;
    Expr *expr;
    struct ArgNode *sub;
} ArgNode;

#define VEXAC_CONS_ONE    0u
#define VEXAC_CONS_NESTED 1u
typedef struct ConsItem {
    struct ConsItem *next;
    uint32_t form;      /* VEXAC_CONS_ONE or VEXAC_CONS_NESTED */
    int32_t repeat;     /* 1 when no count is written */
    union {
        Expr *expr;
        struct ConsItem *list;
    } u;
} ConsItem;

#define VEXAC_VL_TYPE     0x01u /* all variables of a type */
#define VEXAC_VL_PREFIX   0x02u
#define VEXAC_VL_RANGE    0x04u /* positional range */
#define VEXAC_VL_ALL      0x08u /* the word _ALL_ */
#define VEXAC_VL_NUMBERED 0x10u
#define VEXAC_VL_ARRAY    0x20u
#define VEXAC_VL_PLAIN    0x40u
/* The same bits as semantic expansion reads them: the forms, a node made by
 * expansion, an element the array declaration created and typed, and (on
 * the first node) a list that is expanded. */
#define VEXAC_VL_FORMS    0x0fu
#define VEXAC_VL_MADE     VEXAC_VL_NUMBERED
#define VEXAC_VL_DECLARED VEXAC_VL_ARRAY
#define VEXAC_VL_DONE     VEXAC_VL_PLAIN
typedef struct VarList {
    struct VarList *next;
    uint32_t flags;
    Sym *sym;
    union {
        uint32_t type;
        const QVChar *prefix;
        Sym *from;
    } a;
    Sym *to;             /* end of a range */
} VarList;

/* Not zero-filled when made. */
typedef struct VarnameNode {
    struct VarnameNode *next;
    QVChar *text;
    uint32_t len;
    uint32_t flag;
} VarnameNode;

#define VEXAC_RITEM_LIST  0u
#define VEXAC_RITEM_VALUE 1u
#define VEXAC_RITEM_DASH  2u
#define VEXAC_RITEM_IDENT 3u
typedef struct RetainItem {
    struct RetainItem *next;
    uint32_t kind;
    void *payload;
} RetainItem;

#define VEXAC_SCOPEQ_THIS   0u
#define VEXAC_SCOPEQ_OBJECT 1u
#define VEXAC_SCOPEQ_NONE   2u
typedef struct ScopeQual {
    uint32_t kind;
    Sym *obj;
} ScopeQual;

/* Not zero-filled when made. */
typedef struct TableOpt {
    struct TableOpt *next;
    uint32_t kind;
    void *value;
} TableOpt;

typedef struct DclThread {
    QualifiedName *name;
    void *options;
} DclThread;

typedef struct ThreadObj {
    struct ThreadObj *next;
    Sym *var;
} ThreadObj;

/* An interned name (`qved_enl`): on the method's chain of names, and on its
 * label chain when it names a label. */
#define VEXAC_LABEL_DEFINED 0x1u /* a label statement (or the compiler) defines it */
#define VEXAC_LABEL_CHAINED 0x2u /* on the labels of the statement being parsed */
typedef struct InternedName {
    QVChar *text;
    int32_t len;
    uint32_t flags;           /* VEXAC_LABEL_* */
    struct InternedName *nextName;
    struct InternedName *nextLabel;
} InternedName;

/* Two-word node of the temporary lists and of symbol lists. */
typedef struct SymList {
    struct SymList *next;
    Sym *sym;
} SymList;

/* ---- methods ---------------------------------------------------------------- */

struct MethodRec {
    uint32_t nparms;
    uint32_t kindFlags;
    MethodRec *overload;      /* declared earlier under the same name */
    Sym *sym;
    SList *parms;
    uint32_t state;           /* VEXAC_METH_* */
    uint32_t indParmCounter;
    Sym *sym2;
    Sym *retval;              /* "_methretval" */
    Stmt *first, *last;       /* the body */
    htbl *scope;              /* local scope */
    MethodRec *nextMethod;    /* comp's method list */
    SymList *tempsInUse;
    SymList *tempsFree;
    void *spare;
    uint32_t tempCounter;
    InternedName *names;
    InternedName *labels;     /* last label first */
    void *extMethod;          /* extension method description */
};

/* Method kind flags (MethodRec.kindFlags) */
#define VEXAC_MKIND_EXTENSION 0x04u
#define VEXAC_MKIND_CTOR      0x08u
#define VEXAC_MKIND_GET       0x10u
#define VEXAC_MKIND_SET       0x20u

/* ---- statements ------------------------------------------------------------- */

/* Do statement flags (dos.loopFlags) */
#define VEXAC_DO_HAS_LEAVE 0x1u /* a LEAVE targets the label after the loop */

#define VEXAC_STMT_PAYLOAD_WORDS 18

typedef union StmtPayload {
    void *w[VEXAC_STMT_PAYLOAD_WORDS];
    struct { Expr *cond; Stmt *thenList; Stmt *elseList; } ifs;
    struct { Sym *target; Expr *value; } assign;
    struct { ExprList *items; } put;
    struct {
        Sym *index;
        Expr *start, *to, *by, *whileExpr, *untilExpr;
        htbl *scope;
        Stmt *body;
        InternedName *continueLabel; /* made by the first CONTINUE of the loop */
        InternedName *labels;
        uint32_t number;
        uint32_t loopFlags;          /* VEXAC_DO_* */
    } dos;
    struct { InternedName *name; } label;   /* Label, Goto, Leave */
    struct { Expr *value; MethodRec *method; } ret;
    struct {
        uint32_t formFlags;          /* VEXAC_SEL_GENERAL: an if-else chain over conditions */
        InternedName *labels;
        Expr *selector;
        WhenNode *whens;
        Stmt *otherwise;
    } select;
    struct { Sym *sym; } trapnull;
    MethodRec method;
    struct { Sym *object; Sym *method; ArgNode *args; } call;
    struct { ArgNode *tables; } output;
    struct { Expr *element; Expr *value; } array;
    struct { uint32_t form; Expr *target; void *source; } arrayAssign;
    struct { Expr *expr; } voids;
    struct { Sym *var; void *binds; uint32_t nthreads; void *program; void *threadSet; } thread;
    struct { Sym *target; Expr *value; ArgNode *args; } psubstr;
    struct { Stmt *chain; } objIniTerm;
    struct { VarList *vars; } keepList;
} StmtPayload;

#ifdef __cplusplus
#define VEXAC_NODE_CHECK(cond, what) static_assert(cond, what)
#else
#define VEXAC_NODE_CHECK(cond, what) _Static_assert(cond, what)
#endif
VEXAC_NODE_CHECK(sizeof(MethodRec) == VEXAC_STMT_PAYLOAD_WORDS * sizeof(void *),
                 "a method record fills the statement payload");
VEXAC_NODE_CHECK(sizeof(StmtPayload) == VEXAC_STMT_PAYLOAD_WORDS * sizeof(void *),
                 "the statement payload is 18 words");

/* Four-byte members go in pairs, so that a node has no padding. */
struct Stmt {
    uint32_t kind;            /* VEXAC_Stmt* */
    int32_t line;
    Stmt *prev, *next;
    int32_t debugLine;
    uint32_t flags;           /* VEXAC_STMT_* */
    VEXAC_ESTMT *trace;
    void *ilist;              /* tree passes: the statement's instruction list */
    void *debugVars;
    StmtPayload u;
};

/* ---- expressions ------------------------------------------------------------- */

/* Host-function node of a function reference. */
typedef struct HostFuncNode {
    void *spare;
    VEXAC_FUNC_H *rec;
    uint32_t number;            /* the instance's host-call number, once the call is checked */
    Sym *result;                /* the result temporary */
} HostFuncNode;

typedef struct FuncRef {
    void *spare;
    ArgNode *args;
    const struct FuncSig *sig;  /* built-in signature row, or null */
    HostFuncNode *host;         /* host function, or null */
} FuncRef;

typedef union ExprRef {
    uint32_t op;                /* UnOp, BinOp */
    Sym *sym;                   /* Scalar, Arr, Meth, Thread, New, Delete */
    Expr *expr;                 /* Paren, Convert, Cond */
    FuncRef *func;
    ConsItem *cons;
    struct VEXAC_FORMAT *fmt;
    void *ptr;
} ExprRef;

typedef union ExprOperand {
    Expr *expr;
    Sym *sym;
    ExprList *list;
    void *ptr;
} ExprOperand;

/* Members ordered so that a node has no padding: the parser makes several
 * a source line. */
struct Expr {
    uint32_t kind;              /* VEXAC_Expr* */
    int32_t line;
    void *ilw[1];               /* tree passes: the expression's instruction list */
    int64_t length;
    uint32_t flags;             /* VEXAC_EXPR_* */
    uint32_t type;              /* VEXA_Type* */
    Sym *temp;
    MethodRec *method;
    Expr *putClose;
    ExprRef u;
    ExprOperand left, right;
    ExprOperand args;           /* argument list; Sel: the OTHERWISE value */
    htbl *newScope;             /* New: the scope when the node was made */
    Sym *resultHolder;          /* Meth: the variable or parameter that receives the result */
    int16_t newMark;            /* New: 2, or the qualifier scope's kind */
    uint16_t formFlags;         /* Cond: VEXAC_COND_*; Sel: VEXAC_SEL_GENERAL */
    uint32_t cei;               /* Convert: the target encoding */
};
VEXAC_NODE_CHECK(sizeof(Expr) == 14 * sizeof(void *), "an expression node is 14 words");

#define VEXAC_COND_IN_CHAIN  0x1u /* the else-value of another Cond */
#define VEXAC_COND_HAS_CHAIN 0x2u /* its else-value is a Cond */
#define VEXAC_SEL_GENERAL    0x1u /* WHENs are conditions, not constant values */

/* ---- scanner and parser state ------------------------------------------------ */

typedef struct ScanBuffer {
    QVChar *text;
    QVChar *pos;
    int32_t size;
    int32_t nchars;
    int32_t ownStorage;
    int32_t interactive;
    int32_t atLineStart;
    int32_t refill;
    int32_t status;
} ScanBuffer;

#define VEXAC_LOGLINE_CAP 16384
typedef struct LogLineBuf {
    int32_t len;
    QVChar text[VEXAC_LOGLINE_CAP];
} LogLineBuf;

/* Start conditions */
#define VEXAC_SC_NORMAL  1
#define VEXAC_SC_COMMENT 3
#define VEXAC_SC_SQL     5
#define VEXAC_SC_LONGSTR 7

struct ParseState {
    QVPool *pool;               /* "compExtern" */
    int32_t commentDepth;
    int32_t braceDepth;
    int32_t longOpenLen;
    QVChar *lit;                /* literal buffer, NUL-terminated */
    int32_t litLen, litCap;
    const QVChar *tokenStart;   /* start of a multi-part token, else null */
    QVChar *source;
    ScanBuffer *scanBuf;
    uint32_t held;              /* character under the NUL that ends the token */
    int32_t nchars;
    int32_t tokLen;
    QVChar *pos;
    int32_t firstCall;
    int32_t startCond;          /* VEXAC_SC_* */
    int32_t switched;
    QVChar *tokText;
    QVChar *lastAccPos;
    int32_t lastAccState;
    ScanBuffer *curBuf;
    int32_t kwSuppress;         /* 0 look up keywords; n>0 skip n names; -1 until ";" */
    QVChar *lineStart;
    LogLineBuf parseTrace, scanTrace, errTrace;
    int32_t sourceTrace;
    int32_t tokenTrace;         /* the scanner's trace logger takes lines; set at its first call */
    int32_t errFlags;           /* source error bits: 1 data, 2 semantic, 4 syntax */
    int32_t failedBefore;       /* a program of the source failed: those after it are only parsed */
    QVChar *srcBuf;
    int64_t srcLen;
    void *repository;
    int32_t programCount;       /* programs of the source begun so far */
    uint64_t *srcBlanked;       /* the line-break characters the scanner blanked in srcBuf, in
                                   order: offset * 2, plus 1 for a CR (else an LF) */
    uint32_t nSrcBlanked, capSrcBlanked;
    int32_t ruleLine;           /* while a rule's action runs: the line of its first token, else 0 */
};

/* ---- the compile context ------------------------------------------------------ */

/* Indexes of comp->scopes */
enum {
    VEXAC_SCOPE_CURRENT = 0, VEXAC_SCOPE_GLOBAL = 1, VEXAC_SCOPE_LOCALNAMES = 2,
    VEXAC_SCOPE_METHOD = 3, VEXAC_SCOPE_CLASS = 4, VEXAC_SCOPE_FUNCTION = 5,
    VEXAC_SCOPE_TYPENAMES = 6, VEXAC_SCOPE_SPARE = 7, VEXAC_SCOPE_THREAD = 8,
    VEXAC_SCOPE_FIRSTLAST = 9, VEXAC_SCOPE_CATALOG = 10, VEXAC_SCOPE_SCHEMA = 11,
    VEXAC_SCOPE_TABLE = 12, VEXAC_SCOPE_LASTUSED = 13, VEXAC_SCOPE_ALL = 14,
    VEXAC_SCOPE_STRINGS = 15, VEXAC_NSCOPES = 16
};

struct comp {
    uint32_t flags;             /* VEXAC_* compile flags */
    int32_t lineOffset;
    int32_t line;               /* current source line */
    int32_t debugLine;          /* from the latest "#" line directive */
    uint32_t varlistCounter;    /* "__varlist%d" */
    uint32_t tempCounter;       /* global temporaries */
    uint32_t doCounter;
    uint32_t labelCounter;
    uint32_t sqlCounter;        /* "_sql%d" */
    uint32_t fmtCounter;
    uint32_t consCounter;       /* "_dtcons", "__deccons", "__strcons" */
    struct ConstTreeMemo *constTreeMemo; /* operator nodes already found numeric-constant or not (compile pool) */
    Sym **vars;                 /* the program's variables; doubles as it grows */
    uint32_t nvars, capvars;
    Stmt *firstStmt;
    Stmt *head, *tail;          /* top-level list of the program being parsed */
    Stmt *prologue;
    Stmt *methodStmt;           /* method being parsed */
    Stmt *setCall;              /* current SET or MERGE call */
    Stmt *epilogue;
    Stmt *doStmt;               /* iterative DO whose header is being read */
    Stmt *curStmt;              /* statement being walked by later passes */
    int32_t lineStoreFollows;   /* code generation: what follows the statement or list about to be written
                                   stores its line before anything reads it (taken once by the next
                                   statement list, IF or DO written) */
    struct LoopLocals *loopLocals; /* code generation: the loop whose variables live in C locals while its
                                      code is written, else null (stmt/gen_loop_locals.h) */
    htbl *scopes[VEXAC_NSCOPES];
    htbl *programScope;         /* program-level scope, in the execution pool */

    /* -- instance and unwinding -- */
    VEXA_INT *vexa;

    QVPool *pool;               /* the compile pool "comp" */
    QVJournal *jnl;
    Sym *thisSym;               /* "_this" */
    Sym *zqClass;               /* the class "_zq" */
    Sym *outputTable;           /* `_ROWSET_` of a DATA statement without tables */
    Sym *packageClass;
    void *spare1;
    Sym *storedProgTable;
    Sym *lit0, *lit1, *litNull, *litMissing, *threadId, *nullClass, *qvtsCatalog;
    void *transcoder;           /* encoding 62 */
    MethodRec *methods;
    ParseState *ps;
    QVChar *methHeaderName;     /* method whose header is being read */
    MethodRec *curMethod;       /* every new Expr records it */
    int32_t nextInd, nextIndf;  /* start at VEXAC_FIRST_IND_SLOT */
    void *packageCache;
    QVChar *defaultCatalog;
    uint32_t packageLang;
    void *packageInfo;
    void *byList;
    TableOpt *toptText;
    void *renameList;
    ThreadObj *threadObjs;
    const QVChar *tracePos;     /* end of the previous traced statement */
    VEXAC_ESTMT *traces;
    int32_t depth;              /* method bodies and compound statements */
    void *ownPackageName;
    VarList *keepList, *dropList;
    void *programText;
    VexaRecovery recovery;      /* armed by the compile driver before any pass */

    /* -- symbol services -- */
    uint32_t companionCounter;  /* storage companions "_x..%d" */

    /* -- compiler names -- */
    char *nameBuf;              /* scratch buffer for encoded names */
    size_t nameBufCap;
    size_t nameLen;             /* length of the last encoded name */

    /* -- tables, SET and MERGE -- */
    uint32_t setCounter;        /* "_set_%d", "_merge_%d" */
    uint32_t catalogAsked;      /* the default catalog was asked for once */
    Stmt *firstSetStmt;         /* the first SET or MERGE of the program */
    int32_t scatterCount;       /* "__colscat%d" */
    const char **typeNames;     /* SQL type names by type code (CreateTypeNameHash) */
    Sym *outputList;            /* table heading the program's output-table list */
    int32_t outputListLine;     /* where the program names that list */
    int32_t storedProgLine;     /* where the program names its stored-program table */
    struct VexaExtMethod *extMethods; /* methods of a host-extension package, as it describes them */
    void *pkgExtObject;         /* the host-extension package's extension object */
    uint32_t pkgExtObjectOwned; /* the object came from "yaldapi": the compile destroys it */
    QVString *pkgExtName;       /* its loaded (prefixed, lower-cased) name */
    uint32_t packageCounter;    /* numbers the packages of the compile from 1 */

    /* -- tree builders -- */
    uint32_t retvalCounter;     /* "_methretval_%d" */
    struct VexaNameIndex *nameIndex; /* qved_enl's hash of the current method's names */
    /* -- parser engine -- */
    int32_t parseToken;         /* code of the latest token read; 0 or less at the end */
    /* -- code generation: the text emitter -- */
    char *lineBuf;              /* the current line, without its end */
    int32_t lineLen, lineCap;
    int32_t indent;             /* blanks before a line (written under CDUMP only) */
    char *tcBuf;                /* result of the latest transcoding, NUL-terminated */
    int64_t tcLen, tcCap;
    struct QVCGSession *cgSession; /* the code generator session of the unit */
    uint32_t rtlUnit;           /* the unit's mark in the runtime linkage table */
    uint32_t secretCode;        /* non-zero: the program came from an encrypted store; its
                                   generated lines and compiler messages are never logged */
    uint32_t objCounter;        /* numbers the host object handles "_obj%d" */
    MethodRec *udfRequest;      /* the published method whose wrappers are written after the
                                   unit compiles (Teradata, one file per output) */

    /* -- statement checks -- */
    Stmt **loops;               /* enclosing Do statements, innermost last */
    uint32_t nloops, caploops;
    uint32_t setsRegistered;    /* SET and MERGE objects this compile put on the instance's list */

    /* -- compile driver -- */
    QVTask *task;               /* the instance's task when the compile began */
    uint32_t threadParmCounter, threadParmCounter2; /* start at 30 */
    uint32_t programFailed;     /* an earlier program of the source failed its passes */

    /* -- later groups below -- */
};

#define VEXAC_CURSCOPE(c) ((c)->scopes[VEXAC_SCOPE_CURRENT])
#define VEXAC_GLOBALSCOPE(c) ((c)->scopes[VEXAC_SCOPE_GLOBAL])

#ifdef __cplusplus
}
#endif
#endif
