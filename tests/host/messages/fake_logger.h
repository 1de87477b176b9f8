// A logger double: fixed levels, a scripted is-enabled answer, and a record
// of what was rendered and logged (rendering reads no arguments).
#pragma once

#include <mutex>
#include <vector>

#include <qvkernel/kernel/qvk.h>

namespace yaldtest {

// Stands in for a kernel logger: code under test calls through the operation table, and the
// functions there record the call. One mutex guards the counters and vectors against concurrent
// calls; the public fields themselves are read without it.
struct FakeLogger {
    struct Entry {
        int32_t level;
        QVStatus code;   // code messages
        bool isCode;
        bool hasLocation;
    };

    QVLogger logger;      // first: the kernel's layout
    int enabledAnswer = 0;
    std::vector<int32_t> enabledAsked;
    std::vector<Entry> logged;
    int renders = 0;
    std::mutex mu;

    explicit FakeLogger(int32_t level = 0, int32_t inherited = 0)
    {
        logger.ops = &fakeOps;
        logger.level = level;
        logger.inherited = inherited;
    }
    QVLogger *get() { return &logger; }

private:
    // The object behind the opaque QVLogMsg pointer. The two render functions allocate it, and
    // either log() or freeMsg() deletes it.
    struct Msg {
        QVStatus code;
        bool isCode;
    };
    // The cast is valid only while logger is the first member, so that both objects share one
    // address.
    static FakeLogger *self(QVLogger *l) { return reinterpret_cast<FakeLogger *>(l); }
    static int isEnabled(QVLogger *l, int32_t level)
    {
        FakeLogger *f = self(l);
        std::lock_guard<std::mutex> g(f->mu);
        f->enabledAsked.push_back(level);
        return f->enabledAnswer;
    }
    static QVLogMsg *render(QVLogger *l, const QVChar *, size_t, va_list)
    {
        FakeLogger *f = self(l);
        std::lock_guard<std::mutex> g(f->mu);
        ++f->renders;
        return reinterpret_cast<QVLogMsg *>(new Msg{0, false});
    }
    static QVLogMsg *renderCode(QVLogger *l, QVStatus code, va_list, int32_t)
    {
        FakeLogger *f = self(l);
        std::lock_guard<std::mutex> g(f->mu);
        ++f->renders;
        return reinterpret_cast<QVLogMsg *>(new Msg{code, true});
    }
    static void log(QVLogger *l, int32_t level, int, int, int, const char *line, const char *file,
                    int32_t, QVLogMsg *fmtmsg, QVLogMsg *codemsg)
    {
        FakeLogger *f = self(l);
        // If both messages are given, one entry is recorded and the code message supplies its
        // contents.
        Msg *m = reinterpret_cast<Msg *>(codemsg != nullptr ? codemsg : fmtmsg);
        {
            std::lock_guard<std::mutex> g(f->mu);
            f->logged.push_back({level, m->code, codemsg != nullptr, line != nullptr && file != nullptr});
        }
        // log() takes over both messages, so a caller must not pass them to freeMsg() afterwards.
        // Deleting a null pointer does nothing.
        delete reinterpret_cast<Msg *>(fmtmsg);
        delete reinterpret_cast<Msg *>(codemsg);
    }
    static void freeMsg(QVLogger *, QVLogMsg *m) { delete reinterpret_cast<Msg *>(m); }
    static const QVChar *msgText(QVLogMsg *, size_t *len)
    {
        *len = 0;
        return nullptr;
    }
    // The initialisers are positional and must follow the member order of QVLoggerOps.
    static inline const QVLoggerOps fakeOps = {isEnabled, render, renderCode, log, freeMsg, msgText};
};

} // namespace yaldtest
