// The 37 named loggers, the level rule and the log call.
#include "host/log/log.h"
#include "core/vexa_int.h"
#include "host/text/qvtext.h"

extern "C" {

// Maps fixed positions to kernel loggers and sends lines to them. qved_InitLoggers resolves this
// table into a logger array, and qved_getLogger reads the array hanging from an instance. A
// formatted line passes the level test in qved_loggerTakes, is rendered into a message, and goes
// to the logger's Log operation. Null loggers and null messages are dropped on the way, so callers
// need not test them. The bounded formatters at the end use the handle table directly and involve
// no logger.
const VexaLoggerName qved_loggerNames[VEXA_LOG_COUNT] = {
    {0, VEXA_QV("")},
    {1, VEXA_QV("App.Nubrel.YALD.Config.Options")},
    {2, VEXA_QV("App.Nubrel.YALD.Config.Source")},
    {3, VEXA_QV("App.Nubrel.YALD.Config.Version")},
    {4, VEXA_QV("App.Nubrel.YALD.Runtime.Calls")},
    {5, VEXA_QV("App.Nubrel.YALD.Runtime.Codegen")},
    {6, VEXA_QV("App.Nubrel.YALD.Runtime.SQL")},
    {7, VEXA_QV("App.Nubrel.YALD.Runtime.Timing")},
    {8, VEXA_QV("App.Nubrel.YALD.Runtime.Memory")},
    {9, VEXA_QV("App.Nubrel.YALD.Runtime.Put")},
    {10, VEXA_QV("App.Nubrel.YALD.Runtime.Log")},
    {11, VEXA_QV("App.Nubrel.vexa.defuse.any")},
    {12, VEXA_QV("App.Nubrel.vexa.defuse.def")},
    {13, VEXA_QV("App.Nubrel.vexa.defuse.use")},
    {14, VEXA_QV("App.Nubrel.vexa.hlir.consfold")},
    {15, VEXA_QV("App.Nubrel.vexa.hlir.consprop")},
    {16, VEXA_QV("App.Nubrel.vexa.hlir.cse")},
    {17, VEXA_QV("App.Nubrel.vexa.hlir.lower")},
    {18, VEXA_QV("App.Nubrel.vexa.hlir.norm")},
    {19, VEXA_QV("App.Nubrel.vexa.marshal.any")},
    {20, VEXA_QV("App.Nubrel.vexa.marshal.read")},
    {21, VEXA_QV("App.Nubrel.vexa.marshal.write")},
    {22, VEXA_QV("App.Nubrel.vexa.misc.any")},
    {23, VEXA_QV("App.Nubrel.vexa.misc.cfg")},
    {24, VEXA_QV("App.Nubrel.vexa.misc.walk")},
    {25, VEXA_QV("App.Nubrel.vexa.package.any")},
    {26, VEXA_QV("App.Nubrel.vexa.parse.any")},
    {27, VEXA_QV("App.Nubrel.vexa.parse.bison")},
    {28, VEXA_QV("App.Nubrel.vexa.parse.error")},
    {29, VEXA_QV("App.Nubrel.vexa.parse.flex")},
    {30, VEXA_QV("App.Nubrel.vexa.stmt.any")},
    {31, VEXA_QV("App.Nubrel.vexa.stmt.dcl")},
    {32, VEXA_QV("App.Nubrel.vexa.yaldip.any")},
    {33, VEXA_QV("App.Nubrel.vexa.yaldip.sql")},
    {34, VEXA_QV("App.Nubrel.vexa.bind.any")},
    {35, VEXA_QV("App.Nubrel.vexa.bind.native")},
    {36, VEXA_QV("App.Nubrel.vexa.qvedset.any")},
};

void qved_InitLoggers(QVLogger **loggers)
{
    QVHandle *h = Exported_QVHandle;
    // The root has its own kernel call, which is why the loop below starts at 1.
    loggers[VEXA_LOG_ROOT] = h->RootLogger();
    for (int i = 1; i < VEXA_LOG_COUNT; ++i) {
        const VexaLoggerName &row = qved_loggerNames[i];
        // The row's own index chooses the slot, so it has to agree with the VEXA_LOG_ constants
        // and stay below VEXA_LOG_COUNT.
        loggers[row.index] = h->GetLogger(row.name, size_t(zwStrTLen(row.name)));
    }
}

QVLogger *qved_getLogger(VEXA_INT *vexa, int64_t index)
{
    // Yields null also for an instance without its extension block and for an index outside 0 to
    // 36; the logging functions here take that null as a logger that is off.
    if (vexa == nullptr || vexa->ext == nullptr || index < 0 || index >= VEXA_LOG_COUNT)
        return nullptr;
    return vexa->ext->loggers[index];
}

QVLogger *qved_getRootLogger(VEXA_INT *vexa)
{
    return qved_getLogger(vexa, VEXA_LOG_ROOT);
}

int qved_loggerTakes(QVLogger *l, int32_t level)
{
    if (l == nullptr)
        return 0;
    // Levels may be reconfigured while other threads log: read each once.
    int32_t own = __atomic_load_n(&l->level, __ATOMIC_RELAXED);
    // With an own level of 4, lines at 4 and 5 are taken and a line at 3 is not; the inherited
    // level is not looked at.
    if (own != 0)
        return own <= level;
    int32_t inherited = __atomic_load_n(&l->inherited, __ATOMIC_RELAXED);
    if (inherited != 0)
        return inherited <= level;
    return l->ops->IsEnabled(l, level) != 0;
}

// Consumes args, so the caller must not read further values from the same list afterwards.
QVLogMsg *LoggerRenderV(QVLogger *l, const QVChar *fmt, size_t fmtlen, va_list args)
{
    if (l == nullptr)
        return nullptr;
    return l->ops->Render(l, fmt, fmtlen, args);
}

QVLogMsg *LoggerRender(QVLogger *l, const QVChar *fmt, size_t fmtlen, ...)
{
    va_list ap;
    va_start(ap, fmtlen);
    QVLogMsg *m = LoggerRenderV(l, fmt, fmtlen, ap);
    va_end(ap);
    return m;
}

// Does no level test of its own; a caller that wants to avoid the rendering cost asks
// qved_loggerTakes first.
QVLogMsg *LoggerCapture(QVLogger *l, QVStatus code, ...)
{
    if (l == nullptr)
        return nullptr;
    va_list ap;
    va_start(ap, code);
    // The level only tags the rendered text; the log call sets the real one.
    QVLogMsg *m = l->ops->RenderCode(l, code, ap, QVLOG_INFO);
    va_end(ap);
    return m;
}

// The encoding id the kernel expects beside the source location.
static const int32_t logCei = QV_CEI_UTF32;

// The last two arguments of Log are alternatives: a format message goes in the first with null in
// the second, and qved_logCodeMsg fills them the other way round. The message belongs to the
// logger after the call.
void qved_logMsg(QVLogger *l, int32_t level, const char *line, const char *file, QVLogMsg *fmtmsg)
{
    if (l == nullptr || fmtmsg == nullptr)
        return;
    l->ops->Log(l, level, 0, 0, 0, line, file, logCei, fmtmsg, nullptr);
}

void qved_logCodeMsg(QVLogger *l, int32_t level, const char *line, const char *file,
                     QVLogMsg *codemsg)
{
    if (l == nullptr || codemsg == nullptr)
        return;
    l->ops->Log(l, level, 0, 0, 0, line, file, logCei, nullptr, codemsg);
}

// The level test comes before rendering, so a refused line costs no formatting and leaves no
// message to free. It also turns away a null logger.
void qved_logfV(QVLogger *l, int32_t level, const char *line, const char *file,
                const QVChar *fmt, va_list args)
{
    if (!qved_loggerTakes(l, level))
        return;
    // Rendering may yield null, which qved_logMsg drops.
    qved_logMsg(l, level, line, file, LoggerRenderV(l, fmt, 0, args));
}

void qved_logf(QVLogger *l, int32_t level, const char *line, const char *file,
               const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    qved_logfV(l, level, line, file, fmt, ap);
    va_end(ap);
}

// A non-null ctx is cast to the handle table without a check, so no other kind of object may be
// passed.
QVStatus qvzFormatBuffV(void *ctx, const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap,
                        size_t *outlen, va_list args)
{
    QVHandle *h = ctx != nullptr ? static_cast<QVHandle *>(ctx) : Exported_QVHandle;
    return h->Format(fmt, fmtlen, out, cap, outlen, args);
}

// Hands the formatter's status back unchanged; TextualizeSymbol relies on it to recognise a text
// that did not fit.
QVStatus qvzFormatBuff(void *ctx, const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap,
                       size_t *outlen, ...)
{
    va_list ap;
    va_start(ap, outlen);
    QVStatus rc = qvzFormatBuffV(ctx, fmt, fmtlen, out, cap, outlen, ap);
    va_end(ap);
    return rc;
}

} // extern "C"
