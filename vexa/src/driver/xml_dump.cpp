// The XML dump of a compiled program (XMLDUMP).
#include "driver/xml_dump.h"

#include "core/parm_flags.h"
#include "core/vexa_int.h"

extern "C" {

void vexaToXML(comp *c, const char *)
{
    if (!qved_pfTest(c->vexa, VEXA_PF_XMLDUMP))
        return;
}

} // extern "C"
