// The arguments of a thread program: the parent stores each value in the
// argument slot of every thread record of the set, then releases the
// waiting threads; each thread reads its own slots into its parameters.
// The parent writes every slot before it posts the arguments events, and
// a thread reads them only after its event: no lock guards the slots.
#include "runtime/threads/thread_set.h"

#include <cstring>

#include "core/vexa_int.h"
#include "core/program_records.h"
#include "host/names/names.h"
#include "values/convert/convert.h"
#include "values/strings/string_runtime.h"

namespace {

constexpr QVTSLEN kMaxLen = 0x7fffffff;

VEXA_THREADSET *setOf(void *set) { return static_cast<VEXA_THREADSET *>(set); }

int32_t records(const VEXA_THREADSET *set) { return set->n > 0 ? set->n : 1; }

// Slot i of every thread record that has one, with its type set.
template <class Store> void eachSlot(void *setp, int32_t i, uint32_t type, Store store)
{
    VEXA_THREADSET *set = setOf(setp);
    if (!set || i < 0)
        return;
    for (int32_t t = 0; t < records(set); t++) {
        VEXA_THREAD *r = &set->records[t];
        if (r->nargs < 1 || i >= r->nargs || !r->args)
            continue;
        VEXA_THREADARG &a = r->args[i];
        a.type = type;
        store(a);
    }
}

// A slot's string descriptor of the parent instance, longest possible,
// growing from the instance's pool.
template <class D> void ready(D &d, VEXA_INT *v, int cei)
{
    if (d.pool)
        return;
    d.maxlen = kMaxLen;
    d.pool = v && v->pool ? v->pool : nullptr;
    d.vexa = v;
    d.cei = cei;
}

// The type of parameter i of the thread program a thread runs.
uint32_t parmType(const VEXA_THREAD *r, int32_t i)
{
    auto *p = r->set ? static_cast<const VexaLoadedProgram *>(r->set->program) : nullptr;
    auto *t = p && p->child ? static_cast<const VexaThreadParmTable *>(p->child->threadParmTable) : nullptr;
    return t && uint32_t(i) < t->count ? t->types[i] : 0;
}

// A number of one kind into a parameter of another.
void storeNumber(void *target, uint32_t type, double d, int64_t n, bool exact)
{
    switch (type) {
    case VEXA_TypeTinyInt: { int8_t v = int8_t(exact ? n : int64_t(d)); std::memcpy(target, &v, 1); break; }
    case VEXA_TypeSmallInt: { int16_t v = int16_t(exact ? n : int64_t(d)); std::memcpy(target, &v, 2); break; }
    case VEXA_TypeInt: { int32_t v = int32_t(exact ? n : int64_t(d)); std::memcpy(target, &v, 4); break; }
    case VEXA_TypeBigInt: { int64_t v = exact ? n : int64_t(d); std::memcpy(target, &v, 8); break; }
    case VEXA_TypeReal: { float v = float(exact ? double(n) : d); std::memcpy(target, &v, 4); break; }
    default: { double v = exact ? double(n) : d; std::memcpy(target, &v, 8); break; }
    }
}

void padChars(VEXAC_STRING *t)
{
    if (t->pool || t->curlen < 0 || !t->s)
        return;
    for (QVTSLEN k = t->curlen; k < t->maxlen; k++)
        t->s[k] = QVChar(' ');
    t->curlen = t->maxlen;
}

} // namespace

extern "C" {

void qved_threadSetArgInt(void *set, int32_t i, int32_t value, int8_t ind)
{
    eachSlot(set, i, VEXA_TARG_INT, [&](VEXA_THREADARG &a) { a.u.i.value = value; a.u.i.ind = ind; });
}

void qved_threadSetArgBigInt(void *set, int32_t i, int64_t value, int8_t ind)
{
    eachSlot(set, i, VEXA_TARG_BIGINT, [&](VEXA_THREADARG &a) { a.u.bi.value = value; a.u.bi.ind = ind; });
}

void qved_threadSetArgDouble(void *set, int32_t i, double value, int8_t ind)
{
    eachSlot(set, i, VEXA_TARG_DOUBLE, [&](VEXA_THREADARG &a) { a.u.d.value = value; a.u.d.ind = ind; });
}

void qved_threadSetArgDate(void *set, int32_t i, QVTS_DATE_STRUCT *value, int8_t ind)
{
    eachSlot(set, i, VEXA_TARG_DATE, [&](VEXA_THREADARG &a) {
        if (value)
            a.u.date.value = *value;
        a.u.date.ind = ind;
    });
}

static void storeTime(void *set, int32_t i, uint32_t type, QVTS_TIMESTAMP_STRUCT *value, int8_t ind)
{
    eachSlot(set, i, type, [&](VEXA_THREADARG &a) {
        if (value)
            a.u.ts.value = *value;
        a.u.ts.ind = ind;
    });
}

void qved_threadSetArgTime(void *set, int32_t i, QVTS_TIMESTAMP_STRUCT *value, int8_t ind)
{
    storeTime(set, i, VEXA_TARG_TIME, value, ind);
}

void qved_threadSetArgTimeStamp(void *set, int32_t i, QVTS_TIMESTAMP_STRUCT *value, int8_t ind)
{
    storeTime(set, i, VEXA_TARG_TIMESTAMP, value, ind);
}

void qved_threadSetArgString(void *set, int32_t i, VEXAC_STRING *value)
{
    VEXA_INT *v = setOf(set) ? setOf(set)->vexa : nullptr;
    eachSlot(set, i, VEXA_TARG_NCHAR, [&](VEXA_THREADARG &a) {
        ready(a.u.s, v, 27);
        if (value)
            qved_strmov(value, &a.u.s);
    });
}

void qved_threadSetArgBinary(void *set, int32_t i, VEXAC_CHARSTRING *value)
{
    VEXA_INT *v = setOf(set) ? setOf(set)->vexa : nullptr;
    eachSlot(set, i, VEXA_TARG_BINARY, [&](VEXA_THREADARG &a) {
        ready(a.u.cs, v, 0);
        if (value)
            qved_bstrmov(value, &a.u.cs);
    });
}

void qved_threadSetArgCharString(VEXAC_EXEC *gcb, void *set, int32_t i, VEXAC_CHARSTRING *value)
{
    VEXA_INT *v = setOf(set) ? setOf(set)->vexa : nullptr;
    eachSlot(set, i, VEXA_TARG_CHAR, [&](VEXA_THREADARG &a) {
        ready(a.u.cs, v, value ? int(value->cei) : 0);
        if (value)
            qved_cstrmov(gcb, v, value, &a.u.cs);
    });
}

void qved_threadSetArgFlag(void *setp)
{
    VEXA_THREADSET *set = setOf(setp);
    if (!set)
        return;
    // Raised again: a setparms after the threads took their arguments
    // (generated code raises it once otherwise).  Its arguments are not
    // passed; the message goes under the parent's running line.
    if (set->flags & VEXA_TSET_ARGS_PASSED) {
        if (set->vexa)
            qvedOutputErr(set->vexa, VEXA_MSG_ARGS_LATE);
        return;
    }
    set->flags |= VEXA_TSET_ARGS_PASSED;
    for (int32_t t = 0; t < records(set); t++)
        if (QVEvent *ev = set->records[t].argsEvent)
            ev->ops->Post(ev);
}

int qved_threadArgsPassed(void *set) { return setOf(set) && (setOf(set)->flags & VEXA_TSET_ARGS_PASSED) ? 1 : 0; }

void qved_threadArgsWait(VEXAC_EXEC *gcb)
{
    VEXA_THREAD *r = gcb ? gcb->thread : nullptr;
    if (!r || r->nargs < 1 || !r->argsEvent)
        return;
    QVEvent *ev = r->argsEvent;
    int32_t which = 0;
    // The thread's own task: a stop request ends the wait too.
    QVTask *task = Exported_QVHandle->CurrentTask();
    task->ops->Wait(task, 1, &ev, &which, QVWAIT_ANY, QVWAIT_INFINITE);
}

void qved_threadSetParm(VEXAC_EXEC *gcb, int32_t i, void *target, void *indTarget)
{
    VEXA_THREAD *r = gcb ? gcb->thread : nullptr;
    if (!r || !r->args || i < 0 || i >= r->nargs || !target)
        return;
    VEXA_THREADARG &a = r->args[i];
    auto *ind = static_cast<int8_t *>(indTarget);
    VEXA_INT *parent = r->set ? r->set->vexa : nullptr;
    const uint32_t type = parmType(r, i);
    const bool nchar = type == VEXA_TypeString || type == VEXA_TypeStringVar;
    switch (a.type) {
    case VEXA_TARG_INT:
        storeNumber(target, type, 0, a.u.i.value, true);
        if (ind) *ind = a.u.i.ind;
        break;
    case VEXA_TARG_BIGINT:
        storeNumber(target, type, 0, a.u.bi.value, true);
        if (ind) *ind = a.u.bi.ind;
        break;
    case VEXA_TARG_DOUBLE:
        storeNumber(target, type, a.u.d.value, 0, false);
        if (ind) *ind = a.u.d.ind;
        break;
    case VEXA_TARG_CHAR:
        if (nchar) {
            qved_cstrtostr(gcb, parent, &a.u.cs, static_cast<VEXAC_STRING *>(target));
            padChars(static_cast<VEXAC_STRING *>(target));
        } else {
            qved_cstrmov(gcb, parent, &a.u.cs, static_cast<VEXAC_CHARSTRING *>(target));
        }
        break;
    case VEXA_TARG_NCHAR:
        if (type == VEXA_TypeCharString || type == VEXA_TypeCharStringVar)
            qved_strtocstr(gcb, parent, &a.u.s, static_cast<VEXAC_CHARSTRING *>(target));
        else
            qved_strmov(&a.u.s, static_cast<VEXAC_STRING *>(target));
        break;
    case VEXA_TARG_BINARY:
        qved_bstrmov(&a.u.cs, static_cast<VEXAC_CHARSTRING *>(target));
        break;
    case VEXA_TARG_DATE:
        qved_datemov(&a.u.date.value, a.u.date.ind, static_cast<QVTS_DATE_STRUCT *>(target), ind);
        break;
    case VEXA_TARG_TIME:
    case VEXA_TARG_TIMESTAMP:
        qved_timemov(&a.u.ts.value, a.u.ts.ind, static_cast<QVTS_TIMESTAMP_STRUCT *>(target), ind);
        break;
    default:
        break;
    }
}

} // extern "C"
