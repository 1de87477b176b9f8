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

#ifdef __cplusplus
}
#endif
#endif
