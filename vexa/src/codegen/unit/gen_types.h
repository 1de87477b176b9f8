/*
 * gen_types.h - the type families the unit writers decide by, and the C
 * struct type of a string descriptor.
 */
#ifndef VEXA_CODEGEN_GEN_TYPES_H
#define VEXA_CODEGEN_GEN_TYPES_H

#include "core/sym.h"
#include "host/names/names.h"
#include "sema/symtab.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TinyInt to Double (decimals included), Date, Time, TimeStamp. */
static inline int qved_cgIsScalar(uint32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}
/* TinyInt to BigInt; Dec and Num; Date, Time and TimeStamp. */
static inline int qved_cgIsInteger(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt; }
/* TinyInt to BigInt, Real and Double: numbers held, passed and returned by
 * value. */
static inline int qved_cgIsPlainNumber(uint32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt) || t == VEXA_TypeReal || t == VEXA_TypeDouble;
}
static inline int qved_cgIsDecimal(uint32_t t) { return t == VEXA_TypeDec || t == VEXA_TypeNum; }
/* A decimal value of the source's declared precision and scale moves into a
 * target of declared precision unchanged: the target has room for the
 * source's fraction digits and for its integer digits.  Otherwise the move
 * rounds and checks the value. */
static inline int qved_cgDecimalFitsDeclared(const Sym *source, const Sym *target)
{
    return source->length != 0 && source->scale <= target->scale &&
           source->length - source->scale <= target->length - target->scale;
}
static inline int qved_cgIsDateTime(uint32_t t)
{
    return t == VEXA_TypeDate || t == VEXA_TypeTime || t == VEXA_TypeTimeStamp;
}
/* A time declared with fewer than nine fraction digits keeps only those:
 * what an assignment stores has its fraction (in nanoseconds) cut to a
 * multiple of this unit, so that PUT shows the value the variable holds and
 * every database is given the same value; 0 for any other symbol. */
static inline uint32_t qved_cgTimeFractionUnit(const Sym *s)
{
    int32_t digits = qved_symTimePrecision(s);
    uint32_t unit = 1;
    for (int32_t i = digits; i < 9; i++)
        unit *= 10;
    return digits >= 0 && digits < 9 ? unit : 0;
}
/* Values passed by address: decimals, dates, times and timestamps. */
static inline int qved_cgIsByAddress(uint32_t t)
{
    return t == VEXA_TypeDec || t == VEXA_TypeNum || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}
/* The string family with its varying forms folded in. */
static inline uint32_t qved_cgStringBase(uint32_t t)
{
    switch (t) {
    case VEXA_TypeCharStringVar: return VEXA_TypeCharString;
    case VEXA_TypeStringVar: return VEXA_TypeString;
    case VEXA_TypeBinaryVar: return VEXA_TypeBinary;
    default: return t;
    }
}
static inline int qved_cgIsString(uint32_t t)
{
    t = qved_cgStringBase(t);
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeString ||
           t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary;
}
static inline int qved_cgIsBinary(uint32_t t)
{
    t = qved_cgStringBase(t);
    return t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary;
}
static inline int qved_cgIsStrategy(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeYALDBinary;
}
/* "YALDString", "struct VEXAC_CHARSTRING" or "struct VEXAC_STRING". */
static inline const char *qved_cgDescriptorType(uint32_t t)
{
    t = qved_cgStringBase(t);
    if (qved_cgIsStrategy(t)) return "YALDString";
    return t == VEXA_TypeString ? "struct VEXAC_STRING" : "struct VEXAC_CHARSTRING";
}

/* Bytes of one descriptor (the shared layouts fix them). */
static inline long long qved_cgDescriptorSize(uint32_t t)
{
    t = qved_cgStringBase(t);
    if (qved_cgIsStrategy(t)) return 104;
    return t == VEXA_TypeString ? 64 : 72;
}

/* A method of more parameters than this takes them in one argument block:
 * a struct of the parameters' C arguments that the caller fills and passes
 * by address, so that no call has more arguments than a C compiler takes
 * (each parameter takes up to four).  The struct's first member is the
 * parameter count. */
#define VEXAC_ARGBLOCK_PARMS 48
static inline int qved_cgArgBlock(uint32_t nparms) { return nparms > VEXAC_ARGBLOCK_PARMS; }

#ifdef __cplusplus
}
#endif
#endif
