// Case converters of CHAR text: a byte table for single-byte encodings, built
// once through ICU; UTF-8 and QVChar text character by character.
#include "nls/nls.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstring>
#include <new>

namespace {

// A converter is created for one encoding and changes text in place, so a character whose other
// case needs a different number of bytes is left as it is. For single-byte encodings, creation
// fills the two tables and conversion is then one lookup per byte. UTF-32 and UTF-8 text is
// decoded, mapped through ICU and written back. Both directions share convert, which picks the
// method by encoding id.
struct CaseConv {
    // Must stay first: convert and destroy cast the base pointer back to CaseConv.
    QVNlsCaseConv base;
    const QVKEncoding *encoding;
    unsigned char lower[256], upper[256]; // single-byte encodings
};

// The byte tables: each byte's character, mapped, and encoded again when
// its case form is one byte of the encoding too.
bool build_tables(CaseConv *cc) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(cc->encoding->converter, &err);
    if (U_FAILURE(err)) return false;
    // With the stop callbacks an unmappable byte or character is an error instead of a substitute,
    // which would otherwise end up in the tables.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    for (int b = 0; b < 256; b++) {
        // Each byte starts out mapping to itself, so every skipped case below leaves it unchanged.
        cc->lower[b] = cc->upper[b] = (unsigned char)b;
        char in = char(b);
        UChar u[4];
        // ICU functions do nothing when passed an earlier failure, so the code is reset before
        // each conversion.
        err = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(cnv, u, 4, &in, 1, &err);
        if (U_FAILURE(err) || n != 1) continue;
        for (int up = 0; up < 2; up++) {
            UChar32 m = up ? u_toupper(u[0]) : u_tolower(u[0]);
            if (m == u[0] || m > 0xffff) continue;
            UChar mu = UChar(m);
            char out[8];
            err = U_ZERO_ERROR;
            int32_t k = ucnv_fromUChars(cnv, out, sizeof out, &mu, 1, &err);
            // With a Latin-1 converter, byte 0xFF is U+00FF, whose uppercase U+0178 has no Latin-1
            // byte, so 0xFF keeps its own value.
            if (U_SUCCESS(err) && k == 1) (up ? cc->upper : cc->lower)[b] = (unsigned char)out[0];
        }
    }
    ucnv_close(cnv);
    return true;
}

// These are ICU's one-to-one mappings: U+00DF, whose full uppercase is two letters, stays
// unchanged.
UChar32 map(UChar32 c, bool upper) { return upper ? u_toupper(c) : u_tolower(c); }

QVStatus convert(QVNlsCaseConv *base, void *buf, size_t bytes, bool upper) {
    CaseConv *cc = reinterpret_cast<CaseConv *>(base);
    unsigned char *p = static_cast<unsigned char *>(buf);
    if (!p) return bytes ? QV_INVALID : QV_OK;
    switch (cc->encoding->cei) {
    case QVNLS_CEI_UTF32: {
        for (size_t i = 0; i + 4 <= bytes; i += 4) {
            uint32_t c;
            // memcpy lets the buffer be unaligned.
            memcpy(&c, p + i, 4);
            if (c > 0x10ffff) return QVNLS_MALFORMED;
            c = uint32_t(map(UChar32(c), upper));
            memcpy(p + i, &c, 4);
        }
        // Whole characters are converted before leftover bytes are reported, so text may already
        // have changed when QVNLS_MALFORMED is returned.
        return bytes % 4 ? QVNLS_MALFORMED : QV_OK;
    }
    case QVNLS_CEI_UTF8: {
        int32_t i = 0, n = int32_t(bytes);
        while (i < n) {
            int32_t start = i;
            UChar32 c;
            U8_NEXT(p, i, n, c);
            if (c < 0) return QVNLS_MALFORMED;
            UChar32 m = map(c, upper);
            if (U8_LENGTH(m) == i - start) {
                int32_t j = start;
                U8_APPEND_UNSAFE(p, j, m);
            }
        }
        return QV_OK;
    }
    default: {
        const unsigned char *table = upper ? cc->upper : cc->lower;
        for (size_t i = 0; i < bytes; i++) p[i] = table[p[i]];
        return QV_OK;
    }
    }
}

QVStatus to_lower(QVNlsCaseConv *cc, void *buf, size_t bytes) { return convert(cc, buf, bytes, false); }
QVStatus to_upper(QVNlsCaseConv *cc, void *buf, size_t bytes) { return convert(cc, buf, bytes, true); }
void destroy(QVNlsCaseConv *cc) { delete reinterpret_cast<CaseConv *>(cc); }

const QVNlsCaseConvOps kOps = {to_lower, to_upper, destroy};

} // namespace

QVNlsCaseConv *qvk_nlsCaseConvCreate(QVNlsCei cei) {
    const QVKEncoding *e = qvk_nlsEncoding(cei);
    if (!e) return nullptr;
    CaseConv *cc = new (std::nothrow) CaseConv{{&kOps, cei}, e, {}, {}};
    if (!cc) return nullptr;
    // Without its tables a single-byte converter cannot work, so a failure here frees it and gives
    // the caller null.
    if (e->width == 1 && !build_tables(cc)) {
        delete cc;
        return nullptr;
    }
    return &cc->base;
}
