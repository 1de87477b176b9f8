// Method headers: scopes, overloads, parameters and return values, and the
// attribute methods of a package's variables.
#include "frontend/build/methods.h"

#include <cstdio>

#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/refs/packages.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/output_vars.h"
#include "sema/symtab.h"

namespace {

bool nameIs(const QVChar *name, int64_t len, const char *word)
{
    // The loop does not check this size, so word must be a literal of at most 32 characters; the
    // calls here pass "delete" and "run".
    QVChar buf[32];
    int64_t n = 0;
    for (; word[n]; n++)
        buf[n] = (unsigned char)word[n];
    return qved_textEqualNoCase(name, len, buf, n) != 0;
}

int64_t put(QVChar *out, int64_t at, const char *text)
{
    // Returns the index after the last character and writes no terminator; the callers add the NUL
    // themselves.
    for (; *text; text++)
        out[at++] = (unsigned char)*text;
    return at;
}

// Types whose value travels with an indicator.
bool takesIndicator(uint32_t t)
{
    return qved_typeIsNumeric(t) || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}

Sym *indicatorParm(comp *c, MethodRec *m)
{
    QVChar name[32];
    char digits[24];
    int64_t n;
    // Repeats until the name is free: if _indparm1 is taken, _indparm2 is tried. The counter
    // belongs to the method, so each method numbers its own indicators.
    do {
        std::snprintf(digits, sizeof digits, "_indparm%u", ++m->indParmCounter);
        n = put(name, 0, digits);
        name[n] = 0;
    } while (qved_symfnd(m->scope, name, n, 1));
    Sym *ind = qved_symlkp(m->scope, name, n, VEXA_SymParmInd, VEXA_TypeInt, 10, 0);
    qved_symSetTypeInt(c, ind);
    ind->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_GENERATED;
    return ind;
}

// The indicator rides on the symbol's information while that is free.
void hangIndicator(Sym *s, Sym *ind)
{
    // A symbol whose info is in use keeps it. The indicator then exists in the scope, but the
    // symbol does not point to it.
    if (!s->info)
        s->info = ind;
}

ObjInfo *objectRecord(comp *c, Sym *cls)
{
    auto *o = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
    // A null class is stored as it is, and classOf then returns null for the symbol.
    o->cls = cls;
    return o;
}

bool sameClass(const Sym *a, const Sym *b)
{
    // Covers two null classes as well, which count as the same. A null and a real class differ,
    // and two separate symbols match when their names are equal without regard to case.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return qved_textEqualNoCase(a->name, a->namelen, b->name, b->namelen) != 0;
}

const Sym *classOf(const Sym *s)
{
    // info is read as an object record only for the object type, because for other symbols the
    // same field may hold an indicator or an array record.
    return (s->type == VEXA_TypeObj && s->info) ? static_cast<const ObjInfo *>(s->info)->cls
                                                : nullptr;
}

bool sameSignature(const MethodRec *m, const SList *parms, uint32_t n)
{
    // Count, kind and type decide, together with the ALIAS flag of arrays and the class of
    // objects. Lengths, by-reference passing and the return type play no part, so methods that
    // differ only in those are duplicates.
    if (m->nparms != n)
        return false;
    const SList *a = m->parms, *b = parms;
    for (; a && b; a = a->next, b = b->next) {
        const Sym *x = a->u.sym, *y = b->u.sym;
        if (x->kind != y->kind || x->type != y->type)
            return false;
        if (x->kind == VEXA_SymParmArr) {
            auto *ax = static_cast<const ArrayRec *>(x->info);
            auto *ay = static_cast<const ArrayRec *>(y->info);
            // An array without a record counts as one without the ALIAS flag.
            uint32_t fx = ax ? ax->flags & VEXA_ARRF_ALIAS : 0, fy = ay ? ay->flags & VEXA_ARRF_ALIAS : 0;
            if (fx != fy)
                return false;
        }
        // Objects of two classes keep methods apart: one taking package A and one taking package B
        // are separate overloads.
        if (x->type == VEXA_TypeObj && !sameClass(classOf(x), classOf(y)))
            return false;
    }
    return !a && !b;
}

bool csourceParmType(int32_t t)
{
    return t == VEXA_TypeInt || t == VEXA_TypeDouble || t == VEXA_TypeCharString ||
           t == VEXA_TypeCharStringVar;
}

// "get_x" or "set_x", quoted again for a quoted variable name.
int64_t attributeName(QVChar *out, size_t cap, const char *prefix, const Sym *var)
{
    return createGetSetName(out, cap, prefix, var->name, var->namelen);
}

// An attribute method being made: its statement, its name, and the method
// that was current before it.
struct AttributeMethod {
    Stmt *st;
    MethodRec *m;
    MethodRec *outerMethod;
    QVChar name[VEXA_SYM_NAMEBUF + 8];
    int64_t namelen;
};

// Opens an attribute method named prefix and the variable's name: a method
// statement that becomes comp's current statement with its own pushed scope.
void beginAttributeMethod(comp *c, AttributeMethod &a, const char *prefix, const Sym *var)
{
    a.st = AllocStmt(c, VEXAC_StmtMethod);
    a.m = &a.st->u.method;
    c->curStmt = a.st;
    // Saved now because MethodName makes the new method current; endAttributeMethod puts this one
    // back.
    a.outerMethod = c->curMethod;
    PushScope(c, &a.m->scope);
    // The capacity is passed in characters, not bytes.
    a.namelen = attributeName(a.name, sizeof a.name / sizeof a.name[0], prefix, var);
}

void endAttributeMethod(comp *c, MethodRec *outerMethod)
{
    PopScope(c);
    c->curMethod = outerMethod;
}

// The parameter __parm of a set method, typed like the variable.
Sym *AttributeMethodParm(comp *c, htbl *scope, Sym *var)
{
    static const QVChar parmName[] = {'_', '_', 'p', 'a', 'r', 'm', 0};
    // The 6 is the length of __parm without its terminator.
    Sym *p = qved_symlkp(scope, parmName, 6, VEXA_SymParm, VEXA_TypeNone, 0, 0);
    if (var->type == VEXA_TypeObj) {
        p->type = VEXA_TypeObj;
        // The parameter gets an object record of its own with the variable's class, so the two
        // symbols share the class but not the record.
        p->info = objectRecord(c, const_cast<Sym *>(classOf(var)));
    } else {
        qved_symSetTypeSym(c, p, var);
    }
    p->flags |= VEXA_SYMF_DECLARED;
    // Numbers, dates and times pass their indicator beside the value.
    if (qved_typeIsNumeric(p->type) || (p->type >= VEXA_TypeDate && p->type <= VEXA_TypeTimeStamp))
        p->flags |= VEXA_SYMF_RETIND;
    return p;
}

// get_x: returns the variable, then the label __done.
Stmt *GetAttributeMethod(comp *c, Sym *var)
{
    AttributeMethod a;
    beginAttributeMethod(c, a, "get_", var);
    Stmt *st = a.st;
    MethodRec *m = a.m;
    TypeRec ret{};
    qved_sym2type(var, &ret);
    if (var->type == VEXA_TypeObj)
        ret.cls = const_cast<Sym *>(classOf(var));
    // Has to come before the label is made: it makes m the current method, and qved_enl and
    // LabelStmt attach the name and the label to whatever method is current.
    MethodName(c, st, a.name, a.namelen, nullptr, &ret);
    SetupMethReturn(c, st, &ret);
    Stmt *r = AllocStmt(c, VEXAC_StmtReturn);
    r->u.ret.value = qved_cexpr(c, var);
    r->u.ret.method = m;
    static const QVChar done[] = {'_', '_', 'd', 'o', 'n', 'e', 0};
    Stmt *label = LabelStmt(c, qved_enl(c, done, 6));
    r->next = label;
    label->prev = r;
    // The two statements are already linked in both directions, so the body's ends are set
    // directly.
    m->first = r;
    m->last = label;
    m->state |= VEXAC_METH_DONE;
    m->kindFlags |= VEXAC_MKIND_GET;
    endAttributeMethod(c, a.outerMethod);
    return st;
}

// set_x: assigns its parameter __parm to the variable.
Stmt *SetAttributeMethod(comp *c, Sym *var)
{
    AttributeMethod a;
    beginAttributeMethod(c, a, "set_", var);
    Stmt *st = a.st;
    MethodRec *m = a.m;
    TypeRec ret{};
    qved_initType(c, VEXA_TypeNone, &ret);
    SList *parms = AllocSlist(c);
    // The parameter must be in the method's scope and typed before MethodName runs, which walks
    // the list and gives numbers, dates and times their indicators.
    parms->u.sym = AttributeMethodParm(c, m->scope, var);
    MethodName(c, st, a.name, a.namelen, parms, &ret);
    SetupMethReturn(c, st, &ret);
    Stmt *assign = AllocStmt(c, VEXAC_StmtAssign);
    assign->u.assign.target = var;
    assign->u.assign.value = qved_cexpr(c, parms->u.sym);
    m->first = m->last = assign;
    m->kindFlags |= VEXAC_MKIND_SET;
    endAttributeMethod(c, a.outerMethod);
    return st;
}

} // namespace

extern "C" {

SList *AllocSlist(comp *c) { return static_cast<SList *>(qved_alloc(c, c->pool, sizeof(SList), QVM_ZERO)); }

htbl *PushScope(comp *c, htbl **out)
{
    // Taken from the program pool, so the table is not tied to the compile pool when the instance
    // has a pool of its own.
    htbl *h = qved_allocHash(c, qved_progPool(c), 256);
    h->outer = VEXAC_CURSCOPE(c);
    // Two separate links: outer is the enclosing scope that PopScope returns to, while nextScope
    // chains the scopes opened here, so one can still be reached after it was popped.
    h->nextScope = c->scopes[VEXAC_SCOPE_ALL];
    c->scopes[VEXAC_SCOPE_ALL] = h;
    VEXAC_CURSCOPE(c) = h;
    if (out)
        *out = h;
    return h;
}

void PopScope(comp *c)
{
    htbl *cur = VEXAC_CURSCOPE(c);
    // Only the current scope changes; the table is not freed. The outermost scope has no outer and
    // stays current, so one PopScope too many has no effect.
    if (cur && cur->outer)
        VEXAC_CURSCOPE(c) = cur->outer;
}

void FlagSpecialMeth(comp *c, Stmt *st, const QVChar *name, int64_t len, TypeRec *ret)
{
    // Must run before MethodName and SetupMethReturn, because for a constructor ret is changed in
    // place and both of them read it.
    MethodRec *m = &st->u.method;
    QVString *pkg = c->vexa ? c->vexa->packageName : nullptr;
    if (pkg && qved_textEqualNoCase(name, len, pkg->text, pkg->length)) {
        // A constructor is written without a return type. One that has a type is reported and gets
        // no constructor mark, and its ret stays as written.
        if (ret->type != VEXA_TypeNone) {
            qvedOutputErr(c->vexa, VEXA_MSG_CTOR_RETURNS, (int)len, name);
            qved_semerr(c);
            return;
        }
        m->kindFlags |= VEXAC_MKIND_CTOR;
        // The package's own class, entered under its full name by the
        // package header (a two-level name's last part alone names no class).
        Sym *cls = c->packageClass;
        if (!cls) {
            htbl *&classes = c->scopes[VEXAC_SCOPE_CLASS];
            if (!classes)
                classes = qved_allocHash(c, c->pool, 256);
            cls = qved_symlkp(classes, pkg->text, pkg->length, VEXA_SymClass, VEXA_TypeNone, 0, 1);
        }
        // A class that has info already is not loaded again. Otherwise a one-part name made from
        // the package name is enough for LoadPackage.
        if (!cls->info) {
            auto *qn = static_cast<QualifiedName *>(
                qved_alloc(c, c->pool, sizeof(QualifiedName), QVM_ZERO));
            qn->num = 1;
            qn->cmp = qved_textDup(c, c->pool, pkg->text, pkg->length);
            LoadPackage(c, cls, qn, nullptr);
        }
        // From here on the constructor counts as returning an object of its own package, so its
        // return variable is made with that class.
        qved_initType(c, VEXA_TypeObj, ret);
        ret->cls = cls;
        return;
    }
    // Only the return type is checked; a delete method gets no kind mark here.
    if (nameIs(name, len, "delete") && ret->type != VEXA_TypeNone) {
        qvedOutputErr(c->vexa, VEXA_MSG_DELETE_RETURNS);
        qved_semerr(c);
    }
}

void MethodName(comp *c, Stmt *st, const QVChar *name, int64_t len, SList *parms,
                const TypeRec *ret)
{
    MethodRec *m = &st->u.method;
    htbl *&methods = c->scopes[VEXAC_SCOPE_METHOD];
    if (!methods)
        methods = qved_allocHash(c, c->pool, 256);
    // One symbol stands for all methods of a name, and its info heads the chain of overloads
    // searched below.
    Sym *sym = qved_createmeth(methods, name, len);
    sym->flags |= VEXA_SYMF_DECLARED;
    m->sym = sym;
    if (nameIs(name, len, "run"))
        m->state |= VEXAC_METH_RUN;

    uint32_t n = qved_LengthVarlist(parms);
    for (const MethodRec *o = static_cast<const MethodRec *>(sym->info); o; o = o->overload) {
        if (sameSignature(o, parms, n)) {
            qvedOutputErr(c->vexa, VEXA_MSG_METHOD_DUPLICATE, (int)len, name);
            qved_semerr(c);
            // A duplicate leaves before it is linked: it joins neither chain, its parameters are
            // not recorded, and the current method stays the one from before.
            return;
        }
    }
    // From here on, interned names and labels go to this method.
    c->curMethod = m;
    m->nparms = n;
    m->parms = parms;
    for (SList *p = parms; p; p = p->next) {
        Sym *s = p->u.sym;
        // Array parameters are passed over: their kind differs, and their info holds the array
        // record.
        if (s->kind == VEXA_SymParm && takesIndicator(s->type)) {
            s->flags |= VEXA_SYMF_RETIND;
            hangIndicator(s, indicatorParm(c, m));
        }
    }
    // The method goes to the front of two chains, the overloads of its name and all methods of the
    // compile, so both run from newest to oldest.
    m->overload = static_cast<MethodRec *>(sym->info);
    sym->info = m;
    m->nextMethod = c->methods;
    c->methods = m;
    // Checked after the linking, so the method stays known even when its return type is refused.
    if (ret->type != VEXA_TypeNone && qved_isaReservedInterfaceMethod(c, sym)) {
        qvedOutputErr(c->vexa, VEXA_MSG_RESERVED_RETURNS, (int)len, name);
        qved_semerr(c);
    }
}

Sym *qved_methres(comp *c, MethodRec *m, const TypeRec *ret)
{
    QVChar name[48];
    char text[40];
    // A method without a scope of its own gets its return variable in the current scope.
    htbl *scope = m->scope ? m->scope : VEXAC_CURSCOPE(c);
    int64_t n;
    do {
        // This counter belongs to comp, so the numbers run on from one method to the next, unlike
        // those of the indicators.
        std::snprintf(text, sizeof text, "_methretval_%u", ++c->retvalCounter);
        n = put(name, 0, text);
        name[n] = 0;
    } while (qved_symfnd(scope, name, n, 1));
    Sym *v = qved_symlkp(scope, name, n, VEXA_SymTemp, (uint32_t)ret->type, ret->length, 0);
    v->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_DROP | VEXA_SYMF_GENERATED;
    if (ret->type == VEXA_TypeObj) {
        // The class is not set here; SetupMethReturn adds the object record afterwards.
        v->type = VEXA_TypeObj;
    } else if (m->kindFlags & VEXAC_MKIND_EXTENSION) {
        qved_symSetTypeNoAdjustEncoding(c, v, ret);
    } else {
        qved_symSetType(c, v, ret);
    }
    // Dates, times and decimals get both flags, integer and floating types only RETIND, and
    // everything else, objects and methods without a value included, only RETPTR.
    switch (ret->type) {
    case VEXA_TypeDate:
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp:
    case VEXA_TypeDec:
    case VEXA_TypeNum:
        v->flags |= VEXA_SYMF_RETPTR | VEXA_SYMF_RETIND;
        break;
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt:
    case VEXA_TypeBigInt:
    case VEXA_TypeReal:
    case VEXA_TypeDouble:
        v->flags |= VEXA_SYMF_RETIND;
        break;
    default:
        v->flags |= VEXA_SYMF_RETPTR;
        break;
    }
    if (v->flags & VEXA_SYMF_RETIND)
        hangIndicator(v, indicatorParm(c, m));
    return v;
}

void SetupMethReturn(comp *c, Stmt *st, const TypeRec *ret)
{
    MethodRec *m = &st->u.method;
    Sym *v = qved_methres(c, m, ret);
    m->retval = v;
    // info is still free here, because qved_methres hangs an indicator only on types with RETIND,
    // and objects have none.
    if (ret->type == VEXA_TypeObj)
        v->info = objectRecord(c, ret->cls);
    else if (ret->type >= VEXA_TypeYALDChar && ret->type <= VEXA_TypeStringVar)
        v->cei = ret->cei;
}

Sym *createParm(comp *c, uint64_t passing, uint32_t arrayFlags, TypeRec *t, const QVChar *name,
                ArrayRec *array)
{
    bool byref = (passing & VEXA_SYMF_BYREF) != 0;
    int64_t len = 0;
    while (name[len])
        len++;
    bool charOrBinary = qved_typeIsChar((uint32_t)t->type) || qved_typeIsBinary((uint32_t)t->type);
    // Kept before the default of 8 goes in, since only a length written in the program brings the
    // in_out message below.
    bool lengthWritten = t->length != -1;
    if (charOrBinary && !lengthWritten)
        t->length = 8;
    // Neither report stops the work, so one parameter can bring both messages and is still made.
    if (qved_optCsource(c)) {
        if (byref) {
            qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, VEXA_QV("'in_out'"));
            qved_semerr(c);
        }
        if (!csourceParmType(t->type)) {
            qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, VEXA_QV("luxury types"));
            qved_semerr(c);
        }
    }
    Sym *p = qved_symlkp(VEXAC_CURSCOPE(c), name, len, array ? VEXA_SymParmArr : VEXA_SymParm,
                         VEXA_TypeNone, 0, 0);
    // The lookup returned a parameter that exists already. It goes back to the caller as it was,
    // so the second declaration does not change its type.
    if (p->flags & VEXA_SYMF_DECLARED) {
        qvedSymOutputErr(c, VEXA_MSG_PARM_TWICE, p);
        qved_semerr(c);
        return p;
    }
    // Only a message: the length stays and the compile is not marked as failed. A defaulted length
    // passes silently.
    if (charOrBinary && byref && lengthWritten && !array) {
        const QVChar *mname = c->methHeaderName ? c->methHeaderName : VEXA_QV("");
        int64_t mlen = 0;
        while (mname[mlen])
            mlen++;
        qvedOutputErr(c->vexa, VEXA_MSG_INOUT_LENGTH, (int)mlen, mname, p->namelen, p->name,
                      (int)t->length);
    }
    p->flags |= VEXA_SYMF_DECLARED;
    if (array) {
        array->flags |= arrayFlags;
        p->info = array;
        // Arrays are passed by reference even when in_out was not written.
        byref = true;
    } else if (t->type == VEXA_TypeTinyInt || t->type == VEXA_TypeSmallInt) {
        // Changes the caller's type record, so qved_symSetType below sees the wider type: TinyInt
        // and SmallInt become Int, and Real becomes Double. The array branch comes first, so array
        // elements are not widened.
        qved_initType(c, VEXA_TypeInt, t);
        qvedSymOutputErr(c, VEXA_MSG_PARM_WIDENED_INT, p);
    } else if (t->type == VEXA_TypeReal) {
        qved_initType(c, VEXA_TypeDouble, t);
        qvedSymOutputErr(c, VEXA_MSG_PARM_WIDENED_DBL, p);
    } else if (t->type == VEXA_TypeIdentity) {
        // Only reported; the type is passed on unchanged.
        qvedSymOutputErr(c, VEXA_MSG_PARM_IDENTITY, p);
    }
    qved_symSetStrategy(p, byref ? VEXA_SYMF_BYREF : 0);
    if (t->type == VEXA_TypeObj) {
        p->type = VEXA_TypeObj;
        p->info = objectRecord(c, t->cls);
    } else {
        qved_symSetType(c, p, t);
    }
    // Comes last, when the symbol has both its array record and its element type.
    if (array && qved_ArrBoundCheck(c, p, 0) != 0)
        qved_semerr(c);
    return p;
}

uint32_t firstByRefParm(const Stmt *st)
{
    // Positions count from 1 and arrays take up a position: for a plain, an array and an in_out
    // parameter the result is 3. A 0 means there is none.
    uint32_t i = 0;
    for (const SList *p = st->u.method.parms; p; p = p->next) {
        i++;
        const Sym *s = p->u.sym;
        // createParm marks arrays BYREF as well, so without the kind test an array would be
        // returned.
        if ((s->flags & VEXA_SYMF_BYREF) && s->kind != VEXA_SymParmArr)
            return i;
    }
    return 0;
}

int qved_packageObj(const Sym *s)
{
    // A null symbol, a symbol that is not an object and an object without a class all give 0.
    const Sym *cls = s ? classOf(s) : nullptr;
    return cls && (cls->flags & VEXA_SYMF_PACKAGE) ? 1 : 0;
}

Stmt *qved_genAttributeMethods(comp *c)
{
    htbl *global = VEXAC_GLOBALSCOPE(c);
    // The list follows the order of the table walk, with each variable's get method directly
    // before its set method: get_x, set_x, get_y, set_y.
    Stmt *head = nullptr, *tail = nullptr;
    auto append = [&](Stmt *s) {
        s->prev = tail;
        if (tail)
            tail->next = s;
        else
            head = s;
        tail = s;
    };
    // The methods' own symbols go to other scopes, but a variable made while
    // walking must not regrow the buckets under the iterator.
    c->flags |= VEXAC_HTBL_FIXED;
    htbl_itr it;
    htbl_itr_first(&it, global);
    for (; it.cur; htbl_itr_next(&it)) {
        Sym *v = it.cur;
        if (v->kind != VEXA_SymVar || (v->flags & VEXA_SYMF_DROP))
            continue;
        // Once the compile has KEEP, a variable without the KEEP mark gets no methods.
        if ((c->flags & VEXAC_KEEP) && !(v->flags & VEXA_SYMF_KEEP))
            continue;
        // One of the two is enough: a package object gets its methods even if it is no valid
        // output symbol.
        if (!qved_validOutputSym(c, v) && !qved_packageObj(v))
            continue;
        append(GetAttributeMethod(c, v));
        append(SetAttributeMethod(c, v));
    }
    // Cleared outright, not put back to an earlier value, so the flag is off after this call even
    // if it was set before.
    c->flags &= ~VEXAC_HTBL_FIXED;
    return head;
}

} // extern "C"
