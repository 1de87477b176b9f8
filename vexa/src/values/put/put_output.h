/*
 * put_output.h - where a finished PUT line goes: into the caller's target,
 * or to the PUT logger, the run's journal and an attached debugger.  C++ only.
 */
#ifndef VEXA_VALUES_PUT_OUTPUT_H
#define VEXA_VALUES_PUT_OUTPUT_H

#include "core/vexa_int.h"
#include "host/log/log.h"
#include "values/strings/string_runtime.h"

namespace vexa::put {

/* A varying NCHAR or CHAR string of the instance pool without a length
 * limit, for the line and its conversions; out of memory unwinds gcb. */
template <typename Desc> Desc poolString(VEXA_INT *vexa, VEXAC_EXEC *gcb, int cei, QVTSLEN curlen)
{
    Desc s{};
    s.curlen = curlen;
    s.maxlen = 0x7fffffff;
    s.pool = vexa->pool;
    s.cei = cei;
    s.vexa = vexa;
    s.gcb = gcb;
    return s;
}

/* Sends the line (a varying string from the instance pool, freed here) and
 * reports what failed: a strategy string left out (stringFailed), then a
 * journal that refused the line, which unwinds the block with status 2. */
void sendLine(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVLogger *logger, VEXAC_STRING *line,
              VEXAC_STRING *target, bool stringFailed);

} // namespace vexa::put

#endif
