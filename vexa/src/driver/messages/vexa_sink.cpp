// The message sink of an instance's diagnostics journal: every line the
// journal flushes becomes a message of the instance by its class.  And the
// error callback that collects messages in a stand-alone diagnostics
// manager.
#include "driver/instance/vexa.h"

#include "diag.h"
#include "host/host.h"

extern "C" {

QVStatus qved_messageClassCode(int32_t msgClass)
{
    static const QVStatus kCodes[] = {0x817ff12eu, 0x817ff12fu, 0x817ff130u, 0x817ff194u};
    return msgClass >= 0 && msgClass < 4 ? kCodes[msgClass] : 0x817ff2f1u;
}

QVStatus vexaWriteMessage(QVJournalSink *sink, const QVChar *text, size_t len, int32_t msgClass)
{
    auto *s = reinterpret_cast<VexaMessageSink *>(sink);
    int shown = len > (size_t)INT32_MAX ? INT32_MAX : (int)len;
    return qvedOutputErr(s->vexa, qved_messageClassCode(msgClass), shown, text);
}

QVStatus vexaFlushErr(QVJournalSink *) { return 0; }

QVStatus StandAloneErrorMsg(void *diagMgr, const QVChar *sqlstate, uint64_t code, void *, int32_t,
                            va_list args)
{
    auto *m = static_cast<TSDiagMgr *>(diagMgr);
    if (m != nullptr && code != 0)
        m->ops.addRecV(m, sqlstate, 0, nullptr, (QVStatus)code, args);
    return 0;
}

} // extern "C"
