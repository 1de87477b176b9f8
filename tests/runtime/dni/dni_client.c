/* A native caller in C: it sees only the exported call entries and the
 * records of vexa_dni.h. */
#include "dni_client.h"

/* Appends each argument form once, in an order the test relies on by index. The caller frees the
   call and must keep d alive until then, because the by-reference records point into it. */
VEXA_DNI_CALL *dni_client_every_form(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    /* The indicator comes first, then the value. These structs may be locals although the call
       outlives them: the test reads the date and time values from the records after this function
       has returned. */
    VEXA_DNI_DATEVAL dv = {1, {2024, 2, 29}};
    VEXA_DNI_TSVAL tv = {0, {0, 0, 0, 13, 14, 15, 500}};
    VEXA_DNI_TSVAL sv = {0, {2025, 12, 31, 23, 59, 58, 7}};
    /* In/out records count 1 whatever the reference says; the 9 makes a wrongly copied count show
       up. */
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
    /* A count of 0 checks that an array form keeps even an empty count. */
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

/* A short call with a value, an array and a package, which gives the signature (F[IP. The caller
   frees it. */
VEXA_DNI_CALL *dni_client_mixed(VEXAC_EXEC *gcb, DniClientData *d, VEXAC_OBJ_EXEC *object)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_double_arg(call, 0.25, 0);
    qved_dni_int_arr_arg(call, d->i, d->ind, 3);
    qved_dni_pkg_arg(call, object);
    return call;
}

/* Appends the values 0 to n - 1, starting at 0 again on each call. */
void dni_client_ints(VEXA_DNI_CALL *call, int n)
{
    for (int k = 0; k < n; k++)
        qved_dni_int_arg(call, k, 0);
}

/* ---- lookups and calls ---------------------------------------------------- */

static const QVChar kScale[] = {'S', 'c', 'A', 'l', 'E', 0};

/* Looks up a method by name and arguments, calls it and returns its index. A failed lookup and a
   failed call both give -1. */
int dni_client_scale(VEXAC_EXEC *gcb, double x, int8_t xind, int32_t *values, int8_t *inds, int n, double *result,
                     int8_t *retind)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_double_arg(call, x, xind);
    qved_dni_int_arr_arg(call, values, inds, n);
    int index = qved_dni_get_double_method(call, kScale);
    /* A negative index means that no method was found, so nothing is called. */
    int rc = index < 0 ? -1 : qved_dni_call_double_method(call, index, result, retind);
    qved_dnifree(call);
    return rc < 0 ? -1 : index;
}

/* Looks a method up without calling it, so the argument values do not matter. form picks the
   single argument, and a form outside 0 to 3 leaves the list empty. result picks the return type
   by its signature letter; with an unknown letter there is no lookup and the answer is -1. */
int dni_client_lookup(VEXAC_EXEC *gcb, const QVChar *name, int form, char result)
{
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    double d = 1;
    int8_t ind = 0;
    int32_t i = 1;
    if (form == 0) qved_dni_double_arg(call, d, ind);
    else if (form == 1) qved_dni_double_arg_inout(call, &d, &ind);
    else if (form == 2) qved_dni_double_arr_arg(call, &d, &ind, 1);
    else if (form == 3) qved_dni_int_arg(call, i, ind);
    int index = -1;
    switch (result) {
    case 'F': index = qved_dni_get_double_method(call, name); break;
    case 'I': index = qved_dni_get_int_method(call, name); break;
    case 'J': index = qved_dni_get_bigint_method(call, name); break;
    case 'V': index = qved_dni_get_void_method(call, name); break;
    default: break;
    }
    qved_dnifree(call);
    return index;
}

/* Calls the method for v and then for v + 1 with one call record. On success *result holds the
   second answer: with v = 4 it is the one for 5. */
int dni_client_twice(VEXAC_EXEC *gcb, int32_t v, int8_t ind, int32_t *result, int8_t *retind, int *index)
{
    static const QVChar name[] = {'t', 'w', 'i', 'c', 'e', 0};
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_int_arg(call, v, ind);
    *index = qved_dni_get_int_method(call, name);
    int rc = qved_dni_call_int_method(call, *index, result, retind);
    /* The same record again after a reset: the same method, no new wrapper. */
    qved_dni_clear(call);
    /* The clear emptied the record, so the argument must be appended again before the next lookup. */
    qved_dni_int_arg(call, v + 1, ind);
    int again = qved_dni_get_int_method(call, name);
    /* A different index fails at once, without the second call. */
    if (again != *index || qved_dni_call_int_method(call, again, result, retind) != 0) rc = -1;
    qved_dnifree(call);
    return rc;
}

/* Tries the method with the wrong return type first, then with the right one, on the same call
   record. */
int dni_client_wide(VEXAC_EXEC *gcb, int64_t v, int8_t ind, int64_t *result, int8_t *retind)
{
    static const QVChar name[] = {'W', 'I', 'D', 'E', 0};
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_bigint_arg(call, v, ind);
    int index = qved_dni_get_bigint_method(call, name);
    /* the wrong return type is refused without a call */
    int8_t dummy = 0;
    double wrong = 0;
    /* The refusal is the good outcome here, so -1 becomes 0. If the call went through, rc is -1
       and the bigint call below is skipped. */
    int rc = qved_dni_call_double_method(call, index, &wrong, &dummy) == -1 ? 0 : -1;
    if (rc == 0) rc = qved_dni_call_bigint_method(call, index, result, retind);
    qved_dnifree(call);
    return rc;
}

/* A void method has no result of its own; what it changes comes back through x and ind, which are
   passed by address. */
int dni_client_bump(VEXAC_EXEC *gcb, double *x, int8_t *ind)
{
    static const QVChar name[] = {'b', 'u', 'm', 'p', 0};
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_double_arg_inout(call, x, ind);
    int index = qved_dni_get_void_method(call, name);
    int rc = qved_dni_call_void_method(call, index);
    qved_dnifree(call);
    return rc;
}

/* Passes a package object as the only argument. The result's indicator stays in a local, so the
   caller gets the value and the return code. */
int dni_client_same(VEXAC_EXEC *gcb, VEXAC_OBJ_EXEC *object, int32_t *result)
{
    static const QVChar name[] = {'s', 'a', 'm', 'e', 0};
    VEXA_DNI_CALL *call = qved_dnicall(gcb);
    qved_dni_pkg_arg(call, object);
    int index = qved_dni_get_int_method(call, name);
    int8_t ind = 0;
    int rc = index < 0 ? -1 : qved_dni_call_int_method(call, index, result, &ind);
    qved_dnifree(call);
    return rc;
}
