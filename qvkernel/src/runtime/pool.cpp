// Pools: blocks up to kMaxSmall bytes are cut from chunks with a bump
// pointer and recycled through per-size-class free lists; larger blocks are
// allocated one by one.  Destroy releases everything at once.  One mutex per
// pool makes every operation thread-safe.
#include "kernel.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kAlign = 16;
constexpr int kClasses = 9; // 16, 32, ... 4096
constexpr size_t kMaxSmall = size_t(16) << (kClasses - 1);
constexpr size_t kDefaultChunk = 64 * 1024;
constexpr uint32_t kMagic = 0x51564d42; // "QVMB"
constexpr uint32_t kBig = 0xffffffffu;

// Precedes every block; 16 bytes so payloads stay aligned.
struct BlockHeader {
    uint64_t size;  // bytes asked for
    uint32_t cls;   // size class, or kBig
    uint32_t magic;
};

struct BigHeader {
    BigHeader *prev, *next;
    BlockHeader h;
};
static_assert(sizeof(BlockHeader) == kAlign);
static_assert(sizeof(BigHeader) % kAlign == 0);

struct Chunk {
    Chunk *next;
    size_t size; // usable bytes after the header
    uint64_t pad;
    uint64_t pad2;
};
static_assert(sizeof(Chunk) % kAlign == 0);

struct FreeBlock {
    FreeBlock *next;
};

struct Pool {
    QVPool base;
    pthread_mutex_t lock;
    Chunk *chunks;
    char *bump, *bump_end;
    size_t chunk_size;
    FreeBlock *free_lists[kClasses];
    BigHeader *big;
    uint64_t live_blocks, live_bytes;
    uint64_t fail_countdown; // 0 = hook off; 1 = the next allocation fails
    bool failing;
    char name[48];
};

size_t class_size(int cls) { return size_t(16) << cls; }

int class_of(size_t size)
{
    int cls = 0;
    while (class_size(cls) < size)
        cls++;
    return cls;
}

BlockHeader *header_of(void *block) { return (BlockHeader *)block - 1; }

// The failing-allocation hook, counted per allocation or reallocation.
bool hook_fails(Pool *p)
{
    if (p->failing)
        return true;
    if (p->fail_countdown == 0)
        return false;
    if (--p->fail_countdown == 0) {
        p->failing = true;
        return true;
    }
    return false;
}

void *alloc_locked(Pool *p, size_t size)
{
    if (size > kMaxSmall) {
        if (size > SIZE_MAX - sizeof(BigHeader))
            return nullptr;
        BigHeader *b = (BigHeader *)malloc(sizeof(BigHeader) + size);
        if (!b)
            return nullptr;
        b->prev = nullptr;
        b->next = p->big;
        if (p->big)
            p->big->prev = b;
        p->big = b;
        b->h = {size, kBig, kMagic};
        p->live_blocks++;
        p->live_bytes += size;
        return &b->h + 1;
    }
    int cls = class_of(size ? size : 1);
    size_t csize = class_size(cls);
    char *mem;
    if (FreeBlock *f = p->free_lists[cls]) {
        POOL_UNPOISON(f, sizeof(FreeBlock));
        p->free_lists[cls] = f->next;
        mem = (char *)f - sizeof(BlockHeader);
        POOL_UNPOISON(mem, sizeof(BlockHeader) + csize);
    } else {
        size_t need = sizeof(BlockHeader) + csize;
        if ((size_t)(p->bump_end - p->bump) < need) {
            size_t want = p->chunk_size;
            if (want < need)
                want = need;
            Chunk *c = (Chunk *)malloc(sizeof(Chunk) + want);
            if (!c)
                return nullptr;
            c->next = p->chunks;
            c->size = want;
            p->chunks = c;
            p->bump = (char *)(c + 1);
            p->bump_end = p->bump + want;
            POOL_POISON(p->bump, want);
        }
        mem = p->bump;
        p->bump += need;
        POOL_UNPOISON(mem, need);
    }
    BlockHeader *h = (BlockHeader *)mem;
    *h = {size, (uint32_t)cls, kMagic};
    // Bytes between the size asked for and the class size stay poisoned.
    POOL_POISON((char *)(h + 1) + size, csize - size);
    p->live_blocks++;
    p->live_bytes += size;
    return h + 1;
}

void free_locked(Pool *p, void *block)
{
    BlockHeader *h = header_of(block);
    if (h->magic != kMagic)
        abort(); // not a block of a pool, or freed twice
    h->magic = 0;
    p->live_blocks--;
    p->live_bytes -= h->size;
    if (h->cls == kBig) {
        BigHeader *b = (BigHeader *)((char *)h - offsetof(BigHeader, h));
        if (b->prev)
            b->prev->next = b->next;
        else
            p->big = b->next;
        if (b->next)
            b->next->prev = b->prev;
        free(b);
        return;
    }
    size_t csize = class_size((int)h->cls);
    POOL_UNPOISON(block, csize);
    FreeBlock *f = (FreeBlock *)block;
    f->next = p->free_lists[h->cls];
    p->free_lists[h->cls] = f;
    POOL_POISON(block, csize);
}

void *pool_alloc(QVPool *pool, size_t size, QVFlags flags)
{
    Pool *p = (Pool *)pool;
    pthread_mutex_lock(&p->lock);
    void *block = hook_fails(p) ? nullptr : alloc_locked(p, size);
    pthread_mutex_unlock(&p->lock);
    if (block && (flags & QVM_ZERO))
        memset(block, 0, size);
    return block;
}

void pool_free(QVPool *pool, void *block)
{
    if (!block)
        return;
    Pool *p = (Pool *)pool;
    pthread_mutex_lock(&p->lock);
    free_locked(p, block);
    pthread_mutex_unlock(&p->lock);
}

void *pool_realloc(QVPool *pool, void *block, size_t size, QVFlags flags)
{
    if (!block)
        return pool_alloc(pool, size, flags);
    Pool *p = (Pool *)pool;
    pthread_mutex_lock(&p->lock);
    BlockHeader *h = header_of(block);
    if (h->magic != kMagic)
        abort();
    size_t old = h->size;
    void *result = nullptr;
    if (hook_fails(p)) {
        // the block stays as it was
    } else if (h->cls != kBig && size <= class_size((int)h->cls) && size > 0) {
        // fits in place
        POOL_UNPOISON(block, class_size((int)h->cls));
        POOL_POISON((char *)block + size, class_size((int)h->cls) - size);
        p->live_bytes = p->live_bytes - old + size;
        h->size = size;
        result = block;
    } else if ((result = alloc_locked(p, size)) != nullptr) {
        memcpy(result, block, old < size ? old : size);
        free_locked(p, block);
    }
    pthread_mutex_unlock(&p->lock);
    if (result && (flags & QVM_ZERO) && size > old)
        memset((char *)result + old, 0, size - old);
    return result;
}

void pool_destroy(QVPool *pool)
{
    if (!pool)
        return;
    Pool *p = (Pool *)pool;
    for (Chunk *c = p->chunks; c;) {
        Chunk *next = c->next;
        POOL_UNPOISON(c + 1, c->size);
        free(c);
        c = next;
    }
    for (BigHeader *b = p->big; b;) {
        BigHeader *next = b->next;
        free(b);
        b = next;
    }
    pthread_mutex_destroy(&p->lock);
    free(p);
}

const QVPoolOps kPoolOps = {pool_alloc, pool_free, pool_realloc, pool_destroy};

} // namespace

namespace {

// The named-pool hook of the tests.
struct NamedFailure {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    char name[48] = {0};
    int fail_create = 0;
    uint64_t countdown = 0;
};

NamedFailure &named_failure()
{
    static NamedFailure f;
    return f;
}

// 1 when the creation fails; otherwise *countdown is the pool's allocation hook.
bool named_hook(const char *name, uint64_t *countdown)
{
    NamedFailure &f = named_failure();
    *countdown = 0;
    if (!name)
        return false;
    pthread_mutex_lock(&f.lock);
    bool hit = f.name[0] != 0 && strncmp(f.name, name, sizeof f.name) == 0;
    bool fail = hit && f.fail_create;
    if (hit)
        *countdown = f.countdown;
    pthread_mutex_unlock(&f.lock);
    return fail;
}

} // namespace

extern "C" void qvkPoolFailNamed(const char *name, int fail_create, uint64_t n)
{
    NamedFailure &f = named_failure();
    pthread_mutex_lock(&f.lock);
    memset(f.name, 0, sizeof f.name);
    if (name)
        strncpy(f.name, name, sizeof f.name - 1);
    f.fail_create = fail_create;
    f.countdown = n;
    pthread_mutex_unlock(&f.lock);
}

QVPool *qvk_PoolCreate(const QVPoolParms *parms)
{
    uint64_t countdown = 0;
    if (named_hook(parms ? parms->name : nullptr, &countdown))
        return nullptr;
    Pool *p = (Pool *)calloc(1, sizeof(Pool));
    if (!p)
        return nullptr;
    p->base.ops = &kPoolOps;
    pthread_mutex_init(&p->lock, nullptr);
    p->chunk_size = kDefaultChunk;
    if (parms && (parms->flags & QVPOOL_INITSIZE) && parms->initsize > 0)
        p->chunk_size = (parms->initsize + kAlign - 1) & ~(kAlign - 1);
    if (parms && parms->name) {
        strncpy(p->name, parms->name, sizeof p->name - 1);
    }
    p->fail_countdown = countdown;
    return &p->base;
}

extern "C" void qvkPoolFailAfter(QVPool *pool, uint64_t n)
{
    Pool *p = (Pool *)pool;
    pthread_mutex_lock(&p->lock);
    p->fail_countdown = n;
    p->failing = false;
    pthread_mutex_unlock(&p->lock);
}

extern "C" void qvkPoolStats(QVPool *pool, uint64_t *blocks, uint64_t *bytes)
{
    Pool *p = (Pool *)pool;
    pthread_mutex_lock(&p->lock);
    if (blocks)
        *blocks = p->live_blocks;
    if (bytes)
        *bytes = p->live_bytes;
    pthread_mutex_unlock(&p->lock);
}
