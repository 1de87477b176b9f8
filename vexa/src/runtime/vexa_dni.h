/*
 * vexa_dni.h - package instances as native code and generated code see
 * them: the method table of a package program (core/dni_table.h) and the
 * release of a package instance (declared with the package objects).
 */
#ifndef VEXA_RUNTIME_VEXA_DNI_H
#define VEXA_RUNTIME_VEXA_DNI_H

#include "host/host.h"
#include "host/run/pkgobj.h"
#include "core/dni_table.h"
#include "core/value_types.h"
#include "host/run/scope.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct QualifiedName;

/* ---- the native call interface: a call being built ------------------------ */

/* Type codes of the argument records (a package object in a call; the
 * method's parameter slot says 15). */
#define VEXA_DNI_INT       3u
#define VEXA_DNI_BIGINT    4u
#define VEXA_DNI_DOUBLE    8u
#define VEXA_DNI_CHAR     10u
#define VEXA_DNI_NCHAR    12u
#define VEXA_DNI_DATE     24u
#define VEXA_DNI_TIME     25u
#define VEXA_DNI_TIMESTAMP 26u
#define VEXA_DNI_BINARY   30u
#define VEXA_DNI_PACKAGE 501u

/* Passing forms in an argument record's flags. */
#define VEXA_DNI_ARRAY 1u
#define VEXA_DNI_INOUT 2u

/* The call's flags: the signature was closed by the first lookup. */
#define VEXA_DNI_CLOSED 1u

/* The package of one package-object argument; null name when the object
 * gives none. */
typedef struct VEXA_DNI_PKGNAME {
    struct QualifiedName *name;
    struct VEXA_DNI_PKGNAME *next;
} VEXA_DNI_PKGNAME;

/* The signature text "(" + letters [+ ")" + return letter], and the
 * package-name nodes in argument order. */
typedef struct VEXA_DNI_SIG {
    QVString *text;
    VEXA_DNI_PKGNAME *first;
    VEXA_DNI_PKGNAME *last;
} VEXA_DNI_SIG;

/* Reference form: also the block the date, time and timestamp in/out and
 * array appends copy. */
typedef struct VEXA_DNI_REF {
    int8_t *ind;
    void *value;
    int32_t count;
} VEXA_DNI_REF;

/* By-value blocks of the date, time and timestamp appends. */
typedef struct VEXA_DNI_DATEVAL {
    int8_t ind;
    QVTS_DATE_STRUCT value;
} VEXA_DNI_DATEVAL;
typedef struct VEXA_DNI_TSVAL {
    int8_t ind;
    QVTS_TIMESTAMP_STRUCT value;
} VEXA_DNI_TSVAL;

/* One argument of a call, or one parameter slot of a method entry; the
 * generated wrappers read the slots through the addresses of these fields. */
typedef struct VEXA_DNI_ARG {
    uint32_t type;
    uint32_t flags;
    union {
        struct { int8_t ind; int32_t value; } i;
        struct { int8_t ind; union { int64_t j; double f; } value; } e;
        VEXA_DNI_DATEVAL d;
        VEXA_DNI_TSVAL ts;
        VEXA_DNI_REF ref;
        struct { void *desc; int32_t count; } str;
        VEXAC_OBJ_EXEC *obj;
    } u;
} VEXA_DNI_ARG;

VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u) == 8, "argument form at 8");
VEXA_LAYOUT_CHECK(sizeof(VEXA_DNI_ARG) == 32, "argument record is 32 bytes");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.i.value) == 12, "int value at 12");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.e.value) == 16, "eight-byte value at 16");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.d.value) == 10, "date value at 10");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.ts.value) == 12, "timestamp value at 12");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.ref.value) == 16, "reference value at 16");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.ref.count) == 24, "reference count at 24");
VEXA_LAYOUT_CHECK(offsetof(VEXA_DNI_ARG, u.str.count) == 16, "string count at 16");

typedef struct VEXA_DNI_CALL {
    uint32_t flags;
    VEXAC_EXEC *gcb;      /* the package instance whose methods are called */
    VEXA_SCOPE *scope;    /* its pool holds everything of the call */
    VEXA_DNI_SIG *sig;
    VEXA_DNI_ARG *args;
    int32_t count;
    int32_t capacity;     /* grows by VEXA_DNI_GROWTH */
} VEXA_DNI_CALL;

#define VEXA_DNI_GROWTH 5

/* Starting, resetting and freeing a call.  Exhausted memory unwinds the
 * call's execution block with 0x817ff30a; nothing is reported. */
VEXA_EXPORT VEXA_DNI_CALL *qved_dnicall(VEXAC_EXEC *gcb);
VEXA_EXPORT void qved_dni_clear(VEXA_DNI_CALL *call);
VEXA_EXPORT void qved_dnifree(VEXA_DNI_CALL *call);

/* The appends, one per type and passing form, in parameter order. */
VEXA_EXPORT void qved_dni_double_arg(VEXA_DNI_CALL *call, double value, int8_t ind);
VEXA_EXPORT void qved_dni_double_arg_inout(VEXA_DNI_CALL *call, double *value, int8_t *ind);
VEXA_EXPORT void qved_dni_double_arr_arg(VEXA_DNI_CALL *call, double *values, int8_t *inds, int count);
VEXA_EXPORT void qved_dni_int_arg(VEXA_DNI_CALL *call, int32_t value, int8_t ind);
VEXA_EXPORT void qved_dni_int_arg_inout(VEXA_DNI_CALL *call, int32_t *value, int8_t *ind);
VEXA_EXPORT void qved_dni_int_arr_arg(VEXA_DNI_CALL *call, int32_t *values, int8_t *inds, int count);
VEXA_EXPORT void qved_dni_bigint_arg(VEXA_DNI_CALL *call, int64_t value, int8_t ind);
VEXA_EXPORT void qved_dni_bigint_arg_inout(VEXA_DNI_CALL *call, int64_t *value, int8_t *ind);
VEXA_EXPORT void qved_dni_bigint_arr_arg(VEXA_DNI_CALL *call, int64_t *values, int8_t *inds, int count);
VEXA_EXPORT void qved_dni_char_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s);
VEXA_EXPORT void qved_dni_char_arg_inout(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s);
VEXA_EXPORT void qved_dni_char_arr_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *array, int count);
VEXA_EXPORT void qved_dni_nchar_arg(VEXA_DNI_CALL *call, VEXAC_STRING *s);
VEXA_EXPORT void qved_dni_nchar_arg_inout(VEXA_DNI_CALL *call, VEXAC_STRING *s);
VEXA_EXPORT void qved_dni_nchar_arr_arg(VEXA_DNI_CALL *call, VEXAC_STRING *array, int count);
VEXA_EXPORT void qved_dni_binary_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s);
VEXA_EXPORT void qved_dni_binary_arg_inout(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s);
VEXA_EXPORT void qved_dni_binary_arr_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *array, int count);
VEXA_EXPORT void qved_dni_date_arg(VEXA_DNI_CALL *call, const VEXA_DNI_DATEVAL *block);
VEXA_EXPORT void qved_dni_date_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_date_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_time_arg(VEXA_DNI_CALL *call, const VEXA_DNI_TSVAL *block);
VEXA_EXPORT void qved_dni_time_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_time_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_timestamp_arg(VEXA_DNI_CALL *call, const VEXA_DNI_TSVAL *block);
VEXA_EXPORT void qved_dni_timestamp_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_timestamp_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block);
VEXA_EXPORT void qved_dni_pkg_arg(VEXA_DNI_CALL *call, VEXAC_OBJ_EXEC *object);

/* ---- methods of a package program, found and called by native code ------- */

/* One method of a package program's method table.  The parameter slots are
 * argument records whose type and flags (array, by reference) the compiler
 * fixed; every call writes the other fields, and the method's wrapper reads
 * them through their addresses. */
typedef struct VEXA_DNI_METHOD {
    QVString *name;
    const char *cname;          /* the method's function in the package module */
    VEXA_DNI_SIG sig;           /* "(" letters ")" return letter, and the package-name nodes */
    uint32_t rettype;           /* language type code; 14 for none */
    int32_t nparms;
    void *wrapper;              /* the module holding "__mw", built by the first lookup */
    VEXA_DNI_ARG *slots;        /* nparms of them */
    struct VEXA_DNI_METHOD *next; /* the instance's method wrapper list */
} VEXA_DNI_METHOD;

/* The lookups: the index of the method entry whose name (without regard to
 * case), closed signature, package arguments and passing forms match the
 * call, or -1.  The first lookup closes the call's signature with ")" and
 * the return letter. */
VEXA_EXPORT int qved_dni_get_void_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_double_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_int_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_bigint_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_package_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_nchar_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_binary_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_date_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_time_method(VEXA_DNI_CALL *call, const QVChar *name);
VEXA_EXPORT int qved_dni_get_timestamp_method(VEXA_DNI_CALL *call, const QVChar *name);

/* The calls: 0 after the call, -1 when it was not made (an index no lookup
 * on this record gave, another return type, no wrapper). */
VEXA_EXPORT int qved_dni_call_void_method(VEXA_DNI_CALL *call, int index);
VEXA_EXPORT int qved_dni_call_double_method(VEXA_DNI_CALL *call, int index, double *result, int8_t *retind);
VEXA_EXPORT int qved_dni_call_int_method(VEXA_DNI_CALL *call, int index, int32_t *result, int8_t *retind);
VEXA_EXPORT int qved_dni_call_bigint_method(VEXA_DNI_CALL *call, int index, int64_t *result, int8_t *retind);
VEXA_EXPORT int qved_dni_call_package_method(VEXA_DNI_CALL *call, int index, VEXAC_OBJ_EXEC **result);
VEXA_EXPORT int qved_dni_call_nchar_method(VEXA_DNI_CALL *call, int index, VEXAC_STRING *result);
VEXA_EXPORT int qved_dni_call_binary_method(VEXA_DNI_CALL *call, int index, VEXAC_CHARSTRING *result);
VEXA_EXPORT int qved_dni_call_date_method(VEXA_DNI_CALL *call, int index, QVTS_DATE_STRUCT *result,
                                          int8_t *retind);
VEXA_EXPORT int qved_dni_call_time_method(VEXA_DNI_CALL *call, int index, QVTS_TIMESTAMP_STRUCT *result,
                                          int8_t *retind);
VEXA_EXPORT int qved_dni_call_timestamp_method(VEXA_DNI_CALL *call, int index, QVTS_TIMESTAMP_STRUCT *result,
                                               int8_t *retind);

/* Builds the wrapper module of entry index: 0, or -1 (the entry stays
 * without one and the next lookup tries again). */
int GenReturnCode(VEXA_DNI_TABLE *table, int index);

/* Destroys the wrapper modules on the instance's method wrapper list. */
void qved_dniReleaseWrappers(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif
