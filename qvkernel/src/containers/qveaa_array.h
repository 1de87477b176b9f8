/*
 * qveaa_array.h - the inside of a qveaa array, shared with the iterator
 * extension qveai: entries in the order they were added, each in one block
 * from the array's pool, found through a hash index over their key bytes.
 */
#ifndef QVKERNEL_SRC_QVEAA_ARRAY_H
#define QVKERNEL_SRC_QVEAA_ARRAY_H

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "qvkernel/containers/qveaa.h"

namespace qvk::eaa {

struct Entry {
    uint32_t keylen;
    uint32_t valueCap;  /* bytes of room for the value */
    unsigned char *value() { return reinterpret_cast<unsigned char *>(this + 1); }
    unsigned char *key() { return value() + valueCap; }
};

/* Lookups by string_view allocate nothing. */
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};

struct Store {
    std::vector<Entry *> slots; /* null once removed */
    std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> index; /* key bytes -> slot */
};

struct Array {
    QVEAA base;                /* first: the object the callers see */
    QVPool *pool;              /* null: the process heap */
    uint32_t keySize;
    uint32_t keyKind;
    int32_t valueSize;
    int64_t capacity;
    int64_t maxEntries;
    int64_t live;
    Store *store;
};

static_assert(std::is_standard_layout_v<Array>, "an array starts with its QVEAA");

inline Array *arrayOf(QVEAA *a) { return reinterpret_cast<Array *>(a); }

/* The entry in slot i, or null when that entry was removed; i past the end: null. */
Entry *entryAt(Array *a, size_t i);
size_t slotCount(Array *a);

/* The factory the extension's interface answers. */
QVEAAFactory *factory();

/* True when the QVChar interface name is the ASCII name. */
inline bool interfaceIs(const QVChar *name, size_t len, const char *ascii)
{
    size_t i = 0;
    for (; i < len && ascii[i] != '\0'; ++i)
        if (name[i] != QVChar(static_cast<unsigned char>(ascii[i])))
            return false;
    return i == len && ascii[i] == '\0';
}

} // namespace qvk::eaa

#endif
