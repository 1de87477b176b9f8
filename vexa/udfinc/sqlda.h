/* sqlda.h - nothing of it is used by generated functions; sqludf.h holds the interface. */
#ifndef SQLDA_H
#define SQLDA_H
#endif
