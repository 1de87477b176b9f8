/*
 * stmt_trace.cpp - timing traced statements and writing the trace report.
 */
#include "host/log/stmt_trace.h"

#include "core/vexa_int.h"
#include "host/kernel_access.h"
#include "host/strings/string_builders.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

/* Starts of the statements open on this thread, innermost last.  An entry
 * left behind by an unwind is dropped when an outer statement ends. */
struct OpenStatement {
    VEXAC_ESTMT *rec;
    int32_t hour, minute;
    double second;
};
constexpr int kMaxOpen = 256;
thread_local OpenStatement tOpen[kMaxOpen];
thread_local int tOpenCount;

const char kHeader[] = "    Count     Total Seconds         Source";

/* Writes one line of ASCII text followed by the source text (may be null). */
bool writeLine(QVFile *f, QVString *&line, const char *ascii, const QVString *source)
{
    QVChar buf[128];
    size_t n = std::strlen(ascii);
    // Text beyond 128 characters is cut, so the fixed buffer cannot overflow.
    if (n > sizeof buf / sizeof buf[0])
        n = sizeof buf / sizeof buf[0];
    for (size_t i = 0; i < n; i++)
        buf[i] = static_cast<unsigned char>(ascii[i]);
    // The result goes back into the caller's pointer, since it may be null; qved_ptrace later
    // tells a lack of memory from a failed write by that null.
    line = qved_qvstrcpyTextL(line, buf, int(n));
    line = qved_qvstrcat(line, source);
    if (!line)
        return false;
    return f->ops->Write(f, line->text, size_t(line->length), 1) == QV_OK;
}

QVFile *openReport(const VEXA_INT *vexa)
{
    char path[4096];
    int n;
    if (vexa->vosktdir && vexa->vosktdir[0])
        n = std::snprintf(path, sizeof path, "%s/%s", vexa->vosktdir, VEXA_TRACE_FILE);
    else
        n = std::snprintf(path, sizeof path, "%s", VEXA_TRACE_FILE);
    // A result of at least the buffer size means the path was cut, and opening it would name a
    // different file.
    if (n < 0 || size_t(n) >= sizeof path)
        return nullptr;
    QVFileAttrs attrs = {path, size_t(n), 3, 1024, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

void closeReport(QVFile *f)
{
    f->ops->Close(f);
    f->ops->Destroy(f);
}

} // namespace

extern "C" {

double qved_traceElapsed(int32_t h0, int32_t m0, double s0, int32_t h, int32_t m, double s)
{
    // Both times become seconds since midnight. From 23:59:50 to 00:00:10 the difference is 10 -
    // 86390 = -86380, and adding a day gives 20. Whole days in a longer run are not seen.
    double elapsed = (3600.0 * h + 60.0 * m + s) - (3600.0 * h0 + 60.0 * m0 + s0);
    if (elapsed < 0)
        elapsed += 86400.0;
    return elapsed < 0 ? 0 : elapsed;
}

void qved_btrace(VEXA_INT *, VEXAC_ESTMT *rec)
{
    if (tOpenCount == kMaxOpen) {
        // With 256 statements open, the outermost entry is dropped to make room. Its end then
        // finds no start and adds a count but no time.
        std::memmove(tOpen, tOpen + 1, sizeof tOpen - sizeof tOpen[0]);
        tOpenCount--;
    }
    OpenStatement &open = tOpen[tOpenCount++];
    open.rec = rec;
    // The clock is read last, so the bookkeeping above is not part of the measured time.
    qvztime(&open.hour, &open.minute, &open.second);
}

void qved_etrace(VEXA_INT *, VEXAC_ESTMT *rec)
{
    int32_t h, m;
    double s;
    // Read before the search, so that the search is not timed.
    qvztime(&h, &m, &s);
    double elapsed = 0;
    // Searching from the innermost entry pairs a recursive statement with its latest start.
    // Cutting the stack at the match also removes any entries above it.
    for (int i = tOpenCount - 1; i >= 0; i--) {
        if (tOpen[i].rec != rec)
            continue;
        elapsed = qved_traceElapsed(tOpen[i].hour, tOpen[i].minute, tOpen[i].second, h, m, s);
        tOpenCount = i;
        break;
    }
    // Time and count are two separate atomic additions, so a report written meanwhile may see one
    // without the other.
    std::atomic_ref<double>(rec->total).fetch_add(elapsed);
    std::atomic_ref<uint32_t>(rec->count).fetch_add(1);
}

int qved_ptrace(VEXA_INT *vexa, VEXAC_ESTMT *first)
{
    size_t n = 0;
    for (VEXAC_ESTMT *r = first; r; r = r->next)
        n++;
    /* The records are linked newest first; the report is in source order. */
    VEXAC_ESTMT **order = nullptr;
    if (n) {
        order = static_cast<VEXAC_ESTMT **>(
            vexa->pool->ops->Alloc(vexa->pool, n * sizeof *order, 0));
        if (!order) {
            qvedOutputErr(vexa, QV_NOMEM);
            return 1;
        }
        // Filled from the back: of three records, the first in the list lands in order[2].
        size_t i = n;
        for (VEXAC_ESTMT *r = first; r; r = r->next)
            order[--i] = r;
    }
    QVString *line = qved_qvstrNew(vexa, vexa->pool);
    QVFile *f = line ? openReport(vexa) : nullptr;
    bool ok = line && f;
    double grand = 0;
    // Without records the header is left out, but the closing total is still written, as 0.
    if (ok && n)
        ok = writeLine(f, line, kHeader, nullptr) && writeLine(f, line, " ", nullptr);
    for (size_t i = 0; ok && i < n; i++) {
        VEXAC_ESTMT *r = order[i];
        uint32_t count = std::atomic_ref<uint32_t>(r->count).load();
        double total = std::atomic_ref<double>(r->total).load();
        char prefix[80];
        std::snprintf(prefix, sizeof prefix, "%10u %.15f ", count, total);
        ok = writeLine(f, line, prefix, r->source);
        // Flagged records are listed but not summed, because time spent inside an enclosing
        // statement is already in that statement's total.
        if (!(r->flags & VEXAC_ESTMT_NESTED))
            grand += total;
    }
    if (ok) {
        char last[80];
        std::snprintf(last, sizeof last, "Total statement time = %.15f ", grand);
        ok = writeLine(f, line, " ", nullptr) && writeLine(f, line, last, nullptr);
    }
    // Failures also pass through here, so that the line, the file and the array are released on
    // each path that got this far.
    if (!line)
        qvedOutputErr(vexa, QV_NOMEM);
    else
        line->ops->Destroy(line);
    if (f)
        closeReport(f);
    if (order)
        vexa->pool->ops->Free(vexa->pool, order);
    return ok ? 0 : 1;
}

} // extern "C"
