// The reader's methods that are not built yet: preparing the query texts
// and fetching rows.  Each says so and answers "not supported"
// (0x803fc004).  Prepare already lists the output columns by number, so
// that ColumnInfo, ColAttribute and BindArray can address them.
#include "pelto/pelto.h"

extern "C" {

QVStatus peltoPrepare(PELTO_INT *r)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(void)", "peltoPrepare");
    QVStatus st = peltoBuildOutputColumns(r);
    if (st == 0) {
        PELTO_LOG(l, 2, "peltoPrepare: the query texts are not available yet");
        st = PELTO_ST_NOTSUP;
    }
    peltoPostPrepareAPI(r);
    PELTO_RETURNS(l, "peltoPrepare", st);
    return st;
}

QVStatus peltoFetchAll(PELTO_INT *r, void *, void *, volatile int64_t *)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_LOG(l, 2, "peltoFetchAll: fetching rows is not available yet");
    return PELTO_ST_NOTSUP;
}

} // extern "C"
