/*
 * qveai.cpp - the iterator extension "qveai": walks a qveaa array slot by
 * slot in the order its entries were added, skipping removed ones.
 */
#include <cstdlib>

#include "qvkernel/containers/qveai.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace qvk::eai {

namespace {

// Walks an array by slot number. The function next returns the first entry left at or after the
// stored position and moves past it, reset goes back to slot 0, and destroy frees the iterator but
// not the array. The iterator borrows the array, which has to outlive it.
struct Iterator {
    QVEAI base; /* first: the object the callers see */
    eaa::Array *array;
    size_t next;
};

Iterator *iteratorOf(QVEAI *it) { return reinterpret_cast<Iterator *>(it); }

QVStatus next(QVEAI *self, const void **key, size_t *keylen, void **value)
{
    Iterator *it = iteratorOf(self);
    // The slot count is read again in each round, so entries added during a walk are still
    // reached.
    while (it->next < eaa::slotCount(it->array)) {
        eaa::Entry *e = eaa::entryAt(it->array, it->next++);
        if (e == nullptr)
            continue;
        // Key and value point into the entry's own block and aren't copied, so they end with the
        // entry.
        if (key != nullptr)
            *key = e->key();
        if (keylen != nullptr)
            *keylen = e->keylen;
        if (value != nullptr)
            *value = e->value();
        return QVEAA_OK;
    }
    return QVEAA_NOTFOUND;
}

void reset(QVEAI *self) { iteratorOf(self)->next = 0; }

void destroy(QVEAI *self) { std::free(iteratorOf(self)); }

const QVEAIOps kIteratorOps = {next, reset, destroy};

QVEAI *create(QVEAIFactory *, QVEAA *array, const char *)
{
    if (array == nullptr)
        return nullptr;
    // calloc zeroes next, so a new iterator starts at the first slot without a reset.
    auto *it = static_cast<Iterator *>(std::calloc(1, sizeof(Iterator)));
    if (it == nullptr)
        return nullptr;
    it->base.ops = &kIteratorOps;
    it->array = eaa::arrayOf(array);
    return &it->base;
}

const QVEAIFactoryOps kFactoryOps = {create};
QVEAIFactory gFactory = {&kFactoryOps};

} // namespace

QVEAIFactory *factory() { return &gFactory; }

} // namespace qvk::eai

namespace {

void *qveaiInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEAI_INTERFACE) ? qvk::eai::factory() : nullptr;
}

const QVKExtensionDef kQveaiExtension = {QVEAI_EXT_NAME, QVEAI_MAJOR, QVEAI_MINOR, QVEAI_REVISION,
                                         qveaiInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQveaiExtension)
