// The keyword table of the language and its lookups.  Every identifier the
// scanner reads is looked up here, so the lookup allocates nothing: one
// bounded lower-casing copy, one bucket, a scan that stops early in the
// sorted bucket.
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "core/zq_gram.h"

#include <cstring>

namespace {

template <size_t N>
constexpr ScanKeyword KW(const char (&s)[N], int32_t token) {
    static_assert(N - 1 < 20, "a keyword has at most 19 characters");
    ScanKeyword k{};
    k.length = static_cast<int32_t>(N - 1);
    for (size_t i = 0; i + 1 < N; ++i) k.name[i] = static_cast<QVChar>(s[i]);
    k.token = token;
    return k;
}

// One bucket per first character of "_abcdefghijklmnopqrstuvwxyz".
#include "names_keywords.inc"

constexpr QVChar kFirstChars[] = {'_', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i',
                                  'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's',
                                  't', 'u', 'v', 'w', 'x', 'y', 'z'};

// Bucket of a lower-case first character: '_' first, then 'a' to 'z'.
int bucketOf(QVChar first) {
    if (first == '_') return 0;
    if (first >= 'a' && first <= 'z') return static_cast<int>(first - 'a') + 1;
    return -1;
}

// One bit per keyword length in each bucket, so that most names are known
// not to be keywords before they are lower-cased.
constexpr uint32_t lengthsOf(const ScanKeyword *bucket) {
    uint32_t m = 0;
    for (const ScanKeyword *k = bucket; k->length != 0; ++k) m |= 1u << k->length;
    return m;
}
constexpr uint32_t kLengths[27] = {
    lengthsOf(kBucket_us), lengthsOf(kBucket_a), lengthsOf(kBucket_b), lengthsOf(kBucket_c),
    lengthsOf(kBucket_d),  lengthsOf(kBucket_e), lengthsOf(kBucket_f), lengthsOf(kBucket_g),
    lengthsOf(kBucket_h),  lengthsOf(kBucket_i), lengthsOf(kBucket_j), lengthsOf(kBucket_k),
    lengthsOf(kBucket_l),  lengthsOf(kBucket_m), lengthsOf(kBucket_n), lengthsOf(kBucket_o),
    lengthsOf(kBucket_p),  lengthsOf(kBucket_q), lengthsOf(kBucket_r), lengthsOf(kBucket_s),
    lengthsOf(kBucket_t),  lengthsOf(kBucket_u), lengthsOf(kBucket_v), lengthsOf(kBucket_w),
    lengthsOf(kBucket_x),  lengthsOf(kBucket_y), lengthsOf(kBucket_z),
};

// The record of a word in any case, or null.  Words of ASCII characters,
// which is every word the scanner reads, are lower-cased inline; any other
// character may lower-case into ASCII, so such words go through the full
// case mapping.
const ScanKeyword *findKeyword(const QVChar *word, size_t len) {
    if (word == nullptr || len == 0 || len >= 20) return nullptr;
    // An ASCII first character lower-cases alone; no keyword of its bucket
    // has this length: not a keyword.
    if (word[0] < 0x80) {
        QVChar first = (word[0] >= 'A' && word[0] <= 'Z') ? word[0] + 32 : word[0];
        int bucket = bucketOf(first);
        if (bucket < 0 || !((kLengths[bucket] >> len) & 1u)) return nullptr;
    }
    QVChar copy[21];
    QVChar high = 0;
    for (size_t i = 0; i < len; ++i) {
        QVChar ch = word[i];
        high |= ch;
        copy[i] = (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
    }
    copy[len] = 0;
    if (high >= 0x80) {
        std::memcpy(copy, word, len * sizeof(QVChar));
        qvzstlo(copy, static_cast<int64_t>(len));
    }
    int bucket = bucketOf(copy[0]);
    if (bucket < 0) return nullptr;
    for (const ScanKeyword *k = ScanKeywords[bucket]; k->length != 0; ++k) {
        if (static_cast<size_t>(k->length) != len) continue;
        int cmp = 0;
        for (size_t i = 0; i < len && cmp == 0; ++i)
            cmp = copy[i] < k->name[i] ? -1 : copy[i] > k->name[i] ? 1 : 0;
        if (cmp == 0) return k;
        if (cmp < 0) return nullptr;  // the bucket is sorted
    }
    return nullptr;
}

}  // namespace

extern "C" {

const ScanKeyword *const ScanKeywords[27] = {
    kBucket_us, kBucket_a, kBucket_b, kBucket_c, kBucket_d, kBucket_e, kBucket_f,
    kBucket_g,  kBucket_h, kBucket_i, kBucket_j, kBucket_k, kBucket_l, kBucket_m,
    kBucket_n,  kBucket_o, kBucket_p, kBucket_q, kBucket_r, kBucket_s, kBucket_t,
    kBucket_u,  kBucket_v, kBucket_w, kBucket_x, kBucket_y, kBucket_z,
};

const ScanKeyword *qved_findKeyword(const QVChar *word, size_t len) { return findKeyword(word, len); }

int32_t qved_getKeywordToken(const QVChar *word, size_t len) {
    const ScanKeyword *k = findKeyword(word, len);
    return k ? k->token : 0;
}

int qved_isaKeyword(const QVChar *word, size_t len) { return qved_getKeywordToken(word, len) != 0; }

const QVChar *qved_getKeywordName(const QVChar *word, size_t len) {
    const ScanKeyword *k = findKeyword(word, len);
    return k ? k->name : nullptr;
}

const QVChar *qved_getKeywordByToken(int32_t token) {
    // yald_options and vosk_options share a token; messages spell it by the
    // statement's own name, although the synonym's bucket comes first.
    if (token == T_YALD_OPTIONS) return kBucket_y[0].name;
    for (const ScanKeyword *bucket : ScanKeywords)
        for (const ScanKeyword *k = bucket; k->length != 0; ++k)
            if (k->token == token) return k->name;
    return nullptr;
}

QVStatus qved_getKeywordList(QVChar **out, size_t *outlen, QVPool *pool) {
    size_t total = 0;
    for (const ScanKeyword *bucket : ScanKeywords)
        for (const ScanKeyword *k = bucket; k->length != 0; ++k) total += k->length + 1;
    QVChar *text = static_cast<QVChar *>(pool->ops->Alloc(pool, total * sizeof(QVChar), 0));
    if (text == nullptr) return QV_NOMEM;
    size_t pos = 0;
    for (const ScanKeyword *bucket : ScanKeywords)
        for (const ScanKeyword *k = bucket; k->length != 0; ++k) {
            if (pos != 0) text[pos++] = ',';
            std::memcpy(text + pos, k->name, k->length * sizeof(QVChar));
            pos += k->length;
        }
    *out = text;
    *outlen = pos;
    return 0;
}

#define SQL_KEYWORDS_INFO 89

QVStatus vexaGetInfo(int32_t infotype, QVPool *pool, QVChar **out, size_t *outlen) {
    if (infotype != SQL_KEYWORDS_INFO) return 0x80fff804u;
    return qved_getKeywordList(out, outlen, pool);
}

}  // extern "C"
