// The XML dump of the statements: each statement with its expressions,
// the instruction lists of its expressions and the statements it holds.
#include "driver/dump/xml_writer.h"

#include <string>

#include "frontend/refs/catalogs.h"
#include "runtime/qvedset.h"
#include "sema/instr/instr.h"
#include "values/builtin_table.h"
#include <qvkernel/runtime/qvexml.h>
#include <qvkernel/runtime/qvefmt.h>
#include "core/format_ref.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"

namespace xmldump {

namespace {

// Operators are named by their operation instead of by the general unary or binary kind, so a
// reader sees which one it is. EmitExpr uses the result as its element name.
const QVChar *nameExprExtendedKind(const Expr *e)
{
    if (e == nullptr)
        return nullptr;
    if (e->kind == VEXAC_ExprUnOp || e->kind == VEXAC_ExprBinOp)
        return bare(enumnameOp(e->u.op));
    return bare(enumnameExprKind(e->kind));
}

// The cast needs QVChar to be as wide as char32_t. A missing symbol gives a visible marker instead
// of empty text, so the operands after it in an instruction line keep their places.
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
    // An operand is shown only by the symbol qved_exprSymbol finds for it; its own tree is not
    // walked here. Each operand brings its own leading space.
    auto sym = [&](Expr *x) {
        t += U" ";
        t += symName(x ? qved_exprSymbol(x) : nullptr);
    };
    add(nameExprExtendedKind(e));
    add(bare(enumnameType(e->type)));
    // The result symbol comes before the operands, and NOVAR holds its place when there is none. A
    // binary operation on A and B with temporary T therefore ends in " T A B".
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
            // The signature's name is preferred, then the host function's. With neither, the
            // arguments still follow.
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
        // A call without an object symbol is a call on the current object.
        t += e->left.sym ? symName(e->left.sym) : U"this";
        t += U".";
        t += symName(e->u.sym);
        for (const ArgNode *a = static_cast<const ArgNode *>(e->args.ptr); a; a = a->next)
            sym(a->expr);
        break;
    case VEXAC_ExprCond: sym(e->u.expr); sym(e->left.expr); sym(e->right.expr); break;
    case VEXAC_ExprSel:
        sym(e->left.expr);
        // In a select expression the spare field of a when node holds its result expression.
        // Selector X, whens A and B with results R1 and R2, and a last operand O give " X A ? R1 B
        // ? R2 O".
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
    // Text of 4096 characters or more is cut to 4091 and gets three dots, so the longest cut line
    // has 4094 characters.
    if (t.size() >= kInstrMax) {
        t.resize(kInstrMax - 5);
        t += U"...";
    }
    return t;
}

// A null list writes nothing, while an empty one writes an empty element, so the two can be told
// apart in the dump. The cursize attribute is the full count; null entries are skipped below, so
// there can be fewer children than it says.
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
        // The text describes the bare expression, but the side-effect test that picks the element
        // name looks at the entry as it stands in the list. The string must live until the call
        // returns, since only its data pointer is passed.
        std::u32string t = EmitInstruction(qved_bareExpr(e));
        appendValueStringL(w, qved_ExprHasSideEffect(e) ? "instr" : "noop", reinterpret_cast<const QVChar *>(t.data()), t.size());
    }
    end(w, "instrs");
}

// Declared ahead because the helpers below call EmitExpr for their children and EmitExpr calls
// them in turn.
void EmitExpr(Writer &w, const Expr *e);

// Writes the args element even for an empty list, as a start and end pair with nothing between.
void args(Writer &w, const ArgNode *a)
{
    appendStartTagWithAttributes(w, "args");
    for (; a; a = a->next)
        EmitExpr(w, a->expr);
    end(w, "args");
}

// A null list becomes one empty element of the given name, so the place of the list still shows.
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

// A function with a signature is described by its names and parameter count, otherwise by the host
// function's name and number. The arguments are written in both cases, but a null function
// reference writes nothing at all.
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
    // The new object's scope is shown by its address alone; its symbols are not listed here.
    appendTagWithAttributes(w, "htbl", {Attr{"addr", addr(e->newScope)}});
    appendSymbolRef(w, e->right.sym);
    appendSymbolRef(w, e->u.sym);
    // The arguments are written only when u.sym is set.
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

// Writes one expression as an element: the temporary, then the children its kind has, then its
// instruction list. It recurses, so the nesting of the elements follows the tree. A null
// expression gets an element of its own, which keeps the places of its siblings readable.
void EmitExpr(Writer &w, const Expr *e)
{
    if (e == nullptr) {
        appendTagWithAttributes(w, "nullexpr");
        return;
    }
    QVChar flags[kMaxText];
    // The buffer is made an empty string first, so flagText has terminated text even if the
    // decoding adds nothing.
    flags[0] = 0;
    decodeExprFlags(flags, kMaxText, e->flags);
    // The name is worked out once and used for both the start tag and the end tag, which must
    // agree.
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
                // The scan stops at a zero or after 32 characters, so a name that fills all 32
                // without a terminator is not read past its end.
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
        // Each when holds two children in a fixed order, the condition and then its result from
        // the spare field. The expression in args follows after the last when.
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
        // An unknown kind is reported in the dump's own journal and not as an error of the
        // compile. The instruction list and the end tag still follow, so the elements stay
        // balanced.
        journalMessage(w.c->jnl, 4, kUnknown);
    }
        break;
    }
    appendInstructions(w, qved_exprInstrs(e));
    end(w, kind);
}

// Declared ahead because a method's body is written through it, and it calls EmitStmt, which can
// reach MethodStmt again.
void statements(Writer &w, const char *t, const Stmt *first);

// A statement without a label name gets no child element.
void labelName(Writer &w, const char *t, const InternedName *n)
{
    if (n != nullptr)
        appendValueStringL(w, t, n->text, (size_t)n->len);
}

// The format hangs on the item's putClose, and the starting expression on the format's own
// putClose. The output order is start, item, format, so the chain is not written in the order it
// is linked. The item must not be null.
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

// Makes one byte of each character, with a question mark for those outside ASCII, and stops after
// kMaxText characters. The length is passed in, so the text needs no terminator.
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
    // The info pointer is read as ObjInfo only when the symbol's type says it is an object. For
    // other symbols o stays null, and the class and ext attributes are empty and no tables are
    // listed.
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
        // The name comes from the table's out record. Without one the name is empty, but the entry
        // is still written with its address.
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
    // The second symbol is written only when it differs from the first, so one symbol does not
    // appear twice.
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
    // The body goes through the same statement walk as the top level, so blocks nest to any depth
    // the program has.
    statements(w, "body", m.first);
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

} // namespace

// Writes one statement with all it holds, but does not follow its next pointer: walking a list is
// the caller's work, done in statements and in the dump's top level. A null statement writes
// nothing.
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
        // Both branches are written even when one is missing; an IF without an ELSE shows an empty
        // else element.
        statements(w, "else", u.ifs.elseList);
        break;
    case VEXAC_StmtAssign:
        appendSymbolRef(w, u.assign.target);
        EmitExpr(w, u.assign.value);
        break;
    case VEXAC_StmtPut:
        appendStartTagWithAttributes(w, "putargs");
        // Null items are skipped here because putItem reads the item's fields without a test.
        for (const ExprList *it = u.put.items; it; it = it->next)
            if (it->expr)
                putItem(w, it->expr);
        end(w, "putargs");
        break;
    case VEXAC_StmtDo:
        appendSymbolRef(w, u.dos.index);
        // These five children have no names of their own, only this order: start, to, by, while,
        // until. A missing one is written as nullexpr, so the position still tells which is which.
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
        // Unlike the DO parts, a missing return value leaves no element behind.
        if (u.ret.value)
            EmitExpr(w, u.ret.value);
        break;
    case VEXAC_StmtSelect:
        EmitExpr(w, u.select.selector);
        for (const WhenNode *wn = u.select.whens; wn; wn = wn->next) {
            appendStartTagWithAttributes(w, "when");
            EmitExpr(w, wn->when.expr);
            // Here a when holds a statement list, where the select expression has a single result
            // in the spare field.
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
        // Each output table is given as an expression and shown by its scalar symbol. The
        // const_cast only fits the parameter type of qved_exprScalar.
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
        // The source is an untyped pointer whose meaning depends on form: 1 means a single
        // expression, and other values mean an expression list. Casting by the wrong form would
        // read one structure as the other.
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
    // Other kinds show only their attributes and the instruction list written below.
    default:
        break;
    }
    appendInstructions(w, qved_stmtInstrs(s));
    end(w, kind);
}

} // namespace xmldump
