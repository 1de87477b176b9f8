/*
 * extload.cpp - loading kernel extensions by name with the version check
 * and the version lines, and the package-extension entries of generated
 * code.
 */
#include "host/extload.h"

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include <qvkernel/kernel/qvkpkgext.h>

#include "core/objlayer.h"
#include "core/vexac_exec.h"
#include "host/kernel_access.h"
#include "host/log/log.h"

#define QV(s) VEXA_QV(s)

static const int32_t kVersionLevel = QVLOG_INFO;

/* ---- version check ---------------------------------------------------------- */

extern "C" int qved_extVersionAccepted(int64_t expMajor, uint64_t expMinor, uint64_t expRevision,
                                       uint64_t major, uint64_t minor, uint64_t revision)
{
    if (expMajor == 0)
        return 1;
    if ((int64_t)major != expMajor)
        return 0;
    if (minor == expMinor && revision == expRevision)
        return 1;
    return minor >= expMinor;
}

static void logVersion(QVLogger *logger, const QVChar *name, size_t len, const char *label,
                       uint64_t major, uint64_t minor, uint64_t revision)
{
    VEXA_LOGF(logger, kVersionLevel, QV("%.*s:%-15hs:%ld.%ld.%ld"), (int)len, name, label,
              (long)major, (long)minor, (long)revision);
}

extern "C" QVExtension *qved_qvExtLoad(const QVChar *name, size_t len, QVJournal *jnl,
                                       int64_t expMajor, uint64_t expMinor, uint64_t expRevision,
                                       QVLogger *logger)
{
    uint64_t major = 0, minor = 0, revision = 0;
    QVExtension *ext = Exported_QVHandle->ExtLoad(name, len, jnl);
    if (ext != nullptr && ext->ops->Version(ext, &major, &minor, &revision) != 0)
        major = minor = revision = 0;

    bool accepted =
        ext != nullptr && qved_extVersionAccepted(expMajor, expMinor, expRevision, major, minor,
                                                  revision);
    if (qved_loggerTakes(logger, kVersionLevel)) {
        VEXA_LOGF(logger, kVersionLevel, QV("========================================"));
        if (ext == nullptr)
            VEXA_LOGF(logger, kVersionLevel, QV("%.*s: extension not found"), (int)len, name);
        else if (!accepted)
            VEXA_LOGF(logger, kVersionLevel, QV("%.*s:rejected load of obsolete extension"),
                      (int)len, name);
        else
            VEXA_LOGF(logger, kVersionLevel, QV("%.*s:extension loaded"), (int)len, name);
    }
    if (ext != nullptr && !accepted) {
        ext->ops->Destroy(ext);
        ext = nullptr;
    }
    if ((int64_t)major >= 0)
        logVersion(logger, name, len, "found version", major, minor, revision);
    if (expMajor >= 0)
        logVersion(logger, name, len, "expected", (uint64_t)expMajor, expMinor, expRevision);
    LogExtRevision(logger, name, len);
    return ext;
}

/* ---- version-control record -------------------------------------------------- */

extern "C" QVVerconRecord *qvzGetVerconInfo(const QVChar *name, size_t len, void *, QVStatus *status,
                                            void *)
{
    QVDispVerconBlock block;
    memset(&block, 0, sizeof block);
    block.name = name;
    block.namelen = len;
    QVStatus st = Exported_QVHandle->Dispatch(QVDISP_VERCON, &block, 0x10000000u, Exported_QVHandle);
    if (status != nullptr)
        *status = st;
    return (QVVerconRecord *)block.result;
}

/* The two alphabets of the scrambled fields: the target is the source
 * turned by half its length, so that the substitution is its own inverse. */
static const char kSourceAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/-_.:";
static const char kTargetAlphabet[] =
    "ijklmnopqrstuvwxyz0123456789+/-_.:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh";
static_assert(sizeof kSourceAlphabet == 69 && sizeof kTargetAlphabet == 69);

extern "C" void qved_verconSubstitute(const char *value, char *out, size_t cap)
{
    size_t n = 0;
    for (; value[n] != 0 && n + 1 < cap; n++) {
        const char *at = strchr(kSourceAlphabet, value[n]);
        out[n] = at != nullptr ? kTargetAlphabet[at - kSourceAlphabet] : value[n];
    }
    out[n] = 0;
}

static const char kNull[] = "<NULL>";

static const char *orNull(const char *s)
{
    return s != nullptr && s[0] != 0 ? s : kNull;
}

/* The text after the first "=", without the blanks that follow it. */
static const char *afterEquals(const char *s)
{
    const char *eq = s != nullptr ? strchr(s, '=') : nullptr;
    if (eq == nullptr)
        return kNull;
    eq++;
    while (*eq == ' ')
        eq++;
    return *eq != 0 ? eq : kNull;
}

enum FieldForm { kPlain, kSubstituted, kAfterEquals };

struct VerconField {
    const char *label;
    const char *QVVerconRecord::*field;
    int32_t level;
    FieldForm form;
};

static const VerconField kVerconFields[] = {
    {"portdate", &QVVerconRecord::portdate, 4, kPlain},
    {"track", &QVVerconRecord::track, 4, kPlain},
    {"track_addl", &QVVerconRecord::track_addl, 3, kSubstituted},
    {"product_name", &QVVerconRecord::product_name, 3, kPlain},
    {"script_name", &QVVerconRecord::script_name, 2, kSubstituted},
    {"script_dvd", &QVVerconRecord::script_dvd, 3, kPlain},
    {"script_loc", &QVVerconRecord::script_loc, 2, kSubstituted},
    {"maintenance", &QVVerconRecord::maintenance, 3, kPlain},
    {"version", &QVVerconRecord::version, 3, kPlain},
    {"os_version", &QVVerconRecord::os_version, 3, kPlain},
    {"hotfix", &QVVerconRecord::hotfix, 3, kPlain},
    {"Ihotfix", &QVVerconRecord::Ihotfix, 3, kAfterEquals},
    {"description", &QVVerconRecord::description, 3, kSubstituted},
    {"Idescription", &QVVerconRecord::Idescription, 3, kAfterEquals},
    {"environment", &QVVerconRecord::environment, 4, kPlain},
};

enum { kSubstituteCap = 4096 };

extern "C" void LogExtRevision(QVLogger *logger, const QVChar *name, size_t len)
{
    if (logger == nullptr)
        return;
    QVVerconRecord *rec = qvzGetVerconInfo(name, len, nullptr, nullptr, nullptr);
    if (rec == nullptr)
        return;
    const QVChar *line = QV("%.*s:%-15hs:%hs");
    for (const VerconField &f : kVerconFields) {
        if (!qved_loggerTakes(logger, f.level))
            continue;
        const char *value = rec->*f.field;
        if (f.form == kAfterEquals) {
            VEXA_LOGF(logger, f.level, line, (int)len, name, f.label, afterEquals(value));
        } else if (f.form == kSubstituted && value != nullptr && value[0] != 0) {
            char buf[kSubstituteCap];
            qved_verconSubstitute(value, buf, sizeof buf);
            VEXA_LOGF(logger, f.level, line, (int)len, name, f.label, buf);
        } else {
            VEXA_LOGF(logger, f.level, line, (int)len, name, f.label, orNull(value));
        }
    }
    VEXA_LOGF(logger, 4, QV("%.*s:%-15hs:%ld"), (int)len, name, "build_epoch",
              (long)rec->build_epoch);
    VEXA_LOGF(logger, 4, line, (int)len, name, "build_time", orNull(rec->build_time));
    for (int i = 0; i < 9; i++)
        VEXA_LOGF(logger, 2, QV("%.*s:%-15hs:[%d]%hs"), (int)len, name, "expansion", i,
                  orNull(rec->expansion[i]));
    rec->ops->Destroy(rec);
}

/* ---- package extensions ------------------------------------------------------ */

extern "C" int qved_isPackageExtensionName(const QVChar *name, size_t len)
{
    if (name == nullptr || len < 1 || len > 64)
        return 0;
    for (size_t i = 0; i < len; i++) {
        QVChar c = name[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_';
        if (!ok)
            return 0;
    }
    return 1;
}

/* A refused name goes to the run's journal and to the message logger. */
static void reportBadName(QVJournal *jnl, const QVChar *name, size_t len)
{
    int shown = len > 200 ? 200 : (int)len;
    if (jnl != nullptr)
        qvlStatusToJnl(jnl, 4, VEXA_MSG_BAD_EXTNAME, shown, name);
    QVLogger *l = Exported_QVHandle->GetLogger(QV("App.Nubrel.YALD.Runtime.Log"), 27);
    if (qved_loggerTakes(l, QVLOG_ERROR))
        qved_logCodeMsg(l, QVLOG_ERROR, VEXA_LINE_TEXT, VEXA_FILE_TEXT,
                        LoggerCapture(l, VEXA_MSG_BAD_EXTNAME, shown, name));
}

// The creation block is the object layer's parameter block, word for word.
static_assert(sizeof(VexaPkgCreateBlock) == sizeof(YaldObjParms) &&
                  offsetof(VexaPkgCreateBlock, link) == offsetof(YaldObjParms, link),
              "the creation block is the object parameter block");

// Objects of the object layer begin with their eye-catcher and end with
// the word that tells an extension object from an instance.
static bool isObjectLayer(const void *p) { return p != nullptr && memcmp(p, YALD_OBJ_EYE, 4) == 0; }

// An instance's mark (word 15) lies inside both records; an extension
// object's (word 16) is read only once the object is known to be none.
static YaldObj *objectLayerObj(void *p)
{
    auto *o = static_cast<YaldObj *>(p);
    return isObjectLayer(p) && o->mark == YALD_OBJ_MARK ? o : nullptr;
}

static YaldExt *objectLayerExt(void *p)
{
    auto *e = static_cast<YaldExt *>(p);
    return isObjectLayer(p) && !objectLayerObj(p) && e->mark == YALD_EXT_MARK ? e : nullptr;
}

// Package libraries whose "yaldapi" objects were handed out, by name.
static QVExtension *keepLoaded(QVExtension *ext, const QVChar *name, size_t len)
{
    struct Kept {
        std::u32string name;
        QVExtension *ext;
    };
    static std::mutex lock;
    static auto *kept = new std::vector<Kept>; // never destroyed: the libraries stay
    std::u32string key;
    for (size_t i = 0; i < len; i++)
        key.push_back(char32_t(name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]));
    std::lock_guard<std::mutex> g(lock);
    for (const Kept &k : *kept)
        if (k.name == key) {
            ext->ops->Destroy(ext); // the library stays loaded through the kept one
            return k.ext;
        }
    kept->push_back({key, ext});
    return ext;
}

extern "C" void *qved_qvExtensionLoad(QVPool *, const QVChar *name, int length, QVJournal *jnl)
{
    const size_t len = length > 0 ? size_t(length) : 0;
    /* The name comes from program text: it names an extension of the
     * extension folder (or an in-process one) and is never a path. */
    if (!qved_isPackageExtensionName(name, len)) {
        reportBadName(jnl, name, name != nullptr ? len : 0);
        return nullptr;
    }
    const QVKPackageExtLoader *loader =
        (const QVKPackageExtLoader *)Exported_QVHandle->Service(QVK_PKGEXT_SERVICE);
    QVExtension *ext = loader != nullptr ? loader->Load(name, len, jnl)
                                         : Exported_QVHandle->ExtLoad(name, len, jnl);
    if (ext == nullptr)
        return nullptr;
    void *api = ext->ops->Interface(ext, QV("yaldapi"), 7, jnl);
    if (api == nullptr)
        return ext;
    // The object the interface makes lives on after this call, and its
    // functions are the library's: the library stays loaded for the
    // process, held once by name.
    return ((VexaPkgApiEntry)api)(keepLoaded(ext, name, len), jnl);
}

extern "C" void *qved_vexaExtCreate(void *factory, VEXAC_EXEC *gcb)
{
    if (factory == nullptr)
        return nullptr;
    VexaPkgCreateBlock block;
    memset(&block, 0, sizeof block);
    block.jnl = gcb->jnlh;
    block.parent_vexa = gcb->cpkg.parent_vexa;
    block.parent_gcb = gcb->cpkg.parent_gcb;
    block.gcb = gcb;
    block.link = gcb->cpkg.link;
    if (YaldExt *ext = objectLayerExt(factory))
        return ext->createInstance ? ext->createInstance(ext, reinterpret_cast<YaldObjParms *>(&block)) : nullptr;
    VexaPkgFactory *f = (VexaPkgFactory *)factory;
    return f->ops->Create(f, &block);
}

extern "C" QVStatus qved_qvsDestroy(void *object, ...)
{
    if (object == nullptr)
        return 0;
    // An object-layer extension or instance lives in its own pool.
    if (YaldObj *obj = objectLayerObj(object)) {
        if (obj->pool)
            obj->pool->ops->Destroy(obj->pool);
        return 0;
    }
    if (YaldExt *ext = objectLayerExt(object)) {
        ext->pool->ops->Destroy(ext->pool);
        return 0;
    }
    // Every other object generated code destroys (a package instance, its
    // factory, a bare extension) has its destroy operation first in its
    // table, taking the object alone; its status is the answer.
    const VexaPkgFactoryOps *ops = *(const VexaPkgFactoryOps *const *)object;
    return ops->Destroy(object);
}
