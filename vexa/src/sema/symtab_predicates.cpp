// Questions the passes ask of types and symbols, and the variable-list
// prefixes of alias arrays.
#include "sema/symtab.h"

#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

namespace {

// A fixed type code with the VARYING flag and the matching Var code describe the same type;
// folding makes them compare equal. Codes without a Var partner come back unchanged.
uint32_t foldVarying(uint32_t type, uint64_t flags)
{
    if (!(flags & VEXA_SYMF_VARYING))
        return type;
    switch (type) {
    case VEXA_TypeString: return VEXA_TypeStringVar;
    case VEXA_TypeCharString: return VEXA_TypeCharStringVar;
    case VEXA_TypeBinary: return VEXA_TypeBinaryVar;
    default: return type;
    }
}

// A symbol without a scope, or whose scope has no compile attached, counts as not global.
bool inGlobalScope(const Sym *s)
{
    return s->scope && s->scope->c && s->scope == VEXAC_GLOBALSCOPE(s->scope->c);
}

// Shared test of the three list predicates below. A candidate must be global, not a parameter and
// not constant. A typed one needs an I/O type; an untyped one passes while it is still undefined.
bool scalarVarlistTest(const Sym *s, bool arraysToo)
{
    bool kindOk = s->kind == VEXA_SymVar;
    // An array that has no record yet is taken as an ordinary array; an alias array is refused.
    if (!kindOk && arraysToo && s->kind == VEXA_SymArr)
        kindOk = !(s->info && (static_cast<const ArrayRec *>(s->info)->flags & VEXA_ARRF_ALIAS));
    if (!kindOk || !inGlobalScope(s))
        return false;
    if (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM | VEXA_SYMF_ESA))
        return false;
    if (qved_symIsConst(s))
        return false;
    return qved_typeIsIO(s->type) ||
           (s->type == VEXA_TypeNone && !(s->flags & VEXA_SYMF_DEFINED));
}

// A prefix or name in double quotes compares without them, exactly.
bool unquote(const QVChar *&t, int64_t &n)
{
    if (n >= 2 && t[0] == '"' && t[n - 1] == '"') {
        t++;
        n -= 2;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

// These range tests rest on the order of the type codes: a code placed between the bounds joins
// the class without any change here.
int qved_typeIsNumeric(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble; }
int qved_typeIsChar(uint32_t t) { return t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar; }
int qved_typeIsBinary(uint32_t t) { return t >= VEXA_TypeYALDBinary && t <= VEXA_TypeBinaryVar; }
int qved_typeIsIO(uint32_t t)
{
    return qved_typeIsNumeric(t) || qved_typeIsChar(t) || qved_typeIsBinary(t) ||
           (t >= VEXA_TypeDate && t <= VEXA_TypeTimeStamp);
}

// Lengths, scales, attributes and encodings must be equal as well as the folded codes. DECIMAL and
// NUMERIC stay different here, unlike in qved_typeCodesMatch.
int qved_typesMatch(const TypeRec *a, const TypeRec *b)
{
    return a->length == b->length && a->scale == b->scale && a->attr1 == b->attr1 &&
           a->attr2 == b->attr2 && a->cei == b->cei &&
           foldVarying((uint32_t)a->type, a->flags) == foldVarying((uint32_t)b->type, b->flags);
}

int qved_symTypesMatch(const Sym *a, const Sym *b)
{
    return foldVarying(a->type, a->flags) == foldVarying(b->type, b->flags);
}

// Eight characters hold a time and nineteen a timestamp; a point adds one more. TIME(3) has length
// 12, giving 12 - 9 = 3, and TIMESTAMP(6) has 26, giving 26 - 20 = 6.
int32_t qved_symTimePrecision(const Sym *s)
{
    if (!(s->flags & VEXA_SYMF_TIMEPREC))
        return -1;
    // The declared length holds the base length, and the digits with their
    // point when there are any.
    if (s->type == VEXA_TypeTime)
        return s->length == 8 ? 0 : int32_t(s->length - 9);
    if (s->type == VEXA_TypeTimeStamp)
        return s->length == 19 ? 0 : int32_t(s->length - 20);
    return -1;
}

// DECIMAL and NUMERIC are one type here: a database may describe a
// DECIMAL column as NUMERIC (PostgreSQL does).
static uint32_t foldNumeric(uint32_t t) { return t == VEXA_TypeNum ? (uint32_t)VEXA_TypeDec : t; }

int qved_typeCodesMatch(const TypeRec *a, const TypeRec *b)
{
    return foldNumeric(foldVarying((uint32_t)a->type, a->flags)) == foldNumeric(foldVarying((uint32_t)b->type, b->flags));
}

// Compares raw codes without the VARYING folding, so a fixed and a Var binary type do not conform,
// while two character types do whatever their codes.
int qved_SymTypesConform(const Sym *a, const Sym *b)
{
    return a->type == b->type || (qved_typeIsChar(a->type) && qved_typeIsChar(b->type));
}

// A literal is constant by its kind alone, so a missing value such as "." gives 1 here although
// qved_LiteralSymbol leaves CONS off it.
int qved_symIsConst(const Sym *s)
{
    return s->kind == VEXA_SymLiteral || (s->flags & VEXA_SYMF_CONS);
}

int qved_symIsDefined(const Sym *s) { return (s->flags & VEXA_SYMF_DEFINED) != 0; }

int qved_symIsIOType(const Sym *s)
{
    return !(s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM)) && qved_typeIsIO(s->type);
}

// The first two predicates run the same test; the third also admits arrays that are not aliases.
int qved_symIsOkayInScalarVarlist(const Sym *s) { return scalarVarlistTest(s, false); }
int qved_symIsIOVar(const Sym *s) { return scalarVarlistTest(s, false); }
int qved_symIsOkayInVarlist(const Sym *s) { return scalarVarlistTest(s, true); }

// An undefined symbol gives 0 whatever its kind. Arrays and literals are not variables here even
// when defined.
int qvedSymIsaVariable(const Sym *s)
{
    if (!qved_symIsDefined(s))
        return 0;
    switch (s->kind) {
    case VEXA_SymVar: case VEXA_SymTemp: case VEXA_SymPointer: case VEXA_SymPointerPointer:
    case VEXA_SymParm: case VEXA_SymThreadParm: return 1;
    default: return 0;
    }
}

// Returns the missing-value character itself, with letters in upper case: ".a" gives 'A', "._"
// gives '_' and "." gives '.'. Other text, ".5" included, gives 0, so the result also serves as a
// truth value.
QVChar qved_symIsMiss(const QVChar *t, int64_t n)
{
    if (n == 1 && t[0] == '.')
        return '.';
    if (n == 2 && t[0] == '.') {
        QVChar c = t[1];
        if (c == '_') return '_';
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        if (c >= 'A' && c <= 'Z') return c;
    }
    return 0;
}

int qved_TypeRequiresIndicator(uint32_t t)
{
    return qved_typeIsNumeric(t) || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}

int qved_typeAllowsMissing(uint32_t t) { return t == VEXA_TypeDouble; }

// The list includes 27, the encoding qved_LiteralSymbol gives to national strings that have none
// of their own.
int qved_ceiIsUnicode(int32_t cei)
{
    switch (cei) {
    case 19: case 20: case 24: case 25: case 26: case 27: return 1;
    default: return 0;
    }
}

// CLOSED is read from the first entry alone and shuts off the whole list; ACTIVE is tested entry
// by entry, and the first active one is returned.
PrefixEntry *qved_FirstPrefix(PrefixEntry *first)
{
    if (!first || (first->flags & VEXA_PREFIX_CLOSED))
        return nullptr;
    for (PrefixEntry *e = first; e; e = e->next)
        if (e->flags & VEXA_PREFIX_ACTIVE)
            return e;
    return nullptr;
}

// Null covers several cases: no array, no record, an array that is not an alias, or a list with no
// usable prefix.
PrefixEntry *qved_SymFirstPrefix(const Sym *s)
{
    if (s->kind != VEXA_SymArr || !s->info)
        return nullptr;
    auto *a = static_cast<const ArrayRec *>(s->info);
    return (a->flags & VEXA_ARRF_ALIAS) ? qved_FirstPrefix(a->prefixes) : nullptr;
}

int qved_PrefixCoversSymName(const PrefixEntry *e, const Sym *s)
{
    if (!e || !(e->flags & VEXA_PREFIX_ACTIVE))
        return 0;
    const QVChar *p = e->text;
    int64_t plen = zwStrTLen(p);
    const QVChar *nm = s->name;
    int64_t nlen = s->namelen;
    bool quoted = unquote(p, plen);
    // unquote must stand on the left of ||: it also strips the name's quotes, and would be skipped
    // for a quoted prefix if the operands were swapped.
    quoted = unquote(nm, nlen) || quoted;
    // Lengths are compared after unquoting, so a prefix written "ab" in quotes counts as 2 units
    // and can cover a two-letter name.
    if (plen > nlen)
        return 0;
    // Quotes on either side are enough to make the comparison exact.
    if (quoted)
        return zwWMemCmp(p, nm, plen) == 0;
    return qvzseqn(p, plen, nm, plen);
}

// Lists the alias arrays of a scope that have a usable prefix, in the order the walk meets them.
// The nodes come from the scope's own pool.
SymList *qvedActivePrefixVars(htbl *scope)
{
    if (!scope)
        return nullptr;
    comp *c = scope->c;
    // The flag marks the table as fixed while the iterator runs and is cleared after the loop; a
    // return added in between would leave it set.
    if (c)
        c->flags |= VEXAC_HTBL_FIXED;
    SymList *head = nullptr, **tail = &head;
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        if (!qved_SymFirstPrefix(it.cur))
            continue;
        auto *n = static_cast<SymList *>(qved_alloc(c, scope->pool, sizeof(SymList), QVM_ZERO));
        n->sym = it.cur;
        *tail = n;
        // Keeping the address of the last link appends each node without walking the list again.
        tail = &n->next;
    }
    if (c)
        c->flags &= ~VEXAC_HTBL_FIXED;
    return head;
}

// The argument must be a plain symbol reference: a table symbol inside a larger expression gives
// null.
Sym *qved_GetTable(const ArgNode *arg)
{
    if (!arg || !arg->expr || arg->expr->kind != VEXAC_ExprScalar)
        return nullptr;
    Sym *s = arg->expr->u.sym;
    return (s && s->type == VEXA_TypeTable) ? s : nullptr;
}

} // extern "C"
