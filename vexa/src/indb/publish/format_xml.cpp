// The user-defined formats of a publish as XML, through the format service
// extension qvezunsv, loaded for the one request and destroyed again.
#include "indb/publish/publish.h"

#include <string.h>

#include <qvkernel/runtime/qvezunsv.h>

#include "core/vexa_int.h"
#include "host/extload.h"

// Loads the extension, fetches its interface, has it produce the XML from one zeroed request
// record, and destroys the extension before answering. The thread instance holds the extension
// meanwhile, and its pointer is cleared afterwards.
extern "C" QVStatus qvzun_utfmtxml(VEXA_INT *thread, QVJournal *jnl, QVString *xml, uint64_t *word, QVChar *names,
                                   int32_t count)
{
    static const QVChar kName[] = {'q', 'v', 'e', 'z', 'u', 'n', 's', 'v'};
    static const QVChar kIface[] = {'Q', 'V', 'E', 'Z', 'U', 'N', 'S', 'V'};
    thread->qvezunsvExt = qved_qvExtLoad(kName, 8, jnl, QVEZUNSV_MAJOR, QVEZUNSV_MINOR, QVEZUNSV_REVISION, nullptr);
    if (!thread->qvezunsvExt)
        return 0x80fff802u;
    auto *service = static_cast<QVEZUNService *>(
        thread->qvezunsvExt->ops->Interface(thread->qvezunsvExt, kIface, 8, jnl));
    QVEZUNRequest req;
    memset(&req, 0, sizeof req);
    req.kind = QVEZUNSV_KIND;
    req.request = QVEZUNSV_REQUEST_XML;
    // The request's count is unsigned, so a negative count must become 0 rather than a huge
    // number.
    req.count = uint32_t(count > 0 ? count : 0);
    req.xml = xml;
    req.word = word;
    req.names = names;
    req.jnl = jnl;
    req.formats = thread->formatObject;
    QVStatus st = service ? service->ops->Produce(service, jnl, &req) : 0x80fff802u;
    thread->qvezunsvExt->ops->Destroy(thread->qvezunsvExt);
    thread->qvezunsvExt = nullptr;
    // A missing interface answers the same status as a failed load, but after the extension has
    // been destroyed.
    if (!service)
        return st;
    return (req.flags & QVEZUNSV_STATUS_VALID) ? QVStatus(req.status) : 0;
}
