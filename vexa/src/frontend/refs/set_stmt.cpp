// SET, MERGE, SET FROM and OUTPUT: each SET or MERGE gets an object
// variable whose `_create` call (in `_prologue`) hands the inputs to its
// statement object and whose `_getrow` call is the statement itself.
#include "frontend/refs/set_stmt.h"

#include <initializer_list>

#include <cstdio>

#include "core/parm_flags.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "frontend/refs/catalogs.h"
#include "frontend/build/declarations.h"
#include "frontend/refs/packages.h"
#include "frontend/compile_services.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "frontend/options/options.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "runtime/qvedset.h"
#include "runtime/threads/thread_set.h"
#include "sema/symtab.h"
#include "values/convert/convert.h"
#include "values/strings/string_runtime.h"

#include <qvkernel/runtime/qvedp.h>

// Builds the statement nodes for SET, MERGE, SET FROM and OUTPUT in two steps, a start call that
// makes the node and a complete call that fills it. For SET and MERGE the halves meet in the
// compile context: the start leaves the create call in c->setCall, and the completion hangs the
// inputs on it, puts the BY list in c->byList and has qved_compmeth pass both to the statement
// object. SET FROM instead loads a thread program, binds its columns to program variables and
// builds a thread set. Errors are mostly reported at once and remembered as flags in c->flags.
#define QVTEXT(s) VEXA_QV(s)

namespace {

// In this mode the tables written in the program are not used: input comes from the ORVEP table
// "in", output goes to "out", and SET FROM is built as an ordinary SET.
bool iuoInEp(const comp *c) { return c->vexa && (c->vexa->stateWord2 & VEXA_STATE2_MERGE_AS_SET); }

// Scopes are made on first use, so callers need not check whether an earlier statement created
// one.
htbl *scopeOf(comp *c, int which)
{
    if (!c->scopes[which])
        c->scopes[which] = qved_allocHash(c, c->pool, 64);
    return c->scopes[which];
}

// A QVChar copy of 8-bit text, for the names the compiler makes.
int64_t qvName(QVChar *out, size_t cap, const char *text)
{
    // Stops one short of the capacity to leave room for the NUL: with a capacity of 8, "_merge" is
    // copied whole and gives 6, while a longer text would be cut to 7.
    size_t i = 0;
    for (; text[i] && i + 1 < cap; i++)
        out[i] = (QVChar)(unsigned char)text[i];
    out[i] = 0;
    return (int64_t)i;
}

// Gives the method symbol of that name in the compile's method scope; names beyond 31 characters
// would be cut by the buffer.
Sym *method(comp *c, const char *name)
{
    QVChar n[32];
    int64_t len = qvName(n, 32, name);
    return qved_createmeth(scopeOf(c, VEXAC_SCOPE_METHOD), n, len);
}

// Null when there is no object, no object record or no statement object, so it can be used on a
// call that StartInputStmt returned early without an object.
QVEDSET *setOf(const Sym *object)
{
    auto *obj = object ? static_cast<ObjInfo *>(object->info) : nullptr;
    return obj ? static_cast<QVEDSET *>(obj->setStmt) : nullptr;
}

// The table `t` of the catalog ORVEP (of the default catalog's schema ORVEP
// when no connection can be had).
ArgNode *orvepTable(comp *c, const char *table)
{
    QVChar cat[8], tab[8];
    qvName(cat, 8, "ORVEP");
    qvName(tab, 8, table);
    QualifiedName *n = nameCreate(c, cat, nullptr, tab);
    Sym *t = CompoundName(c, n);
    // The name is only needed to resolve the table symbol, so it is released before the argument
    // is built.
    FreeName(c, n);
    return qved_tableArg(c, t);
}

// Types accepted for an INDSNUM= variable that already has a type: the integer types, real and
// double, but not decimal or numeric.
bool isNumericInd(uint32_t t)
{
    switch (t) {
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: case VEXA_TypeBigInt:
    case VEXA_TypeReal: case VEXA_TypeDouble:
        return true;
    default:
        return false;
    }
}

// The INDSNAME= and INDSNUM= variables of a statement object.
void indicatorVars(comp *c, QVEDSET *set, const VexaSetOptions *o)
{
    htbl *g = VEXAC_GLOBALSCOPE(c);
    if (o->indsName) {
        Sym *s = qved_symlkp(g, o->indsName, zwStrTLen(o->indsName), VEXA_SymVar, VEXA_TypeNone, 0, 1);
        if (!(s->flags & VEXA_SYMF_DEFINED))
            s->flags |= VEXA_SYMF_IMPLDEF;
        // An untyped variable becomes a string of column size 41; one with a type must already be
        // a character type, since it is not converted.
        if (s->type == VEXA_TypeNone)
            qved_symSetTypeStringColSize(c, s, 41);
        else if (!qved_typeIsChar(s->type)) {
            qvedOutputErrLineSym(c, VEXA_MSG_INDSNAME_TYPE, c->line, s);
            c->flags |= VEXAC_SEMERR;
        }
        set->indsName = s;
    }
    if (o->indsNum) {
        Sym *s = qved_symlkp(g, o->indsNum, zwStrTLen(o->indsNum), VEXA_SymVar, VEXA_TypeNone, 0, 1);
        if (!(s->flags & VEXA_SYMF_DEFINED))
            s->flags |= VEXA_SYMF_IMPLDEF;
        // An untyped variable becomes a double; any other type must pass isNumericInd.
        if (s->type == VEXA_TypeNone)
            qved_symSetTypeDouble(c, s);
        else if (!isNumericInd(s->type)) {
            qvedOutputErrLineSym(c, VEXA_MSG_INDSNUM_TYPE, c->line, s);
            c->flags |= VEXAC_SEMERR;
        }
        set->indsNum = s;
    }
    if (o->where)
        qvedsetWhere(set, o->where, zwStrTLen(o->where));
}

// Hands one data-source argument to the statement object; 0 or a status.
QVStatus handInput(QVEDSET *set, const ArgNode *arg)
{
    Sym *t = qved_GetTable(arg);
    // A named table carries its own options in the argument (qved_inputTableArg).
    VexaTableInfo *info = arg->spare ? static_cast<VexaTableInfo *>(arg->spare) : qved_tableInfo(t);
    // The table must be declared and have a table record. The 5 returned here and for a bad
    // catalog makes qved_compmeth report an inconsistency.
    if (!t || !(t->flags & VEXA_SYMF_DECLARED) || !info)
        return 5;
    Sym *cat = info->catalog;
    auto *catInfo = cat ? static_cast<VexaCatalogInfo *>(cat->info) : nullptr;
    if (!cat || cat->type != VEXA_TypeCatalog || !(cat->flags & VEXA_SYMF_DECLARED) || !catInfo)
        return 5;
    // Catalog, then schema, then table: each step runs only if the one before succeeded, and the
    // first failing status is returned.
    QVStatus st = qvedsetCatalog(set, cat, catInfo->conn);
    if (st == 0)
        st = qvedsetSchema(set, info->schema);
    if (st == 0)
        st = qvedsetTable(set, info);
    return st;
}

// SET FROM: the thread program's columns become program variables bound
// by the statement.
void bindColumns(comp *c, Stmt *stmt, VexaLoadedProgram *prog)
{
    htbl *g = VEXAC_GLOBALSCOPE(c);
    // The list starts in the statement itself and grows at its tail. A column that is refused adds
    // no entry, but the loop goes on so that the remaining columns are checked too.
    VEXA_BOUNDCOL **tail = reinterpret_cast<VEXA_BOUNDCOL **>(&stmt->u.thread.binds);
    for (uint32_t i = 0; i < prog->ncolumns; i++) {
        const VexaThreadColumn &col = prog->columns[i];
        TypeRec t;
        qved_qvts2type(c->vexa, col.sqltype, &t);
        if (qved_qvtsTypeIsVarying(col.sqltype))
            t.flags |= VEXA_SYMF_VARYING;
        bool charCode = col.sqltype == QVTS_CHAR || col.sqltype == QVTS_VARCHAR;
        // Encoding 27 counts as an explicit character set only for the narrow character codes.
        // QVTS_VARCHAR with 27 sets the flag, QVTS_WVARCHAR with 27 does not, and an encoding of 0
        // sets it for no type.
        if (col.cei && (charCode || col.cei != 27))
            t.flags |= VEXA_SYMF_CHARSET;
        t.length = col.length;
        t.scale = col.scale;
        // Without an encoding of its own, a character column takes the session's; other types get
        // 0.
        t.cei = col.cei ? col.cei : (qved_typeIsChar((uint32_t)t.type) ? c->vexa->cei : 0);
        Sym *var = qved_symfnd(g, col.name, col.namelen, 0);
        // The name may already belong to something other than a variable, an array for instance,
        // which cannot receive a column.
        if (var && var->kind != VEXA_SymVar) {
            qvedSymOutputErr(c, VEXA_MSG_COLUMN_NOT_VAR, var);
            c->flags |= VEXAC_SEMERR;
            continue;
        }
        if (!var)
            var = qved_symlkp(g, col.name, col.namelen, VEXA_SymVar, VEXA_TypeNone, 0, 0);
        if (var->flags & VEXA_SYMF_DECLARED) {
            TypeRec vt;
            qved_sym2type(var, &vt);
            // A declared variable takes the column when the type codes
            // agree; the parent's getter moves the value into the
            // variable's own length, precision and encoding.
            if (!qved_typeCodesMatch(&vt, &t)) {
                qvedOutputErr(c->vexa, VEXA_MSG_COLUMN_TYPE, c->line, var->namelen, var->name,
                              qved_TypeText(&t), qved_TypeText(&vt));
                c->flags |= VEXAC_SEMERR;
                continue;
            }
        } else {
            // A variable not declared so far takes the column's type, length, scale and encoding,
            // and counts as declared from here on.
            qved_symSetType(c, var, &t);
            var->have = col.have;
            var->flags |= VEXA_SYMF_DECLARED;
        }
        // The inbound flag is what qved_setFromComplete later looks for to accept a BY variable.
        var->flags |= VEXA_SYMF_RETAIN | VEXA_SYMF_INBOUND;
        // In the thread program's column order.
        auto *b = static_cast<VEXA_BOUNDCOL *>(qved_alloc(c, qved_progPool(c), sizeof(VEXA_BOUNDCOL), QVM_ZERO));
        b->var = var;
        b->dataOffset = col.dataOffset;
        b->indOffset = col.indOffset;
        b->indWidth = col.indWidth;
        // The pad character follows the variable's encoding, which can differ from the column's
        // when the program declared the variable itself.
        if (var->type == VEXA_TypeCharString)
            b->padChar = qved_blankchar(c->vexa->nls, var->cei);
        *tail = b;
        tail = &b->next;
    }
}

} // namespace

extern "C" {

// Wraps a table symbol in an argument. The argument is returned even without a table, then with no
// expression and DATAERR set; under VEXA_PF_DROM the expression is also left out, but without an
// error. Callers must check a->expr.
ArgNode *qved_tableArg(comp *c, Sym *table)
{
    ArgNode *a = AllocArg(c);
    if (!table)
        c->flags |= VEXAC_DATAERR;
    else if (!qved_pfTest(c->vexa, VEXA_PF_DROM))
        a->expr = qved_cexpr(c, table);
    return a;
}

// Takes over the option list: it goes into the mention's table record, or is destroyed here when
// there is no table expression to attach it to. Callers must not use the list afterwards.
ArgNode *qved_inputTableArg(comp *c, Sym *table, TableOpt *options)
{
    ArgNode *a = qved_tableArg(c, table);
    // The record kept in spare is what handInput prefers to the table's own, so two mentions of
    // one table can have different options.
    if (a && a->expr)
        a->spare = qved_inputMention(c, table, options);
    else
        destroyOptionsList(c, options);
    return a;
}

// Turns a piece of SQL text into an input by making a generated table symbol whose record holds
// the text. On an error the argument still gets an empty scalar expression, so the caller receives
// a usable node.
ArgNode *qved_rawSqlInput(comp *c, const QVChar *sql)
{
    ArgNode *a = AllocArg(c);
    Sym *cat = CatalogSym(c, VEXA_RAWSQL_CATALOG);
    int64_t len = sql ? zwStrTLen(sql) : 0;
    // A null text counts as length 0 and is refused along with texts of one or two characters.
    if (len < 3) {
        qvedOutputErr(c->vexa, VEXA_MSG_SHORT_SQL);
        c->flags |= VEXAC_SEMERR;
        a->expr = qved_expr(c, VEXAC_ExprScalar);
        return a;
    }
    char buf[24];
    // The first text of a compile whose counter starts at 0 is named "_sql1", the next "_sql2".
    std::snprintf(buf, sizeof buf, "_sql%u", ++c->sqlCounter);
    QVChar name[24];
    int64_t nlen = qvName(name, 24, buf);
    Sym *t = qved_symlkp(scopeOf(c, VEXAC_SCOPE_TABLE), name, nlen, VEXA_SymVar, VEXA_TypeTable, 0, 0);
    if (!(t->flags & VEXA_SYMF_DECLARED)) t->flags |= VEXA_SYMF_GENERATED;
    // A symbol that is already declared belongs to something else, so the name cannot be taken
    // over.
    if (t->flags & VEXA_SYMF_DECLARED) {
        qvedSymOutputErr(c, VEXA_MSG_NAME_IN_USE, t);
        c->flags |= VEXAC_SEMERR;
        a->expr = qved_expr(c, VEXAC_ExprScalar);
        return a;
    }
    // handInput refuses tables that are not declared.
    t->flags |= VEXA_SYMF_DECLARED;
    QVPool *pp = qved_progPool(c);
    auto *info = static_cast<VexaTableInfo *>(qved_alloc(c, pp, sizeof(VexaTableInfo), QVM_ZERO));
    info->flags = VEXA_TINFO_SQL;
    info->out = static_cast<VEXAC_TABLE_INT *>(qved_alloc(c, pp, sizeof(VEXAC_TABLE_INT), QVM_ZERO));
    // The name field holds the SQL text itself, and VEXA_TINFO_SQL tells it from a real table
    // name.
    info->out->name = qved_textDup(c, pp, sql, len);
    info->out->namelen = len;
    info->catalog = cat;
    info->table = t;
    t->info = info;
    a->expr = qved_cexpr(c, t);
    return a;
}

// Makes the object variable, its class and its statement object, and returns the call that fetches
// a row. The create and destroy calls go into the prologue and epilogue when the compile has them.
// CompleteInputStmt must follow to supply the inputs.
Stmt *StartInputStmt(comp *c, uint32_t token)
{
    Stmt *call = AllocStmt(c, VEXAC_StmtCall);
    bool merge = token == QVEDSET_TOKEN_MERGE;
    char buf[32];
    // SET and MERGE share one counter, so a SET followed by a MERGE gives "_set_1" and "_merge_2".
    std::snprintf(buf, sizeof buf, "%s_%u", merge ? "_merge" : "_set", ++c->setCounter);
    QVChar name[32];
    int64_t nlen = qvName(name, 32, buf);
    htbl *g = VEXAC_GLOBALSCOPE(c);
    Sym *obj = qved_symfnd(g, name, nlen, 0);
    // The program may have declared this name itself. The call then goes back without an object,
    // and SEMERR is set.
    if (obj && (obj->flags & VEXA_SYMF_DECLARED)) {
        qvedSymOutputErr(c, VEXA_MSG_NAME_IN_USE, obj);
        c->flags |= VEXAC_SEMERR;
        return call;
    }
    if (!obj)
        obj = qved_symlkp(g, name, nlen, VEXA_SymVar, VEXA_TypeObj, 0, 0);
    obj->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_DROP | VEXA_SYMF_GENERATED;

    QVChar cname[8];
    int64_t clen = qvName(cname, 8, merge ? "_merge" : "_set");
    htbl *classes = scopeOf(c, VEXAC_SCOPE_CLASS);
    Sym *cls = qved_symfnd(classes, cname, clen, 0);
    // All SETs share one class symbol, as do all MERGEs; qved_compmeth recognises the statements
    // by this class name.
    if (!cls)
        cls = qved_symlkp(classes, cname, clen, VEXA_SymClass, VEXA_TypeNone, 0, 0);
    auto *info = static_cast<ObjInfo *>(qved_alloc(c, qved_progPool(c), sizeof(ObjInfo), QVM_ZERO));
    info->cls = cls;
    info->setStmt = qvedsetCreate(c, token, qved_progPool(c));
    obj->info = info;

    call->u.call.object = obj;
    call->u.call.method = method(c, "_getrow");
    if (c->prologue) {
        Stmt *create = qved_appendStmtToMethod(c, &c->prologue->u.method, VEXAC_StmtCall);
        create->u.call.object = obj;
        create->u.call.method = method(c, "_create");
        // Remembered so that CompleteInputStmt can attach the inputs, which are not known yet.
        c->setCall = create;
    }
    if (c->epilogue) {
        Stmt *destroy = qved_appendStmtToMethod(c, &c->epilogue->u.method, VEXAC_StmtCall);
        destroy->u.call.object = obj;
        destroy->u.call.method = method(c, "_destroy");
    }
    return call;
}

// Carries out the compile-time part of a call on an object. Only the create call of a SET or MERGE
// does any work: it passes BY list and inputs to the statement object, then compiles and registers
// it. For other calls, such as the row fetch, it just checks the object and returns 0.
QVStatus qved_compmeth(comp *c, Stmt *call, uint32_t *flags)
{
    if (flags)
        *flags = 0;
    Sym *obj = call->u.call.object;
    if (!qved_validObject(obj)) {
        qvedOutputErr(c->vexa, VEXA_MSG_INCONSISTENT, 13, QVTEXT("qved_compmeth"));
        c->flags |= VEXAC_NOCODEGEN;
        return 5;
    }
    auto *info = static_cast<ObjInfo *>(obj->info);
    Sym *cls = info->cls;
    Sym *m = call->u.call.method;
    bool setClass = cls && (qvzseqn(cls->name, cls->namelen, QVTEXT("_set"), 4) ||
                            qvzseqn(cls->name, cls->namelen, QVTEXT("_merge"), 6));
    if (!setClass || !m || !qvzseqn(m->name, m->namelen, QVTEXT("_create"), 7))
        return 0;
    auto *set = static_cast<QVEDSET *>(info->setStmt);
    // An object without a statement object gets a plain SET one.
    if (!set) {
        set = qvedsetCreate(c, QVEDSET_TOKEN_SET, qved_progPool(c));
        if (!set) {
            qvedOutputErr(c->vexa, VEXA_MSG_SET_OBJECT);
            return 5;
        }
        info->setStmt = set;
    }
    QVStatus st = qvedsetByVars(set, static_cast<VarnameNode *>(c->byList));
    // The list is cleared before the status is tested, so a failed BY list is not picked up by the
    // next statement.
    c->byList = nullptr;
    if (st)
        return st;
    for (ArgNode *a = call->u.call.args; a;) {
        // The successor is read first because FreeArg releases the node once its table has been
        // handed over.
        ArgNode *next = a->next;
        st = handInput(set, a);
        if (st) {
            qvedOutputErr(c->vexa, VEXA_MSG_INCONSISTENT, 6, QVTEXT("SetArg"));
            return st;
        }
        FreeArg(c, a);
        a = next;
    }
    call->u.call.args = nullptr;
    st = qvedsetCompile(set, c, obj->scope);
    if (st)
        return st;
    // Registration needs a compiled statement object, and only a successful one is counted.
    st = qvedsetRegister(set);
    if (st == 0)
        c->setsRegistered++;
    return st;
}

// Fills in what StartInputStmt left open. The options may be null, which means none were written.
// A failure while compiling the calls sets DATAERR and skips the bookkeeping at the end.
void CompleteInputStmt(comp *c, Stmt *stmt, ArgNode *sources, const VexaSetOptions *options)
{
    VexaSetOptions none = {};
    const VexaSetOptions *o = options ? options : &none;
    int32_t line = c->line;
    // Messages should name the line where the statement starts, not where the parser is now. Each
    // way out of the function puts the old line back.
    c->line = stmt->line;
    if (iuoInEp(c))
        sources = orvepTable(c, "in");
    QVEDSET *set = setOf(stmt->u.call.object);
    // MERGE takes neither INDSNAME= nor INDSNUM= and must have a BY list. Each breach is reported
    // separately, so one statement can give all three messages.
    if (set && set->token == QVEDSET_TOKEN_MERGE) {
        if (o->indsName) {
            qvedOutputErr(c->vexa, VEXA_MSG_MERGE_OPTION, stmt->line, "INDSNAME=");
            c->flags |= VEXAC_SEMERR;
        }
        if (o->indsNum) {
            qvedOutputErr(c->vexa, VEXA_MSG_MERGE_OPTION, stmt->line, "INDSNUM=");
            c->flags |= VEXAC_SEMERR;
        }
        if (!o->by) {
            qvedOutputErr(c->vexa, VEXA_MSG_MERGE_NO_BY, stmt->line);
            c->flags |= VEXAC_SEMERR;
        }
    }
    // Clears the indicator variables and the WHERE text before the options are applied, so that
    // only this statement's options remain. Skipped after any semantic error.
    if (set && !(c->flags & VEXAC_SEMERR)) {
        set->indsName = set->indsNum = nullptr;
        qvedsetWhere(set, nullptr, 0);
        indicatorVars(c, set, o);
    }
    if (c->setCall)
        c->setCall->u.call.args = sources;
    // The BY list travels through the compile context, since the create call has no place for it;
    // qved_compmeth takes it from there.
    c->byList = o->by;
    uint32_t flags = 0;
    // The create call must come first, because it fills the statement object. The second call
    // checks the object of the row fetch.
    if (!c->setCall || qved_compmeth(c, c->setCall, &flags) != 0 || qved_compmeth(c, stmt, &flags) != 0) {
        c->flags |= VEXAC_DATAERR;
        c->line = line;
        return;
    }
    if (c->curMethod)
        c->curMethod->state |= VEXAC_METH_SETFROM;
    // Native binding is kept only while there is a single input statement: the first one turns it
    // on and any later one turns it off again.
    if (!c->firstSetStmt) {
        c->firstSetStmt = stmt;
        c->flags |= VEXAC_NATIVEBIND;
    } else {
        c->flags &= ~VEXAC_NATIVEBIND;
    }
    c->line = line;
}

// Attaches the table list to the OUTPUT statement once every table has passed. The first table
// without an output role ends the check and leaves the statement with no tables.
void CompleteOutputStmt(comp *c, Stmt *stmt, ArgNode *tables)
{
    if (iuoInEp(c))
        tables = orvepTable(c, "out");
    for (ArgNode *a = tables; a; a = a->next) {
        Sym *t = qved_GetTable(a);
        VexaTableInfo *info = qved_tableInfo(t);
        if (!info || !(info->out->role & VEXA_TROLE_ANY)) {
            // The name for the message comes from the table record, or from the symbol if there is
            // no record; with neither it is null with length 0.
            const QVChar *n = info ? info->out->name : (t ? t->name : nullptr);
            int64_t l = info ? info->out->namelen : (t ? t->namelen : 0);
            qvedOutputErr(c->vexa, VEXA_MSG_NOT_AN_OUTPUT, (int32_t)l, n);
            c->flags |= VEXAC_SEMERR;
            stmt->u.output.tables = nullptr;
            return;
        }
    }
    stmt->u.output.tables = tables;
}

// Finds the thread program behind the variable of a SET FROM, binds its columns and builds the
// thread set with its records. The statement's variable must already be set. After an error the
// statement has no thread set, which qved_setFromComplete allows for.
void ThreadStmt(comp *c, Stmt *stmt)
{
    VEXA_INT *v = c->vexa;
    int32_t line = c->line;
    c->line = stmt->line;
    v->ioFlags |= VEXA_IO_USES_THREADS;
    Sym *var = stmt->u.thread.var;
    auto *tinfo = var ? static_cast<ThreadObjInfo *>(var->info) : nullptr;
    if (!var || var->type != VEXA_TypeThread || !tinfo || !tinfo->cls) {
        if (var)
            qvedSymOutputErr(c, VEXA_MSG_NOT_A_THREAD, var);
        c->flags |= VEXAC_SEMERR;
        c->line = line;
        return;
    }
    Sym *type = tinfo->cls;
    VexaLoadedProgram *prog = nullptr;
    if (qved_pfTest(v, VEXA_PF_STANDALONE)) {
        auto *reg = static_cast<QVEDPRegistry *>(qved_qvedp(v));
        prog = reg ? static_cast<VexaLoadedProgram *>(reg->ops->FindThread(reg, type->name, type->namelen, nullptr))
                   : nullptr;
        // A thread compiled earlier keeps its text: it is compiled again
        // in a child instance of this program.
        if (prog && !prog->child && prog->text)
            prog = qved_loadThreadText(c, prog, 1);
        else if (!prog)
            qvedOutputErr(v, VEXA_MSG_STORED_ONLY_WITH_TABLES);
    } else {
        // nameCreateFromString needs a NUL-terminated text, so the type name is copied by its
        // length first.
        QVChar *dotted = qved_textDup(c, c->pool, type->name, type->namelen);
        QualifiedName *n = nameCreateFromString(c, dotted);
        prog = LoadProgram(c, n, nullptr, VEXA_PROG_THREAD);
        FreeName(c, n);
    }
    if (!prog) {
        qvedOutputErr(v, VEXA_MSG_THREAD_NOT_FOUND, c->line, type->namelen, type->name, var->namelen, var->name);
        c->flags |= VEXAC_SEMERR;
        c->line = line;
        return;
    }
    stmt->u.thread.program = prog;
    // Must run before the thread set is made, which takes over the finished column list from the
    // statement.
    bindColumns(c, stmt, prog);

    // Only a program of kind 1 has its child instance used; for others child stays null and the
    // steps that depend on it are skipped.
    VEXA_INT *child = prog->kind == 1 ? prog->child : nullptr;
    uint32_t written = stmt->u.thread.nthreads;
    uint32_t n = written;
    bool childIpoff = child && qved_pfTest(child, VEXA_PF_IPOFF);
    int parallel = 0;
    // The check is left out when parallel work is switched off in either this program or the
    // child, so parallel stays 0.
    if (!qved_pfTest(v, VEXA_PF_IPOFF) && !childIpoff)
        vexaCheckEP(c, child, &parallel);
    if (qved_pfTest(v, VEXA_PF_INDBYALD)) {
        qvedOutputErr(v, VEXA_MSG_RUNS_IN_DATABASE);
        // For a run in the database the written count is kept on the instance and the local set
        // shrinks to one thread: THREADS=4 gives indbThreads 4 and n 1.
        v->indbThreads = written;
        bool lastHasBy = true;
        if (child && child->setObjects)
            lastHasBy = child->setObjects->set->byKeys != nullptr;
        // A written count is reported as ignored unless the parallel check passed, the child has
        // VEXA_PF_IPPAR set, and the first SET on its list has BY keys. A child without SETs
        // counts as passing that last test.
        if (written && !(parallel && child && qved_pfTest(child, VEXA_PF_IPPAR) && lastHasBy))
            qvedOutputErr(v, VEXA_MSG_THREADS_IGNORED);
        n = 1;
    } else if (!n) {
        n = 1;
    }

    QVPool *pp = qved_progPool(c);
    auto *ts = static_cast<VEXA_THREADSET *>(qved_alloc(c, pp, sizeof(VEXA_THREADSET), QVM_ZERO));
    ts->program = prog;
    ts->n = int32_t(n);
    ts->self = ts;
    ts->columns = static_cast<VEXA_BOUNDCOL *>(stmt->u.thread.binds);
    // The set goes to the head of two lists, the variable's through link and the instance's
    // through next.
    ts->link = tinfo->sets;
    tinfo->sets = ts;
    ts->next = v->threadSets;
    v->threadSets = ts;
    ts->users = static_cast<int64_t *>(qved_alloc(c, pp, sizeof(int64_t), QVM_ZERO));
    *ts->users = int64_t(n);
    // One record more than there are threads, numbered by index: n = 4 gives five records, 0 to 4.
    ts->records = static_cast<VEXA_THREAD *>(qved_alloc(c, pp, sizeof(VEXA_THREAD) * (n + 1), QVM_ZERO));
    for (uint32_t i = 0; i <= n; i++) {
        VEXA_THREAD *r = &ts->records[i];
        r->self = r;
        r->set = ts;
        r->threadId = int32_t(i);
        r->nargs = int32_t(prog->nparms);
        if (prog->nparms)
            r->args = static_cast<VEXA_THREADARG *>(qved_alloc(c, pp, sizeof(VEXA_THREADARG) * prog->nparms, QVM_ZERO));
    }
    stmt->u.thread.threadSet = ts;
    // Keeps the count as written, 0 included, whereas ts->n holds the count actually used.
    stmt->u.thread.nthreads = written;
    if (child) {
        // The child's rows go to qved_threadBuffer with this thread set as context, and the child
        // gets the parent's connection functions.
        child->iface.setStoreBuffer(child, qved_threadBuffer, ts);
        child->getConHandleFP = v->getConHandleFP;
        child->getConHandleH = v->getConHandleH;
        // Lost handles are reported, but no error flag is set here and the compile goes on.
        if (qvedsetRestoreHandles(c, child) != 0) {
            const QVString *pn = prog->name;
            qvedOutputErr(v, VEXA_MSG_HANDLES_LOST, pn ? (int32_t)pn->length : 0, pn ? pn->text : nullptr);
        }
    }
    c->line = line;
}

// A second SET FROM is reported but still gets a statement node, so the parser can continue. The
// check applies in both modes.
Stmt *qved_setFromStart(comp *c)
{
    Stmt *s;
    if (iuoInEp(c))
        s = StartInputStmt(c, QVEDSET_TOKEN_SET);
    else
        s = AllocStmt(c, VEXAC_StmtThread);
    if (c->flags & VEXAC_THREADINPUT) {
        qvedOutputErr(c->vexa, VEXA_MSG_SECOND_SETFROM);
        c->flags |= VEXAC_SEMERR;
    }
    c->flags |= VEXAC_THREADINPUT;
    return s;
}

void qved_setFromComplete(comp *c, Stmt *stmt, const QVChar *thread, uint32_t nthreads, VarnameNode *by)
{
    VEXA_INT *v = c->vexa;
    if (iuoInEp(c)) {
        VexaSetOptions o = {};
        o.by = by;
        // The thread name and count play no part here; just the BY list carries over to the
        // ordinary SET.
        CompleteInputStmt(c, stmt, nullptr, &o);
        return;
    }
    htbl *g = VEXAC_GLOBALSCOPE(c);
    stmt->u.thread.nthreads = nthreads;
    stmt->u.thread.var = qved_symlkp(g, thread, zwStrTLen(thread), VEXA_SymVar, VEXA_TypeNone, 0, 0);
    if (c->curMethod)
        c->curMethod->state |= VEXAC_METH_SETFROM;
    // A program that is itself a thread may not read from another thread. The statement keeps its
    // variable and count, but nothing is loaded.
    if (v->threadName) {
        qvedOutputErr(v, VEXA_MSG_SETFROM_IN_THREAD);
        c->flags |= VEXAC_SEMERR;
        return;
    }
    ThreadStmt(c, stmt);
    if (!by)
        return;
    bool failed = false;
    // A BY variable must be one of the columns bindColumns has just bound. All names are checked
    // before giving up, so every wrong one is reported.
    for (VarnameNode *n = by; n; n = n->next) {
        Sym *s = qved_symfnd(g, n->text, n->len, 0);
        if (!s || !(s->flags & VEXA_SYMF_INBOUND)) {
            qvedOutputErr(v, VEXA_MSG_BY_NOT_INBOUND, c->line, (int32_t)n->len, n->text);
            failed = true;
        }
    }
    if (failed) {
        c->flags |= VEXAC_DATAERR;
        return;
    }
    // This statement object only carries the BY list: it gets no inputs and is not compiled,
    // unlike one that goes through qved_compmeth.
    QVEDSET *set = qvedsetCreate(c, QVEDSET_TOKEN_SET, qved_progPool(c));
    if (!set || qvedsetByVars(set, by) != 0) {
        c->flags |= VEXAC_DATAERR;
        return;
    }
    c->byList = nullptr;
    for (QVEDSET_BYKEY *k = set->byKeys; k; k = k->next) {
        Sym *by = qved_dclFirstLast(c, k->name, k->namelen, 0);
        auto *fl = by ? static_cast<FirstLastRec *>(by->info) : nullptr;
        if (!fl) {
            qvedOutputErr(v, VEXA_MSG_NO_FIRST_LAST, (int32_t)k->namelen, k->name);
            c->flags |= VEXAC_SEMERR;
            return;
        }
        k->first = fl->first;
        k->last = fl->last;
        // Skipped when ThreadStmt failed and left no set. Each flag is pushed at the head, so for
        // one key the last flag ends up before the first flag.
        if (auto *ts = static_cast<VEXA_THREADSET *>(stmt->u.thread.threadSet)) {
            for (Sym *flag : {k->first, k->last}) {
                if (!flag)
                    continue;
                auto *b = static_cast<VEXA_BOUNDCOL *>(
                    qved_alloc(c, qved_progPool(c), sizeof(VEXA_BOUNDCOL), QVM_ZERO));
                b->var = flag;
                b->next = ts->firstLast;
                ts->firstLast = b;
            }
        }
        if (!k->first || !k->last) {
            qvedOutputErr(v, VEXA_MSG_NO_FIRST_LAST, (int32_t)k->namelen, k->name);
            c->flags |= VEXAC_SEMERR;
        }
    }
    // The sort thread, the parent's getter and the in-database read take
    // the BY list from this statement, whatever other SETs the program has.
    if (auto *ts = static_cast<VEXA_THREADSET *>(stmt->u.thread.threadSet))
        ts->statement = set;
    // As in qved_compmeth, only a successful registration is counted.
    if (qvedsetRegister(set) == 0)
        c->setsRegistered++;
}

// Converts a written thread count. Zero is an error and is returned as 0; a negative or too large
// value is an error and returned as the limit, so later allocations sized by the count stay
// bounded.
uint32_t qved_threadsCount(comp *c, const QVChar *text)
{
    int64_t n = qved_strtol(c->vexa, text, zwStrTLen(text));
    if (n == 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_ZERO_THREADS);
        c->flags |= VEXAC_SEMERR;
    } else if (n < 0 || n > VEXA_THREADS_MAX) {
        // Each thread has a stack and an execution block of its own: past
        // the limit a run would exhaust the machine before its first row.
        qvedOutputErr(c->vexa, VEXA_MSG_TOO_MANY_THREADS, int32_t(VEXA_THREADS_MAX));
        c->flags |= VEXAC_SEMERR;
        n = VEXA_THREADS_MAX;
    }
    return (uint32_t)n;
}

// A result of 0 means that no default is configured; ThreadStmt turns a count of 0 into one
// thread.
uint32_t qved_defaultThreads(comp *c) { return c->vexa->defaultThreads >= 1 ? c->vexa->defaultThreads : 0; }

} // extern "C"
