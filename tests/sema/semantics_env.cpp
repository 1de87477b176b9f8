/*
 * Runs the semantic pass on a parsed program and prints the statement lists it leaves. The
 * constructor enters the predefined symbols in the global scope, which has to happen before
 * compile; compile then parses and runs the pass, and dump looks up a method to print its list.
 * dumpStmts writes one line per statement and calls itself for nested lists, with typed values
 * taken from typed.
 */
#include "semantics_env.h"

#include "frontend/build/build_expr.h"
#include "sema/checks/checks.h"
#include "sema/driver/semantics.h"

namespace yaldtest {

Semantics::Semantics()
{
    // The symbols every compile starts with.
    qved_zeroLiteral(c);
    qved_oneLiteral(c);
    // The counters are entered by hand because the pass builds its generated statements from them.
    // The flags are added to those symIn has set, and the two symbols differ in the last one.
    symIn(VEXAC_GLOBALSCOPE(c), "_N_", VEXA_SymTemp, VEXA_TypeBigInt)->flags |=
        VEXA_SYMF_RETAIN | VEXA_SYMF_DROP | VEXA_SYMF_DECLARED;
    symIn(VEXAC_GLOBALSCOPE(c), "_N", VEXA_SymTemp, VEXA_TypeBigInt)->flags |=
        VEXA_SYMF_RETAIN | VEXA_SYMF_DROP | VEXA_SYMF_CONS;
}

// True means that neither step unwound, not that the program is correct: result is null when the
// pass gave up on errors. If the parse unwinds, result and unwound keep their earlier values.
bool Semantics::compile(const std::string &source)
{
    if (!p.parse(source))
        return false;
    unwound = runCompArmed(c, [&] { result = qved_Semantics(nullptr, c); });
    return unwound == 0;
}

// An unknown method gives a text of its own, so it cannot be mistaken for a method with an empty
// body, which gives an empty string.
std::string Semantics::dump(const char *method)
{
    MethodRec *m = p.method(method);
    return m ? dumpStmts(m->first) : "no method " + std::string(method);
}

namespace {

std::string labelName(const InternedName *n) { return n ? u8(n->text, n->len) : "-"; }

// A typed value with the temporary that holds it, if any.
std::string value(const Expr *e)
{
    std::string out = typed(e);
    // Only the outermost expression's temporary is shown; those of its operands are not.
    if (e && e->temp)
        out += " @" + symName(e->temp);
    return out;
}

} // namespace

std::string dumpStmts(const Stmt *first, int indent)
{
    std::string out;
    for (const Stmt *s = first; s; s = s->next) {
        std::string line(indent, ' ');
        line += u8(TextualizeKind(s->kind));
        // Which fields of the payload hold depends on the kind, so both switches read only those
        // of the kind at hand.
        const StmtPayload &u = s->u;
        switch (s->kind) {
        case VEXAC_StmtAssign:
            line += " " + symName(u.assign.target) + " = " + value(u.assign.value);
            break;
        case VEXAC_StmtLabel: case VEXAC_StmtGoto: case VEXAC_StmtContinue: case VEXAC_StmtLeave:
            line += " " + labelName(u.label.name);
            break;
        case VEXAC_StmtReturn:
            line += " " + value(u.ret.value);
            break;
        case VEXAC_StmtIf:
            line += " " + value(u.ifs.cond);
            break;
        case VEXAC_StmtDo:
            // A plain or block DO has no index, and then no bounds are printed.
            if (u.dos.index)
                line += " " + symName(u.dos.index) + " " + typed(u.dos.start) + " to " + typed(u.dos.to);
            if (s->flags & VEXAC_STMT_DOWRAP)
                line += " block";
            if (u.dos.continueLabel)
                line += " continue=" + labelName(u.dos.continueLabel);
            if (u.dos.loopFlags & VEXAC_DO_HAS_LEAVE)
                line += " left";
            break;
        case VEXAC_StmtSelect:
            line += " " + typed(u.select.selector);
            break;
        default:
            break;
        }
        if (s->flags & VEXAC_STMT_GENERATED)
            line += " (generated)";
        if (s->flags & VEXAC_STMT_DEBUG)
            line += " (debug)";
        out += line + "\n";
        // Nested lists wait for a second switch because the marks for generated and debug
        // statements must still end the header line.
        switch (s->kind) {
        case VEXAC_StmtIf:
            out += dumpStmts(u.ifs.thenList, indent + 2);
            if (u.ifs.elseList)
                out += std::string(indent, ' ') + "Else\n" + dumpStmts(u.ifs.elseList, indent + 2);
            break;
        case VEXAC_StmtDo: out += dumpStmts(u.dos.body, indent + 2); break;
        case VEXAC_StmtSelect:
            for (const WhenNode *w = u.select.whens; w; w = w->next) {
                // A WHEN stands one blank in from its SELECT and its statements two, as in
                // "Select", " When (1:Int)", "  Null".
                out += std::string(indent + 1, ' ') + "When " + value(w->when.expr);
                out += (w->flags & VEXAC_WHEN_REPEATED) ? " repeated\n" : "\n";
                out += dumpStmts(w->stmts, indent + 2);
            }
            break;
        case VEXAC_StmtMethod: out += dumpStmts(u.method.first, indent + 2); break;
        default: break;
        }
    }
    return out;
}

} // namespace yaldtest
