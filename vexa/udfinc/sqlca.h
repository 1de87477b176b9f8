/* sqlca.h - nothing of it is used by generated functions; sqludf.h holds the interface. */
#ifndef SQLCA_H
#define SQLCA_H
#endif
