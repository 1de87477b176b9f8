// DECLARE: type records, declaring symbols with a type, time precisions,
// and the FIRST./LAST. variables of a BY variable.
#include "frontend/build/declarations.h"

#include <cstdio>

#include "frontend/build/arrays.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/identifiers/identifiers.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

bool csourceAllows(int32_t type)
{
    // The types CSOURCE admits. createSimpleDecls refuses the others before it touches a symbol.
    return type == VEXA_TypeInt || type == VEXA_TypeDouble || type == VEXA_TypeCharString ||
           type == VEXA_TypeCharStringVar;
}

bool isArray(const Sym *s) { return s->kind == VEXA_SymArr || s->kind == VEXA_SymParmArr; }

QVLogger *dclLogger(comp *c)
{
    // Logger 31 is preferred and 30 stands in. When both are null, logOutcome writes nothing.
    QVLogger *l = qved_getLogger(c->vexa, 31);
    return l ? l : qved_getLogger(c->vexa, 30);
}

void logOutcome(comp *c, const Sym *s, QVStatus rc)
{
    QVLogger *l = c->vexa ? dclLogger(c) : nullptr;
    if (!l)
        return;
    if (rc) {
        VEXA_LOGF(l, 2, VEXA_QV("variable %.*s rejected (rc=0x%08x)"), s->namelen, s->name, rc);
    } else if (s->type == VEXA_TypeObj && s->info && *static_cast<Sym *const *>(s->info)) {
        // The record behind an object symbol begins with its class pointer, so info can be read as
        // a pointer to a Sym pointer. An object without a record or class takes the plain type
        // line below.
        const Sym *cls = *static_cast<Sym *const *>(s->info);
        VEXA_LOGF(l, 2, VEXA_QV("package %.*s declared w/ type %.*s"), s->namelen, s->name,
                  cls->namelen, cls->name);
    } else {
        VEXA_LOGF(l, 2, VEXA_QV("variable %.*s declared w/ type %s"), s->namelen, s->name,
                  enumnameType(s->type));
    }
}

// The array's name as a text literal of the generated code, kept once in
// comp's string table.
void recordArrayName(comp *c, const Sym *s)
{
    // A reference into comp's scope array, so a table made here on first use is stored there for
    // later calls.
    htbl *&strings = c->scopes[VEXAC_SCOPE_STRINGS];
    if (!strings)
        strings = qved_allocHash(c, c->pool, 256);
    Sym *e = qved_symlkp(strings, s->name, s->namelen, VEXA_SymLiteral, VEXA_TypeString, 0, 0);
    // The lookup also returns an entry made earlier. A filled info means the literal for this name
    // exists already.
    if (e->info)
        return;
    QVChar text[VEXA_SYM_NAMEBUF + 16];
    static const char head[] = "QVTEXT(\"";
    int64_t n = 0;
    for (const char *p = head; *p; p++)
        text[n++] = (unsigned char)*p;
    // A long name is cut so that the end still fits: n stops at VEXA_SYM_NAMEBUF + 13 at the
    // latest, and the quote, the parenthesis and the NUL then take the last three of the
    // VEXA_SYM_NAMEBUF + 16 places.
    for (int32_t i = 0; i < s->namelen && n < VEXA_SYM_NAMEBUF + 13; i++)
        text[n++] = s->name[i];
    text[n++] = '"';
    text[n++] = ')';
    text[n] = 0;
    e->info = qved_hostString(c, c->pool, text, n);
}

} // namespace

extern "C" {

TypeRec *AllocType(comp *c, int32_t type)
{
    auto *t = static_cast<TypeRec *>(qved_alloc(c, c->pool, sizeof(TypeRec), QVM_ZERO));
    qved_initType(c, type, t);
    return t;
}

TypeRec *AllocTypeInvalid(comp *c) { return AllocType(c, VEXA_TypeInvalid); }
TypeRec *AllocTypeCharString(comp *c) { return AllocType(c, VEXA_TypeCharString); }
TypeRec *AllocTypeString(comp *c) { return AllocType(c, VEXA_TypeString); }
TypeRec *AllocTypeObj(comp *c) { return AllocType(c, VEXA_TypeObj); }
TypeRec *AllocTypeNone(comp *c) { return AllocType(c, VEXA_TypeNone); }
TypeRec *AllocTypeDate(comp *c) { return AllocType(c, VEXA_TypeDate); }
TypeRec *AllocTypeVarinfo(comp *c) { return AllocType(c, VEXA_TypeVarinfo); }

void FreeType(comp *c, TypeRec *t)
{
    if (t)
        c->pool->ops->Free(c->pool, t);
}

QVStatus qved_declareNew(comp *c, Sym *s, const TypeRec *t, void *having, VarList *varlist)
{
    // Set ahead of the checks, so a symbol rejected below counts as declared all the same.
    s->flags |= VEXA_SYMF_DECLARED;
    // Identity can arrive as the type code or as a flag. Either way it is accepted only for a
    // scalar in the global scope.
    if (t->type == VEXA_TypeIdentity || (t->flags & VEXA_SYMF_IDENTITY)) {
        if (isArray(s))
            return VEXA_MSG_IDENTITY_ARRAY;
        if (s->scope != VEXAC_GLOBALSCOPE(c))
            return VEXA_MSG_IDENTITY_SCOPE;
    }
    qved_symSetType(c, s, t);
    // At most one of the two flags is carried over, and CHARSET goes first.
    if (t->flags & VEXA_SYMF_CHARSET)
        s->flags |= VEXA_SYMF_CHARSET;
    else if (t->flags & VEXA_SYMF_TIMEPREC)
        s->flags |= VEXA_SYMF_TIMEPREC;
    qved_symSetHave(c, s, having);
    if (s->kind == VEXA_SymArr) {
        recordArrayName(c, s);
        // When the bounds check fails, the list check is not run, so one array does not go through
        // both after a failure.
        if (qved_ArrBoundCheck(c, s, 1) != 0 || qved_ArrVarlistCheck(c, t, s, varlist) != 0)
            return VEXA_MSG_ARRAY_REJECTED;
    }
    return 0;
}

int createSimpleDecls(comp *c, TypeRec *t, VarList *names, VarList *varlist, void *having)
{
    if (qved_optCsource(c) && !csourceAllows(t->type)) {
        qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, VEXA_QV("luxury types"));
        qved_semerr(c);
        return 0;
    }
    // A length of -1 means none was written. The default goes into the shared type record before
    // the loop, so each name of the list gets the same 8.
    if (t->length == -1 && (qved_typeIsChar((uint32_t)t->type) || qved_typeIsBinary((uint32_t)t->type)))
        t->length = 8;
    while (names) {
        // Read now because the node is freed at the end of this pass.
        VarList *next = names->next;
        Sym *s = names->sym;
        if (s) {
            QVStatus rc = 0;
            // A defined symbol may be named again only as a scalar of a matching type, and then
            // just its HAVING data is set anew. An array is rejected even when the type matches.
            if (s->flags & VEXA_SYMF_DEFINED) {
                TypeRec old{};
                qved_sym2type(s, &old);
                if (!qved_typesMatch(&old, t))
                    rc = VEXA_MSG_REDECLARED_TYPE;
                else if (isArray(s))
                    rc = VEXA_MSG_ARRAY_AGAIN;
                else
                    qved_symSetHave(c, s, having);
            } else {
                rc = qved_declareNew(c, s, t, having, varlist);
            }
            // A rejection marks the compile as failed, but the loop goes on, so the remaining
            // names are still declared and checked.
            if (rc) {
                qvedSymOutputErr(c, rc, s);
                qved_semerr(c);
            }
            logOutcome(c, s, rc);
        }
        c->pool->ops->Free(c->pool, names);
        names = next;
    }
    // Freed only after the loop, because the declaration of each name reads it.
    FreeType(c, t);
    return 0;
}

void CheckTimePrecision(comp *c, TypeRec *t)
{
    int32_t written = t->scale;
    // Kept within 0 to 9: a written 12 becomes 9 and -2 becomes 0. The message gives both numbers,
    // and the compile is not marked as failed.
    int32_t used = written < 0 ? 0 : written > 9 ? 9 : written;
    if (used != written) {
        t->scale = used;
        const QVChar *text = qved_TypeTextOf((uint32_t)t->type, t->flags);
        qvedOutputErr(c->vexa, VEXA_MSG_TIME_PRECISION, c->line, text, written, text, used);
    }
    // Adds to the length the type came with: a precision of 3 adds 4.
    t->length += used + 1;
}

void EnforceTypeLength(comp *c, const TypeRec *t)
{
    // Only an exact 0 is an error; -1, the mark for a length not written, passes.
    if (t->length == 0) {
        const QVChar *text = qved_TypeTextOf((uint32_t)t->type, t->flags);
        int64_t n = 0;
        while (text[n])
            n++;
        qvedOutputErr(c->vexa, VEXA_MSG_ZERO_LENGTH, (int)n, text);
        qved_semerr(c);
    }
}

Sym *qved_dclFirstLast(comp *c, const QVChar *name, int64_t len, int lastFirst)
{
    htbl *&table = c->scopes[VEXAC_SCOPE_FIRSTLAST];
    if (!table)
        table = qved_allocHash(c, c->pool, 256);
    Sym *by = qved_symlkp(table, name, len, VEXA_SymVar, VEXA_TypeNone, 0, 0);
    // DECLARED is set on this entry only at the end of the function, when both flag variables
    // exist. A BY variable named again thus returns here without a second pair.
    if (by->flags & VEXA_SYMF_DECLARED)
        return by;

    static const char *const words[2] = {"FIRST", "LAST"};
    Sym *made[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        // lastFirst changes only the order in which the two are made. With lastFirst set, k = 0
        // gives which = 1, so LAST comes first, yet made[0] is still FIRST.
        int which = lastFirst ? 1 - k : k;
        QVChar buf[VEXA_SYM_NAMEBUF + 8];
        int64_t n = 0;
        for (const char *p = words[which]; *p; p++)
            buf[n++] = (unsigned char)*p;
        buf[n++] = '.';
        // Cut at VEXA_SYM_NAMEBUF + 6 characters, which leaves room for the terminator in buf.
        for (int64_t i = 0; i < len && n < VEXA_SYM_NAMEBUF + 6; i++)
            buf[n++] = name[i];
        buf[n] = 0;
        // Normalising can change the length, so n is taken from the result and the text is
        // terminated again before the lookup.
        n = qved_NormalizeAllIdents(buf, n);
        buf[n] = 0;
        Sym *f = qved_symlkp(VEXAC_GLOBALSCOPE(c), buf, n, VEXA_SymVar, VEXA_TypeNone, 0, 0);
        if (f->flags & VEXA_SYMF_DECLARED) {
            qvedOutputErr(c->vexa, VEXA_MSG_FIRSTLAST_EXISTS, (int)f->namelen, f->name);
            return nullptr;
        }
        // DROP also makes qved_genAttributeMethods pass over these variables, so they get no get_
        // and set_ methods.
        f->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_DROP;
        qved_symSetTypeTinyInt(c, f);
        // The flag variable points back to the BY entry, while that entry's info leads to the
        // record with both flags, so either side can be reached from the other.
        f->info = by;
        made[which] = f;
    }
    auto *rec = static_cast<FirstLastRec *>(qved_alloc(c, c->pool, sizeof(FirstLastRec), QVM_ZERO));
    rec->line = (uint32_t)c->line;
    rec->first = made[0];
    rec->last = made[1];
    by->flags |= VEXA_SYMF_DECLARED;
    by->info = rec;
    return by;
}

} // extern "C"
