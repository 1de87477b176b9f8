/*
 * Boots one kernel per process on first use and gives tests recorders around it for error
 * callbacks and log lines. Everything passes through kernel(), whose static runs boot() a single
 * time: it makes the temporary folder, starts the kernel and binds vexa. An error call reaches
 * onError, which decodes the arguments, renders the catalogue text and appends a record under the
 * instance's mutex for tests to read back. The conversions at the end turn QVChar text into UTF-8
 * and back for these paths.
 */
#include "vexa_test_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <qvkernel/kernel/utf8.h>

#include "host/log/log.h"

namespace yaldtest {

namespace {

std::string &tempDir()
{
    static std::string dir;
    return dir;
}

void removeTempDir()
{
    // The error_code overload keeps a failed removal from throwing during process exit.
    std::error_code ec;
    if (!tempDir().empty())
        std::filesystem::remove_all(tempDir(), ec);
}

QVHandle *boot()
{
    char tmpl[] = "/tmp/yald-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    tempDir() = tmpl;
    // The assignment above has already constructed the static string, and exit handlers run in
    // reverse order, so the folder is removed before that string is destroyed.
    atexit(removeTempDir);

    const char *libdir = getenv("YALD_LIBDIR");
    QVKConfig cfg = {};
    // An unset or empty variable falls back to the directory compiled in as the macro.
    cfg.libdir = libdir != nullptr && *libdir != 0 ? libdir : YALD_LIBDIR;
    cfg.outdir = tempDir().c_str();
    cfg.logconfig = ""; // tests set their own levels
    QVHandle *h = qvkInit(&cfg);
    if (h == nullptr) {
        fprintf(stderr, "yaldtest: the kernel did not start\n");
        abort();
    }
    // Booted earlier by someone else: the output folder still becomes ours.
    qvkSetOutputDir(tempDir().c_str());
    qvextent(h);
    return h;
}

std::vector<std::string> splitKinds(const char *kinds)
{
    std::vector<std::string> out;
    // Null, "-" and "" all mean a message without arguments; otherwise "d,s" gives {"d", "s"}.
    if (kinds == nullptr || strcmp(kinds, "-") == 0 || *kinds == 0)
        return out;
    std::stringstream ss(kinds);
    std::string k;
    while (std::getline(ss, k, ','))
        out.push_back(k);
    return out;
}

// Takes the arguments off the list as the catalogue declares them.
std::vector<std::string> decodeArgs(QVStatus code, va_list args)
{
    // Each kind must take exactly the type that was passed, because one wrong va_arg shifts all
    // later values. The list is used up afterwards, so a caller that needs it again must copy it
    // first.
    std::vector<std::string> out;
    for (const std::string &k : splitKinds(kernel()->MessageArgKinds(code))) {
        char buf[64];
        if (k == "d") {
            snprintf(buf, sizeof buf, "%d", va_arg(args, int));
            out.push_back(buf);
        } else if (k == "u" || k == "x" || k == "X") {
            snprintf(buf, sizeof buf, k == "u" ? "%u" : "0x%x", va_arg(args, unsigned));
            out.push_back(buf);
        } else if (k == "lld" || k == "llu" || k == "llx") {
            snprintf(buf, sizeof buf, k == "lld" ? "%lld" : k == "llu" ? "%llu" : "0x%llx",
                     va_arg(args, long long));
            out.push_back(buf);
        } else if (k == "f" || k == "g" || k == "G") {
            // %g keeps six significant digits, so 1234567.0 is recorded as "1.23457e+06".
            snprintf(buf, sizeof buf, "%g", va_arg(args, double));
            out.push_back(buf);
        } else if (k == "s") {
            out.push_back(utf8(va_arg(args, const QVChar *)));
        } else if (k == ".*s") {
            // This one kind takes two arguments, the length and then the pointer; separate
            // statements fix that order. A negative length counts as 0.
            int n = va_arg(args, int);
            const QVChar *s = va_arg(args, const QVChar *);
            out.push_back(s == nullptr ? "" : utf8(s, n < 0 ? 0 : static_cast<size_t>(n)));
        } else if (k == "hs") {
            const char *s = va_arg(args, const char *);
            out.push_back(s == nullptr ? "" : s);
        } else if (k == "P") {
            snprintf(buf, sizeof buf, "%p", va_arg(args, void *));
            out.push_back(buf);
        } else {
            // The size of an unknown argument cannot be told, so nothing after it can be read; the
            // list ends with the kind marked by "?".
            out.push_back("?" + k);
            break;
        }
    }
    return out;
}

} // namespace

std::string renderMessage(QVStatus code, va_list args)
{
    const char *text = kernel()->MessageText(code);
    if (text == nullptr)
        return "";
    std::u32string fmt = qv(text);
    // Capacity is passed in characters, not bytes. When Format does not return QV_OK the result is
    // "", the same as for a code without text.
    QVChar out[4096];
    size_t len = 0;
    if (kernel()->Format(reinterpret_cast<const QVChar *>(fmt.c_str()), fmt.size(), out,
                         sizeof out / sizeof out[0], &len, args) != QV_OK)
        return "";
    return utf8(out, len);
}

QVHandle *kernel()
{
    // The static's initialisation is thread-safe and runs once, so boot() must not call kernel()
    // itself.
    static QVHandle *h = boot();
    return h;
}

const std::string &outputDir()
{
    // The folder name is empty until the boot has run.
    kernel();
    return tempDir();
}

TestInstance::TestInstance()
{
    kernel();
    ext_ = static_cast<VEXA_EXT *>(calloc(1, sizeof(VEXA_EXT)));
    inst_ = static_cast<VEXA_INT *>(calloc(1, sizeof(VEXA_INT)));
    memcpy(ext_->eye, "nevo", 4);
    qved_InitLoggers(ext_->loggers);
    inst_->ext = ext_;
    inst_->errorMsgFP = &TestInstance::onError;
    // The callback finds its recorder through this pointer, so the object must stay at its address
    // while the instance can report.
    inst_->errorMsgH = this;
}

TestInstance::~TestInstance()
{
    free(inst_);
    free(ext_);
}

std::vector<ErrorRecord> TestInstance::errors() const
{
    // Returns a copy made under the lock, so a test can walk it while other threads still record.
    std::lock_guard<std::mutex> g(mu_);
    return errors_;
}

bool TestInstance::reported(uint64_t code) const
{
    std::lock_guard<std::mutex> g(mu_);
    for (const auto &e : errors_)
        if (e.code == code)
            return true;
    return false;
}

void TestInstance::clearErrors()
{
    std::lock_guard<std::mutex> g(mu_);
    errors_.clear();
}

void TestInstance::setCallbackResult(QVStatus rc)
{
    std::lock_guard<std::mutex> g(mu_);
    result_ = rc;
}

void TestInstance::removeCallback()
{
    inst_->errorMsgFP = nullptr;
    inst_->errorMsgH = nullptr;
}

QVStatus TestInstance::onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *handle,
                               int32_t kind, va_list args)
{
    auto *self = static_cast<TestInstance *>(ctx);
    ErrorRecord r;
    r.hasSqlstate = sqlstate != nullptr;
    r.sqlstate = sqlstate != nullptr ? utf8(sqlstate, 5) : "";
    r.code = code;
    r.handle = handle;
    r.kind = kind;
    va_list copy;
    // Decoding consumes args, so rendering needs its own copy, taken before the first read.
    va_copy(copy, args);
    r.args = decodeArgs(static_cast<QVStatus>(code), args);
    r.text = renderMessage(static_cast<QVStatus>(code), copy);
    va_end(copy);
    // Locked only now, so decoding and rendering run outside the mutex; the answer is read under
    // the same lock that setCallbackResult takes.
    std::lock_guard<std::mutex> g(self->mu_);
    self->errors_.push_back(std::move(r));
    return self->result_;
}

TestExec::TestExec()
{
    gcb = static_cast<VEXAC_EXEC *>(calloc(1, sizeof(VEXAC_EXEC)));
    gcb->tthread = kernel()->CurrentTask();
}

TestExec::~TestExec()
{
    free(gcb);
}

LogCapture::LogCapture()
{
    kernel();
    qvkLogCaptureStart();
}

LogCapture::~LogCapture()
{
    qvkLogCaptureStop();
}

std::vector<std::string> LogCapture::take()
{
    std::vector<std::string> lines;
    char *text = qvkLogCaptureTake();
    if (text == nullptr)
        return lines;
    // The stream holds its own copy, so the buffer can be freed before the lines are split.
    std::stringstream ss(text);
    free(text);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> LogCapture::takeTexts()
{
    std::vector<std::string> texts;
    for (const std::string &line : take()) {
        size_t bar = line.find('|');
        // Looks for the second bar, and only if there was a first. "INFO|A.B|x|y" gives "x|y"; a
        // line with fewer than two bars is kept whole.
        bar = bar == std::string::npos ? bar : line.find('|', bar + 1);
        texts.push_back(bar == std::string::npos ? line : line.substr(bar + 1));
    }
    return texts;
}

void setLogLevels(const char *levels)
{
    // Booting first keeps the boot's empty log configuration from being applied after these
    // levels.
    kernel();
    qvkConfigureLogging(levels);
}

std::string utf8(const QVChar *s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b[4];
        out.append(reinterpret_cast<const char *>(b), qvUtf8Encode(s[i], b));
    }
    return out;
}

std::string utf8(const QVChar *s)
{
    if (s == nullptr)
        return "";
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return utf8(s, n);
}

std::u32string qv(const std::string &text)
{
    std::u32string out;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    for (size_t i = 0; i < text.size();) {
        QVChar c = 0xFFFD; // a malformed byte stands for itself as U+FFFD
        size_t n = qvUtf8Decode(p + i, text.size() - i, &c);
        out += char32_t(c);
        // Moves on by at least one byte, so the loop ends even when the decoder reports 0.
        i += n ? n : 1;
    }
    return out;
}

} // namespace yaldtest

QVHandle *yaldTestKernel()
{
    return yaldtest::kernel();
}
