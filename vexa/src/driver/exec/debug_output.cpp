// vexaDebugOutput: program output handed to an attached debugger, outside
// any run of the program.  It works on a temporary execution block of its
// own, so a failing channel unwinds to this frame and never into a run.
// No frame an unwind crosses or lands in holds an object with a destructor.
#include "core/vexa_int.h"
#include "core/value_types.h"
#include "core/vexac_exec.h"
#include "core/parm_flags.h"
#include "driver/instance/vexa.h"
#include "host/host.h"
#include "values/convert/convert.h"
#include "values/put/put_statement.h"
#include "values/strings/string_runtime.h"

#include <string.h>

#include <qvkernel/containers/qveaa.h>

namespace {

// The text in the instance's CHAR encoding: its byte count, then its bytes,
// on the debug block's program-output channel.
void send(VEXA_INT *v, VEXAC_EXEC *gcb, VEXAC_STRING *text, VEXAC_CHARSTRING *bytes)
{
    qved_strtocstr(gcb, v, text, bytes);
    void *channel = v->debug->output;
    const QVTSLEN n = bytes->curlen > 0 ? bytes->curlen : 0;
    qved_send_num(gcb, v, channel, n);
    qved_debug_send(gcb, v, channel, bytes->s, n);
}

} // namespace

extern "C" QVStatus vexaDebugOutput(VEXA_INT *v, const QVChar *text, int64_t len)
{
    if (v == nullptr || v->debug == nullptr || v->debug->output == nullptr)
        return 0;
    VEXAC_EXEC gcb;
    memset(&gcb, 0, sizeof gcb);
    // A quiet block: a failing channel unwinds without a message of its own.
    gcb.flags = (qved_pfTest(v, VEXA_PF_ANSIMODE) ? 0x1u : 0u) | VEXAC_EXEC_QUIET;
    gcb.jnlh = v->diagJnl;
    {
        uint64_t bits = VEXA_MISSING_BITS(VEXA_MISSING_CODE_ORDINARY);
        memcpy(&gcb.missing, &bits, sizeof bits);
    }
    gcb.tthread = Exported_QVHandle->CurrentTask();
    gcb.pool = v->execPool != nullptr ? v->execPool : v->pool;
    gcb.execScratch = MakeHash0(v);
    if (gcb.execScratch == nullptr)
        return 0x803fc002u;

    VEXAC_STRING source;
    memset(&source, 0, sizeof source);
    source.curlen = source.maxlen = source.alloclen = len > 0 ? len : 0;
    source.s = const_cast<QVChar *>(text);
    source.cei = 27;
    source.vexa = v;
    source.gcb = &gcb;
    VEXAC_CHARSTRING bytes;
    memset(&bytes, 0, sizeof bytes);
    bytes.maxlen = 0x7fffffff;
    bytes.pool = gcb.pool;
    bytes.cei = v->cei;
    bytes.vexa = v;
    bytes.gcb = &gcb;

    QVStatus status = 0;
    int rc = VEXA_RECOVERY_ARM(&gcb.recovery);
    if (rc == 0)
        send(v, &gcb, &source, &bytes);
    else
        status = static_cast<QVStatus>(rc);
    qved_recoveryDisarm(&gcb.recovery);
    qved_cfreestr(&bytes);
    gcb.execScratch->ops->Destroy(gcb.execScratch);
    return status;
}
