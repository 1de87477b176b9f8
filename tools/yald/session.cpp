#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <qvkernel/tables/qvcatlib.h>

#include "text.h"

namespace yald {

namespace {

const QVTSService *tableServices(QVHandle *h)
{
    return static_cast<const QVTSService *>(h->Service(QVTS_SERVICE_NAME));
}

using FactoryEntry = VEXA_EXT *(*)(void *, void *);

// The connection gives no current catalog.
constexpr uint64_t kNoDefaultCatalog = 0x817ff30fu;

// A connection string is KEY=value pairs; anything else names an SQLite file.
bool namesFile(const std::string &connstr) { return connstr.find('=') == std::string::npos; }

} // namespace

Session::Session(std::string connstr, uint64_t parmFlags, VexaDebugBlock *debug)
    : connstr_(std::move(connstr)), parmFlags_(parmFlags), debug_(debug)
{
}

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
    struct stat st;
    if (!madeFile_.empty() && lstat(madeFile_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_dev == madeDev_ && st.st_ino == madeIno_)
        unlink(madeFile_.c_str());
    if (lib_ != nullptr)
        lib_->ops->Destroy(lib_);
}

// Every message the instance reports: its text from the catalogue with the
// message's arguments, the line it names, its severity by its SQLSTATE, and
// after it the diagnostic records of the table-services handle it carries.
// The instance calls back from C frames, on any thread of the run: no C++
// exception may leave these entries.  A message that cannot be written for
// want of memory is lost; the run goes on.
QVStatus Session::onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *handle, int32_t kind, va_list args)
{
    try {
        return static_cast<Session *>(ctx)->report(sqlstate, code, handle, kind, args);
    } catch (...) {
        return 0;
    }
}

void *Session::onConnection(void *ctx)
{
    try {
        return static_cast<Session *>(ctx)->connect();
    } catch (...) {
        return nullptr;
    }
}

QVStatus Session::report(const QVChar *sqlstate, uint64_t code, void *handle, int32_t, va_list args)
{
    Session *self = this;
    // Once the connection has failed with its reason, that a one-level
    // table name cannot be resolved without it says nothing new.
    if (code == kNoDefaultCatalog && self->connectFailed_)
        return 0;
    // Code 0 only hands on the handle's records.
    RenderedMessage m;
    // A message of a compile that names no line of its own is about the
    // line the compile is at.
    const int32_t *compiling = self->inst_ != nullptr ? self->inst_->compileLine : nullptr;
    const int32_t *rule = self->inst_ != nullptr ? self->inst_->compileRuleLine : nullptr;
    if (compiling != nullptr && rule != nullptr && *rule > 0)
        compiling = rule;
    if (code != 0) {
        m = renderMessage(self->h_, (QVStatus)code, args);
        if (m.line <= 0 && compiling != nullptr)
            m.line = *compiling;
        // A thread of a thread program, or a package's method: the line it runs.
        if (m.line <= 0 && compiling == nullptr && self->inst_ != nullptr && self->inst_->threadRunLine != nullptr)
            m.line = self->inst_->threadRunLine();
        // Code read from a stored-program table runs and compiles at lines
        // of its text there, not of this program: the message names that
        // table.
        std::string source;
        const QVString *stored =
            self->inst_ != nullptr && self->inst_->runSource != nullptr ? self->inst_->runSource() : nullptr;
        if (stored != nullptr && m.line > 0)
            source = "stored program " + utf8(self->h_, stored->text, size_t(stored->length));
        std::string state = sqlstate != nullptr ? utf8(self->h_, sqlstate, 5) : std::string();
        self->reporter_.report(severityOf(self->severityTable_, sqlstate), m.line, m.text, state, source);
    }
    if (m.line <= 0 && compiling != nullptr)
        m.line = *compiling;
    if (handle != nullptr)
        reportDiagRecords(self->h_, self->reporter_, self->severityTable_, static_cast<QVTSHandle *>(handle), m.line);
    return 0;
}

// Opens the connection the first time the instance asks for it.
void *Session::connect()
{
    if (dbc_ != nullptr || connectFailed_)
        return dbc_;
    const QVTSService *ts = tableServices(h_);
    std::vector<QVChar> cs = qvText(connstr_);
    QVTSHandle *dbc = nullptr;
    struct stat st;
    // Nothing at the name, not even a link: a link that leads nowhere
    // is the user's, and so is the file the database makes through it.
    const bool newFile = namesFile(connstr_) && lstat(connstr_.c_str(), &st) != 0;
    if (ts != nullptr && ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env_) == 0 &&
        ts->AllocHandle(QVTS_HANDLE_DBC, env_, &dbc) == 0 &&
        QVTS_PASSED(ts->Connect(dbc, cs.data(), (int64_t)cs.size()))) {
        dbc_ = dbc;
        if (newFile && lstat(connstr_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            madeFile_ = connstr_;
            madeDev_ = st.st_dev;
            madeIno_ = st.st_ino;
        }
        if (indb_)
            defineCatalog();
        return dbc_;
    }
    connectFailed_ = true;
    // The connection string may carry a password: it is shown masked.
    std::vector<QVChar> masked(cs.size() + 16);
    int64_t n = 0;
    std::string shown = "the connection string";
    if (ts != nullptr && ts->MaskSecrets(cs.data(), (int64_t)cs.size(), masked.data(), (int64_t)masked.size(), &n) == 0)
        shown = utf8(h_, masked.data(), (size_t)n);
    reporter_.report(Severity::Error, 0, "cannot connect to " + shown, "");
    // Then why: the driver's own records (a wrong password, no such
    // database, a file that cannot be opened).
    if (dbc != nullptr) {
        reportDiagRecords(h_, reporter_, severityTable_, dbc, 0);
        ts->FreeHandle(dbc);
    }
    return nullptr;
}

void Session::defineCatalog()
{
    const QVTSService *ts = tableServices(h_);
    auto *catalogs = static_cast<const QVCatLibService *>(h_->Service(QVCATLIB_SERVICE));
    QVChar name[257] = {0};
    int64_t len = 0;
    if (catalogs == nullptr ||
        !QVTS_PASSED(ts->GetConnectAttr(dbc_, QVTS_ATTR_CURRENT_CATALOG, name, (int32_t)(256 * sizeof(QVChar)), &len)))
        return;
    size_t n = 0;
    while (n < 256 && name[n] != 0)
        n++;
    std::vector<QVChar> cs = qvText(connstr_);
    if (n > 0)
        catalogs->Define(name, n, cs.data(), cs.size());
}

bool Session::open()
{
    // The host shows every message itself: no logger writes to standard
    // error (the messages logger, the compiler's developer traces, the
    // SQL and code-generation logs) unless the YALD_LOG setting asks.
    QVKConfig cfg{};
    cfg.logconfig = "root=off";
    h_ = qvkInit(&cfg);
    if (const char *spec = getenv("YALD_LOG"))
        qvkConfigureLogging(spec);
    if (h_ == nullptr) {
        reporter_.report(Severity::Error, 0, "the kernel did not start", "");
        return false;
    }
    static const QVChar kVexa[] = {'v', 'e', 'x', 'a'};
    lib_ = h_->ExtLoad(kVexa, 4, nullptr);
    if (lib_ == nullptr) {
        const char *dir = qvkLibDir();
        reporter_.report(Severity::Error, 0,
                         std::string("cannot load the vexa library (libvexa.so) from ") +
                             (dir != nullptr ? dir : "the library folder"),
                         "");
        return false;
    }
    auto entry = reinterpret_cast<FactoryEntry>(lib_->ops->Interface(lib_, kVexa, 4, nullptr));
    // vexa's own severity table of SQLSTATEs, exported for hosts.
    static const QVChar kSeverity[] = {'q', 'v', 'e', 'd', '_', 's', 'e', 'v', '4', 's', 'q', 'l', 's', 't', 'a', 't', 'e'};
    severityTable_ = reinterpret_cast<SeverityOfState>(
        lib_->ops->Interface(lib_, kSeverity, sizeof kSeverity / sizeof kSeverity[0], nullptr));
    ext_ = entry != nullptr ? entry(nullptr, nullptr) : nullptr;
    if (ext_ == nullptr) {
        reporter_.report(Severity::Error, 0, "the vexa library gives no factory", "");
        return false;
    }
    VEXA_PARMS parms;
    memset(&parms, 0, sizeof parms);
    parms.flags = parmFlags_;
    parms.errorMsgFP = &Session::onError;
    parms.errorMsgH = this;
    parms.getConHandleFP = &Session::onConnection;
    parms.getConHandleH = this;
    parms.cei = 20;
    parms.outcei = 20;
    parms.debug = debug_;
    parms.cancelled = cancel_;
    inst_ = ext_->create(ext_, &parms, nullptr, "yald");
    if (inst_ == nullptr) {
        reporter_.report(Severity::Error, 0, "the vexa instance could not be created (see the Config.Version log)", "");
        return false;
    }
    return true;
}

} // namespace yald
