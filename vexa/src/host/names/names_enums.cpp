// Enum names of node kinds, types and package languages; user-facing type
// texts; host column type names.  Static QVChar texts only.
#include "host/names/names.h"

namespace {

// Turns numeric codes into static texts for dumps and messages. The tables are indexed by code
// less the first code of their group, so their order has to follow the enums in names.h, and each
// lookup checks the range before it indexes. A code outside its group gives a BADVALUE or
// "unknown" text instead of null, so callers can print the result unchecked. Q only reinterprets
// the pointer, which relies on QVChar having the same size and representation as char32_t.
inline const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

// Indexed by the statement kind itself, 0 to 29. The two null slots, 27 and 28, hold the later
// entry in place: VEXAC_StmtSyncFP has to stay at index 29.
constexpr const char32_t *kStmtKinds[30] = {
    U"VEXAC_StmtNull",       U"VEXAC_StmtIf",          U"VEXAC_StmtAssign",
    U"VEXAC_StmtPut",        U"VEXAC_StmtDo",          U"VEXAC_StmtLabel",
    U"VEXAC_StmtGoto",       U"VEXAC_StmtReturn",      U"VEXAC_StmtSelect",
    U"VEXAC_StmtContinue",   U"VEXAC_StmtTrapNull",    U"VEXAC_StmtLeave",
    U"VEXAC_StmtMethod",     U"VEXAC_StmtCall",        U"VEXAC_StmtOutput",
    U"VEXAC_StmtPrologue",   U"VEXAC_StmtEpilogue",    U"VEXAC_StmtStatusCheck",
    U"VEXAC_StmtArray",      U"VEXAC_StmtArrayAssign", U"VEXAC_StmtVoid",
    U"VEXAC_StmtThread",     U"VEXAC_StmtPSubstr",     U"VEXAC_StmtObjIniTerm",
    U"VEXAC_StmtStop",       U"VEXAC_StmtRollback",    U"VEXAC_StmtCommit",
    nullptr /* ERROR: no printed name */, nullptr /* keep list */, U"VEXAC_StmtSyncFP"};

// Slot 0 is kind 30, the first expression kind, so VEXAC_ExprCond (44) is at index 14.
constexpr const char32_t *kExprKinds[16] = {
    U"VEXAC_ExprScalar", U"VEXAC_ExprUnOp",     U"VEXAC_ExprBinOp",  U"VEXAC_ExprParen",
    U"VEXAC_ExprConvert", U"VEXAC_ExprFunc",    U"VEXAC_ExprArr",    U"VEXAC_ExprConsList",
    U"VEXAC_ExprMeth",   U"VEXAC_ExprIn",       U"VEXAC_ExprFormat", U"VEXAC_ExprThread",
    U"VEXAC_ExprNew",    U"VEXAC_ExprDelete",   U"VEXAC_ExprCond",   U"VEXAC_ExprSel"};

// Slot 0 is operator 46; for example VEXAC_ExprGt (56) is at index 10. A new operator needs its
// slot here at the same distance from 46, and a wider range check in enumnameOp.
constexpr const char32_t *kOps[28] = {
    U"VEXAC_ExprPlus",   U"VEXAC_ExprMinus",   U"VEXAC_ExprNot",       U"VEXAC_ExprAdd",
    U"VEXAC_ExprSub",    U"VEXAC_ExprMult",    U"VEXAC_ExprDiv",       U"VEXAC_ExprSumAdd",
    U"VEXAC_ExprSumSub", U"VEXAC_ExprAsgn",    U"VEXAC_ExprGt",        U"VEXAC_ExprLt",
    U"VEXAC_ExprLe",     U"VEXAC_ExprGe",      U"VEXAC_ExprNe",        U"VEXAC_ExprEqEq",
    U"VEXAC_ExprOr",     U"VEXAC_ExprAnd",     U"VEXAC_ExprPow",       U"VEXAC_ExprMin",
    U"VEXAC_ExprMax",    U"VEXAC_ExprConcat",  U"VEXAC_ExprTrimcat",   U"VEXAC_ExprPlusPlus",
    U"VEXAC_ExprMinusMinus", U"VEXAC_ExprComma", U"VEXAC_ExprDeref",   U"VEXAC_ExprSDeref"};

// Symbol kinds and types are stored without their prefix, which the enum
// name functions put back.
constexpr const char32_t *kSymKinds[13] = {
    U"VEXA_SymVar",     U"VEXA_SymLiteral",        U"VEXA_SymMethod",  U"VEXA_SymClass",
    U"VEXA_SymTemp",    U"VEXA_SymArr",            U"VEXA_SymPointer", U"VEXA_SymPointerPointer",
    U"VEXA_SymThread",  U"VEXA_SymParmInd",        U"VEXA_SymParm",    U"VEXA_SymParmArr",
    U"VEXA_SymThreadParm"};

// Indexed by the type code itself, 0 to 36. The entries hold the full enum name, so one table
// serves both enumnameType and the shorter qved_TypeName.
constexpr const char32_t *kTypes[37] = {
    U"VEXA_TypeInvalid",   U"VEXA_TypeTinyInt",  U"VEXA_TypeSmallInt",     U"VEXA_TypeInt",
    U"VEXA_TypeBigInt",    U"VEXA_TypeDec",      U"VEXA_TypeNum",          U"VEXA_TypeReal",
    U"VEXA_TypeDouble",    U"VEXA_TypeYALDChar", U"VEXA_TypeCharString",   U"VEXA_TypeCharStringVar",
    U"VEXA_TypeString",    U"VEXA_TypeStringVar", U"VEXA_TypeNone",        U"VEXA_TypeObj",
    U"VEXA_TypeCatalog",   U"VEXA_TypeSchema",   U"VEXA_TypeTable",        U"VEXA_TypeFunc",
    U"VEXA_TypeTypeInfo",  U"VEXA_TypeNull",     U"VEXA_TypeFormat",       U"VEXA_TypeThread",
    U"VEXA_TypeDate",      U"VEXA_TypeTime",     U"VEXA_TypeTimeStamp",    U"VEXA_TypeInd8",
    U"VEXA_TypeIdentity",  U"VEXA_TypeYALDBinary", U"VEXA_TypeBinary",     U"VEXA_TypeBinaryVar",
    U"VEXA_TypeScoreData", U"VEXA_TypePackage",  U"VEXA_TypeGCB",          U"VEXA_TypeVarinfo",
    U"VEXA_TypeAny"};

// Number of characters that qved_TypeName skips; it has to equal the length of the prefix that the
// kTypes entries share.
constexpr size_t kTypePrefix = 9;    // "VEXA_Type"
// The same for qved_SymKindName and the entries of kSymKinds.
constexpr size_t kSymKindPrefix = 8; // "VEXA_Sym"

// Indexed by the package language, 0 to 3.
constexpr const char32_t *kPkgLangs[4] = {U"VEXA_PackLang_YALD", U"VEXA_PackLang_QVEX",
                                          U"VEXA_PackLang_RAWC", U"VEXA_PackLang_PLIX"};

}  // namespace

extern "C" {

// The null test comes after the range test and catches kinds 27 and 28, which therefore read as
// BADVALUE although they are valid kinds.
const QVChar *enumnameStmtKind(uint32_t code) {
    if (code < 30 && kStmtKinds[code]) return Q(kStmtKinds[code]);
    return Q(U"VEXAC_Stmt_BADVALUE");
}

// The lower bound matters as much as the upper one: the code is unsigned, so for 29 the
// subtraction would wrap to a huge index.
const QVChar *enumnameExprKind(uint32_t code) {
    if (code >= 30 && code <= 45) return Q(kExprKinds[code - 30]);
    return Q(U"VEXAC_ExprKind_BADVALUE");
}

// Covers 46 to 73 only. As the kinds share one numbering, an expression kind such as 45 passed
// here gives BADVALUE and not the name of some operator.
const QVChar *enumnameOp(uint32_t code) {
    if (code >= 46 && code <= 73) return Q(kOps[code - 46]);
    return Q(U"VEXAC_Op_BADVALUE");
}

// Codes 74 to 86 map to slots 0 to 12.
const QVChar *enumnameSymKind(uint32_t code) {
    if (code >= 74 && code <= 86) return Q(kSymKinds[code - 74]);
    return Q(U"VEXA_SymKind_BADVALUE");
}

// One comparison is enough because the codes start at 0 and the parameter is unsigned: a negative
// value converted by the caller becomes large and fails the test.
const QVChar *enumnameType(uint32_t code) {
    if (code <= 36) return Q(kTypes[code]);
    return Q(U"VEXA_Type_BADVALUE");
}

// Code 0 is a real language here, so a zeroed field prints as VEXA_PackLang_YALD and not as a bad
// value.
const QVChar *enumnamePkgLang(uint32_t code) {
    if (code <= 3) return Q(kPkgLangs[code]);
    return Q(U"VEXA_PackLang_BADVALUE");
}

// Returns a pointer into the middle of the static text, so nothing is copied: code 3 gives "Int".
// The fallback loses its first nine characters too, so an unknown code gives "_BADVALUE".
const QVChar *qved_TypeName(uint32_t code) { return enumnameType(code) + kTypePrefix; }

// Works like qved_TypeName: code 74 gives "Var". The fallback text starts with the same eight
// characters, so an unknown code gives "Kind_BADVALUE".
const QVChar *qved_SymKindName(uint32_t code) { return enumnameSymKind(code) + kSymKindPrefix; }

// Several internal types share one text, so the result cannot be mapped back to a type code. Types
// without a case, such as the catalog, schema, table and package types, read "unknown".
const QVChar *qved_TypeTextOf(uint32_t type, uint64_t flags) {
    const bool varying = (flags & VEXA_SYMF_VARYING) != 0;
    // This flag is bit 35, so the flag word must reach this function in 64 bits; cut to 32 bits, a
    // national type would read as a plain one.
    const bool national = (flags & VEXA_SYMF_NATIONAL) != 0;
    switch (type) {
    case VEXA_TypeTinyInt: return Q(U"tinyint");
    case VEXA_TypeSmallInt: return Q(U"smallint");
    case VEXA_TypeInt: return Q(U"int");
    case VEXA_TypeBigInt: return Q(U"bigint");
    case VEXA_TypeDec: return Q(U"decimal");
    case VEXA_TypeNum: return Q(U"numeric");
    case VEXA_TypeReal: return Q(U"real");
    case VEXA_TypeDouble: return Q(U"double");
    // The only type for which both flags count: flags 0x800000200 give "nvarchar", 0x200 alone
    // "varchar" and 0 "char".
    case VEXA_TypeYALDChar:
        if (national) return Q(varying ? U"nvarchar" : U"nchar");
        return Q(varying ? U"varchar" : U"char");
    // The national flag has no effect here, nor on the VEXA_TypeString case below, whose texts
    // carry the "n" in any case. The two Var types ignore both flags.
    case VEXA_TypeCharString: return Q(varying ? U"varchar" : U"char");
    case VEXA_TypeCharStringVar: return Q(U"varchar");
    case VEXA_TypeString: return Q(varying ? U"nvarchar" : U"nchar");
    case VEXA_TypeStringVar: return Q(U"nvarchar");
    case VEXA_TypeNone: return Q(U"void");
    case VEXA_TypeObj: return Q(U"object");
    case VEXA_TypeNull: return Q(U"null");
    case VEXA_TypeDate: return Q(U"date");
    case VEXA_TypeTime: return Q(U"time");
    case VEXA_TypeTimeStamp: return Q(U"timestamp");
    // Both binary types share the texts, and VARYING alone chooses between them.
    case VEXA_TypeYALDBinary:
    case VEXA_TypeBinary: return Q(varying ? U"varbinary" : U"binary");
    case VEXA_TypeBinaryVar: return Q(U"varbinary");
    case VEXA_TypeVarinfo: return Q(U"var");
    default: return Q(U"unknown");
    }
}

// Gives the spelling of the constant, not a user-facing type name as qved_TypeTextOf does. The
// codes are sparse and partly negative (QVTS_FDNUM is -10000), hence a switch and not a table.
const QVChar *qved_QVTSTypeText(int32_t sqltype) {
    switch (sqltype) {
    case QVTS_CHAR: return Q(U"QVTS_CHAR");
    case QVTS_VARCHAR: return Q(U"QVTS_VARCHAR");
    case QVTS_LONGVARCHAR: return Q(U"QVTS_LONGVARCHAR");
    case QVTS_WCHAR: return Q(U"QVTS_WCHAR");
    case QVTS_WVARCHAR: return Q(U"QVTS_WVARCHAR");
    case QVTS_WLONGVARCHAR: return Q(U"QVTS_WLONGVARCHAR");
    case QVTS_BINARY: return Q(U"QVTS_BINARY");
    case QVTS_VARBINARY: return Q(U"QVTS_VARBINARY");
    case QVTS_DOUBLE: return Q(U"QVTS_DOUBLE");
    case QVTS_FLOAT: return Q(U"QVTS_FLOAT");
    case QVTS_FDNUM: return Q(U"QVTS_FDNUM");
    case QVTS_REAL: return Q(U"QVTS_REAL");
    case QVTS_DECIMAL: return Q(U"QVTS_DECIMAL");
    case QVTS_NUMERIC: return Q(U"QVTS_NUMERIC");
    case QVTS_INTEGER: return Q(U"QVTS_INTEGER");
    case QVTS_SMALLINT: return Q(U"QVTS_SMALLINT");
    case QVTS_TINYINT: return Q(U"QVTS_TINYINT");
    case QVTS_BIGINT: return Q(U"QVTS_BIGINT");
    case QVTS_TYPE_TIME: return Q(U"QVTS_TYPE_TIME");
    case QVTS_TYPE_TIMESTAMP: return Q(U"QVTS_TYPE_TIMESTAMP");
    case QVTS_TYPE_DATE: return Q(U"QVTS_TYPE_DATE");
    case QVTS_TYPE_NULL: return Q(U"QVTS_TYPE_NULL");
    case QVTS_YALD_PACKAGE: return Q(U"QVTS_YALD_PACKAGE");
    // A column type without a case is not an error here; the caller gets the same "unknown" as
    // from the other text functions.
    default: return Q(U"unknown");
    }
}

// Kind 0 is a valid state with its own text, "none"; any value outside 0 to 3, negative ones
// included, reads "unknown".
const QVChar *qved_HaveKindText(int32_t kind) {
    switch (kind) {
    case 0: return Q(U"none");
    case 1: return Q(U"label");
    case 2: return Q(U"format");
    case 3: return Q(U"informat");
    default: return Q(U"unknown");
    }
}

}  // extern "C"
