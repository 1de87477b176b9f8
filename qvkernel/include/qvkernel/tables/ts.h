/*
 * ts.h - the kernel's table services: an SQL call-level interface on the
 * ODBC 3 model, reached through QVHandle.Service("ts").
 *
 * Environment, connection and statement handles carry two operation tables:
 * the back end's own table and the stand-in's common (fallback) table.  An
 * operation is looked up in the own table first; each entry is a function
 * and the context passed to it as its first argument.  The service table at
 * the end does that lookup for every operation, so callers may use either.
 *
 * Connections take ODBC-style connection strings.  "DRIVER=SQLite3;Database=F",
 * a bare file name and ":memory:" open the embedded SQLite back end; any
 * other driver goes to the ODBC driver manager.  Text crosses as QVChar.
 *
 * Plain C: generated code and both extensions include it.
 */
#ifndef QVKERNEL_TS_H
#define QVKERNEL_TS_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handle kinds ---------------------------------------------------------- */

#define QVTS_HANDLE_ENV    1
#define QVTS_HANDLE_DBC    2
#define QVTS_HANDLE_STMT   3
/* Handles of the same three kinds in their second form; treated like 1, 2, 3. */
#define QVTS_HANDLE_ENV2   31
#define QVTS_HANDLE_DBC2   32
#define QVTS_HANDLE_STMT2  33

/* ---- statuses ---------------------------------------------------------------- */

#define QVTS_SUCCESS_WITH_INFO 0x80fff801u
#define QVTS_ERROR             0x80fff802u
#define QVTS_INVALID_HANDLE    0x80fff803u
#define QVTS_NO_DATA           0x80fff804u
#define QVTS_NOFUNC            0x80fff8b7u /* neither table has the operation */
/* 0x80fff80a + i carries the i-th SQLSTATE of the diagnostics manager's list. */
#define QVTS_SQLSTATE_BASE     0x80fff80au

#define QVTS_PASSED(st) ((st) == 0 || (st) == QVTS_SUCCESS_WITH_INFO)

/* ---- length codes of attribute values ---------------------------------------- */

#define QVTS_NTS          (-3)
#define QVTS_IS_POINTER   (-4)
#define QVTS_IS_UINTEGER  (-5)
#define QVTS_IS_INTEGER   (-6)
#define QVTS_IS_USMALLINT (-7)
#define QVTS_IS_SMALLINT  (-8)
#define QVTS_IS_BIGINT    (-9)
#define QVTS_IS_UBIGINT   (-10)
#define QVTS_IS_VALUE     (-11)

/* Length / indicator values. */
#define QVTS_NULL_DATA    (-1)
#define QVTS_NO_TOTAL     (-4)

/* ---- SQL type codes (the ODBC numbering) --------------------------------------- */

#define QVTS_TYPE_NULL       0
#define QVTS_CHAR            1
#define QVTS_NUMERIC         2
#define QVTS_DECIMAL         3
#define QVTS_INTEGER         4
#define QVTS_SMALLINT        5
#define QVTS_FLOAT           6
#define QVTS_REAL            7
#define QVTS_DOUBLE          8
#define QVTS_VARCHAR         12
#define QVTS_TYPE_DATE       91
#define QVTS_TYPE_TIME       92
#define QVTS_TYPE_TIMESTAMP  93
#define QVTS_LONGVARCHAR     (-1)
#define QVTS_BINARY          (-2)
#define QVTS_VARBINARY       (-3)
#define QVTS_LONGVARBINARY   (-4)
#define QVTS_BIGINT          (-5)
#define QVTS_TINYINT         (-6)
#define QVTS_WCHAR           (-8)
#define QVTS_WVARCHAR        (-9)
#define QVTS_WLONGVARCHAR    (-10)
#define QVTS_GUID            (-11)

/* ---- C types of bound values ----------------------------------------------------- */

#define QVTS_C_CHAR       1  /* 8-bit text in the element's encoding (20 UTF-8) */
#define QVTS_C_BINARY     2
#define QVTS_C_QVCHAR     3  /* QVChar text */
#define QVTS_C_FLOAT      4
#define QVTS_C_DOUBLE     6
#define QVTS_C_SBIGINT    8
#define QVTS_C_SINTEGER   10
#define QVTS_C_SSMALLINT  12
#define QVTS_C_STINYINT   14
#define QVTS_C_TYPE_DATE  17 /* QVTSDateStruct */
#define QVTS_C_TYPE_TIMESTAMP 19 /* QVTSTimestampStruct; also TIME values */

/* Date and timestamp places: the layouts of the value runtime's date and
 * timestamp records. */
typedef struct QVTSDateStruct {
    int16_t year;
    uint16_t month;
    uint16_t day;
} QVTSDateStruct;

typedef struct QVTSTimestampStruct {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction; /* nanoseconds */
} QVTSTimestampStruct;

/* ---- statement and connection attributes ------------------------------------------- */

#define QVTS_ATTR_QUERY_TIMEOUT          0
#define QVTS_ATTR_MAX_ROWS               1
#define QVTS_ATTR_ROW_BIND_TYPE          5   /* row length in bytes; 0 binds column-wise */
#define QVTS_ATTR_PARAM_BIND_OFFSET_PTR  17
#define QVTS_ATTR_PARAM_BIND_TYPE        18
#define QVTS_ATTR_PARAM_STATUS_PTR       20
#define QVTS_ATTR_PARAMS_PROCESSED_PTR   21  /* u32 */
#define QVTS_ATTR_PARAMSET_SIZE          22
#define QVTS_ATTR_ROW_BIND_OFFSET_PTR    23  /* points at a u64 added to every offset */
#define QVTS_ATTR_ROW_STATUS_PTR         25  /* one u32 status per row */
#define QVTS_ATTR_ROWS_FETCHED_PTR       26  /* u32 */
#define QVTS_ATTR_ROW_ARRAY_SIZE         27

#define QVTS_ATTR_AUTOCOMMIT             102
#define QVTS_ATTR_CURRENT_CATALOG        109

/* Attribute numbers from 20000 on are the system's own: the stand-in keeps
 * them on the handle and never passes them to a driver. */
#define QVTS_ATTR_VENDOR_FIRST           20000
#define QVTS_ATTR_NATIVE_ROW_BIND_TYPE   20020
#define QVTS_ATTRDIALECT                 20020 /* connection attribute */
#define QVTS_ATTR_OUTPUT_NTS             20023
#define QVTS_ATTR_VORN_REQUESTED         20032
#define QVTS_ATTR_VORN_LEN               20033
#define QVTS_ATTR_VORN_TEXT              20034
/* The qualified table name (QVChar text, QVTS_NTS or a byte length) into
 * which BulkOperations adds the rows of a cursor's bound columns. */
#define QVTS_ATTR_BULK_TABLE             20040
#define QVTS_ATTR_QVSQL_SPECIAL_FLAGS    20100
#define QVTS_ATTR_QVSQL_CHILD_FLAGS      20106
#define QVTS_ATTR_QVSQL_STMT_MEM_LIMIT   20114
#define QVTS_ATTR_QVSQL_UNIQUE_CATALOG   20129
#define QVTS_ATTR_QVSQL_FULLY_OFFLOADED  20130
#define QVTS_ATTR_NULL_BEHAVIOR          20301
#define QVTS_ATTR_BUF_WRITE_VOIDS        20305
#define QVTS_ATTR_XCODE_WARN             20309

/* Row statuses written through QVTS_ATTR_ROW_STATUS_PTR. */
#define QVTS_ROW_SUCCESS            0
#define QVTS_ROW_SUCCESS_WITH_INFO  6
#define QVTS_ROW_ERROR              5
#define QVTS_ROW_NOROW              3

/* Bulk operations.  QVTS_BULK_END (the stand-in's own) ends a statement's
 * part in the connection's transaction of bulk additions, where the back
 * end keeps one: the last statement to end commits it, and its status is
 * the commit's. */
#define QVTS_BULK_ADD   4
#define QVTS_BULK_END   100

/* Free-statement options. */
#define QVTS_CLOSE      0
#define QVTS_DROP       1
#define QVTS_UNBIND     2
#define QVTS_RESET_PARAMS 3
#define QVTS_UNPREPARE  101

/* End-transaction completions. */
#define QVTS_COMMIT     0
#define QVTS_ROLLBACK   1

/* ---- information items ----------------------------------------------------------------- */

#define QVTS_DRIVER_NAME                     6
#define QVTS_DBMS_NAME                       17
#define QVTS_DBMS_VER                        18
#define QVTS_IDENTIFIER_CASE                 28
#define QVTS_MAX_TABLE_NAME_LEN              35      /* bytes of a table's name the database keeps; 0 no limit */
#define QVTS_QUOTED_IDENTIFIER_CASE          93
#define QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1 146
#define QVTS_CA1_BULK_ADD                    0x10000 /* item 146: rows can be added in bulk */
#define QVTS_ORV_MISSING                     20000
#define QVTS_COLUMN_IDENTIFIER_CASE          20020
#define QVTS_COLUMN_QUOTED_IDENTIFIER_CASE   20025

/* ---- column attributes (descriptor fields) ------------------------------------------------- */

#define QVTS_DESC_CONCISE_TYPE       2
#define QVTS_DESC_DISPLAY_SIZE       6
#define QVTS_DESC_UNSIGNED           8
#define QVTS_DESC_AUTO_UNIQUE_VALUE  11
#define QVTS_DESC_TYPE_NAME          14
#define QVTS_DESC_LABEL              18
#define QVTS_DESC_COUNT              1001
#define QVTS_DESC_TYPE               1002
#define QVTS_DESC_LENGTH             1003
#define QVTS_DESC_PRECISION          1005
#define QVTS_DESC_SCALE              1006
#define QVTS_DESC_NULLABLE           1008
#define QVTS_DESC_NAME               1011
#define QVTS_DESC_OCTET_LENGTH       1013
#define QVTS_DESC_CEI                10001
#define QVTS_DESC_NATIVE_DATA_CTYPE  10002
#define QVTS_DESC_NATIVE_DATA_OFFSET 10003
#define QVTS_DESC_NATIVE_IND_OFFSET  10004
#define QVTS_DESC_FORMAT_NAME        10005
#define QVTS_DESC_NATIVE_IND_SIZE    10006
#define QVTS_DESC_COLUMN_INFO1       10007
#define QVTS_DESC_INFORMAT_NAME      10008
#define QVTS_DESC_FORMAT_WIDTH       10009
#define QVTS_DESC_FORMAT_DECIMALS    10010
#define QVTS_DESC_INFORMAT_WIDTH     10011
#define QVTS_DESC_INFORMAT_DECIMALS  10012
#define QVTS_DESC_NATIVE_CEI         10015

/* ---- array binding -------------------------------------------------------------------------- */

#define QVTS_PARAM_INPUT  11 /* binding kind: the value is read from the row (parameters) */
#define QVTS_COL_OUTPUT   13 /* binding kind: fetched values are written into the row */
#define QVTS_NO_OFFSET    0x7fffffffffffffffull /* no value place / no indicator */

/* One binding element (80 bytes).  Offsets are relative to the start of a row;
 * the statement adds the value its bind-offset pointer points at, and row k
 * lies k times the row length (QVTS_ATTR_ROW_BIND_TYPE for columns,
 * QVTS_ATTR_PARAM_BIND_TYPE for parameters) further on. */
typedef struct QVTSBindInfo {
    uint32_t ordinal;   /* column or parameter number, from 1 */
    uint32_t ctype;     /* QVTS_C_* */
    uint32_t bindtype;  /* QVTS_COL_OUTPUT or QVTS_PARAM_INPUT */
    uint32_t r0;
    uint64_t target;    /* offset of the value */
    int64_t tlen;       /* byte length of the value place */
    uint64_t len_ind;   /* offset of the indicator */
    int16_t sqltype;    /* parameters: SQL type of the value (0: from the C type) */
    int16_t digits;     /* parameters: decimal digits */
    uint32_t colsize;   /* parameters: column size */
    uint32_t r1;
    int32_t cei;        /* encoding of QVTS_C_CHAR text: 20 UTF-8; 0 means UTF-8 */
    uint32_t r2[5];
    uint32_t flags;     /* size of the indicator in bytes: 1, 2, 4, or 0/8 for 64 bits */
} QVTSBindInfo;

/* One column-attribute request (48 bytes). */
typedef struct QVTSColAttrReq {
    int32_t column;
    uint32_t field;
    void *value;        /* null: the value goes into inline */
    int32_t buflen;     /* bytes, or a length code */
    int32_t r0;
    int32_t *outlen;
    int64_t inline_value;
    int64_t r1;
} QVTSColAttrReq;

/* ---- handles and their operation tables --------------------------------------------------- */

typedef struct QVTSHandle QVTSHandle;
struct TSDiagMgr;

#define QVTS_ENTRY(type) struct { type fn; void *ctx; }

typedef QVStatus (*QVTSAllocStmtFn)(void *ctx, QVTSHandle **out, int32_t zero);
typedef QVStatus (*QVTSFreeHandleFn)(void *ctx, QVTSHandle *h);
typedef QVStatus (*QVTSFreeStmtFn)(void *ctx, int32_t option);
typedef QVStatus (*QVTSConnectFn)(void *ctx, const QVChar *connstr, int64_t len);
typedef QVStatus (*QVTSNoArgFn)(void *ctx);
typedef QVStatus (*QVTSSetAttrFn)(void *ctx, int32_t attr, uint64_t value, int32_t len);
typedef QVStatus (*QVTSGetAttrFn)(void *ctx, int32_t attr, void *value, int32_t buflen, int64_t *outlen);
typedef QVStatus (*QVTSGetInfoFn)(void *ctx, int32_t info, void *value, int32_t buflen, int64_t *outlen);
typedef QVStatus (*QVTSTextFn)(void *ctx, const QVChar *text, int64_t len);
typedef QVStatus (*QVTSCountFn)(void *ctx, int64_t *count);
typedef QVStatus (*QVTSNumColsFn)(void *ctx, int32_t *count);
typedef QVStatus (*QVTSDescribeColFn)(void *ctx, int32_t col, QVChar *name, int32_t cap, int32_t *namelen,
                                      int32_t *sqltype, uint64_t *colsize, int32_t *digits, int32_t *nullable);
typedef QVStatus (*QVTSColAttributeFn)(void *ctx, int32_t col, uint32_t field, void *value, int64_t buflen,
                                       int32_t *outlen);
typedef QVStatus (*QVTSColAttrArrayFn)(void *ctx, int32_t count, QVTSColAttrReq *reqs, int32_t *statuses,
                                       uint32_t flags);
typedef QVStatus (*QVTSBindArrayFn)(void *ctx, int64_t count, const QVTSBindInfo *elems, int32_t *statuses,
                                    uint32_t flags);
typedef QVStatus (*QVTSBindParameterFn)(void *ctx, int32_t num, int32_t io, int32_t ctype, int32_t sqltype,
                                        uint64_t colsize, int32_t digits, void *value, int64_t buflen,
                                        int64_t *lenind);
typedef QVStatus (*QVTSEndTranFn)(void *ctx, int32_t completion);
/* Diagnostics: positions count from 1 in rank order; sqlstate receives five
 * QVChars and a NUL; text capacity and length in QVChars. */
typedef QVStatus (*QVTSGetDiagRecFn)(void *ctx, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text,
                                     int32_t cap, int32_t *textlen);
/* Fields of the diagnostics manager (1 return code, 2 number, 4 SQLSTATE,
 * 5 native, 6 text, ...); buffer length and length out in bytes. */
typedef QVStatus (*QVTSGetDiagFieldFn)(void *ctx, int32_t rec, int32_t field, void *buf, int32_t buflen,
                                       int32_t *outlen);
/* QVTS_BULK_ADD: adds QVTS_ATTR_ROW_ARRAY_SIZE rows from the statement's
 * bound columns (row-wise binding, bind offset and row statuses as a fetch
 * uses them) to the table named by QVTS_ATTR_BULK_TABLE, all rows or none. */
typedef QVStatus (*QVTSBulkOperationsFn)(void *ctx, int32_t operation);

typedef struct QVTSOps {
    QVTS_ENTRY(QVTSAllocStmtFn) AllocStmt;     /* connection, or a statement: a sibling on its connection */
    QVTS_ENTRY(QVTSFreeHandleFn) FreeHandle;   /* frees the handle given */
    QVTS_ENTRY(QVTSFreeStmtFn) FreeStmt;
    QVTS_ENTRY(QVTSConnectFn) Connect;
    QVTS_ENTRY(QVTSNoArgFn) Disconnect;
    QVTS_ENTRY(QVTSSetAttrFn) SetAttr;         /* environment, connection or statement attribute */
    QVTS_ENTRY(QVTSGetAttrFn) GetAttr;
    QVTS_ENTRY(QVTSGetInfoFn) GetInfo;
    QVTS_ENTRY(QVTSTextFn) Prepare;
    QVTS_ENTRY(QVTSNoArgFn) Execute;
    QVTS_ENTRY(QVTSTextFn) ExecDirect;
    QVTS_ENTRY(QVTSCountFn) RowCount;
    QVTS_ENTRY(QVTSNumColsFn) NumResultCols;
    QVTS_ENTRY(QVTSDescribeColFn) DescribeCol;
    QVTS_ENTRY(QVTSColAttributeFn) ColAttribute;
    QVTS_ENTRY(QVTSColAttrArrayFn) ColAttrArray;
    QVTS_ENTRY(QVTSBindArrayFn) BindArray;
    QVTS_ENTRY(QVTSBindParameterFn) BindParameter;
    QVTS_ENTRY(QVTSNoArgFn) Fetch;
    QVTS_ENTRY(QVTSNoArgFn) Cancel;
    QVTS_ENTRY(QVTSEndTranFn) EndTran;
    QVTS_ENTRY(QVTSGetDiagRecFn) GetDiagRec;
    QVTS_ENTRY(QVTSGetDiagFieldFn) GetDiagField;
    QVTS_ENTRY(QVTSBulkOperationsFn) BulkOperations;
} QVTSOps;

#define QVTS_HANDLE_EYE 0x54534831u /* "TSH1" */

/* The public head of every handle; the rest is the stand-in's. */
struct QVTSHandle {
    uint32_t eye;
    int32_t kind;                /* QVTS_HANDLE_* */
    const QVTSOps *own;          /* the back end's operations */
    const QVTSOps *fallback;     /* the stand-in's common operations */
    struct TSDiagMgr *diag;      /* diagnostics area of the handle, or null */
    QVTSHandle *env;             /* environment of a connection or statement */
    QVTSHandle *conn;            /* connection of a statement; itself for a connection */
};

/* ---- the service ------------------------------------------------------------------------------ */

#define QVTS_SERVICE_NAME "ts"
#define QVTS_SERVICE_VERSION 1u

typedef struct QVTSService {
    uint32_t version;
    /* kind 1 needs no parent; 2 an environment; 3 a connection (or a statement). */
    QVStatus (*AllocHandle)(int32_t kind, QVTSHandle *parent, QVTSHandle **out);
    QVStatus (*FreeHandle)(QVTSHandle *h);
    QVStatus (*FreeStmt)(QVTSHandle *stmt, int32_t option);
    QVStatus (*Connect)(QVTSHandle *conn, const QVChar *connstr, int64_t len);
    QVStatus (*Disconnect)(QVTSHandle *conn);
    QVStatus (*SetEnvAttr)(QVTSHandle *env, int32_t attr, uint64_t value, int32_t len);
    QVStatus (*SetConnectAttr)(QVTSHandle *conn, int32_t attr, uint64_t value, int32_t len);
    QVStatus (*GetConnectAttr)(QVTSHandle *conn, int32_t attr, void *value, int32_t buflen, int64_t *outlen);
    QVStatus (*SetStmtAttr)(QVTSHandle *stmt, int32_t attr, uint64_t value, int32_t len);
    QVStatus (*GetStmtAttr)(QVTSHandle *stmt, int32_t attr, void *value, int32_t buflen, int64_t *outlen);
    QVStatus (*GetInfo)(QVTSHandle *h, int32_t info, void *value, int32_t buflen, int64_t *outlen);
    QVStatus (*Prepare)(QVTSHandle *stmt, const QVChar *text, int64_t len);
    QVStatus (*Execute)(QVTSHandle *stmt);
    QVStatus (*ExecDirect)(QVTSHandle *stmt, const QVChar *text, int64_t len);
    QVStatus (*RowCount)(QVTSHandle *stmt, int64_t *count);
    QVStatus (*NumResultCols)(QVTSHandle *stmt, int32_t *count);
    QVStatus (*DescribeCol)(QVTSHandle *stmt, int32_t col, QVChar *name, int32_t cap, int32_t *namelen,
                            int32_t *sqltype, uint64_t *colsize, int32_t *digits, int32_t *nullable);
    QVStatus (*ColAttribute)(QVTSHandle *stmt, int32_t col, uint32_t field, void *value, int64_t buflen,
                             int32_t *outlen);
    QVStatus (*ColAttrArray)(QVTSHandle *stmt, int32_t count, QVTSColAttrReq *reqs, int32_t *statuses,
                             uint32_t flags);
    QVStatus (*BindArray)(QVTSHandle *stmt, int64_t count, const QVTSBindInfo *elems, int32_t *statuses,
                          uint32_t flags);
    QVStatus (*BindParameter)(QVTSHandle *stmt, int32_t num, int32_t io, int32_t ctype, int32_t sqltype,
                              uint64_t colsize, int32_t digits, void *value, int64_t buflen, int64_t *lenind);
    QVStatus (*Fetch)(QVTSHandle *stmt);
    QVStatus (*Cancel)(QVTSHandle *stmt);
    QVStatus (*EndTran)(QVTSHandle *conn, int32_t completion);
    QVStatus (*GetDiagRec)(QVTSHandle *h, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text,
                           int32_t cap, int32_t *textlen);
    QVStatus (*GetDiagField)(QVTSHandle *h, int32_t rec, int32_t field, void *buf, int32_t buflen,
                             int32_t *outlen);
    /* Copies text with the values of PWD= and PASSWORD= replaced by asterisks;
     * *outlen receives the QVChars written (at most cap). */
    QVStatus (*MaskSecrets)(const QVChar *text, int64_t len, QVChar *out, int64_t cap, int64_t *outlen);
    /* Type name a back end's DDL takes for an SQL type code with its size and
     * digits, as QVChar text; *outlen QVChars written. */
    QVStatus (*TypeName)(QVTSHandle *h, int32_t sqltype, uint64_t colsize, int32_t digits, QVChar *out,
                         int32_t cap, int32_t *outlen);
    QVStatus (*BulkOperations)(QVTSHandle *stmt, int32_t operation);
} QVTSService;

#ifdef __cplusplus
}

/* Calls an operation of a handle: the own table's entry, else the fallback
 * table's; QVTS_NOFUNC when neither has it, QVTS_INVALID_HANDLE without a
 * handle.  qvtsCall(stmt, &QVTSOps::Execute). */
template <typename Entry, typename... A> inline QVStatus qvtsCall(const QVTSHandle *h, Entry QVTSOps::*op, A... args) {
    if (!h || h->eye != QVTS_HANDLE_EYE) return QVTS_INVALID_HANDLE;
    const Entry &own = h->own->*op;
    const Entry &e = own.fn ? own : h->fallback->*op;
    if (!e.fn) return QVTS_NOFUNC;
    return e.fn(e.ctx, args...);
}
#endif
#endif
