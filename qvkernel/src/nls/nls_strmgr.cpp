// String managers of the NLS object: the blank and length rules of one
// encoding over byte buffers.
#include "nls/nls.h"

#include <cstring>
#include <new>

namespace {

struct StringMgr {
    // Must stay the first member: the operations receive a pointer to base and cast it back to
    // StringMgr.
    QVNlsStringMgr base;
    const QVKEncoding *encoding;
};

const QVKEncoding *enc(QVNlsStringMgr *sm) { return reinterpret_cast<StringMgr *>(sm)->encoding; }
bool utf32(QVNlsStringMgr *sm) { return enc(sm)->cei == QVNLS_CEI_UTF32; }

const QVChar kBlank32 = 0x20;

// Reads a whole unit at p, 4 bytes for UTF-32; memcmp lets p be unaligned.
bool blank_at(QVNlsStringMgr *sm, const unsigned char *p) {
    return utf32(sm) ? memcmp(p, &kBlank32, 4) == 0 : *p == enc(sm)->blank;
}

void sm_destroy(QVNlsStringMgr *sm) { delete reinterpret_cast<StringMgr *>(sm); }

QVStatus sm_blankpad(QVNlsStringMgr *sm, void *buf, size_t bytes, QVFlags) {
    unsigned char *p = static_cast<unsigned char *>(buf);
    size_t i = 0;
    if (utf32(sm))
        for (; i + 4 <= bytes; i += 4) memcpy(p + i, &kBlank32, 4);
    // For UTF-32 this fills only the 0 to 3 bytes left over: of 10 bytes, 8 become two blanks and
    // 2 are filled here. For other encodings i is still 0 and it fills everything.
    memset(p + i, enc(sm)->blank, bytes - i);
    return QV_OK;
}

size_t unit(QVNlsStringMgr *sm) { return utf32(sm) ? 4 : 1; }

size_t sm_trimmed(QVNlsStringMgr *sm, const void *buf, size_t bytes, QVFlags) {
    const unsigned char *p = static_cast<const unsigned char *>(buf);
    size_t u = unit(sm);
    // A partial last unit is dropped first, so that the comparisons fall on character boundaries.
    bytes -= bytes % u;
    while (bytes >= u && blank_at(sm, p + bytes - u)) bytes -= u;
    return bytes;
}

// An empty buffer counts as blank.
int sm_isblank(QVNlsStringMgr *sm, const void *buf, size_t bytes, QVFlags flags) {
    return sm_trimmed(sm, buf, bytes, flags) == 0;
}

size_t sm_charbytes(QVNlsStringMgr *sm, const void *buf, size_t bytes, size_t nchars) {
    const QVKEncoding *e = enc(sm);
    // Dividing keeps a huge nchars from overflowing the product: for 12 bytes of UTF-32, 2
    // characters give 8 and 5 give 12.
    if (e->width) return nchars < bytes / e->width ? nchars * e->width : bytes;
    // UTF-8: count lead bytes.
    const unsigned char *p = static_cast<const unsigned char *>(buf);
    size_t i = 0, seen = 0;
    for (; i < bytes; i++) {
        if ((p[i] & 0xc0) != 0x80) {
            // Stopping at the next lead byte keeps the last character's continuation bytes: C3 A9
            // 41 with nchars 1 returns 2.
            if (seen == nchars) return i;
            seen++;
        }
    }
    return bytes;
}

const QVNlsStringMgrOps kOps = {sm_destroy, sm_blankpad, sm_isblank, sm_trimmed, sm_charbytes};

} // namespace

QVNlsStringMgr *qvk_nlsStringMgrCreate(QVNlsCei cei) {
    const QVKEncoding *e = qvk_nlsEncoding(cei);
    // Null means either an unknown encoding or no memory.
    if (!e) return nullptr;
    StringMgr *sm = new (std::nothrow) StringMgr{{&kOps, cei}, e};
    return sm ? &sm->base : nullptr;
}
