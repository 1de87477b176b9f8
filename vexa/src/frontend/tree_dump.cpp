// The tree dumper.  It only reads the tree and allocates nothing from the
// compile's pools, so it never unwinds.
#include <string>

#include "frontend/tree_dump.h"

#include "host/log/log.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "sema/symtab.h"

namespace {

// A negative n means the text ends at a NUL and is measured first; a null text appends nothing.
void appendText(std::string &out, const QVChar *t, int64_t n = -1)
{
    if (!t)
        return;
    if (n < 0)
        for (n = 0; t[n] != 0;)
            n++;
    // The 256 bytes hold one piece of 64 characters at up to four UTF-8 bytes each, so the piece
    // length and the buffer size must change together.
    char buf[256];
    for (int64_t at = 0; at < n; at += 64) {
        int64_t piece = n - at < 64 ? n - at : 64;
        out.append(buf, (size_t)zwQVCharToUtf8(t + at, piece, buf));
    }
}

// An enum name without its common prefix ("VEXAC_Stmt", "VEXA_Type", ...).
void appendEnum(std::string &out, const QVChar *name, size_t prefix, const char *fallback,
                uint32_t code)
{
    // A code without a name still gives a usable line: the fallback, '#' and the number, such as
    // "Op#57".
    if (!name) {
        out += fallback;
        out += '#';
        out += std::to_string(code);
        return;
    }
    int64_t n = 0;
    while (name[n])
        n++;
    // The prefix is skipped only if something remains after it; a shorter name is printed whole
    // rather than read past its end.
    if ((int64_t)prefix < n)
        appendText(out, name + prefix);
    else
        appendText(out, name);
}

// Nodes nested deeper than this are not printed: the dumper recurses, and
// the parser accepts far deeper trees than a stack holds frames for.
constexpr int kMaxDumpDepth = 256;

// Holds the state of one dump. The printing methods call each other recursively, parent line first
// and parts one indent deeper, and all output leaves through line().
struct Dumper {
    VexaDumpSink sink;
    void *ctx;
    // Shared by stmt, expr, args and cons, so a mixed nesting of statements, expressions and lists
    // counts against one bound.
    int depth = 0;

    // One level deeper for the life of the guard, or false (the elision
    // printed) past the bound.
    struct Level {
        Dumper &d;
        bool ok;
        // Counts first and compares afterwards: level 256 is still printed, level 257 gives the
        // elision line and ok is false. The caller must then return without descending.
        Level(Dumper &dumper, int indent) : d(dumper), ok(++dumper.depth <= kMaxDumpDepth)
        {
            if (!ok)
                d.line(indent, "... (nested deeper than " + std::to_string(kMaxDumpDepth) + " levels)");
        }
        // Runs for a refused level as well, because the constructor has already counted it; the
        // depth is therefore balanced on every return path.
        ~Level() { d.depth--; }
    };

    // The line is put together first and handed to the sink in one call, line feed included. A
    // negative indent counts as 0.
    void line(int indent, const std::string &text)
    {
        std::string l(2 * (size_t)(indent < 0 ? 0 : indent), ' ');
        l += text;
        l += '\n';
        sink(ctx, l.data(), l.size());
    }

    // A missing symbol gives "(none)", so a line that names a symbol never ends in a bare blank
    // for a null one.
    static std::string symText(const Sym *s)
    {
        std::string t;
        if (!s) {
            t = "(none)";
            return t;
        }
        appendText(t, s->name, s->namelen);
        if (s->kind == VEXA_SymLiteral)
            t += " literal";
        return t;
    }

    // An expression without a type adds nothing, not even the colon. The 9 is the length of
    // "VEXA_Type"; the other enum names here drop 10 characters.
    static std::string typeSuffix(uint32_t type)
    {
        if (type == VEXA_TypeInvalid)
            return "";
        std::string t = ": ";
        appendEnum(t, enumnameType(type), 9, "Type", type);
        return t;
    }

    // A missing part leaves out its label too, whereas expr() called directly prints "(null)". Use
    // this where absence is normal, such as an IF without ELSE.
    void labelled(int indent, const char *label, const Expr *e)
    {
        if (!e)
            return;
        line(indent, std::string(label) + ":");
        expr(e, indent + 1);
    }

    void labelledList(int indent, const char *label, const Stmt *s)
    {
        if (!s)
            return;
        line(indent, std::string(label) + ":");
        stmts(s, indent + 1);
    }

    // Only an empty list is left out; a null expression inside a list still prints "(null)" and
    // keeps its position visible.
    void exprList(int indent, const char *label, const ExprList *l)
    {
        if (!l)
            return;
        line(indent, std::string(label) + ":");
        for (; l; l = l->next)
            expr(l->expr, indent + 1);
    }

    // Each argument stands at indent + 1. A sub-list goes to indent + 2, below the argument it
    // belongs to, with an "args:" label of its own, and counts as a further level.
    void args(int indent, const ArgNode *a)
    {
        if (!a)
            return;
        Level level(*this, indent);
        if (!level.ok)
            return;
        line(indent, "args:");
        for (; a; a = a->next) {
            expr(a->expr, indent + 1);
            if (a->sub)
                args(indent + 2, a->sub);
        }
    }

    // Prints no label, only the items. A repeat count other than 1 is shown on the item line, as
    // in "item x3", and the value is printed once.
    void cons(int indent, const ConsItem *c)
    {
        Level level(*this, indent);
        if (!level.ok)
            return;
        for (; c; c = c->next) {
            std::string t = "item";
            if (c->repeat != 1)
                t += " x" + std::to_string(c->repeat);
            line(indent, t);
            // The form decides which member of u is valid: a nested list or a single expression.
            if (c->form == VEXAC_CONS_NESTED)
                cons(indent + 1, c->u.list);
            else
                expr(c->u.expr, indent + 1);
        }
    }

    // Works in two passes over the kind: the first completes the node's own line with its operator
    // or symbol, the second prints the operands. The line must go out between them, or children
    // would precede their parent. A new kind may need a case in both.
    void expr(const Expr *e, int indent)
    {
        if (!e) {
            line(indent, "(null)");
            return;
        }
        Level level(*this, indent);
        if (!level.ok)
            return;
        std::string t;
        appendEnum(t, enumnameExprKind(e->kind), 10, "Expr", e->kind);
        switch (e->kind) {
        case VEXAC_ExprScalar:
        case VEXAC_ExprArr:
            t += ' ';
            t += symText(e->u.sym);
            break;
        case VEXAC_ExprUnOp:
        case VEXAC_ExprBinOp:
            t += ' ';
            appendEnum(t, enumnameOp(e->u.op), 10, "Op", e->u.op);
            break;
        case VEXAC_ExprFunc:
            // The name is reached through three pointers, each of which may be null; the line then
            // shows the kind alone, and the arguments are still printed below if func is set.
            if (e->u.func && e->u.func->host && e->u.func->host->rec) {
                t += ' ';
                appendText(t, e->u.func->host->rec->name, e->u.func->host->rec->nlen);
            }
            break;
        case VEXAC_ExprMeth:
        case VEXAC_ExprThread:
        case VEXAC_ExprNew:
        case VEXAC_ExprDelete:
            if (e->u.sym) {
                t += ' ';
                t += symText(e->u.sym);
            }
            break;
        default: break;
        }
        t += typeSuffix(e->type);
        line(indent, t);
        int in = indent + 1;
        switch (e->kind) {
        case VEXAC_ExprUnOp: expr(e->left.expr, in); break;
        // The operands carry no labels, so their order tells left from right; a missing one prints
        // "(null)" and keeps the other in place.
        case VEXAC_ExprBinOp:
            expr(e->left.expr, in);
            expr(e->right.expr, in);
            break;
        case VEXAC_ExprParen:
        case VEXAC_ExprConvert: expr(e->u.expr, in); break;
        case VEXAC_ExprFunc:
            if (e->u.func)
                args(in, e->u.func->args);
            break;
        case VEXAC_ExprArr: exprList(in, "index", e->left.list); break;
        case VEXAC_ExprConsList: cons(in, e->u.cons); break;
        case VEXAC_ExprMeth:
        case VEXAC_ExprDelete:
        case VEXAC_ExprThread:
            if (e->left.sym)
                line(in, "object " + symText(e->left.sym));
            // For these kinds args holds an argument list behind an untyped pointer; a select
            // expression keeps its otherwise expression in the same field.
            args(in, static_cast<const ArgNode *>(e->args.ptr));
            break;
        case VEXAC_ExprNew:
            if (e->right.sym)
                line(in, "class " + symText(e->right.sym));
            args(in, static_cast<const ArgNode *>(e->args.ptr));
            break;
        case VEXAC_ExprCond:
            labelled(in, "cond", e->u.expr);
            labelled(in, "then", e->left.expr);
            labelled(in, "else", e->right.expr);
            break;
        case VEXAC_ExprSel:
            // The selector is left out when null. The WHEN chain hangs on right, and a WHEN
            // without a result of its own prints no "result" label.
            labelled(in, "select", e->left.expr);
            // A result stands on the last WHEN of its group.
            for (auto *w = static_cast<const WhenNode *>(e->right.ptr); w; w = w->next) {
                line(in, "when:");
                expr(w->when.expr, in + 1);
                labelled(in + 1, "result", static_cast<const Expr *>(w->spare));
            }
            labelled(in, "otherwise", e->args.expr);
            break;
        case VEXAC_ExprIn:
            expr(e->left.expr, in);
            if (e->right.ptr)
                expr(e->right.expr, in);
            break;
        default: break;
        }
    }

    // Unlike symText, a null name gives empty text.
    static std::string nameText(const InternedName *n)
    {
        std::string t;
        if (n)
            appendText(t, n->text, n->len);
        return t;
    }

    // Prints one statement and what it contains but never follows s->next; that is left to
    // stmts(). s must not be null.
    void stmt(const Stmt *s, int indent)
    {
        Level level(*this, indent);
        if (!level.ok)
            return;
        std::string t;
        // These two kinds have no printed name of their own.
        if (s->kind == VEXAC_StmtError)
            t = "Error";
        else if (s->kind == VEXAC_StmtKeepList)
            t = "KeepList";
        else
            appendEnum(t, enumnameStmtKind(s->kind), 10, "Stmt", s->kind);
        t += " line " + std::to_string(s->line);
        // The decoded flags are appended up to their NUL, directly after the line number.
        if (s->flags) {
            QVChar buf[256];
            decodeStmtFlags(buf, 256, s->flags);
            appendText(t, buf);
        }
        const StmtPayload &u = s->u;
        switch (s->kind) {
        case VEXAC_StmtAssign:
        // Both kinds read their target through u.assign, while the value and arguments of a
        // PSubstr are read through u.psubstr below; the target must stay valid under either view.
        case VEXAC_StmtPSubstr: t += ' ' + symText(u.assign.target); break;
        case VEXAC_StmtLabel:
        case VEXAC_StmtGoto:
        case VEXAC_StmtLeave:
            if (u.label.name)
                t += ' ' + nameText(u.label.name);
            break;
        case VEXAC_StmtTrapNull: t += ' ' + symText(u.trapnull.sym); break;
        case VEXAC_StmtMethod: t += ' ' + symText(u.method.sym); break;
        case VEXAC_StmtCall:
            // With an object the line reads "object.method", without one just the method.
            if (u.call.object)
                t += ' ' + symText(u.call.object) + '.';
            else
                t += ' ';
            t += symText(u.call.method);
            break;
        case VEXAC_StmtDo:
            if (u.dos.index)
                t += ' ' + symText(u.dos.index);
            break;
        case VEXAC_StmtThread: t += ' ' + symText(u.thread.var); break;
        default: break;
        }
        line(indent, t);
        int in = indent + 1;
        // The second pass: the parts of the statement, one level below the line just printed.
        switch (s->kind) {
        case VEXAC_StmtIf:
            labelled(in, "cond", u.ifs.cond);
            labelledList(in, "then", u.ifs.thenList);
            labelledList(in, "else", u.ifs.elseList);
            break;
        case VEXAC_StmtAssign: expr(u.assign.value, in); break;
        case VEXAC_StmtPut: exprList(in, "items", u.put.items); break;
        case VEXAC_StmtDo:
            labelled(in, "start", u.dos.start);
            labelled(in, "to", u.dos.to);
            labelled(in, "by", u.dos.by);
            labelled(in, "while", u.dos.whileExpr);
            labelled(in, "until", u.dos.untilExpr);
            labelledList(in, "body", u.dos.body);
            break;
        case VEXAC_StmtReturn:
            if (u.ret.value)
                expr(u.ret.value, in);
            break;
        case VEXAC_StmtSelect:
            labelled(in, "select", u.select.selector);
            for (const WhenNode *w = u.select.whens; w; w = w->next) {
                line(in, "when:");
                expr(w->when.expr, in + 1);
                // A WHEN without statements shows its condition only, with no "do" label.
                labelledList(in + 1, "do", w->stmts);
            }
            labelledList(in, "otherwise", u.select.otherwise);
            break;
        case VEXAC_StmtMethod: labelledList(in, "body", u.method.first); break;
        case VEXAC_StmtCall: args(in, u.call.args); break;
        case VEXAC_StmtOutput: args(in, u.output.tables); break;
        case VEXAC_StmtArray:
            expr(u.array.element, in);
            expr(u.array.value, in);
            break;
        case VEXAC_StmtArrayAssign:
            expr(u.arrayAssign.target, in);
            // The form tells what the untyped source points to: 0 is a list of values, anything
            // else a single expression.
            if (u.arrayAssign.form == 0)
                exprList(in, "values", static_cast<const ExprList *>(u.arrayAssign.source));
            else
                expr(static_cast<const Expr *>(u.arrayAssign.source), in);
            break;
        case VEXAC_StmtVoid: expr(u.voids.expr, in); break;
        case VEXAC_StmtPSubstr:
            expr(u.psubstr.value, in);
            args(in, u.psubstr.args);
            break;
        case VEXAC_StmtObjIniTerm: stmts(u.objIniTerm.chain, in); break;
        case VEXAC_StmtKeepList:
            for (const VarList *v = u.keepList.vars; v; v = v->next)
                line(in, "var " + symText(v->sym));
            break;
        default: break;
        }
    }

    // Walks siblings in a loop at one indent, so a long list costs no depth; only nesting does.
    void stmts(const Stmt *s, int indent)
    {
        for (; s; s = s->next)
            stmt(s, indent);
    }
};

// The sink behind qved_logTree: ctx must point to a pair of logger and level. The line feed is
// dropped, and each line becomes one log message.
void toLogger(void *ctx, const char *text, size_t len)
{
    auto *pair = static_cast<std::pair<QVLogger *, int32_t> *>(ctx);
    std::string l(text, len);
    if (!l.empty() && l.back() == '\n')
        l.pop_back();
    QVChar buf[1024];
    size_t n = 0;
    for (unsigned char ch : l) {
        // Keeps one place for the NUL, so a line is cut after 1023 characters.
        if (n + 1 >= sizeof buf / sizeof buf[0])
            break;
        buf[n++] = ch < 0x80 ? ch : '?';
    }
    buf[n] = 0;
    // The text goes in as an argument, not as the format, so a percent sign in a name is printed
    // as it is.
    VEXA_LOGF(pair->first, pair->second, VEXA_QV("%s"), buf);
}

} // namespace

extern "C" {

// An empty list makes no call to the sink.
void qved_dumpStmtList(const Stmt *first, int32_t indent, VexaDumpSink sink, void *ctx)
{
    Dumper d{sink, ctx};
    d.stmts(first, indent);
}

// A null expression still gives one line, "(null)".
void qved_dumpExpr(const Expr *e, int32_t indent, VexaDumpSink sink, void *ctx)
{
    Dumper d{sink, ctx};
    d.expr(e, indent);
}

void qved_logTree(QVLogger *l, int32_t level, const Stmt *first)
{
    // The level is asked for before the walk, so a dump the logger would not take costs no tree
    // traversal.
    if (!l || !qved_loggerTakes(l, level))
        return;
    // The pair may live on the stack because the sink is called only while the dump runs.
    std::pair<QVLogger *, int32_t> ctx{l, level};
    qved_dumpStmtList(first, 0, toLogger, &ctx);
}

} // extern "C"
