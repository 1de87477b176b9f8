// The name keys and name trees every name lookup of the reader goes
// through.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

// Builds a normalised key for a name and finds or adds tree records by that key. Lookups by name
// load a temporary PeltoKey through loadKeyOf, search with peltoFindByKey and free the key text
// again. Records carry their key inside them, so the key must be loaded before peltoAddByKey runs
// and must stay unchanged while the record is in a tree. Key text comes from the reader's pool.
static const QVChar kDq = 0x22;

// peltoAddByKey casts any record to PeltoCol to reach its key, and peltoCreateTree gives the trees
// this one offset for both kinds.
static_assert(offsetof(PeltoCol, key) == offsetof(PeltoByVar, key), "both kinds of record keep their key at one place");

QVEAVL *peltoCreateTree(PELTO_INT *r)
{
    if (r->trees == nullptr)
        return nullptr;
    QVEAVLParms p = {1, (uint32_t)offsetof(PeltoCol, key), QVEAVL_KEY_NAME, 1};
    return r->trees->ops->Create(r->trees, &p, r->pool, "pelto names");
}

void NormalizeKeyName(PeltoKey *key)
{
    // Works in place, since the text only shrinks. The last character is taken to be the closing
    // quote without a test. "a""b" (6 characters) becomes a"b (3), and a bare pair of quotes
    // becomes the empty name.
    QVChar *t = key->text;
    int64_t len = key->len;
    if (len > 0 && t[0] == kDq) {
        if (len <= 2) {
            len = 0;
        } else {
            int64_t src = 1, out = 0;
            do {
                if (t[src] == kDq)
                    src++;
                t[out++] = t[src++];
            } while (src < len - 1);
            len = out;
        }
        t[len] = 0;
    }
    key->len = len;
    qvzstup(t, len);
}

// The key of a name: a name as the program writes it loses its quotes
// (NormalizeKeyName); a column's own name is the name itself, quotes and
// all.  Both are compared without regard to case.
static QVStatus loadKeyOf(PeltoKey *key, const QVChar *name, int32_t len, QVPool *pool, bool written)
{
    if (len < 0)
        len = 0;
    // Normalising rewrites the text, so it is done on a copy and the caller's name stays as it
    // was.
    QVChar *copy = peltoPoolCopyText(pool, name, len);
    if (copy == nullptr)
        return PELTO_ST_NOMEM;
    key->text = copy;
    key->len = len;
    if (written)
        NormalizeKeyName(key);
    else
        qvzstup(copy, len);
    return 0;
}

QVStatus LoadKey(PeltoKey *key, const QVChar *name, int32_t len, QVPool *pool)
{
    return loadKeyOf(key, name, len, pool, true);
}

QVChar *peltoColumnNameFromWritten(PELTO_INT *r, const QVChar *name, int32_t len, int32_t *outLen)
{
    QVChar *copy = peltoPoolCopyText(r->pool, name, len < 0 ? 0 : len);
    if (copy == nullptr)
        return nullptr;
    int32_t out = len < 0 ? 0 : len;
    if (len >= 2 && name[0] == kDq && name[len - 1] == kDq) {
        out = 0;
        for (int32_t src = 1; src < len - 1; src++) {
            // The bound keeps the closing quote from being taken as half of a doubled one. Unlike
            // NormalizeKeyName, this keeps the letters' case and a lone inner quote.
            if (name[src] == kDq && src + 1 < len - 1 && name[src + 1] == kDq)
                src++;
            copy[out++] = name[src];
        }
        copy[out] = 0;
    }
    *outLen = out;
    return copy;
}

void *peltoFindByKey(PELTO_INT *, QVEAVL *tree, const PeltoKey *key)
{
    return tree != nullptr ? tree->ops->Find(tree, key) : nullptr;
}

void *peltoAddByKey(PELTO_INT *r, QVEAVL *tree, void *record)
{
    PeltoKey *key = &((PeltoCol *)record)->key;
    // A duplicate is not an error: the record already there is returned, so a caller compares the
    // result with its own record to learn which one the tree holds. Null means the insert failed.
    if (void *found = peltoFindByKey(r, tree, key))
        return found;
    void *existing = nullptr;
    return tree->ops->Insert(tree, record, &existing) == 0 ? record : nullptr;
}

PeltoCol *peltoAddByClientName(PELTO_INT *r, QVEAVL *tree, PeltoCol *col)
{
    if (loadKeyOf(&col->key, col->colinfo.clientname, col->colinfo.clientnameLen, r->pool, false) != 0)
        return nullptr;
    return (PeltoCol *)peltoAddByKey(r, tree, col);
}

static void *findByKeyOf(PELTO_INT *r, QVEAVL *tree, const QVChar *name, int32_t len, bool written)
{
    PeltoKey key;
    // Running out of memory gives null, the same answer as a name that is not found.
    if (loadKeyOf(&key, name, len, r->pool, written) != 0)
        return nullptr;
    void *found = peltoFindByKey(r, tree, &key);
    r->pool->ops->Free(r->pool, key.text);
    return found;
}

void *peltoFindByName(PELTO_INT *r, QVEAVL *tree, const QVChar *name, int32_t len)
{
    return findByKeyOf(r, tree, name, len, true);
}

void *peltoFindByClientName(PELTO_INT *r, QVEAVL *tree, const QVChar *name, int32_t len)
{
    return findByKeyOf(r, tree, name, len, false);
}

int peltoColIsaByVar(PELTO_INT *r, PeltoCol *col)
{
    // Goes by name, not by record, and needs col->key loaded beforehand.
    return peltoFindByKey(r, r->byVarTree, &col->key) != nullptr;
}

} // extern "C"
