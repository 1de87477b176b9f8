// Format references: the format's record, its width and decimals, and the
// format variable that generated code binds at run time.
#include "frontend/refs/formats.h"

#include <cstdio>

#include "core/vexa_int.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

#include <qvkernel/containers/qveaa.h>

namespace {

constexpr int kUserFormatsByte = 6;
constexpr uint8_t kUserFormatsBit = 0x04;

bool isDigit(QVChar ch) { return ch >= '0' && ch <= '9'; }

// Digits to a number; false when there is none or it overflows.
bool readNumber(const QVChar *t, int64_t n, int32_t *out)
{
    if (n <= 0)
        return false;
    // The sum is held in 64 bits and checked after each digit, so it cannot overflow before the
    // test: "2147483647" is accepted and "2147483648" is refused. On failure the output is left
    // unset.
    int64_t v = 0;
    for (int64_t i = 0; i < n; i++) {
        if (!isDigit(t[i]))
            return false;
        v = v * 10 + (t[i] - '0');
        if (v > 0x7fffffff)
            return false;
    }
    *out = (int32_t)v;
    return true;
}

// Stands in for a format the service does not know, so that the rest of FormatExpressionLen can
// run unchanged. The name is padded with blanks to 32 characters, cut beyond that, and has no
// terminator. Zeroed fields give a minimum and default width of 0.
VexaHostFormat *placeholder(comp *c, const QVChar *name, int64_t len)
{
    auto *f = static_cast<VexaHostFormat *>(
        qved_alloc(c, qved_progPool(c), sizeof(VexaHostFormat), QVM_ZERO));
    for (int i = 0; i < 32; i++)
        f->name[i] = i < len ? name[i] : ' ';
    f->maxWidth = 256;
    return f;
}

// The instance's format scope, kept for the instance's life.
htbl *formatScope(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (!v->formatScope)
        v->formatScope = qved_allocHash(c, qved_progPool(c), 256);
    v->formatScope->c = c; // the compile that uses the scope now
    return v->formatScope;
}

// Format number 3 gets the variable "_fmt3". The text is formatted as 8-bit characters and then
// widened one by one.
Sym *formatVariable(comp *c, int32_t number)
{
    char text[24];
    int n = std::snprintf(text, sizeof text, "_fmt%d", number);
    QVChar name[24];
    for (int i = 0; i < n; i++)
        name[i] = (unsigned char)text[i];
    name[n] = 0;
    Sym *s = qved_symlkp(formatScope(c), name, n, VEXA_SymVar, VEXA_TypeFormat, 0, 0);
    s->flags |= VEXA_SYMF_GENERATED;
    return s;
}

} // namespace

extern "C" {

uint32_t qved_formatFlags(const Expr *e)
{
    return (e && e->u.fmt) ? (uint32_t)e->u.fmt->flags : 0u;
}

Expr *FormatExpressionLen(comp *c, const QVChar *text, int64_t len)
{
    Expr *e = qved_expr(c, VEXAC_ExprFormat);
    e->type = VEXA_TypeFormat;

    // The text is split at its first dot, then backwards over the digits before it. "dollar12.2"
    // has its dot at 8 and its digits from 6, giving name "dollar", width 12 and decimals 2; "8.2"
    // gives an empty name. Without a dot the digits at the end are still the width.
    int64_t dot = 0;
    while (dot < len && text[dot] != '.')
        dot++;
    int64_t digits = dot;
    while (digits > 0 && isDigit(text[digits - 1]))
        digits--;
    const QVChar *name = text;
    int64_t nameLen = digits;
    const QVChar *decimals = dot < len ? text + dot + 1 : nullptr;
    int64_t decLen = dot < len ? len - dot - 1 : 0;

    // The prefix only selects the locale; it stays part of the name that is looked up.
    bool nl = nameLen >= 2 && qvtolower(name[0]) == 'n' && qvtolower(name[1]) == 'l';
    const VexaHostFormat *found =
        qved_formatServiceFind(c->vexa, name, nameLen, nl ? 1 : 0, c->jnl);
    VexaHostFormat *rec = const_cast<VexaHostFormat *>(found);
    if (!rec) {
        // An unknown format is an error unless qved_optCsource holds. In that case the compile
        // goes on with a placeholder, and the name is put at the head of the instance's list of
        // unknown formats.
        if (!qved_optCsource(c)) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_UNKNOWN, (int)len, text);
            qved_semerr(c);
            return e;
        }
        rec = placeholder(c, name, nameLen);
        c->flags |= VEXAC_UFMT;
        auto *unknown = static_cast<VexaFormatName *>(
            qved_alloc(c, qved_progPool(c), sizeof(VexaFormatName), QVM_ZERO));
        unknown->name = qved_hostString(c, qved_progPool(c), name, nameLen);
        unknown->next = c->vexa->unknownFormats;
        c->vexa->unknownFormats = unknown;
    }
    // The program being compiled records every format it uses.
    VEXA_INT *program = c->vexa->threadProgram ? c->vexa->threadProgram : c->vexa->dataProgram;
    if (program && program->programHash) {
        auto *names = static_cast<QVEAA *>(program->programHash);
        // The key is the whole fixed-size name field and the stored value is the pointer to the
        // record, not the record. A format used twice answers QVEAA_PRESENT, which is as good as a
        // first entry.
        QVStatus st = names->ops->Add(names, rec->name, sizeof rec->name, &rec, sizeof rec);
        if (st != QVEAA_OK && st != QVEAA_PRESENT) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_NOT_KEPT, (int)len, text);
            qved_semerr(c);
        }
    }
    if (rec->userDefined && c->vexa)
        c->vexa->parmFlags[kUserFormatsByte] |= kUserFormatsBit;

    auto *f = static_cast<VEXAC_FORMAT *>(qved_alloc(c, qved_progPool(c), sizeof(VEXAC_FORMAT), QVM_ZERO));
    f->fh = rec;
    // The counter moves on with each format reference, so two uses of one format get separate
    // records and separate variables.
    f->number = (int32_t)c->fmtCounter++;
    f->vtype = (nameLen > 0 && name[0] == '$') ? (qved_optCsource(c) ? 10 : 12) : 8;
    if (rec->class1 == 4)
        f->flags |= VEXA_FMTF_CLASS;
    if (rec->class2 == 4)
        f->flags |= VEXA_FMTF_BINOUT;
    Sym *var = formatVariable(c, f->number);
    // The record is reachable both from the generated variable and from the expression. Width and
    // decimals are filled in below through the same pointer.
    var->info = f;
    e->u.fmt = f;

    // True only when at least one digit stands before the dot or the end. A refused width leaves w
    // at 0, so any decimals above 0 are then reported as well.
    if (dot > digits) {
        int32_t w = 0;
        if (!readNumber(text + digits, dot - digits, &w)) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_UNKNOWN, (int)len, text);
            qved_semerr(c);
        } else if (w < rec->minWidth || w > rec->maxWidth) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_WIDTH, (int)len, text);
            qved_semerr(c);
        } else {
            f->w = w;
        }
    } else {
        f->w = rec->defWidth;
        // Keeps a width taken from the format apart from an equal width written in the program.
        f->flags |= VEXA_FMTF_DEFWIDTH;
    }
    // A closing dot with nothing after it, as in "dollar12.", counts as no decimals and takes the
    // default.
    if (decLen > 0) {
        int32_t d = 0;
        if (!readNumber(decimals, decLen, &d)) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_UNKNOWN, (int)len, text);
            qved_semerr(c);
        } else if (d > f->w) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_DECWIDTH, d, f->w);
            qved_semerr(c);
        } else if (d < rec->minDec || d > rec->maxDec) {
            qvedOutputErr(c->vexa, VEXA_MSG_FORMAT_DECIMALS, (int)len, text);
            qved_semerr(c);
        } else {
            f->d = d;
        }
    } else {
        f->d = rec->defDec;
    }
    return e;
}

// The session locale for "nl" formats, "en_US" for the others.  A bare
// width ("8.2") is the F format.
const VexaHostFormat *qved_formatServiceFind(VEXA_INT *vexa, const QVChar *name, int64_t len, int nlLocale,
                                             QVJournal *jnl)
{
    QVEFMT *f = vexa != nullptr ? vexa->formatObject : nullptr;
    // Without a format object every name counts as not found, and FormatExpressionLen then takes
    // its path for unknown formats.
    if (f == nullptr)
        return nullptr;
    static const QVChar kPlain[] = {'F'};
    if (len == 0) {
        name = kPlain;
        len = 1;
    }
    auto *locale = static_cast<QVNlsLocale *>(nlLocale ? vexa->locale : vexa->numbers);
    return f->ops->Find(f, name, len, locale, 5, jnl);
}

Expr *FormatExpression(comp *c, const QVChar *text)
{
    int64_t n = 0;
    while (text[n])
        n++;
    return FormatExpressionLen(c, text, n);
}

} // extern "C"
