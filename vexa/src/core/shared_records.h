/*
 * shared_records.h - records that generated code lays out and the runtime
 * hands over, with no other home: the pool parameters a unit may pass and
 * the score parameter records (a number with its indicator, or a CHAR
 * value, tagged by type).
 */
#ifndef VEXA_CORE_SHARED_RECORDS_H
#define VEXA_CORE_SHARED_RECORDS_H

#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVPoolCreateParms_S {
    uint32_t flags;
    uint64_t initial;      /* first chunk size in bytes */
    void *numaNode;
} QVPoolCreateParms_S;

typedef struct numdata {
    int32_t ind;
    double d;
} numdata;

typedef struct parmdata {
    int32_t type;
    union {
        VEXAC_CHARSTRING *str;
        numdata fnum;
    } data;
} parmdata;

#ifdef __cplusplus
}
#endif
#endif
