/*
 * parm_flags.h - the bits of the instance's seven option bytes `parmFlags`,
 * each named by its byte (high byte) and bit (low byte), with the tests the
 * compiler uses.  The order is that of the option-name table.
 */
#ifndef VEXA_DRIVER_PARM_FLAGS_H
#define VEXA_DRIVER_PARM_FLAGS_H

#include "core/vexa_int.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_PF(byte, bit) (((byte) << 8) | (bit))
enum {
    VEXA_PF_ANSIMODE = VEXA_PF(0, 0x01), VEXA_PF_CDUMP = VEXA_PF(0, 0x04),
    VEXA_PF_CSOURCE = VEXA_PF(0, 0x08), VEXA_PF_ZQ_CODE = VEXA_PF(0, 0x40),
    VEXA_PF_FORCEDORVMODE = VEXA_PF(1, 0x01), VEXA_PF_INDBYALD = VEXA_PF(1, 0x08),
    VEXA_PF_IPOFF = VEXA_PF(1, 0x80), VEXA_PF_INDB2STAGE = VEXA_PF(1, 0x02),
    VEXA_PF_INDBSQL = VEXA_PF(1, 0x10), VEXA_PF_INDBTAB = VEXA_PF(1, 0x40),
    VEXA_PF_IPPAR = VEXA_PF(2, 0x01), VEXA_PF_IPPASSTHRU = VEXA_PF(2, 0x02), VEXA_PF_KEEPMODEL = VEXA_PF(2, 0x04),
    VEXA_PF_DROM = VEXA_PF(2, 0x08), VEXA_PF_LOADQVX = VEXA_PF(2, 0x20),
    VEXA_PF_NOPERSIST = VEXA_PF(3, 0x08), VEXA_PF_NOSTORE = VEXA_PF(3, 0x10),
    VEXA_PF_PACKAGE = VEXA_PF(3, 0x80), /* a package is being compiled */
    VEXA_PF_OPTFULL = VEXA_PF(3, 0x20), VEXA_PF_OPTNORM = VEXA_PF(3, 0x40),
    VEXA_PF_PARALLEL = VEXA_PF(4, 0x01), VEXA_PF_STANDALONE = VEXA_PF(4, 0x20),
    VEXA_PF_TABLE_NOMSG = VEXA_PF(5, 0x01), VEXA_PF_QVGDASM = VEXA_PF(5, 0x20), VEXA_PF_QVGMAC = VEXA_PF(5, 0x40),
    VEXA_PF_QVGOPT = VEXA_PF(5, 0x80),
    VEXA_PF_TRACE = VEXA_PF(6, 0x01), VEXA_PF_TYPEWARN = VEXA_PF(6, 0x02),
    VEXA_PF_XMLDUMP = VEXA_PF(6, 0x40), VEXA_PF_DBZ_IGNORE = VEXA_PF(6, 0x80),
    /* targets of a C source written for another build */
    VEXA_PF_DB2 = VEXA_PF(0, 0x10), VEXA_PF_INDB_NLS = VEXA_PF(1, 0x04), VEXA_PF_NEO = VEXA_PF(2, 0x80),
    VEXA_PF_NETEZZA = VEXA_PF(3, 0x01), VEXA_PF_PG = VEXA_PF(4, 0x02), VEXA_PF_WINDOWS = VEXA_PF(6, 0x20),
    VEXA_PF_TERA = VEXA_PF(5, 0x02), VEXA_PF_TERAMULTI = VEXA_PF(5, 0x04), VEXA_PF_TERATABLE = VEXA_PF(5, 0x08),
    VEXA_PF_RF = VEXA_PF(4, 0x08), /* database function names may pass their length limit */
    /* the targets of a score translation */
    VEXA_PF_ASTER = VEXA_PF(0, 0x02), VEXA_PF_EP = VEXA_PF(0, 0x80), VEXA_PF_MACRO = VEXA_PF(2, 0x40),
    VEXA_PF_PKGARGS = VEXA_PF(4, 0x04), VEXA_PF_SCTHR = VEXA_PF(4, 0x10), VEXA_PF_TEST = VEXA_PF(5, 0x10),
    VEXA_PF_EPTHREAD = VEXA_PF(6, 0x10), /* with EP: the score runs as a thread program */
    /* what the compile driver asks of a compile */
    VEXA_PF_PLODE_TO_C = VEXA_PF(0, 0x20), VEXA_PF_NOCOMP = VEXA_PF(3, 0x02),
    VEXA_PF_VALIDATE_ONLY = VEXA_PF(6, 0x08)
};

static inline int qved_pfTest(const VEXA_INT *vexa, unsigned flag)
{
    return vexa && (vexa->parmFlags[flag >> 8] & (flag & 0xffu)) != 0;
}
static inline void qved_pfSet(VEXA_INT *vexa, unsigned flag)
{
    vexa->parmFlags[flag >> 8] |= (uint8_t)(flag & 0xffu);
}
static inline void qved_pfClear(VEXA_INT *vexa, unsigned flag)
{
    vexa->parmFlags[flag >> 8] &= (uint8_t)~(flag & 0xffu);
}

#ifdef __cplusplus
}

/* The number of a flag's bit in the parameter block's flag word
 * (VEXA_PFB_*): the flags name the same bits. */
constexpr unsigned qved_pfBitNumber(unsigned flag)
{
    unsigned mask = flag & 0xffu, n = 0;
    while (mask > 1) {
        mask >>= 1;
        n++;
    }
    return (flag >> 8) * 8 + n;
}
#endif
#endif
