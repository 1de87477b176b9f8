// Result columns the program never observes.  The caller names them after
// its whole program is checked; the inputs' queries then stop selecting
// them, so the data source neither reads, sorts nor sends them.  Such a
// column keeps its number, its description and its place in the row: the
// binding leaves that place alone (a cleared row holds a null there), so
// nothing else in the row or the program moves.  Only a reader that reads
// each input with its own query leaves columns out; one that hands the
// whole statement to the data source, or reads a stream's fixed query,
// reads them all.
#include "pelto/pelto.h"

extern "C" {

static bool readsEachInput(PELTO_INT *r)
{
    return peltoIsaLocal(r) && !r->unifiedSet && r->parms.streamSource == nullptr;
}

// The places of the selected columns in the select lists.
static void numberSelected(PELTO_INT *r)
{
    int32_t k = 0;
    for (int32_t i = 1; i <= r->outColCount; i++) {
        PeltoCol *c = r->outCols[i];
        c->queryNumber = c->unread ? 0 : ++k;
    }
}

QVStatus peltoLeaveUnread(PELTO_INT *r, uint64_t number)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    if (r->outCols == nullptr || number == 0 || number > (uint64_t)r->outColCount)
        return PELTO_ST_BADARG;
    PeltoCol *c = r->outCols[number];
    // BY keys and the reader's flag columns are the reader's own.
    if (c == nullptr || c->colinfo.flav != PELTO_COLFLAV_DATA || !readsEachInput(r) || c->unread)
        return 0;
    c->unread = 1;
    r->unreadCount++;
    numberSelected(r);
    PELTO_LOG(l, 2, "column %d (%.*s) is not read", (int)number, (int)c->key.len, c->key.text);
    return 0;
}

QVStatus peltoColumnsChosen(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs()", "peltoColumnsChosen");
    if (r->unreadCount == 0)
        return 0;
    // A select list is never empty: the first column stays when none else does.
    if (r->unreadCount == r->outColCount && r->outCols[1] != nullptr) {
        r->outCols[1]->unread = 0;
        r->unreadCount--;
        numberSelected(r);
    }
    QVStatus st = peltoPrepareData(r);
    PELTO_RETURNS(l, "peltoColumnsChosen", st);
    return st;
}

uint32_t peltoQueryOrdinal(PELTO_INT *r, uint32_t number)
{
    if (r->unreadCount == 0 || r->outCols == nullptr || number == 0 || number > (uint32_t)r->outColCount)
        return number;
    return (uint32_t)r->outCols[number]->queryNumber;
}

} // extern "C"
