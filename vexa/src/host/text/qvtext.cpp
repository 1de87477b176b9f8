// Text primitives over QVChar text given as pointer and length: lengths,
// trimming, searching, comparing and editing.
#include "qvtext.h"

#include <cstdarg>
#include <cstring>

namespace {

// Takes in the no-break spaces U+00A0 and U+202F, but not tabs or line feeds.
bool is_space_separator(QVChar c) {
    return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
           c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Fills from up to but not including to; nothing happens when from is not below to.
void fill_blanks(QVChar *s, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; i++) s[i] = QVTEXT_BLANK;
}

} // namespace

extern "C" {

int64_t zwStrTLen(const QVChar *s) {
    if (!s) return 0;
    int64_t n = 0;
    while (s[n]) n++;
    return n;
}

int64_t zwStrLen(const char *s) { return s ? int64_t(strlen(s)) : 0; }

// A negative length gives 0 here; it does not ask for the text to be measured.
int64_t qvzstrp(const QVChar *s, int64_t len) {
    while (len > 0 && s[len - 1] == QVTEXT_BLANK) len--;
    return len < 0 ? 0 : len;
}

int64_t qvzsStripBlanks(const QVChar *s, int64_t len, int mode) {
    if (mode == 0) return qvzstrp(s, len);
    while (len > 0) {
        QVChar c = s[len - 1];
        if (mode == 2 ? !is_space_separator(c) : !qvnlsisspace(c)) break;
        len--;
    }
    return len < 0 ? 0 : len;
}

int64_t qvzspos(const QVChar *s, int64_t len, QVChar ch) {
    if (!s || len < 1) return -1;
    for (int64_t i = 0; i < len; i++)
        if (s[i] == ch) return i;
    return -1;
}

// -1 means that the whole text consists of ch. An empty text gives 0 instead, so a caller testing
// for "all blank" has to handle emptiness first, as qvzsncmp does.
int64_t qvzsnot(const QVChar *s, int64_t len, QVChar ch) {
    if (!s || len <= 0) return 0;
    for (int64_t i = 0; i < len; i++)
        if (s[i] != ch) return i;
    return -1;
}

int64_t qvzsndx(const QVChar *s, int64_t len, const QVChar *pat, int64_t patlen) {
    // This test comes first, so an empty pattern is found at 0 only in a text that is not empty.
    if (!s || len <= 0) return -1;
    if (patlen <= 0) return 0;
    for (int64_t i = 0; i + patlen <= len; i++)
        if (s[i] == pat[0] && memcmp(s + i, pat, size_t(patlen) * sizeof(QVChar)) == 0) return i;
    return -1;
}

// Returns 1 for equal texts, the reverse of memcmp's sense.
int qvzsCompare(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen) {
    if (alen != blen) return 0;
    return alen <= 0 || memcmp(a, b, size_t(alen) * sizeof(QVChar)) == 0;
}

int qvzsCompareNorm(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen) {
    if (alen != blen) return 0;
    for (int64_t i = 0; i < alen; i++)
        if (a[i] != b[i] && qvtolower(a[i]) != qvtolower(b[i])) return 0;
    return 1;
}

// Differs from qvzsCompareNorm in folding with the built-in tables, so the result does not depend
// on a bound NLS object.
int qvzseqn(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen) {
    if (alen != blen) return 0;
    for (int64_t i = 0; i < alen; i++)
        if (a[i] != b[i] && qvtextLowerBuiltin(a[i]) != qvtextLowerBuiltin(b[i])) return 0;
    return 1;
}

// Gives 0 for equal, -1 or 1 when the texts differ only in case, and -2 or 2 for a real
// difference. "Abc" against "abc" gives -1, from the first case difference; "Abc" against "abd"
// gives -2, because the later letter outweighs it.
int qvzsncmp(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen) {
    if (alen < 0) alen = 0;
    if (blen < 0) blen = 0;
    int64_t common = alen < blen ? alen : blen;
    int remembered = 0;
    for (int64_t i = 0; i < common; i++) {
        if (a[i] == b[i]) continue;
        if (remembered == 0) remembered = int32_t(a[i]) < int32_t(b[i]) ? -1 : 1;
        QVChar la = qvtextLowerBuiltin(a[i]), lb = qvtextLowerBuiltin(b[i]);
        if (la != lb) return int32_t(la) < int32_t(lb) ? -2 : 2;
    }
    // Trailing blanks do not count. Any other character in the tail makes the longer text the
    // greater one, so "ab" against "ab x" gives -2.
    if (alen > common) return qvzsnot(a + common, alen - common, QVTEXT_BLANK) < 0 ? remembered : 2;
    if (blen > common) return qvzsnot(b + common, blen - common, QVTEXT_BLANK) < 0 ? remembered : -2;
    return remembered;
}

int64_t qvzscat(QVChar *target, int64_t tlen, QVChar sep, int count, ...) {
    bool terminate = tlen < 0;
    // A tlen of -11 leaves room for 10 characters and the terminator.
    int64_t room = terminate ? -tlen - 1 : tlen;
    int64_t placed = 0;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count && placed < room; i++) {
        const QVChar *text = va_arg(ap, const QVChar *);
        // Lengths are read as int64_t, so a caller passing a plain int has to cast it.
        int64_t len = va_arg(ap, int64_t);
        // The separator goes in even when the piece is empty: "a", "" and "b" with a comma give
        // "a,,b".
        if (i > 0 && sep != QVTEXT_NOSEP) {
            target[placed++] = sep;
            if (placed == room) break;
        }
        // What does not fit is cut: "abc" and "def" with a comma in a room of 5 give "abc,d".
        int64_t n = len < room - placed ? len : room - placed;
        if (n > 0 && text) {
            memcpy(target + placed, text, size_t(n) * sizeof(QVChar));
            placed += n;
        }
    }
    va_end(ap);
    if (terminate) {
        if (room >= 0) target[placed] = 0;
    } else {
        fill_blanks(target, placed, room);
    }
    return placed;
}

int64_t qvzsdel(QVChar *s, int64_t len, const QVChar *set, int64_t setlen) {
    bool terminated = len < 0;
    if (terminated) len = zwStrTLen(s);
    if (len == 0) return 0;
    if (setlen < 0) setlen = zwStrTLen(set);
    // Compacts in place; kept does not pass i, so no character is overwritten before it is read.
    // Deleting "-" from "a-b-c" with length 5 leaves "abc" and two blanks, and returns 3.
    int64_t kept = 0;
    for (int64_t i = 0; i < len; i++)
        if (setlen <= 0 || qvzspos(set, setlen, s[i]) < 0) s[kept++] = s[i];
    if (terminated)
        s[kept] = 0;
    else
        fill_blanks(s, kept, len);
    return kept;
}

void qvzsjls(QVChar *s, int64_t width, int code, int64_t *outlen, int64_t *outstart) {
    int64_t lead = 0;
    while (lead < width && s[lead] == QVTEXT_BLANK) lead++;
    if (width <= 0 || lead == width) {
        if (outlen) *outlen = 0;
        if (outstart) *outstart = 0;
        return;
    }
    int64_t last = width - 1;
    while (s[last] == QVTEXT_BLANK) last--;
    // For width 10 with "abc" at position 2, content is 3 and rest is 8. L shifts by -2, R by 5 to
    // position 7, and C by 8 - 7 = 1 to position 3, the odd blank going to the right.
    int64_t content = last - lead + 1, rest = width - lead, shift = 0;
    switch (code & 0xff) {
    case 'L': case 'l': shift = -lead; break;
    case 'R': case 'r': shift = rest - content; break;
    case 'C': case 'c': shift = rest - ((width + content + 1) >> 1); break;
    default: break;
    }
    if (shift != 0) {
        // Old and new places can overlap, hence memmove; afterwards the positions the text has
        // left are blanked.
        memmove(s + lead + shift, s + lead, size_t(content) * sizeof(QVChar));
        if (shift > 0)
            fill_blanks(s, lead, lead + shift);
        else
            fill_blanks(s, lead + shift + content, lead + content);
    }
    if (outstart) *outstart = lead + shift;
    if (outlen) *outlen = content;
}

} // extern "C"
