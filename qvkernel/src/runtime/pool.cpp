// Pools: blocks up to kMaxSmall bytes are cut from chunks with a bump
// pointer and recycled through per-size-class free lists; larger blocks are
// allocated one by one, and those of kMapMin bytes and more are mapped on
// their own, so that they grow by remapping instead of being copied.
// Destroy releases everything at once.
//
// Threads: a pool made with QVPOOL_ONETHREAD serves one thread at a time and
// takes no lock.  A shared pool gives each thread that uses it a cache of its
// own (bump region, free lists, counters), found through a small thread-local
// table, so that small blocks are taken and freed without a lock; the pool
// lock guards only the chunk list, the large blocks, the list of caches and
// the failing-allocation hook.
//
// Chunks of the standard sizes go to a process-wide store when their pool is
// destroyed and serve the next pool, so that their pages are not given back
// to the system and faulted in again.  Past the first kStoreHot bytes the
// store marks their pages free (MADV_FREE): the system takes them back only
// when it runs short of memory, and until then they serve without a fault.
#include "kernel.h"

#include <atomic>
#include <new>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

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
constexpr size_t kMaxSmall = 4096;
constexpr size_t kDefaultChunk = 64 * 1024;
constexpr size_t kMaxChunk = 1024 * 1024;      // chunks double up to this size
constexpr size_t kMapMin = 64 * 1024;          // large blocks from here on are mapped
constexpr size_t kStoreCap = 512 * 1024 * 1024; // bytes of chunks the store keeps
constexpr size_t kStoreHot = 64 * 1024 * 1024;  // of which the system may not take back
constexpr uint32_t kMagic = 0x51564d42;        // "QVMB"
constexpr uint32_t kBig = 0xffffffffu;         // a large block from malloc
constexpr uint32_t kMapped = 0xfffffffeu;      // a large block mapped on its own

// Size classes: steps of 16 bytes up to 128, then four steps per doubling up
// to kMaxSmall, so that a block wastes at most a fifth of its class.
constexpr int kClasses = 28;
struct ClassTable {
    uint32_t size[kClasses];
};
constexpr ClassTable makeClasses()
{
    ClassTable t{};
    int c = 0;
    for (uint32_t s = 16; s <= 128; s += 16)
        t.size[c++] = s;
    for (uint32_t base = 128; base < kMaxSmall; base *= 2)
        for (uint32_t k = 1; k <= 4; k++)
            t.size[c++] = base + k * (base / 4);
    return t;
}
constexpr ClassTable kClassTable = makeClasses();
static_assert(kClassTable.size[kClasses - 1] == kMaxSmall);

size_t class_size(int cls) { return kClassTable.size[cls]; }

// The smallest class that holds size bytes (1 <= size <= kMaxSmall).
int class_of(size_t size)
{
    if (size <= 128)
        return (int)((size + 15) / 16) - 1;
    int e = 63 - __builtin_clzll(size - 1); // 2^e < size <= 2^(e+1)
    int k = (int)((size - 1 - ((size_t)1 << e)) >> (e - 2));
    return 8 + (e - 7) * 4 + k;
}

// Precedes every block; 16 bytes so payloads stay aligned.
struct BlockHeader {
    uint64_t size;  // bytes asked for
    uint32_t cls;   // size class, kBig or kMapped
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

// Counters written only by the cache's owner; relaxed atomics so that the
// statistics may read them from another thread.
struct Counter {
    std::atomic<int64_t> v{0};
    void add(int64_t d) { v.store(v.load(std::memory_order_relaxed) + d, std::memory_order_relaxed); }
    int64_t get() const { return v.load(std::memory_order_relaxed); }
};

// What one thread allocates from: a bump region and free lists.  Aligned
// to a cache line so that two threads' caches never share one.
struct alignas(64) Cache {
    char *bump, *bump_end;
    FreeBlock *free_lists[kClasses];
    Counter live_blocks, live_bytes;
    uint64_t owner; // thread token; 0 when its thread has ended
    Cache *next;
    Cache *next_orphan; // on the pool's stack of caches whose thread ended
};

struct Pool {
    QVPool base;
    pthread_mutex_t lock;
    uint64_t serial; // unique for the life of the process
    bool one_thread;
    std::atomic<bool> registered; // in the registry of pools with thread caches
    std::atomic<bool> hooked; // the failing-allocation hook is armed
    Chunk *chunks;
    size_t next_chunk; // size of the next chunk to take
    BigHeader *big;
    Cache own;       // the one cache of a one-thread pool
    Cache *caches;   // the thread caches of a shared pool
    Cache *orphans;  // those of them whose thread ended, the next thread's to take
    Pool *reg_prev, *reg_next;
    uint64_t fail_countdown; // 0 = hook off; 1 = the next allocation fails
    bool failing;
    char name[48];
};

std::atomic<uint64_t> g_serials{0};
std::atomic<uint64_t> g_tokens{0};

// ---- the store of chunks ---------------------------------------------------

constexpr int kStoreSizes = 5; // 64 KB, 128 KB, ... 1 MB
pthread_mutex_t g_store_lock = PTHREAD_MUTEX_INITIALIZER;
Chunk *g_store[kStoreSizes];
size_t g_store_bytes;

int store_index(size_t size)
{
    for (int i = 0; i < kStoreSizes; i++)
        if (size == kDefaultChunk << i)
            return i;
    return -1;
}

Chunk *chunk_take(size_t size)
{
    int i = store_index(size);
    if (i >= 0) {
        pthread_mutex_lock(&g_store_lock);
        Chunk *c = g_store[i];
        if (c) {
            g_store[i] = c->next;
            g_store_bytes -= size;
        }
        pthread_mutex_unlock(&g_store_lock);
        if (c)
            return c;
    }
    Chunk *c = (Chunk *)malloc(sizeof(Chunk) + size);
    if (!c)
        return nullptr;
    c->size = size;
    POOL_POISON(c + 1, size);
    return c;
}

// Lets the system take back the whole pages of a chunk's payload.
void lend_pages(Chunk *c)
{
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = ((uintptr_t)(c + 1) + page - 1) & ~(page - 1);
    uintptr_t to = ((uintptr_t)(c + 1) + c->size) & ~(page - 1);
    if (to > from)
        madvise((void *)from, to - from, MADV_FREE);
}

void chunk_give(Chunk *c)
{
    int i = store_index(c->size);
    if (i >= 0) {
        pthread_mutex_lock(&g_store_lock);
        bool keep = g_store_bytes + c->size <= kStoreCap;
        if (keep && g_store_bytes + c->size > kStoreHot)
            lend_pages(c);
        if (keep) {
            POOL_POISON(c + 1, c->size);
            c->next = g_store[i];
            g_store[i] = c;
            g_store_bytes += c->size;
        }
        pthread_mutex_unlock(&g_store_lock);
        if (keep)
            return;
    }
    POOL_UNPOISON(c + 1, c->size);
    free(c);
}

// ---- locking and the hook --------------------------------------------------

void lock(Pool *p)
{
    if (!p->one_thread)
        pthread_mutex_lock(&p->lock);
}

void unlock(Pool *p)
{
    if (!p->one_thread)
        pthread_mutex_unlock(&p->lock);
}

// The failing-allocation hook, counted per allocation or reallocation.
bool hook_fails(Pool *p)
{
    if (!p->hooked.load(std::memory_order_relaxed))
        return false;
    lock(p);
    bool fails = p->failing;
    if (!fails && p->fail_countdown != 0 && --p->fail_countdown == 0)
        fails = p->failing = true;
    unlock(p);
    return fails;
}

// ---- thread caches ---------------------------------------------------------

pthread_mutex_t g_registry_lock = PTHREAD_MUTEX_INITIALIZER;
Pool *g_registry; // shared pools that have thread caches

// The pools a thread has used lately and its caches of them.  Trivial, in
// the initial-exec model, so that a lookup costs a few loads; the end of the
// thread is seen through a pthread key.
constexpr int kSlots = 8;
struct ThreadSlots {
    struct Slot {
        uint64_t serial;
        Cache *cache;
    } slot[kSlots];
    unsigned next;
    uint64_t token;
    bool evicted; // a slot was given to another pool: caches of this thread may be in no slot
};
__attribute__((tls_model("initial-exec"))) thread_local ThreadSlots t_slots;

pthread_key_t g_thread_end;
pthread_once_t g_thread_end_once = PTHREAD_ONCE_INIT;

// Cache k of pool p (its lock held) goes to the next thread that comes.
void orphan(Pool *p, Cache *k)
{
    k->owner = 0;
    k->next_orphan = p->orphans;
    p->orphans = k;
}

// A thread that ends leaves its caches to the next thread that comes: the
// caches its slots name, and only when a slot was ever given to another
// pool, any other cache it owns.  The work is bounded by the pools, not
// by the caches, so that starting and ending n threads stays linear in n.
void thread_ends(void *)
{
    uint64_t token = t_slots.token;
    pthread_mutex_lock(&g_registry_lock);
    for (Pool *p = g_registry; p; p = p->reg_next) {
        Cache *named = nullptr;
        for (const ThreadSlots::Slot &s : t_slots.slot)
            if (s.serial == p->serial) {
                named = s.cache;
                break;
            }
        if (!named && !t_slots.evicted)
            continue;
        pthread_mutex_lock(&p->lock);
        if (named && named->owner == token)
            orphan(p, named);
        if (t_slots.evicted)
            for (Cache *k = p->caches; k; k = k->next)
                if (k->owner == token)
                    orphan(p, k);
        pthread_mutex_unlock(&p->lock);
    }
    pthread_mutex_unlock(&g_registry_lock);
}

void make_thread_end_key() { pthread_key_create(&g_thread_end, thread_ends); }

uint64_t thread_token()
{
    if (!t_slots.token) {
        t_slots.token = ++g_tokens;
        pthread_once(&g_thread_end_once, make_thread_end_key);
        pthread_setspecific(g_thread_end, &t_slots);
    }
    return t_slots.token;
}

// The calling thread's cache of a shared pool: its own, one a thread that
// ended left, or a new one.
Cache *attach(Pool *p)
{
    uint64_t token = thread_token();
    if (!p->registered.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&g_registry_lock);
        if (!p->registered.load(std::memory_order_relaxed)) {
            p->reg_next = g_registry;
            if (g_registry)
                g_registry->reg_prev = p;
            g_registry = p;
            p->registered.store(true, std::memory_order_release);
        }
        pthread_mutex_unlock(&g_registry_lock);
    }
    pthread_mutex_lock(&p->lock);
    // The thread's own cache can be in no slot only after an eviction.
    Cache *k = nullptr;
    if (t_slots.evicted)
        for (k = p->caches; k && k->owner != token; k = k->next) {
        }
    // Else one a thread that ended left.
    while (!k && p->orphans) {
        Cache *o = p->orphans;
        p->orphans = o->next_orphan;
        o->next_orphan = nullptr;
        if (o->owner == 0)
            k = o;
    }
    if (!k && (k = (Cache *)aligned_alloc(alignof(Cache), sizeof(Cache))) != nullptr) {
        new (k) Cache{};
        k->next = p->caches;
        p->caches = k;
    }
    if (k)
        k->owner = token;
    pthread_mutex_unlock(&p->lock);
    if (k) {
        ThreadSlots::Slot &s = t_slots.slot[t_slots.next++ % kSlots];
        if (s.serial != 0)
            t_slots.evicted = true;
        s.serial = p->serial;
        s.cache = k;
    }
    return k;
}

inline __attribute__((always_inline)) Cache *cache_of(Pool *p)
{
    if (p->one_thread)
        return &p->own;
    for (const ThreadSlots::Slot &s : t_slots.slot)
        if (s.serial == p->serial)
            return s.cache;
    return attach(p);
}

// ---- small blocks ----------------------------------------------------------

// A new chunk of at least need bytes for cache k's bump region.
bool refill(Pool *p, Cache *k, size_t need)
{
    lock(p);
    size_t want = p->next_chunk;
    if (want < kMaxChunk && want >= kDefaultChunk)
        p->next_chunk = want * 2;
    else if (want < kDefaultChunk)
        p->next_chunk = kDefaultChunk;
    unlock(p);
    if (want < need)
        want = need;
    Chunk *c = chunk_take(want);
    if (!c)
        return false;
    lock(p);
    c->next = p->chunks;
    p->chunks = c;
    unlock(p);
    k->bump = (char *)(c + 1);
    k->bump_end = k->bump + c->size;
    return true;
}

inline __attribute__((always_inline)) void *small_alloc(Pool *p, Cache *k, size_t size)
{
    int cls = class_of(size ? size : 1);
    size_t csize = class_size(cls);
    char *mem;
    if (FreeBlock *f = k->free_lists[cls]) {
        POOL_UNPOISON(f, sizeof(FreeBlock));
        k->free_lists[cls] = f->next;
        mem = (char *)f - sizeof(BlockHeader);
        POOL_UNPOISON(mem, sizeof(BlockHeader) + csize);
    } else {
        size_t need = sizeof(BlockHeader) + csize;
        if ((size_t)(k->bump_end - k->bump) < need && !refill(p, k, need))
            return nullptr;
        mem = k->bump;
        k->bump += need;
        // The bump region is written in order: its next lines are asked for
        // ahead (a prefetch never faults, also past the region's end).
        __builtin_prefetch(k->bump + 512, 1);
        POOL_UNPOISON(mem, need);
    }
    BlockHeader *h = (BlockHeader *)mem;
    *h = {size, (uint32_t)cls, kMagic};
    // Bytes between the size asked for and the class size stay poisoned.
    POOL_POISON((char *)(h + 1) + size, csize - size);
    k->live_blocks.add(1);
    k->live_bytes.add((int64_t)size);
    return h + 1;
}

void small_free(Cache *k, BlockHeader *h)
{
    void *block = h + 1;
    size_t csize = class_size((int)h->cls);
    POOL_UNPOISON(block, csize);
    FreeBlock *f = (FreeBlock *)block;
    f->next = k->free_lists[h->cls];
    k->free_lists[h->cls] = f;
    POOL_POISON(block, csize);
}

// ---- large blocks ----------------------------------------------------------

size_t page_round(size_t n)
{
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (n + page - 1) & ~(page - 1);
}

size_t mapped_length(size_t size) { return page_round(sizeof(BigHeader) + size); }

void link_big(Pool *p, BigHeader *b)
{
    b->prev = nullptr;
    b->next = p->big;
    if (p->big)
        p->big->prev = b;
    p->big = b;
}

void unlink_big(Pool *p, BigHeader *b)
{
    if (b->prev)
        b->prev->next = b->next;
    else
        p->big = b->next;
    if (b->next)
        b->next->prev = b->prev;
}

// A large block; *fresh says its memory is known to be zero.
void *big_alloc(Pool *p, Cache *k, size_t size, bool *fresh)
{
    if (size > SIZE_MAX / 2)
        return nullptr;
    BigHeader *b;
    uint32_t kind;
    if (size >= kMapMin) {
        void *m = mmap(nullptr, mapped_length(size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return nullptr;
        b = (BigHeader *)m;
        kind = kMapped;
        *fresh = true;
    } else {
        b = (BigHeader *)malloc(sizeof(BigHeader) + size);
        if (!b)
            return nullptr;
        kind = kBig;
        *fresh = false;
    }
    b->h = {size, kind, kMagic};
    lock(p);
    link_big(p, b);
    unlock(p);
    k->live_blocks.add(1);
    k->live_bytes.add((int64_t)size);
    return &b->h + 1;
}

BigHeader *big_of(BlockHeader *h) { return (BigHeader *)((char *)h - offsetof(BigHeader, h)); }

void big_release(BigHeader *b)
{
    if (b->h.cls == kMapped)
        munmap(b, mapped_length(b->h.size));
    else
        free(b);
}

void big_free(Pool *p, BlockHeader *h)
{
    BigHeader *b = big_of(h);
    lock(p);
    unlink_big(p, b);
    unlock(p);
    big_release(b);
}

// Grows or shrinks a mapped block to size bytes (still mapped) by remapping;
// the block's new address, or null when the system refuses.
void *big_remap(Pool *p, BlockHeader *h, size_t size)
{
    BigHeader *b = big_of(h);
    lock(p);
    void *m = mremap(b, mapped_length(h->size), mapped_length(size), MREMAP_MAYMOVE);
    if (m == MAP_FAILED) {
        unlock(p);
        return nullptr;
    }
    BigHeader *nb = (BigHeader *)m;
    if (nb->prev)
        nb->prev->next = nb;
    else
        p->big = nb;
    if (nb->next)
        nb->next->prev = nb;
    nb->h.size = size;
    unlock(p);
    return &nb->h + 1;
}

// ---- the pool operations ---------------------------------------------------

BlockHeader *header_of(void *block)
{
    BlockHeader *h = (BlockHeader *)block - 1;
    if (h->magic != kMagic)
        abort(); // not a block of a pool, or freed twice
    return h;
}

void *alloc_in(Pool *p, Cache *k, size_t size, bool *fresh)
{
    *fresh = false;
    if (size > kMaxSmall)
        return big_alloc(p, k, size, fresh);
    return small_alloc(p, k, size);
}

void free_in(Pool *p, Cache *k, BlockHeader *h)
{
    h->magic = 0;
    k->live_blocks.add(-1);
    k->live_bytes.add(-(int64_t)h->size);
    if (h->cls >= kMapped)
        big_free(p, h);
    else
        small_free(k, h);
}

// Zero-fills a small block 16 bytes at a time: cheaper than a call (or a
// string instruction) for the sizes of tree nodes.  Only the bytes asked
// for: the rest of the class may be poisoned.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void zero_small(void *block,
                                                                                  size_t size)
{
    typedef uint64_t Pair __attribute__((vector_size(16), aligned(16)));
    Pair *w = (Pair *)block;
    size_t pairs = size / 16;
    for (size_t i = 0; i < pairs; i++)
        w[i] = Pair{0, 0};
    size_t words = pairs * 2;
    if (size - words * 8 >= 8)
        ((uint64_t *)block)[words++] = 0;
    for (size_t i = words * 8; i < size; i++)
        ((char *)block)[i] = 0;
}

void *pool_alloc(QVPool *pool, size_t size, QVFlags flags)
{
    Pool *p = (Pool *)pool;
    Cache *k = cache_of(p);
    if (!k || hook_fails(p))
        return nullptr;
    if (size <= kMaxSmall) {
        void *block = small_alloc(p, k, size);
        if (block && (flags & QVM_ZERO)) {
            if (size <= 256)
                zero_small(block, size);
            else
                memset(block, 0, size);
        }
        return block;
    }
    bool fresh;
    void *block = big_alloc(p, k, size, &fresh);
    if (block && (flags & QVM_ZERO) && !fresh)
        memset(block, 0, size);
    return block;
}

void pool_free(QVPool *pool, void *block)
{
    if (!block)
        return;
    Pool *p = (Pool *)pool;
    BlockHeader *h = header_of(block);
    Cache *k = cache_of(p);
    if (!k) {
        // No memory for a cache of this thread's own: the block goes to the
        // pool's own cache, which a shared pool uses only here, under the lock.
        pthread_mutex_lock(&p->lock);
        bool big = h->cls >= kMapped;
        h->magic = 0;
        p->own.live_blocks.add(-1);
        p->own.live_bytes.add(-(int64_t)h->size);
        if (!big)
            small_free(&p->own, h);
        pthread_mutex_unlock(&p->lock);
        if (big)
            big_free(p, h);
        return;
    }
    free_in(p, k, h);
}

void *pool_realloc(QVPool *pool, void *block, size_t size, QVFlags flags)
{
    if (!block)
        return pool_alloc(pool, size, flags);
    Pool *p = (Pool *)pool;
    BlockHeader *h = header_of(block);
    Cache *k = cache_of(p);
    if (!k || hook_fails(p))
        return nullptr; // the block stays as it was
    size_t old = h->size;
    void *result;
    size_t zero_end = size; // growth past here is known to be zero already
    if (h->cls < kMapped && size <= class_size((int)h->cls) && size > 0) {
        // fits in place
        POOL_UNPOISON(block, class_size((int)h->cls));
        POOL_POISON((char *)block + size, class_size((int)h->cls) - size);
        h->size = size;
        result = block;
    } else if (h->cls == kMapped && size >= kMapMin) {
        // remapped: the pages past the old mapping come zero-filled
        size_t capacity = mapped_length(old) - sizeof(BigHeader);
        if ((result = big_remap(p, h, size)) == nullptr)
            return nullptr;
        zero_end = capacity < size ? capacity : size;
    } else {
        bool fresh;
        if ((result = alloc_in(p, k, size, &fresh)) == nullptr)
            return nullptr;
        memcpy(result, block, old < size ? old : size);
        free_in(p, k, h);
        if ((flags & QVM_ZERO) && size > old && !fresh)
            memset((char *)result + old, 0, size - old);
        return result;
    }
    k->live_bytes.add((int64_t)size - (int64_t)old);
    if ((flags & QVM_ZERO) && zero_end > old)
        memset((char *)result + old, 0, zero_end - old);
    return result;
}

void pool_destroy(QVPool *pool)
{
    if (!pool)
        return;
    Pool *p = (Pool *)pool;
    if (p->registered) {
        pthread_mutex_lock(&g_registry_lock);
        if (p->reg_prev)
            p->reg_prev->reg_next = p->reg_next;
        else
            g_registry = p->reg_next;
        if (p->reg_next)
            p->reg_next->reg_prev = p->reg_prev;
        pthread_mutex_unlock(&g_registry_lock);
    }
    for (Chunk *c = p->chunks; c;) {
        Chunk *next = c->next;
        chunk_give(c);
        c = next;
    }
    for (BigHeader *b = p->big; b;) {
        BigHeader *next = b->next;
        big_release(b);
        b = next;
    }
    for (Cache *k = p->caches; k;) {
        Cache *next = k->next;
        free(k);
        k = next;
    }
    pthread_mutex_destroy(&p->lock);
    p->~Pool();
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
    constexpr size_t bytes = (sizeof(Pool) + alignof(Pool) - 1) & ~(alignof(Pool) - 1);
    Pool *p = (Pool *)aligned_alloc(alignof(Pool), bytes);
    if (!p)
        return nullptr;
    new (p) Pool{};
    p->base.ops = &kPoolOps;
    pthread_mutex_init(&p->lock, nullptr);
    p->serial = ++g_serials;
    p->next_chunk = kDefaultChunk;
    if (parms && (parms->flags & QVPOOL_INITSIZE) && parms->initsize > 0)
        p->next_chunk = (parms->initsize + kAlign - 1) & ~(kAlign - 1);
    p->one_thread = parms && (parms->flags & QVPOOL_ONETHREAD);
    if (parms && parms->name)
        strncpy(p->name, parms->name, sizeof p->name - 1);
    p->fail_countdown = countdown;
    p->hooked.store(countdown != 0, std::memory_order_relaxed);
    return &p->base;
}

extern "C" void qvkPoolFailAfter(QVPool *pool, uint64_t n)
{
    Pool *p = (Pool *)pool;
    lock(p);
    p->fail_countdown = n;
    p->failing = false;
    p->hooked.store(n != 0, std::memory_order_relaxed);
    unlock(p);
}

extern "C" void qvkPoolStats(QVPool *pool, uint64_t *blocks, uint64_t *bytes)
{
    Pool *p = (Pool *)pool;
    lock(p);
    int64_t nb = p->own.live_blocks.get(), nbytes = p->own.live_bytes.get();
    for (Cache *k = p->caches; k; k = k->next) {
        nb += k->live_blocks.get();
        nbytes += k->live_bytes.get();
    }
    unlock(p);
    if (blocks)
        *blocks = (uint64_t)nb;
    if (bytes)
        *bytes = (uint64_t)nbytes;
}

extern "C" void qvkPoolFootprint(QVPool *pool, uint64_t *bytes)
{
    Pool *p = (Pool *)pool;
    uint64_t n = 0;
    lock(p);
    for (Chunk *c = p->chunks; c; c = c->next)
        n += sizeof(Chunk) + c->size;
    for (BigHeader *b = p->big; b; b = b->next)
        n += b->h.cls == kMapped ? mapped_length(b->h.size) : sizeof(BigHeader) + b->h.size;
    unlock(p);
    *bytes = n;
}
