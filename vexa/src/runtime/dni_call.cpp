/*
 * dni_call.cpp - a native call into a package being built: the call record,
 * its argument records and the signature text the appends write, one letter
 * per argument ("[" before the letter of an array).  Everything of a call
 * lives in the pool of the scope current when it started.
 */
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "runtime/vexa_dni.h"

namespace {

// Builds the record of one native call, argument by argument. qved_dnicall makes an empty call
// whose signature holds just the opening parenthesis; each append takes a record from nextArg,
// fills the union member for its type and calls finishArg, which counts it and writes its letters.
// An int followed by an array of doubles gives "(I[F" and a count of 2. qved_dni_clear empties the
// call for reuse and qved_dnifree gives it back. A failed allocation unwinds the execution block
// instead of returning an error.
constexpr QVStatus kNoMemory = 0x817ff30a;
constexpr int32_t kUtf32 = 27;

// Memory is taken and freed through the scope stored in the call, not the one current at the time,
// so an append made from a deeper scope still matches the later free.
QVPool *callPool(const VEXA_DNI_CALL *call) { return call->scope->pool; }

// Callers rely on the zeroed memory: a new call starts with no arguments, no capacity and a null
// array, a new signature with an empty name list.
void *allocOrUnwind(VEXAC_EXEC *gcb, QVPool *pool, size_t size)
{
    void *p = pool->ops->Alloc(pool, size, QVM_ZERO);
    if (p == nullptr)
        qved_ljmp_gcb(gcb, kNoMemory);
    return p;
}

VEXA_DNI_SIG *newSignature(VEXAC_EXEC *gcb, VEXA_SCOPE *scope)
{
    auto *sig = static_cast<VEXA_DNI_SIG *>(allocOrUnwind(gcb, scope->pool, sizeof(VEXA_DNI_SIG)));
    static const QVChar open[] = {'('};
    QVStringFactory *f = scope->vexa->qvstring;
    sig->text = f->ops->Create(f, scope->pool, open, 1, 1);
    if (sig->text == nullptr)
        qved_ljmp_gcb(gcb, kNoMemory);
    return sig;
}

// The call must hold a signature on entry. The signature record goes last, because the name list
// and the text are reached through it.
void freeSignature(VEXA_DNI_CALL *call)
{
    QVPool *pool = callPool(call);
    for (VEXA_DNI_PKGNAME *n = call->sig->first; n != nullptr;) {
        VEXA_DNI_PKGNAME *next = n->next;
        pool->ops->Free(pool, n);
        n = next;
    }
    if (call->sig->text)
        call->sig->text->ops->Destroy(call->sig->text);
    pool->ops->Free(pool, call->sig);
    call->sig = nullptr;
}

void appendLetter(VEXA_DNI_CALL *call, QVChar letter)
{
    if (call->sig->text->ops->Append(call->sig->text, &letter, 1, kUtf32) != 0)
        qved_ljmp_gcb(call->gcb, kNoMemory);
}

// The next argument record, the array grown first when it is full; the
// letters are written once the record is filled.
VEXA_DNI_ARG *nextArg(VEXA_DNI_CALL *call, uint32_t type, uint32_t flags)
{
    // A new call has count and capacity 0, so its first append comes here with a null array.
    // Growing may move the array, so a record pointer from an earlier nextArg must not be used
    // afterwards.
    if (call->count == call->capacity) {
        QVPool *pool = callPool(call);
        int32_t cap = call->capacity + VEXA_DNI_GROWTH;
        void *grown = pool->ops->Realloc(pool, call->args, size_t(cap) * sizeof(VEXA_DNI_ARG), QVM_ZERO);
        if (grown == nullptr)
            qved_ljmp_gcb(call->gcb, kNoMemory);
        call->args = static_cast<VEXA_DNI_ARG *>(grown);
        call->capacity = cap;
    }
    VEXA_DNI_ARG *a = &call->args[call->count];
    a->type = type;
    // The flags are added to what the slot holds, so it must be 0 beforehand; qved_dni_clear has
    // to reset used slots for this.
    a->flags |= flags;
    return a;
}

void finishArg(VEXA_DNI_CALL *call, QVChar letter, bool array)
{
    // An array is one argument with two letters, so the count can be smaller than the number of
    // letters.
    call->count++;
    if (array)
        appendLetter(call, '[');
    appendLetter(call, letter);
}

// Keeps the caller's addresses, not the values, so they must stay valid while the record is in
// use. An in/out argument gets the same letter as a plain one; only the flags tell them apart.
void refArg(VEXA_DNI_CALL *call, uint32_t type, uint32_t flags, QVChar letter, int8_t *ind, void *value,
            int32_t count)
{
    VEXA_DNI_ARG *a = nextArg(call, type, flags);
    a->u.ref.ind = ind;
    a->u.ref.value = value;
    a->u.ref.count = count;
    finishArg(call, letter, flags & VEXA_DNI_ARRAY);
}

// Even a plain string is held by the address of its descriptor, which must therefore outlive the
// use of the record.
void stringArg(VEXA_DNI_CALL *call, uint32_t type, uint32_t flags, QVChar letter, void *desc, int32_t count)
{
    VEXA_DNI_ARG *a = nextArg(call, type, flags);
    a->u.str.desc = desc;
    // A plain string has no count and leaves the field as it was.
    if (flags != 0)
        a->u.str.count = count;
    finishArg(call, letter, flags & VEXA_DNI_ARRAY);
}

// The date, time and timestamp in/out and array appends take a reference
// block; an in/out one always counts 1.
void refBlockArg(VEXA_DNI_CALL *call, uint32_t type, uint32_t flags, QVChar letter, const VEXA_DNI_REF *b)
{
    // The block itself is only read here, but its ind and value pointers are kept.
    refArg(call, type, flags, letter, b->ind, b->value, flags == VEXA_DNI_INOUT ? 1 : b->count);
}

void tsValueArg(VEXA_DNI_CALL *call, uint32_t type, QVChar letter, const VEXA_DNI_TSVAL *b)
{
    // The whole block is copied, so the caller may reuse it at once.
    nextArg(call, type, 0)->u.ts = *b;
    finishArg(call, letter, false);
}

} // namespace

extern "C" {

VEXA_DNI_CALL *qved_dnicall(VEXAC_EXEC *gcb)
{
    VEXA_SCOPE *scope = qved_curscope(gcb);
    auto *call = static_cast<VEXA_DNI_CALL *>(allocOrUnwind(gcb, scope->pool, sizeof(VEXA_DNI_CALL)));
    call->gcb = gcb;
    call->scope = scope;
    call->sig = newSignature(gcb, scope);
    return call;
}

void qved_dni_clear(VEXA_DNI_CALL *call)
{
    // Only the signature is rebuilt; the argument array and its capacity stay for the next round.
    freeSignature(call);
    call->sig = newSignature(call->gcb, call->scope);
    call->flags = 0;
    // Slots past count were not used since the last clear, so resetting the used ones is enough.
    // The union keeps its old values until an append writes them.
    for (int32_t i = 0; i < call->count; i++) {
        call->args[i].type = 0;
        call->args[i].flags = 0;
    }
    call->count = 0;
}

void qved_dnifree(VEXA_DNI_CALL *call)
{
    if (call == nullptr)
        return;
    // Fetched before anything is freed, since the pool is found through the call; the call itself
    // goes last.
    QVPool *pool = callPool(call);
    freeSignature(call);
    pool->ops->Free(pool, call->args);
    pool->ops->Free(pool, call);
}

/* ---- eight-byte and int values ------------------------------------------- */

void qved_dni_double_arg(VEXA_DNI_CALL *call, double value, int8_t ind)
{
    VEXA_DNI_ARG *a = nextArg(call, VEXA_DNI_DOUBLE, 0);
    // Doubles and bigints share the member e, as f and j; the record's type says which was
    // written.
    a->u.e.ind = ind;
    a->u.e.value.f = value;
    finishArg(call, 'F', false);
}

void qved_dni_double_arg_inout(VEXA_DNI_CALL *call, double *value, int8_t *ind)
{
    refArg(call, VEXA_DNI_DOUBLE, VEXA_DNI_INOUT, 'F', ind, value, 1);
}

void qved_dni_double_arr_arg(VEXA_DNI_CALL *call, double *values, int8_t *inds, int count)
{
    // One record stands for the whole array, whatever its count, and the signature gets "[F".
    refArg(call, VEXA_DNI_DOUBLE, VEXA_DNI_ARRAY, 'F', inds, values, count);
}

void qved_dni_int_arg(VEXA_DNI_CALL *call, int32_t value, int8_t ind)
{
    VEXA_DNI_ARG *a = nextArg(call, VEXA_DNI_INT, 0);
    a->u.i.ind = ind;
    a->u.i.value = value;
    finishArg(call, 'I', false);
}

void qved_dni_int_arg_inout(VEXA_DNI_CALL *call, int32_t *value, int8_t *ind)
{
    refArg(call, VEXA_DNI_INT, VEXA_DNI_INOUT, 'I', ind, value, 1);
}

void qved_dni_int_arr_arg(VEXA_DNI_CALL *call, int32_t *values, int8_t *inds, int count)
{
    refArg(call, VEXA_DNI_INT, VEXA_DNI_ARRAY, 'I', inds, values, count);
}

void qved_dni_bigint_arg(VEXA_DNI_CALL *call, int64_t value, int8_t ind)
{
    VEXA_DNI_ARG *a = nextArg(call, VEXA_DNI_BIGINT, 0);
    a->u.e.ind = ind;
    a->u.e.value.j = value;
    finishArg(call, 'J', false);
}

void qved_dni_bigint_arg_inout(VEXA_DNI_CALL *call, int64_t *value, int8_t *ind)
{
    refArg(call, VEXA_DNI_BIGINT, VEXA_DNI_INOUT, 'J', ind, value, 1);
}

void qved_dni_bigint_arr_arg(VEXA_DNI_CALL *call, int64_t *values, int8_t *inds, int count)
{
    refArg(call, VEXA_DNI_BIGINT, VEXA_DNI_ARRAY, 'J', inds, values, count);
}

/* ---- character and binary ------------------------------------------------ */

void qved_dni_char_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s) { stringArg(call, VEXA_DNI_CHAR, 0, 'C', s, 0); }
void qved_dni_char_arg_inout(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s)
{
    // An in/out string counts as one element; the plain form passes 0, which stringArg does not
    // store.
    stringArg(call, VEXA_DNI_CHAR, VEXA_DNI_INOUT, 'C', s, 1);
}
void qved_dni_char_arr_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *array, int count)
{
    stringArg(call, VEXA_DNI_CHAR, VEXA_DNI_ARRAY, 'C', array, count);
}

void qved_dni_nchar_arg(VEXA_DNI_CALL *call, VEXAC_STRING *s) { stringArg(call, VEXA_DNI_NCHAR, 0, 'N', s, 0); }
void qved_dni_nchar_arg_inout(VEXA_DNI_CALL *call, VEXAC_STRING *s)
{
    stringArg(call, VEXA_DNI_NCHAR, VEXA_DNI_INOUT, 'N', s, 1);
}
void qved_dni_nchar_arr_arg(VEXA_DNI_CALL *call, VEXAC_STRING *array, int count)
{
    stringArg(call, VEXA_DNI_NCHAR, VEXA_DNI_ARRAY, 'N', array, count);
}

void qved_dni_binary_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s) { stringArg(call, VEXA_DNI_BINARY, 0, 'B', s, 0); }
void qved_dni_binary_arg_inout(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *s)
{
    stringArg(call, VEXA_DNI_BINARY, VEXA_DNI_INOUT, 'B', s, 1);
}
void qved_dni_binary_arr_arg(VEXA_DNI_CALL *call, VEXAC_CHARSTRING *array, int count)
{
    stringArg(call, VEXA_DNI_BINARY, VEXA_DNI_ARRAY, 'B', array, count);
}

/* ---- date, time and timestamp --------------------------------------------- */

void qved_dni_date_arg(VEXA_DNI_CALL *call, const VEXA_DNI_DATEVAL *block)
{
    // The date is copied into the record, unlike the in/out and array forms below, which keep
    // pointers to the caller's data.
    nextArg(call, VEXA_DNI_DATE, 0)->u.d = *block;
    finishArg(call, 'D', false);
}
void qved_dni_date_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_DATE, VEXA_DNI_INOUT, 'D', block);
}
void qved_dni_date_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_DATE, VEXA_DNI_ARRAY, 'D', block);
}

void qved_dni_time_arg(VEXA_DNI_CALL *call, const VEXA_DNI_TSVAL *block) { tsValueArg(call, VEXA_DNI_TIME, 'T', block); }
void qved_dni_time_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_TIME, VEXA_DNI_INOUT, 'T', block);
}
void qved_dni_time_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_TIME, VEXA_DNI_ARRAY, 'T', block);
}

void qved_dni_timestamp_arg(VEXA_DNI_CALL *call, const VEXA_DNI_TSVAL *block)
{
    // Time and timestamp values share one block type; only the type code and the letter, T or S,
    // separate them.
    tsValueArg(call, VEXA_DNI_TIMESTAMP, 'S', block);
}
void qved_dni_timestamp_arg_inout(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_TIMESTAMP, VEXA_DNI_INOUT, 'S', block);
}
void qved_dni_timestamp_arr_arg(VEXA_DNI_CALL *call, const VEXA_DNI_REF *block)
{
    refBlockArg(call, VEXA_DNI_TIMESTAMP, VEXA_DNI_ARRAY, 'S', block);
}

/* ---- package objects ------------------------------------------------------ */

void qved_dni_pkg_arg(VEXA_DNI_CALL *call, VEXAC_OBJ_EXEC *object)
{
    // A node is made even for a null object or one without a package program, its name left
    // zeroed, so the nth P of the signature always matches the nth node.
    auto *node = static_cast<VEXA_DNI_PKGNAME *>(allocOrUnwind(call->gcb, callPool(call), sizeof(VEXA_DNI_PKGNAME)));
    if (object && object->e && object->e->pkgprog)
        node->name = static_cast<VEXA_DNI_TABLE *>(object->e->pkgprog)->name;
    VEXA_DNI_SIG *sig = call->sig;
    // Nodes join at the end to keep argument order; the first becomes both first and last.
    if (sig->last)
        sig->last->next = node;
    else
        sig->first = node;
    sig->last = node;
    nextArg(call, VEXA_DNI_PACKAGE, 0)->u.obj = object;
    finishArg(call, 'P', false);
}

} // extern "C"
