// Program repositories: a record, its entries and the texts it keeps, all
// in one pool, with a table from program names to entries.
#include "driver/program_repo.h"

#include <string.h>

#include <qvkernel/qveaa.h>

#include "core/vexa_int.h"
#include "driver/vexa.h"
#include "host/host.h"

extern "C" {

void *CreateProgramRepo(VEXA_INT *v)
{
    if (v == nullptr || v->qveaa == nullptr)
        return nullptr;
    QVPoolParms pp;
    memset(&pp, 0, sizeof pp);
    pp.name = "progRepo";
    QVPool *pool = Exported_QVHandle->PoolCreate(&pp);
    if (pool == nullptr)
        return nullptr;
    auto *r = static_cast<VexaProgramRepo *>(pool->ops->Alloc(pool, sizeof(VexaProgramRepo), QVM_ZERO));
    if (r != nullptr) {
        QVEAAParms p;
        memset(&p, 0, sizeof p);
        p.keySize = 8;
        p.capacity = 2052;
        p.keyKind = 4;
        p.growth = 2;
        p.valueSize = 8;
        p.maxEntries = -1;
        r->table = v->qveaa->ops->Create(v->qveaa, &p, pool, "YALD program repository");
    }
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

QVPool *qved_programRepoPool(void *repo)
{
    return repo != nullptr ? static_cast<VexaProgramRepo *>(repo)->pool : nullptr;
}

} // extern "C"
