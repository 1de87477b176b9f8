/*
 * zolt.h - the runtime header of Netezza's C++ file: the converter from
 * 16-bit text to UTF-8 (the file declares it with C linkage itself).
 */
#ifndef ZOLT_H
#define ZOLT_H
#include <stddef.h>
#endif
