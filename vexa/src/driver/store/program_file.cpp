// The file side of the program store: a program text written to a file
// enciphered (the stored-program file form) or as plain lines, and an
// enciphered text read back.  The file replaces any earlier one whole,
// only once it is complete.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/vexa_int.h"
#include "driver/messages/standalone_diag.h"
#include "driver/store/program_cipher.h"
#include "driver/store/stored_format.h"
#include "host/host.h"

namespace {

// Longest field accepted between bars on reading. It matches the 200-character buffer that
// vexaEncrypt keeps for its key material, so a material that fits there can be read back.
constexpr int64_t kMaxField = 200;
constexpr size_t kMaxPath = 4096;

// Besides path separators this refuses "." and "..", NUL, and anything outside ASCII, so that
// openOutput can narrow each character to a char without changing the name.
bool isName(const QVString *s)
{
    if (!s || s->length < 1 || s->length > 255)
        return false;
    if ((s->length == 1 && s->text[0] == '.') || (s->length == 2 && s->text[0] == '.' && s->text[1] == '.'))
        return false;
    for (int64_t i = 0; i < s->length; i++)
        if (s->text[i] == '/' || s->text[i] == 0 || s->text[i] >= 0x80)
            return false;
    return true;
}

// vosktdir, a separator and the file's name: scorecode, or "score_code".
// A name with path components is refused.
QVFile *openOutput(VEXA_INT *v, bool replace)
{
    char path[kMaxPath];
    size_t n = 0;
    if (v->vosktdir && *v->vosktdir) {
        n = std::strlen(v->vosktdir);
        // The reserve is checked before the copy, because a separator may still be added after the
        // directory.
        if (n + 2 >= sizeof path)
            return nullptr;
        std::memcpy(path, v->vosktdir, n);
        if (path[n - 1] != '/')
            path[n++] = '/';
    }
    // A configured name that isName refuses fails the open; it does not fall back to the default
    // name, which stands in only when the name is null or empty.
    if (v->scorecode && v->scorecode->length > 0) {
        if (!isName(v->scorecode) || n + size_t(v->scorecode->length) + 1 >= sizeof path)
            return nullptr;
        for (int64_t i = 0; i < v->scorecode->length; i++)
            path[n++] = char(v->scorecode->text[i]);
    } else {
        std::memcpy(path + n, "score_code", 10);
        n += 10;
    }
    path[n] = 0;
    QVFileAttrs attrs = {path, n, replace ? 4 : 3, 16384, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

// Widens the text first, because the file takes QVChar data. Callers pass short literals and
// printed numbers; the text must fit the 64-character buffer.
bool writeAscii(QVFile *f, const char *text)
{
    QVChar q[64];
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n && i < 64; i++)
        q[i] = (unsigned char)text[i];
    return f->ops->Write(f, q, n, 1) == 0;
}

// Compares without regard to ASCII case, so "AES" and "aes" both match. The second argument must
// be three lower-case letters, as only the setting's side is folded. A null method matches
// nothing.
bool methodIs(const QVString *m, const char *ascii)
{
    if (!m || m->length != 3)
        return false;
    for (int i = 0; i < 3; i++) {
        QVChar ch = m->text[i];
        if (ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
        if (ch != QVChar((unsigned char)ascii[i]))
            return false;
    }
    return true;
}

// The characters before the next "|" within a field's reach, or -1.
int64_t field(const QVChar *t, int64_t len, int64_t at)
{
    // The bar may stand at offset 200 at the latest. An empty field gives 0, not -1, so a caller
    // that needs content has to test for it.
    for (int64_t i = at; i < len && i - at <= kMaxField; i++)
        if (t[i] == '|')
            return i - at;
    return -1;
}

// Both interface slots run through here. The current task is stored before the stand-alone setup
// begins, and once that setup has succeeded it is ended whatever status the worker returns.
QVStatus viaStandAlone(VEXA_INT *v, QVStatus (*worker)(VEXA_INT *, QVString *), QVString *arg)
{
    if (!v)
        return 2;
    v->currentTask = Exported_QVHandle->CurrentTask();
    if (!v->currentTask)
        return 2;
    VexaStandAlone sa;
    if (qved_standAloneBegin(v, &sa) != 0)
        return 0x803fc002u;
    QVStatus st = worker(v, arg);
    qved_standAloneEnd(v, &sa);
    return st;
}

// Gives vexaEncrypt the non-const signature the worker pointer asks for, so both directions share
// viaStandAlone.
QVStatus encryptWorker(VEXA_INT *v, QVString *text) { return vexaEncrypt(v, text); }
QVStatus decryptWorker(VEXA_INT *v, QVString *out) { return vexaDecrypt(v, out); }

} // namespace

extern "C" {

// Breaks the text after each semicolon outside quotes, and after a blank once the line is long
// enough. No character is dropped or added, so joining the pieces gives the text again. Null or
// empty text writes nothing and succeeds. The caller still has to close the file.
int WriteIt(VEXA_INT *v, const QVString *text, QVFile *file)
{
    if (!text || text->length == 0)
        return 0;
    QVString *line = v->qvstring ? v->qvstring->ops->Create(v->qvstring, v->pool, nullptr, 0, 128) : nullptr;
    if (!line) {
        qvedOutputErr(v, 0x803fc002u);
        return 0x817ff30a;
    }
    auto flush = [&]() {
        bool ok = file->ops->Write(file, line->text, size_t(line->length), 1) == 0;
        // Emptied even after a failed write; the loop then stops through rc.
        line->ops->Replace(line, nullptr, 0, 27);
        return ok;
    };
    const QVChar *t = text->text;
    int64_t n = text->length, counter = 0;
    int rc = 0;
    for (int64_t i = 0; i < n && rc == 0; i++) {
        QVChar ch = t[i];
        // Appended before the break is decided, so a semicolon or blank stays at the end of the
        // line it closes.
        if (line->ops->Append(line, &ch, 1, 27) != 0) {
            rc = 2;
            break;
        }
        if (ch == '\'' || ch == '"') {
            counter++;
            // A quoted string goes whole; a doubled quote stays inside it.
            while (i + 1 < n) {
                // Semicolons and blanks met here never break the line. In 'a;''b' the doubled
                // quote is taken as a pair and the scan goes on to the last quote. A string left
                // open runs to the end of the text.
                QVChar q = t[++i];
                line->ops->Append(line, &q, 1, 27);
                counter++;
                if (q == ch) {
                    if (i + 1 < n && t[i + 1] == ch) {
                        line->ops->Append(line, &t[++i], 1, 27);
                        counter++;
                        continue;
                    }
                    break;
                }
            }
        } else {
            // The counter holds the characters before this one: the one
            // that ends a line counts toward the next.
            if (ch == ';' || (ch == ' ' && counter >= 70)) {
                if (!flush())
                    rc = 2;
                counter = 0;
            }
            counter++;
        }
    }
    // Text after the last break, such as a final statement without a semicolon, is still in the
    // buffer.
    if (rc == 0 && line->length > 0 && !flush())
        rc = 2;
    line->ops->Destroy(line);
    return rc;
}

// Any method other than aes or orv, including none, writes the program as plain lines through
// WriteIt. The two ciphers write the layout that vexaDecrypt parses, so a change to the order or
// separators here must be made there too.
QVStatus vexaEncrypt(VEXA_INT *v, const QVString *text)
{
    bool aes = methodIs(v->encryptMethod, "aes"), orv = methodIs(v->encryptMethod, "orv");
    QVChar *b32 = nullptr;
    uint64_t b32Size = 0, b32Bytes = 0;
    QVChar material[200];
    int32_t matLen = 0, cipherLen = 0;
    uint8_t v11 = 0;
    // Encoded first: a failed encoding leaves any earlier file alone.
    if ((aes || orv) && qvedEncryptProgram(v, v->pool, text, &b32, &b32Size, material, &matLen, &cipherLen, &v11,
                                           &b32Bytes, nullptr, orv ? 1 : 0) != 0)
        return 2;
    QVFile *f = openOutput(v, true);
    if (!f) {
        if (b32)
            v->pool->ops->Free(v->pool, b32);
        return 2;
    }
    bool ok;
    if (!aes && !orv) {
        ok = WriteIt(v, text, f) == 0;
    } else {
        // The byte size becomes a character count, since the reader counts characters. No bar
        // follows the version: it has a fixed width of three. A 40-byte cipher text has 64 base32
        // characters, so an AES file goes on after the header as "1.140|64|", then the material, a
        // bar and the base32 text.
        int64_t chars = int64_t(b32Bytes / sizeof(QVChar));
        char num[32];
        ok = writeAscii(f, VEXA_SP_HEADER) && writeAscii(f, aes ? "1.1" : "1.0");
        std::snprintf(num, sizeof num, "%d", int(cipherLen));
        ok = ok && writeAscii(f, num) && writeAscii(f, "|");
        std::snprintf(num, sizeof num, "%d", int(chars));
        ok = ok && writeAscii(f, num) && writeAscii(f, "|");
        if (aes)
            ok = ok && f->ops->Write(f, material, size_t(matLen), 1) == 0 && writeAscii(f, "|");
        // Goes out in pieces of VEXA_SP_CELL characters, the last one shorter when the count is no
        // multiple. The first failed write ends the loop.
        for (int64_t i = 0; ok && i < chars; i += VEXA_SP_CELL)
            ok = f->ops->Write(f, b32 + i, size_t(chars - i < VEXA_SP_CELL ? chars - i : VEXA_SP_CELL), 1) == 0;
        v->pool->ops->Free(v->pool, b32);
    }
    // The new file takes the name only when Close finds it complete.
    if (!ok) {
        f->ops->Destroy(f);
        return 2;
    }
    ok = f->ops->Close(f) == 0;
    f->ops->Destroy(f);
    return ok ? 0 : 2;
}

QVStatus vexaDecrypt(VEXA_INT *v, QVString *out)
{
    const QVString *in = v->decryptInput;
    // Covers the header and the three version characters, so both can be read below without
    // further bounds checks.
    if (!in || in->length < VEXA_SP_HEADER_LEN + 3)
        return 2;
    const QVChar *t = in->text;
    int64_t len = in->length;
    static const char kHeader[] = VEXA_SP_HEADER;
    for (int i = 0; i < VEXA_SP_HEADER_LEN; i++)
        if (t[i] != QVChar((unsigned char)kHeader[i])) {
            qvedOutputErr(v, VEXA_MSG_SP_HEADER);
            return 2;
        }
    const QVChar *ver = t + VEXA_SP_HEADER_LEN;
    bool v11 = ver[0] == '1' && ver[1] == '.' && ver[2] == '1';
    bool v10 = ver[0] == '1' && ver[1] == '.' && ver[2] == '0';
    if (!v11 && !v10) {
        qvedOutputErr(v, VEXA_MSG_SP_VERSION);
        return 2;
    }
    int64_t at = VEXA_SP_HEADER_LEN + 3;
    int64_t n = field(t, len, at), cipherLen = 0, chars = 0;
    if (n < 0 || !qved_parseCount(t + at, n, 9, &cipherLen))
        return 2;
    at += n + 1;
    n = field(t, len, at);
    if (n < 0 || !qved_parseCount(t + at, n, 9, &chars))
        return 2;
    at += n + 1;
    // Holds only the scratch buffers, which are freed before returning; the deciphered text comes
    // from the instance's own pool.
    QVPool *pool = v->noreset ? v->noreset->pool : v->pool;
    uint8_t *material = nullptr;
    int64_t matLen = 0;
    // Only version 1.1 has this field. In a 1.0 text the base32 characters follow the second count
    // directly.
    if (v11) {
        n = field(t, len, at);
        if (n < 1)
            return 2;
        for (int64_t i = 0; i < n; i++)
            if (t[at + i] < '0' || t[at + i] > '9')
                return 2;
        material = qved_utf8Of(pool, t + at, n, &matLen);
        if (!material)
            return 0x817ff30au;
        at += n + 1;
    }
    QVStatus st = 0;
    uint8_t *b32 = nullptr;
    // The stated count is held against what is left of the input before anything is allocated, so
    // a false count can neither size the buffer nor lead the copy past the end.
    if (chars < 1 || chars > len - at)
        st = 2;
    else if (!(b32 = static_cast<uint8_t *>(pool->ops->Alloc(pool, size_t(chars) + 1, 0))))
        st = 0x817ff30au;
    for (int64_t i = 0; st == 0 && i < chars; i++) {
        QVChar ch = t[at + i];
        // Accepted characters are all ASCII, which makes the narrowing to one byte exact.
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= '2' && ch <= '7') || ch == '=';
        if (!ok)
            st = 2;
        else
            b32[i] = uint8_t(ch);
    }
    QVString *plain = nullptr;
    // The decoder also checks that the two counts agree. No table is named, and the 1 selects the
    // message worded for files when AES cannot be loaded.
    if (st == 0)
        st = qved_decodeStored(v, v->pool, v11, material, matLen, b32, chars, cipherLen, nullptr, 0, 1, &plain);
    if (b32)
        pool->ops->Free(pool, b32);
    if (material)
        pool->ops->Free(pool, material);
    if (st == 0x817ff30au)
        qvedOutputErr(v, 0x803fc002u);
    // No plain text exists after a failure, so there is nothing to destroy here.
    if (st != 0)
        return st;
    // With a target string the text replaces its content and no file is touched. Without one it
    // goes to the same path that vexaEncrypt writes.
    if (out) {
        st = out->ops->Replace(out, plain->text, plain->length, 27) == 0 ? 0 : 0x817ff30au;
    } else {
        QVFile *f = openOutput(v, true);
        if (!f) {
            st = 2;
        } else {
            bool ok = WriteIt(v, plain, f) == 0;
            // Close is skipped when writing failed, so an incomplete text never takes the file's
            // name.
            ok = ok && f->ops->Close(f) == 0;
            f->ops->Destroy(f);
            st = ok ? 0 : 2;
        }
    }
    plain->ops->Destroy(plain);
    return st;
}

// Variadic to fit the interface slot, so the compiler cannot check the argument: callers must pass
// exactly one QVString pointer. A null instance is turned away in viaStandAlone.
QVStatus vexaEncryptFile(VEXA_INT *v, ...)
{
    va_list ap;
    va_start(ap, v);
    auto *text = va_arg(ap, QVString *);
    va_end(ap);
    return viaStandAlone(v, encryptWorker, text);
}

QVStatus vexaDecryptFile(VEXA_INT *v, ...)
{
    va_list ap;
    va_start(ap, v);
    // Null is a valid argument here and sends the text to the output file.
    auto *out = va_arg(ap, QVString *);
    va_end(ap);
    return viaStandAlone(v, decryptWorker, out);
}

} // extern "C"
