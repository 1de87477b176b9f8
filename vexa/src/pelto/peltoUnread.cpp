// Result columns the program never observes.  The caller names them after
// its whole program is checked; the inputs' queries then select a typed
// null in their place, so the data source neither reads, sorts nor sends
// their values, and the binding leaves them out, so the fetch stores
// nothing for them.  Such a column keeps its number, its description and
// its place in the row, so nothing else in the row, the program or the
// data source's messages moves.  Only a reader that reads each input with its own query leaves
// columns out; one that hands the whole statement to the data source, or
// reads a stream's fixed query, reads them all.
//
// The FIRST. and LAST. flags are the reader's own work: a reader that
// reads each input with its own query selects a typed null in their places
// too and writes both flags into every row it builds.
#include "pelto/pelto.h"

extern "C" {

static bool readsEachInput(PELTO_INT *r)
{
    return peltoIsaLocal(r) && !r->unifiedSet && r->parms.streamSource == nullptr;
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
    PELTO_LOG(l, 2, "column %d (%.*s) is not read", (int)number, (int)c->key.len, c->key.text);
    return 0;
}

int peltoNotFetched(PELTO_INT *r, const PeltoCol *c)
{
    if (c->unread)
        return 1;
    const int32_t flav = c->colinfo.flav;
    return (flav == PELTO_COLFLAV_FIRST || flav == PELTO_COLFLAV_LAST) && readsEachInput(r);
}

QVStatus peltoColumnsChosen(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PRIVATE);
    PELTO_ENTER(l, "%hs()", "peltoColumnsChosen");
    QVStatus st = r->unreadCount > 0 && readsEachInput(r) ? peltoPrepareData(r) : 0;
    PELTO_RETURNS(l, "peltoColumnsChosen", st);
    return st;
}

} // extern "C"
