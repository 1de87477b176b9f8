// Actions of the program-body rules: declarations, types and object
// declarations (the method headers' are in method_actions.cpp).
#include "frontend/parse/body_actions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <qvkernel/kernel/nls.h>

#include "core/vexa_int.h"
#include "frontend/build/arrays.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/parse/expr_actions.h"
#include "frontend/build/methods.h"
#include "frontend/build/native_calls.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/retain.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "values/convert/convert.h"

namespace {

// Compares the two tables by address, so code inside a method or any inner scope is not global
// even when its own table is empty.
bool atGlobalScope(comp *c) { return VEXAC_CURSCOPE(c) == VEXAC_GLOBALSCOPE(c); }

// Reports the feature only when the C source option is on, and returns either way so that parsing
// goes on. The feature text is widened into a buffer of 48 characters, so callers pass short ASCII
// words.
void csourceRefuse(comp *c, const char *feature)
{
    if (qved_optCsource(c)) {
        QVChar text[48];
        qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, qved_asciiText(text, feature));
        qved_semerr(c);
    }
}

int64_t readInt(comp *c, const QVChar *text) { return qved_strtol(c->vexa, text, qved_textLen(text)); }

// A declared name whose symbol has another kind than the one written.
void kindMismatch(comp *c, Sym *s, uint32_t wanted)
{
    // A scalar declaration that meets an array symbol, and an array declaration that meets a
    // scalar, have messages of their own; every other pair of kinds keeps the general one.
    QVStatus code = VEXA_MSG_KIND_MISMATCH;
    if (wanted == VEXA_SymVar && s->kind == VEXA_SymArr)
        code = VEXA_MSG_ARRAY_AGAIN;
    else if (wanted == VEXA_SymArr && s->kind == VEXA_SymVar)
        code = VEXA_MSG_SCALAR_IS_ARRAY;
    qvedSymOutputErr(c, code, s);
    qved_semerr(c);
}

VarList *symNode(comp *c, Sym *s)
{
    VarList *n = AllocVarlist(c);
    n->sym = s;
    return n;
}

// A second declaration of an array name keeps the first one's record: the
// declaration reports the name, and the record is never read as another kind.
void giveArrayRecord(Sym *array, ArrayRec *a)
{
    if (array && !(array->flags & VEXA_SYMF_DEFINED))
        array->info = a;
}

} // namespace

extern "C" {

htbl *qved_bodyScope(comp *c, int which)
{
    // A reference to the slot, not a copy of the pointer: the assignment below installs the new
    // table, and later calls for the same scope find it again.
    htbl *&h = c->scopes[which];
    if (!h)
        h = qved_allocHash(c, c->pool, 256);
    return h;
}

// Enters the name in the table of LOCAL names alone, not in the current scope, so no variable is
// declared by it here. The text is freed and the caller must not use it again.
void zq_local(comp *c, QVChar *name)
{
    qved_symlkp(qved_bodyScope(c, VEXAC_SCOPE_LOCALNAMES), name, qved_textLen(name), VEXA_SymVar,
                VEXA_TypeNone, 0, 0);
    zq_free(c, name);
}

// Enters the method by name in the method table. The name is freed on the refused path too, so the
// caller gives it up in both cases.
void zq_forward(comp *c, QVChar *name)
{
    if (atGlobalScope(c)) {
        qved_createmeth(qved_bodyScope(c, VEXAC_SCOPE_METHOD), name, qved_textLen(name));
    } else {
        qvedOutputErr(c->vexa, VEXA_MSG_FORWARD_NOT_GLOBAL, c->line);
        qved_semerr(c);
    }
    zq_free(c, name);
}

// Joins two chains of statements, either of which may be null. zq_objectDecl returns null for
// thread objects and after some refusals, and such a declaration then simply drops out of the
// chain.
Stmt *zq_dclList(Stmt *first, Stmt *rest)
{
    if (!first)
        return rest;
    Stmt *last = qved_lastStmt(first);
    last->next = rest;
    if (rest)
        rest->prev = last;
    return first;
}

void zq_attribCsource(comp *c) { csourceRefuse(c, "attribute statements"); }

// The rule number decides what payload is: retain items for 144, a variable list for 145 and 146,
// a rename list for 147, and nothing that is read for 143. A caller must pair the two correctly,
// since the casts check nothing.
void zq_attribute(comp *c, int rule, void *payload)
{
    if (!atGlobalScope(c)) {
        qvedOutputErr(c->vexa, VEXA_MSG_NOT_GLOBAL);
        qved_semerr(c);
        return;
    }
    switch (rule) {
    case 143:
        c->flags |= VEXAC_GRETAIN;
        break;
    case 144:
        Retain(c, static_cast<RetainItem *>(payload));
        break;
    case 145:
        // Repeated DROP statements add up: the new names are merged into the list already held.
        // KEEP and RENAME below work the same way, though RENAME sets no flag.
        c->flags |= VEXAC_DROP;
        c->dropList = static_cast<VarList *>(mergeLists(c->dropList, payload));
        break;
    case 146:
        c->flags |= VEXAC_KEEP;
        c->keepList = static_cast<VarList *>(mergeLists(c->keepList, payload));
        break;
    case 147:
        c->renameList = mergeLists(c->renameList, payload);
        break;
    default:
        break;
    }
}

// Only reports the misplaced declaration. The array itself is built by zq_vararray or
// zq_varlistDecl, which make no scope check of their own.
void zq_arrayDclScope(comp *c, int varlist)
{
    if (!atGlobalScope(c)) {
        qvedOutputErr(c->vexa, varlist ? VEXA_MSG_VARLIST_SCOPE : VEXA_MSG_VARARRAY_SCOPE);
        qved_semerr(c);
    }
}

// Declares each name of the list as an object of cls and frees the list nodes on the way. Package
// objects yield one initialising statement that holds a chain of assignments, one per name; thread
// objects go onto c->threadObjs instead and yield null.
Stmt *zq_objectDecl(comp *c, Sym *cls, VarList *vars)
{
    if (!cls) {
        qved_semerr(c);
        return nullptr;
    }
    // Both branches of the loop cast cls->info and read through it, so a class without a record
    // must be turned away before the loop.
    if (!cls->info) {
        qvedOutputErr(c->vexa, VEXA_MSG_NO_OBJECT, c->line, cls->namelen, cls->name);
        qved_semerr(c);
        return nullptr;
    }
    // The table that holds the class symbol tells what its info is: a DclThread for one from the
    // thread scope (see zq_otypeThread), a PackageRec otherwise.
    bool thread = cls->scope == c->scopes[VEXAC_SCOPE_THREAD];
    Stmt *init = nullptr, *tail = nullptr;
    for (VarList *v = vars; v;) {
        // Read now because the node is freed at the end of the pass.
        VarList *next = v->next;
        Sym *s = v->sym;
        // A name already defined ends the whole list: the names after it are not declared, while
        // the assignments built for the names before it are still returned.
        if (s->flags & VEXA_SYMF_DEFINED) {
            qvedSymOutputErr(c, VEXA_MSG_OBJECT_DECLARED, s);
            qved_semerr(c);
            break;
        }
        s->flags |= VEXA_SYMF_DECLARED;
        if (!thread) {
            auto *pkg = static_cast<PackageRec *>(cls->info);
            Sym *ctor = nullptr;
            // The constructor is the method that bears the last part of the package's name: for a
            // package a.b it is the method b. Where none is found, ctor stays null and is passed
            // on as such.
            if (pkg->methods && pkg->name) {
                const QVChar *own = qved_nameLast(pkg->name);
                ctor = qved_symfnd(pkg->methods, own, qved_textLen(own), 0);
            }
            auto *rec = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
            rec->cls = cls;
            s->info = rec;
            s->type = VEXA_TypeObj;
            Stmt *a = AllocStmt(c, VEXAC_StmtAssign);
            a->u.assign.target = s;
            // The node's last word holds the constructor arguments that zq_ovarlist put there, not
            // a symbol.
            auto *args = reinterpret_cast<ArgNode *>(v->to);
            if (args) {
                // A single empty node is how zq_objargs marks a list with no arguments. It is
                // freed and becomes null, but the branch is already chosen: the object is still
                // constructed, with no arguments.
                if (!args->expr && !args->next) {
                    FreeArg(c, args);
                    args = nullptr;
                }
                if (!pkg->program) {
                    qvedOutputErr(c->vexa, VEXA_MSG_NO_PACKAGE_PROG, cls->namelen, cls->name);
                    qved_semerr(c);
                } else {
                    ConstructDNI(c, pkg);
                }
                a->u.assign.value = qved_nexpr(c, cls, ctor, args, VEXAC_CURSCOPE(c));
            } else {
                // With no argument node at all, nothing is constructed: the variable starts out as
                // the null literal.
                a->u.assign.value = qved_cexpr(c, qved_nullLiteral(c));
            }
            // The first assignment opens the wrapping statement; later ones are linked behind tail
            // in both directions, so initialisation keeps the order of declaration.
            if (!init) {
                init = AllocStmt(c, VEXAC_StmtObjIniTerm);
                init->u.objIniTerm.chain = a;
            } else {
                tail->next = a;
                a->prev = tail;
            }
            tail = a;
        } else {
            auto *node = static_cast<ThreadObj *>(qved_alloc(c, c->pool, sizeof(ThreadObj), QVM_ZERO));
            node->var = s;
            // Pushed at the front, so c->threadObjs runs from the latest declaration to the
            // earliest.
            node->next = c->threadObjs;
            c->threadObjs = node;
            s->type = VEXA_TypeThread;
            auto *rec = static_cast<ThreadObjInfo *>(
                qved_alloc(c, c->pool, sizeof(ThreadObjInfo), QVM_ZERO));
            // Every thread object has a method table of its own, which starts with setparms as its
            // one entry.
            rec->scope = qved_allocHash(c, c->pool, 256);
            QVChar sp[12];
            qved_createmeth(rec->scope, qved_asciiText(sp, "setparms"), 8);
            rec->cls = cls;
            auto *d = static_cast<DclThread *>(cls->info);
            // These are the pointers held by the thread's DclThread, not copies: all objects of
            // one thread share its name and options.
            rec->words[0] = d->name;
            rec->words[1] = d->options;
            s->info = rec;
        }
        c->pool->ops->Free(c->pool, v);
        v = next;
    }
    return init;
}

void zq_vararray(comp *c, TypeRec *t, VarList *array, ArrayRec *a, VarList *vars, void *having)
{
    // Flag and record are put in place before createSimpleDecls, which is handed the array's node
    // but not the record and can reach it only through the symbol.
    a->flags |= VEXA_ARRF_ALIAS;
    giveArrayRecord(array->sym, a);
    createSimpleDecls(c, t, array, vars, having);
}

void zq_varlistDecl(comp *c, VarList *array, VarList *vars)
{
    // A variable-list array has no written type, bounds or HAVING, so it gets an empty record, a
    // type record from AllocTypeVarinfo and a null in place of the attributes.
    giveArrayRecord(array->sym, AllocArray(c, 0));
    createSimpleDecls(c, AllocTypeVarinfo(c), array, vars, nullptr);
}

// Reverses the list in place, then lets each of the kinds 1 to 3 count once: the first in the new
// order stays and a repeat has its kind set to 0. Kinds 1, 2, 1 become 1, 2, 0. Repeats stay
// linked, so readers must pass over kind 0; kinds outside 1 to 3 may occur more than once.
void *zq_having(comp *, void *items)
{
    HaveItem *rev = nullptr;
    for (auto *it = static_cast<HaveItem *>(items); it;) {
        HaveItem *next = it->next;
        it->next = rev;
        rev = it;
        it = next;
    }
    bool seen[4] = {false, false, false, false};
    for (HaveItem *it = rev; it; it = it->next) {
        if (it->kind >= 1 && it->kind <= 3) {
            if (seen[it->kind])
                it->kind = 0;
            else
                seen[it->kind] = true;
        }
    }
    return rev;
}

void zq_haveString(comp *c, int on)
{
    if (on)
        c->flags |= VEXAC_HAVE_STRING;
    else
        c->flags &= ~VEXAC_HAVE_STRING;
}

void *zq_haveItem(comp *c, uint32_t kind, QVChar *text)
{
    auto *it = static_cast<HaveItem *>(qved_alloc(c, qved_progPool(c), sizeof(HaveItem), QVM_ZERO));
    it->kind = kind;
    // The item holds the text as a host string made in the program pool, which is why the parsed
    // text can be freed right after.
    it->text = qved_hostString(c, qved_progPool(c), text, qved_textLen(text));
    zq_free(c, text);
    return it;
}

// Finds or enters a declared name; a record in a makes it an array, null makes it a scalar. A
// symbol of another kind is reported but still returned in a node, so the caller's list stays
// complete.
VarList *zq_dvar(comp *c, QVChar *name, ArrayRec *a)
{
    uint32_t kind = a ? VEXA_SymArr : VEXA_SymVar;
    // Has to come before the lookup, so that the lookup works on the table as it is after a
    // generated symbol has been moved out of the way.
    qved_symMoveGeneratedAside(VEXAC_CURSCOPE(c), name, qved_textLen(name));
    Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), kind, VEXA_TypeNone, 0, 0);
    if (s->kind != kind)
        kindMismatch(c, s, kind);
    else if (a && !(s->flags & VEXA_SYMF_DEFINED))
        s->info = a;
    zq_free(c, name);
    return symNode(c, s);
}

// Enters an array name without a record; zq_vararray and zq_varlistDecl attach one later through
// giveArrayRecord.
VarList *zq_arrayvar(comp *c, QVChar *name)
{
    qved_symMoveGeneratedAside(VEXAC_CURSCOPE(c), name, qved_textLen(name));
    Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), VEXA_SymArr, VEXA_TypeNone, 0, 0);
    if (s->kind != VEXA_SymArr)
        kindMismatch(c, s, VEXA_SymArr);
    zq_free(c, name);
    return symNode(c, s);
}

ArrayRec *zq_arrdecl(comp *c, ArrayBound *bounds)
{
    ArrayRec *a = AllocArr(c);
    a->bounds = bounds;
    return a;
}

// A bound is held in 32 bits: a larger one is reported, never wrapped
// round to another bound.
static int32_t arrayBound(comp *c, int64_t v)
{
    if (v >= INT32_MIN && v <= INT32_MAX)
        return (int32_t)v;
    qvedOutputErr(c->vexa, VEXA_MSG_BOUND_RANGE, c->line, (long long)v);
    qved_semerr(c);
    // A valid bound lets the caller finish its record; the error has already been counted by
    // qved_semerr.
    return 1;
}

ArrayBound *zq_bound(comp *c, int64_t low, int64_t high)
{
    ArrayBound *b = AllocArrbound(c);
    b->low = arrayBound(c, low);
    b->high = arrayBound(c, high);
    return b;
}

// A bound taken from another array's dimension: it runs from 1 to n, and dimOf ties it to that
// array's symbol.
ArrayBound *zq_dimarr(comp *c, QVChar *name, int64_t n)
{
    ArrayBound *b = AllocArrbound(c);
    b->low = 1;
    b->high = (int32_t)n;
    b->dimOf = qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), VEXA_SymArr, VEXA_TypeNone, 0, 1);
    zq_free(c, name);
    return b;
}

int64_t zq_signedInt(comp *c, QVChar *text)
{
    int64_t v = readInt(c, text);
    zq_free(c, text);
    return v;
}

// A scale or fractional-second precision as written, held in 32 bits: one
// beyond them is as large as they go, never wrapped round to another.
static int32_t writtenScale(comp *c, QVChar *text)
{
    int64_t v = zq_signedInt(c, text);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int64_t zq_iterator(comp *c, QVChar *text)
{
    int64_t v = zq_signedInt(c, text);
    // A count of zero is an error and goes on as 1, so the caller never sees 0. At the other end
    // 5000000000 comes back as 2147483647.
    if (v == 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_REPEAT_ZERO, c->line);
        qved_semerr(c);
        v = 1;
    }
    // A count is held in 32 bits; a larger one is as large as it can be
    // (an expansion is bounded anyway), never wrapped round to a small one.
    return v > INT32_MAX ? INT32_MAX : v;
}

// Makes a node that names no single symbol. The flag tells readers which member of a is in use:
// prefix for VEXAC_VL_PREFIX and VEXAC_VL_RANGE, type for VEXAC_VL_TYPE.
VarList *zq_vlFlag(comp *c, uint32_t flags)
{
    VarList *n = AllocVarlist(c);
    n->flags = flags;
    return n;
}

// Expanded on the spot, so both names can be freed here, unlike in zq_vlPositional.
VarList *zq_vlRange(comp *c, QVChar *first, QVChar *second)
{
    VarList *l = Expand(c, first, second);
    zq_free(c, first);
    zq_free(c, second);
    return l;
}

// Leaves the range unexpanded and keeps both names in the node, so they must not be freed here.
// The second rides in to, cast to a symbol pointer: look at the flag before using to as a symbol.
VarList *zq_vlPositional(comp *c, QVChar *first, QVChar *second)
{
    VarList *n = zq_vlFlag(c, VEXAC_VL_RANGE);
    n->a.prefix = first;
    n->to = reinterpret_cast<Sym *>(second);
    return n;
}

// The node keeps the prefix text itself, so the caller must not free it.
VarList *zq_vlPrefix(comp *c, QVChar *prefix)
{
    VarList *n = zq_vlFlag(c, VEXAC_VL_PREFIX);
    n->a.prefix = prefix;
    return n;
}

VarList *zq_vlVariable(comp *c, Sym *sym)
{
    // A null symbol passes without a message and gives a node with no symbol; an unsuitable one is
    // reported and stays in the list.
    if (sym && !qved_symIsOkayInVarlist(sym)) {
        qvedSymOutputErr(c, VEXA_MSG_NOT_IN_VARLIST, sym);
        qved_semerr(c);
    }
    return symNode(c, sym);
}

VarList *zq_vlType(comp *c, uint32_t type)
{
    VarList *n = zq_vlFlag(c, VEXAC_VL_TYPE);
    n->a.type = type;
    return n;
}

uint32_t zq_vlCharType(comp *c, TypeRec *t)
{
    // The adjustment works on the whole type record, so the type code is read after it and before
    // the record is freed. Only the code survives.
    qved_adjustEncoding(c, t);
    uint32_t type = (uint32_t)t->type;
    FreeType(c, t);
    return type;
}

// Checks the symbols named one by one and returns the same list. Nodes for a type, a prefix, a
// range or all variables are passed over, since they name no symbol to test.
VarList *zq_varlistScalar(comp *c, VarList *list)
{
    for (VarList *n = list; n; n = n->next) {
        if (n->flags & (VEXAC_VL_TYPE | VEXAC_VL_PREFIX | VEXAC_VL_RANGE | VEXAC_VL_ALL))
            continue;
        if (n->sym && !qved_symIsOkayInScalarVarlist(n->sym)) {
            qvedSymOutputErr(c, VEXA_MSG_NOT_IN_VARLIST, n->sym);
            qved_semerr(c);
        }
    }
    return list;
}

// Turns a list written inside an expression into a generated global array and returns a reference
// to the whole of it. The counter is raised before use, so the first name is __varlist1 and every
// list gets a new one.
Expr *zq_varlistExpr(comp *c, VarList *list)
{
    char text[32];
    int n = std::snprintf(text, sizeof text, "__varlist%u", ++c->varlistCounter);
    QVChar name[32];
    for (int i = 0; i < n; i++)
        name[i] = (unsigned char)text[i];
    name[n] = 0;
    Sym *s = qved_symlkp(VEXAC_GLOBALSCOPE(c), name, n, VEXA_SymArr, VEXA_TypeNone, 0, 0);
    if (s->kind != VEXA_SymArr) {
        kindMismatch(c, s, VEXA_SymArr);
    } else {
        s->info = AllocArray(c, 0);
        createSimpleDecls(c, AllocTypeVarinfo(c), symNode(c, s), list, nullptr);
        // Marks the array as made by the compile rather than declared in the program, once
        // createSimpleDecls has finished with it.
        s->flags |= VEXA_SYMF_IMPLDEF | VEXA_SYMF_GENERATED;
    }
    return WholeArrayExpr(c, s);
}

VarList *zq_ovar(comp *c, QVChar *name)
{
    return symNode(c, qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), VEXA_SymVar,
                                  VEXA_TypeNone, 0, 1));
}

VarList *zq_ovarlist(VarList *node, ArgNode *args, VarList *next)
{
    // The constructor arguments ride in the node's last word.
    node->to = reinterpret_cast<Sym *>(args);
    node->next = next;
    return node;
}

// An empty node, not null, for a list without arguments: zq_objectDecl constructs an object when
// it finds a node and assigns the null literal when it finds none.
ArgNode *zq_objargs(comp *c, ArgNode *args) { return args ? args : AllocArg(c); }

ScopeQual *zq_scope(comp *c, uint32_t kind, QVChar *name)
{
    if (kind != VEXAC_SCOPEQ_OBJECT)
        return AllocScope(c, kind, nullptr);
    Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), VEXA_SymVar, VEXA_TypeNone, 0, 1);
    zq_free(c, name);
    if (qved_validObject(s))
        return AllocScope(c, VEXAC_SCOPEQ_OBJECT, s);
    qvedSymOutputErr(c, VEXA_MSG_BAD_SCOPE_OBJECT, s);
    qved_semerr(c);
    // After the report the caller still gets a qualifier, one of kind none, and needs no null
    // check for this case.
    return AllocScope(c, VEXAC_SCOPEQ_NONE, nullptr);
}

// Turns the record from zq_timeprec into a time type. Initialising the record would lose the
// precision and the flag that says it was written, so both are saved first and put back after; the
// check comes last, when length and scale are set.
TypeRec *zq_timeType(comp *c, TypeRec *prec, int32_t type)
{
    int32_t scale = prec->scale;
    uint64_t flags = prec->flags;
    qved_initType(c, type, prec);
    prec->scale = scale;
    prec->flags = flags;
    prec->length = type == VEXA_TypeTime ? 8 : 19;
    CheckTimePrecision(c, prec);
    return prec;
}

TypeRec *zq_timeprec(comp *c, QVChar *digits)
{
    TypeRec *t = AllocTypeInvalid(c);
    if (digits) {
        t->scale = writtenScale(c, digits);
        // The flag separates a precision the program wrote from the default: a written 6 and an
        // absent one both give scale 6, but only the first carries it.
        t->flags |= VEXA_SYMF_TIMEPREC;
    } else {
        t->scale = 6;
    }
    return t;
}

TypeRec *zq_numType(comp *c, int32_t type)
{
    TypeRec *t = AllocType(c, type);
    t->length = qved_NumericTypeSize((uint32_t)type);
    if (type == VEXA_TypeIdentity)
        t->length = 19;
    return t;
}

// ps comes in with the precision in length and the scale in scale, as zq_precision leaves them,
// and is turned into the type itself. Both are read before qved_initType resets the record.
TypeRec *zq_decimalType(comp *c, int32_t type, TypeRec *ps)
{
    int64_t p = ps->length;
    int32_t s = ps->scale;
    qved_initType(c, type, ps);
    ps->attr1 = 1;
    ps->attr2 = 0;
    if (p >= 1 && p <= 52 && s >= 0 && s <= p) {
        ps->length = p;
        ps->scale = s;
        return ps;
    }
    // Out-of-range values are corrected with a message but without qved_semerr, so the compile is
    // not failed. A precision of 0 or less becomes 18 and one above 52 becomes 52; the scale is
    // then held between 0 and the new precision. So (60,55) becomes (52,52) and (10,12) becomes
    // (10,10).
    int64_t np = p <= 0 ? 18 : (p < 52 ? p : 52);
    int32_t ns = s < 0 ? 0 : (s > np ? (int32_t)np : s);
    ps->length = np;
    ps->scale = ns;
    const QVChar *text = qved_TypeText(ps);
    qvedOutputErr(c->vexa, VEXA_MSG_DECIMAL_PRECISION, c->line, text, (long long)p, (int)s, text,
                  (int)np, (int)ns);
    return ps;
}

TypeRec *zq_binaryType(comp *c, int32_t type, QVChar *length)
{
    TypeRec *t = AllocType(c, type);
    t->length = zq_signedInt(c, length);
    EnforceTypeLength(c, t);
    return t;
}

// Not a type yet, only a carrier: length holds the precision and scale the scale until
// zq_decimalType reads them. Parts left out default to 18 and 0, so a lone 10 means (10,0).
TypeRec *zq_precision(comp *c, QVChar *p, QVChar *s)
{
    TypeRec *t = AllocTypeInvalid(c);
    t->length = p ? zq_signedInt(c, p) : 18;
    t->scale = s ? writtenScale(c, s) : 0;
    return t;
}

TypeRec *zq_stringType(comp *c, TypeRec *t, int64_t length, int64_t cei, int isChar)
{
    t->length = length;
    if (isChar) {
        // -1 means that no character set was written. A written one must be on the record before
        // qved_adjustEncoding runs, and the length is enforced last, on the final encoding.
        if (cei != -1) {
            t->cei = (int32_t)cei;
            t->flags |= VEXA_SYMF_CHARSET;
        }
        qved_adjustEncoding(c, t);
    }
    EnforceTypeLength(c, t);
    return t;
}

// Gives the number of a named character set. An unknown name is reported and gives 0 rather than
// -1, which zq_stringType would take for no character set at all.
int64_t zq_charset(comp *c, QVChar *name)
{
    csourceRefuse(c, "character sets");
    int64_t n = qved_textLen(name);
    int64_t found = -1;
    auto *nls = static_cast<QVNls *>(c->vexa ? c->vexa->nls : nullptr);
    // Character-set names are ASCII; the NLS object knows the aliases.
    char ascii[64];
    // The NLS call takes a narrow string with its length, so the name must have 1 to 63
    // characters, all ASCII and none zero. The loop stops at the first that is not, and the name
    // then counts as unknown.
    bool plain = n > 0 && n < (int64_t)sizeof ascii;
    for (int64_t k = 0; plain && k < n; k++) {
        plain = name[k] > 0 && name[k] < 0x80;
        ascii[k] = (char)name[k];
    }
    QVNlsCei cei = 0;
    // A zero return means the name was found. Without an NLS object, or one lacking this call,
    // every name ends up in the report below.
    if (plain && nls && nls->ops->EncodingByName &&
        nls->ops->EncodingByName(nls, ascii, (size_t)n, &cei) == 0)
        found = cei;
    if (found < 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_UNKNOWN_CHARSET, (int)n, name);
        qved_semerr(c);
        found = 0;
    }
    zq_free(c, name);
    return found;
}

TypeRec *zq_charType(comp *c, int national, int varying)
{
    TypeRec *t = national ? AllocTypeString(c) : AllocTypeCharString(c);
    if (national)
        t->flags |= VEXA_SYMF_NATIONAL;
    if (varying)
        t->flags |= VEXA_SYMF_VARYING;
    return t;
}

// -1 marks a length that was not written.
int64_t zq_stypetail(comp *c, QVChar *length) { return length ? zq_signedInt(c, length) : -1; }

Sym *zq_otypeSet(comp *c)
{
    QVChar set[4];
    return qved_symlkp(qved_bodyScope(c, VEXAC_SCOPE_CLASS), qved_asciiText(set, "SET"), 3, VEXA_SymClass,
                       VEXA_TypeNone, 0, 1);
}

// Finds or enters the class symbol of a package and loads the package into it. The name is freed
// last because full points into it and is still compared after the load.
Sym *zq_otypePackage(comp *c, QualifiedName *name, TableOpt *options)
{
    const QVChar *full = name->cmp ? name->cmp : qved_nameLast(name);
    Sym *cls = qved_symlkp(qved_bodyScope(c, VEXAC_SCOPE_CLASS), full, qved_textLen(full), VEXA_SymVar,
                           VEXA_TypeNone, 0, 1);
    LoadPackage(c, cls, name, options);
    QVChar matrix[8];
    VEXA_INT *v = c->vexa;
    // The matrix environment is made once, at the first mention of MATRIX in any case of letters,
    // and only where the host supplies the function. A nonzero return from it is a failure.
    if (qved_textEqualNoCase(full, qved_textLen(full), qved_asciiText(matrix, "MATRIX"), 6) &&
        !v->matrixEnv && v->vexaCreateMatrixEnv && v->vexaCreateMatrixEnv(v) != 0) {
        qvedOutputErr(v, VEXA_MSG_MATRIX_ENV);
        qved_semerr(c);
    }
    FreeName(c, name);
    return cls;
}

Sym *zq_otypeThread(comp *c, QualifiedName *name, TableOpt *options)
{
    const QVChar *full = name->cmp ? name->cmp : qved_nameLast(name);
    Sym *cls = qved_symlkp(qved_bodyScope(c, VEXAC_SCOPE_THREAD), full, qved_textLen(full), VEXA_SymThread,
                           VEXA_TypeNone, 0, 1);
    // The first mention records the name and options, and the record keeps both pointers, so the
    // name is not freed here as it is for a package. Later mentions find info set and leave the
    // first record as it is.
    if (!cls->info) {
        DclThread *d = AllocDclThread(c);
        d->name = name;
        d->options = options;
        cls->info = d;
    }
    // Checked after the record is made, so the symbol returned has its info even when the
    // declaration is misplaced.
    if (!atGlobalScope(c)) {
        qvedOutputErr(c->vexa, VEXA_MSG_THREAD_SCOPE);
        qved_semerr(c);
    }
    return cls;
}

} // extern "C"
