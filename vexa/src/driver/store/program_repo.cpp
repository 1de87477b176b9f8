// Program repositories: a record, its entries and the texts it keeps, all
// in one pool, with a table from program names to entries.
#include "driver/store/program_repo.h"

#include <qvkernel/qveaa.h>

#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "driver/store/stored_format.h"
#include "host/host.h"

#include <cstring>

namespace {

// The key of a program: catalog "." table, as QVChar bytes of the pool.
QVChar *makeKey(QVPool *pool, const QVChar *cat, int32_t catLen, const QVChar *tab, int32_t tabLen, size_t *bytes)
{
    if (catLen < 0 || tabLen < 0)
        return nullptr;
    size_t n = size_t(catLen) + size_t(tabLen) + 1;
    auto *k = static_cast<QVChar *>(pool->ops->Alloc(pool, n * sizeof(QVChar), 0));
    if (!k)
        return nullptr;
    if (catLen)
        std::memcpy(k, cat, size_t(catLen) * sizeof(QVChar));
    k[catLen] = '.';
    if (tabLen)
        std::memcpy(k + catLen + 1, tab, size_t(tabLen) * sizeof(QVChar));
    *bytes = n * sizeof(QVChar);
    return k;
}

} // namespace

extern "C" {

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
    if (r == nullptr || r->table == nullptr) {
        pool->ops->Destroy(pool);
        return nullptr;
    }
    r->pool = pool;
    return r;
}

void qvedDestroyProgramRepo(void *repo)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    if (r == nullptr)
        return;
    if (r->table != nullptr)
        r->table->ops->Destroy(r->table);
    r->pool->ops->Destroy(r->pool);
}

void qved_releaseOuterRepo(VEXA_INT *v)
{
    qvedDestroyProgramRepo(v->programRepo);
    v->programRepo = nullptr;
    if (v->programHash != nullptr)
        static_cast<QVEAA *>(v->programHash)->ops->Destroy(static_cast<QVEAA *>(v->programHash));
    v->programHash = nullptr;
}

int qved_repoFind(void *repo, const QVChar *cat, int32_t catLen, const QVChar *tab, int32_t tabLen,
                  VexaRepoEntry **entry)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    *entry = nullptr;
    if (!r || !r->table)
        return 2;
    size_t bytes = 0;
    QVChar *key = makeKey(r->pool, cat, catLen, tab, tabLen, &bytes);
    if (!key)
        return 2;
    void *value = nullptr;
    QVStatus st = r->table->ops->Find(r->table, key, bytes, &value);
    r->pool->ops->Free(r->pool, key);
    if (st == QVEAA_NOTFOUND)
        return 1;
    if (st != QVEAA_OK || !value)
        return 2;
    *entry = *static_cast<VexaRepoEntry **>(value);
    return 0;
}

int SaveToProgramRepo(comp *c, void *repo, const QVChar *cat, int32_t catLen, const QVChar *tab, int32_t tabLen,
                      uint32_t kind, QVString *text)
{
    auto *r = static_cast<VexaProgramRepo *>(repo);
    size_t bytes = 0;
    QVChar *key = r && r->table && text ? makeKey(r->pool, cat, catLen, tab, tabLen, &bytes) : nullptr;
    bool ok = key != nullptr;
    if (ok) {
        void *value = nullptr;
        QVStatus st = r->table->ops->Find(r->table, key, bytes, &value);
        if (st == QVEAA_OK) {
            VexaRepoEntry *e = value ? *static_cast<VexaRepoEntry **>(value) : nullptr;
            ok = e && e->text;
            if (ok && e->text != text) {
                e->kind = kind;
                e->text = text; // the old text stays in the pool
            }
        } else if (st == QVEAA_NOTFOUND) {
            auto *e = static_cast<VexaRepoEntry *>(r->pool->ops->Alloc(r->pool, sizeof(VexaRepoEntry), QVM_ZERO));
            ok = e && r->table->ops->Add(r->table, key, bytes, &e, sizeof e) == QVEAA_OK;
            if (ok) {
                e->kind = kind;
                e->text = text;
                if (r->last)
                    r->last->next = e;
                else
                    r->first = e;
                r->last = e;
            } else if (e) {
                r->pool->ops->Free(r->pool, e);
            }
        } else {
            ok = false;
        }
        r->pool->ops->Free(r->pool, key);
    }
    if (!ok) {
        qvedOutputErr(c->vexa, VEXA_MSG_SP_REPO_KEEP, tabLen, tab);
        return 2;
    }
    return 0;
}

QVPool *qved_programRepoPool(void *repo)
{
    return repo != nullptr ? static_cast<VexaProgramRepo *>(repo)->pool : nullptr;
}

} // extern "C"
