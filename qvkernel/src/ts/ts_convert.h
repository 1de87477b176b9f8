/*
 * Moving one value between a back end and the caller's row layout: value
 * places of any C type, indicators of 1, 2, 4 or 8 bytes, QVChar text.
 */
#ifndef QVKERNEL_TS_CONVERT_H
#define QVKERNEL_TS_CONVERT_H

#include "ts/ts_internal.h"

#include <cstdint>
#include <cstring>

enum TSValueKind {
    TSV_NULL,
    TSV_INT,       /* i */
    TSV_DOUBLE,    /* d */
    TSV_UTF8,      /* p, n bytes */
    TSV_UTF16,     /* p, n units */
    TSV_QV,        /* p, n QVChars */
    TSV_BYTES,     /* p, n bytes */
    TSV_DATE,      /* ts (date fields) */
    TSV_TIME,      /* ts (time fields) */
    TSV_TIMESTAMP, /* ts */
};

struct TSValue {
    int kind;
    int64_t i;
    double d;
    const void *p;
    int64_t n;
    QVTSTimestampStruct ts;
};

enum TSStoreResult {
    TSSTORE_OK = 0,
    TSSTORE_TRUNCATED,   /* 01004: text or bytes cut to the value place */
    TSSTORE_NULL_NO_IND, /* 22002: a null without an indicator */
    TSSTORE_BAD_VALUE,   /* 22018: text that is not a value of the C type */
    TSSTORE_RANGE,       /* 22003: a number out of the C type's range */
    TSSTORE_BAD_CTYPE,   /* HY003: a C type the stand-in does not know */
};

/* Address of a bound place in row `row`: the bind offset plus the row's
 * distance (row length, or the place's own size when bound column-wise). */
inline char *tsPlace(uint64_t base, uint64_t off, uint64_t rowlen, uint64_t elemsize, uint64_t row) {
    return reinterpret_cast<char *>(base + off + row * (rowlen ? rowlen : elemsize));
}

/* Stores v into the value place val and the indicator ind (either may be
 * null); nts adds a terminating NUL to text when it fits. */
int tsStoreValue(const TSBound &b, char *val, char *ind, const TSValue &v, bool nts);

/* Writes an indicator of the bound size, clamping a length that does not fit. */
inline void tsStoreIndicator(char *ind, int32_t size, int64_t v) {
    switch (size) {
    case 1: {
        int8_t t = v > INT8_MAX ? INT8_MAX : static_cast<int8_t>(v);
        std::memcpy(ind, &t, 1);
        break;
    }
    case 2: {
        int16_t t = v > INT16_MAX ? INT16_MAX : static_cast<int16_t>(v);
        std::memcpy(ind, &t, 2);
        break;
    }
    case 4: {
        int32_t t = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
        std::memcpy(ind, &t, 4);
        break;
    }
    default: std::memcpy(ind, &v, 8); break;
    }
}

inline int64_t tsLoadIndicator(const char *ind, int32_t size) {
    switch (size) {
    case 1: { int8_t t; std::memcpy(&t, ind, 1); return t; }
    case 2: { int16_t t; std::memcpy(&t, ind, 2); return t; }
    case 4: { int32_t t; std::memcpy(&t, ind, 4); return t; }
    default: { int64_t t; std::memcpy(&t, ind, 8); return t; }
    }
}


/* Reads the caller's parameter value: v->kind TSV_NULL for a null indicator
 * and for a NaN double.
 * False for a C type the stand-in does not know. */
bool tsLoadValue(const TSBound &b, const char *val, const char *ind, TSValue *v);

/* ISO text of a date, time or timestamp value (YYYY-MM-DD, HH:MM:SS[.f],
 * YYYY-MM-DD HH:MM:SS[.f]); returns the length written (at most 40). */
int tsFormatDateTime(const TSValue &v, char *out);

/* Parses ISO date/time text into a timestamp; false when it is not one. */
bool tsParseDateTime(const char *s, int64_t n, QVTSTimestampStruct *ts, int *kind);

/* Maps a store result to its SQLSTATE and a short text; null for OK. */
const char *tsStoreResultState(int r);

/* The SQL type a parameter of a C type is sent as when none is given. */
int32_t tsDefaultSqlType(uint32_t ctype);

/* The caller's rowset layout for one fetch or one array execute. */
struct TSRowset {
    uint64_t base;   /* the value the bind-offset pointer points at, or 0 */
    uint64_t rowlen; /* 0: column-wise */
    uint64_t nrows;
    bool nts;
};

inline TSRowset tsColumnRowset(const TSHandle *h) {
    const TSStmtCommon &st = h->st;
    return TSRowset{st.rowBindOffsetPtr ? *st.rowBindOffsetPtr : 0, st.rowBindType,
                    st.rowArraySize ? st.rowArraySize : 1, st.outputNts != 0};
}

inline TSRowset tsParamRowset(const TSHandle *h) {
    const TSStmtCommon &st = h->st;
    return TSRowset{st.paramBindOffsetPtr ? *st.paramBindOffsetPtr : 0, st.paramBindType,
                    st.paramsetSize ? st.paramsetSize : 1, false};
}

/* Stores a fetched value of bound column b in row k of the rowset. */
inline int tsRowsetStore(const TSRowset &r, const TSBound &b, uint64_t k, const TSValue &v) {
    char *val = b.target == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.target, r.rowlen, static_cast<uint64_t>(b.tlen), k);
    char *ind = b.ind == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.ind, r.rowlen, static_cast<uint64_t>(b.indsize), k);
    return tsStoreValue(b, val, ind, v, r.nts);
}

/* Reads parameter b of row k of the parameter rowset. */
inline bool tsRowsetLoad(const TSRowset &r, const TSBound &b, uint64_t k, TSValue *v) {
    const char *val = b.target == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.target, r.rowlen, static_cast<uint64_t>(b.tlen), k);
    const char *ind = b.ind == QVTS_NO_OFFSET ? nullptr : tsPlace(r.base, b.ind, r.rowlen, static_cast<uint64_t>(b.indsize), k);
    return tsLoadValue(b, val, ind, v);
}

/* Writes rows fetched and the statuses of the rows past the last one fetched. */
void tsRowsetFinish(TSHandle *h, uint64_t fetched, uint64_t nrows);

/* Records a store failure of column `col` in row `row` (from 1) on the
 * handle; the column's name, when given (UTF-8), is named beside its number. */
void tsReportStore(TSHandle *h, int result, uint32_t col, uint64_t row, const char *name = nullptr);

/* Ends a fetch that found the statement cancelled: no rows, and the diagnostic. */
QVStatus tsFetchCancelled(TSHandle *h);

/* Refuses a fetch with no open cursor, or with a column bound past the result's
   ncols columns: QVTS_ERROR after the diagnostic, else 0. */
QVStatus tsFetchCheck(TSHandle *h, bool open, int32_t ncols);

/* Sets the status of row k of the rowset from what storing its columns met. */
void tsRowStatus(TSHandle *h, uint64_t k, bool rowError, bool rowInfo);

/* A fetch's status once its rows are stored: an error for a failed single row,
   success with information where any row was cut or failed. */
QVStatus tsFetchStatus(bool info, bool rowErrors, uint64_t nrows);

#endif
