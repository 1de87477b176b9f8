// Kernel-access helpers: thin forwarders over the handle table, the atomic
// words generated code shares between threads, and the clocks.
#include <sys/time.h>
#include <time.h>

#include "host/kernel_access.h"

extern "C" {

// Forwards calls through the function pointers of Exported_QVHandle and of the task and journal
// operation tables, wraps the compiler's atomic built-ins, and reads the clocks. The handle table
// is shared state that must be set before a wait without a task or a kernel clock call, because
// both use it without a test. The variadic journal functions turn their arguments into a va_list
// for the operation behind them. Time has two sources: qvzdttme and qvzdtgmt ask the kernel,
// qvztime and qvzdate the operating system.
QVHandle *qved_qvGetHandle(void)
{
    return Exported_QVHandle;
}

int64_t qved_qvAtomicGet(volatile int64_t *word)
{
    return *word;
}

// The relaxed loads see a stop request eventually but order no other memory, so a caller must not
// infer from a 1 that other data of the requesting thread is visible.
int qved_iscancel(void *task, void *cancelWord)
{
    QVTask *t = static_cast<QVTask *>(task);
    if (t != nullptr && __atomic_load_n(&t->state, __ATOMIC_RELAXED) == QVTASK_STOP_REQUESTED)
        return 1;
    if (cancelWord != nullptr &&
        __atomic_load_n(static_cast<volatile int64_t *>(cancelWord), __ATOMIC_RELAXED) != 0)
        return 1;
    return 0;
}

// The strong form of the exchange does not fail spuriously, so 0 means the word differed from
// expected. The value found lands in the local copy of expected and is lost; a retry loop has to
// read the word again.
int qvAtomicSet(volatile int64_t *word, int64_t expected, int64_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST)
               ? 1
               : 0;
}

int64_t qvAtomicAdd(volatile int64_t *word, int64_t delta)
{
    return __atomic_add_fetch(word, delta, __ATOMIC_SEQ_CST);
}

QVStatus qvWait(void *task, int32_t count, QVEvent **events, int32_t *result, uint8_t flag,
                int32_t timeout)
{
    QVHandle *h = Exported_QVHandle;
    QVTask *t = static_cast<QVTask *>(task);
    // The handle table is accepted in place of a task, so it must be caught here, before its
    // memory is used as a QVTask.
    if (t == nullptr || task == static_cast<void *>(h)) {
        t = h->CurrentTask();
        if (t == nullptr)
            t = h->DefaultWait();
        if (t == nullptr)
            return QV_NOWAITOBJ;
    }
    return t->ops->Wait(t, count, events, result, flag, timeout);
}

QVStatus qvlMessageToJnl(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVStatus rc = j->ops->MessageToJnl(j, level, code, fmt, ap);
    va_end(ap);
    return rc;
}

QVStatus qvedMessageToJnl(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt, ...)
{
    // Only this forwarder accepts a null journal; the other three dereference theirs at once.
    if (j == nullptr)
        return QV_OK;
    va_list ap;
    va_start(ap, fmt);
    QVStatus rc = j->ops->MessageToJnl(j, level, code, fmt, ap);
    va_end(ap);
    return rc;
}

QVStatus qvlStatusToBuf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len, ...)
{
    va_list ap;
    va_start(ap, len);
    QVStatus rc = j->ops->StatusToBuf(j, status, buf, cap, len, ap);
    va_end(ap);
    return rc;
}

QVStatus qvlStatusToJnl(QVJournal *j, int32_t level, QVStatus status, ...)
{
    va_list ap;
    va_start(ap, status);
    QVStatus rc = j->ops->StatusToJnl(j, level, status, ap);
    va_end(ap);
    return rc;
}

// The kernel clock: seconds since 1960 and the zone offset (seconds west of
// UTC).  A failing dispatcher leaves zeros.
static void kernelClock(double block[2])
{
    block[0] = 0;
    block[1] = 0;
    QVHandle *h = Exported_QVHandle;
    h->Dispatch(QVDISP_CLOCK, block, 0x10800000u, h);
}

double qvzdttme(void)
{
    double block[2];
    kernelClock(block);
    // With a zone 18000 seconds west, a kernel time of 100000 gives 82000 local.
    return block[0] - block[1];
}

double qvzdtgmt(double *offset)
{
    double block[2];
    kernelClock(block);
    // The negation makes the offset additive: the returned time plus *offset equals what qvzdttme
    // computes.
    if (offset != nullptr)
        *offset = -block[1];
    return block[0];
}

void qvztime(int32_t *hour, int32_t *minute, double *seconds)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t now = tv.tv_sec;
    localtime_r(&now, &tm);
    if (hour != nullptr)
        *hour = tm.tm_hour;
    if (minute != nullptr)
        *minute = tm.tm_min;
    // Carries the microseconds as a fraction: 7 seconds and 250000 microseconds give 7.25.
    if (seconds != nullptr)
        *seconds = tm.tm_sec + tv.tv_usec / 1e6;
}

void qvzdate(int32_t *month, int32_t *day, int32_t *year)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // The C library counts months from 0 and years from 1900, so tm_mon 0 becomes 1 and tm_year
    // 100 becomes 2000.
    if (month != nullptr)
        *month = tm.tm_mon + 1;
    if (day != nullptr)
        *day = tm.tm_mday;
    if (year != nullptr)
        *year = tm.tm_year + 1900;
}

} // extern "C"
