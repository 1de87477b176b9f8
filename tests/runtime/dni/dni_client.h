/* A native caller written in C against the exported call entries. */
#ifndef YALD_TEST_DNI_CLIENT_H
#define YALD_TEST_DNI_CLIENT_H

#include "runtime/vexa_dni.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the client's arguments point at; kept by the test. */
typedef struct DniClientData {
    double d[3];
    int32_t i[3];
    int64_t j[3];
    int8_t ind[3];
    VEXAC_CHARSTRING c[2];
    VEXAC_STRING n[2];
    QVTS_DATE_STRUCT date[2];
    QVTS_TIMESTAMP_STRUCT ts[2];
} DniClientData;

/* Appends every member of the family once, in the order of the table of
 * appends. */
VEXA_DNI_CALL *dni_client_every_form(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object);
/* A by-value double, an INT array and a package object. */
VEXA_DNI_CALL *dni_client_mixed(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object);
/* n by-value ints 0 .. n-1. */
void dni_client_ints(VEXA_DNI_CALL *call, int n);

/* The lookups and calls against the test's package module: each returns
 * -1 when a lookup or a call was refused.  scale(double, INT array) returns
 * double; a lookup by name with one argument of a form (0 by value, 1
 * in/out, 2 array, 3 an INT) and a result letter; twice(INT) returns INT,
 * looked up twice on one record; wide(BIGINT) returns BIGINT; bump(in/out
 * double); same(package object) returns INT. */
int dni_client_scale(VEXAC_EXEC *gcb, double x, int8_t xind, int32_t *values, int8_t *inds, int n, double *result,
                     int8_t *retind);
int dni_client_lookup(VEXAC_EXEC *gcb, const QVChar *name, int form, char result);
int dni_client_twice(VEXAC_EXEC *gcb, int32_t v, int8_t ind, int32_t *result, int8_t *retind, int *index);
int dni_client_wide(VEXAC_EXEC *gcb, int64_t v, int8_t ind, int64_t *result, int8_t *retind);
int dni_client_bump(VEXAC_EXEC *gcb, double *x, int8_t *ind);
int dni_client_same(VEXAC_EXEC *gcb, VEXAC_OBJ_EXEC *object, int32_t *result);

#ifdef __cplusplus
}
#endif
#endif
