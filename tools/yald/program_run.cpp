#include "program_run.h"

#include <climits>
#include <cstdio>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "interrupt.h"
#include "text.h"

namespace yald {

namespace {

const QVChar kInit[] = {'i', 'n', 'i', 't'};
const QVChar kTerm[] = {'t', 'e', 'r', 'm'};
const QVChar kEpilogue[] = {'_', 'e', 'p', 'i', 'l', 'o', 'g', 'u', 'e'};

template <size_t N>
QVStatus call(VEXA_INT *inst, VEXAC_EXEC *gcb, const QVChar (&entry)[N])
{
    return inst->iface.execute(inst, gcb, entry, (int64_t)N);
}

// Where the run's journal sends its lines: informational lines are the
// program's PUT output, one line of standard output each; warnings and
// errors written to the journal become messages.
struct OutputSink {
    QVJournalSink base; // first: the journal hands this address back
    QVHandle *h;
    Reporter *reporter;
    FILE *out;
};

QVStatus sinkWrite(QVJournalSink *sink, const QVChar *text, size_t len, int32_t msgClass)
{
    auto *o = reinterpret_cast<OutputSink *>(sink);
    const std::string line = utf8(o->h, text, len);
    if (msgClass != 0) {
        o->reporter->report(msgClass == 1 ? Severity::Warning : Severity::Error, 0, line, "");
        return QV_OK;
    }
    // One write a line, so that lines of several threads do not mix.
    const std::string withEnd = line + "\n";
    return fwrite(withEnd.data(), 1, withEnd.size(), o->out) == withEnd.size() ? QV_OK : QV_IOERROR;
}

// A full disk or a closed stream fails the PUT that wrote the line.
QVStatus sinkFlush(QVJournalSink *sink)
{
    FILE *out = reinterpret_cast<OutputSink *>(sink)->out;
    return fflush(out) == 0 && !ferror(out) ? QV_OK : QV_IOERROR;
}

bool succeeded(QVStatus st) { return st == VEXA_OK || st == VEXA_DONE; }

std::string hex(QVStatus st)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", (unsigned)st);
    return buf;
}

// init, the run loop and term on a made execution block; the status that
// ended the run (0 or VEXA_DONE when it ran to its end).
QVStatus runBlock(VEXA_INT *inst, VEXAC_EXEC *gcb)
{
    // An unwind out of an entry point has already run "_epilogue" (or
    // marked the block so that it must not run); an init that returns a
    // failure leaves it to its caller, as the run loop does: it ends the
    // threads the prologue started, which would otherwise run on.
    QVStatus st = call(inst, gcb, kInit);
    if (st != VEXA_OK && st != VEXA_DONE) {
        if ((gcb->flags & VEXAC_EXEC_EPI_CALLED) == 0)
            call(inst, gcb, kEpilogue);
        return st;
    }
    if (st == VEXA_OK) {
        int32_t early = 0;
        st = inst->iface.executeRunLoop(inst, gcb, &early);
        if (st != VEXA_DONE) {
            // The run loop leaves "_epilogue" to its caller.
            if ((gcb->flags & VEXAC_EXEC_EPI_CALLED) == 0)
                call(inst, gcb, kEpilogue);
            return st == VEXA_OK ? VEXA_GENERIC : st;
        }
    }
    return call(inst, gcb, kTerm);
}

} // namespace

int runProgram(VEXA_INT *inst, QVHandle *h, Reporter &r, const std::string &source, FILE *out)
{
    const int errorsBefore = r.errors();
    // Every failure gets a message, also when the instance gave none.
    auto fail = [&](const std::string &text) {
        r.reportRepeats();
        if (r.errors() == errorsBefore)
            r.report(Severity::Error, 0, text, "");
        fflush(out);
        return 1;
    };
    if (source.size() > (size_t)INT32_MAX)
        return fail("the program is longer than 2147483647 bytes");

    QVStatus st = inst->iface.compileString(inst, source.data(), (int32_t)source.size());
    if (st != 0)
        return fail("the program did not compile (compile result " + hex(st) + ")");
    // DROP PACKAGE, DROP THREAD and DROP STORED PROGRAM: the compile kept
    // the request, the drop slot carries it out (only a stored-program
    // table of that kind).
    if (inst->pendingDrop) {
        void *request = inst->pendingDrop;
        inst->pendingDrop = nullptr;
        if (inst->iface.dropTable(inst, request) != 0)
            return fail("the table to be dropped could not be dropped");
    }
    // A source of packages and threads only has nothing to run: compiling
    // it stored what it defines.
    if (inst->dataProgram != inst)
        return r.errors() == errorsBefore ? 0 : 1;

    OutputSink sink{{sinkWrite, sinkFlush}, h, &r, out};
    QVJournalParms parms{};
    parms.sink = &sink.base;
    QVJournal *jnl = h->JournalCreate(&parms, 0, "yald program output");
    if (jnl == nullptr)
        return fail("the journal of the program's output could not be made");

    VEXAC_EXEC *gcb = nullptr;
    st = inst->iface.createExec(inst, &gcb, jnl, nullptr);
    std::string failure;
    bool cancelled = false;
    if (st != 0 || gcb == nullptr)
        failure = "the program could not be started (status " + hex(st) + ")";
    else {
        r.setRunLine(&gcb->line);
        const QVStatus end = runBlock(inst, gcb);
        r.setRunLine(nullptr);
        r.reportRepeats();
        // A run an interrupt cancelled is said to be so in the host's one
        // line.
        if (end == VEXA_CANCEL && interruptSignal() != 0)
            cancelled = true;
        else if (!succeeded(end))
            failure = "the program stopped early (status " + hex(end) + ")";
    }
    inst->iface.destroyExec(inst, &gcb);
    // Destroying the journal writes out any line it still holds.
    jnl->ops->Destroy(jnl);
    // Output that could not be written (a full disk, a closed stream) fails
    // the run even when the program itself ended well.
    const bool written = fflush(out) == 0 && ferror(out) == 0;
    if (!written && failure.empty())
        failure = "the program's output could not be written";
    if (!failure.empty())
        return fail(failure);
    if (cancelled) {
        fflush(out);
        return 1;
    }
    // A run that reported an error (an overflow, a failed conversion) ran
    // to its end but did not succeed.
    return r.errors() == errorsBefore ? 0 : 1;
}

} // namespace yald
