#include "text.h"

#include <qvkernel/kernel/nls.h>

namespace yald {

std::vector<QVChar> qvText(const std::string &s)
{
    return std::vector<QVChar>(s.begin(), s.end());
}

std::string utf8(QVHandle *h, const QVChar *s, size_t n)
{
    if (n == 0)
        return std::string();
    auto *nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    QVNlsTranscoder *t = nls != nullptr ? nls->ops->FromQVChar(nls, QVNLS_CEI_UTF8) : nullptr;
    std::string out(n * 4, '\0');
    size_t bytes = 0;
    // Characters that have no UTF-8 form come out as stand-ins: the rest of
    // the text is kept.
    if (t == nullptr)
        return "?";
    QVStatus st = t->ops->Transcode(t, s, n * sizeof(QVChar), out.data(), out.size(), &bytes);
    if (st != 0 && st != QVNLS_SUBSTITUTED && st != QVNLS_MALFORMED)
        return "?";
    out.resize(bytes);
    return out;
}

} // namespace yald
