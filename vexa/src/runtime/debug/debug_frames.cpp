// The debugger's view of a stopped program: the frames of the stack (the
// scope entries of the execution block and of all its parents, the
// outermost first) with their variables, and the value of one variable.
#include "runtime/debug/debugger.h"

#include <cstring>

#include <qvkernel/kernel/nls.h>

#include "core/sym.h"
#include "host/host.h"
#include "host/identifiers/identifiers_run.h"
#include "host/names/names.h"
#include "host/run/scope.h"
#include "values/convert/convert.h"
#include "values/put/put_statement.h"
#include "values/strings/string_runtime.h"

namespace {

// Answers the debugger's stack and var commands by walking from the current execution block up
// through its parents. collect puts that chain in order and counts its scope entries, and frameAt
// turns a frame number back into an entry, so both commands number frames alike. Names are
// converted to the client's encoding on the way out and back to QVChar text on the way in. A value
// comes either from the owning block's data vector or from the text kept in the variable's record.
constexpr size_t kScopeNameMax = 256;
constexpr size_t kNameRoom = 4096;
constexpr QVTSLEN kValueMax = 0xffff;
constexpr int kClientCei = NLS_CEI_UTF8;

void send(VEXAC_EXEC *gcb, VEXA_INT *v, const char *bytes, QVTSLEN n)
{
    qved_debug_send(gcb, v, v->debug->command, bytes, n);
}

void sendText(VEXAC_EXEC *gcb, VEXA_INT *v, const char *text)
{
    send(gcb, v, text, QVTSLEN(std::strlen(text)));
}

void sendNum(VEXAC_EXEC *gcb, VEXA_INT *v, QVTSLEN n) { qved_send_num(gcb, v, v->debug->command, n); }

[[noreturn]] void transcodeFailed(VEXAC_EXEC *gcb, VEXA_INT *v)
{
    qvedOutputErr(v, VEXA_MSG_TRANSCODE_FAILED);
    qved_ljmp_gcb(gcb, VEXA_GENERIC);
    qved_fatalUnwind("debugger", VEXA_GENERIC); // off the block's thread: never returns
}

// QVChar text into the client's encoding, cut to room bytes.
size_t toClient(VEXAC_EXEC *gcb, VEXA_INT *v, const QVChar *text, int64_t n, char *out, size_t room)
{
    if (text == nullptr || n <= 0)
        return 0;
    QVNlsTranscoder *t = v->trTable != nullptr ? v->trTable[kClientCei] : nullptr;
    size_t written = 0;
    const QVStatus st =
        t != nullptr ? t->ops->Transcode(t, text, size_t(n) * sizeof(QVChar), out, room, &written) : QV_INVALID;
    // Truncation is accepted: written then tells how much of the name fitted, and the caller
    // announces that length.
    if (st != 0 && st != QVNLS_TRUNCATED)
        transcodeFailed(gcb, v);
    return written;
}

// Client bytes into QVChar text: the number of QVChars, or -1 when the
// bytes are not text of the client's encoding (a character cut short, an
// invalid byte).
int64_t fromClient(VEXA_INT *v, const char *bytes, int n, QVChar *out, size_t room)
{
    if (n <= 0)
        return 0;
    QVNlsTranscoder *t = v->tr20;
    size_t written = 0;
    // The transcoder takes and reports sizes in bytes, so room is scaled up and written scaled
    // down. Unlike in toClient, a truncated result is refused, since a shortened name could match
    // the wrong variable.
    const QVStatus st = t != nullptr ? t->ops->Transcode(t, bytes, size_t(n), out, room * sizeof(QVChar), &written)
                                     : QV_INVALID;
    return st == 0 ? int64_t(written / sizeof(QVChar)) : -1;
}

// The execution blocks from the outermost to gcb, and the frame count.
struct Frames {
    // A longer chain of parents loses its outermost blocks, and frame numbers then start at the
    // oldest block kept.
    static constexpr int kMaxBlocks = 64;
    VEXAC_EXEC *blocks[kMaxBlocks];
    int nblocks = 0;
    int32_t depth = 0;
};

void collect(VEXAC_EXEC *gcb, Frames &f)
{
    int n = 0;
    // Counting first lets the second walk, which also starts at the innermost block, fill the
    // array from its end. With blocks A, B and the current C, C goes to 2, B to 1 and A to 0.
    for (VEXAC_EXEC *b = gcb; b != nullptr && n < Frames::kMaxBlocks;
         b = static_cast<VEXAC_EXEC *>(b->cpkg.parent_gcb))
        n++;
    f.nblocks = n;
    VEXAC_EXEC *b = gcb;
    for (int i = n - 1; i >= 0; i--, b = static_cast<VEXAC_EXEC *>(b->cpkg.parent_gcb)) {
        f.blocks[i] = b;
        f.depth += b->nscopes;
    }
}

// Frame index -> its scope entry, its block and whether it is its block's
// first entry; null when out of range.
VEXA_SCOPE *frameAt(const Frames &f, int64_t index, VEXAC_EXEC **owner, bool *first)
{
    // Each block passed takes its entries off the index. With blocks of 2 and 3 entries, frame 3
    // becomes 1, the second entry of the second block. The index must not be negative; both
    // callers see to that.
    for (int i = 0; i < f.nblocks; i++) {
        VEXAC_EXEC *b = f.blocks[i];
        if (index < b->nscopes) {
            *owner = b;
            *first = index == 0;
            return &b->scopes[index];
        }
        index -= b->nscopes;
    }
    return nullptr;
}

const char *typeWord(uint32_t type)
{
    switch (type) {
    case VEXA_TypeTinyInt: return "tinyint\n";
    case VEXA_TypeSmallInt: return "smallint\n";
    case VEXA_TypeInt: return "int\n";
    case VEXA_TypeBigInt: return "bigint\n";
    case VEXA_TypeReal: return "real\n";
    case VEXA_TypeDouble: return "double\n";
    case VEXA_TypeYALDChar:
    case VEXA_TypeCharString: return "char\n";
    case VEXA_TypeString: return "nchar\n";
    case VEXA_TypeDate: return "date\n";
    case VEXA_TypeTime: return "time\n";
    case VEXA_TypeTimeStamp: return "timestamp\n";
    case VEXA_TypeYALDBinary:
    case VEXA_TypeBinary: return "binary\n";
    default: return nullptr;
    }
}

// The variables the compiler made under names of its own (the constants
// of literals) are not the program's: they are not shown.
bool listed(const VEXA_DEBVAR *dv) { return dv->sym == nullptr || !(dv->sym->flags & VEXA_SYMF_GENERATED); }

// The stack listing sends this number ahead of the variables, so it must use the same filter as
// the loop that sends them.
int32_t listedCount(const VEXA_SCOPE *sc)
{
    int32_t n = 0;
    for (const VEXA_DEBVAR *dv = sc->debvars; dv != nullptr; dv = dv->next)
        n += listed(dv) ? 1 : 0;
    return n;
}

// Folds ASCII letters only; an accented letter matches just its own case.
QVChar upper(QVChar c) { return c >= 'a' && c <= 'z' ? QVChar(c - ('a' - 'A')) : c; }

bool sameName(const QVString *name, const QVChar *text, int64_t n)
{
    if (name == nullptr || name->length != n)
        return false;
    for (int64_t i = 0; i < n; i++)
        if (upper(name->text[i]) != upper(text[i]))
            return false;
    return true;
}

// An empty descriptor in the client's encoding for the converters to fill; sendLive frees it after
// sending.
VEXAC_CHARSTRING valueText(VEXAC_EXEC *gcb, VEXA_INT *v)
{
    VEXAC_CHARSTRING s{};
    s.maxlen = kValueMax;
    s.pool = v->execPool != nullptr ? v->execPool : v->pool;
    s.cei = kClientCei;
    s.vexa = v;
    s.gcb = gcb;
    return s;
}

void sendValue(VEXAC_EXEC *gcb, VEXA_INT *v, const char *bytes, QVTSLEN n)
{
    if (bytes != nullptr && n > 0)
        send(gcb, v, bytes, n);
    send(gcb, v, "\n", 1);
}

// memcpy puts no alignment demand on p, and the signed types keep the sign: a one-byte 0xff gives
// -1, not 255. A size other than 1, 2 or 4 reads eight bytes.
int64_t readInteger(const char *p, int64_t size)
{
    switch (size) {
    case 1: { int8_t x; std::memcpy(&x, p, 1); return x; }
    case 2: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case 4: { int32_t x; std::memcpy(&x, p, 4); return x; }
    default: { int64_t x; std::memcpy(&x, p, 8); return x; }
    }
}

// The variable's value read live from its block's program data vector.
void sendLive(VEXAC_EXEC *gcb, VEXA_INT *v, VEXAC_EXEC *owner, const Sym *sym)
{
    // The address is taken for the owner's block, not gcb, because the frame shown may belong to a
    // parent.
    char *pdv = static_cast<char *>(vexa_sym_pdv_ptr(owner, sym, 1));
    const VexaDebugPlace &at = sym->debugPlace;
    const char *value = pdv + at.valueOffset;
    // A negative indOffset means there is no indicator, and the value then counts as not null.
    // Numbers and dates with a negative indicator are shown as a single dot.
    const int8_t ind = at.indOffset >= 0 ? *reinterpret_cast<const int8_t *>(pdv + at.indOffset) : 0;
    VEXAC_CHARSTRING text = valueText(gcb, v);
    switch (sym->type) {
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt:
    case VEXA_TypeBigInt:
        if (ind < 0)
            return sendText(gcb, v, ".\n");
        qved_itocstr(gcb, v, intmax_t(readInteger(value, sym->storsize)), 0, &text);
        break;
    case VEXA_TypeReal:
    case VEXA_TypeDouble: {
        if (ind < 0)
            return sendText(gcb, v, ".\n");
        double d;
        if (sym->type == VEXA_TypeReal) {
            float f;
            std::memcpy(&f, value, sizeof f);
            d = f;
        } else {
            std::memcpy(&d, value, sizeof d);
        }
        qved_dtocstr(gcb, v, d, 0, &text);
        break;
    }
    case VEXA_TypeDate:
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp:
        if (ind < 0)
            return sendText(gcb, v, ".\n");
        if (sym->type == VEXA_TypeDate) {
            QVTS_DATE_STRUCT date;
            std::memcpy(&date, value, sizeof date);
            qved_datetocstr(gcb, v, &date, 0, &text);
        } else {
            // A time is held in a full timestamp structure; only the converter differs.
            QVTS_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, value, sizeof ts);
            if (sym->type == VEXA_TypeTime)
                qved_timetocstr(gcb, v, &ts, 0, &text);
            else
                qved_timestamptocstr(gcb, v, &ts, 0, &text);
        }
        break;
    case VEXA_TypeString: {
        // The slot holds a pointer to the string's descriptor, not the text. A null pointer or a
        // negative length is a null string, shown as one blank.
        VEXAC_STRING *s;
        std::memcpy(&s, value, sizeof s);
        if (s == nullptr || s->curlen < 0)
            return sendText(gcb, v, " \n");
        qved_strtocstr(gcb, v, s, &text);
        break;
    }
    case VEXA_TypeCharString:
    case VEXA_TypeBinary: {
        VEXAC_CHARSTRING *s;
        std::memcpy(&s, value, sizeof s);
        if (s == nullptr || s->curlen < 0)
            return sendText(gcb, v, sym->type == VEXA_TypeBinary ? "0\n" : " \n");
        // The stored bytes go out without conversion, so text was never filled and the return may
        // skip the code that frees it.
        return sendValue(gcb, v, s->s, s->curlen);
    }
    default:
        return;
    }
    sendValue(gcb, v, text.s, text.curlen);
    qved_cfreestr(&text);
}

} // namespace

extern "C" {

int qved_debugNumber(const char *bytes, int n, int *at, int64_t limit, int64_t *out)
{
    int64_t value = 0;
    int i = *at;
    // The limit is tested after every digit, so with the limits used here the value cannot
    // overflow 64 bits. With limit 10000000, 100000000 fails at its ninth digit. On failure at and
    // out keep their old values.
    for (; i < n && bytes[i] >= '0' && bytes[i] <= '9'; i++) {
        value = value * 10 + (bytes[i] - '0');
        if (value > limit)
            return 0;
    }
    if (i == *at)
        return 0;
    *at = i;
    *out = value;
    return 1;
}

// The client reads the listing by counts and lengths: the number of frames, then for each its
// name, line, variable count and variables. An item added or dropped here shifts everything after
// it.
void qved_debugStack(VEXAC_EXEC *gcb, VEXA_INT *v, int line)
{
    Frames f;
    collect(gcb, f);
    sendNum(gcb, v, f.depth);
    // Names go as their length in bytes, a newline and the bytes.
    char name[kNameRoom];
    for (int32_t i = 0; i < f.depth; i++) {
        VEXAC_EXEC *owner = nullptr;
        bool first = false;
        VEXA_SCOPE *sc = frameAt(f, i, &owner, &first);
        // Converted before the length is sent, because that length counts encoded bytes: the
        // one-character name é goes as 2.
        const size_t nameBytes = toClient(gcb, v, sc->name, sc->namelen, name, kScopeNameMax);
        sendNum(gcb, v, QVTSLEN(nameBytes));
        send(gcb, v, name, QVTSLEN(nameBytes));
        // The innermost frame gets the line of the current stop; the others show the line last
        // recorded in their own entry.
        sendNum(gcb, v, i == f.depth - 1 ? line : sc->line);
        sendNum(gcb, v, listedCount(sc));
        for (const VEXA_DEBVAR *dv = sc->debvars; dv != nullptr; dv = dv->next) {
            if (!listed(dv))
                continue;
            const int64_t n = dv->name != nullptr ? dv->name->length : 0;
            const size_t bytes = toClient(gcb, v, n > 0 ? dv->name->text : nullptr, n, name, sizeof name);
            sendNum(gcb, v, QVTSLEN(bytes));
            send(gcb, v, name, QVTSLEN(bytes));
            if (const char *word = typeWord(dv->type))
                sendText(gcb, v, word);
        }
    }
}

void qved_debugVar(VEXAC_EXEC *gcb, VEXA_INT *v, const char *bytes, int n)
{
    // "var", a byte, the frame, a byte, the name's length, a byte, the name.
    int at = 4;
    int64_t frame = 0, length = 0;
    // For "var 0 5 total" and a newline, n is 14: frame 0 leaves at on 5, ++at makes it 6, length
    // 5 leaves it on 7, and the name starts at 8 with 6 bytes left, enough for 5. The last test
    // keeps the name inside the received bytes.
    const bool parsed = qved_debugNumber(bytes, n, &at, INT32_MAX, &frame) && ++at < n &&
                        qved_debugNumber(bytes, n, &at, INT32_MAX, &length) && length > 0 &&
                        length <= int64_t(n) - (at + 1);
    Frames f;
    collect(gcb, f);
    VEXAC_EXEC *owner = nullptr;
    bool first = false;
    VEXA_SCOPE *sc = parsed && frame < f.depth ? frameAt(f, frame, &owner, &first) : nullptr;
    if (sc == nullptr)
        return sendText(gcb, v, "<missing>\n");
    // UTF-8 gives at most one character per byte, so a name taken from one command line fits.
    QVChar name[VEXA_DEBUG_COMMAND_MAX];
    const int64_t len = fromClient(v, bytes + at + 1, int(length), name, VEXA_DEBUG_COMMAND_MAX);
    if (len <= 0)
        return sendText(gcb, v, "<missing>\n"); // no variable has a name that is not text
    bool found = false;
    for (const VEXA_DEBVAR *dv = sc->debvars; dv != nullptr; dv = dv->next) {
        if (!listed(dv) || !sameName(dv->name, name, len))
            continue;
        found = true;
        // Only a block's first entry reads the data vector, and only for a variable placed in it.
        // Otherwise the text kept in the record is shown, where a negative length stands for null.
        if (first && owner->pdv != nullptr && dv->sym != nullptr && dv->sym->debugPlace.placed)
            sendLive(gcb, v, owner, dv->sym);
        else if (dv->value.curlen < 0)
            sendText(gcb, v, " \n");
        else
            sendValue(gcb, v, dv->value.s, dv->value.curlen);
    }
    if (!found)
        sendText(gcb, v, "<missing>\n");
}

} // extern "C"
