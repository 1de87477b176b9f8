// The catalog library service "qvcatlib": catalog name to library, library
// to connect string.  A library once handed out stays valid for the
// process's life (a removed one answers no connect string), so a caller
// never holds a freed record.
#include <deque>
#include <mutex>
#include <string.h>

#include "qvkernel/tables/qvcatlib.h"
#include "registry.h"

// Keeps an in-process table of catalog names and their connect strings, one record per case-folded
// name. A caller defines a name, finds its record, then asks that record for a copy of the string;
// one mutex guards the table and its records. Removal and clear only reset the defined flag and
// the string, so the record's address outlives them and a later define of the same name revives
// it.
struct QVCatLibrary {
    std::u32string catalog; // lower-cased ASCII letters
    std::u32string constr;
    bool defined = false;
};

namespace {

std::mutex gLock;
// A deque leaves its elements in place when one is appended, which lets find hand out addresses; a
// vector could move them.
std::deque<QVCatLibrary> gLibraries;

std::u32string folded(const QVChar *t, size_t n)
{
    std::u32string s;
    s.reserve(n);
    for (size_t i = 0; i < n; i++)
        s.push_back(t[i] >= 'A' && t[i] <= 'Z' ? char32_t(t[i] + 32) : char32_t(t[i]));
    return s;
}

// The caller holds gLock; the mutex is not recursive, so this must not take it.
QVCatLibrary *findLocked(const std::u32string &key)
{
    for (QVCatLibrary &l : gLibraries)
        if (l.catalog == key)
            return &l;
    return nullptr;
}

QVStatus define(const QVChar *catalog, size_t len, const QVChar *constr, size_t constrLen)
{
    if (catalog == nullptr)
        return QV_INVALID;
    try {
        std::lock_guard<std::mutex> g(gLock);
        std::u32string key = folded(catalog, len);
        QVCatLibrary *l = findLocked(key);
        if (l == nullptr) {
            // Removing an unknown name succeeds and adds no record.
            if (constr == nullptr)
                return 0;
            gLibraries.emplace_back();
            l = &gLibraries.back();
            l->catalog = key;
        }
        l->defined = constr != nullptr;
        l->constr = constr ? std::u32string(reinterpret_cast<const char32_t *>(constr), constrLen) : std::u32string();
        return 0;
    } catch (...) {
        return QV_NOMEM;
    }
}

QVCatLibrary *find(const QVChar *catalog, size_t len)
{
    if (catalog == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> g(gLock);
    QVCatLibrary *l = findLocked(folded(catalog, len));
    return l && l->defined ? l : nullptr;
}

QVStatus connectString(QVCatLibrary *lib, QVPool *pool, int32_t kind, QVChar **out, size_t *outlen)
{
    *out = nullptr;
    if (outlen)
        *outlen = 0;
    // A null library or another kind is no error: the caller gets status 0 and a null string.
    if (lib == nullptr || kind != QVCATLIB_KIND_GATEWAY)
        return 0;
    std::lock_guard<std::mutex> g(gLock);
    if (!lib->defined)
        return 0;
    size_t n = lib->constr.size();
    // One zeroed QVChar more than the text ends it: a string of 3 takes 4, and outlen reports 3.
    auto *t = static_cast<QVChar *>(pool->ops->Alloc(pool, (n + 1) * sizeof(QVChar), QVM_ZERO));
    if (t == nullptr)
        return QV_NOMEM;
    memcpy(t, lib->constr.data(), n * sizeof(QVChar));
    *out = t;
    if (outlen)
        *outlen = n;
    return 0;
}

void clear()
{
    std::lock_guard<std::mutex> g(gLock);
    for (QVCatLibrary &l : gLibraries) {
        l.defined = false;
        l.constr.clear();
    }
}

const QVCatLibService gService = {define, find, connectString, clear};

} // namespace

QVK_REGISTER_SERVICE(QVCATLIB_SERVICE, &gService)
