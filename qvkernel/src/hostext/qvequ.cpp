// The queue extension "qvequ": (kind, item) pairs over the kernel's own
// bounded queues, each pair in a small cell of its own.
#include <pthread.h>
#include <stdlib.h>

#include "qvkernel/containers/qvequ.h"
#include "containers/qveaa_array.h"
#include "kernel.h"
#include "registry.h"

namespace {

struct Cell {
    uint32_t kind;
    void *item;
};

// The queue ends when every declared writer has closed it: a writer that
// names itself (0 to writers - 1) closes once however often it asks; any
// writer (-1) closes the next writer still open.
struct Queue {
    QVEQUQueue base;
    QVQueue *inner;
    pthread_mutex_t lock;
    int32_t writers;
    int32_t open;
    bool *closed;       // by writer
};

int32_t timeoutOf(int32_t wait) { return wait ? QVWAIT_INFINITE : 0; }

QVStatus put(QVEQUQueue *self, uint32_t kind, void *item, int32_t wait)
{
    Queue *q = reinterpret_cast<Queue *>(self);
    Cell *c = static_cast<Cell *>(malloc(sizeof(Cell)));
    if (c == nullptr)
        return QV_NOMEM;
    c->kind = kind;
    c->item = item;
    QVStatus st = q->inner->ops->Put(q->inner, c, timeoutOf(wait));
    if (st != QV_OK)
        free(c);
    return st;
}

QVStatus get(QVEQUQueue *self, uint32_t *kind, void **item, int32_t wait)
{
    Queue *q = reinterpret_cast<Queue *>(self);
    void *got = nullptr;
    QVStatus st = q->inner->ops->Get(q->inner, &got, timeoutOf(wait));
    if (st != QV_OK)
        return st;
    Cell *c = static_cast<Cell *>(got);
    if (kind != nullptr)
        *kind = c->kind;
    if (item != nullptr)
        *item = c->item;
    free(c);
    return QV_OK;
}

QVStatus close(QVEQUQueue *self, int32_t writer)
{
    Queue *q = reinterpret_cast<Queue *>(self);
    pthread_mutex_lock(&q->lock);
    QVStatus st = QV_OK;
    if (q->open == 0) {
        st = QV_CLOSED;
    } else if (writer >= q->writers || writer < QVEQU_ANY_WRITER) {
        st = QV_INVALID;
    } else {
        int32_t w = writer;
        if (w == QVEQU_ANY_WRITER)
            for (w = 0; w < q->writers && q->closed[w]; w++) {
            }
        if (!q->closed[w]) {
            q->closed[w] = true;
            q->open--;
            // The last close may let a reader end and destroy the queue: it
            // is the last thing this call does with it.
            pthread_mutex_unlock(&q->lock);
            return q->inner->ops->Close(q->inner);
        }
    }
    pthread_mutex_unlock(&q->lock);
    return st;
}

void destroy(QVEQUQueue *self)
{
    Queue *q = reinterpret_cast<Queue *>(self);
    if (q == nullptr)
        return;
    // Take what is left without waiting; the cells are ours, the items not.
    void *got = nullptr;
    while (q->inner->ops->Get(q->inner, &got, 0) == QV_OK)
        free(got);
    q->inner->ops->Destroy(q->inner);
    pthread_mutex_destroy(&q->lock);
    free(q->closed);
    free(q);
}

const QVEQUQueueOps kQueueOps = {put, get, close, destroy};

QVEQUQueue *create(QVEQUFactory *, const QVEQUParms *parms, QVJournal *, const char *name)
{
    int32_t writers = parms != nullptr && parms->writers > 0 ? (int32_t)parms->writers : 1;
    int32_t depth = parms != nullptr && parms->depth > 0 ? (int32_t)parms->depth : 1;
    Queue *q = static_cast<Queue *>(calloc(1, sizeof(Queue)));
    if (q == nullptr)
        return nullptr;
    q->closed = static_cast<bool *>(calloc(size_t(writers), sizeof(bool)));
    q->inner = q->closed ? qvk_QueueCreate(writers, depth, QVQUEUE_FIFO, name) : nullptr;
    if (q->inner == nullptr) {
        free(q->closed);
        free(q);
        return nullptr;
    }
    pthread_mutex_init(&q->lock, nullptr);
    q->writers = q->open = writers;
    q->base.ops = &kQueueOps;
    return &q->base;
}

const QVEQUFactoryOps kFactoryOps = {create};
QVEQUFactory gFactory = {&kFactoryOps};

void *qvequInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEQU_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvequExtension = {QVEQU_EXT_NAME, QVEQU_MAJOR, QVEQU_MINOR, QVEQU_REVISION,
                                         qvequInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvequExtension)
