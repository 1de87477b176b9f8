// Typing a symbol from a type record: SQL type code, storage size,
// indicator size, decimal checks and the storage companion of character
// and binary values.
#include <cstring>

#include "sema/symtab.h"
#include "sema/sema_text.h"

#include "core/vexa_int.h"
#include "values/decimal/decimal_link.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

#include <qvkernel/kernel/nls.h>

namespace {

// Turns a type record into the stored properties of a symbol. The setters that take a type build
// or copy a TypeRec and end in setType, which fills the symbol, checks decimals and creates the
// companion; all but qved_symSetTypeNoAdjustEncoding pass through qved_adjustEncoding first. A bad
// decimal, an unknown encoding or a companion name in use is reported through VEXAC_SEMERR in
// c->flags, while the returned status only tells of an unknown type. What a symbol's info points
// to depends on its kind and type, so both must be known before it is cast.
constexpr uint8_t kOptCsource = 0x08; // option byte 0

bool csource(const comp *c) { return c->vexa && (c->vexa->parmFlags[0] & kOptCsource); }

// The most bytes one character of the encoding takes; 0 when unknown.
uint32_t maxBytes(comp *c, int32_t cei)
{
    auto *nls = static_cast<QVNls *>(c->vexa ? c->vexa->nls : nullptr);
    const QVNlsEncProps *props = nullptr;
    if (!nls || nls->ops->EncodingProperties(nls, cei, &props) != 0 || !props)
        return 0;
    return props->maxbytes;
}

// The Var types need no mention: setType has already replaced them by their base type plus
// VEXA_SYMF_VARYING when this is asked.
bool storedAsString(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeString ||
           t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary;
}

void checkDecimal(comp *c, Sym *s)
{
    if (qved_compileEnableDecimal(c->vexa) != 0)
        c->flags |= VEXAC_SEMERR;
    // Temporaries and pointers may carry no precision, as initBtype gives them length 0, so the
    // range check would reject them wrongly.
    if (s->kind == VEXA_SymTemp || s->kind == VEXA_SymPointer || s->kind == VEXA_SymPointerPointer)
        return;
    int64_t p = s->length;
    int32_t sc = s->scale;
    bool zeroOk = s->kind == VEXA_SymParm || s->kind == VEXA_SymParmArr ||
                  (s->flags & VEXA_SYMF_RETIND);
    // Precision runs from 1 to 52 and the scale may not exceed it: (5,2) passes, (5,6) and (53,0)
    // fail. Parameters and symbols with VEXA_SYMF_RETIND may also have (0,0).
    bool ok = (zeroOk && p == 0 && sc == 0) || (p >= 1 && sc <= p && p < 53);
    if (!ok) {
        TypeRec t;
        qved_sym2type(s, &t);
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_DECIMAL, c->line,
                      qved_TypeTextOf((uint32_t)t.type, t.flags), (int32_t)p, sc, s->namelen,
                      s->name);
        c->flags |= VEXAC_SEMERR;
    }
}

// "_x" + family letter + use letter + the companion number.
void makeCompanion(comp *c, Sym *s)
{
    char family = (s->type == VEXA_TypeString) ? 's'
                  : (s->type == VEXA_TypeYALDBinary || s->type == VEXA_TypeBinary) ? 'b'
                                                                                     : 'c';
    // The first match wins, so a varying character temporary gets 't' and not 'v', for example
    // _xct7.
    char use = (s->flags & VEXA_SYMF_CONS)      ? 'c'
               : s->kind == VEXA_SymTemp        ? 't'
               : (s->flags & VEXA_SYMF_VARYING) ? 'v'
                                                : 'f';
    QVChar name[40];
    int n;
    // A program variable of the same name keeps it: the number is passed over.
    do {
        n = qved_formatQV(name, 40, "_x%c%c%u", family, use, ++c->companionCounter);
    } while (qved_symfnd(s->scope, name, n, 1));
    // The companion is a plain variable even when its owner is a temporary or an array. Storage
    // size and encoding are copied by hand below, as it is not sent through setType.
    Sym *comp_ = qved_symlkp(s->scope, name, n, VEXA_SymVar, s->type, s->length, 0);
    comp_->storsize = s->storsize;
    comp_->cei = s->cei;
    if (comp_->flags & VEXA_SYMF_DEFINED) {
        qvedOutputErr(c->vexa, VEXA_MSG_NAME_IN_USE, comp_->namelen, comp_->name);
        c->flags |= VEXAC_SEMERR;
    }
    comp_->flags |= (s->flags & (VEXA_SYMF_VARYING | VEXA_SYMF_CONS)) | VEXA_SYMF_DROP |
                    VEXA_SYMF_ESA | VEXA_SYMF_GENERATED;
    comp_->info = s;
    // An array's info already holds its ArrayRec, so the companion goes into aux there; storing it
    // in info would lose the record. The link back to the owner is in the companion's own info.
    if (s->kind == VEXA_SymArr && s->info)
        static_cast<ArrayRec *>(s->info)->aux = comp_;
    else
        s->info = comp_;
}

bool wantsCompanion(const Sym *s)
{
    switch (s->kind) {
    case VEXA_SymVar: case VEXA_SymTemp: case VEXA_SymArr: case VEXA_SymParm:
    case VEXA_SymParmArr: case VEXA_SymThreadParm: break;
    default: return false;
    }
    // A scope is required because makeCompanion looks up and declares the name in it.
    return s->scope && !(s->flags & (VEXA_SYMF_BYREF | VEXA_SYMF_RETPTR)) &&
           storedAsString(s->type);
}

// len * by, held at INT64_MAX where the product would not fit: a size
// that large is reported by the storage check, never wrapped.
int64_t timesSaturated(int64_t len, int64_t by)
{
    int64_t out;
    // A negative length is also held at the maximum. The longest temporary string, 2147483647
    // characters of 4 bytes, gives 8589934588 and still fits.
    if (len < 0 || __builtin_mul_overflow(len, by, &out)) return INT64_MAX;
    return out;
}

QVStatus setType(comp *c, Sym *s, const TypeRec *t)
{
    uint32_t type = (uint32_t)t->type;
    bool varying = (t->flags & VEXA_SYMF_VARYING) != 0;
    // VEXA_TypeYALDChar and VEXA_TypeYALDBinary keep their type when varying; their cases in the
    // switch read the flag instead.
    if (varying) {
        if (type == VEXA_TypeString) type = VEXA_TypeStringVar;
        else if (type == VEXA_TypeCharString) type = VEXA_TypeCharStringVar;
        else if (type == VEXA_TypeBinary) type = VEXA_TypeBinaryVar;
    }
    s->type = type;
    s->length = t->length;
    s->scale = t->scale;
    s->attr1 = (uint32_t)t->attr1;
    s->attr2 = (uint32_t)t->attr2;
    s->cei = t->cei;
    // This has to come before the switch, which reads VARYING from the symbol's flags. Flags are
    // only added, so typing a symbol again does not clear those from an earlier type.
    s->flags |= t->flags & VEXA_SYMF_TYPEFLAGS;

    int64_t len = s->length;
    switch (type) {
    case VEXA_TypeTinyInt: s->sqltype = -6; s->storsize = 1; break;
    case VEXA_TypeSmallInt: s->sqltype = 5; s->storsize = 2; break;
    case VEXA_TypeInt: s->sqltype = 4; s->storsize = 4; break;
    case VEXA_TypeBigInt: s->sqltype = -5; s->storsize = 8; break;
    case VEXA_TypeDec:
    case VEXA_TypeNum:
        s->sqltype = type == VEXA_TypeDec ? 3 : 2;
        s->storsize = 24;
        s->cei = 62;
        checkDecimal(c, s);
        break;
    case VEXA_TypeReal: s->sqltype = 7; s->storsize = 4; break;
    case VEXA_TypeDouble: s->sqltype = 8; s->storsize = 8; break;
    case VEXA_TypeYALDChar: {
        bool vary = (s->flags & VEXA_SYMF_VARYING) != 0;
        if (qved_ceiIsUnicode(s->cei))
            s->sqltype = vary ? -9 : -8;
        else
            s->sqltype = vary ? 12 : 1;
        // Length counts characters here: 10 characters of up to 4 bytes take 40 bytes. An unknown
        // encoding yields 0 and is sized like a single-byte one.
        uint32_t mb = maxBytes(c, s->cei);
        s->storsize = (mb > 1) ? timesSaturated(len, mb) : len;
        break;
    }
    case VEXA_TypeCharString: s->sqltype = 1; s->storsize = len; break;
    // The Var cases pick the varying SQL code, then restore the base type and record the
    // difference in the flag, so later code compares one type only.
    case VEXA_TypeCharStringVar:
        s->sqltype = 12; s->storsize = len; s->type = VEXA_TypeCharString;
        s->flags |= VEXA_SYMF_VARYING;
        break;
    case VEXA_TypeString: s->sqltype = -8; s->storsize = timesSaturated(len, 4); break;
    case VEXA_TypeStringVar:
        s->sqltype = -9; s->storsize = timesSaturated(len, 4); s->type = VEXA_TypeString;
        s->flags |= VEXA_SYMF_VARYING;
        break;
    case VEXA_TypeDate: s->sqltype = 91; s->storsize = 6; break;
    case VEXA_TypeTime: s->sqltype = 92; s->storsize = 16; break;
    case VEXA_TypeTimeStamp: s->sqltype = 93; s->storsize = 16; break;
    // From here on an identity is a BigInt that is told apart only by its flag.
    case VEXA_TypeIdentity:
        s->sqltype = -5; s->storsize = 8; s->type = VEXA_TypeBigInt;
        s->flags |= VEXA_SYMF_IDENTITY;
        break;
    case VEXA_TypeYALDBinary:
        s->sqltype = (s->flags & VEXA_SYMF_VARYING) ? -3 : -2; s->storsize = len;
        break;
    case VEXA_TypeBinary: s->sqltype = -2; s->storsize = len; break;
    case VEXA_TypeBinaryVar:
        s->sqltype = -3; s->storsize = len; s->type = VEXA_TypeBinary;
        s->flags |= VEXA_SYMF_VARYING;
        break;
    case VEXA_TypeVarinfo: break;
    // An unknown type returns early, without indicator size or companion, though length, scale,
    // encoding and flags have already been overwritten.
    default: s->type = VEXA_TypeNone; return VEXA_RC_BADTYPE;
    }
    if ((s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) && s->kind == VEXA_SymVar) {
        // The lengths are read at run time too (BY movers of thread sets and
        // of the in-database read): they live as long as the variable.
        QVPool *pool = s->scope && s->scope->pool ? s->scope->pool : c->pool;
        // DECIMAL(5,2) gets 7, enough for "-123.45", and DECIMAL(5,5) gets 8.
        // qved_symSetDecimalIndSize later finds this record through info.
        auto *d = static_cast<DecimalInfo *>(qved_alloc(c, pool, sizeof(DecimalInfo), QVM_ZERO));
        // The text of a value: its digits, a sign and a point, and the
        // zero before the point when every digit is a fraction digit
        // ("-0.00001" of DECIMAL(5,5)).
        d->inlen = d->outlen = s->length + 2 + (s->length > 0 && s->scale == s->length ? 1 : 0);
        s->info = d;
    }
    // The indicator size depends on the final type, so it is set after the switch.
    qved_symSetIndSize(s);
    if (s->kind == VEXA_SymVar || s->kind == VEXA_SymTemp)
        s->typemax = INT64_MAX;
    // The companion comes last because it copies the type, length, storage size, encoding and
    // flags settled above.
    if (wantsCompanion(s))
        makeCompanion(c, s);
    return 0;
}

} // namespace

extern "C" {

// For integers this counts decimal digits, not bytes: VEXA_TypeInt gives 10, as 2147483647 has ten
// digits, while setType stores it in 4 bytes. Decimal types give 0, their precision being set
// elsewhere.
int64_t qved_NumericTypeSize(uint32_t type)
{
    switch (type) {
    case VEXA_TypeTinyInt: return 3;
    case VEXA_TypeSmallInt: return 5;
    case VEXA_TypeInt: return 10;
    case VEXA_TypeBigInt: case VEXA_TypeIdentity: return 19;
    case VEXA_TypeReal: return 9;
    case VEXA_TypeDouble: return 15;
    default: return 0;
    }
}

void qved_adjustEncoding(comp *c, TypeRec *t)
{
    if (csource(c) || (t->type != VEXA_TypeCharString && t->type != VEXA_TypeCharStringVar))
        return;
    auto *nls = static_cast<QVNls *>(c->vexa ? c->vexa->nls : nullptr);
    const QVNlsEncProps *props = nullptr;
    // The type is left as it was after this error, and qved_symSetType still goes on to set it.
    if (!nls || nls->ops->EncodingProperties(nls, t->cei, &props) != 0 || !props) {
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_CEI, t->cei);
        c->flags |= VEXAC_SEMERR;
        return;
    }
    // Text in an encoding that is not single-byte becomes a String of the same length in
    // characters. A length of 10 then takes 40 bytes in setType instead of 10.
    if (props->maxbytes != 1) {
        // The request may say varying by its type or by its flag; either leads to
        // VEXA_TypeStringVar.
        bool vary = t->type == VEXA_TypeCharStringVar || (t->flags & VEXA_SYMF_VARYING);
        t->type = vary ? VEXA_TypeStringVar : VEXA_TypeString;
        t->flags |= VEXA_SYMF_CHARSET;
    }
}

QVStatus qved_symSetTypeNoAdjustEncoding(comp *c, Sym *sym, const TypeRec *t)
{
    return setType(c, sym, t);
}

QVStatus qved_symSetType(comp *c, Sym *sym, const TypeRec *t)
{
    // The adjustment works in place, so it is made on a copy and the caller's record stays
    // unchanged.
    TypeRec adj = *t;
    qved_adjustEncoding(c, &adj);
    return setType(c, sym, &adj);
}

QVStatus qved_symSetTypeSym(comp *c, Sym *sym, const Sym *source)
{
    TypeRec t;
    qved_sym2type(source, &t);
    return qved_symSetType(c, sym, &t);
}

QVStatus qved_symSetTypeExpr(comp *c, Sym *sym, const Expr *e)
{
    TypeRec t;
    qved_expr2type(e, &t);
    return qved_symSetType(c, sym, &t);
}

QVStatus qved_symSetTypeStringColSize(comp *c, Sym *sym, int64_t length)
{
    TypeRec t;
    // Encoding adjustment leaves either choice alone: it skips everything under the C source
    // option and does not touch VEXA_TypeString.
    qved_initType(c, csource(c) ? VEXA_TypeCharString : VEXA_TypeString, &t);
    t.length = length;
    return qved_symSetType(c, sym, &t);
}

QVStatus qved_symSetTypeString(comp *c, Sym *sym) { return qved_symSetTypeStringColSize(c, sym, 8); }

static QVStatus setSimple(comp *c, Sym *sym, int32_t type)
{
    TypeRec t;
    qved_initType(c, type, &t);
    return qved_symSetType(c, sym, &t);
}

QVStatus qved_symSetTypeDouble(comp *c, Sym *sym) { return setSimple(c, sym, VEXA_TypeDouble); }
QVStatus qved_symSetTypeInt(comp *c, Sym *sym) { return setSimple(c, sym, VEXA_TypeInt); }
QVStatus qved_symSetTypeTinyInt(comp *c, Sym *sym) { return setSimple(c, sym, VEXA_TypeTinyInt); }

void qved_symSetIndSize(Sym *sym)
{
    sym->indsize = (qved_typeIsChar(sym->type) || qved_typeIsBinary(sym->type)) ? 0 : 1;
}

void qved_symSetDecimalIndSize(Sym *sym, uint32_t decIndSize, uint32_t indSize)
{
    sym->indsize = indSize;
    // The cast holds for decimal variables only; info of a character variable points to its
    // companion symbol, so do not call this for one.
    if (sym->kind == VEXA_SymVar && sym->info)
        static_cast<DecimalInfo *>(sym->info)->indsize = decIndSize;
}

// Set the strategy before typing: setType creates no companion for a by-reference symbol. A value
// other than VEXA_SYMF_BYREF or 0 leaves the flag as it is.
QVStatus qved_symSetStrategy(Sym *sym, uint64_t strategy)
{
    if (strategy == VEXA_SYMF_BYREF)
        sym->flags |= VEXA_SYMF_BYREF;
    else if (strategy == 0)
        sym->flags &= ~VEXA_SYMF_BYREF;
    return 0;
}

QVStatus qved_symSetHave(comp *, Sym *sym, void *record)
{
    sym->have = record;
    return 0;
}

} // extern "C"
