// Program repositories: a record, its entries and the texts it keeps, all
// in one pool, with a table from program names to entries.
#include "driver/store/program_repo.h"

#include <cstring>

#include <qvkernel/containers/qveaa.h>

#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "core/comp.h"
#include "core/sym.h"
#include "core/table_records.h"
#include "host/host.h"
#include "host/text/qvtext.h"

extern "C" {

// Keeps program texts in memory and finds them again by catalog and table name. The repository
// record is allocated in a pool that the record itself owns, and the lookup table is made in that
// pool too. Saving and finding build the same key, so a text is found only under the name parts it
// was saved with. New entries also join a list in order of arrival, whose head tells a lookup
// whether anything was saved.
void *CreateProgramRepo(VEXA_INT *v)
{
    if (v == nullptr || v->qveaa == nullptr)
        return nullptr;
    QVPool *pool = qved_makePool("progRepo", 0);
    if (pool == nullptr)
        return nullptr;
    auto *r = static_cast<VexaProgramRepo *>(pool->ops->Alloc(pool, sizeof(VexaProgramRepo), QVM_ZERO));
    if (r != nullptr)
        r->table = qved_poolTable(v, pool, 4, 8, 2052, "YALD program repository");
    // The record lies in the pool, so destroying the pool cleans up after either failure.
    if (r == nullptr || r->table == nullptr) {
        pool->ops->Destroy(pool);
        return nullptr;
    }
    r->pool = pool;
    return r;
}

// Makes only what is missing, so a repeated call keeps the existing stores, and one after a
// partial failure retries just the absent one.
int qved_readyProgramStores(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (v->programRepo == nullptr)
        v->programRepo = CreateProgramRepo(v);
    if (v->programHash == nullptr)
        v->programHash = CreateHashTable(c, 8, 128);
    return v->programRepo != nullptr && v->programHash != nullptr;
}

void qvedDestroyProgramRepo(void *repo)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    if (r == nullptr)
        return;
    // The table goes first: its pointer is read from the record, which disappears with the pool.
    if (r->table != nullptr)
        r->table->ops->Destroy(r->table);
    r->pool->ops->Destroy(r->pool);
}

void qved_releaseOuterRepo(VEXA_INT *v)
{
    qvedDestroyProgramRepo(v->programRepo);
    // Cleared so that a second release does nothing and qved_readyProgramStores makes a new
    // repository.
    v->programRepo = nullptr;
    if (v->programHash != nullptr)
        static_cast<QVEAA *>(v->programHash)->ops->Destroy(static_cast<QVEAA *>(v->programHash));
    v->programHash = nullptr;
}

namespace {

// The key of a program: its catalog's name, ".", its table's name; in the
// repository's pool.  Null when memory ran out.
QVChar *repoKey(VexaProgramRepo *r, const QVChar *cat, int64_t catlen, const QVChar *tab, int64_t tablen,
                size_t *bytes)
{
    // Lengths count characters and no terminator is added: "WORK" and "T1" give 4 + 1 + 2 = 7,
    // with the dot at index 4 and the table name from index 5.
    int64_t n = catlen + 1 + tablen;
    auto *k = static_cast<QVChar *>(r->pool->ops->Alloc(r->pool, size_t(n) * sizeof(QVChar), 0));
    if (k == nullptr)
        return nullptr;
    if (catlen > 0)
        memcpy(k, cat, size_t(catlen) * sizeof(QVChar));
    k[catlen] = '.';
    if (tablen > 0)
        memcpy(k + catlen + 1, tab, size_t(tablen) * sizeof(QVChar));
    *bytes = size_t(n) * sizeof(QVChar);
    return k;
}

} // namespace

// Only the pointer to the text is kept, so the text must live as long as the repository;
// storeProgram first copies it into this pool. A null repository, a null text and a failed
// allocation all end in the refusal message and 2.
int SaveToProgramRepo(comp *c, void *repo, const QVChar *cat, int64_t catlen, const QVChar *tab, int64_t tablen,
                      uint32_t kind, QVString *text)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    size_t bytes = 0;
    QVChar *key = r ? repoKey(r, cat, catlen, tab, tablen, &bytes) : nullptr;
    bool ok = key != nullptr && text != nullptr;
    if (ok) {
        void *value = nullptr;
        // Find yields the address of the stored entry pointer, hence the extra dereference.
        // Updating that entry in place keeps its position in the list.
        if (r->table->ops->Find(r->table, key, bytes, &value) == 0 && value != nullptr) {
            auto *e = *static_cast<VexaRepoEntry **>(value);
            ok = e != nullptr && e->text != nullptr;
            // Saving the same text object again succeeds but changes nothing, not even the kind.
            if (ok && e->text != text) {
                e->kind = kind;
                e->text = text; // the old text stays in the pool
            }
        } else {
            auto *e = static_cast<VexaRepoEntry *>(r->pool->ops->Alloc(r->pool, sizeof(VexaRepoEntry), QVM_ZERO));
            // Linked only after the table accepts it, so the list never holds an entry that was
            // refused.
            ok = e != nullptr && r->table->ops->Add(r->table, key, bytes, &e, sizeof e) == 0;
            if (ok) {
                e->kind = kind;
                e->text = text;
                if (r->last)
                    r->last->next = e;
                else
                    r->first = e;
                r->last = e;
            }
        }
    }
    if (key)
        r->pool->ops->Free(r->pool, key);
    if (ok)
        return 0;
    qvedOutputErr(c->vexa, VEXA_MSG_REPO_REFUSED, int32_t(tablen), tab);
    return 2;
}

// Null also covers a missing repository and a failed key allocation, so it does not prove that the
// program was never saved.
QVString *qved_programRepoFind(void *repo, const QVChar *cat, int64_t catlen, const QVChar *tab, int64_t tablen)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    if (r == nullptr || r->first == nullptr)
        return nullptr;
    size_t bytes = 0;
    QVChar *key = repoKey(r, cat, catlen, tab, tablen, &bytes);
    if (key == nullptr)
        return nullptr;
    void *value = nullptr;
    QVString *text = nullptr;
    if (r->table->ops->Find(r->table, key, bytes, &value) == 0 && value != nullptr) {
        auto *e = *static_cast<VexaRepoEntry **>(value);
        text = e ? e->text : nullptr;
    }
    r->pool->ops->Free(r->pool, key);
    return text;
}

// The names are borrowed from the symbols or the compile, not copied. On false the outputs are
// left unset.
bool qved_programKeyParts(const comp *c, const Sym *table, const QVChar **cat, int64_t *catlen, const QVChar **tab,
                          int64_t *tablen)
{
    const VexaTableInfo *info = qved_tableInfo(table);
    if (info == nullptr || info->out == nullptr)
        return false;
    // Without a catalog of its own, the table is keyed under the compile's default catalog.
    if (info->catalog != nullptr) {
        *cat = info->catalog->name;
        *catlen = info->catalog->namelen;
    } else {
        *cat = c->defaultCatalog;
        *catlen = zwStrTLen(c->defaultCatalog);
    }
    *tab = info->out->name;
    *tablen = info->out->namelen;
    return true;
}

QVPool *qved_programRepoPool(void *repo)
{
    return repo != nullptr ? static_cast<VexaProgramRepo *>(repo)->pool : nullptr;
}

} // extern "C"
