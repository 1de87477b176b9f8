/*
 * names.h - the compiler's shared vocabulary: node kinds, data types,
 * package languages, host column type codes and flag bits, with their enum
 * names for logs and dumps, the user-facing type texts, and the keyword
 * table of the language.
 *
 * Statement kinds, expression kinds, operators and symbol kinds share one
 * numbering space so that no two of them have the same value.
 */
#ifndef VEXA_HOST_NAMES_H
#define VEXA_HOST_NAMES_H

#include "host/host.h"

#include <qvkernel/tables/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statement kinds (Stmt.kind) */
enum {
    VEXAC_StmtNull = 0, VEXAC_StmtIf = 1, VEXAC_StmtAssign = 2, VEXAC_StmtPut = 3,
    VEXAC_StmtDo = 4, VEXAC_StmtLabel = 5, VEXAC_StmtGoto = 6, VEXAC_StmtReturn = 7,
    VEXAC_StmtSelect = 8, VEXAC_StmtContinue = 9, VEXAC_StmtTrapNull = 10,
    VEXAC_StmtLeave = 11, VEXAC_StmtMethod = 12, VEXAC_StmtCall = 13, VEXAC_StmtOutput = 14,
    VEXAC_StmtPrologue = 15, VEXAC_StmtEpilogue = 16, VEXAC_StmtStatusCheck = 17,
    VEXAC_StmtArray = 18, VEXAC_StmtArrayAssign = 19, VEXAC_StmtVoid = 20,
    VEXAC_StmtThread = 21, VEXAC_StmtPSubstr = 22, VEXAC_StmtObjIniTerm = 23,
    VEXAC_StmtStop = 24, VEXAC_StmtRollback = 25, VEXAC_StmtCommit = 26,
    VEXAC_StmtError = 27, VEXAC_StmtKeepList = 28, VEXAC_StmtSyncFP = 29
};

/* Expression kinds (Expr.kind) */
enum {
    VEXAC_ExprScalar = 30, VEXAC_ExprUnOp = 31, VEXAC_ExprBinOp = 32, VEXAC_ExprParen = 33,
    VEXAC_ExprConvert = 34, VEXAC_ExprFunc = 35, VEXAC_ExprArr = 36, VEXAC_ExprConsList = 37,
    VEXAC_ExprMeth = 38, VEXAC_ExprIn = 39, VEXAC_ExprFormat = 40, VEXAC_ExprThread = 41,
    VEXAC_ExprNew = 42, VEXAC_ExprDelete = 43, VEXAC_ExprCond = 44, VEXAC_ExprSel = 45
};

/* Operators (Expr.op of unary and binary expressions) */
enum {
    VEXAC_ExprPlus = 46, VEXAC_ExprMinus = 47, VEXAC_ExprNot = 48, VEXAC_ExprAdd = 49,
    VEXAC_ExprSub = 50, VEXAC_ExprMult = 51, VEXAC_ExprDiv = 52, VEXAC_ExprSumAdd = 53,
    VEXAC_ExprSumSub = 54, VEXAC_ExprAsgn = 55, VEXAC_ExprGt = 56, VEXAC_ExprLt = 57,
    VEXAC_ExprLe = 58, VEXAC_ExprGe = 59, VEXAC_ExprNe = 60, VEXAC_ExprEqEq = 61,
    VEXAC_ExprOr = 62, VEXAC_ExprAnd = 63, VEXAC_ExprPow = 64, VEXAC_ExprMin = 65,
    VEXAC_ExprMax = 66, VEXAC_ExprConcat = 67, VEXAC_ExprTrimcat = 68,
    VEXAC_ExprPlusPlus = 69, VEXAC_ExprMinusMinus = 70, VEXAC_ExprComma = 71,
    VEXAC_ExprDeref = 72, VEXAC_ExprSDeref = 73
};

/* Symbol kinds (Sym.kind) */
enum {
    VEXA_SymVar = 74, VEXA_SymLiteral = 75, VEXA_SymMethod = 76, VEXA_SymClass = 77,
    VEXA_SymTemp = 78, VEXA_SymArr = 79, VEXA_SymPointer = 80, VEXA_SymPointerPointer = 81,
    VEXA_SymThread = 82, VEXA_SymParmInd = 83, VEXA_SymParm = 84, VEXA_SymParmArr = 85,
    VEXA_SymThreadParm = 86
};

/* Data types */
enum {
    VEXA_TypeInvalid = 0, VEXA_TypeTinyInt = 1, VEXA_TypeSmallInt = 2, VEXA_TypeInt = 3,
    VEXA_TypeBigInt = 4, VEXA_TypeDec = 5, VEXA_TypeNum = 6, VEXA_TypeReal = 7,
    VEXA_TypeDouble = 8, VEXA_TypeYALDChar = 9, VEXA_TypeCharString = 10,
    VEXA_TypeCharStringVar = 11, VEXA_TypeString = 12, VEXA_TypeStringVar = 13,
    VEXA_TypeNone = 14, VEXA_TypeObj = 15, VEXA_TypeCatalog = 16, VEXA_TypeSchema = 17,
    VEXA_TypeTable = 18, VEXA_TypeFunc = 19, VEXA_TypeTypeInfo = 20, VEXA_TypeNull = 21,
    VEXA_TypeFormat = 22, VEXA_TypeThread = 23, VEXA_TypeDate = 24, VEXA_TypeTime = 25,
    VEXA_TypeTimeStamp = 26, VEXA_TypeInd8 = 27, VEXA_TypeIdentity = 28,
    VEXA_TypeYALDBinary = 29, VEXA_TypeBinary = 30, VEXA_TypeBinaryVar = 31,
    VEXA_TypeScoreData = 32, VEXA_TypePackage = 33, VEXA_TypeGCB = 34,
    VEXA_TypeVarinfo = 35, VEXA_TypeAny = 36
};

/* Package languages */
enum {
    VEXA_PackLang_YALD = 0, VEXA_PackLang_QVEX = 1, VEXA_PackLang_RAWC = 2,
    VEXA_PackLang_PLIX = 3
};

/* Host column (SQL) type codes: the table services' ODBC numbering, plus
 * two codes of the system's own. */
#define QVTS_FDNUM        (-10000)
#define QVTS_YALD_PACKAGE 501

/* Symbol flags (64-bit) that the type texts read */
#define VEXA_SYMF_VARYING  0x200ull
#define VEXA_SYMF_NATIONAL 0x800000000ull

/* Enum names: static NUL-terminated QVChar texts, never null. */
const QVChar *enumnameStmtKind(uint32_t code);
const QVChar *enumnameExprKind(uint32_t code);
const QVChar *enumnameOp(uint32_t code);
const QVChar *enumnameSymKind(uint32_t code);
const QVChar *enumnameType(uint32_t code);
const QVChar *enumnamePkgLang(uint32_t code);
const QVChar *qved_TypeName(uint32_t code);
const QVChar *qved_SymKindName(uint32_t code);

/* User-facing type text of a type code and a flag word (VARYING, NATIONAL). */
const QVChar *qved_TypeTextOf(uint32_t type, uint64_t flags);
const QVChar *qved_QVTSTypeText(int32_t sqltype);
const QVChar *qved_HaveKindText(int32_t kind);

/* Flag-bit names: the name of one bit value, or null. */
const QVChar *nameStmtFlagBit(uint32_t bit);
const QVChar *nameExprFlagBit(uint32_t bit);
const QVChar *nameSymFlagBit(uint64_t bit);
const QVChar *nameArrFlagBit(uint32_t bit);

/* Texts of all set bits, each after a blank; unnamed bits as "0x%08llx". */
QVChar *decodeStmtFlags(QVChar *buf, size_t cap, uint32_t flags);
QVChar *decodeExprFlags(QVChar *buf, size_t cap, uint32_t flags);
QVChar *decodeSymFlags(QVChar *buf, size_t cap, uint64_t flags);
QVChar *decodeArrFlags(QVChar *buf, size_t cap, uint32_t flags);
QVChar *nameParmFlagBits(QVChar *buf, size_t cap, const uint8_t *bytes7);
QVChar *nameVEXACFlagBits(QVChar *buf, size_t cap, const uint8_t *bytes4);
QVChar *safeqvcharcat(QVChar *pos, QVChar *end, const QVChar *text);

/* The keyword table: 27 buckets ("_", then a to z) of records ended by a
 * record of length 0, each bucket sorted by code point. */
typedef struct ScanKeyword {
    int32_t length;
    QVChar name[20];
    int32_t token;
} ScanKeyword;

extern const ScanKeyword *const ScanKeywords[27];

/* The record of a word in any case, or null. */
const ScanKeyword *qved_findKeyword(const QVChar *word, size_t len);
int32_t qved_getKeywordToken(const QVChar *word, size_t len);
int qved_isaKeyword(const QVChar *word, size_t len);
const QVChar *qved_getKeywordName(const QVChar *word, size_t len);
const QVChar *qved_getKeywordByToken(int32_t token);
QVStatus qved_getKeywordList(QVChar **out, size_t *outlen, QVPool *pool);
VEXA_EXPORT QVStatus vexaGetInfo(int32_t infotype, QVPool *pool, QVChar **out, size_t *outlen);

#ifdef __cplusplus
}
#endif
#endif
