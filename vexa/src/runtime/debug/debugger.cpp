// The debugger's stop point and its commands.  Everything runs on the
// program's thread; an unwind (exit, a failed channel) crosses generated
// frames, so no frame here owns an object with a destructor (the lock of
// readCommand is held only while the channel is read, which never unwinds).
#include "runtime/debug/debugger.h"

#include <cstring>
#include <mutex>

#include <qvkernel/streams/qvstream.h>

#include "host/host.h"
#include "host/run/scope.h"
#include "values/put/put_statement.h"

namespace {

VexaDebugBlock *block(VEXA_INT *v) { return v != nullptr ? v->debug : nullptr; }

void send(VEXAC_EXEC *gcb, VEXA_INT *v, void *channel, const char *text)
{
    qved_debug_send(gcb, v, channel, text, QVTSLEN(std::strlen(text)));
}

void reply(VEXAC_EXEC *gcb, VEXA_INT *v, const char *text) { send(gcb, v, v->debug->command, text); }

// The threads of a thread program share the debug block and its command
// channel: one of them reads it at a time.
std::mutex commandReaders;

constexpr int kNoClient = -1;
constexpr int kLineTooLong = -2;

// One command from the command channel into buf; its length, 0 when none
// was taken (nothing waiting, the rest of a line too long being dropped,
// the run ended by exit), kLineTooLong when a line does not fit in the
// buffer (what follows of it is dropped as it comes), kNoClient when there
// is no client: the channel has reached its end, or the block has no
// channel to read.
int readCommand(VexaDebugBlock *d, char *buf)
{
    auto *channel = static_cast<QVStream *>(d->command);
    if (channel == nullptr || channel->ops == nullptr || channel->ops->Read == nullptr)
        return kNoClient;
    const std::lock_guard<std::mutex> one(commandReaders);
    if (d->terminated)
        return 0;
    int64_t len = VEXA_DEBUG_COMMAND_MAX;
    int64_t moved = 0;
    const QVStatus st = channel->ops->Read(channel, buf, &len, 0, &moved, nullptr);
    if (st == QV_CLOSED)
        return kNoClient;
    if (st != 0 || len <= 0)
        return 0;
    const int n = int(len > VEXA_DEBUG_COMMAND_MAX ? VEXA_DEBUG_COMMAND_MAX : len);
    const bool lineEnds = buf[n - 1] == '\n';
    if (d->skippingLine) {
        if (lineEnds)
            d->skippingLine = 0;
        return 0;
    }
    if (!lineEnds && n == VEXA_DEBUG_COMMAND_MAX) {
        d->skippingLine = 1;
        return kLineTooLong;
    }
    return n;
}

bool startsWith(const char *bytes, int n, const char *word, int need)
{
    return n >= need && std::memcmp(bytes, word, std::strlen(word)) == 0;
}

bool isRunMethod(const VEXA_SCOPE *sc)
{
    static const char *const names[] = {"data.init", "data.run", "data.term"};
    if (sc->name == nullptr)
        return false;
    for (const char *name : names) {
        const int32_t n = int32_t(std::strlen(name));
        if (sc->namelen != n)
            continue;
        int32_t i = 0;
        for (; i < n; i++) {
            QVChar ch = sc->name[i];
            if (ch >= 'A' && ch <= 'Z')
                ch += 'a' - 'A';
            if (ch != QVChar(name[i]))
                break;
        }
        if (i == n)
            return true;
    }
    return false;
}

// The highest statement line of the program and the packages whose
// methods are on the stack: the instances of the stack's scope entries.
int32_t lastLine(VEXAC_EXEC *gcb, VEXA_INT *v)
{
    int32_t last = v->debugLastLine;
    for (VEXAC_EXEC *b = gcb; b != nullptr; b = static_cast<VEXAC_EXEC *>(b->cpkg.parent_gcb)) {
        for (int32_t i = 0; i < b->nscopes; i++) {
            const auto *owner = static_cast<const VEXA_INT *>(b->scopes[i].vexa);
            if (owner != nullptr && owner->debugLastLine > last)
                last = owner->debugLastLine;
        }
    }
    return last;
}

// break and clear: the flag of line N + 1, answered "ok\n".  A number that
// cannot be taken (none, above the highest line, past the program's last
// line) changes nothing and is answered "<no line>\n".
void markLine(VEXAC_EXEC *gcb, VEXA_INT *v, const char *bytes, int n, uint32_t flag)
{
    VexaDebugBlock *d = v->debug;
    int64_t number = 0;
    int at = 6;
    if (!qved_debugNumber(bytes, n, &at, VEXA_DEBUG_LINE_MAX, &number) || number + 1 > lastLine(gcb, v))
        return reply(gcb, v, "<no line>\n");
    const int32_t line = int32_t(number + 1);
    const int32_t count = d->count <= line ? line + 1 : d->count;
    if (d->capacity <= count) {
        const int32_t capacity = count + 10;
        auto *flags = static_cast<uint32_t *>(qved_allocOrUnwind(
            v, gcb, v->pool, size_t(capacity) * sizeof(uint32_t), QVM_ZERO, QV_NOMEM, nullptr));
        if (flags == nullptr)
            return; // off the block's thread no unwind is allowed: nothing changes
        if (d->lineFlags != nullptr) {
            std::memcpy(flags, d->lineFlags, size_t(d->capacity) * sizeof(uint32_t));
            v->pool->ops->Free(v->pool, d->lineFlags);
        }
        d->lineFlags = flags;
        d->capacity = capacity;
    }
    d->count = count;
    d->lineFlags[line] = flag;
    reply(gcb, v, "ok\n");
}

// The run ends with status 0: the block carries the 0 through the unwind.
// A run that has ended already, or whose epilogue is running (it gives
// back what the run holds: it is not cut short), runs on.
void endRun(VEXAC_EXEC *gcb)
{
    VEXAC_EXEC *top = qved_getgcb(gcb);
    const int32_t done = int32_t(VEXAC_EXEC_ENDED_OK | VEXAC_EXEC_EPI_CALLED);
    if (top != nullptr && !(top->flags & done) && !(gcb->flags & int32_t(VEXAC_EXEC_EPI_CALLED)))
        qved_ljmp_gcb(gcb, 0);
}

// exit: the whole run ends.  The threads of a thread program, and the
// parent of the thread that read it, end at their next stop point.
void exitRun(VEXAC_EXEC *gcb, VEXA_INT *v)
{
    VexaDebugBlock *d = v->debug;
    send(gcb, v, d->output, "0\n");
    send(gcb, v, d->event, "terminate\n");
    d->terminated = 1;
    endRun(gcb);
}

// The client is gone (its channel has ended, or there is none): the
// program runs on to its end without stopping again.
void detach(VexaDebugBlock *d)
{
    d->suspended = 0;
    d->stepping = 0;
    d->count = 0;
}

// One command, or the reply to a line too long to take, or the end of the
// client: what readCommand's result n asks for.
void takeCommand(VEXAC_EXEC *gcb, VEXA_INT *v, const char *buf, int n, int line)
{
    if (n == kNoClient)
        detach(v->debug);
    else if (n == kLineTooLong)
        reply(gcb, v, "<too long>\n");
    else if (n > 0)
        DebugCommand(gcb, v, buf, n, line);
}

// Whether the scope entry is on the stack of gcb or of one of its parents
// (the address is only compared: a popped entry may be gone).
bool onStack(VEXAC_EXEC *gcb, const void *scope)
{
    const auto at = reinterpret_cast<uintptr_t>(scope);
    for (VEXAC_EXEC *b = gcb; b != nullptr; b = static_cast<VEXAC_EXEC *>(b->cpkg.parent_gcb)) {
        const auto from = reinterpret_cast<uintptr_t>(b->scopes);
        if (from != 0 && at >= from && at < from + size_t(b->nscopes) * sizeof(VEXA_SCOPE))
            return true;
    }
    return false;
}

} // namespace

extern "C" {

void DebugCommand(VEXAC_EXEC *gcb, VEXA_INT *v, const char *bytes, int n, int line)
{
    VexaDebugBlock *d = block(v);
    if (d == nullptr || bytes == nullptr || n < 3)
        return;
    if (startsWith(bytes, n, "break", 5)) {
        markLine(gcb, v, bytes, n, 1);
    } else if (startsWith(bytes, n, "clear", 5)) {
        markLine(gcb, v, bytes, n, 0);
    } else if (startsWith(bytes, n, "exit", 5)) {
        exitRun(gcb, v);
    } else if (startsWith(bytes, n, "resume", 6)) {
        d->suspended = 0;
        reply(gcb, v, "ok\n");
    } else if (startsWith(bytes, n, "stack", 5)) {
        qved_debugStack(gcb, v, line);
    } else if (startsWith(bytes, n, "step", 5)) {
        d->stepping = 1;
        d->suspended = 0;
        d->stepScope = qved_curscope(gcb);
        reply(gcb, v, "ok\n");
    } else if (startsWith(bytes, n, "suspend", 7)) {
        d->suspended = 1;
        reply(gcb, v, "ok\n");
    } else if (startsWith(bytes, n, "var", 3)) {
        qved_debugVar(gcb, v, bytes, n);
    }
}

void qved_debug_main(VEXAC_EXEC *gcb, VEXA_INT *v, int line)
{
    VexaDebugBlock *d = block(v);
    if (d == nullptr || !d->suspended)
        return;
    if (d->terminated)
        return endRun(gcb);
    if (d->quiet) {
        d->quiet = 0;
    } else if (d->stepping) {
        send(gcb, v, d->event, "suspend step\n");
    } else if (d->breakpointHit) {
        send(gcb, v, d->event, "suspend breakpoint ");
        qved_send_num(gcb, v, d->event, line);
    } else {
        send(gcb, v, d->event, "suspend client\n");
    }
    d->stepping = 0;
    d->breakpointHit = 0;
    char buf[VEXA_DEBUG_COMMAND_MAX];
    while (d->suspended && !d->terminated)
        takeCommand(gcb, v, buf, readCommand(d, buf), line);
    // Another thread of the run read exit.
    if (d->terminated)
        return endRun(gcb);
    if (d->stepping) {
        send(gcb, v, d->event, "resume step\n");
        return;
    }
    send(gcb, v, d->event, "resume client\n");
}

void qved_debug(VEXAC_EXEC *gcb, void *instance, int line)
{
    auto *v = static_cast<VEXA_INT *>(instance);
    VexaDebugBlock *d = block(v);
    VEXA_SCOPE *sc = gcb != nullptr ? qved_curscope(gcb) : nullptr;
    if (d == nullptr || sc == nullptr)
        return;
    if (d->terminated)
        return endRun(gcb);
    if (line > 0)
        sc->line = line;
    // Back in the scope a step stepped over: stop at this statement.
    if (sc->step) {
        sc->step = 0;
        d->suspended = 1;
        d->stepping = 1;
        d->stepScope = sc;
    }
    if (d->stepping && d->stepScope != sc) {
        if (onStack(gcb, d->stepScope)) {
            // The step entered a called method: it runs to its end, and the
            // next statement of the step's own scope stops.
            static_cast<VEXA_SCOPE *>(d->stepScope)->step = 1;
            d->suspended = 0;
            d->stepping = 0;
        } else {
            // The step left its method: the caller's statement stops.
            d->suspended = 1;
            d->stepScope = sc;
        }
    }
    if (line < 1 && d->suspended) {
        qved_debug_main(gcb, v, line);
        return;
    }
    if (!(gcb->flags & int32_t(VEXAC_EXEC_DEBUG_STOPPED)) && isRunMethod(sc)) {
        gcb->flags |= int32_t(VEXAC_EXEC_DEBUG_STOPPED);
        d->suspended = 1;
    }
    if (line >= 0 && line < d->count && d->lineFlags != nullptr && d->lineFlags[line] != 0) {
        d->suspended = 1;
        d->breakpointHit = 1;
    }
    if (d->suspended)
        qved_debug_main(gcb, v, line);
    char buf[VEXA_DEBUG_COMMAND_MAX];
    takeCommand(gcb, v, buf, readCommand(d, buf), line);
    if (d->stepping)
        d->suspended = 1;
}

} // extern "C"
