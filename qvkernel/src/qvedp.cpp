/*
 * qvedp.cpp - the program registry extension "qvedp": program records by
 * kind and case-folded name, under one lock.
 */
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "qvkernel/runtime/qvedp.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

// Both pointers belong to whoever registered them; the registry hands them back and never frees
// them.
struct Entry {
    void *record;
    void *nameRecord;
};

// The mutex guards programs. The kind is part of the key, so a package and a thread may share a
// name.
struct Registry {
    QVEDPRegistry base; /* first: the object the callers see */
    std::mutex mu;
    std::map<std::pair<uint32_t, std::u32string>, Entry> programs;
};

// Valid only while base is the first member and the object came from create.
Registry *registryOf(QVEDPRegistry *r) { return reinterpret_cast<Registry *>(r); }

// Names fold ASCII letters only: program names are identifiers.
std::u32string keyOf(const QVChar *name, int64_t len)
{
    // 'A' (65) becomes 'a' (97); every other code point, accented capitals included, is kept. A
    // length of zero gives an empty key without reading name.
    std::u32string k;
    for (int64_t i = 0; i < len; i++) {
        QVChar c = name[i];
        k.push_back(c >= 'A' && c <= 'Z' ? char32_t(c + 32) : char32_t(c));
    }
    return k;
}

// On a miss *nameRecord is left untouched, so callers must test the returned record first. A
// program registered with a null record looks like a miss.
void *find(QVEDPRegistry *self, uint32_t kind, const QVChar *name, int64_t len, void **nameRecord)
{
    Registry *r = registryOf(self);
    std::lock_guard<std::mutex> hold(r->mu);
    auto it = r->programs.find({kind, keyOf(name, len)});
    if (it == r->programs.end())
        return nullptr;
    if (nameRecord)
        *nameRecord = it->second.nameRecord;
    return it->second.record;
}

void *findPackage(QVEDPRegistry *self, const QVChar *name, int64_t len)
{
    return find(self, QVEDP_PACKAGE, name, len, nullptr);
}

void *findThread(QVEDPRegistry *self, const QVChar *name, int64_t len, void **nameRecord)
{
    return find(self, QVEDP_THREAD, name, len, nameRecord);
}

QVStatus registerProgram(QVEDPRegistry *self, uint32_t kind, const QVChar *name, int64_t len,
                         void *record, void *nameRecord)
{
    Registry *r = registryOf(self);
    try {
        std::lock_guard<std::mutex> hold(r->mu);
        // Registering the same kind and folded name again replaces both pointers. If memory runs
        // out, the map stays as it was and the lock is released on the way to the handler.
        r->programs[{kind, keyOf(name, len)}] = Entry{record, nameRecord};
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return 0;
}

// No other thread may still be using the registry, since its mutex goes with it.
void destroy(QVEDPRegistry *self) { delete registryOf(self); }

const QVEDPRegistryOps kRegistryOps = {findPackage, findThread, registerProgram, destroy};

// Each call makes a separate, empty registry, which the caller ends through destroy.
QVEDPRegistry *create(QVEDPFactory *, const uint64_t *)
{
    auto *r = new (std::nothrow) Registry;
    if (!r)
        return nullptr;
    r->base.ops = &kRegistryOps;
    return &r->base;
}

const QVEDPFactoryOps kFactoryOps = {create};
// One static factory serves all callers; it holds no state besides its operations.
QVEDPFactory gFactory = {&kFactoryOps};

void *qvedpInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEDP_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvedpExtension = {QVEDP_EXT_NAME, QVEDP_MAJOR, QVEDP_MINOR, QVEDP_REVISION,
                                         qvedpInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvedpExtension)
