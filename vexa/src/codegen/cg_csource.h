/*
 * cg_csource.h - whether the unit being written is C source for an outside
 * build (no runtime bindings, no module): the generators choose their
 * forms by it.
 */
#ifndef VEXA_CODEGEN_CG_CSOURCE_H
#define VEXA_CODEGEN_CG_CSOURCE_H

#include "core/comp.h"
#include "core/parm_flags.h"

static inline bool qved_cgCSource(const comp *c) { return qved_pfTest(c->vexa, VEXA_PF_CSOURCE) != 0; }

#endif
