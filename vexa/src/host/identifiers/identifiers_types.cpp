// SQL type codes, user-facing type names, overflow messages and unique file
// names for generated artefacts.
#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/kernel_access.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Answers questions about SQL type codes from one constant table, searched by sqlType: the
// matching vexa type, whether it varies, the C type and the display size. An unknown code finds no
// row, and each accessor then returns its own neutral value. Type names take another path:
// typeNameCode picks a message code, renderJournal picks a journal, and qved_LoadTypeName renders
// the text or falls back to a number. The overflow messages are built on those names. uniqFileName
// stands apart and formats a file name from a time stamp, a middle part and the encoded table
// name.
struct SqlType {
    int32_t code;
    // Two or more SQL codes may map to one vexa type, as DOUBLE, FLOAT and FDNUM do, so the table
    // cannot be read backwards to a single code.
    int32_t vexaType;
    bool varying;
    // 0 marks a type without a C type here, such as the LONG character types; qved_qvts2CType
    // gives the same 0 for an unknown code.
    int32_t ctype;
    int32_t displayAdd;  // display size of a column of size n: n + add, 2n, or 0
    int32_t displayMul;
};

// display = n * mul + add; mul 0 means a display size of 0.
constexpr SqlType kSqlTypes[] = {
    {QVTS_CHAR, VEXA_TypeCharString, false, QVTS_C_CHAR, 0, 1},
    {QVTS_VARCHAR, VEXA_TypeCharStringVar, true, QVTS_C_CHAR, 0, 1},
    {QVTS_LONGVARCHAR, VEXA_TypeCharStringVar, true, 0, 0, 0},
    {QVTS_WCHAR, VEXA_TypeString, false, QVTS_C_QVCHAR, 0, 1},
    {QVTS_WVARCHAR, VEXA_TypeStringVar, true, QVTS_C_QVCHAR, 0, 1},
    {QVTS_WLONGVARCHAR, VEXA_TypeStringVar, true, 0, 0, 0},
    {QVTS_BINARY, VEXA_TypeBinary, false, QVTS_C_BINARY, 0, 2},
    {-12, VEXA_TypeBinary, false, 0, 0, 0},
    {QVTS_VARBINARY, VEXA_TypeBinaryVar, true, QVTS_C_BINARY, 0, 2},
    {QVTS_DOUBLE, VEXA_TypeDouble, false, QVTS_C_DOUBLE, 9, 1},
    {QVTS_FLOAT, VEXA_TypeDouble, false, 0, 0, 0},
    {QVTS_FDNUM, VEXA_TypeDouble, false, 0, 0, 0},
    {QVTS_REAL, VEXA_TypeReal, false, QVTS_C_FLOAT, 7, 1},
    {QVTS_DECIMAL, VEXA_TypeDec, false, QVTS_C_CHAR, 2, 1},
    {QVTS_NUMERIC, VEXA_TypeNum, false, QVTS_C_CHAR, 2, 1},
    {QVTS_INTEGER, VEXA_TypeInt, false, QVTS_C_SINTEGER, 1, 1},
    {QVTS_SMALLINT, VEXA_TypeSmallInt, false, QVTS_C_SSMALLINT, 1, 1},
    {QVTS_TINYINT, VEXA_TypeTinyInt, false, QVTS_C_STINYINT, 1, 1},
    {QVTS_BIGINT, VEXA_TypeBigInt, false, QVTS_C_SBIGINT, 1, 1},
    {QVTS_TYPE_DATE, VEXA_TypeDate, false, QVTS_C_TYPE_DATE, 0, 1},
    {QVTS_TYPE_TIME, VEXA_TypeTime, false, QVTS_C_TYPE_TIMESTAMP, 0, 1},
    {QVTS_TYPE_TIMESTAMP, VEXA_TypeTimeStamp, false, QVTS_C_TYPE_TIMESTAMP, 0, 1},
    {QVTS_TYPE_NULL, VEXA_TypeNone, false, 0, 0, 0},
    {QVTS_YALD_PACKAGE, VEXA_TypeObj, false, 0, 0, 0},
};

// The first matching row wins, so a code should stand in the table once. Callers must test for
// null.
const SqlType *sqlType(int32_t code) {
    for (const SqlType &t : kSqlTypes)
        if (t.code == code) return &t;
    return nullptr;
}

// Message code whose catalogue text names a type for users.
QVStatus typeNameCode(int32_t type) {
    // Some types share a text, for example VEXA_TypeYALDChar and VEXA_TypeCharString. The result 0
    // means no name and sends qved_LoadTypeName to its numeric fallback.
    switch (type) {
    case VEXA_TypeTinyInt: return 0x817ff07d;
    case VEXA_TypeSmallInt: return 0x817ff07a;
    case VEXA_TypeInt: return 0x817ff075;
    case VEXA_TypeBigInt: return 0x817ff06f;
    case VEXA_TypeDec: return 0x817ff073;
    case VEXA_TypeNum: return 0x817ff077;
    case VEXA_TypeReal: return 0x817ff079;
    case VEXA_TypeDouble: return 0x817ff074;
    case VEXA_TypeYALDChar:
    case VEXA_TypeCharString: return 0x817ff071;
    case VEXA_TypeCharStringVar: return 0x817ff07f;
    case VEXA_TypeString: return 0x817ff076;
    case VEXA_TypeStringVar: return 0x817ff078;
    case VEXA_TypeDate: return 0x817ff072;
    case VEXA_TypeTime: return 0x817ff07b;
    case VEXA_TypeTimeStamp: return 0x817ff07c;
    case VEXA_TypeYALDBinary:
    case VEXA_TypeBinary: return 0x817ff070;
    case VEXA_TypeBinaryVar: return 0x817ff07e;
    default: return 0;
    }
}

// Counted in QVChars, terminator included, not in bytes.
constexpr size_t kTypeNameCap = 64;

// The journal that renders catalogue texts: the instance's diagnostics
// journal, else the kernel's default journal.
QVJournal *renderJournal(VEXA_INT *vexa) {
    // The result may still be null, when neither the instance nor the kernel offers a journal; the
    // caller has to check.
    if (vexa != nullptr && vexa->diagJnl != nullptr) return vexa->diagJnl;
    QVHandle *h = Exported_QVHandle;
    return (h != nullptr && h->DefaultJournal != nullptr) ? h->DefaultJournal() : nullptr;
}

}  // namespace

extern "C" {

int32_t qved_defaultEncoding(VEXA_INT *vexa) { return vexa != nullptr ? vexa->cei : 29; }

// The instance is not used. VEXA_TypeNone comes back both for an unknown code and for
// QVTS_TYPE_NULL, so the result does not tell them apart.
int32_t qved_qvtsType2vexaType(VEXA_INT *, int32_t sqltype) {
    const SqlType *t = sqlType(sqltype);
    return t ? t->vexaType : VEXA_TypeNone;
}

int qved_qvtsTypeIsVarying(int32_t sqltype) {
    const SqlType *t = sqlType(sqltype);
    return t && t->varying;
}

int32_t qved_qvts2CType(int32_t sqltype) {
    const SqlType *t = sqlType(sqltype);
    return t ? t->ctype : 0;
}

// A DOUBLE of size 15 gives 15 * 1 + 9 = 24, a BINARY of size 8 gives 8 * 2 + 0 = 16. A multiplier
// of 0 is tested first, so the addend never counts alone.
int64_t qved_columnSizeToDisplaySize(int32_t sqltype, int64_t size) {
    const SqlType *t = sqlType(sqltype);
    if (t == nullptr || t->displayMul == 0) return 0;
    return size * t->displayMul + t->displayAdd;
}

// Returns the length only for a catalogue name. The fallback writes its text but returns 0, so a
// caller that accepts both must measure the buffer, as qvedOutputConvOverflow does.
int64_t qved_LoadTypeName(VEXA_INT *vexa, int32_t type, QVChar *buf, size_t cap) {
    QVStatus code = typeNameCode(type);
    QVJournal *j = renderJournal(vexa);
    if (code != 0 && j != nullptr) {
        size_t len = 0;
        // A length equal to cap would leave no place for the terminator, so such a name is dropped
        // and the fallback overwrites the buffer.
        if (qvlStatusToBuf(j, code, buf, cap, &len) == 0 && len < cap) {
            buf[len] = 0;
            return static_cast<int64_t>(len);
        }
    }
    // "#<code>" for types without a name.
    char tmp[24];
    // The longest result, "#-2147483648", takes 12 characters and a NUL, well inside the 24.
    int n = std::snprintf(tmp, sizeof tmp, "#%d", type);
    size_t i = 0;
    // Widens the ASCII digits one by one and stops a place early for the terminator: "#1234" with
    // cap 4 becomes "#12". With cap 0 nothing is written.
    for (; i + 1 < cap && i < static_cast<size_t>(n); ++i) buf[i] = static_cast<QVChar>(tmp[i]);
    if (cap > 0) buf[i] = 0;
    return 0;
}


// Picks one of four messages: with or without a line number, and with one type name or two. Each
// text follows its length, passed as int, so the argument order must match the message.
QVStatus qvedOutputConvOverflow(VEXA_INT *vexa, int32_t target, int32_t source, int64_t textlen,
                                const QVChar *text, int32_t line) {
    QVChar tname[kTypeNameCap], sname[kTypeNameCap];
    qved_LoadTypeName(vexa, target, tname, kTypeNameCap);
    int tlen = static_cast<int>(zwStrTLen(tname));
    int tl = static_cast<int>(textlen);
    // Equal types need one name only, so the source name is not loaded on this path.
    if (target == source) {
        if (line > 0) return qvedOutputErr(vexa, 0x817ff320u, line, tl, text, tlen, tname);
        return qvedOutputErr(vexa, 0x817ff321u, tl, text, tlen, tname);
    }
    qved_LoadTypeName(vexa, source, sname, kTypeNameCap);
    int slen = static_cast<int>(zwStrTLen(sname));
    if (line > 0)
        return qvedOutputErr(vexa, 0x817ff31eu, line, tl, text, slen, sname, tlen, tname);
    return qvedOutputErr(vexa, 0x817ff31fu, tl, text, slen, sname, tlen, tname);
}

// Passing the type as both target and source selects the messages with a single type name.
QVStatus qvedOutputTypeOverflow(VEXA_INT *vexa, int32_t type, int64_t textlen, const QVChar *text,
                                int32_t line) {
    return qvedOutputConvOverflow(vexa, type, type, textlen, text, line);
}

QVStatus uniqFileName(VEXA_INT *vexa, QVChar *out, size_t cap, size_t *outlen,
                      const QVString *table, const QVChar *middle, const QVChar *ext) {
    // The order is prefix, stamp, middle, encoded table name, extension. The encoded name is a
    // char string and needs %hs; the other texts are QVChar strings.
    static const QVChar kFormat[] = {'%', 's', '%', '0', '6', 'l', 'X', '-', '%', 's', '-',
                                     '%', 'h', 's', '.', '%', 's', 0};
    static const QVChar kEmpty[] = {0};
    static const QVChar kYald[] = {'y', 'a', 'l', 'd', 0};
    static const QVChar kC[] = {'c', 0};
    const QVChar *tname = nullptr;
    size_t tlen = 0;
    if (table != nullptr) {
        tname = table->text;
        tlen = static_cast<size_t>(table->length);
    }
    // The encoded table name is sized from the name's length.
    size_t need = tname ? VEXA_ENCODED_NAME_SIZE(tlen) : 6;
    char *encoded = static_cast<char *>(std::malloc(need));
    // Nothing has been written to out or outlen at this point.
    if (encoded == nullptr) return QV_NOMEM;
    // The fallback word "table" and its NUL fill exactly the 6 bytes reserved above.
    if (tname)
        qved_encodeFileNameForCompiler(encoded, tname, static_cast<int64_t>(tlen));
    else
        std::strcpy(encoded, "table");
    double start = vexa != nullptr ? vexa->startTime : 0;
    // Hundredths of a second, cut to the low 32 bits. The step through 64 bits matters because
    // converting a double too large for the target type is undefined. A start of 42949673 seconds
    // gives 4294967300, which wraps to 4 and prints as 000004.
    unsigned long stamp = static_cast<uint32_t>(static_cast<uint64_t>(start * 100));
    QVStatus rc = qvzFormatBuff(nullptr, kFormat, 0, out, cap, outlen, kEmpty, stamp,
                                middle ? middle : kYald, encoded, ext ? ext : kC);
    // The formatter has already copied the name into out; the buffer is released whether or not
    // formatting succeeded.
    std::free(encoded);
    return rc;
}

}  // extern "C"
