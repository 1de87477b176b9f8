/*
 * package_load.cpp - loading the host extension a package statement
 * names, with the instance's cache of loaded package extensions, and the
 * method descriptions the front end declares the package's methods from.
 *
 * A package name from program text is a name, never a path: only names of
 * 1 to 64 letters, digits and underscores are looked for, and only among
 * the in-process extensions and in the instance's extension folder.
 */
#include "driver/packages/package_load.h"

#include <cstring>

#include <qvkernel/kernel/qvkpkgext.h>

#include "core/objlayer.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/zq_gram.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "runtime/objlayer.h"
#include "driver/packages/plix_program.h"
#include "sema/symtab.h"

#define QV(s) VEXA_QV(s)

struct VexaPkgExtEntry {
    VexaPkgExtEntry *next;
    QVChar *key;                /* lower-cased name */
    int64_t len;
    QVExtension *ext;
};

namespace {

constexpr int64_t kMaxLoadName = 4096;
const QVChar kYaldApi[] = {'y', 'a', 'l', 'd', 'a', 'p', 'i'};

QVLogger *packageLogger(VEXA_INT *v) { return qved_packageLogger(v); }

QVExtension *cacheFind(VEXA_INT *v, const QVChar *key, int64_t len)
{
    for (VexaPkgExtEntry *e = v->pkgExtCache; e; e = e->next)
        if (e->len == len && std::memcmp(e->key, key, size_t(len) * sizeof(QVChar)) == 0)
            return e->ext;
    return nullptr;
}

void cacheAdd(comp *c, const QVChar *key, int64_t len, QVExtension *ext)
{
    VEXA_INT *v = c->vexa;
    auto *e = static_cast<VexaPkgExtEntry *>(v->pool->ops->Alloc(v->pool, sizeof(VexaPkgExtEntry), QVM_ZERO));
    auto *k = e ? static_cast<QVChar *>(v->pool->ops->Alloc(v->pool, size_t(len + 1) * sizeof(QVChar), 0)) : nullptr;
    if (k == nullptr) {
        if (e)
            v->pool->ops->Free(v->pool, e);
        ext->ops->Destroy(ext);
        qvedOutputErr(v, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    std::memcpy(k, key, size_t(len) * sizeof(QVChar));
    k[len] = 0;
    e->key = k;
    e->len = len;
    e->ext = ext;
    e->next = v->pkgExtCache;
    v->pkgExtCache = e;
}

// Through the kernel's package-extension loader: the extension folder and
// the in-process extensions only.
QVExtension *loadByName(VEXA_INT *v, const QVChar *name, int64_t len)
{
    if (!qved_isPackageExtensionName(name, size_t(len)))
        return nullptr;
    QVHandle *h = Exported_QVHandle;
    auto *loader = h ? static_cast<const QVKPackageExtLoader *>(h->Service(QVK_PKGEXT_SERVICE)) : nullptr;
    return loader ? loader->Load(name, size_t(len), v->diagJnl) : nullptr;
}

bool startsWith(const QVChar *name, int64_t len, char a, char b)
{
    auto up = [](QVChar ch) { return ch >= 'a' && ch <= 'z' ? QVChar(ch - 32) : ch; };
    return len >= 2 && up(name[0]) == QVChar(a) && up(name[1]) == QVChar(b);
}

QVString *hostString(comp *c, QVPool *pool, const QVChar *text, int64_t len)
{
    QVStringFactory *f = c->vexa->qvstring;
    QVString *s = f ? f->ops->Create(f, pool, text, len, 0) : nullptr;
    if (s == nullptr) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return s;
}


// The front end's form of the object layer's method nodes.
VexaExtMethod *describeMethods(comp *c, const YaldMethodNode *first)
{
    VexaExtMethod *head = nullptr, **tail = &head;
    for (const YaldMethodNode *m = first; m; m = m->next) {
        auto *d = static_cast<VexaExtMethod *>(qved_alloc(c, c->pool, sizeof(VexaExtMethod), QVM_ZERO));
        d->name = m->name;
        d->namelen = m->namelen;
        d->retSqlType = int32_t(m->type);
        d->retClass = int32_t(m->type) == YALD_TYPE_PACKAGE ? m->second : nullptr;
        VexaExtParm **ptail = &d->parms;
        for (const YaldParmNode *p = m->parms; p; p = p->next) {
            auto *dp = static_cast<VexaExtParm *>(qved_alloc(c, c->pool, sizeof(VexaExtParm), QVM_ZERO));
            dp->name = p->name;
            dp->namelen = p->namelen;
            dp->sqltype = int32_t(p->type);
            dp->length = p->wordC;
            dp->flags = p->wordD;
            *ptail = dp;
            ptail = &dp->next;
        }
        *tail = d;
        tail = &d->next;
    }
    return head;
}

// The package's extension object and method list: from the "yaldapi"
// interface, else from the extension itself when its version words carry
// the object layer's tags.
void takeExtensionObject(comp *c, QVExtension *ext, const QVString *loaded, const QVString *package)
{
    VEXA_INT *v = c->vexa;
    void *api = ext->ops->Interface(ext, kYaldApi, 7, c->jnl);
    if (api != nullptr) {
        auto *obj = static_cast<YaldExt *>(reinterpret_cast<VexaPkgApiEntry>(api)(ext, c->jnl));
        c->pkgExtObject = obj;
        c->pkgExtObjectOwned = obj != nullptr;
        c->extMethods = obj && obj->getMethods ? describeMethods(c, obj->getMethods(obj)) : nullptr;
        return;
    }
    uint64_t major = 0, minor = 0, revision = 0;
    ext->ops->Version(ext, &major, &minor, &revision);
    int verdict = yaldCheckVersionMask(major, minor, revision);
    if (verdict != 0) {
        qvedOutputErr(v, verdict == 1 ? VEXA_MSG_PKGEXT_NOT_OBJLAYER_MAJOR : VEXA_MSG_PKGEXT_NOT_OBJLAYER_MINOR,
                      int32_t(loaded->length), loaded->text, int32_t(package->length), package->text);
        c->flags |= VEXAC_SEMERR;
        return;
    }
    // A kernel extension object carries no method list of its own: the
    // package has the methods its "yaldapi" object would describe, none.
    c->pkgExtObject = ext;
    c->extMethods = nullptr;
}

void loadHostExtension(comp *c, int32_t token)
{
    VEXA_INT *v = c->vexa;
    auto *explicitName = static_cast<QVString *>(c->packageInfo);
    const QVString *given = explicitName ? explicitName : v->packageName;
    const QVString *package = v->packageName ? v->packageName : given;
    if (given == nullptr || package == nullptr) {
        c->flags |= VEXAC_SEMERR;
        return;
    }
    const QVChar *name = given->text;
    int64_t len = given->length;
    if (len > 2 && name[0] == '"' && name[len - 1] == '"') {
        name++;
        len -= 2;
    }
    static const char *const kPrefixes[] = {"QX", "QV", ""};
    bool bareOnly = token == T_REQUIRE && explicitName != nullptr;
    if (!bareOnly && len > 2 && (startsWith(name, len, 'Q', 'V') || startsWith(name, len, 'Q', 'X'))) {
        name += 2;
        len -= 2;
    }
    QVExtension *ext = nullptr;
    QVChar loaded[kMaxLoadName];
    int64_t loadedLen = 0;
    for (const char *prefix : kPrefixes) {
        if (ext != nullptr)
            break;
        if (bareOnly && *prefix)
            continue;
        int64_t plen = int64_t(std::strlen(prefix));
        if (plen + len > kMaxLoadName)
            continue;
        for (int64_t i = 0; i < plen; i++)
            loaded[i] = QVChar(prefix[i]);
        std::memcpy(loaded + plen, name, size_t(len) * sizeof(QVChar));
        loadedLen = plen + len;
        qvzstlo(loaded, loadedLen);
        ext = cacheFind(v, loaded, loadedLen);
        if (ext == nullptr && (ext = loadByName(v, loaded, loadedLen)) != nullptr)
            cacheAdd(c, loaded, loadedLen, ext);
    }
    if (ext == nullptr) {
        if (!qved_pfTest(v, VEXA_PF_LOADQVX))
            qvedOutputErr(v, bareOnly ? VEXA_MSG_REQUIRED_EXT_NOT_LOADED : VEXA_MSG_PKGEXT_NOT_LOADED,
                          int32_t(given->length), given->text, int32_t(package->length), package->text);
        c->flags |= VEXAC_SEMERR;
        return;
    }
    v->pkgExtBaseName = hostString(c, v->pool, name, len);
    c->pkgExtName = hostString(c, c->pool, loaded, loadedLen);
    VEXA_LOGF(packageLogger(v), QVLOG_DEBUG, QV("package %.*S loads the extension %.*S"), int(package->length),
              package->text, int(loadedLen), loaded);
    takeExtensionObject(c, ext, c->pkgExtName, package);
}

} // namespace

extern "C" {

QVLogger *qved_packageLogger(VEXA_INT *v) { return v && v->ext ? v->ext->loggers[VEXA_LOG_PACKAGE_ANY] : nullptr; }

void qved_releasePackageObject(comp *c)
{
    if (c->pkgExtObject && c->pkgExtObjectOwned)
        qved_qvsDestroy(c->pkgExtObject);
    c->pkgExtObject = nullptr;
    c->pkgExtObjectOwned = 0;
    c->extMethods = nullptr;
}

void packageLoad(comp *c, int32_t token)
{
    qved_releasePackageObject(c);
    switch (c->packageLang) {
    case VEXA_PackLang_QVEX: loadHostExtension(c, token); break;
    case VEXA_PackLang_PLIX: qved_plixPackageLoad(c, token); break;
    default: break;
    }
}

void qved_releasePackageExtensions(VEXA_INT *v)
{
    for (VexaPkgExtEntry *e = v->pkgExtCache; e; e = e->next)
        if (e->ext)
            e->ext->ops->Destroy(e->ext);
    v->pkgExtCache = nullptr; // the entries live in the instance pool
}

QVExtension *qved_packageExtension(VEXA_INT *v, const QVChar *name, int64_t len)
{
    return v ? cacheFind(v, name, len) : nullptr;
}

void packageInit(PackageRec *pkg, VexaPackageInfo *info, comp *c)
{
    VEXA_INT *v = c->vexa;
    QVLogger *log = packageLogger(v);
    VEXA_LOGF(log, QVLOG_INFO, QV("initializing package %.*S from package info"),
              pkg->name ? int(zwStrTLen(pkg->name->cmp)) : 0, pkg->name ? pkg->name->cmp : QV(""));
    pkg->lang = info->lang;
    pkg->fnclib = info->fnclib;
    if (pkg->lang == VEXA_PackLang_PLIX) qved_plixPackageInit(c, pkg);
    pkg->nmethods = info->nmethods;
    pkg->number = ++c->packageCounter;
    pkg->entries = static_cast<PackageMethod *>(
        qved_alloc(c, c->pool, sizeof(PackageMethod) * (info->nmethods ? info->nmethods : 1), QVM_ZERO));
    VEXA_LOGF(log, QVLOG_INFO, QV("number of methods: %d, package number: %d"), int(pkg->nmethods),
              int(pkg->number));
    for (uint32_t i = 0; i < info->nmethods; i++) {
        const VexaMethodInfo &mi = info->methods[i];
        PackageMethod *m = &pkg->entries[i];
        VEXA_LOGF(log, QVLOG_INFO, QV("initializing method %d: %.*S with %d parameters"), int(i),
                  int(zwStrTLen(mi.name)), mi.name ? mi.name : QV(""), int(mi.nparms));
        m->parmScope = qved_allocHash(c, v->pool, 256);
        m->flags = VEXA_PMETH_RECORD;
        m->nparms = mi.nparms;
        m->parms = static_cast<decltype(m->parms)>(
            qved_alloc(c, c->pool, sizeof(*m->parms) * (mi.nparms ? mi.nparms : 1), QVM_ZERO));
    }
    auto special = [&](int32_t index) -> PackageMethod * {
        if (index < 0 || uint32_t(index) >= info->nmethods)
            return nullptr;
        pkg->entries[index].flags |= VEXA_PMETH_SPECIAL;
        return &pkg->entries[index];
    };
    pkg->prologue = special(info->prologue);
    pkg->epilogue = special(info->epilogue);
    pkg->del = special(info->del);
}

Sym *packageFindFunctionSym(void *record, comp *c, const QVChar *name, int64_t len)
{
    auto *pkg = static_cast<PackageRec *>(record);
    if (pkg == nullptr)
        return nullptr;
    QVLogger *log = packageLogger(c->vexa);
    const QVChar *pname = pkg->name ? pkg->name->cmp : QV("");
    VEXA_LOGF(log, QVLOG_DEBUG, QV("seeking method %.*S in package %.*S"), int(len), name, int(zwStrTLen(pname)),
              pname);
    Sym *s = nullptr;
    if ((pkg->lang == VEXA_PackLang_YALD || pkg->lang == VEXA_PackLang_QVEX) && pkg->methods)
        s = qved_symfnd(pkg->methods, name, len, 0);
    else if (pkg->lang == VEXA_PackLang_PLIX)
        s = qved_plixFindFunction(c, pkg, name, len);
    VEXA_LOGF(log, QVLOG_DEBUG, QV("method %.*S --> symbol %p"), int(len), name, static_cast<void *>(s));
    return s;
}

} // extern "C"
