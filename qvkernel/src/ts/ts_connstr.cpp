/*
 * Parses connection strings in place, without copying, and masks secrets in text. tsConnStrValue
 * and tsConnStrOnlyKeys walk a string by calling nextPair until the index reaches n; each call
 * hands back one pair as offsets into the text. tsMaskSecrets does not use that parser: it looks
 * for key words at word starts and copies the other text through. No state is kept between calls.
 */
#include "ts/ts_connstr.h"

#include "ts/ts_text.h"

#include <cstring>

namespace {

bool isBlank(QVChar c) { return c == ' ' || c == '\t'; }

/* One "key=value" pair starting at i; returns the index after its ';'. */
struct Pair {
    int64_t key, keylen; // keylen 0: no '=' in the pair
    int64_t value, valuelen;
    int64_t rawvalue, rawend; // the value as written, braces included
};

// Needs i < n and returns an index past i, so the callers' loops end. "A = {x;y}}z};B=1" gives key
// "A" and value "x;y}}z": the value is a slice of s, so a doubled brace stays doubled. An empty
// key, as in "=x", also leaves keylen 0.
int64_t nextPair(const QVChar *s, int64_t n, int64_t i, Pair *p) {
    while (i < n && isBlank(s[i])) i++;
    p->key = i;
    int64_t eq = i;
    while (eq < n && s[eq] != '=' && s[eq] != ';') eq++;
    int64_t kend = eq;
    while (kend > p->key && isBlank(s[kend - 1])) kend--;
    if (eq >= n || s[eq] != '=') {
        // An empty pair, as between the semicolons of "a=1;;b=2", has valuelen 0, which tells it
        // from stray text.
        p->keylen = 0;
        p->value = p->rawvalue = i;
        p->valuelen = eq - i;
        p->rawend = eq;
        return eq < n ? eq + 1 : n;
    }
    p->keylen = kend - p->key;
    int64_t v = eq + 1;
    while (v < n && isBlank(s[v])) v++;
    p->rawvalue = v;
    if (v < n && s[v] == '{') {
        // Braced values may hold ';'; "}}" stands for one '}'.
        int64_t e = v + 1;
        while (e < n && !(s[e] == '}' && !(e + 1 < n && s[e + 1] == '}'))) e += (s[e] == '}') ? 2 : 1;
        p->value = v + 1;
        p->valuelen = (e < n ? e : n) - p->value;
        int64_t after = e < n ? e + 1 : n;
        while (after < n && s[after] != ';') after++;
        p->rawend = after;
        return after < n ? after + 1 : n;
    }
    int64_t e = v;
    while (e < n && s[e] != ';') e++;
    p->value = v;
    int64_t vend = e;
    while (vend > v && isBlank(s[vend - 1])) vend--;
    p->valuelen = vend - v;
    p->rawend = e;
    return e < n ? e + 1 : n;
}

} // namespace

// The first pair with the key wins. *value points into s and has no terminator; an empty value
// still returns true with *len 0, and on false neither output is written.
bool tsConnStrValue(const QVChar *s, int64_t n, const char *key, const QVChar **value, int64_t *len) {
    for (int64_t i = 0; i < n;) {
        Pair p;
        i = nextPair(s, n, i, &p);
        if (p.keylen && tsQVEqualsAscii(s + p.key, p.keylen, key)) {
            *value = s + p.value;
            *len = p.valuelen;
            return true;
        }
    }
    return false;
}

bool tsConnStrOnlyKeys(const QVChar *s, int64_t n, const char *const *keys) {
    for (int64_t i = 0; i < n;) {
        Pair p;
        i = nextPair(s, n, i, &p);
        if (!p.keylen) {
            if (p.valuelen) return false; // text that is no pair
            continue;
        }
        bool known = false;
        for (const char *const *k = keys; *k && !known; k++) known = tsQVEqualsAscii(s + p.key, p.keylen, *k);
        if (!known) return false;
    }
    return true;
}

bool tsConnStrIsBare(const QVChar *s, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (s[i] == '=') return false;
    return true;
}

// The result can outgrow the input: "PWD=a" of 5 QVChars becomes "PWD=********" of 12. Counting
// goes on past cap, so a call with cap 0 gives the size needed. Nothing terminates out.
int64_t tsMaskSecrets(const QVChar *s, int64_t n, QVChar *out, int64_t cap) {
    // The text may be a connection string or any text holding one (a logged
    // statement), so look for the keywords themselves rather than for pairs.
    auto upper = [](QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    auto isWord = [&](QVChar c) { c = upper(c); return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    // A secret's key: PWD, or any word holding PASS (PASSWORD among them)
    // or TOKEN.  The length of the key word at i, or 0.
    auto keywordAt = [&](int64_t i) -> int64_t {
        // The whole word is judged from its first character, so later positions in a rejected word
        // need no second look.
        if (i > 0 && isWord(s[i - 1])) return 0;
        int64_t j = i;
        while (j < n && isWord(s[j])) j++;
        auto holds = [&](const char *k) {
            int64_t kl = static_cast<int64_t>(std::strlen(k));
            for (int64_t a = i; a + kl <= j; a++) {
                int64_t b = 0;
                while (b < kl && upper(s[a + b]) == static_cast<QVChar>(k[b])) b++;
                if (b == kl) return true;
            }
            return false;
        };
        bool pwd = j - i == 3 && upper(s[i]) == 'P' && upper(s[i + 1]) == 'W' && upper(s[i + 2]) == 'D';
        return j > i && (pwd || holds("PASS") || holds("TOKEN")) ? j - i : 0;
    };
    int64_t w = 0;
    auto put = [&](QVChar c) {
        if (w < cap) out[w] = c;
        w++;
    };
    int64_t i = 0;
    while (i < n) {
        int64_t klen = keywordAt(i);
        if (!klen) {
            put(s[i++]);
            continue;
        }
        int64_t j = i + klen;
        while (j < n && isBlank(s[j])) j++;
        if (j >= n || s[j] != '=') {
            for (; i < j; i++) put(s[i]);
            continue;
        }
        j++;
        while (j < n && isBlank(s[j])) j++;
        for (; i < j; i++) put(s[i]);
        int64_t e = j;
        if (e < n && s[e] == '{') {
            e++;
            while (e < n && !(s[e] == '}' && !(e + 1 < n && s[e + 1] == '}'))) e += (s[e] == '}') ? 2 : 1;
            if (e < n) e++;
        } else {
            while (e < n && s[e] != ';' && s[e] != '\'' && s[e] != '"') e++;
        }
        // The fixed count of asterisks hides the value's length.
        for (int k = 0; k < 8; k++) put('*');
        i = e;
    }
    return w;
}
