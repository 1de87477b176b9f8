/*
 * gen_format_ref.cpp - a format as an operand: the address of its bound
 * format record, the unit's own array in a C source unit, otherwise the
 * run's per-thread format array of the static execution block.
 */
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "core/format_ref.h"
#include "core/parm_flags.h"
#include "host/host.h"

extern "C" void qved_genFormatRef(comp *c, Expr *e)
{
    const VEXAC_FORMAT *f = e ? e->u.fmt : nullptr;
    if (!f) return;
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) {
        GenByFormat(c, "&__fmtarr[%d]", int(f->number));
        return;
    }
    // Each thread has a row of as many entries as the instance binds formats.
    const htbl *formats = c->vexa->formatScope;
    int perThread = formats ? int(formats->nsyms) : 0;
    GenByFormat(c, "_gcb->static_gcb->fmtarr[__InThread][%R*%d + %d]", c->threadId, perThread, int(f->number));
}
