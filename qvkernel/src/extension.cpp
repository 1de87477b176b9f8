// The extension loader.  A name is looked up among the in-process
// extensions first (case-insensitive), then as the shared library
// lib<name>.so (name in lower case) in the library folder and then the
// package-extension folder.  A shared library is bound by calling its
// exported qvextent with the kernel's handle table; its version is what its
// qvextver reports as major and minor, with revision 1 (the binding entries
// report no revision); its interfaces are its exported symbols.
#include "kernel.h"
#include "registry.h"

#include <qvkernel/kernel/qvkpkgext.h>

#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxName = 64;
constexpr uint64_t kLibraryRevision = 1;

typedef QVStatus (*BindEntry)(QVHandle *);
typedef QVStatus (*VersionEntry)(QVHandle *, uint32_t *, uint32_t *);

struct Extension {
    QVExtension base;
    const QVKExtensionDef *def; // in-process, or null
    void *lib;                  // shared library, or null
    uint64_t major, minor, revision;
    char name[kMaxName + 1];
};

// Versions of every extension loaded so far, for the version-control record.
struct Loaded {
    std::string name; // lower case
    uint64_t major, minor, revision;
    std::string path; // library path; empty for in-process ones
};

struct LoadedList {
    std::mutex lock;
    std::vector<Loaded> list;
};

LoadedList &loaded()
{
    static LoadedList *l = new LoadedList; // never destroyed
    return *l;
}

std::string lower(const char *s)
{
    std::string out(s);
    for (char &c : out)
        c = (char)tolower((unsigned char)c);
    return out;
}

// The loader's test hooks: names refused, versions reported instead.
struct Hook {
    std::string name; // lower case
    bool refuse;
    int64_t major;
    uint64_t minor, revision;
};

std::vector<Hook> &hooks()
{
    static std::vector<Hook> *h = new std::vector<Hook>; // never destroyed
    return *h;
}

Hook &hookFor(const std::string &key)
{
    for (Hook &h : hooks())
        if (h.name == key)
            return h;
    hooks().push_back({key, false, -1, 0, 0});
    return hooks().back();
}

bool refused(const char *name)
{
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    std::string key = lower(name);
    for (const Hook &h : hooks())
        if (h.name == key && h.refuse)
            return true;
    return false;
}

void overrideVersion(Extension *e)
{
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    std::string key = lower(e->name);
    for (const Hook &h : hooks())
        if (h.name == key && h.major >= 0) {
            e->major = (uint64_t)h.major;
            e->minor = h.minor;
            e->revision = h.revision;
        }
}

void remember(const Extension *e, const std::string &path)
{
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    std::string key = lower(e->name);
    for (Loaded &x : l.list)
        if (x.name == key) {
            x = {key, e->major, e->minor, e->revision, path};
            return;
        }
    l.list.push_back({key, e->major, e->minor, e->revision, path});
}

QVStatus ext_destroy(QVExtension *ext)
{
    if (!ext)
        return 0;
    Extension *e = (Extension *)ext;
    if (e->lib)
        dlclose(e->lib);
    free(e);
    return 0;
}

QVStatus ext_version(QVExtension *ext, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    Extension *e = (Extension *)ext;
    if (major)
        *major = e->major;
    if (minor)
        *minor = e->minor;
    if (revision)
        *revision = e->revision;
    return QV_OK;
}

// Interface names are ASCII symbol names; anything else has no entry.
bool to_ascii(const QVChar *name, size_t len, char *out, size_t cap)
{
    if (!name || len == 0 || len >= cap)
        return false;
    for (size_t i = 0; i < len; i++) {
        if (name[i] == 0 || name[i] > 0x7e)
            return false;
        out[i] = (char)name[i];
    }
    out[len] = 0;
    return true;
}

void *ext_interface(QVExtension *ext, const QVChar *name, size_t len, QVJournal *jnl)
{
    Extension *e = (Extension *)ext;
    if (name && len == 0)
        len = qvk_QVLen(name);
    if (e->def)
        return e->def->Interface ? e->def->Interface(name, len, jnl) : nullptr;
    char sym[256];
    if (!to_ascii(name, len, sym, sizeof sym))
        return nullptr;
    return dlsym(e->lib, sym);
}

const QVExtensionOps kExtOps = {ext_destroy, ext_version, ext_interface};

Extension *make(const char *name)
{
    Extension *e = (Extension *)calloc(1, sizeof(Extension));
    if (e) {
        e->base.ops = &kExtOps;
        strcpy(e->name, name);
    }
    return e;
}

Extension *load_library(const char *name, const char *dir)
{
    if (!dir || !*dir)
        return nullptr;
    std::string path = std::string(dir) + "/lib" + lower(name) + ".so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    BindEntry bind = (BindEntry)dlsym(lib, "qvextent");
    VersionEntry version = (VersionEntry)dlsym(lib, "qvextver");
    QVHandle *h = qvkHandle();
    uint32_t major = 0, minor = 0;
    if (!bind || !version || !h || bind(h) != QV_OK || version(h, &major, &minor) != QV_OK) {
        dlclose(lib);
        return nullptr;
    }
    Extension *e = make(name);
    if (!e) {
        dlclose(lib);
        return nullptr;
    }
    e->lib = lib;
    e->major = major;
    e->minor = minor;
    e->revision = kLibraryRevision;
    overrideVersion(e);
    remember(e, path);
    return e;
}

} // namespace

// Names are 1 to 64 characters of [A-Za-z0-9_]: nothing else can reach the
// file system.  Package extensions (named by program text) come only from
// the extension folder.
namespace {

// Looks a checked name up among the in-process extensions, then as a shared
// library in the library folder (unless only the extension folder is
// allowed) and the extension folder.
QVExtension *load_by_name(const QVChar *name, size_t len, bool extension_folder_only)
{
    if (name && len == 0)
        len = qvk_QVLen(name);
    if (!name || len == 0 || len > kMaxName)
        return nullptr;
    char n[kMaxName + 1];
    for (size_t i = 0; i < len; i++) {
        QVChar c = name[i];
        if (c > 0x7f || !(isalnum((int)c) || c == '_'))
            return nullptr;
        n[i] = (char)c;
    }
    n[len] = 0;
    if (refused(n))
        return nullptr;
    if (const QVKExtensionDef *def = qvk_FindExtension(n)) {
        Extension *e = make(n);
        if (!e)
            return nullptr;
        e->def = def;
        e->major = def->major;
        e->minor = def->minor;
        e->revision = def->revision;
        overrideVersion(e);
        remember(e, std::string());
        return &e->base;
    }
    if (extension_folder_only) {
        Extension *e = load_library(n, qvkExtDir());
        return e ? &e->base : nullptr;
    }
    Extension *e = load_library(n, qvkLibDir());
    if (!e && qvkExtDir() && qvkLibDir() && strcmp(qvkExtDir(), qvkLibDir()) != 0)
        e = load_library(n, qvkExtDir());
    return e ? &e->base : nullptr;
}

QVExtension *package_ext_load(const QVChar *name, size_t len, QVJournal *)
{
    return load_by_name(name, len, true);
}

const QVKPackageExtLoader kPackageLoader = {package_ext_load};

} // namespace

QVK_REGISTER_SERVICE(QVK_PKGEXT_SERVICE, &kPackageLoader)

QVExtension *qvk_ExtLoad(const QVChar *name, size_t len, QVJournal *jnl)
{
    return load_by_name(name, len, false);
}

// ---- version-control records ----------------------------------------------

namespace {

struct Vercon {
    QVVerconRecord rec;
    char version[64];
    char product[kMaxName + 1];
    char script[1024];
};

void vercon_destroy(QVVerconRecord *r) { free(r); }
const QVVerconOps kVerconOps = {vercon_destroy};

// Records set by tests, by lower-case name; guarded by the loaded list's lock.
struct VerconOverride {
    std::string name;
    QVVerconRecord fields;
};
std::vector<VerconOverride> &overrides()
{
    static std::vector<VerconOverride> *o = new std::vector<VerconOverride>; // never destroyed
    return *o;
}

} // namespace

extern "C" void qvkExtensionRefuse(const char *name, int refuse)
{
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    if (!name) {
        hooks().clear();
        return;
    }
    hookFor(lower(name)).refuse = refuse != 0;
}

extern "C" void qvkExtensionVersionOverride(const char *name, int64_t major, uint64_t minor,
                                            uint64_t revision)
{
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    if (!name) {
        hooks().clear();
        return;
    }
    Hook &h = hookFor(lower(name));
    h.major = major;
    h.minor = minor;
    h.revision = revision;
}

extern "C" QVStatus qvkSetVerconRecord(const char *name, const QVVerconRecord *fields)
{
    if (!name)
        return QV_INVALID;
    std::string key = lower(name);
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    std::vector<VerconOverride> &o = overrides();
    for (size_t i = 0; i < o.size(); i++)
        if (o[i].name == key) {
            o.erase(o.begin() + (long)i);
            break;
        }
    if (fields)
        o.push_back({key, *fields});
    return QV_OK;
}

// The record of an extension loaded (at least once) in this process: its
// name, version, where it came from and when the kernel was built; the
// fields the kernel knows nothing about stay null.
QVStatus qvk_VerconInfo(QVDispVerconBlock *block)
{
    block->result = nullptr;
    char n[kMaxName + 1];
    if (!to_ascii(block->name, block->namelen ? block->namelen : qvk_QVLen(block->name), n,
                  sizeof n))
        return QV_NOTFOUND;
    std::string key = lower(n);
    LoadedList &l = loaded();
    std::lock_guard<std::mutex> g(l.lock);
    for (const VerconOverride &o : overrides()) {
        if (o.name != key)
            continue;
        Vercon *v = (Vercon *)calloc(1, sizeof(Vercon));
        if (!v)
            return QV_NOMEM;
        v->rec = o.fields;
        v->rec.ops = &kVerconOps;
        block->result = &v->rec;
        return QV_OK;
    }
    for (const Loaded &x : l.list) {
        if (x.name != key)
            continue;
        Vercon *v = (Vercon *)calloc(1, sizeof(Vercon));
        if (!v)
            return QV_NOMEM;
        v->rec.ops = &kVerconOps;
        snprintf(v->version, sizeof v->version, "%llu.%llu.%llu", (unsigned long long)x.major,
                 (unsigned long long)x.minor, (unsigned long long)x.revision);
        snprintf(v->product, sizeof v->product, "%s", x.name.c_str());
        snprintf(v->script, sizeof v->script, "%s", x.path.empty() ? "in-process" : x.path.c_str());
        v->rec.version = v->version;
        v->rec.product_name = v->product;
        v->rec.script_loc = v->script;
        v->rec.portdate = __DATE__;
        v->rec.build_time = __DATE__ " " __TIME__;
        v->rec.environment = "linux";
        block->result = &v->rec;
        return QV_OK;
    }
    return QV_NOTFOUND;
}
