// Transcoders of the NLS object.  Text is decoded into UTF-16 (ICU's pivot)
// with the source offset of every unit, encoded into a scratch buffer with
// the pivot offset of every output byte, and copied out up to the last
// whole character that fits.  QVChar text (UTF-32 in machine order, no
// byte-order mark) is decoded and encoded here directly.
#include "nls/nls.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

static_assert(sizeof(QVNlsTcParms) == 64, "transcoder creation block of 64 bytes");
static_assert(offsetof(QVNlsStreamState, consumed) == 8, "bytes consumed in the second word");

namespace {

enum Trouble { kNone = 0, kSubstituted = 1, kMalformed = 2 };

struct Converter {
    UConverter *cnv = nullptr;
    int trouble = kNone; // set by the callbacks
};

void U_CALLCONV to_u_callback(const void *context, UConverterToUnicodeArgs *args, const char *units, int32_t length,
                              UConverterCallbackReason reason, UErrorCode *err) {
    if (reason <= UCNV_IRREGULAR)
        static_cast<Converter *>(const_cast<void *>(context))->trouble |=
            reason == UCNV_UNASSIGNED ? kSubstituted : kMalformed;
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, reason, err);
}

void U_CALLCONV from_u_callback(const void *context, UConverterFromUnicodeArgs *args, const UChar *units,
                                int32_t length, UChar32 cp, UConverterCallbackReason reason, UErrorCode *err) {
    if (reason <= UCNV_IRREGULAR)
        static_cast<Converter *>(const_cast<void *>(context))->trouble |=
            reason == UCNV_UNASSIGNED ? kSubstituted : kMalformed;
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, cp, reason, err);
}

// Characters the target cannot hold become '?' in the target's own form.
bool open_converter(Converter &c, const char *name) {
    UErrorCode err = U_ZERO_ERROR;
    c.cnv = ucnv_open(name, &err);
    if (U_FAILURE(err)) return false;
    static const UChar question[] = {'?'};
    ucnv_setSubstString(c.cnv, question, 1, &err);
    ucnv_setToUCallBack(c.cnv, to_u_callback, &c, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.cnv, from_u_callback, &c, nullptr, nullptr, &err);
    return U_SUCCESS(err);
}

// The pivot: UTF-16 units with the source byte offset of each.
struct Pivot {
    std::vector<UChar> units;
    std::vector<int32_t> offsets;
};

struct Transcoder {
    QVNlsTranscoder base;
    const QVKEncoding *source, *target;
    bool shared;
    std::mutex lock; // ICU converters hold state: one conversion at a time
    Converter decoder, encoder;
    Pivot pivot;
    std::vector<char> scratch;
    std::vector<int32_t> scratch_offsets;
};

// Bytes at the end of a chunk that begin a character the chunk does not hold whole.
size_t incomplete_tail(const QVKEncoding *e, const unsigned char *in, size_t n) {
    if (e->cei == QVNLS_CEI_UTF32) return n % 4;
    if (e->cei != QVNLS_CEI_UTF8) return 0;
    for (size_t back = 1; back <= 3 && back <= n; back++) {
        unsigned char b = in[n - back];
        if ((b & 0xc0) == 0x80) continue; // continuation byte
        size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// Decodes the input into the pivot; the trouble found is or-ed into *trouble.
bool decode(Transcoder *t, const unsigned char *in, size_t n, int *trouble) {
    Pivot &p = t->pivot;
    p.units.clear();
    p.offsets.clear();
    if (t->source->cei == QVNLS_CEI_UTF32) {
        size_t count = n / 4;
        p.units.reserve(count * 2 + 1);
        for (size_t i = 0; i < count; i++) {
            uint32_t c;
            memcpy(&c, in + 4 * i, 4);
            if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
                c = 0xfffd;
                *trouble |= kMalformed;
            }
            if (c >= 0x10000) {
                p.units.push_back(U16_LEAD(c));
                p.offsets.push_back(int32_t(4 * i));
                p.units.push_back(U16_TRAIL(c));
            } else {
                p.units.push_back(UChar(c));
            }
            p.offsets.push_back(int32_t(4 * i));
        }
        if (n % 4) {
            p.units.push_back(0xfffd);
            p.offsets.push_back(int32_t(4 * count));
            *trouble |= kMalformed;
        }
        return true;
    }
    p.units.resize(n + 1);
    p.offsets.resize(n + 1);
    Converter &d = t->decoder;
    ucnv_resetToUnicode(d.cnv);
    d.trouble = kNone;
    UChar *out = p.units.data();
    const char *src = reinterpret_cast<const char *>(in);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(d.cnv, &out, out + p.units.size(), &src, src + n, p.offsets.data(), true, &err);
    if (U_FAILURE(err)) return false;
    size_t produced = size_t(out - p.units.data());
    p.units.resize(produced);
    p.offsets.resize(produced);
    *trouble |= d.trouble;
    return true;
}

struct Encoded {
    size_t bytes;    // written to the output
    size_t units;    // pivot units they stand for
    bool truncated;
};

// Encodes the pivot into out, at most cap bytes, never cutting a character.
// A pivot that continues an earlier one (fresh false) keeps the encoder's
// state; one that the text goes on after (last false) leaves it unflushed.
bool encode(Transcoder *t, char *out, size_t cap, int *trouble, Encoded *r, bool fresh = true, bool last = true) {
    const Pivot &p = t->pivot;
    size_t n = p.units.size();
    *r = Encoded{0, 0, false};
    if (t->target->cei == QVNLS_CEI_UTF32) {
        size_t i = 0;
        while (i < n) {
            UChar32 c = p.units[i];
            size_t step = 1;
            if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(p.units[i + 1])) {
                c = U16_GET_SUPPLEMENTARY(c, p.units[i + 1]);
                step = 2;
            } else if (U16_IS_SURROGATE(c)) {
                c = 0xfffd;
                *trouble |= kMalformed;
            }
            if (r->bytes + 4 > cap) {
                r->truncated = true;
                break;
            }
            uint32_t w = uint32_t(c);
            memcpy(out + r->bytes, &w, 4);
            r->bytes += 4;
            i += step;
        }
        r->units = i;
        return true;
    }
    size_t room = n * t->target->maxbytes + 16;
    t->scratch.resize(room);
    t->scratch_offsets.resize(room);
    Converter &e = t->encoder;
    if (fresh) ucnv_resetFromUnicode(e.cnv);
    e.trouble = kNone;
    char *dst = t->scratch.data();
    const UChar *src = p.units.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_fromUnicode(e.cnv, &dst, dst + room, &src, src + n, t->scratch_offsets.data(), last, &err);
    if (U_FAILURE(err)) return false;
    *trouble |= e.trouble;
    size_t total = size_t(dst - t->scratch.data());
    size_t k = total;
    if (total > cap) {
        // Cut before the character whose bytes would run past the room: the
        // bytes of one character carry the same pivot offset.
        k = cap;
        while (k > 0 && t->scratch_offsets[k] == t->scratch_offsets[k - 1]) k--;
        r->truncated = true;
    }
    if (k) memcpy(out, t->scratch.data(), k);
    r->bytes = k;
    r->units = k == total ? n : size_t(t->scratch_offsets[k]);
    return true;
}

QVStatus status_of(int trouble, bool truncated) {
    if (trouble & kMalformed) return QVNLS_MALFORMED;
    if (trouble & kSubstituted) return QVNLS_SUBSTITUTED;
    return truncated ? QVNLS_TRUNCATED : QV_OK;
}

// QVChar text longer than this goes through the pivot a slice at a time,
// so that the pivot and scratch buffers stay small however long the text.
constexpr size_t kSliceBytes = size_t(4) << 16;

// Decodes and encodes UTF-32 text slice by slice into out; *consumed is the
// source bytes the output stands for.
bool convert_slices(Transcoder *t, const unsigned char *src, size_t whole, char *out, size_t outcap, int *trouble,
                    Encoded *r, size_t *consumed) {
    *r = Encoded{0, 0, false};
    for (size_t at = 0; at < whole;) {
        size_t len = whole - at < kSliceBytes ? whole - at : kSliceBytes;
        bool last = at + len == whole;
        Encoded part;
        if (!decode(t, src + at, len, trouble) ||
            !encode(t, out + r->bytes, outcap - r->bytes, trouble, &part, at == 0, last))
            return false;
        r->bytes += part.bytes;
        if (part.truncated) {
            const std::vector<int32_t> &offsets = t->pivot.offsets;
            *consumed = at + (part.units < offsets.size() ? size_t(offsets[part.units]) : len);
            r->truncated = true;
            return true;
        }
        at += len;
    }
    *consumed = whole;
    return true;
}

QVStatus convert(Transcoder *t, const void *in, size_t inbytes, void *out, size_t outcap, size_t *outbytes,
                 size_t *consumed, bool stream) {
    const unsigned char *src = static_cast<const unsigned char *>(in);
    if (!in) inbytes = 0;
    size_t tail = stream ? incomplete_tail(t->source, src, inbytes) : 0;
    size_t whole = inbytes - tail;
    std::lock_guard<std::mutex> guard(t->lock);
    int trouble = kNone;
    Encoded r;
    size_t used = 0;
    bool ok;
    if (t->source->cei == QVNLS_CEI_UTF32 && whole > kSliceBytes) {
        ok = convert_slices(t, src, whole, static_cast<char *>(out), outcap, &trouble, &r, &used);
    } else {
        ok = decode(t, src, whole, &trouble) && encode(t, static_cast<char *>(out), outcap, &trouble, &r);
        if (ok) used = r.units < t->pivot.offsets.size() ? size_t(t->pivot.offsets[r.units]) : whole;
    }
    if (!ok) {
        *outbytes = 0;
        if (consumed) *consumed = 0;
        return QV_INVALID;
    }
    *outbytes = r.bytes;
    if (consumed) *consumed = used;
    QVStatus rc = status_of(trouble, r.truncated);
    if (rc == QV_OK && tail && !r.truncated) rc = QVNLS_INCOMPLETE;
    return rc;
}

QVStatus tc_transcode(QVNlsTranscoder *t, const void *in, size_t inbytes, void *out, size_t outcap,
                      size_t *outbytes) {
    size_t dummy;
    return convert(reinterpret_cast<Transcoder *>(t), in, inbytes, out, outcap, outbytes ? outbytes : &dummy,
                   nullptr, false);
}

QVStatus tc_stream(QVNlsTranscoder *t, const void *in, size_t inbytes, void *out, size_t outcap, size_t *outbytes,
                   QVNlsStreamState *state) {
    size_t dummy, consumed = 0;
    QVStatus rc = convert(reinterpret_cast<Transcoder *>(t), in, inbytes, out, outcap,
                          outbytes ? outbytes : &dummy, &consumed, true);
    if (state) state->consumed = consumed;
    return rc;
}

void destroy(Transcoder *t) {
    if (t->decoder.cnv) ucnv_close(t->decoder.cnv);
    if (t->encoder.cnv) ucnv_close(t->encoder.cnv);
    delete t;
}

void tc_destroy(QVNlsTranscoder *base) {
    Transcoder *t = reinterpret_cast<Transcoder *>(base);
    if (t && !t->shared) destroy(t);
}

const QVNlsTranscoderOps kTranscoderOps = {tc_transcode, tc_stream, tc_destroy};

Transcoder *make(QVNlsCei source, QVNlsCei target, bool shared) {
    const QVKEncoding *s = qvk_nlsEncoding(source), *d = qvk_nlsEncoding(target);
    if (!s || !d) return nullptr;
    Transcoder *t = new (std::nothrow) Transcoder();
    if (!t) return nullptr;
    t->base.ops = &kTranscoderOps;
    t->base.source = source;
    t->base.target = target;
    t->source = s;
    t->target = d;
    t->shared = shared;
    if ((s->converter && !open_converter(t->decoder, s->converter)) ||
        (d->converter && !open_converter(t->encoder, d->converter))) {
        destroy(t);
        return nullptr;
    }
    return t;
}

// Shared transcoders to and from QVChar text, one per encoding id, made on
// first use and kept for the life of the process.
std::atomic<Transcoder *> g_to_qv[QVNLS_CEI_LIMIT], g_from_qv[QVNLS_CEI_LIMIT];
std::mutex g_shared_lock;

} // namespace

QVNlsTranscoder *qvk_nlsTranscoderCreate(QVNlsCei source, QVNlsCei target) {
    Transcoder *t = make(source, target, false);
    return t ? &t->base : nullptr;
}

QVNlsTranscoder *qvk_nlsSharedTranscoder(QVNlsCei source, QVNlsCei target) {
    bool to_qv = target == QVNLS_CEI_UTF32;
    QVNlsCei other = to_qv ? source : target;
    if (other < 0 || other >= QVNLS_CEI_LIMIT || (!to_qv && source != QVNLS_CEI_UTF32)) return nullptr;
    std::atomic<Transcoder *> &slot = to_qv ? g_to_qv[other] : g_from_qv[other];
    Transcoder *t = slot.load(std::memory_order_acquire);
    if (!t) {
        std::lock_guard<std::mutex> guard(g_shared_lock);
        t = slot.load(std::memory_order_relaxed);
        if (!t) {
            t = make(source, target, true);
            slot.store(t, std::memory_order_release);
        }
    }
    return t ? &t->base : nullptr;
}

QVStatus qvk_nlsByteEstimate(QVNlsCei source, size_t bytes, QVNlsCei target, size_t *estimate) {
    const QVKEncoding *s = qvk_nlsEncoding(source), *d = qvk_nlsEncoding(target);
    if (!s || !d) return QV_NOTFOUND;
    // Every input byte (every four for QVChar text) makes at most one character.
    size_t chars = source == QVNLS_CEI_UTF32 ? (bytes + 3) / 4 : bytes;
    *estimate = chars * d->maxbytes;
    return QV_OK;
}
