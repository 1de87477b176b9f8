/*
 * raisers.cpp - run-time conditions reported by generated code.
 */
#include "host/run/raisers.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "core/sym.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Turns conditions met by running code into messages. Most functions here report and return, and
// the DO-loop checks also hand back a status that tells the caller whether to leave the loop.
// After a host library call, the status selects a message, or, when counting is switched on,
// invalid arguments only raise the function's error count. Those counts are written out by the
// end-of-run report, which reads the same switch, so it must not change during a run.
const QVChar kEmpty[1] = {0};

/* A number as users read it in loop messages: "%.14G".  A NaN reads
 * "NAN" whatever its sign bit, which depends on the C compiler that made
 * it (folded at compile time or computed by the processor). */
struct NumberText {
    char text[32];
    explicit NumberText(double v) { std::snprintf(text, sizeof text, "%.14G", std::isnan(v) ? std::fabs(v) : v); }
};

/* Function name as users know it: without a trailing '#'. */
int32_t shownLength(const VEXAC_FUNC_H *fn)
{
    // The name itself is not changed; callers pass this length along with it. A four-character
    // "ABC#" is shown with length 3.
    int32_t n = fn->nlen;
    if (n > 0 && fn->name[n - 1] == '#')
        n--;
    return n;
}

bool countingErrors(const VEXA_INT *vexa)
{
    return vexa->noteFuncErrors & VEXA_NOTE_FUNC_ERRORS;
}

bool inRange(QVStatus status, uint32_t lo, uint32_t hi)
{
    // The comparison is signed, so both bounds must have the same sign. Codes such as 0x8001d80f
    // are negative here and cannot fall into a range of positive ones.
    int32_t s = int32_t(status);
    return s >= int32_t(lo) && s <= int32_t(hi);
}

/* Statuses 1 and 0x1d804: the function found one or more arguments
 * invalid, marked by bit 0 of their flags. */
void invalidArguments(VEXA_INT *vexa, VEXAC_FUNC_H *fn, FNCPAR *parms, int32_t nlen)
{
    bool marked = false;
    if (parms) {
        FNCARG *args = parms->par;
        long count = args[0].loc.argc;
        for (long i = 1; i <= count; i++) {
            if (!(args[i].flags & FNCARG_INVALID))
                continue;
            marked = true;
            // The mark is cleared once handled, so that a later call through the same block does
            // not report this argument again.
            args[i].flags = char(args[i].flags & ~FNCARG_INVALID);
            if (countingErrors(vexa))
                fn->errcount++;
            else
                qvedOutputErr(vexa, VEXA_MSG_FNC_BADARG, int(i), int(nlen), fn->name);
        }
    }
    // The general message below is for a status that came without any marked argument, or without
    // a block at all.
    if (marked)
        return;
    if (countingErrors(vexa))
        fn->errcount++;
    else
        qvedOutputErr(vexa, VEXA_MSG_FNC_BADARGS, int(nlen), fn->name);
}

} // namespace

extern "C" {

void qved_iovflow(VEXA_INT *vexa, VEXAC_EXEC *, intmax_t value)
{
    // The argument list is variadic, so the value is passed as one fixed type whatever intmax_t is
    // on the platform.
    qvedOutputErr(vexa, VEXA_MSG_INT_OVERFLOW, static_cast<long long>(value));
}

void qved_iovflow2(VEXA_INT *vexa, VEXAC_EXEC *, double value)
{
    qvedOutputErr(vexa, VEXA_MSG_DBL_OVERFLOW, NumberText(value).text);
}

void qved_arrbound(VEXA_INT *vexa, VEXAC_EXEC *, int nlen, const QVChar *name, int badidx,
                   int posn, int lo, int hi)
{
    // A missing name becomes an empty text of length 0, so the message still gets a valid pointer
    // and the subscript details are not lost.
    if (!name || nlen <= 0) {
        name = kEmpty;
        nlen = 0;
    }
    qvedOutputErr(vexa, VEXA_MSG_ARR_BOUND, badidx, posn, nlen, name, lo, hi);
}

void qved_arrdim(VEXA_INT *vexa, VEXAC_EXEC *, int nlen, const QVChar *name, int dim)
{
    if (!name || nlen <= 0) {
        name = kEmpty;
        nlen = 0;
    }
    qvedOutputErr(vexa, VEXA_MSG_ARR_DIM, dim, nlen, name);
}

int qved_doloopmsg(VEXA_INT *vexa, int line, double from, int8_t find, double to, int8_t tind,
                   double by, int8_t bind)
{
    // A negative indicator means that the bound has no usable value. Each such bound gets its own
    // message, up to three for one loop, and the numeric checks are skipped.
    if (find < 0 || tind < 0 || bind < 0) {
        if (find < 0)
            qvedOutputErr(vexa, VEXA_MSG_DO_NULLFROM, line);
        if (tind < 0)
            qvedOutputErr(vexa, VEXA_MSG_DO_NULLTO, line);
        if (bind < 0)
            qvedOutputErr(vexa, VEXA_MSG_DO_NULLBY, line);
    } else if (by == 0) {
        qvedOutputErr(vexa, VEXA_MSG_DO_ZEROBY, line);
    } else if (from != to && (from < to) != (by > 0)) {
        // Reached when the step leads away from the end value: from 10 to 1 by 1 is reported, as
        // 10 < 1 is false but the step is positive. Equal bounds are accepted with either
        // direction.
        qvedOutputErr(vexa, VEXA_MSG_DO_BADRANGE, line, NumberText(from).text,
                      NumberText(to).text, NumberText(by).text);
    }
    // These conditions are only notes, so the result is 0 in every case.
    return 0;
}

int qved_dolooprounding(VEXA_INT *vexa, int line, double byval, const QVChar *iname)
{
    /* A step that is not a number or does not fit 32 bits is not a whole
     * step: truncating it would be undefined, so it is clamped. */
    int32_t t;
    bool whole;
    if (std::isnan(byval)) {
        t = 0;
        // The limits lie one beyond the 32-bit range because the cast drops the fraction:
        // 2147483647.5 still converts to 2147483647, while 2147483648.0 has to be clamped.
        whole = false;
    } else if (byval <= double(INT32_MIN) - 1.0 || byval >= double(INT32_MAX) + 1.0) {
        t = byval < 0 ? INT32_MIN : INT32_MAX;
        whole = false;
    } else {
        t = int32_t(byval);
        // Converting back shows whether a fraction was lost: 2.5 gives 2 and is not whole, 3.0
        // gives 3 and is.
        whole = double(t) == byval;
    }
    if (whole)
        return 0;
    qvedOutputErr(vexa, VEXA_MSG_DO_ROUNDED, line, iname ? iname : kEmpty,
                  NumberText(byval).text, int(t));
    // A step of 0.5 truncates to 0 and would never advance the loop, so the caller gets an error.
    // NaN ends here as well. An exact 0 counts as whole and has already returned above.
    if (t == 0) {
        qvedOutputErr(vexa, VEXA_MSG_DO_ZEROBY, line);
        return VEXA_GENERIC;
    }
    return 0;
}

int qved_doloopiter(VEXA_INT *vexa, const QVChar *iname)
{
    qvedOutputErr(vexa, VEXA_MSG_DO_ITER, iname ? iname : kEmpty);
    return VEXA_GENERIC;
}

int qved_nullref(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    qvedOutputErr(vexa, VEXA_MSG_NULLREF);
    return int(qved_ljmp_gcb(gcb, VEXA_GENERIC));
}

void qved_commit(VEXA_INT *vexa)
{
    qvedOutputErr(vexa, VEXA_MSG_COMMIT);
}

void qved_rollback(VEXA_INT *vexa)
{
    qvedOutputErr(vexa, VEXA_MSG_ROLLBACK);
}

void qved_stopmsg(VEXA_INT *vexa, int inThread, int line, int threadId)
{
    if (inThread)
        qvedOutputErr(vexa, VEXA_MSG_STOP_THREAD, line, threadId);
    else
        qvedOutputErr(vexa, VEXA_MSG_STOP, line);
}

int qved_errorchk_qvfnc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus status, VEXAC_FUNC_H *fn,
                        FNCPAR *parms)
{
    int32_t nlen = shownLength(fn);
    if (inRange(status, 0x8001d80f, 0x8001d811)) {
        qvedOutputErr(vexa, VEXA_MSG_FNC_NOTFOUND, int(nlen), fn->name);
        // The failure is also stored in the execution block. Of all the branches, only this one
        // and the one for 0x8001d802 do so.
        gcb->status = VEXA_GENERIC;
    } else if (status == 2 || status == 0x1d801 || status == 0x8001d803) {
        /* the function has said all there is to say */
    } else if (status == 0x8001d802) {
        qvedOutputErr(vexa, VEXA_MSG_FNC_FAILED, int(nlen), fn->name);
        gcb->status = VEXA_GENERIC;
    } else if (status == 0x8001d84a) {
        return 0;
    } else if (status == 1 || status == 0x1d804) {
        // The status does not say which argument was wrong, so the flags in the block are
        // searched.
        invalidArguments(vexa, fn, parms, nlen);
    } else if (inRange(status, 0x1d805, 0x1d80e)) {
        // These statuses carry the argument's position: 0x1d805 stands for argument 1 and 0x1d80e
        // for argument 10.
        if (countingErrors(vexa))
            fn->errcount++;
        else
            qvedOutputErr(vexa, VEXA_MSG_FNC_BADARG, int(status - 0x1d804), int(nlen), fn->name);
    } else if (status == 0x1d812) {
        qvedOutputErr(vexa, VEXA_MSG_FNC_WARNING, int(nlen), fn->name);
    } else if (status == 0x8001d813) {
        qvedOutputErr(vexa, VEXA_MSG_FNC_NOTSUP, int(nlen), fn->name);
    } else if (status == 0x8001d855) {
        qvedOutputErr(vexa, VEXA_MSG_FNC_NOTLOADED, int(nlen), fn->name);
    } else {
        qvedOutputErr(vexa, VEXA_MSG_FNC_OTHER, int(nlen), fn->name);
    }
    // The status goes back unchanged even when nothing was reported or the error was only counted.
    return int(status);
}

void qved_func_err(VEXA_INT *vexa)
{
    // Without the switch, errors were reported as they happened and there are no counts to show.
    if (!countingErrors(vexa) || !vexa->hostFuncs)
        return;
    const htbl *funcs = vexa->hostFuncs;
    for (uint32_t b = 0; b < funcs->nbuckets; b++) {
        // Every function with a record is listed, including those whose count is 0.
        for (const Sym *sym = funcs->buckets[b]; sym; sym = sym->next) {
            auto *fn = static_cast<const VEXAC_FUNC_H *>(sym->info);
            if (!fn)
                continue;
            int nlen = int(shownLength(fn));
            // A package name takes precedence over a thread name when both are set.
            if (vexa->packageName)
                qvedOutputErr(vexa, VEXA_MSG_FNC_COUNT_IN, fn->errcount, nlen, fn->name, "package",
                              int(vexa->packageName->length), vexa->packageName->text);
            else if (vexa->threadName)
                qvedOutputErr(vexa, VEXA_MSG_FNC_COUNT_IN, fn->errcount, nlen, fn->name, "thread",
                              int(vexa->threadName->length), vexa->threadName->text);
            else
                qvedOutputErr(vexa, VEXA_MSG_FNC_COUNT, fn->errcount, nlen, fn->name);
        }
    }
}

QVStatus qved_divzero(VEXA_INT *vexa, ...)
{
    va_list ap;
    va_start(ap, vexa);
    // The caller's extra arguments are handed on as they are, so they must match what this message
    // expects.
    QVStatus rc = qvedOutputErrV(vexa, VEXA_MSG_DIVZERO, ap);
    va_end(ap);
    return rc;
}

} // extern "C"
