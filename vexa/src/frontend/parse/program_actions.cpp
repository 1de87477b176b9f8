// Actions of the source-structure rules: program boundaries, program,
// package and thread headers, stored programs, table lists and the option
// lists whose unrecognised tokens become option text.
#include "frontend/parse/program_actions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/compile_services.h"
#include "core/parm_flags.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/parse/syntax_errors.h"
#include "frontend/build/varlists.h"
#include "core/zq_gram.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "host/strings/string_builders.h"

namespace {


void freeText(comp *c, void *p)
{
    if (p)
        c->pool->ops->Free(c->pool, p);
}

void destroyString(QVString *s)
{
    if (s)
        s->ops->Destroy(s);
}


// Reports the failure and then leaves through qved_ljmp_comp. The callers rely on it not
// returning, because they use the pointer they just tested with no further null check.
void nomem(comp *c)
{
    qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
    qved_ljmp_comp(c, VEXA_MSG_NOMEM);
}

// Widens a short 8-bit literal into a local buffer of eight QVChars and appends it. Text past the
// eighth character would be dropped, so pass only short pieces such as "( ". Use the returned
// string from then on, not the one passed in.
QVString *appendAscii(comp *c, QVString *s, const char *t)
{
    QVChar buf[8];
    int n = 0;
    while (t[n] && n < 8) {
        buf[n] = (QVChar)(unsigned char)t[n];
        n++;
    }
    s = qved_qvstrcatTextL(s, buf, n);
    if (!s)
        nomem(c);
    return s;
}

} // namespace

extern "C" {

const QVChar zq_equalsText[2] = {'=', 0};

// Counts QVChars up to the terminator, not bytes. Null counts as length 0, so callers may pass a
// missing name straight through.
int32_t zq_len(const QVChar *text)
{
    int32_t n = 0;
    if (text)
        while (text[n])
            n++;
    return n;
}

// The variable arguments must match the message's own format. Setting SEMERR also makes
// yyparseContinue return 0, so a report made here affects whether later actions run.
void zq_report(comp *c, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    qvedOutputErrV(c->vexa, code, ap);
    va_end(ap);
    c->flags |= VEXAC_SEMERR;
}

// Does nothing unless the CSOURCE option is on. The 8-bit feature name is widened first because
// the message takes QVChar text, and it is cut at 31 characters to leave room for the terminator.
void zq_csource(comp *c, const char *feature)
{
    if (!qved_pfTest(c->vexa, VEXA_PF_CSOURCE))
        return;
    QVChar text[32];
    size_t n = 0;
    while (feature[n] && n < 31) {
        text[n] = (QVChar)(unsigned char)feature[n];
        n++;
    }
    text[n] = 0;
    zq_report(c, VEXA_MSG_CSOURCE_FEATURE, text);
}

// ---- the source text and program boundaries ---------------------------------

Stmt *zq_keepList(comp *c, VarList *vars)
{
    // A refused keep list is reported, but its statement is still built, so the caller gets a node
    // either way unless the allocation fails.
    if (!(c->flags & VEXAC_PARSE_KEEP))
        zq_report(c, VEXA_MSG_KEEPLIST_REFUSED);
    Stmt *s = AllocStmt(c, VEXAC_StmtKeepList);
    if (s) {
        s->u.keepList.vars = vars;
        qved_stmtTree(c, s);
    }
    return s;
}

// Puts one name in front of the list already built. If no node can be had, the rest of the list is
// returned unchanged, so the names gathered so far are not lost.
VarList *zq_kvar(comp *c, QVChar *name, VarList *next)
{
    VarList *v = AllocVarlist(c);
    if (!v)
        return next;
    v->next = next;
    v->sym = qved_symlkp(VEXAC_GLOBALSCOPE(c), name, zq_len(name), VEXA_SymVar, VEXA_TypeNone, 0, 0);
    return v;
}

Stmt *zq_program(comp *c, Stmt *s)
{
    if (s)
        qved_stmtTree(c, s);
    return s;
}

void zq_noEndStatement(comp *c) { c->vexa->stateWord |= VEXA_STATE_NO_END; }

void zq_clearLabels(comp *c)
{
    if (!c->curMethod)
        return;
    // The chain ends with its statement; the names it held may label a
    // later one.  The links stay: a DO or SELECT keeps its labels' chain.
    for (InternedName *n = c->curMethod->labels; n; n = n->nextLabel)
        n->flags &= ~VEXAC_LABEL_CHAINED;
    c->curMethod->labels = nullptr;
}

void zq_dropStatement(comp *c, int32_t kind, Sym *table)
{
    if (DropPkgOrThread(c, kind, table, &c->vexa->pendingDrop) != 0)
        zq_report(c, VEXA_MSG_NOMEM);
}

// ---- threads --------------------------------------------------------------------

void zq_threadName(comp *c, QualifiedName *name)
{
    // The statement's line, for what is said about storing the program.
    c->storedProgLine = c->line;
    // Marks the compilation as a thread program; zq_dataHeader clears this same field for a data
    // program.
    c->vexa->threadProgram = c->vexa;
    if (name)
        c->vexa->threadName = qved_stringCreate(c, name->cmp, 0);
}

// Finishes what zq_threadName began: output tables, parameters, storing and options. It takes over
// the name and frees it, so the name must not be used after this call.
void zq_threadHeader(comp *c, QualifiedName *name, SList *parms, TableOpt *options)
{
    zq_csource(c, "threads");
    AddOutputTables(c, zq_rowset(c));
    c->vexa->threadParms = parms;
    // Each parameter takes the next indicator slot of its kind.
    for (SList *p = parms; p; p = p->next) {
        // The two counters run separately. With nextIndf at 1 and nextInd at 5, parameters of
        // types double, character, double get slots 1, 5 and 2. An entry without a symbol uses up
        // no slot.
        Sym *s = p->u.sym;
        if (!s)
            continue;
        s->kind = VEXA_SymThreadParm;
        // Its slot is the one the code generator reads it through.
        if (s->type == VEXA_TypeDouble)
            s->indSlot = c->nextIndf++;
        else
            s->indSlot = c->nextInd++;
    }
    if (!qved_pfTest(c->vexa, VEXA_PF_NOSTORE))
        StoreProgram(c, name);
    // Freed only now because StoreProgram still reads the name.
    FreeName(c, name);
    applyTableOptions(c, c->storedProgTable, options, 1);
}

// ---- names ------------------------------------------------------------------------

QualifiedName *zq_typeName(comp *c, QualifiedName *name) { return NormalizeNameAsType(c, name); }

void zq_prefix(comp *c, const QVChar *prefix)
{
    if (prefix && prefix[0] == '_' && prefix[1] == '_')
        zq_report(c, VEXA_MSG_PREFIX_RESERVED, c->line);
}

// Resolves a multi-level name and consumes it; zq_plainTable does the same for a single identifier
// held as plain text.
Sym *zq_compoundTable(comp *c, QualifiedName *name)
{
    Sym *s = CompoundName(c, name);
    FreeName(c, name);
    return s;
}

Sym *zq_plainTable(comp *c, QVChar *name)
{
    Sym *s = OneLevelName(c, name, zq_len(name));
    freeText(c, name);
    return s;
}

Sym *zq_dropTarget(comp *c, QualifiedName *name, TableOpt *options)
{
    Sym *s = nullptr;
    // A name of one level is looked up by its text alone, while more levels need the whole record.
    // Without a name the symbol stays null, and the options are still handed on with it.
    if (name)
        s = name->num > 1 ? CompoundName(c, name) : OneLevelName(c, name->cmp, zq_len(name->cmp));
    FreeName(c, name);
    applyTableOptions(c, s, options, 1);
    return s;
}

// ---- data programs and stored programs -------------------------------------------

void zq_dataHeader(comp *c, DclThread *stored, Sym *tables)
{
    VEXA_INT *v = c->vexa;
    // The two program markers are set as a pair, so a data program does not also count as a
    // thread.
    v->dataProgram = v;
    v->threadProgram = nullptr;
    // The compile driver may have made them already: a second pair would
    // leak the first.
    if (!qved_pfTest(v, VEXA_PF_IPOFF)) {
        if (!qved_readyProgramStores(c))
            zq_report(c, VEXA_MSG_NOMEM);
    }
    AddOutputTables(c, tables);
    if (stored) {
        // The record made by zq_storedProgram is used up here. Its name must outlive StoreProgram
        // and its options must be applied before FreeDclThread releases the record.
        if (!qved_pfTest(v, VEXA_PF_NOSTORE))
            StoreProgram(c, stored->name);
        FreeName(c, stored->name);
        applyTableOptions(c, c->storedProgTable, static_cast<TableOpt *>(stored->options), 1);
        FreeDclThread(c, stored);
    }
}

// Only holds the name and options until zq_dataHeader runs, which stores the program, applies the
// options and frees the record.
DclThread *zq_storedProgram(comp *c, QualifiedName *name, TableOpt *options)
{
    DclThread *d = AllocDclThread(c);
    if (d) {
        d->name = name;
        d->options = options;
    }
    return d;
}

void zq_storedProgramName(comp *c, QualifiedName *name)
{
    VEXA_INT *v = c->vexa;
    c->storedProgLine = c->line;
    // Without a name or a string factory, only the line number is recorded and storedProgName is
    // left as it was.
    if (!name || !v->qvstring)
        return;
    v->storedProgName = v->qvstring->ops->Create(v->qvstring, v->pool, name->cmp, zq_len(name->cmp), 1);
    if (!v->storedProgName)
        nomem(c);
}

Sym *zq_defaultOutput(comp *c)
{
    zq_csource(c, "virtual tables");
    Sym *s = zq_rowset(c);
    c->outputTable = s;
    return s;
}

// Links information records, not symbols, and returns the symbol that heads the list. For A in
// front of B, C it makes A's record point to B's and returns A; for A in front of B, A it reports
// the repeat and returns B. With the DROM option nothing is linked and first comes back alone.
Sym *zq_linkTables(comp *c, Sym *first, Sym *rest)
{
    if (!qved_pfTest(c->vexa, VEXA_PF_DROM)) {
        VexaTableInfo *t = qved_tableInfo(first);
        // A table without an information record cannot be linked. DATAERR stops later actions, and
        // first is returned so the caller still has a symbol.
        if (!t) {
            c->flags |= VEXAC_DATAERR;
            return first;
        }
        // A table named twice has one information record: linking it again
        // would close the list into a cycle.  It is reported and the list
        // keeps its later mention.
        for (const VexaTableInfo *r = qved_tableInfo(rest); r; r = r->next) {
            if (r == t) {
                zq_report(c, VEXA_MSG_OUTPUT_TWICE, (int32_t)t->out->namelen, t->out->name);
                return rest;
            }
        }
        t->next = qved_tableInfo(rest);
    }
    return first;
}

Sym *zq_rowset(comp *c) { return qved_predefinedTable(c, VEXA_ROWSET_TABLE); }
Sym *zq_nullTable(comp *c) { return qved_predefinedTable(c, VEXA_NULL_TABLE); }

Sym *zq_tableOpts(comp *c, Sym *table, TableOpt *options)
{
    applyTableOptions(c, table, options, 1);
    return table;
}

Sym *zq_globalOption(comp *c, Sym *tables, QVChar *name, QVString *value)
{
    TableOpt *opt = value ? createTableOption(c, name, zq_len(name), value->text, value->length)
                          : createTableOption1(c, name, zq_len(name));
    // One option list serves every table in the chain, so it can be destroyed only after the loop.
    // The name and value texts were needed to build it and are released last.
    TableOpt *opts = applyGlobalOptions(c, opt);
    for (VexaTableInfo *t = qved_tableInfo(tables); t; t = t->next)
        applyTableOptions(c, t->table, opts, 0);
    destroyOptionsList(c, opts);
    freeText(c, name);
    destroyString(value);
    return tables;
}

// ---- packages -------------------------------------------------------------------------

void zq_packageFullName(comp *c, QualifiedName *name)
{
    if (name)
        c->vexa->packageFullName = qved_stringCreate(c, name->cmp, 0);
}

void zq_packageHeader(comp *c, QualifiedName *name, TableOpt *options)
{
    VEXA_INT *v = c->vexa;
    if (!name)
        return;
    // For a name of several levels the package name is the s3 part when there is one; otherwise it
    // is the whole text in cmp.
    const QVChar *last = name->num > 1 && name->s3 ? name->s3 : name->cmp;
    int32_t len = zq_len(last);
    v->packageName = qved_stringCreate(c, last, len);
    const QVChar *cname = last;
    // A quoted name is passed without its quotes: "ab" has length 4, so two characters starting at
    // the second are used. The length test keeps a lone quote from giving a negative count.
    if (last[0] == '"' && len >= 2)
        cname = qved_makeCName(c, last + 1, len - 2);
    if (!cname)
        return;
    v->packageCName = qved_stringCreate(c, cname, 0);
    if (!qved_pfTest(v, VEXA_PF_NOSTORE))
        StoreProgram(c, name);
    // The name is kept here rather than freed, unlike in zq_threadHeader, so it must stay valid
    // after this action.
    c->ownPackageName = name;
    c->packageClass = qved_symlkp(c->scopes[VEXAC_SCOPE_CLASS], name->cmp, zq_len(name->cmp),
                                  VEXA_SymVar, VEXA_TypeNone, 0, 1);
    LoadPackage(c, c->packageClass, name, options);
    applyTableOptions(c, c->storedProgTable, options, 1);
}

Stmt *zq_package(comp *c, Stmt *body)
{
    // Runs before packageLang is examined, so the choice below sees any language the load may set.
    packageLoad(c, T_PACKAGE);
    Stmt *s = nullptr;
    switch (c->packageLang) {
    // A YALD package passes on the body it was parsed with. A QVEX package gets generated methods
    // instead, and only when LOADQVX is on; in the remaining cases s stays null.
    case VEXA_PackLang_YALD: s = body; break;
    case VEXA_PackLang_QVEX:
        if (qved_pfTest(c->vexa, VEXA_PF_LOADQVX))
            s = createMethods4Ext(c);
        break;
    default: break;
    }
    qved_stmtTree(c, s);
    return s;
}

void zq_requireStart(comp *c)
{
    // With NOSTORE set, headers handled after this point skip StoreProgram, so this must run
    // before the header's action does.
    qved_pfSet(c->vexa, VEXA_PF_NOSTORE);
    c->packageLang = VEXA_PackLang_QVEX;
}

Stmt *zq_require(comp *c)
{
    packageLoad(c, T_REQUIRE);
    Stmt *s = nullptr;
    if (c->packageLang == VEXA_PackLang_QVEX && qved_pfTest(c->vexa, VEXA_PF_LOADQVX))
        s = createMethods4Ext(c);
    qved_stmtTree(c, s);
    return s;
}

void zq_packagePrologue(comp *c, Stmt *dcls)
{
    // Declarations leave only their object set-up statements in the list.
    for (Stmt *s = dcls; s; s = s->next)
        qved_addStmtsToMethod(c, c->prologue ? &c->prologue->u.method : nullptr,
                              s->u.objIniTerm.chain);
    c->tracePos = c->ps->tokText;
}

Stmt *zq_packageBody(comp *c, Stmt *dcls, Stmt *methods)
{
    switch (c->packageLang) {
    case VEXA_PackLang_QVEX:
        // A QVEX package may not bring its own declarations or methods. They are reported under
        // the full package name, or an empty one if none was recorded, and no body is returned.
        if (dcls || methods) {
            QVString *n = c->vexa->packageFullName;
            zq_report(c, VEXA_MSG_REQUIRED_BODY, n ? (int32_t)n->length : 0, n ? n->text : VEXA_QV(""));
        }
        return nullptr;
    case VEXA_PackLang_YALD: return methods;
    default: return nullptr;
    }
}

// ---- option lists -------------------------------------------------------------------

void zq_optionsBegin(comp *c) { c->flags |= VEXAC_NOSYNERR; }

TableOpt *zq_optionsEnd(comp *c, TableOpt *list)
{
    c->flags &= ~VEXAC_NOSYNERR;
    return applyGlobalOptions(c, list);
}

TableOpt *zq_scInOptions(comp *c)
{
    zq_report(c, VEXA_MSG_SC_IN_OPTIONS, c->line);
    return nullptr;
}

// Gathers unrecognised tokens into one text node, held in c->toptText between calls. The first
// call makes the node and later ones put a blank before their token, so the tokens a, = and 5 give
// "a = 5". The same node is returned each time.
TableOpt *zq_unknownOption(comp *c)
{
    TableOpt *t = c->toptText;
    if (!t) {
        static const QVChar kEmpty[1] = {0};
        t = qved_topts(c, VEXA_TOPT_TEXT);
        t->next = nullptr;
        t->value = qved_stringCreate(c, kEmpty, 0);
        c->toptText = t;
    } else {
        t->value = appendAscii(c, static_cast<QVString *>(t->value), " ");
    }
    int32_t len;
    const QVChar *tok = qved_currentTokenText(c, &len);
    if (len > 0 && !(t->value = qved_qvstrcatTextL(static_cast<QVString *>(t->value), tok, len)))
        nomem(c);
    return t;
}

// Wraps the gathered text in place: "a b" becomes "( a b )". The node itself is kept, so if it is
// still c->toptText, later tokens are added after the closing parenthesis.
TableOpt *zq_parenOption(comp *c, TableOpt *inner)
{
    if (!inner || !inner->value)
        return inner;
    auto *old = static_cast<QVString *>(inner->value);
    QVString *s = qved_qvstrNew(c->vexa, c->vexa->pool);
    if (!s)
        nomem(c);
    s = appendAscii(c, s, "( ");
    if (!(s = qved_qvstrcatTextL(s, old->text, (int)old->length)))
        nomem(c);
    s = appendAscii(c, s, " )");
    // The old string is destroyed only after its text has been copied into the new one.
    destroyString(old);
    inner->value = s;
    return inner;
}

TableOpt *zq_listOption(comp *c, uint32_t kind, void *list)
{
    TableOpt *t = qved_topts(c, kind);
    t->next = nullptr;
    t->value = list;
    return t;
}

int64_t zq_dropKeep(comp *c, int64_t kind)
{
    c->flags &= ~VEXAC_NOSYNERR;
    return kind;
}

// Consumes both strings whether or not an option is made. A missing value selects the form without
// a value, and a missing name gives null.
TableOpt *zq_commonOption(comp *c, QVString *name, QVString *value)
{
    TableOpt *t = nullptr;
    if (name) {
        t = value ? createTableOption(c, name->text, name->length, value->text, value->length)
                  : createTableOption1(c, name->text, name->length);
    }
    destroyString(name);
    destroyString(value);
    return t;
}

// A numbered range first-last puts the names between its ends after the
// first, in increasing order; the rest of the list follows the last.
VarnameNode *zq_identList(comp *c, VarnameNode *first, VarnameNode *tail)
{
    if (!first)
        return tail;
    // Flag 2 is set by zq_rangeEnd and marks tail as the end of a range; any other tail is just
    // the next name in the list.
    if (!tail || tail->flag != 2) {
        first->next = tail;
        return first;
    }
    int64_t from = 0, to = 0, plen = 0;
    if (!ExpandCommon(c, first->text, tail->text, &from, &to, &plen)) {
        // The range could not be expanded, so its end is skipped and the list goes on with
        // whatever follows it.
        first->next = tail->next;
        return first;
    }
    // Only numbers strictly between the ends are made. v1 to v4 adds v2 and v3, giving v1 v2 v3
    // v4; v4 to v1 gives v4 v2 v3 v1; v1 to v2 adds nothing.
    int64_t lo = from < to ? from : to, hi = from < to ? to : from;
    VarnameNode *prev = first;
    constexpr int kMaxName = 306;
    for (int64_t n = lo + 1; n < hi; n++) {
        char digits[16];
        int nd = std::snprintf(digits, sizeof digits, "%lld", (long long)n);
        // Shortens the prefix, never the digits, so that the name stays within kMaxName. A prefix
        // of 305 with a two-digit number is cut to 304.
        int64_t keep = plen < kMaxName - nd ? plen : kMaxName - nd;
        auto *text = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(keep + nd + 1), 0));
        std::memcpy(text, first->text, sizeof(QVChar) * (size_t)keep);
        for (int i = 0; i < nd; i++)
            text[keep + i] = (QVChar)digits[i];
        text[keep + nd] = 0;
        VarnameNode *node = qved_allocVarnameNode(c, text, (uint32_t)(keep + nd));
        prev->next = node;
        prev = node;
    }
    prev->next = tail;
    return first;
}

VarnameNode *zq_rangeEnd(VarnameNode *end, VarnameNode *rest)
{
    if (end) {
        end->next = rest;
        end->flag = 2;
    }
    return end;
}

VarnameNode *zq_identEnt(comp *c, QVChar *name) { return qved_allocVarnameNode(c, name, (uint32_t)zq_len(name)); }

// Holds each name twice: as written, and normalized for its oldName or newName field. The copies
// come from the program pool, and the two input texts are freed at the end.
VexaRename *zq_renameEnt(comp *c, QVChar *oldName, QVChar *newName)
{
    QVPool *pool = qved_progPool(c);
    auto *r = static_cast<VexaRename *>(qved_alloc(c, pool, sizeof(VexaRename), QVM_ZERO));
    int32_t ol = zq_len(oldName), nl = zq_len(newName);
    r->oldWritten = qved_textDup(c, pool, oldName, ol);
    r->oldWrittenLen = ol;
    r->oldName = qved_textDup(c, pool, oldName, ol);
    // Works in place and returns the new length, which is why it is given its own copy and not the
    // one that keeps the written spelling.
    r->oldLen = qved_NormalizeAllIdents(r->oldName, ol);
    r->newWritten = qved_textDup(c, pool, newName, nl);
    r->newWrittenLen = nl;
    r->newName = qved_textDup(c, pool, newName, nl);
    r->newLen = qved_NormalizeAllIdents(r->newName, nl);
    freeText(c, oldName);
    freeText(c, newName);
    return r;
}

// Stores the link in the first word of the node, whatever its type. It may be used only for
// structures whose first member is their next pointer.
void *zq_linkFirst(void *node, void *next)
{
    if (node)
        *static_cast<void **>(node) = next;
    return node;
}

QVChar *zq_optionText(comp *c, QVChar *text, int quoted)
{
    int32_t n = zq_len(text);
    // Drops the first and last characters when the caller says the text is quoted or it starts
    // with a double quote: "abc" of length 5 yields the three inside. A single character is copied
    // whole. The input is not freed here.
    if ((quoted || (n > 0 && text[0] == '"')) && n >= 2)
        return qved_textDup(c, c->pool, text + 1, n - 2);
    return qved_textDup(c, c->pool, text, n);
}

QVString *zq_optionValue(comp *c, QVChar *text) { return qved_stringCreate(c, text, zq_len(text)); }

// Takes the gathered string out of its node and frees the node; the string then belongs to the
// caller.
QVString *zq_unknownValue(comp *c, TableOpt *t)
{
    if (!t)
        return nullptr;
    auto *s = static_cast<QVString *>(t->value);
    // Must be cleared when this node is the current one, or the next zq_unknownOption would append
    // to freed memory. Clearing it also makes that call start a new text.
    if (c->toptText == t)
        c->toptText = nullptr;
    c->pool->ops->Free(c->pool, t);
    return s;
}

} // extern "C"
