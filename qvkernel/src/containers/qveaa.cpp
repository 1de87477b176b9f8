/*
 * qveaa.cpp - the associative-array extension "qveaa": byte keys with small
 * values, entries allocated from the caller's pool, a hash index over them.
 * An array is used by one thread at a time.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "containers/qveaa_array.h"
#include "registry.h"

namespace qvk::eaa {

namespace {

// Stores byte keys with small values, one block per entry, behind the function table that create
// installs. A key passes through keyLength to the hash index, which gives a slot number, and the
// slot holds the entry. Slots keep the order of adding; removal leaves a null in the slot, so the
// numbers in the index and an iterator's position stay valid. insert, put and removeKey keep
// slots, index and live in step, and destroy releases the lot. allocBlock and freeBlock both go by
// a->pool, which must not change while entries exist.
void *allocBlock(Array *a, size_t bytes)
{
    return a->pool ? a->pool->ops->Alloc(a->pool, bytes, 0) : std::malloc(bytes);
}

void freeBlock(Array *a, void *block)
{
    if (a->pool)
        a->pool->ops->Free(a->pool, block);
    else
        std::free(block);
}

// A length of 0 stands for the configured key size: with keySize 8, passing 0 reads 8 bytes and
// passing 3 reads 3.
size_t keyLength(Array *a, size_t keylen) { return keylen != 0 ? keylen : a->keySize; }

/* Value room is a multiple of 8 so that a stored pointer is aligned. */
size_t valueRoom(Array *a, size_t size)
{
    const size_t want = a->valueSize > 0 ? size_t(a->valueSize) : size;
    // Rounds up: 5 gives 8, 8 stays 8, 9 gives 16 and 0 stays 0.
    return (want + 7) & ~size_t(7);
}

Entry *makeEntry(Array *a, const void *key, size_t keylen, const void *value, size_t size)
{
    const size_t cap = valueRoom(a, size);
    // One block holds header, value room and key. A 5-byte value with a 3-byte key, when no fixed
    // value size is set, takes 8 + 8 + 3 bytes.
    auto *e = static_cast<Entry *>(allocBlock(a, sizeof(Entry) + cap + keylen));
    if (e == nullptr)
        return nullptr;
    e->keylen = uint32_t(keylen);
    // Has to be set before e->key() is used below, as the key's address is computed from it.
    e->valueCap = uint32_t(cap);
    std::memset(e->value(), 0, cap);
    if (value != nullptr)
        std::memcpy(e->value(), value, std::min(size, cap));
    if (keylen != 0)
        std::memcpy(e->key(), key, keylen);
    return e;
}

std::string_view keyText(const void *key, size_t keylen)
{
    return {static_cast<const char *>(key), keylen};
}

Entry *lookup(Array *a, const void *key, size_t keylen)
{
    auto it = a->store->index.find(keyText(key, keylen));
    return it == a->store->index.end() ? nullptr : a->store->slots[it->second];
}

// The key must be absent, which the callers check first: emplace would ignore a present key and
// leave the new slot without an index entry.
QVStatus insert(Array *a, const void *key, size_t keylen, const void *value, size_t size,
                Entry **out)
{
    // A negative limit means none, and 0 refuses even the first entry. Removed entries don't
    // count, since live drops with them.
    if (a->maxEntries >= 0 && a->live >= a->maxEntries)
        return QVEAA_FULL;
    Entry *e = makeEntry(a, key, keylen, value, size);
    if (e == nullptr)
        return QVEAA_NOMEM;
    Store *st = a->store;
    try {
        st->slots.push_back(e);
        try {
            st->index.emplace(std::string(keyText(key, keylen)), st->slots.size() - 1);
        } catch (const std::bad_alloc &) {
            // Takes back the slot, then rethrows so that the outer handler frees the entry. Either
            // failure leaves the stored entries as they were.
            st->slots.pop_back();
            throw;
        }
    } catch (const std::bad_alloc &) {
        freeBlock(a, e);
        return QVEAA_NOMEM;
    }
    ++a->live;
    *out = e;
    return QVEAA_OK;
}

QVStatus configureKeys(QVEAA *self, uint32_t keySize, uint32_t keyKind, uint32_t)
{
    Array *a = arrayOf(self);
    if (a->live != 0)
        return QV_INVALID;
    a->keySize = keySize;
    a->keyKind = keyKind;
    return QVEAA_OK;
}

QVStatus configureSizes(QVEAA *self, int64_t capacity, int64_t maxEntries)
{
    Array *a = arrayOf(self);
    a->capacity = capacity;
    a->maxEntries = maxEntries;
    return QVEAA_OK;
}

QVStatus find(QVEAA *self, const void *key, size_t keylen, void **value)
{
    Array *a = arrayOf(self);
    Entry *e = lookup(a, key, keyLength(a, keylen));
    if (e == nullptr)
        return QVEAA_NOTFOUND;
    // Points into the entry's block, so it holds until that key is removed, put moves it to a
    // larger block or the array is destroyed. Adding other keys doesn't move it.
    if (value != nullptr)
        *value = e->value();
    return QVEAA_OK;
}

QVStatus add(QVEAA *self, const void *key, size_t keylen, const void *value, size_t size)
{
    Array *a = arrayOf(self);
    keylen = keyLength(a, keylen);
    if (lookup(a, key, keylen) != nullptr)
        return QVEAA_PRESENT;
    Entry *e = nullptr;
    return insert(a, key, keylen, value, size, &e);
}

QVStatus put(QVEAA *self, const void *key, size_t keylen, const void *value, size_t size)
{
    Array *a = arrayOf(self);
    keylen = keyLength(a, keylen);
    auto it = a->store->index.find(keyText(key, keylen));
    if (it == a->store->index.end()) {
        Entry *e = nullptr;
        return insert(a, key, keylen, value, size, &e);
    }
    Entry *old = a->store->slots[it->second];
    // An entry with room for 8 bytes takes 6 in place; 12 bytes need room for 16 and get a new
    // block.
    if (valueRoom(a, size) <= old->valueCap) {
        std::memset(old->value(), 0, old->valueCap);
        std::memcpy(old->value(), value, std::min<size_t>(size, old->valueCap));
        return QVEAA_OK;
    }
    Entry *e = makeEntry(a, key, keylen, value, size);
    if (e == nullptr)
        return QVEAA_NOMEM;
    // The new block takes over the slot, so the index and the order stay as they are. It is made
    // before the old one is freed, so running out of memory keeps the old value.
    a->store->slots[it->second] = e;
    freeBlock(a, old);
    return QVEAA_OK;
}

QVStatus findOrAdd(QVEAA *self, const void *key, size_t keylen, const void *value, size_t size,
                   void **stored, int *added)
{
    Array *a = arrayOf(self);
    keylen = keyLength(a, keylen);
    Entry *e = lookup(a, key, keylen);
    int isNew = 0;
    if (e == nullptr) {
        if (QVStatus st = insert(a, key, keylen, value, size, &e); st != QVEAA_OK)
            return st;
        isNew = 1;
    }
    if (stored != nullptr)
        *stored = e->value();
    if (added != nullptr)
        *added = isNew;
    return QVEAA_OK;
}

QVStatus removeKey(QVEAA *self, const void *key, size_t keylen)
{
    Array *a = arrayOf(self);
    keylen = keyLength(a, keylen);
    auto it = a->store->index.find(keyText(key, keylen));
    if (it == a->store->index.end())
        return QVEAA_NOTFOUND;
    Entry *e = a->store->slots[it->second];
    a->store->slots[it->second] = nullptr;
    a->store->index.erase(it);
    freeBlock(a, e);
    --a->live;
    return QVEAA_OK;
}

int64_t count(QVEAA *self) { return arrayOf(self)->live; }

void destroy(QVEAA *self)
{
    Array *a = arrayOf(self);
    if (a->store != nullptr) {
        for (Entry *e : a->store->slots)
            if (e != nullptr)
                freeBlock(a, e);
        delete a->store;
    }
    std::free(a);
}

const QVEAAOps kArrayOps = {configureKeys, configureSizes, find,  add,    put,
                            findOrAdd,     removeKey,      count, destroy};

QVEAA *create(QVEAAFactory *, const QVEAAParms *parms, QVPool *pool, const char *)
{
    if (parms == nullptr || parms->keySize < 0 || parms->valueSize < 0)
        return nullptr;
    // Zeroed memory gives live 0 and a null store, which destroy relies on when new Store throws.
    auto *a = static_cast<Array *>(std::calloc(1, sizeof(Array)));
    if (a == nullptr)
        return nullptr;
    a->base.ops = &kArrayOps;
    a->pool = pool;
    a->keySize = uint32_t(parms->keySize);
    a->keyKind = uint32_t(parms->keyKind);
    a->valueSize = parms->valueSize;
    a->capacity = parms->capacity;
    a->maxEntries = parms->maxEntries;
    try {
        a->store = new Store;
        if (parms->capacity > 0)
            a->store->index.reserve(size_t(parms->capacity));
    } catch (const std::bad_alloc &) {
        destroy(&a->base);
        return nullptr;
    }
    return &a->base;
}

const QVEAAFactoryOps kFactoryOps = {create};
QVEAAFactory gFactory = {&kFactoryOps};

} // namespace

Entry *entryAt(Array *a, size_t i)
{
    return i < a->store->slots.size() ? a->store->slots[i] : nullptr;
}

// Counts removed slots too, so it can exceed what count returns.
size_t slotCount(Array *a) { return a->store->slots.size(); }

QVEAAFactory *factory() { return &gFactory; }

} // namespace qvk::eaa

namespace {

void *qveaaInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEAA_INTERFACE) ? qvk::eaa::factory() : nullptr;
}

const QVKExtensionDef kQveaaExtension = {QVEAA_EXT_NAME, QVEAA_MAJOR, QVEAA_MINOR, QVEAA_REVISION,
                                         qveaaInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQveaaExtension)
