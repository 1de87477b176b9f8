// Resource trackers: the records of work in progress that a caller may
// cancel on demand (a table read on a reader thread), each with the
// function that cancels it.
#include "runtime/task.h"

#include <stdlib.h>

namespace {

// Keeps a locked list that pairs callers' records with flags, so that unfinished work can be
// cancelled in one sweep. Registering hands out the entry itself as the handle that removal
// expects, while updates search by record pointer. The tracker owns the entries but not the
// records, which must outlive their entries because the sweep reads them.
struct Entry {
    Entry *next;
    QVTrackRecord *rec;
    uint32_t flags;
};

struct Tracker {
    QVTracker base;
    pthread_mutex_t lock;
    Entry *entries;
};

// The caller must hold the lock. New entries go to the head, so a record registered twice yields
// its latest entry.
Entry *find(Tracker *t, const QVTrackRecord *rec)
{
    for (Entry *e = t->entries; e; e = e->next)
        if (e->rec == rec)
            return e;
    return nullptr;
}

void *tracker_register(QVTracker *self, QVTrackRecord *rec)
{
    Tracker *t = (Tracker *)self;
    Entry *e = rec ? (Entry *)calloc(1, sizeof(Entry)) : nullptr;
    if (!e)
        return nullptr;
    e->rec = rec;
    pthread_mutex_lock(&t->lock);
    e->next = t->entries;
    t->entries = e;
    pthread_mutex_unlock(&t->lock);
    return e;
}

void *tracker_update(QVTracker *self, uint32_t flags, QVTrackRecord *rec)
{
    Tracker *t = (Tracker *)self;
    pthread_mutex_lock(&t->lock);
    Entry *e = find(t, rec);
    // Flags are only added, never cleared; an unknown record returns null.
    if (e)
        e->flags |= flags;
    pthread_mutex_unlock(&t->lock);
    return e;
}

QVStatus tracker_remove(QVTracker *self, void *handle, uint32_t)
{
    Tracker *t = (Tracker *)self;
    pthread_mutex_lock(&t->lock);
    QVStatus st = QV_INVALID;
    // Walking the links rather than the entries lets the head be unlinked like any other. An
    // unknown or null handle matches nothing and gives QV_INVALID.
    for (Entry **at = &t->entries; *at; at = &(*at)->next)
        if (*at == handle) {
            Entry *e = *at;
            *at = e->next;
            free(e);
            st = QV_OK;
            break;
        }
    pthread_mutex_unlock(&t->lock);
    return st;
}

int32_t tracker_cancel_all(QVTracker *self)
{
    Tracker *t = (Tracker *)self;
    int32_t n = 0;
    pthread_mutex_lock(&t->lock);
    for (Entry *e = t->entries; e; e = e->next)
        if (!(e->flags & QVTRACK_DONE) && e->rec->cancel) {
            // Runs with the lock held, so the entry can't be removed meanwhile, and the cancel
            // function must not call back into this tracker.
            e->rec->cancel(e->rec);
            n++;
        }
    pthread_mutex_unlock(&t->lock);
    return n;
}

void tracker_destroy(QVTracker *self)
{
    Tracker *t = (Tracker *)self;
    if (!t)
        return;
    // Frees entries without cancelling their work or taking the lock, so no other call may still
    // be using the tracker.
    while (t->entries) {
        Entry *e = t->entries;
        t->entries = e->next;
        free(e);
    }
    pthread_mutex_destroy(&t->lock);
    free(t);
}

const QVTrackerOps kTrackerOps = {tracker_register, tracker_update, tracker_remove, tracker_cancel_all,
                                  tracker_destroy};

} // namespace

QVTracker *qvk_TrackerCreate(const char *)
{
    Tracker *t = (Tracker *)calloc(1, sizeof(Tracker));
    if (!t)
        return nullptr;
    t->base.ops = &kTrackerOps;
    pthread_mutex_init(&t->lock, nullptr);
    return &t->base;
}
