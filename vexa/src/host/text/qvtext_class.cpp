// Character-class tests: the built-in Unicode range tables, or with a bound
// NLS object the ASCII class words and the NLS object's Unicode database.
#include "qvtext.h"
#include "qvtext_tables.h"

#include <cstring>

namespace {

// Class masks of the NLS class test.
constexpr uint32_t kAlpha = QVNLS_CL_LU | QVNLS_CL_LL | QVNLS_CL_LT | QVNLS_CL_LM | QVNLS_CL_LO;
constexpr uint32_t kPrint = 0x3ffe0fffu;
constexpr uint32_t kGraph = ~0x17e00u;
constexpr uint32_t kPunct = 0x3f80000u;
constexpr uint32_t kCntrl = 0x3c00u;

bool in_ranges(const QVCharRange *r, size_t n, QVChar c) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (c < r[mid].low)
            hi = mid;
        else if (c > r[mid].high)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

bool is_hex_letter(QVChar c) {
    return (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66) || (c >= 0xff21 && c <= 0xff26) ||
           (c >= 0xff41 && c <= 0xff46);
}

// The NLS object's Unicode database, loaded on first need and kept in the
// object; null when it cannot be loaded.
QVNlsUdb *udb_of(QVNls *nls) {
    QVNlsUdb *udb = nls->udb;
    if (!udb) {
        udb = static_cast<QVNlsUdb *>(nls->ops->ExtLoad(nls, QVNLS_UDB_NAME, strlen(QVNLS_UDB_NAME)));
        if (udb) nls->udb = udb;
    }
    return udb;
}

// With a bound NLS object: ASCII by its class word and everything else by
// the database.  False when there is no NLS object or the database cannot
// be loaded; the built-in ranges answer then.
bool nls_answer(QVChar c, uint32_t mask, int *answer) {
    QVNls *nls = qvtextNls();
    if (!nls) return false;
    if (c < 128) {
        *answer = (ansi_ccl[c] & mask) != 0;
        return true;
    }
    QVNlsUdb *udb = udb_of(nls);
    if (!udb) return false;
    *answer = udb->ops->ClassTest(nls, c, mask) != 0;
    return true;
}

int classify(QVChar c, uint32_t mask, const QVCharRange *ranges, size_t count) {
    int answer;
    return nls_answer(c, mask, &answer) ? answer : in_ranges(ranges, count, c);
}

} // namespace

extern "C" {

int qvnlsisdigit(QVChar c) { return classify(c, QVNLS_CL_ND, digitranges, digitranges_count); }
int qvnlsislower(QVChar c) { return classify(c, QVNLS_CL_LL, lowerranges, lowerranges_count); }
int qvnlsisupper(QVChar c) { return classify(c, QVNLS_CL_LU, upperranges, upperranges_count); }
int qvnlsisalpha(QVChar c) { return classify(c, kAlpha, alpharanges, alpharanges_count); }
int qvnlsisprint(QVChar c) { return classify(c, kPrint, printranges, printranges_count); }
int qvnlsisgraph(QVChar c) { return classify(c, kGraph, graphranges, graphranges_count); }
int qvnlsispunct(QVChar c) { return classify(c, kPunct, punctranges, punctranges_count); }
int qvnlsiscntrl(QVChar c) { return classify(c, kCntrl, controlranges, controlranges_count); }

int qvnlsisalnum(QVChar c) {
    int answer;
    if (nls_answer(c, kAlpha | QVNLS_CL_ND, &answer)) return answer;
    return in_ranges(alpharanges, alpharanges_count, c) || in_ranges(digitranges, digitranges_count, c);
}

int qvnlsisxdigit(QVChar c) {
    if (is_hex_letter(c)) return 1;
    return classify(c, QVNLS_CL_ND, xdigitranges, xdigitranges_count);
}

// The short space list is scanned in order up to the first range that starts
// above the code point, with or without an NLS object.
int qvnlsisspace(QVChar c) {
    for (size_t i = 0; i < spaceranges_count && spaceranges[i].low <= c; i++)
        if (c <= spaceranges[i].high) return 1;
    return 0;
}

} // extern "C"
