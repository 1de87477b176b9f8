/*
 * put_output.cpp - the way out of a PUT line: the target string, or the PUT
 * logger, the run's journal (flushed after every line, so the host sees each
 * line as it is written) and the debugger's output channel.
 */
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/kernel_access.h"
#include "values/convert/convert.h"
#include "values/put/put_output.h"
#include "values/put/put_statement.h"

namespace vexa::put {

namespace {

/* The line, logged literally when the PUT logger takes informational lines. */
void logLine(QVLogger *logger, const QVChar *text, QVTSLEN n)
{
    if (!qved_loggerTakes(logger, QVLOG_INFO))
        return;
    QVLogMsg *msg = LoggerRender(logger, VEXA_QV("%.*s"), 0, int(n), text);
    qved_logMsg(logger, QVLOG_INFO, VEXA_LINE_TEXT, VEXA_FILE_TEXT, msg);
}

/* One record on the debugger's output channel: the UTF-8 byte count, a
 * newline, then the bytes. */
void sendToDebugger(VEXA_INT *vexa, VEXAC_EXEC *gcb, VEXAC_STRING *line)
{
    VEXAC_CHARSTRING bytes = poolString<VEXAC_CHARSTRING>(vexa, gcb, NLS_CEI_UTF8, 0);
    qved_strtocstr(gcb, vexa, line, &bytes);
    void *channel = vexa->debug->output;
    const QVTSLEN n = bytes.curlen > 0 ? bytes.curlen : 0;
    qved_send_num(gcb, vexa, channel, n);
    qved_debug_send(gcb, vexa, channel, bytes.s, n);
    qved_cfreestr(&bytes);
}

/* Writes the line to the logger and the journal, flushes the journal (so
 * that the host has the line even when the debugger's channel then fails),
 * and sends the line to an attached debugger; the journal's status, or the
 * flush's when the journal took the line. */
QVStatus writeLine(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVLogger *logger, VEXAC_STRING *line)
{
    auto *journal = static_cast<QVJournal *>(gcb->jnlh);
    QVStatus status;
    if (line->curlen > 0) {
        logLine(logger, line->s, line->curlen);
        status = qvlMessageToJnl(journal, 0, 0, VEXA_QV("%.*s"), int(line->curlen), line->s);
    } else {
        /* An empty line still shows as a line: one blank.  The debugger gets
         * no record for it. */
        const QVChar blank = ' ';
        logLine(logger, &blank, 1);
        status = qvlMessageToJnl(journal, 0, 0, VEXA_QV(" "));
    }
    /* A line the journal's sink could not write (a closed stream, a full
     * disk) fails the PUT as a line the journal refused does. */
    if (journal->ops->Flush != nullptr) {
        const QVStatus flushed = journal->ops->Flush(journal);
        if (status == 0)
            status = flushed;
    }
    if (line->curlen > 0 && vexa->debug != nullptr)
        sendToDebugger(vexa, gcb, line);
    return status;
}

} // namespace

void sendLine(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVLogger *logger, VEXAC_STRING *line,
              VEXAC_STRING *target, bool stringFailed)
{
    const QVStatus status = target != nullptr ? 0 : writeLine(vexa, gcb, logger, line);
    if (target != nullptr)
        qved_strmov(line, target);
    qved_freestr(line);
    if (stringFailed)
        qvedOutputErr(vexa, VEXA_MSG_PUT_STRING_FAILED);
    if (status == 0)
        return;
    qvedOutputErr(vexa, VEXA_MSG_PUT_JOURNAL_FAILED, status);
    if (status == VEXA_JOURNAL_STATUS_FULL)
        qvedOutputErr(vexa, VEXA_MSG_PUT_JOURNAL_FULL);
    qved_ljmp_gcb(gcb, VEXA_GENERIC);
}

} // namespace vexa::put
