/*
 * plix_dispatch.cpp - generated calls of plix functions: the arguments
 * into the function's value slots (null indicators into missing values,
 * character values into the instance encoding), the run, the result, and
 * for a function without result the by-reference arguments written back.
 *
 * The per-call buffers of array arguments and of a character result live
 * in a scratch list released when the call ends, so a call per row does
 * not grow memory with the rows.
 */
#include "runtime/plix_dispatch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/runtime/vorlex.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/host.h"
#include "values/strings/string_runtime.h"

namespace {

constexpr QVStatus kNoMemory = 0x817ff30au;
constexpr QVTSLEN kMaxScalar = 32767;
constexpr QVTSLEN kMaxElement = 65535;
constexpr QVTSLEN kMaxCharBytes = 4; // the most bytes one character takes
constexpr int8_t kPresent = 8;

// One block of the scratch list, its bytes after the header.
struct ScratchBlock {
    ScratchBlock *next;
    double align;
};

struct Scratch {
    QVPool *pool;
    ScratchBlock *first;
};

void release(Scratch &s)
{
    while (s.first) {
        ScratchBlock *next = s.first->next;
        s.pool->ops->Free(s.pool, s.first);
        s.first = next;
    }
}

[[noreturn]] void unwind(const VexaPlixCall *call, Scratch &s, QVStatus report, QVStatus status)
{
    release(s);
    qvedOutputErr(call->vexa, report);
    qved_ljmp_gcb(call->gcb, status);
    for (;;) {
    }
}

// A character value longer than the function's slots hold is refused at
// the call, before the function runs, rather than cut behind the caller.
[[noreturn]] void tooLong(const VexaPlixCall *call, Scratch &s, QVTSLEN limit)
{
    release(s);
    qvedOutputErr(call->vexa, VEXA_MSG_PLIX_ARG_TOO_LONG, call->line, (int)limit);
    qved_ljmp_gcb(call->gcb, VEXA_MSG_UNWIND);
    for (;;) {
    }
}

void *scratch(const VexaPlixCall *call, Scratch &s, size_t bytes)
{
    auto *b = static_cast<ScratchBlock *>(
        s.pool->ops->Alloc(s.pool, offsetof(ScratchBlock, align) + (bytes ? bytes : 1), QVM_ZERO));
    if (!b) unwind(call, s, QV_NOMEM, kNoMemory);
    b->next = s.first;
    s.first = b;
    return &b->align;
}

bool scalarKind(char k) { return k == 'v' || k == 'l' || k == 't'; }

// Parameter i's descriptor; false when the program gives none.
bool descriptor(VorlexCompiler *vc, VorlexFunction *fn, int32_t i, VorlexParmDesc &d)
{
    std::memset(&d, 0, sizeof d);
    return vc->ops->ParmDescriptor(vc, fn, i, &d) == 0;
}

// A CHAR descriptor over bytes of the instance encoding.
VEXAC_CHARSTRING over(const VexaPlixCall *call, void *data, QVTSLEN curlen, QVTSLEN maxlen)
{
    VEXAC_CHARSTRING d;
    std::memset(&d, 0, sizeof d);
    d.curlen = curlen;
    d.maxlen = maxlen;
    d.alloclen = maxlen;
    d.s = static_cast<char *>(data);
    d.pool = call->vexa->pool; // varying: a move is not blank-padded
    d.cei = call->vexa->cei;
    d.vexa = call->vexa;
    d.gcb = call->gcb;
    return d;
}

void numberIn(double *slot, double value, const int8_t *ind)
{
    *slot = ind && *ind < 0 ? qved_ind2dblmiss(*ind) : value;
}

void characterIn(const VexaPlixCall *call, Scratch &s, X_STRING *slot, const VEXAC_CHARSTRING *arg, bool byref)
{
    VEXA_INT *v = call->vexa;
    // A null value reaches the function as one blank of length 0.
    if (!arg || arg->curlen < 0) {
        if (slot->maxlen < 1) {
            void *p = v->pool->ops->Realloc(v->pool, slot->data, 1, 0);
            if (!p) unwind(call, s, QV_NOMEM, kNoMemory);
            slot->data = p;
            slot->maxlen = 1;
        }
        static_cast<char *>(slot->data)[0] = ' ';
        slot->curlen = 0;
        if (byref && arg && arg->maxlen > slot->maxlen) {
            QVTSLEN room = arg->maxlen < kMaxScalar ? arg->maxlen : kMaxScalar;
            void *p = v->pool->ops->Realloc(v->pool, slot->data, size_t(room), 0);
            if (!p) unwind(call, s, QV_NOMEM, kNoMemory);
            slot->data = p;
            slot->maxlen = static_cast<unsigned short>(room);
        }
        return;
    }
    QVNls *nls = v->nls;
    bool differ = nls && nls->ops->NeedsTranscoding(nls, arg->cei, v->cei, 0) != 0;
    if (arg->curlen > kMaxScalar) tooLong(call, s, kMaxScalar);
    // A reference keeps room for what the function may write, up to what
    // its slot can hold.
    QVTSLEN target = byref ? arg->maxlen : arg->curlen;
    if (target > kMaxScalar) target = kMaxScalar;
    // A transcoded value is moved into room for a little more than the
    // slot holds (the byte estimate is only a bound), so that a value cut
    // at a character boundary is still seen to be too long.
    QVTSLEN room = target;
    if (differ) {
        size_t estimate = 0;
        if (nls->ops->ByteEstimate(nls, arg->cei, arg->s, size_t(arg->curlen), v->cei, &estimate) != 0)
            unwind(call, s, VEXA_MSG_TRANSCODE_FAILED, VEXA_MSG_TRANSCODE_FAILED);
        room = QVTSLEN(estimate) < kMaxScalar ? QVTSLEN(estimate) : kMaxScalar + kMaxCharBytes;
        target = room < kMaxScalar ? room : kMaxScalar;
        if (byref && arg->maxlen > target) target = arg->maxlen < kMaxScalar ? arg->maxlen : kMaxScalar;
        if (room < target) room = target;
    }
    if (slot->maxlen < room || (byref && differ && slot->maxlen != room)) {
        void *p = v->pool->ops->Realloc(v->pool, slot->data, size_t(room ? room : 1), 0x40000000u);
        if (!p) unwind(call, s, QV_NOMEM, kNoMemory);
        slot->data = p;
        slot->maxlen = static_cast<unsigned short>(room);
    }
    VEXAC_CHARSTRING d = over(call, slot->data, 0, slot->maxlen);
    VEXAC_CHARSTRING src = *arg;
    qved_cstrmov(call->gcb, v, &src, &d);
    if (d.curlen > kMaxScalar) tooLong(call, s, kMaxScalar);
    slot->maxlen = static_cast<unsigned short>(target > d.curlen ? target : d.curlen);
    slot->curlen = static_cast<unsigned short>(d.curlen < 0 ? 0 : d.curlen);
}

void numberArray(const VexaPlixCall *call, Scratch &s, void *slot, const double *values, const int8_t *inds,
                 int count)
{
    auto *vc = static_cast<VexaPlixProgram *>(call->program)->vc;
    int n = count > 0 ? count : 0;
    auto *elems = static_cast<double *>(scratch(call, s, sizeof(double) * size_t(n)));
    for (int i = 0; i < n; i++) elems[i] = inds && inds[i] < 0 ? qved_ind2dblmiss(inds[i]) : values[i];
    int32_t word = 0;
    vc->ops->SetArray(vc, slot, 'n', n, 1, &word, elems);
}

void characterArray(const VexaPlixCall *call, Scratch &s, void *slot, const VEXAC_CHARSTRING *first, int count)
{
    auto *vc = static_cast<VexaPlixProgram *>(call->program)->vc;
    int n = count > 0 ? count : 0;
    auto *elems = static_cast<X_STRING *>(scratch(call, s, sizeof(X_STRING) * size_t(n)));
    for (int i = 0; i < n; i++) {
        // Bytes as they are; a null element is one blank of length 0.
        QVTSLEN len = first[i].curlen;
        if (len < 0) {
            auto *blank = static_cast<char *>(scratch(call, s, 1));
            *blank = ' ';
            elems[i].data = blank;
            elems[i].maxlen = 1;
            elems[i].curlen = 0;
            continue;
        }
        if (len > kMaxElement) tooLong(call, s, kMaxElement);
        elems[i].maxlen = elems[i].curlen = static_cast<unsigned short>(len);
        if (len > 0) {
            elems[i].data = scratch(call, s, size_t(len));
            std::memcpy(elems[i].data, first[i].s, size_t(len));
        }
    }
    int32_t word = 0;
    vc->ops->SetArray(vc, slot, 'c', n, 1, &word, elems);
}

void takeArguments(const VexaPlixCall *call, Scratch &s, VorlexCompiler *vc, VorlexFunction *fn, void **slots,
                   int32_t n, va_list args)
{
    for (int32_t i = 0; i < n; i++) {
        VorlexParmDesc d;
        if (!descriptor(vc, fn, i, d)) continue;
        bool byref = d.flags & VORLEX_PARM_BYREF;
        if (scalarKind(d.kind) && d.type == 'n') {
            double value;
            if (byref) {
                double *p = va_arg(args, double *);
                value = *p;
            } else {
                value = va_arg(args, double);
            }
            numberIn(static_cast<double *>(slots[i]), value, va_arg(args, int8_t *));
        } else if (scalarKind(d.kind) && d.type == 'c') {
            characterIn(call, s, static_cast<X_STRING *>(slots[i]), va_arg(args, VEXAC_CHARSTRING *), byref);
        } else if (d.kind == 'm' && d.type == 'n') {
            double *values = va_arg(args, double *);
            int8_t *inds = va_arg(args, int8_t *);
            numberArray(call, s, slots[i], values, inds, va_arg(args, int));
        } else if (d.kind == 'm' && d.type == 'c') {
            VEXAC_CHARSTRING *first = va_arg(args, VEXAC_CHARSTRING *);
            characterArray(call, s, slots[i], first, va_arg(args, int));
        }
    }
}

// After a function without result: the by-reference scalars back into
// the caller's variables; everything else is stepped over.
void giveBack(const VexaPlixCall *call, VorlexCompiler *vc, VorlexFunction *fn, void **slots, int32_t n,
              va_list args)
{
    for (int32_t i = 0; i < n; i++) {
        VorlexParmDesc d;
        if (!descriptor(vc, fn, i, d)) continue;
        bool byref = d.flags & VORLEX_PARM_BYREF;
        if (scalarKind(d.kind) && d.type == 'n') {
            if (byref) {
                double *p = va_arg(args, double *);
                int8_t *ind = va_arg(args, int8_t *);
                double value = *static_cast<double *>(slots[i]);
                *p = value;
                if (ind) *ind = std::isnan(value) ? qved_dblmiss2ind(value) : kPresent;
            } else {
                (void)va_arg(args, double);
                (void)va_arg(args, int8_t *);
            }
        } else if (scalarKind(d.kind) && d.type == 'c') {
            VEXAC_CHARSTRING *target = va_arg(args, VEXAC_CHARSTRING *);
            if (byref && target) {
                auto *x = static_cast<X_STRING *>(slots[i]);
                VEXAC_CHARSTRING src = over(call, x->data, x->curlen, x->maxlen);
                qved_cstrmov(call->gcb, call->vexa, &src, target);
            }
        } else if (d.kind == 'm' && d.type == 'n') {
            (void)va_arg(args, double *);
            (void)va_arg(args, int8_t *);
            (void)va_arg(args, int);
        } else if (d.kind == 'm' && d.type == 'c') {
            (void)va_arg(args, VEXAC_CHARSTRING *);
            (void)va_arg(args, int);
        }
    }
}

// The call itself, with the program's lock held.
void callHeld(VexaPlixCall *call, double *numResult, VEXAC_CHARSTRING *charResult, va_list args)
{
    auto *prog = static_cast<VexaPlixProgram *>(call->program);
    auto *fn = static_cast<VorlexFunction *>(call->function);
    VorlexCompiler *vc = prog->vc;
    void **slots = fn->frames[call->frame].slots;
    int32_t n = vc->ops->ParmCount(vc, fn);
    Scratch s{call->vexa->pool, nullptr};
    va_list again;
    va_copy(again, args);
    takeArguments(call, s, vc, fn, slots, n, args);
    if (numResult) {
        vc->ops->Run(vc, fn, call->frame, numResult, 0);
    } else if (charResult) {
        X_STRING r;
        r.maxlen = kMaxScalar;
        r.curlen = 0;
        r.data = scratch(call, s, size_t(kMaxScalar));
        vc->ops->RunCharacter(vc, fn, call->frame, &r);
        VEXAC_CHARSTRING src = over(call, r.data, r.curlen, r.curlen);
        qved_cstrmov(call->gcb, call->vexa, &src, charResult);
    } else {
        vc->ops->Run(vc, fn, call->frame, nullptr, 0);
        giveBack(call, vc, fn, slots, n, again);
    }
    va_end(again);
    release(s);
    if (vc->ops->Failed(vc)) {
        qved_plixReport(call->vexa, vc);
        qvedOutputErr(call->vexa, VEXA_MSG_PLIX_FUNC_ERROR, call->line);
        qved_ljmp_gcb(call->gcb, VEXA_MSG_UNWIND);
    }
}

} // namespace

extern "C" {

void qved_plixCallFuncVA(VexaPlixCall *call, double *numResult, VEXAC_CHARSTRING *charResult, va_list args)
{
    auto *prog = static_cast<VexaPlixProgram *>(call->program);
    QVLock *lock = prog->lock;
    VEXAC_EXEC *top = qved_getgcb(call->gcb);
    if (!lock || !top) {
        callHeld(call, numResult, charResult, args);
        return;
    }
    // The threads of a thread program call in turn.  An unwind out of the
    // call (a failed function, a refused argument, no memory) lets go of
    // the lock on its way to the block's own recovery point.
    lock->ops->Acquire(lock, QVLOCK_EXCLUSIVE);
    VexaRecovery outer;
    std::memcpy(&outer, &top->recovery, sizeof outer);
    int landed = VEXA_RECOVERY_ARM(&top->recovery);
    if (landed != 0) {
        std::memcpy(&top->recovery, &outer, sizeof outer);
        lock->ops->Release(lock);
        qved_ljmp(&top->recovery, QVStatus(landed));
    }
    callHeld(call, numResult, charResult, args);
    std::memcpy(&top->recovery, &outer, sizeof outer);
    lock->ops->Release(lock);
}

double pkgDispatchNumPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa, VEXAC_EXEC *gcb,
                          int8_t *retind, ...)
{
    VexaPlixCall call = {program, function, frame, line, vexa, gcb};
    double result = 0;
    va_list args;
    va_start(args, retind);
    qved_plixCallFuncVA(&call, &result, nullptr, args);
    va_end(args);
    if (retind) *retind = std::isnan(result) ? qved_dblmiss2ind(result) : kPresent;
    return result;
}

VEXAC_CHARSTRING *pkgDispatchCharPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa,
                                      VEXAC_EXEC *gcb, VEXAC_CHARSTRING *result, ...)
{
    VexaPlixCall call = {program, function, frame, line, vexa, gcb};
    va_list args;
    va_start(args, result);
    qved_plixCallFuncVA(&call, nullptr, result, args);
    va_end(args);
    return result;
}

void pkgDispatchVoidPLIX(void *program, void *function, int frame, int line, VEXA_INT *vexa, VEXAC_EXEC *gcb, ...)
{
    VexaPlixCall call = {program, function, frame, line, vexa, gcb};
    va_list args;
    va_start(args, gcb);
    qved_plixCallFuncVA(&call, nullptr, nullptr, args);
    va_end(args);
}

void qved_plixReport(VEXA_INT *v, VorlexCompiler *vc)
{
    size_t len = 0;
    int32_t line = 0;
    const char *message = vc->ops->Message(vc, &len, &line);
    char head[32];
    int h = std::snprintf(head, sizeof head, "line %d of the package text: ", int(line));
    QVChar q[600];
    size_t k = 0;
    for (int i = 0; i < h; i++) q[k++] = QVChar(uint8_t(head[i]));
    // The message is text of the instance encoding (it quotes the
    // function's own values): read back into QVChar text.
    size_t room = (sizeof q / sizeof q[0] - k) * sizeof(QVChar), written = 0;
    QVNls *nls = v->nls;
    QVNlsTranscoder *t = nls ? nls->ops->ToQVChar(nls, v->cei) : nullptr;
    QVStatus st = t ? t->ops->Transcode(t, message, len, q + k, room, &written) : QV_INVALID;
    if (st == 0 || st == QVNLS_TRUNCATED || st == QVNLS_SUBSTITUTED || st == QVNLS_MALFORMED) {
        k += written / sizeof(QVChar);
    } else {
        for (size_t i = 0; i < len && k < sizeof q / sizeof q[0]; i++) q[k++] = QVChar(uint8_t(message[i]));
    }
    qvedOutputErr(v, VEXA_MSG_PLIX_SAYS, int32_t(k), q);
}

} // extern "C"
