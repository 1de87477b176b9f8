/*
 * xml_dump.h - with XMLDUMP, the compiled program of one stage written as
 * XML-like text to a file, for a developer to read.
 */
#ifndef VEXA_DRIVER_XML_DUMP_H
#define VEXA_DRIVER_XML_DUMP_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

void vexaToXML(comp *c, const char *stage);

/* True when the symbol is named "_set" or "_merge", in any case: the
 * classes of the objects SET and MERGE statements make. */
int IsaInputClass(const Sym *s);

#ifdef __cplusplus
}
#endif
#endif
