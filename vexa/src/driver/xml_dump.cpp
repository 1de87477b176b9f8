// The XML dump of a compiled program (XMLDUMP): comp's scopes with their
// symbols, the program's statements and the package cache, one element a
// line, written after each stage to a file of its own through the file
// provider.  It is for reading: nothing parses it back.
//
// Nothing here unwinds: the writer allocates through the kernel only and
// gives up quietly when memory runs out.
#include "driver/xml_dump.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/qualified_name.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

// Counted in characters, not bytes. It caps the text of one element and of a symbol's attributes,
// and sizes the flag and file name buffers.
constexpr size_t kMaxText = 1024;

// The file the journal "vexaxml" writes to.
struct FileSink {
    // Must stay the first member: sinkWrite gets only the QVJournalSink pointer and casts it back
    // to FileSink to reach the file.
    QVJournalSink base;
    QVFile *file;
};

// Called by the journal for the text of each message; the status of the file write goes straight
// back to the journal.
QVStatus sinkWrite(QVJournalSink *s, const QVChar *text, size_t len, int32_t)
{
    QVFile *f = reinterpret_cast<FileSink *>(s)->file;
    return f->ops->Write(f, text, len, 1);
}
// The sink holds back no text of its own, so there is nothing to flush and it reports success.
QVStatus sinkFlush(QVJournalSink *) { return 0; }

// The state of one dump. The append functions gather text in line until writeLine sends it as one
// journal message; indent is the number of blanks before the next element and moves by step at
// each opening and closing tag.
struct Writer {
    comp *c;
    QVJournal *jnl;
    // Its data is handed over as QVChar by a cast, which needs QVChar to be as wide as char32_t.
    std::u32string line;
    int32_t indent = 0;
    int32_t step = 2;
};

void append(Writer &w, const QVChar *t, size_t n)
{
    for (size_t i = 0; i < n; i++)
        w.line.push_back(static_cast<char32_t>(t[i]));
}
void append(Writer &w, const char *t)
{
    // The step through unsigned char keeps bytes above 127 from turning into huge code points
    // where char is signed.
    for (; *t; t++)
        w.line.push_back(static_cast<unsigned char>(*t));
}
void append(Writer &w, const QVChar *t)
{
    // A null text adds nothing, so callers may pass on a name that is absent.
    if (t != nullptr)
        for (; *t; t++)
            w.line.push_back(static_cast<char32_t>(*t));
}

// The journal's message with its arguments (a va_list is needed).
void writeLine(Writer &w)
{
    // Two counted strings. The first is given length 0 and an empty text, so only the second, the
    // gathered line, is printed.
    static const QVChar kFmt[] = {'%', '.', '*', 's', '%', '.', '*', 's', 0};
    static const QVChar kNone[] = {0};
    struct Call {
        static void run(QVJournal *j, const QVChar *fmt, ...)
        {
            va_list ap;
            va_start(ap, fmt);
            j->ops->MessageToJnl(j, 4, 0, fmt, ap);
            va_end(ap);
        }
    };
    // The line travels as an argument and never as the format, so a percent sign in a symbol name
    // is printed as it stands. Its length is passed as the precision.
    Call::run(w.jnl, kFmt, 0, kNone, static_cast<int>(w.line.size()),
              reinterpret_cast<const QVChar *>(w.line.data()));
    w.line.clear();
}

// A negative indent is taken as 0; converted to size_t it would ask for an enormous run of blanks.
void blanks(Writer &w) { w.line.append(static_cast<size_t>(w.indent > 0 ? w.indent : 0), U' '); }

// A null pointer gives an empty string, which tag and value then leave out, so a missing link
// shows as a missing attribute and not as address zero.
std::string addr(const void *p)
{
    if (p == nullptr)
        return {};
    char b[32];
    // At least eight hex digits, so 0x1A2B is written 0x00001A2B. A 64-bit address needs 2 + 16
    // characters and the terminator, which fits in the 32.
    snprintf(b, sizeof b, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}
std::string number(long long n) { return std::to_string(n); }

// An attribute: a null value places a prepared text, an empty one writes
// nothing.
struct Attr {
    const char *name;
    std::string value;
    // Borrowed, not copied: the text must be zero-terminated and outlive the tag call that writes
    // it.
    const QVChar *qvalue = nullptr; // a QVChar value, when given
    // When set, qvalue goes out as it is, with no name and no equals sign. It serves texts that
    // already hold several attributes or flag words.
    bool prepared = false;
};

// A tag name given as QVChar text or, when that is null, as 8-bit text.
void tagName(Writer &w, const QVChar *qtag, const char *ctag)
{
    if (qtag)
        append(w, qtag);
    else
        append(w, ctag);
}

// Writes one element on a line of its own. Unless empty is set it also moves the indentation in,
// so such a call needs a matching end with the same tag name. Attributes are written bare, as
// name=value, in the order given.
void tag(Writer &w, const QVChar *qtag, const char *ctag, std::initializer_list<Attr> attrs, bool empty)
{
    blanks(w);
    append(w, "<");
    tagName(w, qtag, ctag);
    for (const Attr &a : attrs) {
        if (a.prepared) {
            // Tested before the separating blank is added, so an absent text leaves no stray blank
            // in the tag.
            if (a.qvalue == nullptr || a.qvalue[0] == 0)
                continue;
            append(w, " ");
            append(w, a.qvalue);
            continue;
        }
        if (a.qvalue == nullptr && a.value.empty())
            continue;
        append(w, " ");
        append(w, a.name);
        append(w, "=");
        if (a.qvalue)
            append(w, a.qvalue);
        else
            append(w, a.value.c_str());
    }
    append(w, empty ? " />" : ">");
    writeLine(w);
    if (!empty)
        w.indent += w.step;
}
void start(Writer &w, const char *t, std::initializer_list<Attr> attrs = {}) { tag(w, nullptr, t, attrs, false); }
void emptyTag(Writer &w, const char *t, std::initializer_list<Attr> attrs = {}) { tag(w, nullptr, t, attrs, true); }
void end(Writer &w, const QVChar *qtag, const char *ctag = nullptr)
{
    // Moved back before the blanks are written, so that the closing tag lines up with its opening
    // tag.
    w.indent -= w.step;
    blanks(w);
    append(w, "</");
    tagName(w, qtag, ctag);
    append(w, ">");
    writeLine(w);
}
void end(Writer &w, const char *t) { end(w, nullptr, t); }

// Writes opening tag, text and closing tag on one line and leaves the indentation alone. Null or
// empty text writes no element at all, and text beyond kMaxText characters is cut off.
void value(Writer &w, const char *t, const QVChar *text, size_t len)
{
    if (text == nullptr || len == 0)
        return;
    blanks(w);
    append(w, "<");
    append(w, t);
    append(w, ">");
    append(w, text, len < kMaxText ? len : kMaxText);
    append(w, "</");
    append(w, t);
    append(w, ">");
    writeLine(w);
}
void value(Writer &w, const char *t, const std::string &text)
{
    // Widened one character at a time to reuse the version above; the callers here pass addresses,
    // which are plain ASCII.
    std::u32string q(text.begin(), text.end());
    value(w, t, reinterpret_cast<const QVChar *>(q.data()), q.size());
}

// Enum names without their "VEXA_" or "VEXAC_" prefix.
const QVChar *bare(const QVChar *name)
{
    // The order matters: the PackLang prefix has to be tried before the shorter VEXA_ that it
    // starts with, or only VEXA_ would be removed from a language name.
    static const char *const prefixes[] = {"VEXAC_", "VEXA_PackLang_", "VEXA_"};
    for (const char *p : prefixes) {
        size_t n = strlen(p), i = 0;
        // The comparison stops at the first difference, the terminator included, so a name shorter
        // than the prefix is not read past its end. The result points into name itself.
        while (i < n && name[i] == static_cast<unsigned char>(p[i]))
            i++;
        if (i == n)
            return name + n;
    }
    return name;
}

// Writes only type, address and name and does not follow the symbol's info, so symbols that point
// at each other cannot make the dump recurse. The address lets a reader find the full entry that
// symbol writes.
void symbolRef(Writer &w, const Sym *s)
{
    if (s == nullptr) {
        emptyTag(w, "nullsym");
        return;
    }
    // Symbol names are counted by namelen, while tag reads up to a zero, so the name is copied and
    // terminated here.
    std::u32string name(reinterpret_cast<const char32_t *>(s->name), s->name ? (size_t)s->namelen : 0);
    name.push_back(0);
    Attr type{"type", {}, bare(enumnameType(s->type))};
    Attr a{"addr", addr(s)};
    Attr n{"name", {}, s->namelen > 0 ? reinterpret_cast<const QVChar *>(name.data()) : nullptr};
    tag(w, bare(enumnameSymKind(s->kind)), nullptr, {type, a, n}, true);
}

// " type name addr seen=.. size=.." of a symbol.
std::u32string symbolAttributes(const Sym *s)
{
    std::u32string out;
    auto add = [&](const QVChar *t) {
        for (; t && *t; t++)
            out.push_back(static_cast<char32_t>(*t));
    };
    auto addc = [&](const std::string &t) { out.append(t.begin(), t.end()); };
    add(bare(enumnameType(s->type)));
    out.push_back(U' ');
    if (s->name)
        out.append(reinterpret_cast<const char32_t *>(s->name), (size_t)s->namelen);
    addc(" " + addr(s) + " seen=" + number(s->seen) + " size=" + number(s->length));
    // The scale is shown for decimal types only: a decimal symbol of length 5 and scale 2 gets
    // size=5 decdig=2.
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum)
        addc(" decdig=" + number(s->scale));
    if (s->cei != 0)
        addc(" cei=" + number(s->cei));
    // Cut before the terminator is added, so the result ends in a zero even when it was too long.
    if (out.size() > kMaxText)
        out.resize(kMaxText);
    out.push_back(0);
    return out;
}

void symbol(Writer &w, const Sym *s)
{
    // Has to live until the tag is written, since the attribute below only points into it.
    std::u32string attrs = symbolAttributes(s);
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeSymFlags(flags, kMaxText, s->flags);
    // tag puts a blank before each attribute, so a leading blank from the decoded flags is skipped
    // to avoid two in a row.
    const QVChar *f = flags[0] == ' ' ? flags + 1 : flags;
    Attr a{nullptr, {}, reinterpret_cast<const QVChar *>(attrs.data()), true};
    Attr fl{nullptr, {}, f, true};
    const QVChar *kind = bare(enumnameSymKind(s->kind));
    // Without info there is nothing to put inside, so the element is closed at once and must not
    // reach the end call below.
    if (s->info == nullptr) {
        tag(w, kind, nullptr, {a, fl}, true);
        return;
    }
    tag(w, kind, nullptr, {a, fl}, false);
    // What info points at depends on the symbol's type. For an object it is read as another symbol
    // and named; otherwise only its address is shown.
    switch (s->type) {
    case VEXA_TypeObj:
        start(w, "object");
        symbolRef(w, static_cast<const Sym *>(s->info));
        end(w, "object");
        break;
    case VEXA_TypeCatalog:
        value(w, "catalog", addr(s->info));
        break;
    default:
        value(w, "aux", addr(s->info));
        break;
    }
    end(w, kind);
}

// Writes one symbol table: nothing for a null table, an empty element for a table without symbols,
// else one entry for each symbol. The addresses in prev and next tie the tables together for the
// reader.
void scope(Writer &w, const char *name, htbl *h)
{
    if (h == nullptr)
        return;
    comp *c = w.c;
    Attr a{"addr", addr(h)}, n{"name", name}, prev{"prev", addr(h->outer)}, next{"next", addr(h->nextScope)};
    htbl_itr it;
    htbl_itr_first(&it, h);
    if (it.cur == nullptr) {
        emptyTag(w, "symtab", {a, n, prev, next});
        return;
    }
    start(w, "symtab", {a, n, prev, next});
    // The whole flag word is saved and put back after the walk, so a VEXAC_HTBL_FIXED that was
    // already set stays set.
    uint32_t saved = c->flags;
    c->flags |= VEXAC_HTBL_FIXED;
    // Starts again from the first symbol, because the earlier call only tested whether there was
    // one.
    for (htbl_itr_first(&it, h); it.cur; htbl_itr_next(&it))
        symbol(w, it.cur);
    c->flags = saved;
    end(w, "symtab");
}

// The operator name of a unary or binary node, else its kind name.
const QVChar *nameExprExtendedKind(const Expr *e)
{
    if (e == nullptr)
        return nullptr;
    // For an operator node the union u holds the operator, so its name says more than the node
    // kind does.
    if (e->kind == VEXAC_ExprUnOp || e->kind == VEXAC_ExprBinOp)
        return bare(enumnameOp(e->u.op));
    return bare(enumnameExprKind(e->kind));
}

// Writes an expression as nested elements, operands inside their operator. For a + b * 2 the
// element of the addition holds that of a and then that of the multiplication. A null operand is
// written as nullexpr, so the place of the others stays clear.
void expression(Writer &w, const Expr *e)
{
    if (e == nullptr) {
        emptyTag(w, "nullexpr");
        return;
    }
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeExprFlags(flags, kMaxText, e->flags);
    const QVChar *f = flags[0] == ' ' ? flags + 1 : flags;
    const QVChar *kind = nameExprExtendedKind(e);
    Attr a{"addr", addr(e)}, line{"line", number(e->line)}, type{"type", {}, bare(enumnameType(e->type))};
    Attr fl{nullptr, {}, f, true};
    tag(w, kind, nullptr, {a, line, type, fl}, false);
    // The node's kind decides which member of the union u may be read. Operators keep their
    // operands in left and right, parentheses and conversions keep theirs in u.expr, and kinds not
    // listed show only an address.
    switch (e->kind) {
    case VEXAC_ExprScalar:
    case VEXAC_ExprArr:
    case VEXAC_ExprMeth:
    case VEXAC_ExprThread:
    case VEXAC_ExprNew:
    case VEXAC_ExprDelete:
        symbolRef(w, e->u.sym);
        break;
    case VEXAC_ExprUnOp:
        expression(w, e->left.expr);
        break;
    case VEXAC_ExprBinOp:
        expression(w, e->left.expr);
        expression(w, e->right.expr);
        break;
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert:
        expression(w, e->u.expr);
        break;
    default:
        value(w, "aux", addr(e->u.ptr));
        break;
    }
    end(w, kind);
}

// Declared ahead because statement and statements call each other for nested lists.
void statements(Writer &w, const char *t, const Stmt *first);

void labelName(Writer &w, const char *t, const InternedName *n)
{
    if (n != nullptr)
        value(w, t, n->text, (size_t)n->len);
}

// The statement kinds whose element holds parts.
bool hasParts(uint32_t kind)
{
    // Must list the same kinds as the switch in statement. A kind missing here is written as an
    // empty element, and its case there is never reached.
    switch (kind) {
    case VEXAC_StmtIf: case VEXAC_StmtAssign: case VEXAC_StmtDo: case VEXAC_StmtLabel:
    case VEXAC_StmtGoto: case VEXAC_StmtLeave: case VEXAC_StmtReturn: case VEXAC_StmtSelect:
    case VEXAC_StmtTrapNull: case VEXAC_StmtMethod:
        return true;
    default:
        return false;
    }
}

void statement(Writer &w, const Stmt *s)
{
    if (s == nullptr)
        return;
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeStmtFlags(flags, kMaxText, s->flags);
    const QVChar *f = flags[0] == ' ' ? flags + 1 : flags;
    const QVChar *kind = bare(enumnameStmtKind(s->kind));
    Attr a{"addr", addr(s)}, line{"line", number(s->line)}, fl{nullptr, {}, f, true};
    const StmtPayload &u = s->u;
    const bool parts = hasParts(s->kind);
    // A kind without parts is complete with this one line, so it opens no level and must not be
    // closed.
    tag(w, kind, nullptr, {a, line, fl}, !parts);
    if (!parts)
        return;
    switch (s->kind) {
    case VEXAC_StmtIf:
        expression(w, u.ifs.cond);
        statements(w, "then", u.ifs.thenList);
        statements(w, "else", u.ifs.elseList);
        break;
    case VEXAC_StmtAssign:
        symbolRef(w, u.assign.target);
        expression(w, u.assign.value);
        break;
    case VEXAC_StmtDo:
        symbolRef(w, u.dos.index);
        // All five are written in this fixed order, absent ones as nullexpr, so a reader can tell
        // by position which clause an expression belongs to.
        for (const Expr *e : {u.dos.start, u.dos.to, u.dos.by, u.dos.whileExpr, u.dos.untilExpr})
            expression(w, e);
        scope(w, "htbl", u.dos.scope);
        statements(w, "body", u.dos.body);
        break;
    case VEXAC_StmtLabel:
        labelName(w, "name", u.label.name);
        break;
    case VEXAC_StmtGoto:
    case VEXAC_StmtLeave:
        labelName(w, "label", u.label.name);
        break;
    case VEXAC_StmtReturn:
        // Tested first, because expression would write a nullexpr for a RETURN without a value.
        if (u.ret.value)
            expression(w, u.ret.value);
        break;
    case VEXAC_StmtSelect:
        expression(w, u.select.selector);
        for (const WhenNode *wn = u.select.whens; wn; wn = wn->next) {
            start(w, "when");
            statements(w, "statement_list", wn->stmts);
            end(w, "when");
        }
        statements(w, "otherwise", u.select.otherwise);
        break;
    case VEXAC_StmtTrapNull:
        symbolRef(w, u.trapnull.sym);
        break;
    case VEXAC_StmtMethod:
        symbolRef(w, u.method.sym);
        scope(w, "htbl", u.method.scope);
        statements(w, "body", u.method.first);
        break;
    default:
        break;
    }
    end(w, kind);
}

void statements(Writer &w, const char *t, const Stmt *first)
{
    // An empty list still gets its element, so an IF without an ELSE shows an empty else.
    if (first == nullptr) {
        emptyTag(w, t);
        return;
    }
    start(w, t);
    for (const Stmt *b = first; b; b = b->next)
        statement(w, b);
    end(w, t);
}

void document(Writer &w)
{
    comp *c = w.c;
    start(w, "program");
    start(w, "hash_tables");
    htbl **sc = c->scopes;
    scope(w, "catalog_htbl", sc[VEXAC_SCOPE_CATALOG]);
    scope(w, "chtbl", sc[VEXAC_SCOPE_CLASS]);
    scope(w, "fhtbl", sc[VEXAC_SCOPE_FUNCTION]);
    scope(w, "flhtbl", sc[VEXAC_SCOPE_FIRSTLAST]);
    scope(w, "ghtbl", sc[VEXAC_SCOPE_GLOBAL]);
    // The current scope may be the global one just written; it is skipped then so that the same
    // table is not listed twice in a row.
    if (sc[VEXAC_SCOPE_CURRENT] != sc[VEXAC_SCOPE_GLOBAL])
        scope(w, "htbl", sc[VEXAC_SCOPE_CURRENT]);
    scope(w, "htbllist", sc[VEXAC_SCOPE_ALL]);
    scope(w, "lasthash", sc[VEXAC_SCOPE_LASTUSED]);
    scope(w, "lhtbl", sc[VEXAC_SCOPE_LOCALNAMES]);
    scope(w, "mhtbl", sc[VEXAC_SCOPE_METHOD]);
    scope(w, "schemtbl", sc[VEXAC_SCOPE_SCHEMA]);
    scope(w, "thdhtbl", sc[VEXAC_SCOPE_THREAD]);
    scope(w, "thtbl", sc[VEXAC_SCOPE_TABLE]);
    end(w, "hash_tables");
    // head is used only while firstStmt is null; when both are null the methods element is empty.
    const Stmt *first = c->firstStmt ? c->firstStmt : c->head;
    if (first == nullptr) {
        emptyTag(w, "methods");
    } else {
        start(w, "methods");
        for (const Stmt *s = first; s; s = s->next)
            statement(w, s);
        end(w, "methods");
    }
    // The cursor carries the position in the cache from call to call and starts at null. The first
    // package is fetched before the loop to choose between an empty and an open element.
    const void *cursor = nullptr;
    PackageRec *pkg = qved_packageCacheNext(c, &cursor);
    if (pkg == nullptr) {
        emptyTag(w, "packages");
    } else {
        start(w, "packages");
        for (; pkg; pkg = qved_packageCacheNext(c, &cursor)) {
            Attr name{"name", {}, pkg->name ? pkg->name->cmp : nullptr};
            Attr lang{"lang", {}, bare(enumnamePkgLang(pkg->lang))};
            Attr pnum{"pnum", number(pkg->number)};
            start(w, "package", {name, lang, pnum});
            if (pkg->fnclib)
                value(w, "zqname", pkg->fnclib->text, (size_t)pkg->fnclib->length);
            scope(w, "methods", pkg->methods);
            end(w, "package");
        }
        end(w, "packages");
    }
    // Whatever is neither QVEX nor PLIX is written as YALD.
    std::string lang = c->packageLang == VEXA_PackLang_QVEX ? "QVEX"
                       : c->packageLang == VEXA_PackLang_PLIX ? "PLIX"
                                                               : "YALD";
    start(w, "pkginfo", {Attr{"lang", lang}});
    end(w, "pkginfo");
    end(w, "program");
}

// Opens the file for one stage, named from the package's full name or else the thread's name, the
// stage and the ending xml. Null means that no name could be made or the open failed.
QVFile *openDump(VEXA_INT *v, const char *stage)
{
    QVChar qstage[64];
    size_t n = strlen(stage);
    // Longer stage names are cut to 63 characters, leaving room for the terminator.
    if (n >= sizeof qstage / sizeof qstage[0])
        n = sizeof qstage / sizeof qstage[0] - 1;
    for (size_t i = 0; i < n; i++)
        qstage[i] = static_cast<unsigned char>(stage[i]);
    qstage[n] = 0;
    static const QVChar kXml[] = {'x', 'm', 'l', 0};
    const QVString *table = v->packageFullName ? v->packageFullName : v->threadName;
    QVChar name[kMaxText];
    size_t len = 0;
    if (uniqFileName(v, name, kMaxText, &len, table, qstage, kXml) != 0)
        return nullptr;
    char path[kMaxText + 1];
    size_t k = 0;
    // The path is 8-bit text, so each character outside ASCII becomes an underscore.
    for (; k < len && k < kMaxText; k++)
        path[k] = name[k] < 0x80 ? static_cast<char>(name[k]) : '_';
    path[k] = 0;
    QVFileAttrs attrs = {path, k, 1, 256, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

} // namespace

extern "C" {

// Writes the dump of one stage if XMLDUMP is on. It returns nothing, so the caller is not told
// when the file or the journal could not be made.
void vexaToXML(comp *c, const char *stage)
{
    VEXA_INT *v = c->vexa;
    if (!qved_pfTest(v, VEXA_PF_XMLDUMP))
        return;
    QVFile *f = openDump(v, stage);
    if (f == nullptr)
        return;
    // Lives on this stack frame and the journal is given its address, so the journal has to be
    // destroyed before the function returns.
    FileSink sink = {{sinkWrite, sinkFlush}, f};
    QVJournalParms jp;
    memset(&jp, 0, sizeof jp);
    jp.flags = QVJNL_NOLOCK;
    jp.sink = &sink.base;
    QVJournal *j = Exported_QVHandle->JournalCreate(&jp, 0, "vexaxml");
    if (j != nullptr) {
        Writer w;
        w.c = c;
        w.jnl = j;
        document(w);
        // The order matters: the journal writes into f through the sink, so it is flushed and
        // destroyed while the file is still open.
        j->ops->Flush(j);
        j->ops->Destroy(j);
    }
    // Also reached when the journal could not be created, so the opened file is released either
    // way.
    f->ops->Close(f);
    f->ops->Destroy(f);
}

} // extern "C"
