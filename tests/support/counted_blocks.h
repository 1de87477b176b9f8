// The kernel's row blocks and queues as the reader tests and the reader
// benchmark hand them to the reader: a block generator over a generator of
// the kernel's "qvesqlb" extension that counts the blocks it hands out and
// gets back (and can make them hold fewer rows, so that a few rows span
// several blocks; its raw blocks come filled with 0xa5), and queues of the
// kernel's "qvequ" extension.
#pragma once

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

#include <atomic>
#include <cstdint>

namespace peltotest {

class CountedGenerator {
  public:
    // Blocks for rows of recordLength bytes, each holding rowsPerBlock rows
    // (0: as many as the kernel's blocks hold).
    explicit CountedGenerator(uint64_t recordLength, uint32_t rowsPerBlock = 0);
    ~CountedGenerator();
    CountedGenerator(const CountedGenerator &) = delete;
    CountedGenerator &operator=(const CountedGenerator &) = delete;

    // What the reader is given; null when the kernel made no generator.
    QVESQLBGenerator *get() { return kernel_ != nullptr ? &self_.base : nullptr; }
    int64_t made() const { return made_.load(); }
    int64_t released() const { return released_.load(); }

  private:
    static QVESQLBBlock *newBuffer(QVESQLBGenerator *g);
    static QVESQLBBlock *newRawBuffer(QVESQLBGenerator *g);
    static QVESQLBBlock *lend(QVESQLBGenerator *g, bool raw);
    static void destroy(QVESQLBGenerator *g);
    static void release(QVESQLBBlock *b);
    static const QVESQLBGeneratorOps kOps;

    // The generator the reader sees, first in a record that leads back here.
    struct Self {
        QVESQLBGenerator base;
        CountedGenerator *owner;
    } self_{};
    QVESQLBGenerator *kernel_ = nullptr;
    std::atomic<int64_t> made_{0}, released_{0};
};

// A queue of the kernel's with one writer, one reader and room for depth
// items; null when the kernel made none.
QVEQUQueue *kernelQueue(uint32_t depth);

} // namespace peltotest
