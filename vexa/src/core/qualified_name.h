/*
 * qualified_name.h - a one- to three-level catalog.schema.table name.
 */
#ifndef VEXA_FRONTEND_QUALIFIED_NAME_H
#define VEXA_FRONTEND_QUALIFIED_NAME_H

#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Zeroed, from the compile pool; texts are NUL-terminated QVChar copies in
 * the same pool.  A one-level name sets only the full text. */
typedef struct QualifiedName {
    uint32_t num;   /* number of parts present, 1 to 3 */
    QVChar *s1;     /* catalog */
    QVChar *s2;     /* schema */
    QVChar *s3;     /* table */
    QVChar *cmp;    /* the present parts joined with "." */
} QualifiedName;

#ifdef __cplusplus
}
#endif
#endif
