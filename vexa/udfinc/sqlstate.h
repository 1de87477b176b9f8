/* sqlstate.h - nothing of it is used by generated functions; sqludf.h holds the interface. */
#ifndef SQLSTATE_H
#define SQLSTATE_H
#endif
