// The buffer extension "qvesqlb": buffer sets and their generators of row
// blocks.  Each block is one allocation of its own, so that it can be given
// back on any thread and outlive its generator.
#include <stdlib.h>

#include "qvkernel/tables/qvesqlb.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

// Hands out one static factory whose sets create generators, which in turn allocate row blocks;
// each object is driven through a constant table of operations. A generator fixes record length
// and capacity when it is created, and every block gets copies of both along with its own Release.
// Sets and generators keep no link to each other, so freeing a set leaves its generators usable.
void releaseBlock(QVESQLBBlock *b) { free(b); }

// The row data follows the block header, aligned for any value.
constexpr size_t kHeader = (sizeof(QVESQLBBlock) + 15) & ~size_t(15);

// Shared end of both allocators: a null from calloc or malloc passes through as null. Only the
// header is reset here, so the row data stays zeroed for newBuffer and indeterminate for
// newRawBuffer.
QVESQLBBlock *blockAt(void *memory, QVESQLBGenerator *g)
{
    QVESQLBBlock *b = static_cast<QVESQLBBlock *>(memory);
    if (b == nullptr)
        return nullptr;
    *b = QVESQLBBlock{};
    b->Release = releaseBlock;
    b->capacity = g->capacity;
    b->recordLength = g->recordLength;
    b->data = reinterpret_cast<char *>(b) + kHeader;
    return b;
}

QVESQLBBlock *newBuffer(QVESQLBGenerator *g) { return blockAt(calloc(1, kHeader + g->capacity), g); }

QVESQLBBlock *newRawBuffer(QVESQLBGenerator *g) { return blockAt(malloc(kHeader + g->capacity), g); }

void destroyGenerator(QVESQLBGenerator *g) { free(g); }

const QVESQLBGeneratorOps kGeneratorOps = {newBuffer, destroyGenerator, newRawBuffer};

QVESQLBGenerator *createGeneratorOf(QVESQLBSet *, const char *, uint64_t recordLength, uint64_t blockBytes,
                                    QVJournal *)
{
    if (recordLength == 0)
        return nullptr;
    if (blockBytes == 0)
        blockBytes = QVESQLB_BLOCK_BYTES;
    QVESQLBGenerator *g = static_cast<QVESQLBGenerator *>(calloc(1, sizeof(QVESQLBGenerator)));
    if (g == nullptr)
        return nullptr;
    g->ops = &kGeneratorOps;
    g->recordLength = recordLength;
    // The capacity holds whole records only: 300-byte records in a 1000-byte block give 1000 / 300
    // * 300 = 900. A record as long as the block or longer gets a capacity of exactly one record,
    // so it is never zero.
    g->capacity = recordLength >= blockBytes ? recordLength : blockBytes / recordLength * recordLength;
    return g;
}

QVESQLBGenerator *createGenerator(QVESQLBSet *s, const char *name, uint64_t recordLength, QVJournal *jnl)
{
    return createGeneratorOf(s, name, recordLength, QVESQLB_BLOCK_BYTES, jnl);
}

void destroySet(QVESQLBSet *s) { free(s); }

const QVESQLBSetOps kSetOps = {createGenerator, destroySet, createGeneratorOf};

QVESQLBSet *createSet(QVESQLBFactory *, const char *)
{
    QVESQLBSet *s = static_cast<QVESQLBSet *>(calloc(1, sizeof(QVESQLBSet)));
    if (s != nullptr)
        s->ops = &kSetOps;
    return s;
}

const QVESQLBFactoryOps kFactoryOps = {createSet};
QVESQLBFactory gFactory = {&kFactoryOps};

void *qvesqlbInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVESQLB_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvesqlbExtension = {QVESQLB_EXT_NAME, QVESQLB_MAJOR, QVESQLB_MINOR,
                                           QVESQLB_REVISION, qvesqlbInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvesqlbExtension)
