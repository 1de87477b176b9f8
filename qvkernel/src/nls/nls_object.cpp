// The NLS object: one per process, registered as the service "nls".
#include "nls/nls.h"
#include "registry.h"

#include <unicode/uchar.h>

#include <cstring>
#include <strings.h>

namespace {

// Lengths are compared first, so strncasecmp reads exactly len bytes and the name needs no
// terminating zero. Case is ignored; a null or other name gives null.
void *ext_load(QVNls *, const char *name, size_t len) {
    if (name && len == strlen(QVNLS_UDB_NAME) && strncasecmp(name, QVNLS_UDB_NAME, len) == 0) return qvk_nlsUdb();
    return nullptr;
}

// Values past 0x10ffff are not code points and come back unchanged. The mapping is one character
// to one, so a letter whose upper case is a longer string, such as U+00DF, stays as it is.
QVChar to_upper(QVNls *, QVChar c, int32_t) { return c > 0x10ffff ? c : QVChar(u_toupper(UChar32(c))); }
QVChar to_lower(QVNls *, QVChar c, int32_t) { return c > 0x10ffff ? c : QVChar(u_tolower(UChar32(c))); }

QVNlsLocale *locale_open(QVNls *, const char *name, size_t len) { return qvk_nlsLocaleOpen(name, len); }

// One object serves every known encoding, so success hands back nls itself; an unknown id sets
// *out to null.
QVStatus for_encoding(QVNls *nls, QVNlsCei cei, QVNls **out) {
    bool known = qvk_nlsEncoding(cei) != nullptr;
    if (out) *out = known ? nls : nullptr;
    return known ? QV_OK : QV_NOTFOUND;
}

QVStatus encoding_properties(QVNls *, QVNlsCei cei, const QVNlsEncProps **out) {
    const QVNlsEncProps *p = qvk_nlsEncodingProps(cei);
    if (out) *out = p;
    return p ? QV_OK : QV_NOTFOUND;
}

int needs_transcoding(QVNls *, QVNlsCei source, QVNlsCei target, QVFlags) {
    if (source == target || source == QVNLS_CEI_BINARY || target == QVNLS_CEI_BINARY) return 0;
    const QVKEncoding *t = qvk_nlsEncoding(target);
    // ASCII bytes are already valid in a target whose ascii field is set: ASCII to UTF-8 gives 0,
    // ASCII to EBCDIC gives 1. An unknown target also gives 1.
    return !(source == QVNLS_CEI_ASCII && t && t->ascii);
}

// The estimate rests on the length alone, not on the text: 10 Latin-1 bytes to UTF-8 give 10 * 4 =
// 40.
QVStatus byte_estimate(QVNls *, QVNlsCei source, const void *, size_t bytes, QVNlsCei target, size_t *estimate) {
    return qvk_nlsByteEstimate(source, bytes, target, estimate);
}

QVNlsTranscoder *transcoder_create(QVNls *, QVNlsCei source, QVNlsCei target, const QVNlsTcParms *, void *) {
    return qvk_nlsTranscoderCreate(source, target);
}

// Both directions return process-wide transcoders whose destroy call does nothing, whereas
// transcoder_create makes a new one that its caller must destroy.
QVNlsTranscoder *to_qvchar(QVNls *, QVNlsCei source) { return qvk_nlsSharedTranscoder(source, QVNLS_CEI_UTF32); }
QVNlsTranscoder *from_qvchar(QVNls *, QVNlsCei target) { return qvk_nlsSharedTranscoder(QVNLS_CEI_UTF32, target); }

QVNlsStringMgr *string_mgr_create(QVNls *, QVNlsCei cei, QVFlags) { return qvk_nlsStringMgrCreate(cei); }
QVNlsCaseConv *case_conv_create(QVNls *, QVNlsCei cei) { return qvk_nlsCaseConvCreate(cei); }

QVStatus like(QVNls *, const void *text, size_t textbytes, const void *pattern, size_t patbytes, int32_t, int32_t,
              int32_t, const void *escape, size_t escbytes, int32_t *match) {
    return qvk_nlsLike(text, textbytes, pattern, patbytes, escape, escbytes, match);
}

QVStatus encoding_by_name(QVNls *, const char *name, size_t len, QVNlsCei *out) {
    char buf[64];
    const QVKEncoding *e = nullptr;
    // The lookup needs a terminated string, so the name is copied, at most 63 bytes. A zero byte
    // inside is refused, since the lookup would stop there and match only the part before it.
    if (name && len > 0 && len < sizeof buf && !memchr(name, 0, len)) {
        memcpy(buf, name, len);
        buf[len] = 0;
        e = qvk_nlsEncodingNamed(buf);
    }
    if (out) *out = e ? e->cei : 0;
    return e ? QV_OK : QV_NOTFOUND;
}

const QVNlsOps kOps = {
    .ExtLoad = ext_load,
    .ToUpper = to_upper,
    .ToLower = to_lower,
    .LocaleOpen = locale_open,
    .ForEncoding = for_encoding,
    .EncodingProperties = encoding_properties,
    .NeedsTranscoding = needs_transcoding,
    .ByteEstimate = byte_estimate,
    .TranscoderCreate = transcoder_create,
    .ToQVChar = to_qvchar,
    .FromQVChar = from_qvchar,
    .StringMgrCreate = string_mgr_create,
    .CaseConvCreate = case_conv_create,
    .Like = like,
    .EncodingByName = encoding_by_name,
};

QVNls g_nls = {&kOps, nullptr};

} // namespace

QVK_REGISTER_SERVICE(QVNLS_SERVICE, &g_nls)
