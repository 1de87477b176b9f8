// Shared fixture of the vexa tests: the kernel booted once per process with
// a temporary output folder, vexa bound to it, a test factory and instance
// whose error callback records every message, and a capture of log lines.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"

namespace yaldtest {

// Boots the kernel (once per process) and binds vexa by calling qvextent.
QVHandle *kernel();
// The temporary output folder of this process (removed at exit).
const std::string &outputDir();

// One call of the error callback.
struct ErrorRecord {
    bool hasSqlstate = false;
    std::string sqlstate;
    uint64_t code = 0;
    void *handle = nullptr;
    int32_t kind = 0;
    std::vector<std::string> args; // decoded by the catalogue's argument kinds
    std::string text;              // the catalogue text rendered with the arguments
};

// A factory and an instance for tests: loggers filled from the kernel, an
// error callback that records.  Zero-filled, so fields added later start 0.
class TestInstance {
public:
    TestInstance();
    ~TestInstance();
    TestInstance(const TestInstance &) = delete;
    TestInstance &operator=(const TestInstance &) = delete;

    VEXA_INT *vexa() { return inst_; }
    VEXA_EXT *ext() { return ext_; }

    std::vector<ErrorRecord> errors() const;
    // Whether the callback has recorded a message with this code.
    bool reported(uint64_t code) const;
    void clearErrors();
    // What the callback answers (0 by default).
    void setCallbackResult(QVStatus rc);
    // Removes the callback from the instance.
    void removeCallback();

private:
    static QVStatus onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *handle,
                            int32_t kind, va_list args);

    VEXA_EXT *ext_;
    VEXA_INT *inst_;
    mutable std::mutex mu_;
    std::vector<ErrorRecord> errors_;
    QVStatus result_ = 0;
};

// An execution block for tests, zero-filled, owned by the calling thread.
struct TestExec {
    TestExec();
    ~TestExec();
    TestExec(const TestExec &) = delete;
    TestExec &operator=(const TestExec &) = delete;
    VEXAC_EXEC *gcb;
};

// Captures the kernel's log lines ("LEVEL|logger|text") while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    // The lines captured since the last take.
    std::vector<std::string> take();
    // The same lines without their "LEVEL|logger|" prefix.
    std::vector<std::string> takeTexts();
};

// Sets logger levels by name: "A.B=4;C=6".
void setLogLevels(const char *levels);

// A message of the catalogue rendered with its arguments ("" for a code
// it has no text for).
std::string renderMessage(QVStatus code, va_list args);

// Text conversions.
std::string utf8(const QVChar *s, size_t n);
std::string utf8(const QVChar *s); // NUL-terminated; null gives ""
std::u32string qv(const std::string &utf8text);

} // namespace yaldtest

// The same kernel for tests written outside the namespace.
QVHandle *yaldTestKernel();
