// Stand-alone diagnostics managers of CSOURCE compiles.  The instance
// knows the one in use (standAlone); a reset flushes it before the pool it
// lives in goes and installs a fresh one, so that the compile entry's end
// never touches a manager that is gone.
#include "driver/messages/standalone_diag.h"

#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "diag.h"

namespace {

void flush(VEXA_INT *v, TSDiagMgr *m)
{
    if (m == nullptr)
        return;
    if (v->output != nullptr)
        m->ops.toJournal(m, static_cast<QVJournal *>(v->output));
    tsdDestroy(m);
}

QVStatus install(VEXA_INT *v, VexaStandAlone *sa)
{
    TSDiagMgr *m = nullptr;
    if (tsdAlloc(&m, v->pool, nullptr, 0) != 0 || m == nullptr)
        return 0x803fc002u;
    sa->mgr = m;
    v->errorMsgFP = StandAloneErrorMsg;
    v->errorMsgH = m;
    return 0;
}

} // namespace

extern "C" {

QVStatus qved_standAloneBegin(VEXA_INT *v, VexaStandAlone *sa)
{
    sa->mgr = nullptr;
    sa->savedFP = v->errorMsgFP;
    sa->savedH = v->errorMsgH;
    QVStatus st = install(v, sa);
    if (st == 0)
        v->standAlone = sa;
    return st;
}

void qved_standAloneEnd(VEXA_INT *v, VexaStandAlone *sa)
{
    flush(v, sa->mgr);
    sa->mgr = nullptr;
    v->errorMsgFP = sa->savedFP;
    v->errorMsgH = sa->savedH;
    if (v->standAlone == sa)
        v->standAlone = nullptr;
}

void qved_standAloneFlush(VEXA_INT *v)
{
    VexaStandAlone *sa = v->standAlone;
    if (sa == nullptr)
        return;
    flush(v, sa->mgr);
    sa->mgr = nullptr;
    v->errorMsgFP = sa->savedFP;
    v->errorMsgH = sa->savedH;
}

QVStatus qved_standAloneRenew(VEXA_INT *v)
{
    VexaStandAlone *sa = v->standAlone;
    return sa != nullptr ? install(v, sa) : 0;
}

} // extern "C"
