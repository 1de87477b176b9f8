/*
 * dni_lookup.cpp - native code finds a method of a package program by its
 * name and the call's signature, and calls it.  A method is reached through
 * a small C function "__mw" written for it at its first lookup: the text
 * has the addresses of the method's parameter slots built in, so a call
 * copies the arguments into the slots and calls the wrapper, which reads
 * them in the method's own calling form.  The wrapper module lives as long
 * as the package program's instance.
 */
#include <cstring>
#include <string>

#include <qvkernel/runtime/qvcg.h>

#include "host/cg_link.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/host.h"
#include "host/text/qvtext.h"
#include "host/names/names.h"
#include "host/symbols/symbols.h"
#include "runtime/vexa_dni.h"

namespace {

// Native code resolves a method to an index and then calls it by that index. The lookup functions
// close the call's signature, scan the package's method table and, on a match that has no wrapper
// yet, have GenReturnCode compile one. The call functions pass the index to prepare, which copies
// the arguments into the entry's slots and finds the wrapper and the method, and then enter the
// wrapper through a function type that fits the result. Entries with a wrapper are chained from
// the instance's methodWrappers, which qved_dniReleaseWrappers walks to destroy the modules. A
// lookup has to succeed before the call, since prepare refuses an entry without a wrapper.
constexpr int32_t kUtf32 = 27;

VEXA_DNI_TABLE *tableOf(const VEXA_DNI_CALL *call)
{
    return call && call->gcb ? static_cast<VEXA_DNI_TABLE *>(call->gcb->pkgprog) : nullptr;
}

// Turns an open text such as "(IN" into "(IN)V". The flag on the call makes this happen once, so a
// repeated lookup with the same call compares the text already closed and does not append a second
// tail.
bool closeSignature(VEXA_DNI_CALL *call, char letter)
{
    if (call->flags & VEXA_DNI_CLOSED) return true;
    const QVChar tail[2] = {')', QVChar(uint8_t(letter))};
    if (call->sig->text->ops->Append(call->sig->text, tail, 2, kUtf32) != 0) return false;
    call->flags |= VEXA_DNI_CLOSED;
    return true;
}

// Walks both lists in step and stops at the end of the shorter one. It relies on the signature
// texts having been compared first: an entry has one node per 'P' parameter, and none for a 'P'
// result. A node without a name counts as a mismatch.
bool packagesAgree(const VEXA_DNI_TABLE *t, const VEXA_DNI_PKGNAME *a, const VEXA_DNI_PKGNAME *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (!a->name || !b->name || !qved_equalName(t->defaultCatalog, a->name, b->name)) return false;
    return true;
}

// Compares what the letters leave out. An int parameter passed by value and one passed by
// reference both give 'I', yet the wrapper reads their slots differently, so the flags must match
// too. A call may carry more arguments than the method has parameters; the extra ones are ignored.
bool formsAgree(const VEXA_DNI_CALL *call, const VEXA_DNI_METHOD &e)
{
    if (call->count < e.nparms) return false;
    const uint32_t forms = VEXA_DNI_ARRAY | VEXA_DNI_INOUT;
    for (int32_t i = 0; i < e.nparms; i++)
        if ((e.slots[i].flags & forms) != (call->args[i].flags & forms)) return false;
    return true;
}

// Returns the index of the matching entry, or -1 when nothing matches, the argument forms differ
// or the wrapper cannot be built.
int lookup(VEXA_DNI_CALL *call, const QVChar *name, char letter)
{
    VEXA_DNI_TABLE *t = tableOf(call);
    if (!t || !name || !closeSignature(call, letter)) return -1;
    if (t->nmethods <= 0 || !t->entries) return -1;
    int64_t nlen = 0;
    while (name[nlen]) nlen++;
    const QVString *sig = call->sig->text;
    for (int32_t i = 0; i < t->nmethods; i++) {
        VEXA_DNI_METHOD &e = t->entries[i];
        if (!e.name || !qvzseqn(e.name->text, e.name->length, name, nlen)) continue;
        if (!qvzseqn(e.sig.text->text, e.sig.text->length, sig->text, sig->length)) continue;
        if (!packagesAgree(t, call->sig->first, e.sig.first)) continue;
        // Name, letters and package names have matched by now, so a difference in forms ends the
        // search instead of trying further entries.
        if (!formsAgree(call, e)) return -1;
        // Only the first successful lookup pays for a compile. After a failed one the wrapper
        // stays null, so the next lookup tries again.
        if (!e.wrapper && GenReturnCode(t, i) != 0) return -1;
        return i;
    }
    return -1;
}

// ---- the wrapper's text ------------------------------------------------------

const char *cReturnType(uint32_t t)
{
    // Strings, binaries and dates come back through a pointer argument, so their C functions
    // return void. Null marks a type no wrapper can return, and GenReturnCode then gives up before
    // it opens a session.
    switch (t) {
    case VEXA_TypeInt: return "int32_t";
    case VEXA_TypeBigInt: return "int64_t";
    case VEXA_TypeDouble: return "double";
    case VEXA_TypeObj: return "struct VEXAC_OBJ_EXEC *";
    case VEXA_TypeString: case VEXA_TypeNone: case VEXA_TypeDate: case VEXA_TypeTime:
    case VEXA_TypeTimeStamp: case VEXA_TypeBinary: return "void";
    default: return nullptr;
    }
}

// These three tests choose the wrapper's shape: numbers are returned by value with a separate null
// indicator, dates are written through a result pointer with an indicator, and objects are
// returned by value without one.
bool numberResult(uint32_t t) { return t == VEXA_TypeInt || t == VEXA_TypeBigInt || t == VEXA_TypeDouble; }
bool dateResult(uint32_t t) { return t == VEXA_TypeDate || t == VEXA_TypeTime || t == VEXA_TypeTimeStamp; }
bool valueReturned(uint32_t t) { return numberResult(t) || t == VEXA_TypeObj; }

// Collects the wrapper's source in the session. The first failure clears ok, and every later add
// is skipped, so the text builders need no checks of their own and GenReturnCode tests ok once at
// the end.
struct Text {
    QVCGSession *s;
    bool ok = true;
    void add(const char *text, int32_t flag = QVCG_TEXT_LINE)
    {
        ok = ok && s->ops->AddText(s, flag, text, -1) == 0;
    }
    // Each %P of the piece prints one of the addresses, in order.
    void addr(const char *fmt, const void *a, const void *b = nullptr, const void *c = nullptr)
    {
        ok = ok && s->ops->AddFormattedText(s, QVCG_TEXT_LINE, fmt, a, b, c) == 0;
    }
};

// Writes the C expressions that load one parameter from its slot. The slot's address is printed
// into the text but its content is read when the wrapper runs, so the slots must keep their place
// for as long as the wrapper is used. A by-value int gives "*(int32_t *)A, (int8_t *)B", the value
// and the address of its indicator; an array of doubles gives three arguments, the data pointer,
// the indicator pointer and the count.
void slotText(Text &t, const VEXA_DNI_ARG &slot)
{
    bool array = slot.flags & VEXA_DNI_ARRAY, ref = slot.flags & VEXA_DNI_INOUT;
    const char *scalar = nullptr;
    switch (slot.type) {
    case VEXA_TypeInt: scalar = "int32_t"; break;
    case VEXA_TypeBigInt: scalar = "int64_t"; break;
    case VEXA_TypeDouble: scalar = "double"; break;
    default: break;
    }
    // By-value int has a branch of its own because it sits in u.i, while bigint and double share
    // u.e.
    if (scalar) {
        std::string s(scalar);
        if (array)
            t.addr(("*(" + s + " **)%P, *(int8_t **)%P, *(int *)%P").c_str(), &slot.u.ref.value, &slot.u.ref.ind,
                   &slot.u.ref.count);
        else if (ref)
            t.addr(("*(" + s + " **)%P, *(int8_t **)%P").c_str(), &slot.u.ref.value, &slot.u.ref.ind);
        else if (slot.type == VEXA_TypeInt)
            t.addr("*(int32_t *)%P, (int8_t *)%P", &slot.u.i.value, &slot.u.i.ind);
        else
            t.addr(("*(" + s + " *)%P, (int8_t *)%P").c_str(), &slot.u.e.value, &slot.u.e.ind);
        return;
    }
    // String types pass only their descriptor pointer, with no indicator, so by-value and in/out
    // parameters get the same text. Arrays add the count.
    switch (slot.type) {
    case VEXA_TypeCharString: case VEXA_TypeBinary: case VEXA_TypeString: {
        const char *d = slot.type == VEXA_TypeString ? "*(struct VEXAC_STRING **)%P"
                                                      : "*(struct VEXAC_CHARSTRING **)%P";
        if (array)
            t.addr((std::string(d) + ", *(int *)%P").c_str(), &slot.u.str.desc, &slot.u.str.count);
        else
            t.addr(d, &slot.u.str.desc);
        break;
    }
    case VEXA_TypeObj: t.addr("*(struct VEXAC_OBJ_EXEC **)%P", &slot.u.obj); break;
    case VEXA_TypeDate: case VEXA_TypeTime: case VEXA_TypeTimeStamp: {
        // Time and timestamp share one struct. By value, the method gets the address of the struct
        // inside the slot, not a copy of it.
        std::string st = slot.type == VEXA_TypeDate ? "struct tagQVTS_DATE_STRUCT" : "struct tagQVTS_TIMESTAMP_STRUCT";
        if (array)
            t.addr(("*(" + st + " **)%P,*(int8_t **)%P, *(int *)%P").c_str(), &slot.u.ref.value, &slot.u.ref.ind,
                   &slot.u.ref.count);
        else if (ref)
            t.addr(("*(" + st + " **)%P,*(int8_t **)%P").c_str(), &slot.u.ref.value, &slot.u.ref.ind);
        else if (slot.type == VEXA_TypeDate)
            t.addr(("(" + st + " *)%P,(int8_t *)%P").c_str(), &slot.u.d.value, &slot.u.d.ind);
        else
            t.addr(("(" + st + " *)%P,(int8_t *)%P").c_str(), &slot.u.ts.value, &slot.u.ts.ind);
        break;
    }
    default: break; // no text; the separator stays
    }
}

// For an int method with one by-value int parameter the body becomes "int32_t ret; ret =
// (*(__ff))(__gcb, __retind, *(int32_t *)A, (int8_t *)B); return ret;". The result arguments come
// before the parameters, so the package module's functions must take them in that order.
void wrapperText(Text &t, const VEXA_DNI_METHOD &e, const char *ret)
{
    uint32_t rt = e.rettype;
    // The open parameter list lets one typedef serve methods of every shape. Structs appear only
    // behind pointers, so the text needs no definitions for them.
    t.add("typedef ", QVCG_TEXT_FRAGMENT);
    t.add(ret, QVCG_TEXT_FRAGMENT);
    t.add(" (*__f)(void *, ...);\n");
    t.add(ret, QVCG_TEXT_FRAGMENT);
    // These four heads must stay in step with the function types the qved_dni_call functions cast
    // the wrapper to; a change on one side alone would pass arguments in the wrong places.
    if (numberResult(rt)) t.add(" __mw(void *__gcb, __f __ff, int8_t * __retind)\n");
    else if (dateResult(rt)) t.add(" __mw(void *__gcb, __f __ff, void * __ret, int8_t * __retind)\n");
    else if (rt == VEXA_TypeNone) t.add(" __mw(void *__gcb, __f __ff)\n");
    else t.add(" __mw(void *__gcb, __f __ff, void *__ret)\n");
    t.add("{\n");
    if (valueReturned(rt)) {
        t.add(ret, QVCG_TEXT_FRAGMENT);
        t.add(" ret;\n");
        t.add("ret = (*(__ff))(__gcb");
    } else {
        t.add("(*(__ff))(__gcb");
    }
    if (numberResult(rt)) t.add(", __retind");
    else if (dateResult(rt)) t.add(", __ret, __retind");
    else if (rt != VEXA_TypeNone) t.add(", __ret");
    if (e.nparms > 0) {
        t.add(", ");
        for (int32_t i = 0; i < e.nparms; i++) {
            if (i) t.add(",");
            slotText(t, e.slots[i]);
        }
    }
    t.add(");\n");
    if (valueReturned(rt)) t.add("return ret;\n");
    t.add("}\n");
}

// The wrapper's text goes to a file only when the instance dumps its
// units: "mw_code" in its report folder, made new, never through a link.
QVFile *openDump(VEXA_INT *v)
{
    if (!qved_pfTest(v, VEXA_PF_CDUMP) || !Exported_QVHandle || !Exported_QVHandle->FileOpen) return nullptr;
    // A folder of "out" gives "out/mw_code", and "out/" gives the same; without a folder the name
    // is relative to the current directory.
    std::string path = v->vosktdir && v->vosktdir[0] ? std::string(v->vosktdir) : std::string();
    if (!path.empty() && path.back() != '/') path += '/';
    path += "mw_code";
    QVFileAttrs attrs = {path.c_str(), path.size(), 3, 0, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

// ---- calls -----------------------------------------------------------------------

bool copyable(uint32_t t)
{
    // Slots of other types keep what they held, and slotText writes no argument for them.
    switch (t) {
    case VEXA_TypeInt: case VEXA_TypeBigInt: case VEXA_TypeDouble: case VEXA_TypeCharString:
    case VEXA_TypeString: case VEXA_TypeBinary: case VEXA_TypeObj: case VEXA_TypeDate: case VEXA_TypeTime:
    case VEXA_TypeTimeStamp: return true;
    default: return false;
    }
}

// The entry, its wrapper and method functions when the call may be made.
struct Prepared {
    VEXA_DNI_METHOD *e = nullptr;
    void *mw = nullptr, *method = nullptr;
};

// Checks that the index can be called in this way and loads the arguments. On any failure e stays
// null, which the callers turn into -1. The slots belong to the method and not to the call, so the
// next call of the same method overwrites them.
Prepared prepare(VEXA_DNI_CALL *call, int index, uint32_t rettype)
{
    Prepared p;
    VEXA_DNI_TABLE *t = tableOf(call);
    if (!t || index < 0 || index >= t->nmethods || !t->entries) return p;
    VEXA_DNI_METHOD &e = t->entries[index];
    // The result type is compared because the caller is about to cast the wrapper to a type that
    // depends on it. An index from the int lookup given to the double call is refused here.
    if (e.rettype != rettype || !e.wrapper || call->count < e.nparms) return p;
    auto *wm = static_cast<QVCGModule *>(e.wrapper);
    auto *pm = static_cast<QVCGModule *>(t->module);
    void *mw = wm->ops->FindFunction(wm, "__mw");
    void *method = pm && e.cname ? pm->ops->FindFunction(pm, e.cname) : nullptr;
    // Both functions must be found before any slot is written, so a refused call leaves the slots
    // as they were.
    if (!mw || !method) return p;
    // The forms fit: the lookup that gave the index compared them.
    for (int32_t i = 0; i < e.nparms; i++)
        if (copyable(e.slots[i].type)) e.slots[i].u = call->args[i].u;
    p.e = &e;
    p.mw = mw;
    p.method = method;
    return p;
}

// Copies the bits of a data pointer into a function pointer, which C++ does not promise to allow
// as a plain cast. Fn must be a pointer type of the same size as void *.
template <typename Fn> Fn as(void *p)
{
    Fn f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

using Method = void (*)();

} // namespace

extern "C" {

// Compiles the wrapper for one entry and stores it there, returning 0, or -1 with the entry
// unchanged. The index must be in range and the entry must have no wrapper yet, because a second
// run would link the same entry into the chain again; lookup ensures both.
int GenReturnCode(VEXA_DNI_TABLE *table, int index)
{
    VEXA_DNI_METHOD &e = table->entries[index];
    const char *ret = cReturnType(e.rettype);
    VEXA_INT *v = table->vexa;
    if (!ret || !v) return -1;
    QVCGSession *s = qved_cgSessionCreate(v->qvcgExt);
    if (!s) return -1;
    s->ops->SetOption(s, 49, 1, 0.0);
    s->ops->SetOption(s, QVCG_OPT_DEBUG, 3, 0.0);
    Text t{s};
    wrapperText(t, e, ret);
    QVFile *dump = t.ok ? openDump(v) : nullptr;
    // The module's name is an identifier: the code generator names files by it.
    QVCGModule *m = t.ok ? s->ops->Compile(s, dump, "Method_Call") : nullptr;
    // The dump is closed whether or not the compile succeeded.
    if (dump) {
        dump->ops->Close(dump);
        dump->ops->Destroy(dump);
    }
    if (!m) {
        s->ops->Destroy(s);
        return -1;
    }
    // The entry itself is the chain's link, so registering it cannot fail, but the entries must
    // stay in memory until qved_dniReleaseWrappers has run.
    e.wrapper = m;
    e.next = v->methodWrappers;
    v->methodWrappers = &e;
    s->ops->Destroy(s);
    return 0;
}

// Destroys the modules but not the entries. Clearing each wrapper makes prepare refuse old indexes
// from then on.
void qved_dniReleaseWrappers(VEXA_INT *v)
{
    for (VEXA_DNI_METHOD *e = v->methodWrappers; e; e = e->next) {
        auto *m = static_cast<QVCGModule *>(e->wrapper);
        if (m) m->ops->Destroy(m);
        e->wrapper = nullptr;
    }
    v->methodWrappers = nullptr;
}

// The letter is the result type's code and must equal the one letterOf puts at the end of an
// entry's signature; note 'F' for double and 'J' for bigint.
int qved_dni_get_void_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'V'); }
int qved_dni_get_double_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'F'); }
int qved_dni_get_int_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'I'); }
int qved_dni_get_bigint_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'J'); }
int qved_dni_get_package_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'P'); }
int qved_dni_get_nchar_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'N'); }
int qved_dni_get_binary_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'B'); }
int qved_dni_get_date_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'D'); }
int qved_dni_get_time_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'T'); }
int qved_dni_get_timestamp_method(VEXA_DNI_CALL *call, const QVChar *name) { return lookup(call, name, 'S'); }

int qved_dni_call_void_method(VEXA_DNI_CALL *call, int index)
{
    Prepared p = prepare(call, index, VEXA_TypeNone);
    if (!p.e) return -1;
    as<void (*)(void *, void *)>(p.mw)(call->gcb, p.method);
    return 0;
}

// The value comes back through the wrapper's return, while retind goes straight to the method. On
// -1 neither is touched.
int qved_dni_call_double_method(VEXA_DNI_CALL *call, int index, double *result, int8_t *retind)
{
    Prepared p = prepare(call, index, VEXA_TypeDouble);
    if (!p.e) return -1;
    *result = as<double (*)(void *, void *, int8_t *)>(p.mw)(call->gcb, p.method, retind);
    return 0;
}

int qved_dni_call_int_method(VEXA_DNI_CALL *call, int index, int32_t *result, int8_t *retind)
{
    Prepared p = prepare(call, index, VEXA_TypeInt);
    if (!p.e) return -1;
    *result = as<int32_t (*)(void *, void *, int8_t *)>(p.mw)(call->gcb, p.method, retind);
    return 0;
}

int qved_dni_call_bigint_method(VEXA_DNI_CALL *call, int index, int64_t *result, int8_t *retind)
{
    Prepared p = prepare(call, index, VEXA_TypeBigInt);
    if (!p.e) return -1;
    *result = as<int64_t (*)(void *, void *, int8_t *)>(p.mw)(call->gcb, p.method, retind);
    return 0;
}

// The object pointer already in *result is handed to the method and then replaced by the one
// returned, so the caller must set *result before the call.
int qved_dni_call_package_method(VEXA_DNI_CALL *call, int index, VEXAC_OBJ_EXEC **result)
{
    Prepared p = prepare(call, index, VEXA_TypeObj);
    if (!p.e) return -1;
    *result = as<VEXAC_OBJ_EXEC *(*)(void *, void *, void *)>(p.mw)(call->gcb, p.method, *result);
    return 0;
}

// The method fills the caller's descriptor directly, so nothing is copied afterwards.
int qved_dni_call_nchar_method(VEXA_DNI_CALL *call, int index, VEXAC_STRING *result)
{
    Prepared p = prepare(call, index, VEXA_TypeString);
    if (!p.e) return -1;
    as<void (*)(void *, void *, void *)>(p.mw)(call->gcb, p.method, result);
    return 0;
}

int qved_dni_call_binary_method(VEXA_DNI_CALL *call, int index, VEXAC_CHARSTRING *result)
{
    Prepared p = prepare(call, index, VEXA_TypeBinary);
    if (!p.e) return -1;
    as<void (*)(void *, void *, void *)>(p.mw)(call->gcb, p.method, result);
    return 0;
}

namespace {
// Shared by the three date kinds, whose wrappers have the same head; only the type that prepare
// checks differs.
int callDated(VEXA_DNI_CALL *call, int index, uint32_t type, void *result, int8_t *retind)
{
    Prepared p = prepare(call, index, type);
    if (!p.e) return -1;
    as<void (*)(void *, void *, void *, int8_t *)>(p.mw)(call->gcb, p.method, result, retind);
    return 0;
}
} // namespace

int qved_dni_call_date_method(VEXA_DNI_CALL *call, int index, QVTS_DATE_STRUCT *result, int8_t *retind)
{
    return callDated(call, index, VEXA_TypeDate, result, retind);
}

int qved_dni_call_time_method(VEXA_DNI_CALL *call, int index, QVTS_TIMESTAMP_STRUCT *result, int8_t *retind)
{
    return callDated(call, index, VEXA_TypeTime, result, retind);
}

int qved_dni_call_timestamp_method(VEXA_DNI_CALL *call, int index, QVTS_TIMESTAMP_STRUCT *result, int8_t *retind)
{
    return callDated(call, index, VEXA_TypeTimeStamp, result, retind);
}

} // extern "C"
