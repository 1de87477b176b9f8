/*
 * Supplies what run-time tests stand on: a counting lock, the string factory, and pools that end
 * with their object. RunEnv's constructor body runs once its members exist, so it can hand
 * finished pools to the instance and the execution block.
 */
#include "run_env.h"

#include <gtest/gtest.h>

namespace yaldtest {

namespace {

QVStatus lockAcquire(QVLock *l, int)
{
    // The cast relies on lock being the first member. No thread is ever held back.
    ++reinterpret_cast<CountingLock *>(l)->acquires;
    return QV_OK;
}

QVStatus lockRelease(QVLock *l)
{
    ++reinterpret_cast<CountingLock *>(l)->releases;
    return QV_OK;
}

void lockDestroy(QVLock *) {}

const QVLockOps kCountingLockOps = {lockAcquire, lockRelease, lockDestroy};

} // namespace

CountingLock::CountingLock() { lock.ops = &kCountingLockOps; }

QVStringFactory *stringFactory()
{
    // The extension stays loaded for the process and is unloaded at exit.
    struct Loaded {
        QVExtension *ext = nullptr;
        QVStringFactory *factory = nullptr;
        Loaded()
        {
            static const char32_t kName[] = U"qvstring";
            static const char32_t kIface[] = U"QVString";
            // Both names are 8 characters long, not counting the NUL.
            ext = kernel()->ExtLoad(reinterpret_cast<const QVChar *>(kName), 8, nullptr);
            if (ext)
                factory = static_cast<QVStringFactory *>(ext->ops->Interface(
                    ext, reinterpret_cast<const QVChar *>(kIface), 8, nullptr));
        }
        ~Loaded()
        {
            if (ext)
                ext->ops->Destroy(ext);
        }
    };
    // Loading happens on the first call; later calls return the same factory, or null again if the
    // load failed.
    static Loaded loaded;
    return loaded.factory;
}

TestPool::TestPool(const char *name, QVFlags flags)
{
    QVPoolParms parms = {};
    parms.name = name;
    parms.flags = flags;
    pool = kernel()->PoolCreate(&parms);
}

TestPool::~TestPool() { pool->ops->Destroy(pool); }

uint64_t TestPool::blocks() const
{
    uint64_t n = 0;
    qvkPoolStats(pool, &n, nullptr);
    return n;
}

RunEnv::RunEnv()
{
    vexa()->pool = instancePool.pool;
    vexa()->qvstring = stringFactory();
    gcb()->pool = execPool.pool;
    EXPECT_NE(vexa()->qvstring, nullptr) << "the string extension is registered";
}

RunEnv::~RunEnv() = default;

} // namespace yaldtest
