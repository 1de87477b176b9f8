// Temporaries: per-method pools of compiler-made variables that hold
// intermediate values.  A statement's temporaries are freed before the next
// statement is checked, so they are shared between statements, never within
// one; the oldest fitting free temporary is reused first.
#include <cstring>

#include "sema/symtab.h"
#include "sema/sema_text.h"

#include "core/vexa_int.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

namespace {

// Hands out variables for intermediate values and takes them back. A request is described by a
// Btype, which initBtype fills, and allocTempInternal serves it from the owning method's free list
// or, when nothing there fits, by declaring a new generated symbol. A served temporary stays on
// tempsInUse until qved_freeTemps moves it to tempsFree, so its list node is on one of the two
// lists at a time. Callers get null when no method can own the temporary or its type cannot have
// one.
constexpr uint8_t kOptPackage = 0x80; // option byte 3

bool isCharOrBinary(uint32_t t) { return qved_typeIsChar(t) || qved_typeIsBinary(t); }

bool mayHaveTemp(const Btype *bt)
{
    if (bt->kind == VEXA_SymPointer || bt->kind == VEXA_SymPointerPointer)
        return true;
    uint32_t t = (uint32_t)bt->type.type;
    switch (t) {
    case VEXA_TypeDate: case VEXA_TypeTime: case VEXA_TypeTimeStamp: case VEXA_TypeYALDChar:
    case VEXA_TypeCharString: case VEXA_TypeString: case VEXA_TypeYALDBinary:
    case VEXA_TypeBinary: case VEXA_TypeObj: case VEXA_TypeVarinfo: return true;
    default: return qved_typeIsNumeric(t);
    }
}

// Length is not compared, because initBtype derives it from type and kind, which already have to
// match.
bool fits(const Sym *s, const Btype *bt, bool needStrRes)
{
    uint32_t t = (uint32_t)bt->type.type;
    if (s->kind != bt->kind)
        return false;
    // Typing folds VARYING into the flags, so compare the requested base type.
    if (s->type != t && !(s->type == VEXA_TypeNone && t == VEXA_TypeNone))
        return false;
    if ((t == VEXA_TypeYALDChar || t == VEXA_TypeCharString) && s->cei != bt->type.cei)
        return false;
    // The test works one way only: a temporary with the flag may still serve a request that does
    // not ask for it.
    if (needStrRes && !(s->flags & VEXA_SYMF_STRRES))
        return false;
    return true;
}

Sym *reuse(MethodRec *m, const Btype *bt)
{
    // A character request with VEXA_SYMF_STRRES searches twice: first for a free temporary
    // carrying the flag, then for any that fits. Other requests need one pass.
    bool strres = (bt->type.flags & VEXA_SYMF_STRRES) && qved_typeIsChar((uint32_t)bt->type.type);
    for (int pass = 0; pass < (strres ? 2 : 1); pass++) {
        // Walking by the address of the link lets a node be unhooked the same way at the head and
        // in the middle of the list.
        for (SymList **link = &m->tempsFree; *link; link = &(*link)->next) {
            SymList *n = *link;
            if (!fits(n->sym, bt, strres && pass == 0))
                continue;
            *link = n->next;
            n->next = m->tempsInUse;
            m->tempsInUse = n;
            return n->sym;
        }
    }
    return nullptr;
}

// Only the symbol's letters are lowered, so name must be given in lower case. Lengths are compared
// first: "INIT" matches "init", but "initial" does not, having 7 characters against 4.
bool nameIs(const Sym *s, const char *name)
{
    size_t n = std::strlen(name);
    if ((size_t)s->namelen != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (qvtolower(s->name[i]) != (QVChar)(unsigned char)name[i])
            return false;
    return true;
}

MethodRec *prologueMethod(comp *c)
{
    return c->prologue ? &c->prologue->u.method : nullptr;
}

} // namespace

extern "C" {

int qved_isaReservedInterfaceMethod(comp *c, const Sym *m)
{
    if (!m)
        return 0;
    if (nameIs(m, "_prologue") || nameIs(m, "_epilogue"))
        return 1;
    // With the package option, init, run and term are ordinary methods; only the two names tested
    // above stay reserved. Without c->vexa the option counts as off.
    bool package = c->vexa && (c->vexa->parmFlags[3] & kOptPackage);
    return !package && (nameIs(m, "init") || nameIs(m, "run") || nameIs(m, "term"));
}

void initBtype(Btype *bt, comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei,
               uint64_t flags)
{
    std::memset(bt, 0, sizeof *bt);
    qved_initType(c, (int32_t)type, &bt->type);
    bt->kind = kind;
    // Encoding and flags are stored after qved_initType so that the caller's values are the ones
    // that remain.
    bt->type.cei = cei;
    bt->type.flags = flags;
    int64_t len = 0;
    if (kind != VEXA_SymPointer && kind != VEXA_SymPointerPointer) {
        switch (type) {
        case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeString:
        case VEXA_TypeYALDBinary: case VEXA_TypeBinary: len = 0x7FFFFFFF; break;
        case VEXA_TypeDate: len = 10; break;
        case VEXA_TypeTime: len = 8; break;
        case VEXA_TypeTimeStamp: len = 19; break;
        default:
            // Decimal types get 0 here, since qved_NumericTypeSize has no case for them.
            // checkDecimal accepts that because it does not check precision for temporaries and
            // pointers.
            len = (qved_typeIsNumeric(type) || type == VEXA_TypeIdentity) ? qved_NumericTypeSize(type)
                                                                          : 0;
        }
    }
    bt->type.length = len;
    // The class of an object temporary comes from the expression's object.
    if (type == VEXA_TypeObj && e && e->kind == VEXAC_ExprScalar && e->u.sym &&
        e->u.sym->info)
        bt->type.cls = static_cast<ObjInfo *>(e->u.sym->info)->cls;
}

Sym *allocTempInternal(comp *c, Expr *e, Btype *bt)
{
    // An expression without a method borrows the prologue's lists; if there is no prologue either,
    // the result is null.
    MethodRec *m = (e && e->method) ? e->method : prologueMethod(c);
    if (!m || !mayHaveTemp(bt))
        return nullptr;
    if (Sym *s = reuse(m, bt))
        return s;

    uint32_t type = (uint32_t)bt->type.type;
    htbl *scope;
    uint32_t *counter;
    // Character and binary temporaries of a reserved method are named in the global scope and
    // numbered by the compilation's counter, the rest by the method's own. Scope and counter have
    // to be switched together, as the number is only meaningful within its scope. The list node
    // still goes to the method in both cases.
    if (qved_isaReservedInterfaceMethod(c, m->sym) && isCharOrBinary(type)) {
        scope = VEXAC_GLOBALSCOPE(c);
        counter = &c->tempCounter;
    } else {
        scope = m->scope ? m->scope : VEXAC_GLOBALSCOPE(c);
        counter = &m->tempCounter;
    }
    // A program variable that happens to be named like a temporary is never
    // taken for one: its number is passed over.
    QVChar name[32];
    int n;
    do {
        // The counter is raised before use, so the first name is _temp1. Even the largest 32-bit
        // number gives 15 characters, well within the buffer.
        n = qved_formatQV(name, sizeof name / sizeof name[0], "_temp%u", ++*counter);
    } while (qved_symfnd(scope, name, n, 0));
    Sym *s = qved_symlkp(scope, name, n, bt->kind, type, bt->type.length, 0);
    s->flags |= VEXA_SYMF_GENERATED;

    if (qved_typeIsIO(type)) {
        TypeRec t = bt->type;
        if (isCharOrBinary(type))
            t.flags |= VEXA_SYMF_VARYING;
        // The type is set without encoding adjustment, which could turn VEXA_TypeCharString into
        // VEXA_TypeString; fits would then no longer match this temporary to the request that
        // created it.
        qved_symSetTypeNoAdjustEncoding(c, s, &t);
    }
    if (bt->type.flags & VEXA_SYMF_STRRES)
        s->flags |= VEXA_SYMF_STRRES;
    if (type == VEXA_TypeObj) {
        auto *o = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
        o->cls = bt->type.cls;
        s->info = o;
    }
    // For these types info is the storage companion that setType attached. Arrays are left out
    // because their info is an ArrayRec.
    if (e && isCharOrBinary(type) && s->info && s->kind != VEXA_SymArr) {
        Sym *companion = static_cast<Sym *>(s->info);
        auto *d = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * 80, 0));
        qved_formatQV(d, 80, "Temp for string operation in statement %d", e->line);
        companion->desc = d;
    }
    auto *node = static_cast<SymList *>(qved_alloc(c, c->pool, sizeof(SymList), QVM_ZERO));
    node->sym = s;
    node->next = m->tempsInUse;
    m->tempsInUse = node;
    return s;
}

Sym *qved_allocTempCEI(comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei)
{
    Btype bt;
    initBtype(&bt, c, e, type, kind, cei, 0);
    return allocTempInternal(c, e, &bt);
}

Sym *allocTempStrRes(comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei)
{
    Btype bt;
    initBtype(&bt, c, e, type, kind, cei, VEXA_SYMF_STRRES);
    return allocTempInternal(c, e, &bt);
}

Sym *qved_allocTemp(comp *c, Expr *e, uint32_t type, uint32_t kind)
{
    int32_t cei = 0;
    if (type == VEXA_TypeString)
        cei = 27;
    else if (type == VEXA_TypeYALDChar || type == VEXA_TypeCharString)
        cei = c->vexa ? c->vexa->cei : 0;
    return qved_allocTempCEI(c, e, type, kind, cei);
}

// Supplies the class of an object temporary once the object is known. A class already recorded is
// kept, and absent arguments are ignored.
void qved_objectTempClass(Expr *e, const Sym *object)
{
    if (!e || !e->temp || e->temp->type != VEXA_TypeObj || !e->temp->info)
        return;
    auto *rec = static_cast<ObjInfo *>(e->temp->info);
    if (!rec->cls && object && object->type == VEXA_TypeObj && object->info)
        rec->cls = static_cast<const ObjInfo *>(object->info)->cls;
}

void qved_freeTemps(comp *c)
{
    for (MethodRec *m = c->methods; m; m = m->nextMethod) {
        // Moving nodes head to head reverses their order, which puts the oldest first: in use T3,
        // T2, T1 becomes free T1, T2, T3, and reuse searches from the front.
        while (SymList *n = m->tempsInUse) {
            m->tempsInUse = n->next;
            n->next = m->tempsFree;
            m->tempsFree = n;
        }
    }
}

} // extern "C"
