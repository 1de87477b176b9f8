// Actions of the method rules: the header with its parameters and return
// type, the score-code parameters, the body and the END.
#include "frontend/parse/body_actions.h"

#include <initializer_list>

#include "core/vexa_int.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/parse/expr_actions.h"
#include "frontend/build/methods.h"
#include "frontend/build/native_calls.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "sema/symtab.h"
#include "values/convert/convert.h"

namespace {

// Appends list, whose last statement is last (found when null).
void appendToMethod(MethodRec *m, Stmt *list, Stmt *last = nullptr)
{
    if (!list)
        return;
    // Links both ways; an empty method takes the list as its start.
    if (m->last) {
        m->last->next = list;
        list->prev = m->last;
    } else {
        m->first = list;
    }
    // A last given by the caller must be the true end of list, or the next append would cut off
    // what follows it.
    m->last = last ? last : qved_lastStmt(list);
}

bool isCharOrBinary(int32_t t)
{
    // Two range tests, which depend on the order of the type constants: a type added inside either
    // range counts as character or binary here.
    return (t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar) ||
           (t >= VEXA_TypeYALDBinary && t <= VEXA_TypeBinaryVar);
}

int64_t readInt(comp *c, const QVChar *text) { return qved_strtol(c->vexa, text, qved_textLen(text)); }

} // namespace

extern "C" {

Stmt *zq_methodStmt(comp *c)
{
    Stmt *m = AllocStmt(c, VEXAC_StmtMethod);
    // Kept in the context so that other actions can reach the method while it is being read.
    c->methodStmt = m;
    return m;
}

Stmt *zq_methodHeader(comp *c, Stmt *m, QVChar *name)
{
    // Only the pointer is kept, so name must live until zq_methodHeaderEnd clears it.
    c->methHeaderName = name;
    // Opened before the parameters are read, so that they land in the method's scope; zq_method
    // closes it.
    PushScope(c, &m->u.method.scope);
    return m;
}

void zq_methodHeaderEnd(comp *c, int pre, Stmt *m, QVChar *name, SList *parms, TypeRec *ret)
{
    int64_t n = qved_textLen(name);
    // Works on a normalized copy, because zq_method still needs name as written for its messages
    // and releases it itself.
    QVChar *norm = qved_textDup(c, c->pool, name, n);
    n = qved_NormalizeAllIdents(norm, n);
    // Normalizing may change the length, so the end mark is set again.
    norm[n] = 0;
    FlagSpecialMeth(c, m, norm, n, ret);
    MethodName(c, m, norm, n, parms, ret);
    SetupMethReturn(c, m, ret);
    TraceStmt(c, m);
    // pre 1 marks the method as a TUDF. The flag in the context allows one in a program: a second
    // is reported, yet marked as well.
    if (pre == 1) {
        if (c->flags & VEXAC_TUDF_FOUND) {
            qvedOutputErr(c->vexa, VEXA_MSG_SECOND_TUDF);
            qved_semerr(c);
        }
        m->u.method.state |= VEXAC_METH_TUDF;
        c->flags |= VEXAC_TUDF_FOUND;
    }
    FreeType(c, ret);
    zq_free(c, norm);
    c->methHeaderName = nullptr;
}

void zq_methodBody(comp *c, Stmt *m, SList *scoreparms, Stmt *dcls)
{
    m->u.method.spare = scoreparms;
    // Chains from the declarations are appended now, so they run ahead of the body's statements,
    // which zq_methodEnd adds.
    for (Stmt *d = dcls; d; d = d->next)
        if (d->kind == VEXAC_StmtObjIniTerm)
            appendToMethod(&m->u.method, d->u.objIniTerm.chain);
    if (c->ps)
        c->tracePos = c->ps->tokText;
    // Paired with the decrement in zq_methodEnd.
    c->depth++;
}

void zq_methodEnd(comp *c, Stmt *m, Stmt *stmts, Stmt *last)
{
    c->depth--;
    MethodRec *rec = &m->u.method;
    appendToMethod(rec, stmts, last);
    // Other than a RUN method, each gets the label "__done" as its last statement, so it must be
    // added after the body.
    if (!(rec->state & VEXAC_METH_RUN)) {
        QVChar done[8];
        MethodRec *saved = c->curMethod;
        // The label is made with this method as the current one; the former one is put back
        // afterwards.
        c->curMethod = rec;
        InternedName *label = qved_enl(c, qved_asciiText(done, "__done"), 6);
        appendToMethod(rec, LabelStmt(c, label));
        c->curMethod = saved;
        rec->state |= VEXAC_METH_DONE;
    }
}

void zq_methodEndStatus(comp *c, const QVChar *name, int64_t status)
{
    // A nonzero status is itself the message code, such as the one for a missing END. The parse
    // engine also calls this after an earlier error, when zq_method no longer runs.
    if (status) {
        qvedOutputErr(c->vexa, (QVStatus)status, (int)qved_textLen(name), name);
        c->flags |= VEXAC_SYNERR;
    }
}

Stmt *zq_method(comp *c, int pre, Stmt *m, QVChar *name, int64_t status)
{
    int64_t n = qved_textLen(name);
    zq_methodEndStatus(c, name, status);
    MethodRec *rec = &m->u.method;
    // A method that returns a value may not take parameters by reference, unless pre is 2.
    // firstByRefParm gives 0 when there is none.
    if (pre != 2 && rec->retval && rec->retval->type != VEXA_TypeNone) {
        if (uint32_t i = firstByRefParm(m)) {
            qvedOutputErr(c->vexa, VEXA_MSG_BYREF_RETURNS, (int)n, name, (int)i);
            qved_semerr(c);
        }
    }
    // Comes after both messages, which still print the name.
    zq_free(c, name);
    PopScope(c);
    return m;
}

TypeRec *zq_returns(comp *c, TypeRec *t)
{
    // With CSOURCE only these five return types are accepted.
    if (qved_optCsource(c) && t->type != VEXA_TypeInt && t->type != VEXA_TypeDouble &&
        t->type != VEXA_TypeCharString && t->type != VEXA_TypeCharStringVar &&
        t->type != VEXA_TypeObj) {
        qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, VEXA_QV("luxury types"), t->type, t);
        qved_semerr(c);
    }
    // -1 stands for no length given; character and binary types then get 8.
    if (isCharOrBinary(t->type) && t->length == -1)
        t->length = 8;
    return t;
}

SList *zq_parm(comp *c, uint64_t passing, uint32_t arrayFlags, TypeRec *t, QVChar *name,
               ArrayRec *a, SList *tail, int freeType)
{
    SList *node = AllocSlist(c);
    node->u.sym = createParm(c, passing, arrayFlags, t, name, a);
    // Puts the parameter in front of tail, so the list grows from its end.
    node->next = tail;
    // When several names share one type, only the last call to use it may free it.
    if (freeType)
        FreeType(c, t);
    zq_free(c, name);
    return node;
}

TypeRec *zq_ptype(comp *c, QualifiedName *name)
{
    TypeRec *t = AllocTypeObj(c);
    const QVChar *full = name->cmp ? name->cmp : qved_nameLast(name);
    t->cls = qved_symlkp(qved_bodyScope(c, VEXAC_SCOPE_CLASS), full, qved_textLen(full), VEXA_SymVar,
                         VEXA_TypeNone, 0, 1);
    // Needs the name's parts, so it comes before FreeName.
    LoadPackage(c, t->cls, name, nullptr);
    FreeName(c, name);
    if (c->vexa && c->vexa->threadName) {
        qvedOutputErr(c->vexa, VEXA_MSG_PACKAGE_IN_THREAD);
        qved_semerr(c);
    }
    return t;
}

SList *zq_scoreparm(comp *c, QVChar *name, QVChar *kind, QVChar *length, QVChar *io,
                    QVChar *slot, QVChar *keep)
{
    int64_t k = readInt(c, kind), len = readInt(c, length), s = readInt(c, slot),
            kp = readInt(c, keep);
    // Kind 1 is a double; any other number gives a character type.
    int32_t type = k == 1 ? VEXA_TypeDouble : VEXA_TypeCharString;
    Sym *v = qved_symlkp(VEXAC_CURSCOPE(c), name, qved_textLen(name), VEXA_SymVar, (uint32_t)type, 0, 0);
    TypeRec t{};
    qved_initType(c, type, &t);
    t.length = len;
    qved_symSetType(c, v, &t);
    if (kp == 1)
        v->flags |= VEXA_SYMF_KEEP;
    // Anything but "I" or "i", a missing text included, makes an output parameter. With kind 1,
    // length 8, io "I", slot 3 and keep 1, the result is a kept input double of length 8 in slot
    // 3.
    v->flags |= (io && (io[0] == 'I' || io[0] == 'i')) ? VEXA_SYMF_INPARM : VEXA_SYMF_OUTPARM;
    v->indsize = (uint32_t)s;
    // The directive declares the parameter: its type is the one given, and
    // its position is the slot of the method's parmdata array it lives in.
    v->flags |= VEXA_SYMF_DECLARED;
    v->indSlot = (int32_t)s;
    SList *node = AllocSlist(c);
    node->u.sym = v;
    for (QVChar *t2 : {name, kind, length, io, slot, keep})
        zq_free(c, t2);
    return node;
}

SList *zq_scoredata(comp *c, QVChar *name)
{
    static const QVChar indata[] = {'_', 'i', 'n', 'd', 'a', 't', 'a'};
    static const QVChar outdata[] = {'_', 'o', 'u', 't', 'd', 'a', 't', 'a'};
    int64_t len = qved_textLen(name);
    SList *node = AllocSlist(c);
    // Done before the name is checked, so a refused name still yields a node, but without the
    // GENERATED flag.
    node->u.sym = qved_symlkp(VEXAC_CURSCOPE(c), name, len, VEXA_SymPointer, VEXA_TypeScoreData, 0, 0);
    // The slot arrays the generator reads the parameters from ("_indata",
    // "_outdata"): the unit writes these two names as they are.  Any other
    // name would stand for the unit's own names, so it is refused.
    if (qvzseqn(name, len, indata, 7) || qvzseqn(name, len, outdata, 8)) {
        node->u.sym->flags |= VEXA_SYMF_GENERATED;
    } else {
        qvedOutputErr(c->vexa, VEXA_MSG_SCOREDATA_NAME, c->line, int(len), name);
        qved_semerr(c);
    }
    zq_free(c, name);
    return node;
}

} // extern "C"
