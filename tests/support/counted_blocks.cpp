#include "counted_blocks.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "test_extensions.h"

namespace peltotest {

namespace {

QVESQLBSet *bufferSet()
{
    static yaldtest::LoadedExtension ext(QVESQLB_EXT_NAME);
    static QVESQLBSet *set = [] {
        auto *f = static_cast<QVESQLBFactory *>(ext.interface(QVESQLB_INTERFACE));
        return f != nullptr ? f->ops->CreateSet(f, "pelto test buffer set") : nullptr;
    }();
    return set;
}

QVEQUFactory *queueFactory()
{
    static yaldtest::LoadedExtension ext(QVEQU_EXT_NAME);
    static auto *f = static_cast<QVEQUFactory *>(ext.interface(QVEQU_INTERFACE));
    return f;
}

// Blocks handed out and not given back yet: the kernel's release entry of
// each and the counter of its generator.  Blocks come back on any thread.
struct Lent {
    void (*release)(QVESQLBBlock *);
    std::atomic<int64_t> *released;
};
std::mutex gLentMu;
std::unordered_map<QVESQLBBlock *, Lent> gLent;

} // namespace

const QVESQLBGeneratorOps CountedGenerator::kOps = {newBuffer, destroy, newRawBuffer};

CountedGenerator::CountedGenerator(uint64_t recordLength, uint32_t rowsPerBlock)
{
    QVESQLBSet *set = bufferSet();
    if (set != nullptr)
        kernel_ = set->ops->CreateGenerator(set, "pelto test bufgen", recordLength, nullptr);
    self_.owner = this;
    self_.base.ops = &kOps;
    self_.base.recordLength = recordLength;
    if (kernel_ != nullptr) {
        self_.base.capacity = kernel_->capacity;
        if (rowsPerBlock > 0 && rowsPerBlock * recordLength < kernel_->capacity)
            self_.base.capacity = rowsPerBlock * recordLength;
    }
}

CountedGenerator::~CountedGenerator()
{
    // Blocks outlive their generator: those still out are no longer counted.
    {
        std::lock_guard<std::mutex> lk(gLentMu);
        for (auto &entry : gLent)
            if (entry.second.released == &released_)
                entry.second.released = nullptr;
    }
    if (kernel_ != nullptr)
        kernel_->ops->Destroy(kernel_);
}

QVESQLBBlock *CountedGenerator::newBuffer(QVESQLBGenerator *g) { return lend(g, false); }

// A raw block comes filled with a byte no row holds by chance, so that a
// filler that leaves bytes of a row unwritten shows it.
QVESQLBBlock *CountedGenerator::newRawBuffer(QVESQLBGenerator *g) { return lend(g, true); }

QVESQLBBlock *CountedGenerator::lend(QVESQLBGenerator *g, bool raw)
{
    CountedGenerator *self = reinterpret_cast<Self *>(g)->owner;
    QVESQLBBlock *b = raw ? self->kernel_->ops->NewRawBuffer(self->kernel_) : self->kernel_->ops->NewBuffer(self->kernel_);
    if (b != nullptr && raw)
        std::memset(b->data, 0xa5, b->capacity);
    if (b == nullptr)
        return nullptr;
    // The kernel's block, announcing no more room than asked for.
    b->capacity = g->capacity;
    {
        std::lock_guard<std::mutex> lk(gLentMu);
        gLent[b] = Lent{b->Release, &self->released_};
    }
    b->Release = release;
    self->made_++;
    return b;
}

void CountedGenerator::destroy(QVESQLBGenerator *) {}

void CountedGenerator::release(QVESQLBBlock *b)
{
    Lent lent;
    {
        std::lock_guard<std::mutex> lk(gLentMu);
        auto it = gLent.find(b);
        if (it == gLent.end())
            return; // not one of ours, or given back twice: counted as not given back
        lent = it->second;
        gLent.erase(it);
    }
    if (lent.released != nullptr)
        (*lent.released)++;
    lent.release(b);
}

QVEQUQueue *kernelQueue(uint32_t depth)
{
    QVEQUFactory *f = queueFactory();
    if (f == nullptr)
        return nullptr;
    QVEQUParms p{};
    p.writers = 1;
    p.depth = depth;
    p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | QVEQU_KIND_ONE_READER;
    return f->ops->Create(f, &p, nullptr, "pelto test queue");
}

} // namespace peltotest
