/*
 * comp_unwind.cpp - abandoning a compile: the jump to comp's recovery point.
 */
#include "host/host.h"
#include "core/comp.h"

extern "C" void qved_ljmp_comp(comp *c, QVStatus status)
{
    if (!c)
        qved_fatalUnwind("no compile context", status);
    qved_ljmp(&c->recovery, status);
}
