/* A native caller in C: it sees only the exported call entries and the
 * records of vexa_dni.h. */
#include "dni_client.h"

VEXA_DNI_CALL *dni_client_every_form(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    VEXA_DNI_DATEVAL dv = {1, {2024, 2, 29}};
    VEXA_DNI_TSVAL tv = {0, {0, 0, 0, 13, 14, 15, 500}};
    VEXA_DNI_TSVAL sv = {0, {2025, 12, 31, 23, 59, 58, 7}};
    VEXA_DNI_REF dref = {d->ind, d->date, 9};
    VEXA_DNI_REF darr = {d->ind, d->date, 2};
    VEXA_DNI_REF tref = {d->ind, d->ts, 9};
    VEXA_DNI_REF tarr = {d->ind, d->ts, 2};

    qved_dni_double_arg(call, 2.5, 0);
    qved_dni_double_arg_inout(call, &d->d[0], &d->ind[0]);
    qved_dni_double_arr_arg(call, d->d, d->ind, 3);
    qved_dni_int_arg(call, -7, 1);
    qved_dni_int_arg_inout(call, &d->i[0], &d->ind[1]);
    qved_dni_int_arr_arg(call, d->i, d->ind, 3);
    qved_dni_bigint_arg(call, 1234567890123LL, 0);
    qved_dni_bigint_arg_inout(call, &d->j[0], &d->ind[2]);
    qved_dni_bigint_arr_arg(call, d->j, d->ind, 3);
    qved_dni_char_arg(call, &d->c[0]);
    qved_dni_char_arg_inout(call, &d->c[1]);
    qved_dni_char_arr_arg(call, d->c, 2);
    qved_dni_nchar_arg(call, &d->n[0]);
    qved_dni_nchar_arg_inout(call, &d->n[1]);
    qved_dni_nchar_arr_arg(call, d->n, 2);
    qved_dni_binary_arg(call, &d->c[0]);
    qved_dni_binary_arg_inout(call, &d->c[1]);
    qved_dni_binary_arr_arg(call, d->c, 0);
    qved_dni_date_arg(call, &dv);
    qved_dni_date_arg_inout(call, &dref);
    qved_dni_date_arr_arg(call, &darr);
    qved_dni_time_arg(call, &tv);
    qved_dni_time_arg_inout(call, &tref);
    qved_dni_time_arr_arg(call, &tarr);
    qved_dni_timestamp_arg(call, &sv);
    qved_dni_timestamp_arg_inout(call, &tref);
    qved_dni_timestamp_arr_arg(call, &tarr);
    qved_dni_pkg_arg(call, object);
    return call;
}

VEXA_DNI_CALL *dni_client_mixed(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_double_arg(call, 0.25, 0);
    qved_dni_int_arr_arg(call, d->i, d->ind, 3);
    qved_dni_pkg_arg(call, object);
    return call;
}

void dni_client_ints(VEXA_DNI_CALL *call, int n)
{
    for (int k = 0; k < n; k++)
        qved_dni_int_arg(call, k, 0);
}
