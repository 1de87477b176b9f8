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

#ifdef __cplusplus
}
#endif
#endif
