// Program repositories: a record, its entries and the texts it keeps, all
// in one pool, with a table from program names to entries.
#include "driver/store/program_repo.h"

#include <qvkernel/qveaa.h>

#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "host/host.h"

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

QVPool *qved_programRepoPool(void *repo)
{
    return repo != nullptr ? static_cast<VexaProgramRepo *>(repo)->pool : nullptr;
}

} // extern "C"
