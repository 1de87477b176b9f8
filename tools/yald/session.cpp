#include "session.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <qvkernel/nls.h>

namespace yald {

namespace {

std::vector<QVChar> qv(const std::string &s)
{
    // The host's own texts and connection strings are taken as UTF-8; only
    // ASCII is decoded here, anything else passes byte by byte.
    return std::vector<QVChar>(s.begin(), s.end());
}

// UTF-8 of QVChar text through the kernel's transcoder.
std::string utf8(QVHandle *h, const QVChar *s, size_t n)
{
    auto *nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    QVNlsTranscoder *t = nls != nullptr ? nls->ops->FromQVChar(nls, QVNLS_CEI_UTF8) : nullptr;
    std::string out(n * 4, '\0');
    size_t bytes = 0;
    if (t == nullptr || t->ops->Transcode(t, s, n * sizeof(QVChar), out.data(), out.size(), &bytes) == QVNLS_MALFORMED)
        return "?";
    out.resize(bytes);
    return out;
}

const QVTSService *tableServices(QVHandle *h)
{
    return static_cast<const QVTSService *>(h->Service(QVTS_SERVICE_NAME));
}

using FactoryEntry = VEXA_EXT *(*)(void *, void *);

} // namespace

Session::Session(std::string connstr) : connstr_(std::move(connstr)) {}

Session::~Session()
{
    if (inst_ != nullptr)
        inst_->iface.destroy(inst_);
    if (ext_ != nullptr)
        ext_->destroy(ext_);
    const QVTSService *ts = h_ != nullptr ? tableServices(h_) : nullptr;
    if (ts != nullptr && dbc_ != nullptr)
        ts->Disconnect(dbc_);
    if (ts != nullptr && env_ != nullptr)
        ts->FreeHandle(env_);
    if (lib_ != nullptr)
        lib_->ops->Destroy(lib_);
}

// Every message the instance reports: its SQLSTATE, its code and its text
// from the catalogue with the message's arguments.
QVStatus Session::onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *, int32_t, va_list args)
{
    auto *self = static_cast<Session *>(ctx);
    std::string state = sqlstate != nullptr ? utf8(self->h_, sqlstate, 5) : "-----";
    std::string text;
    if (const char *fmt = self->h_->MessageText((QVStatus)code)) {
        std::vector<QVChar> f = qv(fmt);
        QVChar out[4096];
        size_t len = 0;
        va_list copy;
        va_copy(copy, args);
        if (self->h_->Format(f.data(), f.size(), out, sizeof out / sizeof out[0], &len, copy) == QV_OK)
            text = utf8(self->h_, out, len);
        va_end(copy);
    } else {
        text = "(no text in the message catalogue)";
    }
    fprintf(stderr, "yald: %s 0x%08llx: %s\n", state.c_str(), (unsigned long long)code, text.c_str());
    return 0;
}

void *Session::onConnection(void *ctx) { return static_cast<Session *>(ctx)->connect(); }

// Opens the connection the first time the instance asks for it.
void *Session::connect()
{
    if (dbc_ != nullptr || connectFailed_)
        return dbc_;
    const QVTSService *ts = tableServices(h_);
    std::vector<QVChar> cs = qv(connstr_);
    QVTSHandle *dbc = nullptr;
    if (ts != nullptr && ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env_) == 0 &&
        ts->AllocHandle(QVTS_HANDLE_DBC, env_, &dbc) == 0 &&
        QVTS_PASSED(ts->Connect(dbc, cs.data(), (int64_t)cs.size()))) {
        dbc_ = dbc;
        return dbc_;
    }
    connectFailed_ = true;
    if (dbc != nullptr)
        ts->FreeHandle(dbc);
    // The connection string may carry a password: it is shown masked.
    std::vector<QVChar> masked(cs.size() + 16);
    int64_t n = 0;
    std::string shown = "the connection string";
    if (ts != nullptr && ts->MaskSecrets(cs.data(), (int64_t)cs.size(), masked.data(), (int64_t)masked.size(), &n) == 0)
        shown = utf8(h_, masked.data(), (size_t)n);
    fprintf(stderr, "yald: cannot connect to %s\n", shown.c_str());
    return nullptr;
}

bool Session::open()
{
    h_ = qvkInit(nullptr);
    if (h_ == nullptr) {
        fprintf(stderr, "yald: the kernel did not start\n");
        return false;
    }
    static const QVChar kVexa[] = {'v', 'e', 'x', 'a'};
    lib_ = h_->ExtLoad(kVexa, 4, nullptr);
    if (lib_ == nullptr) {
        const char *dir = qvkLibDir();
        fprintf(stderr, "yald: cannot load the vexa library (libvexa.so) from %s\n",
                dir != nullptr ? dir : "the library folder");
        return false;
    }
    auto entry = reinterpret_cast<FactoryEntry>(lib_->ops->Interface(lib_, kVexa, 4, nullptr));
    ext_ = entry != nullptr ? entry(nullptr, nullptr) : nullptr;
    if (ext_ == nullptr) {
        fprintf(stderr, "yald: the vexa library gives no factory\n");
        return false;
    }
    VEXA_PARMS parms;
    memset(&parms, 0, sizeof parms);
    parms.errorMsgFP = &Session::onError;
    parms.errorMsgH = this;
    parms.getConHandleFP = &Session::onConnection;
    parms.getConHandleH = this;
    parms.cei = 20;
    parms.outcei = 20;
    inst_ = ext_->create(ext_, &parms, nullptr, "yald");
    if (inst_ == nullptr) {
        fprintf(stderr, "yald: the vexa instance could not be created (see the Config.Version log)\n");
        return false;
    }
    return true;
}

} // namespace yald
