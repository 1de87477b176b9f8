// Names of flag bits and the texts that spell a flag word bit by bit.
#include "host/names/names.h"

namespace {

// Spells flag words as text in two ways. Statement, expression, symbol and array flags are
// integers: decodeFlags walks their set bits and asks a BitName table for each name, with hex for
// a bit that has none. The option flags come as byte arrays, where nameBytes takes the name from
// the position of byte and bit and leaves out bits without one. Both write into the caller's
// buffer through safeqvcharcat, which stops at the end given, and return that buffer terminated.
inline const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

// The bit is 64 bits wide because symbol flags go beyond bit 31.
struct BitName {
    uint64_t bit;
    const char32_t *name;
};

// Compares for equality and does not test a mask, so the argument has to be exactly one bit: 0 or
// a combination such as 3 finds nothing.
template <size_t N>
const QVChar *lookup(const BitName (&table)[N], uint64_t bit) {
    for (const BitName &b : table)
        if (b.bit == bit) return Q(b.name);
    // Null tells decodeFlags to write the bit in hex.
    return nullptr;
}

// Bits 4, 8 and 16 have no entry, so flags 5 decode to " VISITED 0x00000004".
constexpr BitName kStmtFlags[] = {{1, U"VISITED"},    {2, U"MARKED"},      {32, U"TRACE"},
                                  {64, U"DEBUG"},     {128, U"GENERATED"}, {256, U"SUBSET_IF"},
                                  {512, U"NOCODE"},   {1024, U"DOWRAP"}};

// Bits 4 and 8 have no entry and come out in hex.
constexpr BitName kExprFlags[] = {
    {1, U"VISITED"},        {2, U"MARKED"},        {16, U"INDSET"},      {32, U"USETEMP"},
    {64, U"TEMPVALID"},     {128, U"NAME"},        {256, U"TEMP"},       {512, U"NOCONVERT"},
    {1024, U"INDPARM"},     {2048, U"CONVERT"},    {4096, U"FMT_COLON"}, {8192, U"FMT_DELIM"},
    {16384, U"FMT_BINOUT"}, {32768, U"FMTIND"},    {0x10000, U"NOSEMI"}, {0x20000, U"ARRAY"},
    {0x40000, U"NOTNULL"},  {0x80000, U"RES_UNK"}};

// VARYING (512) and NATIONAL (0x800000000) are the bits that names.h defines as VEXA_SYMF_VARYING
// and VEXA_SYMF_NATIONAL; keep them in step. Bit 0x40000 has no entry.
constexpr BitName kSymFlags[] = {
    {1, U"DECLARED"},           {2, U"INBOUND"},          {4, U"IMPLDEF"},
    {8, U"GLOBAL"},             {16, U"DROP"},            {32, U"KEEP"},
    {64, U"LVAL"},              {128, U"REFD"},           {256, U"ESA"},
    {512, U"VARYING"},          {1024, U"CONS"},          {2048, U"SETOFFSET"},
    {4096, U"PACKAGE"},         {8192, U"NATIVEBIND"},    {16384, U"BOUND"},
    {32768, U"TIMEPREC"},       {0x10000, U"DROP"},       {0x20000, U"RETIND"},
    {0x80000, U"IDENTITY"},     {0x100000, U"RETAIN"},    {0x200000, U"IRETAIN"},
    {0x400000, U"STRRES"},      {0x800000, U"INPARM"},    {0x1000000, U"OUTPARM"},
    {0x2000000, U"CHARSET"},    {0x4000000, U"INEQ"},     {0x8000000, U"BYREF"},
    {0x10000000, U"RETPTR"},    {0x20000000, U"VARINFO"}, {0x40000000, U"BIND"},
    {0x80000000, U"METHRET"},   {0x100000000, U"ALLORV"}, {0x200000000, U"CIDSLENDIF"},
    {0x400000000, U"UNUSEDMULTI"}, {0x800000000, U"NATIONAL"}};

// Any bit from 16 upwards is spelled in hex.
constexpr BitName kArrFlags[] = {{1, U"ALIAS"}, {2, U"NOBNDS"}, {4, U"DIMBNDS"}, {8, U"EXPANDED"}};

// Names of the option bytes, eight per byte, lowest bit first; each begins
// with the blank that separates it from the one before.
constexpr const char32_t *kParmFlagNames[7][8] = {
    {U" ANSIMODE", U" ASTER", U" CDUMP", U" CSOURCE", U" DB2", U" PLODE_TO_C", U" ZQ_CODE", U" EP"},
    {U" FORCEDORVMODE", U" INDB2STAGE", U" INDB_NLS", U" INDBYALD", U" INDBSQL",
     U" INDBWINDOWING", U" INDBTAB", U" IPOFF"},
    {U" IPPAR", U" IPPASSTHRU", U" KEEPMODEL", U" DROM", U" DROM_SETUP", U" LOADQVX", U" MACRO",
     U" NEO"},
    {U" NETEZZA", U" NOCOMP", U" NONATIVEBIND", U" NOPERSIST", U" NOSTORE", U" OPTFULL",
     U" OPTNORM", U" PACKAGE"},
    {U" PARALLEL", U" PG", U" PKGARGS", U" RF", U" SCTHR", U" STANDALONE", U" STRICT", U" SWI"},
    {U" TABLE_NOMSG", U" TERA", U" TERAMULTI", U" TERATABLE", U" TEST", U" QVGDASM", U" QVGMAC",
     U" QVGOPT"},
    {U" TRACE", U" TYPEWARN", U" USERFORMATS", U" VALIDATE_ONLY", nullptr, U" WINDOWS",
     U" XMLDUMP", U" DBZ_IGNORE"}};

// Laid out like kParmFlagNames, so the position is the meaning: an entry inserted or removed
// shifts the names after it. A second byte of 0x09 has bits 0 and 3 set and gives " INTERR
// NATIVEBIND". The null slots keep the last row at eight.
constexpr const char32_t *kCompFlagNames[4][8] = {
    {U" ALLOW_INOUT", U" DATAERR", U" DROP", U" YALD_SOURCE", U" GLOBALDEC", U" GRETAIN",
     U" HAVE_STRING", U" HTBL_FIXED"},
    {U" INTERR", U" JUSTECHO", U" KEEP", U" NATIVEBIND", U" NOCODEGEN", U" NOFLAGS",
     U" NOLINEBREAK", U" NONDETERM"},
    {U" NOSYNERR", U" ONELEVELNM", U" OUTPUTSTMT", U" PARSE_KEEP", U" PRINTIND", U" PUNK_OPT",
     U" RETAIN", U" SEMERR"},
    {U" STRARR_INIT", U" SYNERR", U" TUDF_FOUND", U" UDF_WRAPPER", U" UFMT", nullptr, nullptr,
     nullptr}};

// Appends " name" (or the bit in hex when it has none) for every set bit.
template <typename NameFn>
QVChar *decodeFlags(QVChar *buf, size_t cap, uint64_t flags, NameFn nameOf) {
    QVChar *pos = buf;
    // As pos never passes end, the final NUL always fits. This needs a cap of at least 1, since 0
    // would wrap.
    QVChar *end = buf + cap - 1;  // room for the NUL
    // Stops after the highest set bit. The test for 0 is needed when bit 63 is set: the shift then
    // drops the bit, and 0 <= flags would hold forever.
    for (uint64_t b = 1; b != 0 && b <= flags; b <<= 1) {
        if (!(flags & b)) continue;
        const QVChar *name = nameOf(b);
        // Large enough for "0x", the 16 digits of a 64-bit value and the NUL. It lives until the
        // end of this pass, which is as long as name points to it.
        QVChar hex[20];
        if (name == nullptr) {
            // "0x%08llx": at least eight hexadecimal digits.
            char digits[17];
            int n = 0;
            // Collects the digits lowest first, and the loop below reverses them. The test on n
            // pads with zeros to eight: 0x40000 becomes 0x00040000, while a bit above 31 takes
            // more digits.
            for (uint64_t v = b; v != 0 || n < 8; v >>= 4) digits[n++] = "0123456789abcdef"[v & 15];
            size_t h = 0;
            hex[h++] = '0';
            hex[h++] = 'x';
            while (n > 0) hex[h++] = static_cast<QVChar>(digits[--n]);
            hex[h] = 0;
            name = hex;
        }
        // A full buffer cuts the text without a mark. With cap 10 and statement flags 3 the result
        // is " VISITED " with a trailing blank, as no room is left for MARKED.
        if (pos < end) *pos++ = ' ';
        pos = safeqvcharcat(pos, end, name);
    }
    *pos = 0;
    return buf;
}

// The number of bytes read follows from the names table, not from an argument, so bytes must point
// to at least NBYTES of them.
template <size_t NBYTES>
QVChar *nameBytes(QVChar *buf, size_t cap, const uint8_t *bytes,
                  const char32_t *const (&names)[NBYTES][8]) {
    QVChar *pos = buf;
    // No room is kept for the NUL here, unlike in decodeFlags; a full buffer is handled after the
    // loop. cap must be at least 1.
    QVChar *end = buf + cap;
    for (size_t i = 0; i < NBYTES; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if ((bytes[i] & (1u << bit)) && names[i][bit] != nullptr)
                pos = safeqvcharcat(pos, end, Q(names[i][bit]));
    // Also true when the text fills the buffer exactly, because the NUL then has no place.
    if (pos >= end) {
        // Cut: the three QVChars before the last become "..." and the last NUL.
        if (cap >= 4) end[-4] = end[-3] = end[-2] = '.';
        end[-1] = 0;
    } else {
        *pos = 0;
    }
    return buf;
}

}  // namespace

extern "C" {

// The 32-bit argument widens to the 64 bits of the table without changing its value.
const QVChar *nameStmtFlagBit(uint32_t bit) { return lookup(kStmtFlags, bit); }
const QVChar *nameExprFlagBit(uint32_t bit) { return lookup(kExprFlags, bit); }
const QVChar *nameSymFlagBit(uint64_t bit) { return lookup(kSymFlags, bit); }
const QVChar *nameArrFlagBit(uint32_t bit) { return lookup(kArrFlags, bit); }

// Writes no NUL and returns the new write position, so calls can be chained and the caller
// terminates the text at the end. With pos equal to end it writes nothing.
QVChar *safeqvcharcat(QVChar *pos, QVChar *end, const QVChar *text) {
    while (pos < end && *text != 0) *pos++ = *text++;
    return pos;
}

QVChar *decodeStmtFlags(QVChar *buf, size_t cap, uint32_t flags) {
    // The cast loses nothing, because the bits come from a 32-bit flag word.
    return decodeFlags(buf, cap, flags, [](uint64_t b) { return nameStmtFlagBit(static_cast<uint32_t>(b)); });
}
QVChar *decodeExprFlags(QVChar *buf, size_t cap, uint32_t flags) {
    return decodeFlags(buf, cap, flags, [](uint64_t b) { return nameExprFlagBit(static_cast<uint32_t>(b)); });
}
QVChar *decodeSymFlags(QVChar *buf, size_t cap, uint64_t flags) {
    // No cast here: symbol bits 32 to 35 have names and would be lost in 32 bits.
    return decodeFlags(buf, cap, flags, [](uint64_t b) { return nameSymFlagBit(b); });
}
QVChar *decodeArrFlags(QVChar *buf, size_t cap, uint32_t flags) {
    return decodeFlags(buf, cap, flags, [](uint64_t b) { return nameArrFlagBit(static_cast<uint32_t>(b)); });
}

// Reads seven bytes, one for each row of the table.
QVChar *nameParmFlagBits(QVChar *buf, size_t cap, const uint8_t *bytes7) {
    return nameBytes(buf, cap, bytes7, kParmFlagNames);
}
// Reads four bytes; otherwise the same path as nameParmFlagBits.
QVChar *nameVEXACFlagBits(QVChar *buf, size_t cap, const uint8_t *bytes4) {
    return nameBytes(buf, cap, bytes4, kCompFlagNames);
}

}  // extern "C"
