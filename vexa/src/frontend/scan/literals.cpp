// Literal symbols and the constant variables that hold their values.
#include <cstdio>
#include <cstring>

#include "frontend/scan/literals.h"

#include "core/vexa_int.h"
#include "values/decimal/decimal_link.h"
#include "host/kernel_access.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "core/value_types.h"

namespace {

htbl *globalScope(comp *c) { return VEXAC_GLOBALSCOPE(c); }

// Values of constants outlive the compile.
QVPool *programPool(comp *c) { return (c->vexa && c->vexa->pool) ? c->vexa->pool : c->pool; }

// Callers pass records held in their own stack variables, so the bytes must be copied before a
// constant variable can point at them.
void *programCopy(comp *c, const void *value, size_t size)
{
    void *p = qved_alloc(c, programPool(c), size, QVM_ZERO);
    std::memcpy(p, value, size);
    return p;
}

// A date, time or timestamp literal: the symbol under the text between the
// delimiters, and its constant variable holding the record.
Sym *dateTimeSym(comp *c, const QVChar *inner, int64_t n, uint32_t type, int64_t length,
                 const void *record, size_t size)
{
    Sym *lit = qved_symlkp(globalScope(c), inner, n, VEXA_SymLiteral, type, length, 0);
    lit->length = length;
    lit->flags |= VEXA_SYMF_CONS;
    // A filled info means this literal was completed earlier. Returning here lets repeated uses
    // share one constant variable instead of allocating another record.
    if (lit->info)
        return lit;
    TypeRec t;
    qved_initType(c, (int32_t)type, &t);
    t.length = length;
    qved_symSetTypeNoAdjustEncoding(c, lit, &t);
    Sym *v = qved_constantVariable(c, "_dtcons", type, length);
    qved_symSetTypeNoAdjustEncoding(c, v, &t);
    v->info = programCopy(c, record, size);
    // Set last, since a non-null info is what marks the literal as complete for the next lookup.
    lit->info = v;
    return lit;
}

// Clears the whole record first, then narrows each 64-bit part to its field's width without
// checking it, so callers pass values that have already been parsed.
QVTS_TIMESTAMP_STRUCT stampOf(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s,
                              int64_t f)
{
    QVTS_TIMESTAMP_STRUCT r;
    std::memset(&r, 0, sizeof r);
    r.year = (QVTSSMALLINT)y;
    r.month = (QVTSUSMALLINT)mo;
    r.day = (QVTSUSMALLINT)d;
    r.hour = (QVTSUSMALLINT)h;
    r.minute = (QVTSUSMALLINT)mi;
    r.second = (QVTSUSMALLINT)s;
    r.fraction = (QVTSUINTEGER)f;
    return r;
}

// Time of day limits of a literal (the text parser itself sets none).
bool timeInRange(int64_t h, int64_t m, int64_t s) { return h <= 23 && m <= 59 && s <= 59; }

} // namespace

extern "C" {

// A null symbol is accepted and gives a scalar expression of type VEXA_TypeNone. Line and method
// are taken from the compile's current position.
Expr *qved_scalarExprOf(comp *c, Sym *sym)
{
    auto *e = static_cast<Expr *>(qved_alloc(c, c->pool, sizeof(Expr), QVM_ZERO));
    e->kind = VEXAC_ExprScalar;
    e->line = c->line;
    e->method = c->curMethod;
    e->u.sym = sym;
    e->type = sym ? sym->type : (uint32_t)VEXA_TypeNone;
    return e;
}

Expr *LiteralExpression(comp *c, const QVChar *text, uint32_t type, uint64_t symflags)
{
    int64_t n = 0;
    while (text[n])
        n++;
    return qved_scalarExprOf(c, qved_LiteralSymbol(c, text, n, type, 0, symflags));
}

Sym *DecimalSym(comp *c, const QVChar *text, int64_t len)
{
    if (qved_compileEnableDecimal(c->vexa) != 0 || !qved_decimalLink.fromText) {
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    const QVChar *num = text;
    int64_t n = len;
    // The internal spelling __n1.25 is reduced to 1.25 for conversion only; the symbol lookup
    // below still uses the full text as its name.
    if (n >= 3 && num[0] == '_' && num[1] == '_' && (num[2] == 'n' || num[2] == 'N')) {
        num += 3;
        n -= 3;
    }
    uint8_t value[VEXA_DECIMAL_BYTES];
    int32_t digits = 0;
    if (qved_decimalLink.fromText(c->vexa, num, n, value, &digits) != 0)
        return nullptr;
    // The literal's scale is the digits written after its point, so that
    // 1.25n * 1.5n keeps three fraction digits as the same values in
    // variables do; its precision holds them all (0.001n is (3,3)).
    int32_t scale = 0;
    // For 1.25, n is 4 and the point is at index 1, so the scale is 4 - 1 - 1 = 2. Without a point
    // it stays 0.
    for (int64_t i = 0; i < n; i++)
        if (num[i] == '.') {
            scale = (int32_t)(n - i - 1);
            break;
        }
    // Precision may not be smaller than scale: a value such as 0.001 has scale 3, so a smaller
    // digit count is raised to 3.
    if (digits < scale)
        digits = scale;
    Sym *lit = qved_symlkp(globalScope(c), text, len, VEXA_SymLiteral, VEXA_TypeDec, digits, 0);
    lit->flags |= VEXA_SYMF_CONS | VEXA_SYMF_BYREF;
    if (lit->info)
        return lit;
    TypeRec t;
    qved_initType(c, VEXA_TypeDec, &t);
    t.length = digits;
    t.scale = scale;
    Sym *v = qved_constantVariable(c, "__deccons", VEXA_TypeDec, digits);
    qved_symSetTypeNoAdjustEncoding(c, v, &t);
    // The variable's value record takes the place of its decimal information.
    v->info = programCopy(c, value, sizeof value);
    lit->type = VEXA_TypeDec;
    lit->length = digits;
    lit->scale = scale;
    lit->storsize = VEXA_DECIMAL_BYTES;
    lit->sqltype = 3;
    lit->cei = 62;
    lit->indsize = 1;
    // Links the literal to its constant and makes the early return above take effect for later
    // uses of the same text.
    lit->info = v;
    return lit;
}

Sym *DateSym(comp *c, const QVChar *text, int64_t len)
{
    // The first and last characters are dropped as delimiters without being looked at, so at least
    // two must be present.
    if (len < 2)
        return nullptr;
    int64_t y, m, d;
    if (qvedParseDate(c->vexa, text + 1, len - 2, &y, &m, &d) != 0)
        return nullptr;
    QVTS_DATE_STRUCT r;
    r.year = (QVTSSMALLINT)y;
    r.month = (QVTSUSMALLINT)m;
    r.day = (QVTSUSMALLINT)d;
    return dateTimeSym(c, text + 1, len - 2, VEXA_TypeDate, 10, &r, sizeof r);
}

Sym *TimeSym(comp *c, const QVChar *text, int64_t len)
{
    if (len < 2)
        return nullptr;
    int64_t h, mi, s, f;
    if (qvedParseTime(c->vexa, text + 1, len - 2, &h, &mi, &s, &f) != 0 || !timeInRange(h, mi, s))
        return nullptr;
    // A time literal is stored as a full timestamp record, so the date part is filled from
    // qvzdate, which hands back month, day, year in that order.
    int32_t month, day, year;
    qvzdate(&month, &day, &year);
    QVTS_TIMESTAMP_STRUCT r = stampOf(year, month, day, h, mi, s, f);
    // The type length is the number of characters between the delimiters, so 10:15:00 gets 8,
    // whereas a date literal has a fixed 10.
    return dateTimeSym(c, text + 1, len - 2, VEXA_TypeTime, len - 2, &r, sizeof r);
}

Sym *TimeStampSym(comp *c, const QVChar *text, int64_t len)
{
    if (len < 2)
        return nullptr;
    int64_t y, mo, d, h, mi, s, f;
    // Parsing alone is not enough: an hour of 24 or a second of 60 must still be refused by the
    // range check.
    if (qvedParseTimeStamp(c->vexa, text + 1, len - 2, &y, &mo, &d, &h, &mi, &s, &f) != 0 ||
        !timeInRange(h, mi, s))
        return nullptr;
    QVTS_TIMESTAMP_STRUCT r = stampOf(y, mo, d, h, mi, s, f);
    return dateTimeSym(c, text + 1, len - 2, VEXA_TypeTimeStamp, len - 2, &r, sizeof r);
}

Expr *DateTimeExpr(comp *c, const QVChar *text, uint32_t type)
{
    int64_t n = 0;
    while (text[n])
        n++;
    // The text is const and its ends are about to be overwritten, so work on a copy; the extra
    // element carries the terminating NUL.
    auto *buf = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(n + 1), 0));
    std::memcpy(buf, text, sizeof(QVChar) * (size_t)(n + 1));
    // Whatever delimiters the caller's text has become double quotes. Shorter text is left alone,
    // and the symbol functions reject it by returning null.
    if (n >= 2) {
        buf[0] = '"';
        buf[n - 1] = '"';
    }
    Sym *s = nullptr;
    QVStatus code = VEXA_MSG_BAD_DATE_LIT;
    switch (type) {
    case VEXA_TypeDate: s = DateSym(c, buf, n); break;
    case VEXA_TypeTime: s = TimeSym(c, buf, n); code = VEXA_MSG_BAD_TIME_LIT; break;
    default: s = TimeStampSym(c, buf, n); code = VEXA_MSG_BAD_TS_LIT; break;
    }
    // Each literal kind reports its own message code, with the quoted copy as the text, and SEMERR
    // marks the compile as failed.
    if (!s) {
        qvedOutputErr(c->vexa, code, (int32_t)n, buf);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    return qved_scalarExprOf(c, s);
}

} // extern "C"
