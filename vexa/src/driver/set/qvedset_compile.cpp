// The compile of a SET or MERGE statement: its reader is made, told the
// BY keys with their FIRST. and LAST. columns, each input with its KEEP,
// DROP, RENAME and IN= options, the WHERE text and the INDSNAME= and
// INDSNUM= columns, asked (in a thread program that may run in the
// database) to be performed whole by the data source, and prepared;
// every result column then becomes a variable of the program (or is
// bound to the variable the program declares under that name).
#include "runtime/qvedset.h"

#include <cstring>
#include <initializer_list>

#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "frontend/build/declarations.h"
#include "frontend/options/options.h"
#include "frontend/refs/catalogs.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "frontend/build/varlists.h"
#include "sema/symtab.h"

#include <qvkernel/runtime/qvcg.h>

namespace {

constexpr QVStatus kInfo = QVTS_SUCCESS_WITH_INFO;
constexpr int64_t kMaxColumnName = 512;
constexpr QVStatus kNoConnection = 0x817ff38fu;
constexpr QVStatus kColumnNotVariable = 0x817ff3eau;
constexpr QVStatus kColumnTypeUnreadable = 0x817ff3f4u;
constexpr QVStatus kNoReader = 0x817ff360u; // the statement object could not be made
constexpr QVStatus kMissingByKey = 0x817ff3fau; // (line, input, BY key) the input has no such column
constexpr QVStatus kRowRecords = 0x817ff17fu;  // (line, statement keyword) a note before the rows' records
constexpr QVStatus kNotWhole = 0x817ff154u;    // (line, statement keyword) the data source cannot run it whole
constexpr QVStatus kNoCatalog = 0x817ff153u;   // the inputs share no catalog
constexpr QVStatus kNotInside = 0x817ff137u;   // the thread program cannot run in the database
constexpr QVStatus kRunsHere = 0x817ff138u;    // it runs here

bool passed(QVStatus st) { return st == 0 || st == kInfo; }

const PELTO_METHODS &methodsOf(void *reader) { return static_cast<PELTO_INT_HEAD *>(reader)->m; }

PELTO_INT *readerOf(QVEDSET *set) { return static_cast<PELTO_INT *>(set->reader); }

const QVChar *keyword(const QVEDSET *set) { return qved_getKeywordByToken(int32_t(set->token)); }

const QVChar *qvWord(const char32_t *w) { return reinterpret_cast<const QVChar *>(w); }

// The message a reader status answers with, from pairs {status, message};
// 0 when it has none.
struct StatusMessage {
    QVStatus status, message;
};
QVStatus messageFor(QVStatus st, std::initializer_list<StatusMessage> pairs)
{
    for (const StatusMessage &p : pairs)
        if (p.status == st)
            return p.message;
    return 0;
}

// The reader asks whether a column's values are retained between rows:
// every column is read afresh for each row, with GRETAIN or without.

// The reader of the statement, made on first need from the instance's
// reader factory on the connection of the statement's first catalog.
bool makeReader(QVEDSET *set, comp *c)
{
    if (set->reader)
        return true;
    VEXA_INT *v = set->vexa;
    if (!v || !v->pelto)
        return false;
    PELTO_PARMS parms{};
    void *conn = set->tables ? set->tables->conn : nullptr;
    if (!conn && v->getConHandleFP)
        conn = v->getConHandleFP(v->getConHandleH);
    if (!conn)
        return false;
    parms.conh = static_cast<QVTSHandle *>(conn);
    parms.action = set->token == QVEDSET_TOKEN_SET ? PELTO_ACTION_SET : PELTO_ACTION_MERGE;
    parms.localOnly = (v->stateWord2 & VEXA_STATE2_MERGE_AS_SET) ? 1 : 0;
    parms.specialFlags = v->sqlSpecial;
    parms.nullBehavior = qved_pfTest(v, VEXA_PF_ANSIMODE) ? 0 : 1;
    parms.jnlh = v->diagJnl;
    parms.diagnosticMsgFP = qvedsetPeltoDiagV;
    parms.diagnosticMsgH = set;
    parms.retainColumnFP = (c->flags & VEXAC_GRETAIN) ? qvedRetainAllColumns : qvedRetainColumnByName;
    parms.retainColumnH = v;
    parms.streamSource = v->sdst;
    set->reader = v->pelto->create(v->pelto, &parms, v->diagJnl, nullptr);
    return set->reader != nullptr;
}

// The FIRST. and LAST. variables and the reader's order of every BY key;
// 0 or 2.
QVStatus byKeys(QVEDSET *set, comp *c)
{
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    VEXA_INT *v = set->vexa;
    const int32_t line = c->line;
    static const char32_t order[] = U"ORDER", first[] = U"FIRST", last[] = U"LAST";
    for (QVEDSET_BYKEY *k = set->byKeys; k; k = k->next) {
        qved_symlkp(VEXAC_GLOBALSCOPE(c), k->name, k->namelen, VEXA_SymVar, VEXA_TypeNone, 0, 0);
        Sym *by = qved_dclFirstLast(c, k->name, k->namelen, 0);
        auto *fl = by ? static_cast<FirstLastRec *>(by->info) : nullptr;
        if (!fl || !fl->first || !fl->last) {
            qvedOutputErr(v, VEXA_MSG_COMPILE_NOMEM);
            return 2;
        }
        k->first = fl->first;
        k->last = fl->last;
        const int32_t len = int32_t(k->namelen);
        QVStatus st = m.OrderBy(r, k->name, len);
        if (!passed(st)) {
            QVStatus msg = messageFor(st, {{PELTO_ST_NOT_FOUND, 0x817ff3e4u},
                                           {PELTO_ST_DROPPED, 0x817ff3e5u},
                                           {PELTO_ST_DUPLICATE, 0x817ff3e3u},
                                           {PELTO_ST_BADARG, 0x817ff3e6u}});
            if (msg)
                qvedOutputErr(v, msg, line, qvWord(order), len, k->name);
            else
                qvedOutputErr(v, VEXA_MSG_COMPILE_NOMEM);
            return 2;
        }
        st = k->descending ? m.IsDescending(r) : m.IsAscending(r);
        if (st != 0)
            return 2;
        const struct {
            QVStatus (*add)(PELTO_INT *, const QVChar *, int32_t);
            Sym *var;
            const char32_t *word;
        } flags[2] = {{m.AddFirst, k->first, first}, {m.AddLast, k->last, last}};
        for (const auto &f : flags) {
            st = f.add(r, f.var->name, f.var->namelen);
            if (st == 0)
                continue;
            if (st == PELTO_ST_BADARG || st == PELTO_ST_DUPLICATE)
                qvedOutputErr(v, st == PELTO_ST_BADARG ? 0x817ff3e1u : 0x817ff3e2u, line, qvWord(f.word), len,
                              k->name);
            return 2;
        }
    }
    return 0;
}

// The input's name for the reader: [schema "."] table; the catalog is the
// connection's own, which every back end already reads from.
QVString *inputName(QVEDSET *set, const QVEDSET_TAB *t)
{
    QVStringFactory *sf = set->vexa->qvstring;
    QVString *s = sf ? sf->ops->Create(sf, set->pool, nullptr, 0, 0) : nullptr;
    if (!s)
        return nullptr;
    static const QVChar dot[] = {'.', 0};
    if (t->schema && t->schema->namelen > 0 &&
        (s->ops->Append(s, t->schema->name, t->schema->namelen, 27) || s->ops->Append(s, dot, 1, 27))) {
        s->ops->Destroy(s);
        return nullptr;
    }
    const VEXAC_TABLE_INT *out = t->table->out;
    if (s->ops->Append(s, out->name, out->namelen, 27)) {
        s->ops->Destroy(s);
        return nullptr;
    }
    return s;
}

// The failure of AddTable or AddSQL reported; the statement's result.
QVStatus addFailed(VEXA_INT *v, int32_t line, QVStatus st, int32_t len, const QVChar *text)
{
    if (st == PELTO_ST_DUPLICATE) {
        qvedOutputErr(v, 0x817ff3dau, line, len, text);
        return 2;
    }
    if (st == PELTO_ST_NOMEM || st == PELTO_ST_BADARG)
        return VEXA_MSG_COMPILE_NOMEM;
    // The database's own records, reported before, say why.
    qvedOutputErr(v, 0x817ff3ddu, line, len, text);
    return 2;
}

// Whether a name as the program wrote it is the reader's form of a name:
// a quoted name its text between the quotes, each doubled quote one,
// compared without regard to case.
bool writtenAs(const QVChar *written, int64_t wlen, const QVChar *name, int64_t len)
{
    int64_t from = 0, to = wlen;
    if (wlen >= 2 && written[0] == '"' && written[wlen - 1] == '"') {
        from = 1;
        to = wlen - 1;
    }
    int64_t at = 0;
    for (int64_t i = from; i < to; i++, at++) {
        if (from == 1 && written[i] == '"' && i + 1 < to && written[i + 1] == '"')
            i++;
        if (at >= len || qvtolower(written[i]) != qvtolower(name[at]))
            return false;
    }
    return at == len;
}

// The BY key of the statement as the program wrote it, for the reader's
// form of its name; the reader's form when none matches.
void writtenByKey(const QVEDSET *set, const QVChar *&name, int64_t &len)
{
    for (const QVEDSET_BYKEY *k = set->byKeys; k; k = k->next) {
        if (writtenAs(k->name, k->namelen, name, len)) {
            name = k->name;
            len = k->namelen;
            return;
        }
    }
}

QVStatus finalizeFailed(QVEDSET *set, int32_t line, QVStatus st, int32_t len, const QVChar *text)
{
    PELTO_INT *r = readerOf(set);
    VEXA_INT *v = set->vexa;
    // A BY key the input lacks is named.
    QVChar key[256] = {};
    int32_t keyBytes = 0;
    if (st == PELTO_ST_NOT_FOUND &&
        passed(methodsOf(r).GetStmtAttr(r, PELTO_ATTR_MISSING_KEY, key, int32_t(sizeof key), &keyBytes)) &&
        key[0] != 0) {
        const QVChar *name = key;
        int64_t klen = 0;
        while (klen < 255 && key[klen] != 0)
            klen++;
        writtenByKey(set, name, klen);
        qvedOutputErr(v, kMissingByKey, line, len, text, int32_t(klen), name);
        return 2;
    }
    QVStatus msg = messageFor(st, {{PELTO_ST_NOT_FOUND, 0x817ff3dbu},
                                   {PELTO_ST_DUPLICATE, 0x817ff3dau},
                                   {PELTO_ST_TYPE_MISMATCH, 0x817ff3dcu},
                                   {PELTO_ST_NO_COLUMNS, 0x817ff0d2u}});
    if (msg)
        qvedOutputErr(v, msg, line, len, text);
    return st == PELTO_ST_NO_COLUMNS ? st : 2;
}

// One column option of a table input; 0 (the work goes on) or 2.
QVStatus columnOption(VEXA_INT *v, int32_t line, QVStatus st, const char32_t *word, int32_t clen,
                      const QVChar *column, const VEXAC_TABLE_INT *table)
{
    if (st == 0 || st == kInfo)
        return 0;
    if (st == PELTO_ST_DUPLICATE || st == PELTO_ST_NOT_FOUND) {
        qvedOutputErr(v, st == PELTO_ST_DUPLICATE ? 0x817ff150u : 0x817ff151u, line, clen, column, qvWord(word),
                      int32_t(table->namelen), table->name);
        return 0;
    }
    if (st == PELTO_ST_TYPE_MISMATCH)
        qvedOutputErr(v, 0x817ff3deu, line, int32_t(table->namelen), table->name, qvWord(word), clen, column);
    return 2;
}

QVStatus eachName(htbl *names, VEXA_INT *v, int32_t line, const char32_t *word, const VEXAC_TABLE_INT *table,
                  QVStatus (*op)(PELTO_INT *, const QVChar *, int32_t), PELTO_INT *r)
{
    if (!names)
        return 0;
    htbl_itr it;
    for (htbl_itr_first(&it, names); it.cur; htbl_itr_next(&it)) {
        Sym *n = it.cur;
        const QVChar *text = n->wname ? n->wname : n->name;
        int32_t len = n->wname ? n->wnamelen : n->namelen;
        if (columnOption(v, line, op(r, text, len), word, len, text, table) != 0)
            return 2;
    }
    return 0;
}

// A table input with its options; 0, PELTO_ST_NO_COLUMNS or 2.
QVStatus tableInput(QVEDSET *set, comp *c, QVEDSET_TAB *t)
{
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    VEXA_INT *v = set->vexa;
    const int32_t line = c->line;
    const VEXAC_TABLE_INT *out = t->table->out;
    const int32_t tlen = int32_t(out->namelen);
    QVString *name = inputName(set, t);
    if (!name)
        return VEXA_MSG_COMPILE_NOMEM;
    const VexaTableOptions *o = t->table->options;
    if (qved_refuseOptionsWithoutSql(c, t->table)) {
        name->ops->Destroy(name);
        return 2;
    }
    QVStatus st = m.AddTable(r, name->text, int32_t(name->length), nullptr, 0);
    name->ops->Destroy(name);
    if (!passed(st))
        return addFailed(v, line, st, tlen, out->name);
    static const char32_t keepW[] = U"KEEP=", dropW[] = U"DROP=", renameW[] = U"RENAME=", inW[] = U"IN=";
    if (o) {
        if (eachName(o->keep, v, line, keepW, out, m.KeepColumn, r) ||
            eachName(o->drop, v, line, dropW, out, m.DropColumn, r))
            return 2;
        for (VexaRename *rn = o->renames; rn; rn = rn->next) {
            st = m.RenameColumn(r, rn->oldWritten, int32_t(rn->oldWrittenLen), rn->newWritten,
                                int32_t(rn->newWrittenLen));
            if (columnOption(v, line, st, renameW, int32_t(rn->oldWrittenLen), rn->oldWritten, out))
                return 2;
        }
        if (o->inVar) {
            Sym *in = o->inVar;
            st = m.AddIndsFlag(r, in->name, in->namelen);
            if (columnOption(v, line, st, inW, in->namelen, in->name, out))
                return 2;
        }
    }
    st = m.FinalizeTable(r);
    return passed(st) ? 0 : finalizeFailed(set, line, st, tlen, out->name);
}

// SQL text given as an input ('...' with its quotes); 0 or 2.
QVStatus sqlInput(QVEDSET *set, comp *c, QVEDSET_TAB *t)
{
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    const VEXAC_TABLE_INT *out = t->table->out;
    const QVChar *text = out->name + 1;
    const int32_t len = int32_t(out->namelen) - 2;
    QVStatus st = m.AddSQL(r, text, len);
    if (!passed(st))
        return addFailed(set->vexa, c->line, st, len, text);
    st = m.FinalizeTable(r);
    if (passed(st))
        return 0;
    // SQL text that keeps no column is a failure, not an empty input.
    finalizeFailed(set, c->line, st, len, text);
    return 2;
}

// A result column as a work type: the type of the new variable it makes.
void columnType(comp *c, const PELTO_COLINFO *ci, TypeRec *t)
{
    qved_qvts2type(c->vexa, ci->type, t);
    if (qved_qvtsTypeIsVarying(ci->type))
        t->flags |= VEXA_SYMF_VARYING;
    if (ci->hasCharset)
        t->flags |= VEXA_SYMF_CHARSET;
    if (ci->isaIdentity)
        t->flags |= VEXA_SYMF_IDENTITY;
    if (qved_typeIsChar(uint32_t(t->type)) || qved_typeIsBinary(uint32_t(t->type))) {
        t->length = int64_t(ci->colsize) > 0 ? int64_t(ci->colsize) : 1;
    } else if (t->type == VEXA_TypeDec || t->type == VEXA_TypeNum) {
        t->length = int64_t(ci->colsize);
        t->scale = ci->colscale;
    }
    if (qved_typeIsChar(uint32_t(t->type)))
        t->cei = ci->cei ? ci->cei : c->vexa->cei;
}

bool isStringOrBinary(uint32_t t) { return qved_typeIsChar(t) || qved_typeIsBinary(t); }

// A NUMERIC or DECIMAL column may hold a double as it was given (SQLite
// does): its text is the double's shortest, up to 24 characters
// ("-2.2250738585072014e-308"), which the column's digits alone may not
// leave room for.  The conversion then rounds it to the variable's scale.
constexpr int64_t kDoubleTextWidth = 24;

// Room in the row for the text of a decimal column read into DECIMAL
// variable s: the column's digits, a sign and a point, and the zero before
// the point when every digit is a fraction digit (a driver's display size
// may leave that zero out); at least a double's text.
void widenDecimalPlace(const PELTO_COLINFO *ci, Sym *s)
{
    if ((s->type != VEXA_TypeDec && s->type != VEXA_TypeNum) || !s->info ||
        (ci->type != QVTS_NUMERIC && ci->type != QVTS_DECIMAL))
        return;
    auto *d = static_cast<DecimalInfo *>(s->info);
    int64_t width = int64_t(ci->colsize) + 2 + (ci->colscale >= int64_t(ci->colsize) ? 1 : 0);
    if (width < kDoubleTextWidth)
        width = kDoubleTextWidth;
    if (d->inlen < width)
        d->inlen = width;
}

// One result column made a program variable; 0, or 2 when it fails.
QVStatus resultColumn(QVEDSET *set, comp *c, htbl *scope, SymList *prefixes, int32_t number, QVEDSET_COL ***tail)
{
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    PELTO_COLINFO *ci = m.ColumnInfo(r, uint32_t(number));
    if (!ci)
        return 0;
    // Room for the quoted form of the longest name, every character a quote.
    QVChar name[2 * kMaxColumnName + 3];
    int64_t len = ci->clientnameLen < kMaxColumnName ? ci->clientnameLen : kMaxColumnName;
    std::memcpy(name, ci->clientname, size_t(len) * sizeof(QVChar));
    name[len] = 0;
    if (ci->flav != PELTO_COLFLAV_FIRST && ci->flav != PELTO_COLFLAV_LAST) {
        int64_t n = qved_Colname2Ident(name, len, 2 * kMaxColumnName + 2);
        if (n > 0)
            len = n;
        name[len] = 0;
    }
    Sym *s = qved_symfnd(scope, name, len, 0);
    if (s && (s->kind != VEXA_SymVar || s->type == VEXA_TypePackage || s->type == VEXA_TypeObj)) {
        // An array, a method, a package object or another name: no column
        // can be read into it.
        qvedOutputErr(c->vexa, kColumnNotVariable, c->line, int32_t(len), name);
        return 2;
    }
    if (!s)
        s = qved_symlkp(scope, name, len, VEXA_SymVar, VEXA_TypeNone, 0, 0);
    if (s->type == VEXA_TypeNone && prefixes) {
        // A column an array's name prefix covers takes the array's type.
        TypeRec t{};
        columnType(c, ci, &t);
        Sym work{};
        work.name = name;
        work.namelen = int32_t(len);
        work.type = t.type;
        work.flags = t.flags;
        if (Sym *array = ScanForPrefixMatch(prefixes, &work)) {
            qved_symSetTypeSym(c, s, array);
            s->flags |= VEXA_SYMF_DECLARED;
            if (array->have) qved_symSetHave(c, s, array->have);
            s->wname = qved_textDup(c, c->pool, name, len);
            s->wnamelen = int32_t(len);
        }
    }
    if (!(s->flags & (VEXA_SYMF_DECLARED | VEXA_SYMF_INBOUND | VEXA_SYMF_IMPLDEF))) {
        TypeRec t{};
        columnType(c, ci, &t);
        if (t.type == VEXA_TypeNone) {
            qvedOutputErr(c->vexa, kColumnTypeUnreadable, c->line, int32_t(len), name, ci->type);
            return 2;
        }
        qved_symSetType(c, s, &t);
        s->flags &= ~VEXA_SYMF_DECLARED;
        s->flags |= t.flags & VEXA_SYMF_CHARSET;
        if (qved_typeIsChar(s->type))
            s->cei = t.cei;
        // The symbol outlives the compile (the in-database run names its
        // columns after it), so its written name lives as long.
        QVPool *keep = c->vexa->programPool ? c->vexa->programPool : c->vexa->pool;
        s->wname = qved_textDup(c, keep, name, len);
        s->wnamelen = int32_t(len);
        widenDecimalPlace(ci, s);
    } else {
        set->flags |= QVEDSET_DECLAREDVAR;
        if (isStringOrBinary(s->type)) {
            s->flags |= VEXA_SYMF_BIND;
            if (int64_t(ci->colsize) > s->length)
                s->flags |= VEXA_SYMF_CIDSLENDIF;
        } else if ((s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) && s->info &&
                   (ci->type == QVTS_NUMERIC || ci->type == QVTS_DECIMAL)) {
            widenDecimalPlace(ci, s);
        } else if ((s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) && s->info) {
            uint64_t display = 0;
            QVStatus st = m.ColAttribute(r, uint32_t(number), QVTS_DESC_DISPLAY_SIZE, &display, -9, nullptr);
            if (!passed(st))
                return 2;
            auto *d = static_cast<DecimalInfo *>(s->info);
            if (d->inlen < int64_t(display))
                d->inlen = int64_t(display);
        }
    }
    s->flags |= VEXA_SYMF_INBOUND | VEXA_SYMF_RETAIN;
    auto *col = static_cast<QVEDSET_COL *>(set->pool->ops->Alloc(set->pool, sizeof(QVEDSET_COL), QVM_ZERO));
    if (!col)
        return 2;
    col->var = s;
    col->number = number;
    **tail = col;
    *tail = &col->next;
    return 0;
}

// Whether the statement asks the data source to perform it whole: only
// a thread program used by a data program, with in-database processing
// on, whose SET is more than the rows of one table.
bool tryVorn(const QVEDSET *set, comp *c)
{
    VEXA_INT *v = c->vexa;
    const bool tried = v->threadProgram && v->dataProgram && !qved_pfTest(v, VEXA_PF_IPOFF) &&
                       !(set->flags & QVEDSET_ONETABLE);
    VEXA_LOGF(qved_getLogger(v, VEXA_LOG_YALDIP_ANY), 3, VEXA_QV("Try VORN? %d"), int(tried));
    return tried;
}

// After Prepare: the data source must run the whole statement in one
// catalog, else the request is withdrawn (the reader then reads every
// input itself) and in-database processing stays off for the rest of the
// instance's life.
void checkVorn(QVEDSET *set, int32_t line)
{
    VEXA_INT *v = set->vexa;
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    int32_t catalogLen = 0;
    uint32_t offloaded = 0;
    if (!passed(m.GetStmtAttr(r, QVTS_ATTR_QVSQL_UNIQUE_CATALOG, nullptr, 0, &catalogLen)))
        catalogLen = 0;
    if (!passed(m.GetStmtAttr(r, QVTS_ATTR_QVSQL_FULLY_OFFLOADED, &offloaded, QVTS_IS_UINTEGER, nullptr)))
        offloaded = 0;
    if (catalogLen != 0 && offloaded != 0)
        return;
    qvedOutputErr(v, kNotWhole, line, keyword(set));
    if (offloaded != 0)
        qvedOutputErr(v, kNoCatalog);
    qvedOutputErr(v, kNotInside);
    qvedOutputErr(v, kRunsHere);
    qved_pfSet(v, VEXA_PF_IPOFF);
    m.SetStmtAttr(r, QVTS_ATTR_VORN_REQUESTED, 0, QVTS_IS_UINTEGER);
}

// A statement that failed is never registered: its reader goes at once.
QVStatus finish(QVEDSET *set, QVStatus st)
{
    if (st != 0 && set->reader) {
        methodsOf(set->reader).Destroy(readerOf(set));
        set->reader = nullptr;
        set->flags &= ~QVEDSET_LIVE;
    }
    return st;
}

} // namespace

extern "C" {

QVStatus (*qvedsetCompileStandIn)(QVEDSET *, comp *, htbl *) = nullptr;

QVStatus qvedsetCompile(QVEDSET *set, comp *c, htbl *scope)
{
    if (qvedsetCompileStandIn)
        return qvedsetCompileStandIn(set, c, scope);
    if (!set)
        return 2;
    VEXA_INT *v = set->vexa;
    const int32_t line = c->line;
    if (!makeReader(set, c)) {
        qvedOutputErr(v, kNoReader);
        return 2;
    }
    PELTO_INT *r = readerOf(set);
    const PELTO_METHODS &m = methodsOf(r);
    set->flags |= QVEDSET_LIVE;
    if (byKeys(set, c) != 0)
        return finish(set, 2);

    QVStatus failure = 0;
    int32_t nInputs = 0, nEmpties = 0, nRawSQL = 0;
    for (QVEDSET_TAB *t = set->tables; t; t = t->next) {
        nInputs++;
        const bool sql = t->table && (t->table->flags & VEXA_TINFO_SQL);
        if (sql)
            t->flags |= QVEDSET_TAB_SQL;
        if (sql && set->token == QVEDSET_TOKEN_MERGE) {
            qvedOutputErr(v, 0x817ff3ebu, line);
            failure = 2;
            continue;
        }
        QVStatus st = 0;
        if (sql) {
            nRawSQL++;
            st = sqlInput(set, c, t);
        } else {
            st = tableInput(set, c, t);
        }
        if (st == PELTO_ST_NO_COLUMNS)
            nEmpties++;
        else if (st != 0)
            failure = st;
    }
    if (nInputs == nEmpties) {
        qvedOutputErr(v, 0x817ff3eeu, line, keyword(set));
        return finish(set, 2);
    }
    if (failure)
        return finish(set, 2);
    if (nInputs == 1 && nRawSQL == 0)
        set->flags |= QVEDSET_ONETABLE;
    QVEDSET_TAB *first = set->tables;
    first->next = nullptr;
    set->lastTable = first;

    if (set->where) {
        // The text as written, without its enclosing quotes.
        QVStatus st = m.WhereClause(r, set->where + 1, int32_t(set->whereLen) - 2);
        if (st == PELTO_ST_NOTSUP)
            qvedOutputErr(v, 0x817ff3e7u, line);
        if (!passed(st))
            return finish(set, 2);
    }
    const struct {
        Sym *var;
        QVStatus (*add)(PELTO_INT *, const QVChar *, int32_t, int32_t, uint64_t);
        const char32_t *word;
    } marks[2] = {{set->indsName, m.AddIndsName, U"INDSNAME="}, {set->indsNum, m.AddIndsNum, U"INDSNUM="}};
    for (const auto &mk : marks) {
        if (!mk.var)
            continue;
        QVStatus st = mk.add(r, mk.var->name, mk.var->namelen, mk.var->sqltype, uint64_t(mk.var->length));
        if (st == PELTO_ST_DUPLICATE)
            qvedOutputErr(v, 0x817ff3e0u, line, mk.var->namelen, mk.var->name, qvWord(mk.word));
        else if (!passed(st))
            return finish(set, 2);
    }
    if (tryVorn(set, c)) {
        VEXA_LOGF(qved_getLogger(v, VEXA_LOG_YALDIP_ANY), 3, VEXA_QV("%hs"), "QVTS_ATTR_VORN_REQUESTED enabled");
        m.SetStmtAttr(r, QVTS_ATTR_VORN_REQUESTED, 1, QVTS_IS_UINTEGER);
    }
    QVStatus st = m.Prepare(r);
    if (!passed(st)) {
        qvedOutputErr(v, 0x817ff3dfu, line, keyword(set), unsigned(st));
        return finish(set, 2);
    }
    if (tryVorn(set, c))
        checkVorn(set, line);
    // The arrays whose name prefix a column may fall under.
    SymList *prefixes = qvedActivePrefixVars(scope ? scope : VEXAC_GLOBALSCOPE(c));
    int32_t n = 0;
    st = m.NumResultCols(r, &n);
    if (!passed(st))
        return finish(set, 2);
    QVEDSET_COL *cols = nullptr, **tail = &cols;
    QVStatus failed = 0;
    for (int32_t i = 1; i <= n; i++)
        if (resultColumn(set, c, scope ? scope : VEXAC_GLOBALSCOPE(c), prefixes, i, &tail) != 0)
            failed = 2;
    first->columns = cols;
    first->ncolumns = n;
    if (failed)
        return finish(set, 2);
    if (n == 0) {
        qvedOutputErr(v, 0x817ff3eeu, line, keyword(set));
        return finish(set, 2);
    }
    return finish(set, 0);
}

Sym *ScanForPrefixMatch(SymList *prefixes, const Sym *work)
{
    for (SymList *n = prefixes; n; n = n->next)
        for (PrefixEntry *e = qved_SymFirstPrefix(n->sym); e; e = qved_FirstPrefix(e->next))
            if (qved_PrefixCoversSymName(e, work) && qved_SymTypesConform(n->sym, work))
                return n->sym;
    return nullptr;
}

int32_t qvedRetainColumnByName(void *, const QVChar *, int64_t, int64_t) { return 0; }

int32_t qvedRetainAllColumns(void *, const QVChar *, int64_t, int64_t) { return 0; }

int qvedIsDropped(const htbl *drop, const htbl *keep, const QVChar *name, int32_t len)
{
    if (drop)
        return qved_symfnd(const_cast<htbl *>(drop), name, len, 0) != nullptr;
    if (keep)
        return qved_symfnd(const_cast<htbl *>(keep), name, len, 0) == nullptr;
    return 0;
}

int qvedsetUseSlim(const QVEDSET *set, comp *c)
{
    if (c->vexa->threadName)
        return 0;
    return set->byKeys == nullptr;
}

QVStatus qvedsetPeltoDiagV(void *h, QVTSHandle *handle, int32_t kind, int32_t code, va_list *args)
{
    auto *set = static_cast<QVEDSET *>(h);
    if (!set || !set->vexa)
        return 1;
    // The records of a row the reader's thread fetched come under a note
    // that names the statement's line: the reader's thread runs no line of
    // the program.
    if (code == 0 && set->line > 0 && set->vexa->compileLine == nullptr && qvedDiagCount(handle) > 0)
        return qvedOutputErrDiag(set->vexa, handle, kind, kRowRecords, set->line,
                                 qved_getKeywordByToken(int32_t(set->token)));
    return qvedOutputErrDiagV(set->vexa, handle, kind, QVStatus(code), *args);
}

QVStatus qvedsetRestoreHandles(comp *, VEXA_INT *child)
{
    if (!child)
        return 0;
    auto *module = static_cast<QVCGModule *>(child->compiledModule);
    for (VexaSetList *n = child->setObjects; n; n = n->next) {
        QVEDSET *set = n->set;
        for (QVEDSET_TAB *t = set->tables; t; t = t->next) {
            void *conn = child->getConHandleFP ? child->getConHandleFP(child->getConHandleH) : nullptr;
            if (!conn) {
                const Sym *cat = t->catalog;
                qvedOutputErr(child, kNoConnection, cat ? cat->namelen : 0, cat ? cat->name : nullptr);
                return kNoConnection;
            }
            t->conn = conn;
            if (t->colscatName && module)
                t->colscat = reinterpret_cast<QVEDSET_ColScatter>(module->ops->FindFunction(module, t->colscatName));
        }
    }
    return 0;
}

} // extern "C"
