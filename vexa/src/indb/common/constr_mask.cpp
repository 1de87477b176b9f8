// Connect strings go to the log only with their secrets masked, through
// the table services' one masking rule.
#include "indb/indb.h"

#include <qvkernel/tables/ts.h>

#include "host/kernel_access.h"

extern "C" int64_t qved_maskConnStr(const QVChar *text, int64_t len, QVChar *out, int64_t cap)
{
    auto *ts = static_cast<const QVTSService *>(Exported_QVHandle->Service(QVTS_SERVICE_NAME));
    int64_t n = 0;
    if (!text || !ts || cap <= 0 || !QVTS_PASSED(ts->MaskSecrets(text, len, out, cap, &n)))
        return 0;
    return n;
}
