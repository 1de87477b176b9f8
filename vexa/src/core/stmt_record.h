/*
 * stmt_record.h - the record of one traced statement (the TRACE option),
 * made by the front end and filled by the statement trace.
 */
#ifndef VEXA_CORE_STMT_RECORD_H
#define VEXA_CORE_STMT_RECORD_H

#include "core/base.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXAC_ESTMT_NESTED 0x1u /* nested or method statement: not in the grand total */

/* One traced statement; made by the front end, linked newest first. */
typedef struct VEXAC_ESTMT {
    uint32_t flags;
    struct VEXAC_ESTMT *next;
    QVString *source;      /* the statement's source text */
    uint32_t count;
    uint32_t hour, minute; /* start of the latest execution */
    double second;
    double total;          /* seconds over all executions */
} VEXAC_ESTMT;

#ifdef __cplusplus
}
#endif
#endif
