/*
 * put_output.h - where a finished PUT line goes: into the caller's target,
 * or to the PUT logger, the run's journal and an attached debugger.  C++ only.
 */
#ifndef VEXA_VALUES_PUT_OUTPUT_H
#define VEXA_VALUES_PUT_OUTPUT_H

#include "host/log/log.h"
#include "values/strings/string_runtime.h"

namespace vexa::put {

/* Sends the line (a varying string from the instance pool, freed here) and
 * reports what failed: a strategy string left out (stringFailed), then a
 * journal that refused the line, which unwinds the block with status 2. */
void sendLine(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVLogger *logger, VEXAC_STRING *line,
              VEXAC_STRING *target, bool stringFailed);

} // namespace vexa::put

#endif
