// A vexa session of the command-line host: the kernel, the vexa library,
// its factory and one instance made with the host's parameter block.
#pragma once

#include <string>

#include <sys/types.h>

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/tables/ts.h>

#include "driver/instance/vexa.h"
#include "report.h"

namespace yald {

class Session {
public:
    // connstr: the table-services connection string the instance's
    // connection callback opens when it is first asked.
    // parmFlags: option bits of the instance (VEXA_PFB_* bit numbers).
    // debug: a debug control block the instance is made with, or null.
    explicit Session(std::string connstr, uint64_t parmFlags = 0, VexaDebugBlock *debug = nullptr);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Boots the kernel, loads vexa and creates the instance; false after a
    // message on standard error.
    bool open();
    VEXA_EXT *factory() const { return ext_; }
    VEXA_INT *instance() const { return inst_; }
    QVHandle *kernel() const { return h_; }
    // Where the instance's messages and the host's own go.
    Reporter &reporter() { return reporter_; }
    // Lets thread programs run inside the database of their input: once
    // connected, the connection's current catalog is defined as a library
    // whose connect string is the connection's own.
    void allowInDatabase() { indb_ = true; }
    // The word that cancels the instance's runs when set (before open()).
    void setCancelWord(volatile int64_t *word) { cancel_ = word; }

private:
    static QVStatus onError(void *ctx, const QVChar *sqlstate, uint64_t code, void *handle, int32_t kind,
                            va_list args);
    static void *onConnection(void *ctx);
    QVStatus report(const QVChar *sqlstate, uint64_t code, void *handle, int32_t kind, va_list args);
    void *connect();
    void defineCatalog();

    std::string connstr_;
    uint64_t parmFlags_ = 0;
    VexaDebugBlock *debug_ = nullptr;
    QVHandle *h_ = nullptr;
    QVExtension *lib_ = nullptr;
    VEXA_EXT *ext_ = nullptr;
    VEXA_INT *inst_ = nullptr;
    QVTSHandle *env_ = nullptr;
    QVTSHandle *dbc_ = nullptr;
    bool connectFailed_ = false;
    bool indb_ = false;
    volatile int64_t *cancel_ = nullptr;
    // The SQLite file the connection made, removed again at the end while
    // it is still empty: a run that did not need the database leaves none.
    std::string madeFile_;
    // The file the connection made at madeFile_, so that the end of the
    // session removes that file only, never another put at its name.
    dev_t madeDev_ = 0;
    ino_t madeIno_ = 0;
    Reporter reporter_;
    SeverityOfState severityTable_ = nullptr;
};

} // namespace yald
