// In-process stand-ins of the host extensions the reader loads (ordered
// sets, queues, the mover factory's registration) and of vexa's block
// generator, for the reader tests and the reader benchmark.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "pelto/pelto_hostext.h"

namespace peltotest {

// Registers the stand-ins of qveavl and qvequ and the kernel's movers as
// qvevp, for each one the kernel does not offer.
void ensureHostExtensions();

// A bounded blocking queue of (kind, item) pairs.
struct TestQueue {
    PeltoQueue base;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::pair<uint32_t, void *>> items;
    uint32_t depth = 1;
    int writersLeft = 1;
    bool closedByWriter = false; // a writer closed it
};
TestQueue *tq(PeltoQueue *q);
void *testQueueFactory();
PeltoQueue *testQueueCreate(uint32_t depth);

// A block generator of blocks of a fixed capacity, counting them.
struct TestGenerator {
    PeltoBlockGenerator base;
    std::atomic<int64_t> made{0}, released{0};
};
struct TestBlock {
    PeltoBlock base;
    TestGenerator *gen;
};
void testGeneratorInit(TestGenerator *g, uint64_t recordLength, uint64_t capacity);

} // namespace peltotest
