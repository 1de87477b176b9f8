/*
 * pool_array.h - growable arrays in the compile pool, for the stacks and
 * lists the passes keep while they walk.  Nothing is freed: the old array
 * goes with the pool.  Leaf C++ only (no unwind crosses it holding state).
 */
#ifndef VEXA_SEMA_POOL_ARRAY_H
#define VEXA_SEMA_POOL_ARRAY_H

#include <cstring>

#include "core/comp.h"
#include "host/run/rtpool.h"

/* Appends value, growing the full array (zero-filled) by `growth` entries
 * or by its own size, whichever is more. */
template <class T>
void qved_poolAppend(comp *c, T *&items, uint32_t &count, uint32_t &capacity, const T &value,
                     uint32_t growth)
{
    if (count == capacity) {
        // Doubling keeps n appends O(n) in time and in pool memory.
        uint32_t cap = count + (count > growth ? count : growth);
        auto *grown = static_cast<T *>(qved_alloc(c, c->pool, sizeof(T) * cap, QVM_ZERO));
        if (count)
            std::memcpy(static_cast<void *>(grown), items, sizeof(T) * count);
        items = grown;
        capacity = cap;
    }
    items[count++] = value;
}

#endif
