// The tree-pass driver: the passes in their fixed order, the program dumped
// around each.
#include "sema/passes/passes.h"

#include "sema/fold/fold.h"

extern "C" {

VexaStageDump qved_hlirStageDump = nullptr;
VexaTreePass qved_hlirExtraPass = nullptr;

namespace {

void dump(comp *c, const char *stage)
{
    if (qved_hlirStageDump)
        qved_hlirStageDump(c, stage);
}

} // namespace

Stmt *qved_HLIR(Stmt *list, comp *c)
{
    dump(c, "HLIR-init");
    list = qved_Normalize(list, c);
    dump(c, "HLIR-1-norm");
    list = qved_ConsFold(list, c);
    dump(c, "HLIR-2-fold");
    if (qved_hlirExtraPass)
        list = qved_hlirExtraPass(list, c);
    list = qved_MarkNeverNull(list, c);
    dump(c, "HLIR-4-notnull");
    dump(c, "HLIR-final");
    return list;
}

} // extern "C"
