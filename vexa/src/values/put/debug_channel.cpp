/*
 * debug_channel.cpp - writing bytes and decimal numbers to a debugger's
 * channel (a host stream object of the debug control block).
 */
#include <qvkernel/kernel/nls.h>
#include <qvkernel/streams/qvstream.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/log/log.h"
#include "values/put/put_statement.h"

namespace {

constexpr size_t kDigitRoom = 32;

bool quiet(const VEXAC_EXEC *gcb) { return gcb != nullptr && (gcb->flags & VEXAC_EXEC_QUIET) != 0; }

/* Reports the failure unless the block is quiet, then unwinds it. */
void failChannel(VEXAC_EXEC *gcb, VEXA_INT *instance, QVStatus code)
{
    if (!quiet(gcb))
        qvedOutputErr(instance, code);
    qved_ljmp_gcb(gcb, VEXA_GENERIC); /* returns off the block's own thread */
}

} // namespace

extern "C" {

void qved_debug_send(VEXAC_EXEC *gcb, VEXA_INT *instance, void *channel, const char *bytes,
                     QVTSLEN length)
{
    auto *stream = static_cast<QVStream *>(channel);
    int64_t len = length;
    int64_t written = 0;
    const QVStatus st = stream != nullptr
                            ? stream->ops->Write(stream, bytes, &len, 0, &written, nullptr)
                            : QVStatus(VEXA_MSG_DEBUG_SEND_FAILED);
    if (st != 0)
        failChannel(gcb, instance, VEXA_MSG_DEBUG_SEND_FAILED);
}

void qved_send_num(VEXAC_EXEC *gcb, VEXA_INT *instance, void *channel, QVTSLEN number)
{
    QVChar digits[kDigitRoom];
    size_t n = 0;
    qvzFormatBuff(nullptr, VEXA_QV("%lld"), 4, digits, kDigitRoom, &n, (long long)number);
    /* Digits and a sign are one byte each in UTF-8. */
    char bytes[kDigitRoom];
    size_t written = 0;
    QVNlsTranscoder *t = instance->trTable != nullptr ? instance->trTable[QV_CEI_UTF8] : nullptr;
    if (t == nullptr ||
        t->ops->Transcode(t, digits, n * sizeof(QVChar), bytes, n, &written) != 0) {
        failChannel(gcb, instance, VEXA_MSG_TRANSCODE_FAILED);
        return;
    }
    qved_debug_send(gcb, instance, channel, bytes, QVTSLEN(written));
    qved_debug_send(gcb, instance, channel, "\n", 1);
}

} // extern "C"
