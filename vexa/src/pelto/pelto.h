/*
 * pelto.h - the reader's own records (the reader, its inputs, its column
 * records and BY keys) and the operations its source files share.  What
 * vexa sees of the reader is in core/pelto_ext.h.
 */
#ifndef VEXA_PELTO_PELTO_H
#define VEXA_PELTO_PELTO_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "core/pelto_ext.h"
#include "pelto/pelto_hostext.h"
#include "host/strings/string_builders.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"

#include <qvkernel/kernel/nls.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's handle table, handed over by the binding entry. */
extern QVHandle *Exported_QVHandle;

#define PELTO_SCRATCH_COUNT 8
#define PELTO_SCRATCH_CHARS 2048

/* Sort flavours and types of a BY key. */
#define PELTO_SORTFLAV_PARTITION 222
#define PELTO_SORTFLAV_ORDERBY   223
#define PELTO_SORTTYPE_UNORDERED  333
#define PELTO_SORTTYPE_ASCENDING  334
#define PELTO_SORTTYPE_DESCENDING 335

/* Attribute kinds of peltoLoadAttribute. */
#define PELTO_ATTR_LABEL    0
#define PELTO_ATTR_FORMAT   1
#define PELTO_ATTR_INFORMAT 2

/* The SQL the connection speaks, as far as the query texts care. */
#define PELTO_DIALECT_OTHER    0
#define PELTO_DIALECT_SQLITE   1
#define PELTO_DIALECT_POSTGRES 2

/* Value and indicator offset of a column without a place in the row. */
#define PELTO_NO_PLACE 0xffffffffull

/* A normalised name: unquoted and upper-cased, in the reader pool. */
typedef struct PeltoKey {
    QVChar *text;
    int64_t len; /* the length the name trees compare (key kind 14) */
} PeltoKey;

#ifdef __cplusplus
static_assert(sizeof(PeltoKey) == sizeof(QVEAVLName) && offsetof(PeltoKey, len) == offsetof(QVEAVLName, len),
              "a name key is what the ordered sets compare");
#endif

typedef struct PeltoTab PeltoTab;

/* Column record: input and output columns alike.  The tree links come
 * first and the key right after them, as the name trees expect. */
typedef struct PeltoCol {
    QVEAVLLinks links;
    PeltoKey key;
    int32_t number;          /* input: its position; output: its output number */
    PeltoTab *tab;           /* owning input, or none */
    uint32_t dropped;
    PELTO_COLINFO colinfo;
    uint32_t boundCtype;
    uint64_t valueOffset;
    int64_t valueLength;
    int32_t boundCei;
    uint64_t indOffset;
    int64_t indSize;
    int32_t retained;
    uint32_t unread;         /* output: the queries select a null for it (the program never observes it) */
} PeltoCol;

/* BY key record. */
typedef struct PeltoByVar {
    QVEAVLLinks links;
    PeltoKey key;
    int32_t number;
    int32_t sortFlav;
    int32_t sortType;
    PeltoCol *byCol;
    PeltoCol *firstCol;
    PeltoCol *lastCol;
    uint64_t vecOffset;
    uint64_t vecLength;
} PeltoByVar;

/* Input record. */
struct PeltoTab {
    PeltoTab *next;
    PELTO_INT *reader;
    uint32_t isTable;
    int32_t number;
    QVTSHandle *stmt;        /* data statement, from FinalizeTable on */
    int32_t fetchStatus;
    QVChar *name;
    int32_t nameLen;
    QVChar *dbopts;
    int32_t dboptsLen;
    QVChar *catalog;
    int32_t catalogLen;
    uint32_t fullyOffloaded;
    int32_t colCount;
    PeltoCol *cols;          /* 1..colCount; element 0 holds nothing */
    QVEAVL *byName;
    uint32_t keepSeen;
    uint32_t dropSeen;
    uint32_t treeStale;
    uint64_t bindOffset;
    /* fetch state */
    uint32_t maxrecs;
    void *rowStatusArray;
    uint32_t rowsFetched;
    void *rowMover;
    uint64_t rowMoverLen;
    void *rowBlock;
    void *curRow;
    void *endRow;
    void *byVector;
    uint64_t rowsRead;       /* rows of this input taken so far in the read */
    uint32_t givenUp;        /* its data statement went to the unified query of a SET */
};

/* The reader. */
struct PELTO_INT {
    PELTO_INT_HEAD head;
    PELTO_EXT *factory;
    QVPool *pool;
    PELTO_PARMS parms;
    QVNls *nls;
    QVExtension *qvstring, *qveavl, *qvequ, *qvevp;
    QVStringFactory *strings;   /* qvstring's factory */
    QVEAVLFactory *trees;       /* qveavl's factory */
    void *blockGenerator;
    int32_t identifierCase;
    int32_t quotedIdentifierCase;
    PeltoCol **outCols;         /* 1..outColCount, built by Prepare */
    int32_t outColCount;
    QVEAVL *outByName;
    PeltoByVar **byVars;
    PeltoByVar *curByVar;
    int32_t byVarCount;
    int32_t partitionCount;
    QVEAVL *byVarTree;
    QVString *where;
    void *curOutRow, *endOutRow, *curByVector;
    PeltoTab *firstTab, *lastTab;
    uint64_t recordLength;
    uint32_t rowsPerBlock, rowsFilled;
    void *blockData;
    QVChar *uniqueCatalog;
    int32_t uniqueCatalogLen;
    const PeltoKey *missingKey;   /* the BY key a table lacked, for the caller's message */
    uint32_t fullyOffloaded;
    QVString *unifiedQuery;
    uint32_t vornRequested;
    QVString *vornText;
    uint32_t unifiedSet;          /* the SET was prepared as one unified query */
    QVChar scratch[PELTO_SCRATCH_COUNT][PELTO_SCRATCH_CHARS];
    uint32_t scratchCounter;
    void *byVecMover;
    uint64_t byVecLen;
    void *inMover;
    uint64_t inMoverLen;
    int32_t dialect;            /* PELTO_DIALECT_*, learnt by Prepare */
    uint32_t byReadStarted;     /* the BY read has made its first fetches */
    void *openQueue;            /* the inner queue the fetch still writes, or none */
    QVEQUFactory *queues;       /* qvequ's factory */
    QVEVPFactory *movers;       /* qvevp's factory */
    uint32_t packGroups;        /* one reading thread: BY groups share blocks and queues */
    int32_t unreadCount;        /* output columns whose values no query selects */
};

#define PELTO_PASSED(st) ((st) == 0 || (st) == QVTS_SUCCESS_WITH_INFO)

/* ---- logging (peltoLog4ORV.cpp) --------------------------------------------------- */

void peltoInitLoggers(QVLogger **loggers, int32_t count);
QVLogger *peltoGetLogger(PELTO_INT *reader, int32_t index);
QVLogger *peltoFactoryLogger(PELTO_EXT *factory, int32_t index);

/* PELTO_LOG(logger, level, U"fmt", args): the arguments are evaluated only
 * when the logger takes the level. */
#define PELTO_LOG(l, level, fmt, ...)                                                          \
    do {                                                                                       \
        QVLogger *pl_ = (l);                                                                   \
        if (qved_loggerTakes(pl_, (level)))                                                    \
            qved_logf(pl_, (level), VEXA_LINE_TEXT, VEXA_FILE_TEXT,                            \
                         (const QVChar *)(U"" fmt) __VA_OPT__(, ) __VA_ARGS__);                \
    } while (0)
#define PELTO_ENTER(l, fmt, ...) PELTO_LOG(l, 3, fmt __VA_OPT__(, ) __VA_ARGS__)
#define PELTO_RETURNS(l, name, st) PELTO_LOG(l, 3, "%hs returns 0x%08xU", name, (unsigned)(st))

/* Texts of the reader's enumerations. */
const QVChar *AttrKindAsText(int32_t kind);
const QVChar *SortFlavAsText(int32_t flav);
const QVChar *SortTypeAsText(int32_t type);
const QVChar *IdentifierCaseAsText(int32_t c);
const QVChar *ColFlavAsText(int32_t flav);
const QVChar *NameStmtAttr(int32_t attr);
const QVChar *NameStmtInfo(int32_t info);
const QVChar *NameColAttr(int32_t field);
const QVChar *NameBlen(int32_t blen);

/* Scratch buffers and bounded builders. */
QVChar *peltoNextScratchBuffer(PELTO_INT *reader);
QVChar *safecatTextL(QVChar *pos, QVChar *end, const QVChar *text, int64_t n);
QVChar *safecatText(QVChar *pos, QVChar *end, const QVChar *text);
QVChar *safecatULL(QVChar *pos, QVChar *end, uint64_t v);
QVChar *safecatLL(QVChar *pos, QVChar *end, int64_t v);
QVChar *safecatInt(QVChar *pos, QVChar *end, int32_t v);
QVChar *safecatPtr(QVChar *pos, QVChar *end, const void *p);
QVChar *safecatHexL(QVChar *pos, QVChar *end, const uint8_t *bytes, int64_t n);
void safeBufWrapup(QVChar *pos, QVChar *end);

const QVChar *peltoShowColInfo(PELTO_INT *reader, const PELTO_COLINFO *ci);
const QVChar *peltoShowPDVInfo(PELTO_INT *reader, const PeltoCol *col);
const QVChar *peltoShowAttrValue(PELTO_INT *reader, const void *value, int32_t blen);
const QVChar *peltoShowVector(PELTO_INT *reader, const uint8_t *bytes, int64_t n);
const QVChar *peltoShowBindInfo(PELTO_INT *reader, const PELTO_BINDINFO *b);

void peltoEmitTabInfo(PELTO_INT *reader, PeltoTab *tab, QVLogger *l);
void peltoEmitByNameAVL(PELTO_INT *reader, QVLogger *l, QVEAVL *tree);
void peltoEmitByVarAVL(PELTO_INT *reader, QVLogger *l, QVEAVL *tree);
/* One record of the input name tree, one of the BY-key tree. */
void peltoEmitByName(PELTO_INT *reader, QVLogger *l, PeltoCol *c);
void peltoEmitByVar(PELTO_INT *reader, QVLogger *l, PeltoByVar *b);

/* ---- factory and reader (pelto.cpp, peltoCreate.cpp) ------------------------------- */

PELTO_INT *peltoCreate(PELTO_EXT *factory, PELTO_PARMS *parms, QVJournal *jnl, const char *name);
QVStatus peltoDestroy(PELTO_INT *reader);
QVStatus peltoGenericDestroy(PELTO_INT *reader);
QVStatus peltoExecute(PELTO_INT *reader);
QVStatus peltoFreeStmt(PELTO_INT *reader, uint32_t option);
QVStatus peltoCancel(PELTO_INT *reader);
int peltoIsaLocal(PELTO_INT *reader);
int peltoIsaLocalMerge(PELTO_INT *reader);
int peltoIsaLocalUnsortedSet(PELTO_INT *reader);
int peltoIsaMerge(PELTO_INT *reader);
void peltoFillMethods(PELTO_INT *reader);

/* Post-method hooks. */
void peltoPostCreateAPI(PELTO_INT *r);
void peltoPostAddIndsFlagAPI(PELTO_INT *r);
void peltoPostKeepColAPI(PELTO_INT *r);
void peltoPostDropColAPI(PELTO_INT *r);
void peltoPostRenameColAPI(PELTO_INT *r);
void peltoPostIsAscendingAPI(PELTO_INT *r);
void peltoPostIsDescendingAPI(PELTO_INT *r);
void peltoPostAddFirstAPI(PELTO_INT *r);
void peltoPostAddLastAPI(PELTO_INT *r);
void peltoPostAddIndsNameAPI(PELTO_INT *r);
void peltoPostAddIndsNumAPI(PELTO_INT *r);
void peltoPostAddTableAPI(PELTO_INT *r);
void peltoPostFinalizeTableAPI(PELTO_INT *r);
void peltoPostWhereAPI(PELTO_INT *r);
void peltoPostPartitionByAPI(PELTO_INT *r);
void peltoPostOrderByAPI(PELTO_INT *r);
void peltoPostPrepareAPI(PELTO_INT *r);
void peltoPostExecuteAPI(PELTO_INT *r);

/* The table services (the kernel's "ts" service), or none. */
const QVTSService *peltoTS(void);

/* ---- statement handles and diagnostics (peltoHSTMT.cpp) ------------------------------ */

QVStatus peltoAllocHandle(PELTO_INT *reader, QVTSHandle **slot);
QVStatus peltoFreeHandle(PELTO_INT *reader, QVTSHandle **slot);
QVStatus peltoMetaStmtAttrs(PELTO_INT *reader, QVTSHandle *stmt);
QVStatus peltoDataStmtAttrs(PELTO_INT *reader, QVTSHandle *stmt);
QVStatus peltoFlushHandleMsgs(PELTO_INT *reader, QVTSHandle *handle, QVStatus status);
QVStatus peltoDiagnostic(PELTO_INT *reader, QVTSHandle *handle, int32_t kind, int32_t code, ...);
QVStatus peltoFlushInfoMsgs(PELTO_INT *reader, QVTSHandle *stmt, int32_t rows,
                            const uint32_t *rowStatus);

/* ---- SQL text pieces (peltoMessages.cpp); the chained appends are
 * host/strings/string_builders.h --------------------------------------------------------- */

/* A new string in the reader pool through qvstring (hint: capacity), or none. */
QVString *peltoStringCreate(PELTO_INT *reader, const QVChar *text, int64_t len, int32_t hint);
/* Appends a name as an SQL identifier (dotted parts each quoted). */
QVString *peltoCatIdentifier(PELTO_INT *reader, QVString *s, const QVChar *name, int64_t len);
/* Length of a well-formed quoted name at the start of text ("..." with
 * doubled quotes inside), or 0 when the closing quote is missing. */
int64_t peltoQuotedNameLength(const QVChar *text, int64_t len);
/* 1 when SQL text holds a ';' outside literals, quoted names and comments. */
int peltoSqlHasSeveralStatements(const QVChar *text, int64_t len);

/* ---- name keys and name trees (peltoNames.cpp) -------------------------------------- */

QVEAVL *peltoCreateTree(PELTO_INT *reader);
QVStatus LoadKey(PeltoKey *key, const QVChar *name, int32_t len, QVPool *pool);
void NormalizeKeyName(PeltoKey *key);
PeltoCol *peltoAddByClientName(PELTO_INT *reader, QVEAVL *tree, PeltoCol *col);
void *peltoAddByKey(PELTO_INT *reader, QVEAVL *tree, void *record);
/* The column of a name as the program writes it, or of a column's own name. */
void *peltoFindByName(PELTO_INT *reader, QVEAVL *tree, const QVChar *name, int32_t len);
void *peltoFindByClientName(PELTO_INT *reader, QVEAVL *tree, const QVChar *name, int32_t len);
/* A column's own name from a name as the program writes it (a quoted name
 * without its quotes, inner quotes single), a terminated copy in the pool. */
QVChar *peltoColumnNameFromWritten(PELTO_INT *reader, const QVChar *name, int32_t len, int32_t *outLen);
void *peltoFindByKey(PELTO_INT *reader, QVEAVL *tree, const PeltoKey *key);
int peltoColIsaByVar(PELTO_INT *reader, PeltoCol *col);

/* ---- inputs (peltoInputs.cpp) -------------------------------------------------------- */

QVStatus peltoAddTable(PELTO_INT *, const QVChar *name, int32_t len, const QVChar *dbopts,
                       int32_t dboptsLen);
QVStatus peltoAddSQL(PELTO_INT *, const QVChar *sql, int32_t len);
QVStatus peltoAddIndsFlag(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoDropColumn(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoKeepColumn(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoRenameColumn(PELTO_INT *, const QVChar *oldName, int32_t oldLen,
                           const QVChar *newName, int32_t newLen);
QVStatus peltoCatalogForTable(PeltoTab *tab, QVTSHandle *stmt);
QVStatus peltoBuildAVL_TabN(PELTO_INT *reader);
int32_t peltoTrimLengthSQL(const QVChar *text, int32_t len);
PeltoTab *FirstTableWithStmt(PeltoTab *tab);
PeltoTab *NextTableWithStmt(PeltoTab *tab);
/* A terminated copy of len QVChars in the pool, or none. */
QVChar *peltoPoolCopyText(QVPool *pool, const QVChar *text, int64_t len);
/* The table reference of an input: its quoted name with options, or the
 * SQL text as a derived table named "SQLTAB". */
QVString *peltoCatTableRef(PELTO_INT *reader, QVString *s, PeltoTab *tab);

/* ---- columns (peltoColumns.cpp) ----------------------------------------------------- */

QVStatus DescribeColumn(PELTO_INT *reader, QVTSHandle *stmt, PELTO_COLINFO *ci, int32_t n);
QVString *peltoLoadAttribute(PELTO_INT *reader, int32_t n, QVTSHandle *stmt, int32_t kind);
QVStatus ColinfoCopyData(PELTO_INT *reader, PELTO_COLINFO *target, const PELTO_COLINFO *source);
QVStatus peltoAddColumn(PELTO_INT *reader, int32_t flav, const QVChar *name, int32_t len,
                        int32_t type, uint64_t size);
void peltoReleaseAttributes(PELTO_COLINFO *ci);
int peltoIsFlagFlavour(int32_t flav);
/* Builds the output column array by number from the output name tree. */
QVStatus peltoBuildOutputColumns(PELTO_INT *reader);

/* ---- finalizing (peltoFinalize.cpp) ------------------------------------------------- */

QVStatus peltoFinalizeTable(PELTO_INT *reader);

/* ---- types (peltoTypes.cpp) -------------------------------------------------------- */

int peltoIsaCharType(int32_t type);
int peltoIsaIntegralType(int32_t type);
int peltoColumnNeedsCast(PELTO_INT *reader, const PELTO_COLINFO *out, const PELTO_COLINFO *in);
QVStatus peltoAlignColumnTypes(PELTO_INT *reader, PELTO_COLINFO *cur, const PELTO_COLINFO *next);
QVStatus peltoByVarColumnType(PELTO_INT *reader, PELTO_COLINFO *ci);
const QVChar *peltoTypeName(PELTO_INT *reader, int32_t type, uint64_t size, int32_t scale);
const QVChar *peltoTypeForColinfo(PELTO_INT *reader, const PELTO_COLINFO *ci);
const QVChar *peltoTypeDefault(PELTO_INT *reader, int32_t type, uint64_t size, int32_t scale);

/* ---- actions (peltoAction.cpp) ------------------------------------------------------ */

QVStatus peltoWhereClause(PELTO_INT *, const QVChar *text, int32_t len);
QVStatus peltoPartitionBy(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoOrderBy(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoIsAscending(PELTO_INT *);
QVStatus peltoIsDescending(PELTO_INT *);
QVStatus peltoAddFirst(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoAddLast(PELTO_INT *, const QVChar *name, int32_t len);
QVStatus peltoAddIndsName(PELTO_INT *, const QVChar *name, int32_t len, int32_t type,
                          uint64_t size);
QVStatus peltoAddIndsNum(PELTO_INT *, const QVChar *name, int32_t len, int32_t type,
                         uint64_t size);
/* The body of the five flag-column methods: entry and exit lines around
 * peltoAddColumn. */
QVStatus peltoAddFlagColumn(PELTO_INT *, const char *method, int32_t flav, const QVChar *name,
                            int32_t len, int32_t type, uint64_t size);

/* ---- attributes and binding (peltoAttr.cpp, peltoBind.cpp) ------------------------- */

QVStatus peltoSetStmtAttr(PELTO_INT *, int32_t attr, uint64_t value, int32_t len);
QVStatus peltoGetStmtAttr(PELTO_INT *, int32_t attr, void *value, int32_t buflen, int32_t *outlen);
QVStatus peltoGetInfo(PELTO_INT *, int32_t info, void *value, int32_t buflen, int64_t *outlen);
QVStatus peltoNumResultCols(PELTO_INT *, int32_t *count);
PELTO_COLINFO *peltoColumnInfo(PELTO_INT *, uint32_t column);
QVStatus peltoColAttribute(PELTO_INT *, uint32_t column, uint32_t field, void *value,
                           int32_t buflen, int32_t *outlen);
QVStatus peltoColAttrArray(PELTO_INT *, uint32_t count, PELTO_COLATTRREQ *reqs, int32_t *statuses,
                           int32_t flags);
QVStatus peltoBindArray(PELTO_INT *, int32_t count, const PELTO_BINDINFO *elems, int32_t *statuses,
                        int32_t flags);
QVStatus peltoCheckBindInfo(PELTO_INT *, const PELTO_BINDINFO *b, int64_t index, QVLogger *l);

/* ---- query texts (peltoQuery.cpp, peltoUnified.cpp) -------------------------------- */

QVString *AddColName(QVString *s, const QVChar *name, int32_t len);
const QVChar *SQL4SortType(int32_t sortType);
const QVChar *peltoIntAsText(PELTO_INT *reader, int32_t v);
const QVChar *peltoBinaryCollation(PELTO_INT *reader);
QVString *AddColumnReference(QVString *s, PELTO_INT *reader, PeltoTab *tab, PeltoCol *out);
QVString *AddTableReference(PELTO_INT *reader, QVString *s, PeltoTab *tab);
QVString *peltoDataQueryForTable(PELTO_INT *reader, PeltoTab *tab, uint32_t withSeq);
/* 1 when the reader holds a WHERE condition that is not blank. */
int peltoHasWhere(PELTO_INT *reader);
QVString *peltoAddWhere(PELTO_INT *reader, QVString *s);
QVString *peltoAddClauses(PELTO_INT *reader, QVString *s);
QVStatus peltoUnifiedQuery(PELTO_INT *reader);

/* ---- prepare (peltoPrepare.cpp) ----------------------------------------------------- */

QVStatus peltoPrepare(PELTO_INT *reader);
QVStatus peltoPrepareData(PELTO_INT *reader);
/* Columns the program never observes (peltoUnread.cpp): marked one by one,
 * then the inputs' queries prepared again with a null in their places. */
QVStatus peltoLeaveUnread(PELTO_INT *reader, uint64_t number);
QVStatus peltoColumnsChosen(PELTO_INT *reader);
/* Whether no query selects the column's values: a column left unread, or
 * a FIRST. or LAST. flag, which the reader writes into every row it builds
 * when it reads each input with its own query.  Such a column is a typed
 * null in the select lists and is not bound. */
int peltoNotFetched(PELTO_INT *reader, const PeltoCol *column);
/* A SET prepared as one unified query reads every input itself again. */
QVStatus peltoWithdrawUnified(PELTO_INT *reader);
/* The data statement of an input, with the attributes the reader reads it by. */
QVStatus peltoOpenDataStmt(PELTO_INT *reader, PeltoTab *tab);

/* ---- movers and flags (peltoMovers.cpp) --------------------------------------------- */

/* A row cursor: current row, end of rows, BY vector. */
typedef struct PeltoRowCursor {
    void *row;
    void *end;
    void *byVector;
} PeltoRowCursor;

QVStatus peltoCreateByVarMover(PELTO_INT *reader);
QVStatus peltoCreateByVarVectors(PELTO_INT *reader);
int32_t peltoByVarCmp(PELTO_INT *reader, const void *a, const void *b, int32_t n);
/* Every FIRST. and LAST. flag of a row set to 0, its value present: the BY
 * transitions then set the flags that are 1. */
void peltoClearFlags(PELTO_INT *reader, void *row);
void peltoFirstFirst(PELTO_INT *reader, PeltoRowCursor *cur, int32_t n, PeltoByVar **keys);
void peltoLastLast(PELTO_INT *reader, PeltoRowCursor *cur, int32_t n, PeltoByVar **keys);
void peltoFirstLast(PELTO_INT *reader, PeltoRowCursor *prev, PeltoRowCursor *cur, int32_t n,
                    PeltoByVar **keys);
QVStatus peltoCreateIndsFlagMover(PELTO_INT *reader);
QVStatus peltoCreateRowMoverTabI(PELTO_INT *reader, PeltoTab *tab);
QVStatus peltoCopyOneColumn(PELTO_INT *reader, void *mover, PeltoCol *col);
QVStatus peltoDestroyMover(void **slot);
/* Runs a mover over one record: 1 on success. */
int peltoMove1(void *mover, const void *source, void *target);

/* ---- fetch (peltoFetch.cpp, peltoSetBy.cpp, peltoMergeBy.cpp) ------------------------ */

QVStatus peltoFetchAll(PELTO_INT *reader, void *outerQueue, void *blockGenerator,
                       volatile int64_t *cancelWord);
QVESQLBBlock *peltoNewBuf(PELTO_INT *reader);
QVStatus peltoFetchSetBy(PELTO_INT *reader);
/* The WHEN branches of one data column of the unified MERGE query, for
 * the input and every input after it (the last first). */
QVString *WhenColumn(PELTO_INT *reader, QVString *s, PeltoTab *t, int32_t depth, const QVChar *name, int32_t len);
/* The BY-mode block loops of SET BY and MERGE BY. */
QVStatus peltoFetchAllSetBy(PELTO_INT *reader, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe);
QVStatus peltoFetchAllMergeBy(PELTO_INT *reader, QVLogger *l, QVEQUQueue *outer, volatile int64_t *cancelMe);
/* Whether a top-level BY group starts in the block's first row (ends in
 * its last row). */
int peltoIsaFirstBuffer(PELTO_INT *reader, QVESQLBBlock *block);
int peltoIsaFinalBuffer(PELTO_INT *reader, QVESQLBBlock *block);
QVStatus peltoFetchMergeBy(PELTO_INT *reader);
QVStatus peltoFetchFirstFromEach(PELTO_INT *reader);
QVStatus peltoFetchTabI(PELTO_INT *reader, PeltoTab *tab);
QVStatus peltoAdvanceTabI(PELTO_INT *reader, PeltoTab *tab, int32_t checkKeys);
PeltoTab *peltoPickLowestTable(PELTO_INT *reader);
/* Ends an input: its own block released, its cursor cleared. */
void peltoEndTab(PELTO_INT *reader, PeltoTab *tab, QVStatus status);
/* The first failure an input met during the read, or 0. */
QVStatus peltoInputFailure(PELTO_INT *reader);

#ifdef __cplusplus
}
#endif
#endif
