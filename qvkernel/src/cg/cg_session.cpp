/*
 * cg_session.cpp - the extension "qvcg": sessions (options, structs, text,
 * bindings, compile), modules (find, destroy) and the registration as an
 * in-process extension.  No C++ exception leaves an operation: a failed
 * allocation becomes the error kind QVCG_ERR_NOMEM.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "cg/cg_internal.h"
#include "registry.h"

namespace qvcg {

namespace {

// Puts the code generator behind tables of function pointers: lookup hands out the table that
// creates sessions, a session gathers text, structs and bindings, and compile turns them into a
// module through one of two back ends. Failures leave their kind in the session, where errorKind
// reads it. A module is destroyed separately from its session. The casts between public and
// internal records need base to stay the first member of Session and Module.
Session *self(QVCGSession *s) { return reinterpret_cast<Session *>(s); }
Module *self(QVCGModule *m) { return reinterpret_cast<Module *>(m); }

// Runs an operation that may allocate; QV_NOMEM when memory ran out.
template <class Fn>
QVStatus guarded(Session *s, Fn &&fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        // The kind is stored as well as returned because compile hands its caller only a pointer,
        // not a status.
        s->errorKind = QVCG_ERR_NOMEM;
        return QV_NOMEM;
    }
}

QVStatus setOption(QVCGSession *ss, int32_t id, int32_t value, double)
{
    Session *s = self(ss);
    switch (id) {
    case QVCG_OPT_DEBUG: s->opt.debug = value; break;
    case QVCG_OPT_OPTIMIZE: s->opt.optimize = value; break;
    case QVCG_OPT_SOURCE_ONLY: s->opt.sourceOnly = value != 0; break;
    case QVCG_OPT_QUIET: s->opt.quiet = value != 0; break;
    case QVCG_OPT_BACKEND:
        // A value outside the range leaves the earlier choice in place.
        if (value < QVCG_BACKEND_DEFAULT || value > QVCG_BACKEND_CC) {
            s->errorKind = QVCG_ERR_REFUSED;
            return QV_INVALID;
        }
        s->opt.backend = value;
        break;
    // An unknown id is accepted and ignored, so the caller still gets QV_OK.
    default: break; // limits and listing switches of other code generators
    }
    return QV_OK;
}

void endLine(std::string &t)
{
    // Empty text stays empty, and text that already ends a line gains no blank one.
    if (!t.empty() && t.back() != '\n') t.push_back('\n');
}

QVStatus defineStruct(QVCGSession *ss, const QVCGStructDef *def, int32_t)
{
    Session *s = self(ss);
    return guarded(s, [&]() -> QVStatus {
        std::string text;
        if (!structText(def, text)) {
            // This flag is never cleared, so every later compile of the session is refused, even
            // though compile resets errorKind.
            s->refused = true;
            s->errorKind = QVCG_ERR_REFUSED;
            return QV_INVALID;
        }
        endLine(s->text);
        s->text += text;
        return QV_OK;
    });
}

QVStatus addText(QVCGSession *ss, int32_t flag, const char *text, int64_t len)
{
    Session *s = self(ss);
    // Null text passes only with length 0; a negative length, which otherwise means
    // null-terminated text, is invalid here.
    if (!text) return len == 0 ? QV_OK : QV_INVALID;
    return guarded(s, [&]() -> QVStatus {
        size_t n = len < 0 ? std::strlen(text) : static_cast<size_t>(len);
        s->text.append(text, n);
        if (flag == QVCG_TEXT_LINE) endLine(s->text);
        return QV_OK;
    });
}

QVStatus addFormattedText(QVCGSession *ss, int32_t flag, const char *fmt, ...)
{
    Session *s = self(ss);
    if (!fmt) return QV_INVALID;
    va_list ap;
    va_start(ap, fmt);
    QVStatus st = guarded(s, [&]() -> QVStatus {
        // Formatting into a local string keeps a partial result out of the unit when the format is
        // bad.
        std::string out;
        if (!formatText(out, fmt, ap)) {
            s->errorKind = QVCG_ERR_REFUSED;
            return QV_INVALID;
        }
        s->text += out;
        if (flag == QVCG_TEXT_LINE) endLine(s->text);
        return QV_OK;
    });
    // Reached after a failed allocation too, since guarded turns the exception into a status.
    va_end(ap);
    return st;
}

QVStatus bindSymbol(QVCGSession *ss, const char *name, void *address)
{
    Session *s = self(ss);
    if (!isIdentifier(name) || !address) {
        s->errorKind = QVCG_ERR_REFUSED;
        return QV_INVALID;
    }
    return guarded(s, [&]() -> QVStatus {
        for (Binding &b : s->bound)
            if (b.first == name) {
                // Binding a name again replaces its address, so bound holds each name once.
                b.second = address;
                return QV_OK;
            }
        s->bound.emplace_back(name, address);
        return QV_OK;
    });
}

QVStatus writeSource(QVFile *file, const std::string &text)
{
    if (text.empty()) return QV_OK;
    return file->ops->Write(file, text.data(), text.size(), 1);
}

QVCGModule *compile(QVCGSession *ss, QVFile *file, const char *moduleName)
{
    Session *s = self(ss);
    // Clears the kind left by earlier calls, so what errorKind reports afterwards comes from this
    // compile.
    s->errorKind = QVCG_ERR_NONE;
    if (!isIdentifier(moduleName) || s->refused) {
        s->errorKind = QVCG_ERR_REFUSED;
        return nullptr;
    }
    Module *m = nullptr;
    QVStatus st = guarded(s, [&]() -> QVStatus {
        endLine(s->text);
        // The file receives the session's text without the prelude, and a failed write stops the
        // compile before a back end runs.
        if (file && writeSource(file, s->text) != QV_OK) {
            s->errorKind = QVCG_ERR_BACKEND;
            return QV_IOERROR;
        }
        // Source-only mode returns a null module with QVCG_ERR_NONE, so callers must read
        // errorKind to tell it from a failure.
        if (s->opt.sourceOnly) return QV_OK;
        std::string unit = prelude(moduleName) + s->text;
        m = chooseBackend(s->opt) == QVCG_BACKEND_CC ? compileCc(*s, unit, moduleName)
                                                     : compileTcc(*s, unit, moduleName);
        // Returned even when the back end gave null; the back end has then set errorKind itself.
        return QV_OK;
    });
    if (st != QV_OK && m) {
        m->base.ops->Destroy(&m->base);
        m = nullptr;
    }
    return m ? &m->base : nullptr;
}

int32_t errorKind(QVCGSession *s) { return self(s)->errorKind; }

void destroySession(QVCGSession *s) { delete self(s); }

void *findFunction(QVCGModule *mm, const char *name)
{
    Module *m = self(mm);
    if (!name) return nullptr;
    // A shared object resolves names through its loader handle; a libtcc module uses the map
    // filled when its code was relocated.
    if (m->dl) return dlsym(m->dl, name);
    auto it = m->functions.find(name);
    return it == m->functions.end() ? nullptr : it->second;
}

void destroyModule(QVCGModule *mm)
{
    Module *m = self(mm);
    if (!m) return;
    if (m->dl) dlclose(m->dl);
    // Must come before the delete, as the release reads the address and size of the pages from the
    // module.
    if (m->code) releaseTccModule(m);
    delete m;
}

const QVCGSessionOps sessionOps = {setOption, defineStruct, addText, addFormattedText,
                                   bindSymbol, compile,      errorKind, destroySession};
const QVCGModuleOps moduleOps = {findFunction, destroyModule};

QVCGSession *createSession(QVExtension *, int32_t)
{
    // There is no session yet to hold an error kind, so a failed allocation must give null rather
    // than throw.
    Session *s = new (std::nothrow) Session();
    if (!s) return nullptr;
    s->base.ops = &sessionOps;
    return &s->base;
}

const QVCGOps cgOps = {createSession};

void *lookup(const QVChar *name, size_t len, QVJournal *)
{
    const char *want = QVCG_INTERFACE;
    // Comparing lengths first keeps the loop within both strings, and name needs no terminator.
    if (len != std::strlen(want)) return nullptr;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)(unsigned char)want[i]) return nullptr;
    return const_cast<QVCGOps *>(&cgOps);
}

const QVKExtensionDef def = {QVCG_NAME, QVCG_MAJOR, QVCG_MINOR, QVCG_REVISION, lookup};

} // namespace

Module *newModule(const char *moduleName)
{
    // This may throw; the back ends call it inside compile's guarded block, which reports
    // QVCG_ERR_NOMEM.
    Module *m = new Module();
    m->base.ops = &moduleOps;
    m->name = moduleName;
    return m;
}

int32_t chooseBackend(const Options &opt)
{
    // An explicit back end wins over everything else, then the optimisation level, then the
    // environment. With optimize 2 and the default back end the system compiler is chosen whatever
    // YALD_CG_BACKEND says.
    if (opt.backend != QVCG_BACKEND_DEFAULT) return opt.backend;
    if (opt.optimize == 2 || opt.optimize == 7) return QVCG_BACKEND_CC;
    const char *env = std::getenv("YALD_CG_BACKEND");
    if (env && std::strcmp(env, "cc") == 0) return QVCG_BACKEND_CC;
    return QVCG_BACKEND_TCC;
}

QVK_REGISTER_EXTENSION(def)

} // namespace qvcg
