// The encodings the NLS object knows: every encoding id the system uses,
// mapped to its ICU converter, in this one table.
#include "nls/nls.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

namespace {

#if U_IS_BIG_ENDIAN
constexpr const char *kUtf32Native = "UTF-32BE";
#else
constexpr const char *kUtf32Native = "UTF-32LE";
#endif

const QVKEncoding kEncodings[] = {
    // cei                converter            width maxbytes blank ascii flags
    {QVNLS_CEI_UTF8, "UTF-8", 0, 4, 0x20, 1, QVNLS_ENC_UNICODE},
    {QVNLS_CEI_UTF32, nullptr, 4, 4, 0x20, 0, QVNLS_ENC_UNICODE},
    {QVNLS_CEI_LATIN1, "ISO-8859-1", 1, 1, 0x20, 1, 0},
    {QVNLS_CEI_WLATIN1, "windows-1252", 1, 1, 0x20, 1, 0},
    {QVNLS_CEI_ASCII, "US-ASCII", 1, 1, 0x20, 1, 0},
    {QVNLS_CEI_EBCDIC, "ibm-37_P100-1995", 1, 1, 0x40, 0, 0},
};

struct PropsTable {
    QVNlsEncProps props[sizeof kEncodings / sizeof kEncodings[0]];
    PropsTable() {
        for (size_t i = 0; i < sizeof kEncodings / sizeof kEncodings[0]; i++) {
            const QVKEncoding &e = kEncodings[i];
            QVNlsEncProps &p = props[i];
            p = QVNlsEncProps{};
            p.cei = e.cei;
            p.flags = e.flags;
            p.maxbytes = e.maxbytes;
            p.blank = e.blank;
            p.blanklen = e.cei == QVNLS_CEI_UTF32 ? 4 : 1;
            p.width = e.width;
            p.name = e.converter ? e.converter : kUtf32Native;
        }
    }
};

static_assert(offsetof(QVNlsEncProps, blank) == 12, "blank byte at offset 12");
static_assert(offsetof(QVNlsEncProps, width) == 20, "width byte at offset 20");

int index_of(QVNlsCei cei) {
    for (size_t i = 0; i < sizeof kEncodings / sizeof kEncodings[0]; i++)
        if (kEncodings[i].cei == cei) return int(i);
    return -1;
}

} // namespace

const QVKEncoding *qvk_nlsEncoding(QVNlsCei cei) {
    int i = index_of(cei);
    return i < 0 ? nullptr : &kEncodings[i];
}

const QVNlsEncProps *qvk_nlsEncodingProps(QVNlsCei cei) {
    int i = index_of(cei);
    static const PropsTable table;
    return i < 0 ? nullptr : &table.props[i];
}

// ICU compares converter names without case and punctuation ("utf8" is
// "UTF-8"); an alias ("latin1") is matched through the aliases ICU lists
// for each converter of the table.
const QVKEncoding *qvk_nlsEncodingNamed(const char *name) {
    for (const QVKEncoding &e : kEncodings) {
        const char *own = e.converter ? e.converter : kUtf32Native;
        if (ucnv_compareNames(name, own) == 0) return &e;
    }
    for (const QVKEncoding &e : kEncodings) {
        if (!e.converter) continue;
        UErrorCode err = U_ZERO_ERROR;
        uint16_t n = ucnv_countAliases(e.converter, &err);
        for (uint16_t i = 0; U_SUCCESS(err) && i < n; i++) {
            const char *alias = ucnv_getAlias(e.converter, i, &err);
            if (U_SUCCESS(err) && alias && ucnv_compareNames(name, alias) == 0) return &e;
        }
    }
    return nullptr;
}
