// Code generation and the output tables, or a test's stand-in for either.
#include "driver/compile/pass_stand_in.h"

#include "codegen/codegen.h"
#include "driver/output/output_tables.h"
#include "host/identifiers/identifiers_syms.h"

extern "C" {

VexaPassStandIn *qved_passStandIn = nullptr;

int32_t qved_generate(comp *c)
{
    if (qved_passStandIn && qved_passStandIn->code)
        return qved_passStandIn->code(c);
    qved_constTreeMemoBegin(c);
    int32_t st = qved_code(c);
    qved_constTreeMemoEnd(c);
    return st;
}

QVStatus qved_outdsStep(comp *c)
{
    if (qved_passStandIn && qved_passStandIn->outds)
        return qved_passStandIn->outds(c);
    return qved_outds(c);
}

} // extern "C"
