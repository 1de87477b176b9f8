// The semantic pass of one program, in its fixed order: FIRST./LAST.
// against the BY variables, every statement checked, arrays and the KEEP
// and DROP lists expanded, init, run and term with the row counters, and
// def/use marking.
#include "sema/driver/semantics.h"

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "core/zq_gram.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/build/methods.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "sema/checks/checks.h"
#include "sema/defuse/defuse.h"
#include "sema/expand/expand.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// Runs the checking pass over one parsed program, with qved_Semantics as the entry and the other
// functions as its steps. Each step works on what earlier ones left in the compile: its scopes,
// flags, method list and KEEP and DROP lists. Errors are gathered as flag bits, which are tested
// on entry, after the FIRST./LAST. check and after the statement walk. Later steps may set the
// bits too, but the pass then runs on to the def/use marking.
constexpr uint32_t kErrorFlags = VEXAC_SEMERR | VEXAC_NOCODEGEN;

bool stopped(const comp *c) { return (c->flags & kErrorFlags) != 0; }

// A name without one surrounding pair of double quotes.
void unquoted(const QVChar *&t, int64_t &n)
{
    // The length test keeps a lone quote from counting as both ends: a name of one quote stays as
    // it is, while a quoted id goes from length 4 to 2.
    if (n >= 2 && t[0] == '"' && t[n - 1] == '"') {
        t++;
        n -= 2;
    }
}

bool sameByName(const QVChar *a, int64_t an, const QVChar *b, int64_t bn)
{
    unquoted(a, an);
    unquoted(b, bn);
    return qvzseqn(a, an, b, bn) != 0;
}

// Whether a SET or MERGE statement of this compile names the BY variable.
// The instance's list holds this compile's statement objects first.
bool isByVariable(const comp *c, const Sym *by)
{
    const VexaSetList *n = c->vexa ? c->vexa->setObjects : nullptr;
    for (uint32_t i = 0; n && i < c->setsRegistered; n = n->next, i++)
        for (const QVEDSET_BYKEY *k = n->set ? n->set->byKeys : nullptr; k; k = k->next)
            if (sameByName(k->name, k->namelen, by->name, by->namelen))
                return true;
    return false;
}

void checkFirstLast(comp *c)
{
    htbl *table = c->scopes[VEXAC_SCOPE_FIRSTLAST];
    if (!table)
        return;
    // The whole flags word is put back at the end, so that VEXAC_HTBL_FIXED survives only if it
    // was set on entry. Errors are gathered apart because that restore would otherwise wipe them.
    uint32_t kept = c->flags;
    uint32_t errors = 0;
    c->flags |= VEXAC_HTBL_FIXED;
    htbl_itr it;
    for (htbl_itr_first(&it, table); it.cur; htbl_itr_next(&it)) {
        Sym *by = it.cur;
        auto *rec = static_cast<const FirstLastRec *>(by->info);
        if (!rec)
            continue;
        Sym *var = qved_symfnd(VEXAC_GLOBALSCOPE(c), by->name, by->namelen, 0);
        QVStatus code = 0;
        if (!var || !(var->flags & VEXA_SYMF_INBOUND))
            code = VEXA_MSG_FIRSTLAST_NOT_INPUT;
        else if (!isByVariable(c, by))
            code = VEXA_MSG_FIRSTLAST_NOT_BY;
        if (!code)
            continue;
        // The message names the one of the pair that was seen first: with first seen at 9 and last
        // at 4, last is chosen. Without a first, last is taken, and with neither the name has
        // length 0.
        const Sym *flag = rec->first;
        if (!flag || (rec->last && rec->last->seen < flag->seen))
            flag = rec->last;
        qvedOutputErr(c->vexa, code, (int32_t)rec->line, flag ? flag->namelen : 0,
                      flag ? flag->name : VEXA_QV(""), by->namelen, by->name);
        errors |= kErrorFlags;
    }
    c->flags = kept | errors;
}

void expandAll(comp *c)
{
    // Held over the walk of the global scope and both list expansions, then cleared whatever it
    // was before, unlike in checkFirstLast.
    c->flags |= VEXAC_HTBL_FIXED;
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it))
        if (it.cur->kind == VEXA_SymArr)
            qved_ExpandArray(c, it.cur);
    c->dropList = ExpandVarlist(c, T_VARLIST, nullptr, c->dropList);
    c->keepList = ExpandVarlist(c, T_VARLIST, nullptr, c->keepList);
    c->flags &= ~VEXAC_HTBL_FIXED;
}

void freeList(comp *c, VarList *l)
{
    while (l) {
        VarList *next = l->next;
        c->pool->ops->Free(c->pool, l);
        l = next;
    }
}

void markKeepDrop(comp *c)
{
    // Drops are marked first because the keep loop tests the DROP flag. If a KEEP pattern selects
    // x1 and x2 and x2 is dropped, only x1 is kept; a variable written out in the KEEP list is
    // marked even when it is also dropped.
    for (VarList *n = c->dropList; n; n = n->next)
        if (n->sym)
            n->sym->flags |= VEXA_SYMF_DROP;
    for (VarList *n = c->keepList; n; n = n->next) {
        Sym *s = n->sym;
        bool fromPattern = (n->flags & VEXAC_VL_MADE) != 0;
        if (s && !(fromPattern && (s->flags & VEXA_SYMF_DROP)))
            s->flags |= VEXA_SYMF_KEEP;
    }
    // Only the list nodes go; from here on the symbol flags carry the result.
    freeList(c, c->dropList);
    freeList(c, c->keepList);
    c->dropList = c->keepList = nullptr;
}

void appendAccessors(comp *c)
{
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE))
        return;
    Stmt *list = qved_genAttributeMethods(c);
    // The main statement walk is over by the time these methods are made, so they get their own
    // walk before they join the tree.
    for (Stmt *s = list; s; s = s->next)
        WalkStmt(c, s);
    if (list) {
        list->prev = nullptr;
        qved_stmtTree(c, list);
    }
}

enum { kInit, kRun, kTerm, kInterfaceCount };
const char *const kInterfaceNames[kInterfaceCount] = {"init", "run", "term"};

int interfaceIndex(const MethodRec *m)
{
    const Sym *s = m->sym;
    if (!s)
        return -1;
    for (int i = 0; i < kInterfaceCount; i++) {
        QVChar name[8];
        int64_t n = qved_textLen(qved_asciiText(name, kInterfaceNames[i]));
        if (s->namelen == n && qvzseqn(s->name, s->namelen, name, n))
            return i;
    }
    return -1;
}

// Leaves a method in each slot of found, because a name the program lacks gets an empty one. A
// duplicate or a method with parameters is reported and flagged but still stored, so the loop goes
// on to find further errors.
void interfaceMethods(comp *c, MethodRec *found[kInterfaceCount])
{
    for (MethodRec *m = c->methods; m; m = m->nextMethod) {
        int i = interfaceIndex(m);
        if (i < 0)
            continue;
        if (found[i]) {
            qvedSymOutputErr(c, VEXA_MSG_IFACE_TWICE, found[i]->sym);
            c->flags |= VEXAC_SEMERR;
        } else if (m->nparms) {
            qvedSymOutputErr(c, VEXA_MSG_IFACE_PARMS, m->sym);
            c->flags |= VEXAC_SEMERR;
        }
        found[i] = m;
    }
    for (int i = 0; i < kInterfaceCount; i++) {
        if (found[i])
            continue;
        QVChar name[8];
        int64_t n = qved_textLen(qved_asciiText(name, kInterfaceNames[i]));
        found[i] = &qved_empmeth(c, name, n)->u.method;
        if (i == kRun)
            found[i]->state |= VEXAC_METH_RUN;
    }
}

void prepend(MethodRec *m, Stmt *s)
{
    if (!s)
        return;
    s->next = m->first;
    s->prev = nullptr;
    // In an empty body there is no old first statement to link back, so s becomes the last one as
    // well.
    if (m->first)
        m->first->prev = s;
    else
        m->last = s;
    m->first = s;
}

void rowCounters(comp *c, MethodRec *init, MethodRec *run)
{
    // Each statement is put in front of the body, so the table lists them in reverse. run starts
    // with the INCR of _N and then copies _N to _N_; as init sets _N to 0, the first run makes it
    // 1 and _N_ gets 1.
    struct Counter {
        const char32_t *text;
        MethodRec *method;
    } counters[] = {{U"( ASGN _N_ 1 )", init}, {U"( ASGN _N_ _N )", run},
                    {U"( ASGN _N 0 )", init}, {U"( INCR _N 1 )", run}};
    for (const Counter &k : counters) {
        Stmt *s = qved_stmtInflate(c, VEXAC_GLOBALSCOPE(c), k.method,
                                   reinterpret_cast<const QVChar *>(k.text));
        // Only a compile without its predefined counters gets here.
        if (!s)
            qved_internalFault(c, "row counter statement cannot be built");
        prepend(k.method, s);
    }
}

} // namespace

extern "C" Stmt *qved_Semantics(void * /*unused*/, comp *c)
{
    if (stopped(c))
        return nullptr;
    checkFirstLast(c);
    if (stopped(c))
        return nullptr;
    if (!c->firstStmt)
        c->firstStmt = c->head;
    for (Stmt *s = c->firstStmt; s; s = s->next)
        WalkStmt(c, s);
    if (stopped(c))
        return nullptr;
    // Expansion has to come before the marking, which reads the symbol of each node and then frees
    // both lists.
    expandAll(c);
    markKeepDrop(c);
    // A package's globals are read and written from outside through the
    // get_ and set_ methods made for them (a package compile holds the
    // package's full name).
    bool package = qved_pfTest(c->vexa, VEXA_PF_PACKAGE);
    if (package || c->vexa->packageFullName)
        appendAccessors(c);
    // A package gets no init, run or term and no row counters, but its def/use marking is still
    // done.
    if (package) {
        c->firstStmt = qved_UndeclaredVars(c->firstStmt ? c->firstStmt : c->head, c);
        return c->firstStmt;
    }
    MethodRec *found[kInterfaceCount] = {};
    // Must come before rowCounters, which puts statements into the init and run records without
    // testing them for null.
    interfaceMethods(c, found);
    rowCounters(c, found[kInit], found[kRun]);
    c->firstStmt = qved_UndeclaredVars(c->firstStmt ? c->firstStmt : c->head, c);
    return c->firstStmt;
}
