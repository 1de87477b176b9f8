// The XML dump of a compiled program (XMLDUMP): comp's scopes with their
// symbols, the program's statements and the package cache, one element a
// line, written after each stage to a file of its own through the file
// provider.  It is for reading: nothing parses it back.
//
// Nothing here unwinds: the writer allocates through the kernel only and
// gives up quietly when memory runs out.
#include "driver/dump/xml_dump.h"

#include <stdarg.h>
#include <stdio.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/qualified_name.h"
#include "frontend/build/build_calls.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "runtime/qvedset.h"
#include "sema/instr/instr.h"
#include "values/builtin_table.h"
#include <qvkernel/runtime/qvexml.h>
#include <qvkernel/runtime/qvefmt.h>
#include "core/arrayrec.h"
#include "core/fnclib.h"
#include "core/format_ref.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

constexpr size_t kMaxText = 1024;

// The file the journal "vexaxml" writes to.
struct FileSink {
    QVJournalSink base;
    QVFile *file;
};

QVStatus sinkWrite(QVJournalSink *s, const QVChar *text, size_t len, int32_t)
{
    QVFile *f = reinterpret_cast<FileSink *>(s)->file;
    return f->ops->Write(f, text, len, 1);
}
QVStatus sinkFlush(QVJournalSink *) { return 0; }

struct Writer {
    comp *c;
    QVJournal *jnl;
    std::u32string line;
    int32_t indent = 0;
    int32_t step = 2;
};

void appendStrings(Writer &w, const QVChar *t, size_t n)
{
    for (size_t i = 0; i < n; i++)
        w.line.push_back(static_cast<char32_t>(t[i]));
}
void appendStrings(Writer &w, const char *t)
{
    for (; *t; t++)
        w.line.push_back(static_cast<unsigned char>(*t));
}
void appendStrings(Writer &w, const QVChar *t)
{
    if (t != nullptr)
        for (; *t; t++)
            w.line.push_back(static_cast<char32_t>(*t));
}

// A journal message with its arguments (the journal takes a va_list).
void journalMessage(QVJournal *j, int32_t level, const QVChar *fmt, ...)
{
    if (j == nullptr)
        return;
    va_list ap;
    va_start(ap, fmt);
    j->ops->MessageToJnl(j, level, 0, fmt, ap);
    va_end(ap);
}

void writeLine(Writer &w)
{
    static const QVChar kFmt[] = {'%', '.', '*', 's', '%', '.', '*', 's', 0};
    static const QVChar kNone[] = {0};
    journalMessage(w.jnl, 4, kFmt, 0, kNone, static_cast<int>(w.line.size()),
                   reinterpret_cast<const QVChar *>(w.line.data()));
    w.line.clear();
}

void blanks(Writer &w) { w.line.append(static_cast<size_t>(w.indent > 0 ? w.indent : 0), U' '); }

std::string addr(const void *p)
{
    if (p == nullptr)
        return {};
    char b[32];
    snprintf(b, sizeof b, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}
std::string number(long long n) { return std::to_string(n); }

// An attribute: a null value places a prepared text, an empty one writes
// nothing.
struct Attr {
    const char *name;
    std::string value;
    const QVChar *qvalue = nullptr; // a QVChar value, when given
    bool prepared = false;
};

// A tag name given as QVChar text or, when that is null, as 8-bit text.
void tagName(Writer &w, const QVChar *qtag, const char *ctag)
{
    if (qtag)
        appendStrings(w, qtag);
    else
        appendStrings(w, ctag);
}

void tag(Writer &w, const QVChar *qtag, const char *ctag, std::initializer_list<Attr> attrs, bool empty)
{
    blanks(w);
    appendStrings(w, "<");
    tagName(w, qtag, ctag);
    for (const Attr &a : attrs) {
        if (a.prepared) {
            if (a.qvalue == nullptr || a.qvalue[0] == 0)
                continue;
            appendStrings(w, " ");
            appendStrings(w, a.qvalue);
            continue;
        }
        if (a.qvalue == nullptr && a.value.empty())
            continue;
        appendStrings(w, " ");
        appendStrings(w, a.name);
        appendStrings(w, "=");
        if (a.qvalue)
            appendStrings(w, a.qvalue);
        else
            appendStrings(w, a.value.c_str());
    }
    appendStrings(w, empty ? " />" : ">");
    writeLine(w);
    if (!empty)
        w.indent += w.step;
}
void appendStartTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs = {}) { tag(w, nullptr, t, attrs, false); }
void appendTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs = {}) { tag(w, nullptr, t, attrs, true); }
void end(Writer &w, const QVChar *qtag, const char *ctag = nullptr)
{
    w.indent -= w.step;
    blanks(w);
    appendStrings(w, "</");
    tagName(w, qtag, ctag);
    appendStrings(w, ">");
    writeLine(w);
}
void end(Writer &w, const char *t) { end(w, nullptr, t); }

void appendValueStringL(Writer &w, const char *t, const QVChar *text, size_t len)
{
    if (text == nullptr || len == 0)
        return;
    blanks(w);
    appendStrings(w, "<");
    appendStrings(w, t);
    appendStrings(w, ">");
    appendStrings(w, text, len < kMaxText ? len : kMaxText);
    appendStrings(w, "</");
    appendStrings(w, t);
    appendStrings(w, ">");
    writeLine(w);
}
void appendValueStringL(Writer &w, const char *t, const std::string &text)
{
    std::u32string q(text.begin(), text.end());
    appendValueStringL(w, t, reinterpret_cast<const QVChar *>(q.data()), q.size());
}
void appendValueInteger(Writer &w, const char *t, long long n) { appendValueStringL(w, t, number(n)); }

// Enum names without their "VEXA_" or "VEXAC_" prefix.
const QVChar *bare(const QVChar *name)
{
    static const char *const prefixes[] = {"VEXAC_", "VEXA_PackLang_", "VEXA_"};
    for (const char *p : prefixes) {
        size_t n = strlen(p), i = 0;
        while (i < n && name[i] == static_cast<unsigned char>(p[i]))
            i++;
        if (i == n)
            return name + n;
    }
    return name;
}

// A flag list without its leading blank.
const QVChar *flagText(const QVChar *decoded) { return decoded[0] == ' ' ? decoded + 1 : decoded; }

void appendSymbolRef(Writer &w, const Sym *s)
{
    if (s == nullptr) {
        appendTagWithAttributes(w, "nullsym");
        return;
    }
    std::u32string name(reinterpret_cast<const char32_t *>(s->name), s->name ? (size_t)s->namelen : 0);
    name.push_back(0);
    Attr type{"type", {}, bare(enumnameType(s->type))};
    Attr a{"addr", addr(s)};
    Attr n{"name", {}, s->namelen > 0 ? reinterpret_cast<const QVChar *>(name.data()) : nullptr};
    tag(w, bare(enumnameSymKind(s->kind)), nullptr, {type, a, n}, true);
}

// " type name addr seen=.. size=.." of a symbol.
std::u32string dumpSymbolAttributes(const Sym *s)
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
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum)
        addc(" decdig=" + number(s->scale));
    if (s->cei != 0)
        addc(" cei=" + number(s->cei));
    if (out.size() > kMaxText)
        out.resize(kMaxText);
    out.push_back(0);
    return out;
}

void appendHtbl(Writer &w, const char *name, htbl *h);
void append_ARR(Writer &w, const ArrayRec *arr);

bool isTextType(uint32_t t)
{
    switch (t) {
    case VEXA_TypeYALDChar: case VEXA_TypeCharString: case VEXA_TypeCharStringVar: case VEXA_TypeString:
    case VEXA_TypeStringVar: case VEXA_TypeYALDBinary: case VEXA_TypeBinary: case VEXA_TypeBinaryVar:
        return true;
    default:
        return false;
    }
}

// The one child of a symbol with per-kind information, by kind, then type.
void symbolChild(Writer &w, const Sym *s)
{
    switch (s->kind) {
    case VEXA_SymParm:
        // An object parameter carries its object record instead.
        if (s->type != VEXA_TypeObj) {
            appendSymbolRef(w, static_cast<const Sym *>(s->info));
            return;
        }
        break;
    case VEXA_SymMethod:
        for (const MethodRec *m = static_cast<const MethodRec *>(s->info); m; m = m->overload)
            appendSymbolRef(w, m->sym);
        return;
    case VEXA_SymArr:
        append_ARR(w, static_cast<const ArrayRec *>(s->info));
        return;
    case VEXA_SymThread: {
        auto *d = static_cast<const DclThread *>(s->info);
        appendTagWithAttributes(w, "tdcl", {Attr{"name", addr(d->name)}, Attr{"topts", addr(d->options)}});
        return;
    }
    default:
        break;
    }
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) {
        if (s->kind == VEXA_SymVar) {
            auto *d = static_cast<const DecimalInfo *>(s->info);
            appendTagWithAttributes(w, "decinfo", {Attr{"indlen", number(d->inlen)}, Attr{"outdlen", number(d->outlen)},
                                    Attr{"indsz", number(d->indsize)}});
        } else {
            appendSymbolRef(w, static_cast<const Sym *>(s->info));
        }
        return;
    }
    if (isTextType(s->type)) {
        appendSymbolRef(w, static_cast<const Sym *>(s->info));
        return;
    }
    switch (s->type) {
    case VEXA_TypeObj: {
        auto *o = static_cast<const ObjInfo *>(s->info);
        std::string ext = o->varName ? std::string(o->varName, (size_t)o->varNameLen) : std::string();
        appendStartTagWithAttributes(w, "object", {Attr{"extname", ext}});
        appendSymbolRef(w, o->cls);
        end(w, "object");
        break;
    }
    case VEXA_TypeCatalog:
        appendValueStringL(w, "catalog", addr(s->info));
        break;
    case VEXA_TypeTable:
        appendSymbolRef(w, static_cast<const VexaTableInfo *>(s->info)->table);
        break;
    case VEXA_TypeTypeInfo: {
        auto *t = static_cast<const QVString *>(s->info);
        appendValueStringL(w, "typeinfo", t->text, (size_t)t->length);
        break;
    }
    case VEXA_TypeThread: {
        auto *t = static_cast<const ThreadObjInfo *>(s->info);
        appendStartTagWithAttributes(w, "thread");
        appendSymbolRef(w, t->cls);
        appendHtbl(w, "mhtbl", t->scope);
        end(w, "thread");
        break;
    }
    case VEXA_TypeVarinfo:
        append_ARR(w, static_cast<const ArrayRec *>(s->info));
        break;
    default:
        appendValueStringL(w, "aux", addr(s->info));
        break;
    }
}

void appendSymbol(Writer &w, const Sym *s)
{
    std::u32string attrs = dumpSymbolAttributes(s);
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeSymFlags(flags, kMaxText, s->flags);
    const QVChar *f = flags[0] == ' ' ? flags + 1 : flags;
    Attr a{nullptr, {}, reinterpret_cast<const QVChar *>(attrs.data()), true};
    Attr fl{nullptr, {}, f, true};
    const QVChar *kind = bare(enumnameSymKind(s->kind));
    if (s->info == nullptr) {
        tag(w, kind, nullptr, {a, fl}, true);
        return;
    }
    tag(w, kind, nullptr, {a, fl}, false);
    symbolChild(w, s);
    end(w, kind);
}

// The array element: its counts and flags, one bound a dimension, and the
// variables of an alias array.
void append_ARR(Writer &w, const ArrayRec *arr)
{
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeArrFlags(flags, kMaxText, arr->flags);
    appendStartTagWithAttributes(w, "arr", {Attr{"numelem", number(arr->count)}, Attr{"numbounds", number(arr->ndims)},
                     Attr{"aux", addr(arr->aux)}, Attr{"origtype", {}, bare(enumnameType(arr->elemType))},
                     Attr{nullptr, {}, flagText(flags), true}});
    if (arr->bounds == nullptr) {
        appendTagWithAttributes(w, "bounds");
    } else {
        appendStartTagWithAttributes(w, "bounds");
        for (const ArrayBound *b = arr->bounds; b; b = b->next)
            appendTagWithAttributes(w, "bound", {Attr{"low", number(b->low)}, Attr{"high", number(b->high)},
                                  Attr{"size", number(b->stride)}, Attr{"temp", addr(b->indexTemp)},
                                  Attr{"dimarr", addr(b->dimOf)}});
        end(w, "bounds");
    }
    if (arr->vars == nullptr) {
        appendTagWithAttributes(w, "varlist");
    } else {
        appendStartTagWithAttributes(w, "varlist");
        for (const VarList *l = arr->vars; l; l = l->next)
            appendSymbolRef(w, l->sym);
        end(w, "varlist");
    }
    end(w, "arr");
}

void appendHtbl(Writer &w, const char *name, htbl *h)
{
    if (h == nullptr)
        return;
    comp *c = w.c;
    Attr a{"addr", addr(h)}, n{"name", name}, prev{"prev", addr(h->outer)}, next{"next", addr(h->nextScope)};
    htbl_itr it;
    htbl_itr_first(&it, h);
    if (it.cur == nullptr) {
        appendTagWithAttributes(w, "symtab", {a, n, prev, next});
        return;
    }
    appendStartTagWithAttributes(w, "symtab", {a, n, prev, next});
    uint32_t saved = c->flags;
    c->flags |= VEXAC_HTBL_FIXED;
    for (htbl_itr_first(&it, h); it.cur; htbl_itr_next(&it))
        appendSymbol(w, it.cur);
    c->flags = saved;
    end(w, "symtab");
}

// The operator name of a unary or binary node, else its kind name.
const QVChar *nameExprExtendedKind(const Expr *e)
{
    if (e == nullptr)
        return nullptr;
    if (e->kind == VEXAC_ExprUnOp || e->kind == VEXAC_ExprBinOp)
        return bare(enumnameOp(e->u.op));
    return bare(enumnameExprKind(e->kind));
}

std::u32string symName(const Sym *s)
{
    if (s == nullptr || s->name == nullptr)
        return U"<nullsym>";
    return std::u32string(reinterpret_cast<const char32_t *>(s->name), (size_t)s->namelen);
}

// One instruction as a line of text: the kind and type, the temporary, then
// the symbols of the operands.
std::u32string EmitInstruction(Expr *e)
{
    std::u32string t = U" ";
    auto add = [&](const QVChar *q) {
        for (; q && *q; q++)
            t.push_back(static_cast<char32_t>(*q));
    };
    auto sym = [&](Expr *x) {
        t += U" ";
        t += symName(x ? qved_exprSymbol(x) : nullptr);
    };
    add(nameExprExtendedKind(e));
    add(bare(enumnameType(e->type)));
    if (e->temp) {
        t += U" ";
        t += symName(e->temp);
    } else {
        t += U" NOVAR";
    }
    switch (e->kind) {
    case VEXAC_ExprScalar:
        t += U" ";
        t += symName(e->u.sym);
        break;
    case VEXAC_ExprUnOp: sym(e->left.expr); break;
    case VEXAC_ExprBinOp: sym(e->left.expr); sym(e->right.expr); break;
    case VEXAC_ExprConvert: sym(e->u.expr); break;
    case VEXAC_ExprFunc:
        if (e->u.func) {
            const FuncRef *f = e->u.func;
            t += U" ";
            if (f->sig)
                t.append(reinterpret_cast<const char32_t *>(f->sig->name), (size_t)f->sig->namelen);
            else if (f->host && f->host->rec)
                t.append(reinterpret_cast<const char32_t *>(f->host->rec->name), (size_t)f->host->rec->nlen);
            for (const ArgNode *a = f->args; a; a = a->next)
                sym(a->expr);
        }
        break;
    case VEXAC_ExprArr:
        t += U" ";
        t += symName(e->u.sym);
        t += U" [";
        for (ExprList *l = e->left.list; l; l = l->next)
            sym(l->expr);
        t += U" ]";
        break;
    case VEXAC_ExprMeth:
    case VEXAC_ExprThread:
        t += U" ";
        t += e->left.sym ? symName(e->left.sym) : U"this";
        t += U".";
        t += symName(e->u.sym);
        for (const ArgNode *a = static_cast<const ArgNode *>(e->args.ptr); a; a = a->next)
            sym(a->expr);
        break;
    case VEXAC_ExprCond: sym(e->u.expr); sym(e->left.expr); sym(e->right.expr); break;
    case VEXAC_ExprSel:
        sym(e->left.expr);
        for (auto *w = static_cast<WhenNode *>(e->right.ptr); w; w = w->next) {
            sym(w->when.expr);
            t += U" ? ";
            t += symName(w->spare ? qved_exprSymbol(static_cast<Expr *>(w->spare)) : nullptr);
        }
        sym(e->args.expr);
        break;
    default:
        t += U" TO-BE-DEFINED";
        break;
    }
    constexpr size_t kInstrMax = 4096;
    if (t.size() >= kInstrMax) {
        t.resize(kInstrMax - 5);
        t += U"...";
    }
    return t;
}

void appendInstructions(Writer &w, const InstrList *l)
{
    if (l == nullptr)
        return;
    if (l->count == 0) {
        appendTagWithAttributes(w, "instrs");
        return;
    }
    appendStartTagWithAttributes(w, "instrs", {Attr{"cursize", number(l->count)}});
    for (uint32_t i = 0; i < l->count; i++) {
        Expr *e = l->items[i];
        if (e == nullptr)
            continue;
        std::u32string t = EmitInstruction(qved_bareExpr(e));
        appendValueStringL(w, qved_ExprHasSideEffect(e) ? "instr" : "noop", reinterpret_cast<const QVChar *>(t.data()), t.size());
    }
    end(w, "instrs");
}

void EmitExpr(Writer &w, const Expr *e);

void args(Writer &w, const ArgNode *a)
{
    appendStartTagWithAttributes(w, "args");
    for (; a; a = a->next)
        EmitExpr(w, a->expr);
    end(w, "args");
}

void exprList(Writer &w, const char *t, const ExprList *l)
{
    if (l == nullptr) {
        appendTagWithAttributes(w, t);
        return;
    }
    appendStartTagWithAttributes(w, t);
    for (; l; l = l->next)
        EmitExpr(w, l->expr);
    end(w, t);
}

void EmitFuncExpr(Writer &w, const Expr *e)
{
    const FuncRef *f = e->u.func;
    if (f == nullptr)
        return;
    if (f->sig) {
        appendValueStringL(w, "name", f->sig->name, (size_t)f->sig->namelen);
        appendValueStringL(w, "cname", f->sig->cname, (size_t)f->sig->cnamelen);
        appendValueInteger(w, "numparms", f->sig->sig.argc);
    } else if (f->host && f->host->rec) {
        appendValueStringL(w, "qvfnc", f->host->rec->name, (size_t)f->host->rec->nlen);
        appendValueInteger(w, "qvfncnum", f->host->number);
    }
    args(w, f->args);
}

void EmitNewExpr(Writer &w, const Expr *e)
{
    appendTagWithAttributes(w, "htbl", {Attr{"addr", addr(e->newScope)}});
    appendSymbolRef(w, e->right.sym);
    appendSymbolRef(w, e->u.sym);
    if (e->u.sym)
        args(w, static_cast<const ArgNode *>(e->args.ptr));
}

void EmitMethodExpr(Writer &w, const Expr *e)
{
    if (e->left.sym)
        appendSymbolRef(w, e->left.sym);
    else
        appendValueStringL(w, "object", "this");
    appendValueStringL(w, "method", "NULL");
    args(w, static_cast<const ArgNode *>(e->args.ptr));
}

void EmitExpr(Writer &w, const Expr *e)
{
    if (e == nullptr) {
        appendTagWithAttributes(w, "nullexpr");
        return;
    }
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeExprFlags(flags, kMaxText, e->flags);
    const QVChar *kind = nameExprExtendedKind(e);
    Attr type{"type", {}, bare(enumnameType(e->type))}, fmt{"fmt", addr(e->putClose)};
    Attr fl{nullptr, {}, flagText(flags), true};
    tag(w, kind, nullptr, {type, fmt, fl}, false);
    appendSymbolRef(w, e->temp);
    switch (e->kind) {
    case VEXAC_ExprScalar:
        appendSymbolRef(w, e->u.sym);
        break;
    case VEXAC_ExprUnOp:
        EmitExpr(w, e->left.expr);
        break;
    case VEXAC_ExprBinOp:
        EmitExpr(w, e->left.expr);
        EmitExpr(w, e->right.expr);
        break;
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert:
        EmitExpr(w, e->u.expr);
        break;
    case VEXAC_ExprFunc:
        EmitFuncExpr(w, e);
        break;
    case VEXAC_ExprArr:
        appendSymbolRef(w, e->u.sym);
        exprList(w, "index", e->left.list);
        break;
    case VEXAC_ExprMeth:
    case VEXAC_ExprThread:
        EmitMethodExpr(w, e);
        break;
    case VEXAC_ExprIn:
        EmitExpr(w, e->left.expr);
        exprList(w, "list", e->right.list);
        break;
    case VEXAC_ExprFormat:
        if (e->u.fmt) {
            const VEXAC_FORMAT *f = e->u.fmt;
            if (f->fh) {
                size_t n = 0;
                while (n < 32 && f->fh->name[n])
                    n++;
                appendValueStringL(w, "name", f->fh->name, n);
            }
            appendValueInteger(w, "width", f->w);
            appendValueInteger(w, "decimal", f->d);
        }
        break;
    case VEXAC_ExprNew:
        EmitNewExpr(w, e);
        break;
    case VEXAC_ExprDelete:
        appendSymbolRef(w, e->left.sym);
        if (e->u.sym)
            args(w, static_cast<const ArgNode *>(e->args.ptr));
        break;
    case VEXAC_ExprCond:
        EmitExpr(w, e->u.expr);
        EmitExpr(w, e->left.expr);
        EmitExpr(w, e->right.expr);
        break;
    case VEXAC_ExprSel:
        EmitExpr(w, e->left.expr);
        for (auto *wn = static_cast<const WhenNode *>(e->right.ptr); wn; wn = wn->next) {
            appendStartTagWithAttributes(w, "when");
            EmitExpr(w, wn->when.expr);
            EmitExpr(w, static_cast<const Expr *>(wn->spare));
            end(w, "when");
        }
        EmitExpr(w, e->args.expr);
        break;
    default:
    {
        static const QVChar kUnknown[] = {'E', 'm', 'i', 't', 'E', 'x', 'p', 'r', ':', ' ', 'u', 'n', 'k', 'n', 'o', 'w',
                                          'n', ' ', 'e', 'x', 'p', 'r', 'e', 's', 's', 'i', 'o', 'n', ' ', 't', 'y',
                                          'p', 'e', 0};
        journalMessage(w.c->jnl, 4, kUnknown);
    }
        break;
    }
    appendInstructions(w, qved_exprInstrs(e));
    end(w, kind);
}

void statements(Writer &w, const char *t, const Stmt *first);

void labelName(Writer &w, const char *t, const InternedName *n)
{
    if (n != nullptr)
        appendValueStringL(w, t, n->text, (size_t)n->len);
}

void putItem(Writer &w, const Expr *item)
{
    const Expr *format = item->putClose;
    appendStartTagWithAttributes(w, "putarg");
    if (format && format->putClose) {
        appendStartTagWithAttributes(w, "strt");
        EmitExpr(w, format->putClose);
        end(w, "strt");
    }
    EmitExpr(w, item);
    if (format) {
        appendStartTagWithAttributes(w, "fini");
        EmitExpr(w, format);
        end(w, "fini");
    }
    end(w, "putarg");
}

std::string text8(const QVChar *t, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n && i < kMaxText; i++)
        out.push_back(t[i] < 0x80 ? static_cast<char>(t[i]) : '?');
    return out;
}
std::string symText8(const Sym *s) { return s && s->name ? text8(s->name, (size_t)s->namelen) : std::string(); }

// A method call on an object: the object, its class and method, and the
// input tables of the object's SET statement.
void EmitCallStmt(Writer &w, const Stmt *s)
{
    const Sym *obj = s->u.call.object;
    const ObjInfo *o = obj && obj->type == VEXA_TypeObj ? static_cast<const ObjInfo *>(obj->info) : nullptr;
    std::string ext = o && o->varName ? std::string(o->varName, (size_t)o->varNameLen) : std::string();
    appendTagWithAttributes(w, "objsym", {Attr{"name", symText8(obj)}, Attr{"class", symText8(o ? o->cls : nullptr)},
                           Attr{"meth", symText8(s->u.call.method)}, Attr{"ext", ext}});
    const QVEDSET *set = o ? static_cast<const QVEDSET *>(o->setStmt) : nullptr;
    if (set == nullptr || set->tables == nullptr) {
        appendTagWithAttributes(w, "qvedset");
        return;
    }
    appendStartTagWithAttributes(w, "qvedset");
    for (const QVEDSET_TAB *t = set->tables; t; t = t->next) {
        const VEXAC_TABLE_INT *out = t->table ? t->table->out : nullptr;
        std::string name = out && out->name ? text8(out->name, (size_t)out->namelen) : std::string();
        appendTagWithAttributes(w, "table", {Attr{"addr", addr(t->table)}, Attr{"name", name}});
    }
    end(w, "qvedset");
}

void MethodStmt(Writer &w, const Stmt *s)
{
    const MethodRec &m = s->u.method;
    appendSymbolRef(w, m.sym);
    appendSymbolRef(w, m.retval);
    if (m.sym2 && m.sym2 != m.sym)
        appendSymbolRef(w, m.sym2);
    appendHtbl(w, "htbl", m.scope);
    if (m.parms == nullptr) {
        appendTagWithAttributes(w, "signature");
    } else {
        appendStartTagWithAttributes(w, "signature");
        for (const SList *p = m.parms; p; p = p->next)
            appendSymbolRef(w, p->u.sym);
        end(w, "signature");
    }
    statements(w, "body", m.first);
}

void EmitStmt(Writer &w, const Stmt *s)
{
    if (s == nullptr)
        return;
    QVChar flags[kMaxText];
    flags[0] = 0;
    decodeStmtFlags(flags, kMaxText, s->flags);
    const QVChar *kind = bare(enumnameStmtKind(s->kind));
    Attr a{"addr", addr(s)}, line{"line", number(s->line)}, fl{nullptr, {}, flagText(flags), true};
    const StmtPayload &u = s->u;
    tag(w, kind, nullptr, {a, line, fl}, false);
    switch (s->kind) {
    case VEXAC_StmtIf:
        EmitExpr(w, u.ifs.cond);
        statements(w, "then", u.ifs.thenList);
        statements(w, "else", u.ifs.elseList);
        break;
    case VEXAC_StmtAssign:
        appendSymbolRef(w, u.assign.target);
        EmitExpr(w, u.assign.value);
        break;
    case VEXAC_StmtPut:
        appendStartTagWithAttributes(w, "putargs");
        for (const ExprList *it = u.put.items; it; it = it->next)
            if (it->expr)
                putItem(w, it->expr);
        end(w, "putargs");
        break;
    case VEXAC_StmtDo:
        appendSymbolRef(w, u.dos.index);
        for (const Expr *e : {u.dos.start, u.dos.to, u.dos.by, u.dos.whileExpr, u.dos.untilExpr})
            EmitExpr(w, e);
        appendHtbl(w, "htbl", u.dos.scope);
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
        if (u.ret.value)
            EmitExpr(w, u.ret.value);
        break;
    case VEXAC_StmtSelect:
        EmitExpr(w, u.select.selector);
        for (const WhenNode *wn = u.select.whens; wn; wn = wn->next) {
            appendStartTagWithAttributes(w, "when");
            EmitExpr(w, wn->when.expr);
            statements(w, "statement_list", wn->stmts);
            end(w, "when");
        }
        statements(w, "otherwise", u.select.otherwise);
        break;
    case VEXAC_StmtTrapNull:
        appendSymbolRef(w, u.trapnull.sym);
        break;
    case VEXAC_StmtMethod:
        MethodStmt(w, s);
        break;
    case VEXAC_StmtCall:
        EmitCallStmt(w, s);
        break;
    case VEXAC_StmtOutput:
        for (const ArgNode *t = u.output.tables; t; t = t->next)
            appendSymbolRef(w, t->expr ? qved_exprScalar(const_cast<Expr *>(t->expr)) : nullptr);
        break;
    case VEXAC_StmtArray:
        EmitExpr(w, u.array.element);
        EmitExpr(w, u.array.value);
        break;
    case VEXAC_StmtArrayAssign:
        EmitExpr(w, u.arrayAssign.target);
        appendStartTagWithAttributes(w, "rhs");
        if (u.arrayAssign.form == 1)
            EmitExpr(w, static_cast<const Expr *>(u.arrayAssign.source));
        else
            exprList(w, "expression_list", static_cast<const ExprList *>(u.arrayAssign.source));
        end(w, "rhs");
        break;
    case VEXAC_StmtVoid:
        EmitExpr(w, u.voids.expr);
        break;
    case VEXAC_StmtThread:
        appendSymbolRef(w, u.thread.var);
        appendValueInteger(w, "number", u.thread.nthreads);
        break;
    case VEXAC_StmtPSubstr:
        appendSymbolRef(w, u.psubstr.target);
        args(w, u.psubstr.args);
        EmitExpr(w, u.psubstr.value);
        break;
    default:
        break;
    }
    appendInstructions(w, qved_stmtInstrs(s));
    end(w, kind);
}

void statements(Writer &w, const char *t, const Stmt *first)
{
    if (first == nullptr) {
        appendTagWithAttributes(w, t);
        return;
    }
    appendStartTagWithAttributes(w, t);
    for (const Stmt *b = first; b; b = b->next)
        EmitStmt(w, b);
    end(w, t);
}

void document(Writer &w)
{
    comp *c = w.c;
    appendStartTagWithAttributes(w, "program");
    appendStartTagWithAttributes(w, "hash_tables");
    htbl **sc = c->scopes;
    appendHtbl(w, "catalog_htbl", sc[VEXAC_SCOPE_CATALOG]);
    appendHtbl(w, "chtbl", sc[VEXAC_SCOPE_CLASS]);
    appendHtbl(w, "fhtbl", sc[VEXAC_SCOPE_FUNCTION]);
    appendHtbl(w, "flhtbl", sc[VEXAC_SCOPE_FIRSTLAST]);
    appendHtbl(w, "ghtbl", sc[VEXAC_SCOPE_GLOBAL]);
    if (sc[VEXAC_SCOPE_CURRENT] != sc[VEXAC_SCOPE_GLOBAL])
        appendHtbl(w, "htbl", sc[VEXAC_SCOPE_CURRENT]);
    appendHtbl(w, "htbllist", sc[VEXAC_SCOPE_ALL]);
    appendHtbl(w, "lasthash", sc[VEXAC_SCOPE_LASTUSED]);
    appendHtbl(w, "lhtbl", sc[VEXAC_SCOPE_LOCALNAMES]);
    appendHtbl(w, "mhtbl", sc[VEXAC_SCOPE_METHOD]);
    appendHtbl(w, "schemtbl", sc[VEXAC_SCOPE_SCHEMA]);
    appendHtbl(w, "thdhtbl", sc[VEXAC_SCOPE_THREAD]);
    appendHtbl(w, "thtbl", sc[VEXAC_SCOPE_TABLE]);
    end(w, "hash_tables");
    const Stmt *first = c->firstStmt ? c->firstStmt : c->head;
    if (first == nullptr) {
        appendTagWithAttributes(w, "methods");
    } else {
        appendStartTagWithAttributes(w, "methods");
        for (const Stmt *s = first; s; s = s->next)
            EmitStmt(w, s);
        end(w, "methods");
    }
    const void *cursor = nullptr;
    PackageRec *pkg = qved_packageCacheNext(c, &cursor);
    if (pkg == nullptr) {
        appendTagWithAttributes(w, "packages");
    } else {
        appendStartTagWithAttributes(w, "packages");
        for (; pkg; pkg = qved_packageCacheNext(c, &cursor)) {
            Attr name{"name", {}, pkg->name ? pkg->name->cmp : nullptr};
            Attr lang{"lang", {}, bare(enumnamePkgLang(pkg->lang))};
            Attr pnum{"pnum", number(pkg->number)};
            appendStartTagWithAttributes(w, "package", {name, lang, pnum});
            if (pkg->fnclib)
                appendValueStringL(w, "zqname", pkg->fnclib->text, (size_t)pkg->fnclib->length);
            appendHtbl(w, "methods", pkg->methods);
            end(w, "package");
        }
        end(w, "packages");
    }
    std::string lang = c->packageLang == VEXA_PackLang_QVEX ? "QVEX"
                       : c->packageLang == VEXA_PackLang_PLIX ? "PLIX"
                                                               : "YALD";
    appendStartTagWithAttributes(w, "pkginfo", {Attr{"lang", lang}});
    // The host extension of a QVEX package, the function library of a PLIX
    // one.
    if (const auto *info = static_cast<const QVString *>(c->packageInfo)) {
        if (c->packageLang == VEXA_PackLang_QVEX)
            appendValueStringL(w, "name", info->text, (size_t)info->length);
        else if (c->packageLang == VEXA_PackLang_PLIX)
            appendValueStringL(w, "dsname", info->text, (size_t)info->length);
    }
    end(w, "pkginfo");
    end(w, "program");
}

QVFile *openDump(VEXA_INT *v, const char *stage)
{
    QVChar qstage[64];
    size_t n = strlen(stage);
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
    for (; k < len && k < kMaxText; k++)
        path[k] = name[k] < 0x80 ? static_cast<char>(name[k]) : '_';
    path[k] = 0;
    QVFileAttrs attrs = {path, k, 3, 256, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

} // namespace

extern "C" {

int IsaInputClass(const Sym *s)
{
    static const char *const names[] = {"_set", "_merge"};
    if (s == nullptr || s->name == nullptr)
        return 0;
    for (const char *n : names) {
        size_t len = strlen(n), i = 0;
        if ((size_t)s->namelen != len)
            continue;
        while (i < len && s->name[i] < 0x80 && tolower((int)s->name[i]) == n[i])
            i++;
        if (i == len)
            return 1;
    }
    return 0;
}

void vexaToXML(comp *c, const char *stage)
{
    VEXA_INT *v = c->vexa;
    if (!qved_pfTest(v, VEXA_PF_XMLDUMP))
        return;
    QVFile *f = openDump(v, stage);
    if (f == nullptr)
        return;
    FileSink sink = {{sinkWrite, sinkFlush}, f};
    QVJournalParms jp;
    memset(&jp, 0, sizeof jp);
    jp.flags = QVJNL_NOLOCK;
    jp.sink = &sink.base;
    QVJournal *j = Exported_QVHandle->JournalCreate(&jp, 0, "vexaxml");
    // The writer's XML object, made like the parser objects of the instance:
    // QVChar text, the compile pool.
    QVEXMLParser *xml = nullptr;
    if (v->qvexml != nullptr) {
        QVEXMLParms xp;
        memset(&xp, 0, sizeof xp);
        xp.encoding = 27;
        xp.textEncoding = 27;
        xp.pool = c->pool;
        xml = v->qvexml->ops->Create(v->qvexml, &xp, "xml for vexa");
    }
    if (j != nullptr) {
        Writer w;
        w.c = c;
        w.jnl = j;
        document(w);
        j->ops->Flush(j);
        j->ops->Destroy(j);
    }
    if (xml != nullptr)
        xml->ops->Destroy(xml);
    f->ops->Close(f);
    f->ops->Destroy(f);
}

} // extern "C"
